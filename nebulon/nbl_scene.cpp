/*
 * Loads a scene's archives, palettes and shapes on demand, draws their frames, and shows an
 * off-screen target with fades while gathering input. The first draw of a shape opens its archive
 * if needed and checks its frame headers; a frame's texture is made when that frame is first
 * drawn. A drawing failure sets sticky_error, after which draws do nothing, so a caller can draw a
 * whole scene and test once. nbl_scene_make_targets must succeed before presenting or fading, and
 * a successful nbl_scene_present selects the target again for the next draws. The changing state
 * lives in NblSceneContext, apart from the test's event source.
 */
#include "nebulon/nbl_scene.h"

#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_navmap.h"
#include "nebulon/nbl_renderer.h"
#include "platform/demo_render.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

// The row is the asset number used throughout, so the order matters. Rows below
// NBL_SCENE_SECOND_CLUT_ASSETS also have a second palette, at the row's clut plus
// NBL_SCENE_SECOND_CLUT_STEP; moving a row across that limit changes which palettes are read.
const NblSceneAssetInfo kNblSceneAssets[NBL_SCENE_ASSETS] = {
    {"RecRoomScene.CMF", 135},      {"Barracks.CMF", 150},
    {"ViewMedals.CMF", 151},        {"Head10.CMF", 137},
    {"RRTalkingHeads.CMF", 136},    {"Briefing.CMF", 170},
    {"BriefingCommander.CMF", 171}, {"BRTH1.CMF", 173},
    {"BRInterface.CMF", 172},       {"DeBriefing.CMF", 190},
    {"DeBriefingHeads.CMF", 191},   {"Funeral.CMF", 193},
    {"IntroFilm1.CMF", 130},        {"IntroFilm2.CMF", 131},
};

namespace {

SDL_Renderer* Sdl(NblRenderer* renderer) {
    return reinterpret_cast<SDL_Renderer*>(renderer);
}
SDL_Texture* Sdl(NblTexture* texture) {
    return reinterpret_cast<SDL_Texture*>(texture);
}
NblTexture* Nbl(SDL_Texture* texture) {
    return reinterpret_cast<NblTexture*>(texture);
}

// Shared by all contexts; while null, events come from the demo's window.
int (*s_event_source)(DemoEvent*) = nullptr;

int NextEvent(DemoEvent* event) {
    return s_event_source ? s_event_source(event) : demo_window_next_event(event, 0);
}

// The first failure stops all later drawing.
void Stick(NblSceneContext* c) {
    // Draws return early once this is set, so they do not replace the error text of the first
    // failure.
    if (!c->sticky_error) c->sticky_error = -1;
}

// Also takes a half-filled shape: nbl_scene_shape calls it when loading or checking the frames
// failed. Textures of frames not yet drawn are null.
void FreeShape(NblSceneShape* shape) {
    for (NblTexture* t : shape->textures)
        nbl_texture_destroy(t);
    nbl_blob_free(&shape->chunk);
    *shape = NblSceneShape{};
}

// Freeing only the counted shapes is enough, because nbl_scene_shape counts a shape after it
// loaded fully and clears a failed one at once.
void FreeAsset(NblSceneAsset* asset) {
    for (int s = 0; s < asset->shape_count; ++s)
        FreeShape(&asset->shapes[s]);
    cmf_close(&asset->archive);
    *asset = NblSceneAsset{};
}

// These keys act when released, not when pressed; the press is only remembered in held_key.
bool IsHeldKey(int key) {
    return key == DEMO_KEY_BACKSPACE || key == DEMO_KEY_RETURN || key == DEMO_KEY_ESCAPE ||
           key == DEMO_KEY_SPACE || key == DEMO_KEY_KP_ENTER;
}

int LoadAsset(NblSceneContext* c, int a) {
    NblSceneAsset* asset = &c->assets[a];
    std::string path;
    if (nbl_demo_archive_path(c->demo_dir.c_str(), kNblSceneAssets[a].archive, &path) != 0)
        return nbl_fail("Cannot resolve NBL carrier asset %s", kNblSceneAssets[a].archive);
    if (cmf_open(path.c_str(), &asset->archive) != 0) return -1;
    const int16_t clut = kNblSceneAssets[a].clut;
    if (nbl_read_clut(c->fork_path.c_str(), clut, &asset->palette1) != 0 ||
        (a < NBL_SCENE_SECOND_CLUT_ASSETS &&
         nbl_read_clut(c->fork_path.c_str(), int16_t(clut + NBL_SCENE_SECOND_CLUT_STEP),
                       &asset->palette2) != 0)) {
        // Without its palettes the archive is of no use, so it is closed again and the asset stays
        // unloaded.
        cmf_close(&asset->archive);
        return -1;
    }
    // Set last, so a partly opened asset is not taken for a ready one.
    asset->loaded = 1;
    return 0;
}

// Reads the frame set's headers into the shape: every frame is checked now, drawn or not.
int FillShape(NblSceneShape* shape) {
    uint32_t count = 0;
    if (nbl_frame_count(&shape->chunk, &count) != 0) return -1;
    // The count is bounded before the vectors below are sized from it.
    if (count < 1 || count > uint32_t(NBL_SCENE_MAX_FRAMES))
        return nbl_fail("Invalid NBL carrier frame count");
    shape->frame_count = count;
    shape->textures.assign(count, nullptr);
    shape->rects.assign(count, NblRect{});
    for (uint32_t f = 0; f < count; ++f) {
        NblFrame frame;
        if (nbl_frame_get(&shape->chunk, f, &frame) != 0) return -1;
        if (frame.width > NBL_SCENE_MAX_FRAME_WIDTH || frame.height > NBL_SCENE_MAX_FRAME_HEIGHT)
            return nbl_fail("Oversized NBL carrier frame");
        // The frame's offset and size are kept so that drawing need not read the header again.
        shape->rects[f] = NblRect{frame.x, frame.y, frame.width, frame.height};
    }
    return 0;
}

} // namespace

NblSceneContext::NblSceneContext() : nav(std::make_unique<NavMapLayout>()) {}

NblSceneContext::~NblSceneContext() {
    nbl_scene_release(this);
}

// The renderer, when set, must still be alive here, and so also when a context is destroyed.
// Pointers and flags are cleared because the destructor runs this again after an explicit release.
// The sticky error, last_asset and the input state are left as they are.
void nbl_scene_release(NblSceneContext* c) {
    for (NblSceneAsset& asset : c->assets)
        FreeAsset(&asset);
    // The scene's target may be the one selected, so it is deselected before it is destroyed.
    if (c->renderer) demo_render_set_target(Sdl(c->renderer), nullptr);
    nbl_texture_destroy(c->target);
    nbl_texture_destroy(c->dim);
    nbl_texture_destroy(c->builtin_font);
    nbl_texture_destroy(c->font.texture);
    nbl_texture_destroy(c->small_font.texture);
    c->target = c->dim = c->builtin_font = nullptr;
    c->font = NblFont{};
    c->small_font = NblFont{};
    c->small_font_made = 0;
    c->markers.clear();
    c->markers_present = 0;
}

// Makes only what is missing, so it can be called again after one of the two failed. The dim
// picture is a streaming texture because its pixels are computed here and uploaded.
int nbl_scene_make_targets(NblSceneContext* c) {
    if (!c->target)
        c->target = Nbl(demo_texture_target(Sdl(c->renderer), NBL_SCENE_WIDTH, NBL_SCENE_HEIGHT));
    if (!c->dim)
        c->dim = Nbl(demo_texture_streaming(Sdl(c->renderer), NBL_SCENE_WIDTH, NBL_SCENE_HEIGHT));
    return c->target && c->dim ? 0 : -1;
}

void nbl_scene_set_event_source_for_test(int (*next)(DemoEvent*)) {
    s_event_source = next;
}

// A test's event source counts as input that can always come.
int nbl_scene_input_can_come() {
    return s_event_source ? 1 : InputCanCome();
}

// Adds one event to `in`, while what must outlast a poll (focus, pointer, held key and button,
// pause) goes into the context. Quit and focus changes are handled before the focus test, so they
// count in an unfocused window too.
void nbl_scene_input_event(NblSceneContext* c, const DemoEvent& e, NblSceneInput* in) {
    switch (e.kind) {
    case DEMO_EVENT_QUIT:
        in->quit = 1;
        return;
    case DEMO_EVENT_FOCUS_LOST:
        // The releases may go to another window, so a held key or button is forgotten; otherwise a
        // later release could pass for a click or a confirmation.
        c->focused = 0;
        c->held_key = 0;
        c->mouse_held = 0;
        return;
    case DEMO_EVENT_FOCUS_GAINED:
        // Asks the window for its present state instead of assuming that the event still holds.
        c->focused = demo_window_has_focus();
        return;
    default:
        break;
    }
    if (!c->focused) return;
    switch (e.kind) {
    case DEMO_EVENT_POINTER_MOTION:
        c->pointer_x = e.x;
        c->pointer_y = e.y;
        in->moved = 1;
        break;
    case DEMO_EVENT_BUTTON_DOWN:
        if (e.button == 1) c->mouse_held = 1;
        break;
    case DEMO_EVENT_BUTTON_UP:
        if (e.button != 1) break;
        c->pointer_x = e.x;
        c->pointer_y = e.y;
        // A click needs the press as well as the release: a release whose press was not seen gives
        // 0.
        in->click = c->mouse_held;
        c->mouse_held = 0;
        break;
    case DEMO_EVENT_KEY_DOWN:
        // Auto-repeat is ignored, so holding an arrow key moves one step only.
        if (e.repeat) break;
        // A later held key replaces an earlier one. After Return down, Escape down, Return up,
        // Escape up, only Escape acts, as back.
        if (IsHeldKey(e.key)) c->held_key = e.key;
        if (e.key == DEMO_KEY_TAB) in->step = e.shift ? -1 : 1;
        if (e.key == DEMO_KEY_RIGHT || e.key == DEMO_KEY_DOWN) in->step = 1;
        if (e.key == DEMO_KEY_LEFT || e.key == DEMO_KEY_UP) in->step = -1;
        // Keyboard layouts differ in whether this character arrives as a shifted 2 or as its own
        // key, so both count.
        if ((e.key == '2' && e.shift) || e.key == '@') in->at_key = 1;
        if (e.key == 'p') c->paused = !c->paused;
        break;
    case DEMO_EVENT_KEY_UP:
        if (c->held_key == 0 || e.key != c->held_key) break;
        if (e.key == DEMO_KEY_ESCAPE || e.key == DEMO_KEY_BACKSPACE)
            in->back = 1;
        else
            in->confirm = 1;
        c->held_key = 0;
        break;
    default:
        break;
    }
}

// Starts from the input that a shortened fade left in `pending`, clears it so that it is delivered
// once, and then adds the waiting events.
void nbl_scene_poll_input(NblSceneInput* in, NblSceneContext* c) {
    *in = c->pending;
    c->pending = NblSceneInput{};
    DemoEvent e;
    while (NextEvent(&e))
        nbl_scene_input_event(c, e, in);
    // Set after the events, so a change of focus or pause takes effect in the same poll.
    nbl_audio_pause(!c->focused || c->paused);
}

// Adds the time since the last call to `*elapsed_ms` only while focused and not paused. `*last_ms`
// moves on either way, so time spent paused is not added on resuming. The unsigned difference
// survives the counter's wrap: from 4294967290 to 10 it is 16.
int nbl_scene_timed_poll(NblSceneContext* c, NblSceneInput* in, uint32_t* last_ms,
                         int64_t* elapsed_ms) {
    const uint32_t now = demo_window_ticks_ms();
    nbl_scene_poll_input(in, c);
    const int running = c->focused && !c->paused;
    if (running) *elapsed_ms += now - *last_ms;
    *last_ms = now;
    return running;
}

// Replaces whatever the asset held, so shape pointers taken from it earlier become stale. Marking
// it loaded keeps nbl_scene_shape from opening the archive by path.
int nbl_scene_asset_from_bytes(NblSceneContext* c, int a, const uint8_t* archive, size_t length,
                               const NblPalette& palette1, const NblPalette& palette2) {
    if (a < 0 || a >= NBL_SCENE_ASSETS) return nbl_fail("Invalid NBL carrier asset %d", a);
    FreeAsset(&c->assets[a]);
    if (cmf_open_bytes(archive, length, kNblSceneAssets[a].archive, &c->assets[a].archive) != 0)
        return -1;
    c->assets[a].palette1 = palette1;
    c->assets[a].palette2 = a < NBL_SCENE_SECOND_CLUT_ASSETS ? palette2 : NblPalette{};
    c->assets[a].loaded = 1;
    return 0;
}

// Finds the shape or loads it into the next free slot. The context keeps ownership, and the
// pointer holds until the asset is freed.
NblSceneShape* nbl_scene_shape(NblSceneContext* c, int a, const char type[4], uint32_t id) {
    if (c->sticky_error) return nullptr;
    if (a < 0 || a >= NBL_SCENE_ASSETS) {
        nbl_fail("Invalid NBL carrier asset %d", a);
        Stick(c);
        return nullptr;
    }
    NblSceneAsset* asset = &c->assets[a];
    if (!asset->loaded && LoadAsset(c, a) != 0) {
        Stick(c);
        return nullptr;
    }
    // The type is four bytes without a terminator, hence memcmp.
    for (int s = 0; s < asset->shape_count; ++s)
        if (std::memcmp(asset->shapes[s].type, type, 4) == 0 && asset->shapes[s].id == id)
            return &asset->shapes[s];
    // Tested after the search, so a full table still serves the shapes it holds.
    if (asset->shape_count >= NBL_SCENE_SHAPES) {
        nbl_fail("Too many NBL carrier shapes in %s", kNblSceneAssets[a].archive);
        Stick(c);
        return nullptr;
    }
    // The slot is filled before it is counted; a failure clears it and the count never includes
    // it.
    NblSceneShape* shape = &asset->shapes[asset->shape_count];
    std::memcpy(shape->type, type, 4);
    shape->id = id;
    if (cmf_load_chunk(&asset->archive, type, id, &shape->chunk) != 0 || FillShape(shape) != 0) {
        FreeShape(shape);
        Stick(c);
        return nullptr;
    }
    ++asset->shape_count;
    return shape;
}

void nbl_scene_draw(NblSceneContext* c, int a, const char type[4], uint32_t id, int frame, int x,
                    int y) {
    if (c->sticky_error) return;
    NblSceneShape* shape = nbl_scene_shape(c, a, type, id);
    if (!shape) return;
    if (frame < 0 || uint32_t(frame) >= shape->frame_count) {
        nbl_fail("Invalid NBL carrier frame %.4s/%u:%d", type, unsigned(id), frame);
        Stick(c);
        return;
    }
    const NblRect& r = shape->rects[size_t(frame)];
    // An empty frame is legal and draws nothing. It must stop here, since nbl_frame_texture treats
    // one as an error, which would block all later drawing.
    if (r.w == 0 || r.h == 0) return;
    // A reference to the slot, so a texture made below is kept for later draws of this frame.
    NblTexture*& texture = shape->textures[size_t(frame)];
    if (!texture)
        texture =
            nbl_frame_texture(c->renderer, &shape->chunk, uint32_t(frame), c->assets[a].palette1);
    if (!texture) {
        Stick(c);
        return;
    }
    // nbl_scene_build_dim takes its palettes from the asset drawn last.
    c->last_asset = a;
    // The frame's own offset is added to the position: a frame at (12, -4) drawn at (100, 50)
    // lands at (112, 46).
    if (nbl_render_copy(c->renderer, texture, NblRect{0, 0, r.w, r.h},
                        NblRect{r.x + x, r.y + y, r.w, r.h}) != 0)
        Stick(c);
}

// `alpha` is how much of the scene shows: 255 is the plain target, 0 the dimmed picture alone. The
// dimmed picture is laid over the target at 255 - alpha, so 64 gives it 191.
int nbl_scene_present(NblSceneContext* c, int alpha) {
    SDL_Renderer* r = Sdl(c->renderer);
    if (demo_render_set_target(r, nullptr) != 0 || demo_render_clear(r) != 0 ||
        demo_render_copy(r, Sdl(c->target), nullptr, nullptr) != 0)
        return -1;
    if (alpha <= 254 && (demo_texture_set_alpha(Sdl(c->dim), uint8_t(255 - alpha)) != 0 ||
                         demo_render_copy(r, Sdl(c->dim), nullptr, nullptr) != 0))
        return -1;
    // Only the demo's window presents; a test's own renderer keeps what was drawn to read back.
    if (c->renderer == nbl_window_renderer() && nbl_present() != 0) return -1;
    // A fade-out is skipped while this is 0, as the screen is then already dimmed.
    c->screen_shown = alpha != 0;
    return demo_render_set_target(r, Sdl(c->target)) != 0 ? -1 : 0;
}

void nbl_scene_dim_pixels(const uint32_t* argb, size_t count, const NblPalette& p1,
                          const NblPalette& p2, uint32_t* out) {
    // The first index of each colour of palette 1.
    std::unordered_map<uint32_t, int> first;
    // Counting down lets lower indices overwrite higher ones: a colour at both 3 and 9 ends up as
    // 3.
    for (int j = 255; j >= 0; --j) {
        const uint8_t* e = &p1.rgba[4 * j];
        first[uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]] = j;
    }
    const uint8_t* zero = &p2.rgba[0];
    for (size_t i = 0; i < count; ++i) {
        const uint32_t rgb = argb[i] & 0xFFFFFFu;
        const auto found = first.find(rgb);
        uint32_t red, green, blue;
        if (found != first.end()) {
            const uint8_t* e = &p2.rgba[4 * found->second];
            red = e[0], green = e[1], blue = e[2];
        } else {
            // A colour outside palette 1 is scaled by entry 0 of palette 2, channel by channel:
            // 200 with an entry of 128 gives 200 * 128 / 255 = 100.
            red = (rgb >> 16) * zero[0] / 255;
            green = ((rgb >> 8) & 0xFF) * zero[1] / 255;
            blue = (rgb & 0xFF) * zero[2] / 255;
        }
        out[i] = 0xFF000000u | red << 16 | green << 8 | blue;
    }
}

// Reads the target back and uploads its dimmed version, so the scene must be fully drawn first.
// The target stays selected afterwards.
int nbl_scene_build_dim(NblSceneContext* c) {
    std::vector<uint32_t> pixels(size_t(NBL_SCENE_WIDTH) * NBL_SCENE_HEIGHT);
    SDL_Renderer* r = Sdl(c->renderer);
    if (demo_render_set_target(r, Sdl(c->target)) != 0 ||
        demo_render_read_argb(r, NBL_SCENE_WIDTH, NBL_SCENE_HEIGHT, pixels.data()) != 0)
        return -1;
    // One asset's palettes serve the whole picture; pixels from other assets match by colour or
    // are scaled. Before the first draw, default palettes are used.
    const int a = c->last_asset >= 0 && c->last_asset < NBL_SCENE_ASSETS ? c->last_asset : -1;
    const NblPalette none;
    std::vector<uint32_t> dimmed(pixels.size());
    nbl_scene_dim_pixels(pixels.data(), pixels.size(), a >= 0 ? c->assets[a].palette1 : none,
                         a >= 0 ? c->assets[a].palette2 : none, dimmed.data());
    return demo_texture_update(Sdl(c->dim), DemoRect{0, 0, NBL_SCENE_WIDTH, NBL_SCENE_HEIGHT},
                               dimmed.data(), NBL_SCENE_WIDTH * 4) != 0
               ? -1
               : 0;
}

int nbl_scene_fade_alpha(uint32_t elapsed_ms) {
    // Limiting the time before multiplying keeps the product small and the result within 0..255;
    // exactly half way gives 127.
    return int(std::min(elapsed_ms, NBL_SCENE_FADE_MS) * 255 / NBL_SCENE_FADE_MS);
}

// Answers 0 when the fade is finished or not needed, 2 on quit and -1 on failure. The dimmed
// picture is built once, before the loop, from the target as it stands.
int nbl_scene_fade(NblSceneContext* c, int fade_in) {
    if (!fade_in && !c->screen_shown) return 0;
    if (nbl_scene_build_dim(c) != 0) return -1;
    int64_t elapsed = 0;
    uint32_t last = demo_window_ticks_ms();
    for (;;) {
        NblSceneInput in;
        const int running = nbl_scene_timed_poll(c, &in, &last, &elapsed);
        if (in.quit) return 2;
        // Back cuts the fade short even while paused; confirm, click and step do so only while
        // running. The input is kept for the next poll, so the caller still receives it.
        if (in.back || (running && (in.confirm || in.click || in.step))) {
            c->pending = in;
            c->pending.quit = 0;
            // This pass then presents the final state and the loop ends.
            elapsed = NBL_SCENE_FADE_MS;
        }
        // Limited while still 64 bits wide, so narrowing cannot lose anything.
        const int alpha =
            nbl_scene_fade_alpha(uint32_t(std::min<int64_t>(elapsed, NBL_SCENE_FADE_MS)));
        if (nbl_scene_present(c, fade_in ? alpha : 255 - alpha) != 0) return -1;
        if (elapsed >= NBL_SCENE_FADE_MS) return 0;
        demo_window_delay_ms(NBL_SCENE_FADE_PASS_MS);
    }
}

// On failure both the sound and the markers are dropped, so speech never stays with only half of
// its data. An empty marker list is no failure; it only leaves markers_present at 0.
int nbl_scene_read_speech(NblSceneContext* c, const char* path, NblBlob* pcm) {
    c->markers.clear();
    c->markers_present = 0;
    if (nbl_read_aiff_speech(path, pcm) != 0 || nbl_read_aiff_markers(path, &c->markers) != 0) {
        nbl_blob_free(pcm);
        c->markers.clear();
        return -1;
    }
    c->markers_present = !c->markers.empty();
    return 0;
}

// The font is loaded once and kept until nbl_scene_release. The flag is set only on success, so a
// failed load is tried again on the next call.
int nbl_scene_small_font(NblSceneContext* c) {
    if (c->small_font_made) return 0;
    if (nbl_font_load(c->renderer, &c->small_font, 10, c->demo_dir.c_str()) != 0) return -1;
    c->small_font_made = 1;
    return 0;
}
