// The 3D space hooks: one frame's SpaceScene, collected while the game draws its space view and
// taken once by the presenter. The flight gathers the camera, ships and explosions from its own
// state (Space3dFlight); the sprites it still draws arrive here and become depth-placed
// billboards. Game thread only; one static record, no allocation per frame.
#include "render/space3d.h"

#include "render/d3d_renderer.h"
#include "render/space_scene.h"

#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/presenter.h"
#include "platform/win32.h"

#include <cstdlib>
#include <cstring>

namespace {

// A scene goes from NONE to COLLECTING in space3d_begin_scene, to FINISHED in space3d_end_scene,
// and back to NONE when it is taken or dropped.
constexpr int STATE_NONE = 0, STATE_COLLECTING = 1, STATE_FINISHED = 2;
// Scales are in 256ths: 128 draws at half size, 512 at double.
constexpr int SCALE_ONE = 256;
constexpr int LARGEST_TURNED_FRAME = 64000; // pixels a rotated, scaled or flipped frame may have
constexpr int FLIP_X = 0x10, FLIP_Y = 0x20;
constexpr int DEFAULT_TRACE_INTERVAL_MS = 1000, SHORTEST_TRACE_INTERVAL_MS = 50;

// Filled from the environment on first use and then kept; space3d_reset_state clears it, so the
// next use reads the environment again.
struct Settings {
    bool read = false;
    bool on = true;
    bool compare = false;
    Space3dSettings flight = {1, 0};
};

// The flight, models and art_shape pointers are borrowed, never freed here; the two tables must
// stay alive while they are registered.
struct State {
    Settings settings;
    int state = STATE_NONE;
    int view_x = 0, view_y = 0;
    int menu_scene = 0;
    int renderer_draws = 0;
    uint8_t drawn[SPACE3D_OBJECT_SLOTS] = {};
    const Shape* art_shape[SPACE3D_OBJECT_SLOTS] = {};
    int32_t art_number[SPACE3D_OBJECT_SLOTS] = {};
    const Space3dFlight* flight = nullptr;
    const Space3dModelLookup* models = nullptr;
};

State s;
SpaceScene s_scene;

// Only the first character counts, so "0", "01" and "0.5" all switch a setting off, while an unset
// variable does not.
bool StartsWithZero(const char* value) {
    return value && value[0] == '0';
}

const Settings& Read() {
    Settings& v = s.settings;
    if (v.read) return v;
    v.read = true;
    v.on = !StartsWithZero(std::getenv("SR1_PRISM_3D"));
    const char* compare = std::getenv("SR1_PRISM_3D_COMPARE");
    v.compare = compare && *compare && compare[0] != '0';
    v.flight.volume_explosions = StartsWithZero(std::getenv("SR1_PRISM_VOLUME_EXPLOSIONS")) ? 0 : 1;
    if (const char* trace = std::getenv("SR1_PRISM_3D_TRACE")) {
        // Text that is no number gives 0 and so the default. A value below the shortest interval
        // also takes the default rather than the minimum: "20" gives 1000, "250" gives 250.
        const long ms = std::strtol(trace, nullptr, 10);
        v.flight.trace_interval_ms = ms >= SHORTEST_TRACE_INTERVAL_MS && ms < 0x7FFFFFFF
                                         ? int(ms)
                                         : DEFAULT_TRACE_INTERVAL_MS;
    }
    return v;
}

// A menu scene is allowed even while a camera script runs; otherwise a running script stops the 3D
// scene. Without the callback, no script counts as running.
bool SceneAllowed() {
    if (!Read().on || !s.renderer_draws || !display_renderer_is_d3d12()) return false;
    if (s.menu_scene) return true;
    return !(s.flight && s.flight->camera_script_running && s.flight->camera_script_running());
}

// Fills the billboard of a sprite the game would draw; 1 stored or nothing to draw, 0 the game
// draws it itself.
int QueueBillboard(int slot, float x, float y, const Shape* shape, int frame, int angle, int scale,
                   int flags) {
    if (scale == 0 || frame < 0 || !shape || slot < 0 || slot >= SPACE3D_OBJECT_SLOTS) return 0;
    // Compare mode refuses every billboard, which leaves the sprites to the game's own drawing.
    if (!SceneAllowed() || Read().compare || s.state != STATE_COLLECTING) return 0;
    // With the list full, further sprites fall back to the game's drawing instead of being lost.
    if (frame >= GetShapeFrameCount(shape) || s_scene.billboard_count >= SCENE_MAX_BILLBOARDS)
        return 0;
    if (!s.flight || !s.flight->sprite_depth) return 0;

    float depth = 0;
    int far = 0;
    // The callback may move x and y, and the corners below use the moved values. They are this
    // function's own copies, so a fallback in space3d_draw_sprite still draws at the original
    // place.
    s.flight->sprite_depth(&s_scene, slot, &x, &y, &depth, &far);
    // Written as a negated comparison so that a depth that is not a number is refused too.
    if (!far && !(depth > s_scene.near_plane)) return 0;

    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    // From here on a refusal returns 1: there is nothing to draw, and 0 would make
    // space3d_draw_sprite queue the sprite the other way.
    if (!GetShapeFrameSize(shape, frame, &width, &height, &hot_x, &hot_y)) return 1;
    if (width < 1 || height < 1) return 1;
    const bool turned = angle != 0 || scale != SCALE_ONE || (flags & (FLIP_X | FLIP_Y)) != 0;
    // Plain frames are exempt from the limit. A turned 320 x 200 frame is exactly 64000 pixels and
    // passes; 321 x 200 is dropped.
    if (int64_t(width) * height > LARGEST_TURNED_FRAME && turned) return 1;

    const float sx = float(scale) / 256.0f * ((flags & FLIP_X) ? -1.0f : 1.0f);
    const float sy = float(scale) / 256.0f * ((flags & FLIP_Y) ? -1.0f : 1.0f);
    // Edges lie half a pixel outside the pixel centres, measured from the hot spot. Width 10 with
    // hot_x 4 at scale 256 runs from -4.5 to 5.5; FLIP_X makes that 4.5 to -5.5, a mirror image
    // about the hot spot.
    const float x0 = sx * (-0.5f - float(hot_x)), x1 = sx * (float(width) - 0.5f - float(hot_x));
    const float y0 = sy * (-0.5f - float(hot_y)), y1 = sy * (float(height) - 0.5f - float(hot_y));
    int32_t cosine = 0, sine = 0;
    // The sine and cosine come in 65536ths, hence the division below.
    LookupCosSin(angle * 10, &cosine, &sine);
    const float c = float(cosine) / 65536.0f, sn = float(sine) / 65536.0f;

    // The slot is claimed only after the last refusal, so the list never holds a half-filled
    // billboard.
    SceneBillboard& b = s_scene.billboards[s_scene.billboard_count++];
    b = SceneBillboard{};
    const float corner_u[4] = {x0, x0, x1, x1}, corner_v[4] = {y0, y1, y0, y1};
    for (int i = 0; i < 4; ++i) {
        // Turns the corner about the hot spot, then shifts it by the view's origin. With c = 0 and
        // sn = 1, the offset (4.5, 0) becomes (0, 4.5).
        b.corners[i][0] = x + float(s.view_x) + corner_u[i] * c - corner_v[i] * sn;
        b.corners[i][1] = y + float(s.view_y) + corner_u[i] * sn + corner_v[i] * c;
    }
    // A far sprite skipped the near-plane test, so its depth is stored as 0, not as whatever the
    // callback left.
    b.depth = far ? 0.0f : depth;
    b.far = far ? 1 : 0;
    b.shape = shape;
    b.frame = int16_t(frame);
    b.width = int16_t(width);
    b.height = int16_t(height);
    b.hot_x = int16_t(hot_x);
    b.hot_y = int16_t(hot_y);
    int32_t frame_offset = 0;
    int16_t first_offset = 0;
    GetShapeFrameOffsets(shape, frame, &frame_offset, &first_offset);
    b.frame_offset = uint32_t(frame_offset);
    b.shape_word = first_offset;
    // The registered number holds only while the slot still draws the shape it was registered
    // with; any other shape gets 0.
    b.art_number = s.art_shape[slot] == shape ? s.art_number[slot] : 0;
    b.slot = slot;
    return 1;
}

} // namespace

// Drops a scene that was not finished or taken, and clears the drawn flags even when no new scene
// is allowed, so that none survive from an earlier frame.
void space3d_begin_scene(int view_x, int view_y) {
    s.state = STATE_NONE;
    std::memset(s.drawn, 0, sizeof s.drawn);
    if (!SceneAllowed()) return;
    s.view_x = view_x;
    s.view_y = view_y;
    std::memset(&s_scene, 0, sizeof s_scene);
    // Runs while the state is still NONE, so a sprite drawn from inside the callback cannot become
    // a billboard.
    if (s.flight && s.flight->gather)
        s.flight->gather(&s_scene, s.drawn, view_x, view_y, win32_get_tick_count(), &Read().flight);
    // Billboards come from QueueBillboard alone; a count left by the callback is discarded.
    s_scene.billboard_count = 0;
    s.state = STATE_COLLECTING;
}

// Does nothing unless a scene is being collected, so after_scene runs at most once for each scene
// begun.
void space3d_end_scene() {
    if (s.state != STATE_COLLECTING) return;
    s.state = STATE_FINISHED;
    if (s.flight && s.flight->after_scene) s.flight->after_scene(&s_scene);
}

void space3d_drop_scene() {
    s.state = STATE_NONE;
}

// Hands a finished scene out once. The pointer is to the static record, which the next
// space3d_begin_scene may overwrite, so the taker must be done with it by then.
SpaceScene* space3d_take_scene() {
    if (s.state != STATE_FINISHED) return nullptr;
    s.state = STATE_NONE;
    return &s_scene;
}

int space3d_compare_mode() {
    return Read().compare ? 1 : 0;
}

void space3d_set_menu_scene(int on) {
    s.menu_scene = on;
}

int space3d_menu_scene_active() {
    return Read().on && s.renderer_draws && display_renderer_is_d3d12() && s.menu_scene ? 1 : 0;
}

// The shape is kept only to be compared by address and is not read through this pointer.
void space3d_register_object_art(int slot, int art_number, const Shape* shape) {
    if (slot < 0 || slot >= SPACE3D_OBJECT_SLOTS) return;
    s.art_shape[slot] = shape;
    s.art_number[slot] = art_number;
}

// Answers from the flags the gather callback set for this frame. In compare mode it says 0.
int space3d_object_has_model(int slot) {
    if (slot < 0 || slot >= SPACE3D_OBJECT_SLOTS) return 0;
    if (!SceneAllowed() || Read().compare) return 0;
    return s.drawn[slot];
}

int space3d_draw_sprite(int slot, Viewport* viewport, float x, float y, const Shape* shape,
                        int frame, int angle, int scale, int flags) {
    if (QueueBillboard(slot, x, y, shape, frame, angle, scale, flags)) return 1;
    return present_gl_queue_sprite(viewport, x, y, shape, frame, angle, scale, flags);
}

// Fits the HD logo to the area the three-part sprite logo would cover. Returns 0 when there is no
// HD logo to place, and 1 when the matter is settled, even if nothing was placed.
int space3d_place_title_logo(const Shape* shape, int x, int y, float zoom) {
    if (!display_renderer_is_d3d12() || !shape) return 0;
    const float aspect = d3d_title_logo_aspect();
    if (!(aspect > 0)) return 0;
    if (!(zoom > 0)) return 1;
    ScreenRect middle = {}, left = {}, right = {};
    if (!GetTransformedShapeRect(&frameViewport, x, y, shape, 1, 0, SCALE_ONE, 0, &middle))
        return 1;
    // The side parts are anchored to the edges of the middle one, so the middle must be measured
    // first; a side without a rectangle is left out of the union.
    const int have_left = GetTransformedShapeRect(&frameViewport, middle.left - 1, y, shape, 0, 0,
                                                  SCALE_ONE, 0, &left);
    const int have_right =
        GetTransformedShapeRect(&frameViewport, middle.right, y, shape, 2, 0, SCALE_ONE, 0, &right);
    int l = middle.left, t = middle.top, r = middle.right, b = middle.bottom;
    for (const ScreenRect* part : {have_left ? &left : nullptr, have_right ? &right : nullptr}) {
        if (!part) continue;
        if (part->left < l) l = part->left;
        if (part->top < t) t = part->top;
        if (part->right > r) r = part->right;
        if (part->bottom > b) b = part->bottom;
    }
    // Zoom is in 256ths and scales about (x, y): with x = 160, l = 100 and zoom = 128, the left
    // edge lands at -60 * 0.5 + 160 = 130.
    const float z = zoom / 256.0f;
    const float logo_left = float(l - x) * z + float(x);
    const float centre_y = (float(t + b) * 0.5f - float(y)) * z + float(y);
    const float width = float(r - l) * z;
    // The width follows the sprite, the height the picture's own aspect: 200 wide at aspect 4
    // gives 25 above and 25 below the centre.
    const float half_height = width / aspect * 0.5f;
    int offset_x = 0, offset_y = 0;
    present_get_view_offset(&offset_x, &offset_y);
    const float ox = float(offset_x), oy = float(offset_y);
    d3d_place_title_logo(logo_left + ox, centre_y - half_height + oy, logo_left + width + ox,
                         centre_y + half_height + oy);
    return 1;
}

void space3d_debug_pose_ship() {
    if (s.flight && s.flight->pose_ship) s.flight->pose_ship();
}

void space3d_set_flight(const Space3dFlight* flight) {
    s.flight = flight;
}

int space3d_type_has_model(int type) {
    if (type < 0 || type >= SPACE3D_OBJECT_SLOTS || !s.models || !s.models->has_model) return 0;
    return s.models->has_model(type) ? 1 : 0;
}

// Without a model it returns 0 and leaves the outputs untouched. The count is clamped, so a loop
// over it stays inside the nozzles array.
int space3d_model_info(int type, float* span, float* model_scale,
                       float nozzles[SPACE3D_MAX_NOZZLES][3]) {
    if (!space3d_type_has_model(type) || !s.models->model_info) return 0;
    const int n = s.models->model_info(type, span, model_scale, nozzles);
    return n < 0 ? 0 : n > SPACE3D_MAX_NOZZLES ? SPACE3D_MAX_NOZZLES : n;
}

void space3d_set_model_lookup(const Space3dModelLookup* lookup) {
    s.models = lookup;
}

void space3d_set_renderer_draws_scene(int on) {
    s.renderer_draws = on != 0;
}

int space3d_renderer_draws_scene() {
    return s.renderer_draws;
}

// The flight and the model set register again after a reset, as at start-up.
void space3d_reset_state() {
    // Only the two registrations are carried over; the menu flag, the renderer flag and the object
    // art go back to their defaults.
    const Space3dFlight* flight = s.flight;
    const Space3dModelLookup* models = s.models;
    s = State{};
    s.flight = flight;
    s.models = models;
    std::memset(&s_scene, 0, sizeof s_scene);
}
