/*
 * Turns the game's palette frame into a picture in the window, through the OpenGL back end, a
 * registered HD renderer or SDL's own renderer, chosen by one mode value. present_init must run
 * first; it starts the back end for the mode. present_frame then converts the pixels to ARGB in
 * s_argb, with alpha cleared where something behind should show, and hands them on; present_idle
 * shows the last result again. Pictures, overlay, field of view and space-frame calls set shared
 * state that the next present reads. On the SDL path, stale flags and cached maps keep unchanged
 * frames from being scaled or uploaded twice.
 */
#include "platform/presenter.h"

#include "platform/dib.h"
#include "platform/dumps.h"
#include "platform/joystick.h"
#include "platform/present_gl.h"
#include "platform/win32.h"

#include <GL/glcorearb.h>
#include <SDL.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

// ---------------------------------------------------------------------------------------------
// The layers above: the HD renderer and the space view

namespace {

// With no HD renderer registered, Direct3D 12 mode cannot start and no HD layer shows.
const PresentHdRenderer kNoHdRenderer = {
    [](SDL_Window*) { return 0; },
    [] {},
    [](const uint8_t*, int, int) { return 0; },
    [] { return 0; },
    [] { return 0; },
    [](int) { return 0; },
    [](const uint8_t*, int, int) { return 0; },
    [] {},
    [](int) {},
    [](double) {},
    [](const uint8_t*, int, int) { return 0; },
    [] {},
    [](SpaceScene*, uint32_t, const uint8_t*) {},
    [](int) {},
    [](int, const float*, float, float) {},
    [](int, int) {},
    [] {},
    [] {},
    []() -> SpaceScene* { return nullptr; },
    [] { return 0; },
    [] { return 0; },
    []() -> const uint8_t* { return nullptr; },
    [](int*, int*, int*, int*) -> const uint8_t* { return nullptr; },
    [](float*, float*, float*) { return 0; },
    [](const uint8_t*) {},
    [](const uint8_t*, const uint8_t*, int16_t*) { return 0; },
    [](const void*, int64_t) {},
};
// Never null: present_set_hd_renderer puts the do-nothing table back when given null, so the rest
// of the module calls through it without a check.
const PresentHdRenderer* s_hd = &kNoHdRenderer;
// May be null, and so may its function members; each use checks both before calling.
const PresentViewSource* s_view = nullptr;
const PresentSpriteSource* s_sprites = nullptr;

// Leaves x and y untouched when there is no source, so callers set their own default first.
void view_centre(int* x, int* y) {
    if (s_view && s_view->centre) s_view->centre(x, y);
}

} // namespace

void present_set_hd_renderer(const PresentHdRenderer* renderer) {
    s_hd = renderer ? renderer : &kNoHdRenderer;
}

const PresentHdRenderer& present_no_hd_renderer() {
    return kNoHdRenderer;
}

void present_set_view_source(const PresentViewSource* source) {
    s_view = source;
}

void present_set_sprite_source(const PresentSpriteSource* source) {
    s_sprites = source;
}

const PresentSpriteSource* present_sprite_source() {
    return s_sprites;
}

// ---------------------------------------------------------------------------------------------
// Mode and mapping

namespace {

// Asked from the scripted input driver's timer thread too.
std::atomic<int> s_renderer_mode{RENDERER_SDL};

// Screen positions with fractions, indexed by object slot; valid slots are 0 to 63.
float s_object_x[64];
float s_object_y[64];

} // namespace

void display_set_renderer_mode(int mode) {
    // Any value other than the two named modes becomes the SDL renderer, so the stored mode is one
    // of three known values.
    s_renderer_mode = (mode == RENDERER_GL || mode == RENDERER_D3D12) ? mode : RENDERER_SDL;
}
int display_renderer_mode() {
    return s_renderer_mode;
}
int display_renderer_is_gl() {
    return s_renderer_mode == RENDERER_GL;
}
int display_renderer_is_d3d12() {
    return s_renderer_mode == RENDERER_D3D12;
}

// Has to run before the window is created, because SDL takes the context attributes and the OpenGL
// flag into account at that point. In SDL mode it succeeds and leaves the flags alone.
int display_set_gl_attributes(uint32_t* window_flags) {
    if (!window_flags) return 0;
    // The HD renderer draws through OpenGL too, on a context its GPU layer makes.
    if (s_renderer_mode != RENDERER_GL && s_renderer_mode != RENDERER_D3D12) return 1;
    // The first attribute SDL refuses makes the whole call fail, and the window flags then stay as
    // they were.
    if (SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0)
        return 0;
    *window_flags |= SDL_WINDOW_OPENGL;
    return 1;
}

// Finds the largest 4:3 rectangle centred in w x h. For 1920 x 1080, 3 * 1920 = 5760 exceeds 4 *
// 1080 = 4320, so the height rules: 1440 x 1080 at x = 240, y = 0. For 1000 x 1000 the width
// rules: 1000 x 750 at y = 125. Each output pointer may be null.
void display_fit_4x3(int w, int h, int* x, int* y, int* width, int* height) {
    int fx = 0, fy = 0, fw = 1, fh = 1;
    if (w > 0 && h > 0) {
        // Compared by cross-multiplying in 64 bits, so there is no rounding and no overflow for
        // large sizes.
        if (3 * int64_t(w) > 4 * int64_t(h)) {
            fh = h;
            fw = int(4 * int64_t(h) / 3);
        } else {
            fw = w;
            fh = int(3 * int64_t(w) / 4);
        }
        // Rounding down can reach 0, as for a 1 x 1 window, where 3 * 1 / 4 gives height 0. The
        // size stays at least 1 because callers divide by it.
        if (fw == 0) fw = 1;
        if (fh == 0) fh = 1;
        fx = (w - fw) / 2;
        fy = (h - fh) / 2;
    }
    if (x) *x = fx;
    if (y) *y = fy;
    if (width) *width = fw;
    if (height) *height = fh;
}

// Works in window units, as mouse positions do, and fails without a usable window size. The top is
// measured back from the bottom edge, so an odd spare row goes above the picture: an 800 x 601
// window gives a 600-row picture at y = 1, not 0.
int display_window_frame_rect(SDL_Window* window, int* x, int* y, int* w, int* h) {
    if (!window || !x || !y || !w || !h) return 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return 0;
    int fy = 0;
    display_fit_4x3(ww, wh, x, &fy, w, h);
    *y = wh - (fy + *h);
    return 1;
}

// Computes a * multiplier / divisor, rounded to nearest with halves away from zero for a positive
// divisor. With a = 1, divisor 320 and multiplier 1440, (1440 + 160) / 320 = 5, where the exact
// value is 4.5; a = -1 gives -5. A zero divisor returns 0.
int display_scale_rounded(int a, int divisor, int multiplier) {
    if (divisor == 0) return 0;
    const int64_t product = int64_t(a) * multiplier;
    const int64_t half = divisor / 2;
    return int((product + (product < 0 ? -half : half)) / divisor);
}

// In a 1920 x 1080 window the letterbox is 1440 x 1080 at x = 240, so frame point (160, 100) lands
// on (240 + 720, 540) = (960, 540).
int display_frame_to_window(SDL_Window* window, int x, int y, int* wx, int* wy) {
    int x0, y0, w, h;
    if (!wx || !wy || !display_window_frame_rect(window, &x0, &y0, &w, &h)) return 0;
    *wx = x0 + display_scale_rounded(x, FRAME_WIDTH, w);
    *wy = y0 + display_scale_rounded(y, FRAME_HEIGHT, h);
    return 1;
}

// The inverse of display_frame_to_window, with no clamping: a point in the black bars gives a
// coordinate outside the frame. In a 1920 x 1080 window, wx = 0 gives -240 * 320 / 1440, rounded
// to -53. Callers that need a pixel inside the frame must check the range.
int display_window_to_frame(SDL_Window* window, int wx, int wy, int* x, int* y) {
    int x0, y0, w, h;
    if (!x || !y || !display_window_frame_rect(window, &x0, &y0, &w, &h)) return 0;
    *x = display_scale_rounded(wx - x0, w, FRAME_WIDTH);
    *y = display_scale_rounded(wy - y0, h, FRAME_HEIGHT);
    return 1;
}

// Slots outside 0 to 63 are ignored.
void object_set_subpixel_screen_pos(int slot, float x, float y) {
    if (slot < 0 || slot >= 64) return;
    s_object_x[slot] = x;
    s_object_y[slot] = y;
}

// Returns 1 for any valid slot, even one never set, which then reads as 0, 0.
int object_get_subpixel_screen_pos(int slot, float* x, float* y) {
    if (slot < 0 || slot >= 64 || !x || !y) return 0;
    *x = s_object_x[slot];
    *y = s_object_y[slot];
    return 1;
}

// ---------------------------------------------------------------------------------------------
// EGA look

const uint8_t kEgaPairTable[256] = {
    0x00, 0x00, 0x00, 0x80, 0x80, 0x88, 0x88, 0x78, 0x78, 0x77, 0x77, 0x77, 0xf7, 0xf7, 0xff, 0xff,
    0xff, 0xff, 0xf7, 0x7f, 0x76, 0x76, 0x76, 0x76, 0x76, 0x86, 0x86, 0x86, 0x08, 0x08, 0x00, 0x00,
    0xff, 0xf7, 0x77, 0x79, 0x99, 0x99, 0x91, 0x11, 0x11, 0x11, 0x11, 0x01, 0x01, 0x00, 0x00, 0x00,
    0xff, 0xf7, 0x77, 0x79, 0x79, 0x89, 0x89, 0x81, 0x81, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00,
    0xff, 0xfe, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xec, 0xec, 0xcc, 0xcc, 0xc4, 0xc4, 0xc4,
    0xc4, 0xc4, 0xc4, 0x44, 0x44, 0x44, 0x44, 0x44, 0x04, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0xf7, 0xfd, 0x3d, 0x3d, 0x9d, 0x9d, 0x35, 0x95, 0x95, 0x15, 0x15, 0x15, 0x10, 0x00, 0x00,
    0xff, 0xf7, 0x77, 0x77, 0x76, 0x76, 0x66, 0x66, 0x64, 0x64, 0x06, 0x06, 0x06, 0x00, 0x00, 0x00,
    0xff, 0xff, 0xfc, 0x77, 0xcc, 0xcc, 0xcc, 0xc6, 0xc6, 0x64, 0x64, 0x48, 0x04, 0x00, 0x00, 0x00,
    0xff, 0xff, 0xfb, 0xb7, 0xb7, 0xb3, 0xb3, 0x33, 0x39, 0x39, 0x31, 0x90, 0x11, 0x01, 0x01, 0x00,
    0xff, 0xfe, 0xeb, 0xea, 0xaa, 0xaa, 0xaa, 0xa6, 0x22, 0x26, 0x88, 0x88, 0x80, 0x00, 0x00, 0x00,
    0xff, 0xf7, 0x77, 0x77, 0xc7, 0xc6, 0xd5, 0xd5, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xee, 0xee, 0xea, 0xaa, 0xaa, 0xaa, 0xa2, 0x22, 0x22, 0x22, 0x22, 0x22, 0x82, 0x02, 0x00, 0x00,
    0xff, 0xfa, 0xfa, 0x7a, 0x7a, 0x7a, 0x72, 0x72, 0x72, 0x82, 0x82, 0x88, 0x80, 0x00, 0x00, 0x00,
    0x80, 0x08, 0x82, 0x82, 0x72, 0x7a, 0xa7, 0xeb, 0xfe, 0x86, 0x86, 0x76, 0x76, 0x76, 0xe6, 0xee,
    0xff, 0x77, 0x77, 0x77, 0x76, 0x86, 0x06, 0x06, 0x04, 0x04, 0x46, 0x64, 0x46, 0x66, 0x66, 0x66,
};

// The standard 16 EGA colours as blue, green, red, flag.
const uint8_t kEgaPalette[EGA_COLOUR_COUNT * 4] = {
    0x00, 0x00, 0x00, 0, 0xAA, 0x00, 0x00, 0, 0x00, 0xAA, 0x00, 0, 0xAA, 0xAA, 0x00, 0,
    0x00, 0x00, 0xAA, 0, 0xAA, 0x00, 0xAA, 0, 0x00, 0x55, 0xAA, 0, 0xAA, 0xAA, 0xAA, 0,
    0x55, 0x55, 0x55, 0, 0xFF, 0x55, 0x55, 0, 0x55, 0xFF, 0x55, 0, 0xFF, 0xFF, 0x55, 0,
    0x55, 0x55, 0xFF, 0, 0xFF, 0x55, 0xFF, 0, 0x55, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0,
};

// Each table entry packs two EGA colours, which alternate in a checkerboard to suggest a shade
// between them. Index 3 maps to 0x80, so cells with an even x + y get colour 0 and the odd ones
// colour 8. The output holds indices 0 to 15 and needs the EGA palette to be shown.
void present_convert_to_ega(const uint8_t* pixels, uint8_t* ega_pixels) {
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        const uint8_t* in = pixels + y * FRAME_WIDTH;
        uint8_t* out = ega_pixels + y * FRAME_WIDTH;
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            const uint8_t pair = kEgaPairTable[in[x]];
            out[x] = ((x + y) & 1) ? uint8_t(pair >> 4) : uint8_t(pair & 15);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Back end state

namespace {

std::atomic<int> s_ega{0};
// The EGA colours in a whole 256-entry palette (the rest black), so every consumer of a
// palette can take it.
uint8_t s_ega_palette[1024];
// Holds the dithered copy, so that the game's own frame buffer is never changed by the EGA look.
uint8_t s_ega_frame[FRAME_SIZE_BYTES];

// Null until start_sdl_renderer succeeds. Many functions here take a null renderer or frame
// texture to mean that the SDL path is not running.
SDL_Renderer* s_renderer = nullptr;
SDL_Texture* s_frame_texture = nullptr;
SDL_Texture* s_picture_texture = nullptr;
int s_picture_w = 0, s_picture_h = 0;
// Kept apart from the texture: with the HD renderer a picture can be shown while s_picture_texture
// is null, because that renderer took the pixels itself.
int s_picture_shown = 0;
SDL_Texture* s_overlay_texture = nullptr;
int s_overlay_w = 0, s_overlay_h = 0;
int s_overlay_shown = 0;

// The palette index that lets the picture through in the top s_key_rows rows; negative means no
// key, and the picture then shows through the view window instead.
int s_picture_key = -1;
int s_key_rows = 0;
double s_fov = 90.0;
int s_view_offset_x = 0, s_view_offset_y = 0;

// The last converted frame, kept after presenting so that present_idle and the fallback renderer
// can show it again without the game's pixels or palette.
uint32_t s_argb[FRAME_SIZE_BYTES];
uint8_t s_cockpit_mask[FRAME_SIZE_BYTES];
uint8_t s_row_table[FRAME_HEIGHT];
// One entry per frame pixel: -1 leaves the pixel alone, any other value is a palette index that
// replaces it.
int16_t s_cover[FRAME_SIZE_BYTES];
// Whether each texture still has to take the last ARGB frame.
bool s_frame_texture_stale = true;

// The software renderer scales the frame itself: a texture at the letterbox's size, filled
// through maps that reproduce the renderer's own nearest-neighbour scaling, then copied 1:1.
bool s_software = false;
uint32_t s_target_format = SDL_PIXELFORMAT_ARGB8888; // what the renderer draws into
// The format of s_scaled_texture. It equals s_target_format only when the renderer lists that
// format among its textures, or when both are at their default.
uint32_t s_scaled_format = SDL_PIXELFORMAT_ARGB8888;
SDL_Texture* s_scaled_texture = nullptr;
int s_scaled_w = 0, s_scaled_h = 0;
bool s_scaled_stale = true;
// For each output column, the frame column it is taken from; s_row_map does the same for rows.
// Their sizes also tell which letterbox they were made for.
std::vector<int32_t> s_column_map;
std::vector<int32_t> s_row_map;
// The software renderer draws into the window's surface, so the frame is scaled straight into
// it. What the surface holds: the last frame scaled into `s_window_rect` with black bars around
// it, as long as nothing else has drawn on this surface since.
SDL_Surface* s_window_surface = nullptr;
// Size and letterbox at the last direct draw, compared by scale_into_window to decide what can be
// left as it is.
int s_window_w = 0, s_window_h = 0;
SDL_Rect s_window_rect = {0, 0, 0, 0};
bool s_window_bars_clear = false;
bool s_window_frame_current = false;

// Nulls the caller's pointer as well, so a repeated call does nothing and a later null check
// notices the loss.
void destroy_texture(SDL_Texture** texture) {
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = nullptr;
}

// The format the software renderer draws into, and the texture format it copies into it
// without conversion.
void choose_software_formats(SDL_Window* window) {
    // Both formats fall back to ARGB8888 unless the window has four bytes per pixel, because
    // scale_frame writes whole 32-bit pixels.
    const uint32_t target =
        window ? SDL_GetWindowPixelFormat(window) : uint32_t(SDL_PIXELFORMAT_UNKNOWN);
    s_target_format = SDL_PIXELFORMAT_ARGB8888;
    s_scaled_format = SDL_PIXELFORMAT_ARGB8888;
    if (target == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(target) != 4) return;
    s_target_format = target;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(s_renderer, &info) != 0) return;
    for (uint32_t i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == target) s_scaled_format = target;
}

} // namespace

// Answers 1 when SDL picked one of its OpenGL renderers but the driver's name shows that the
// drawing happens on the processor. The renderer "opengl" with a driver name containing "llvmpipe"
// gives 1; "direct3d" gives 0 whatever the driver. A driver the user chose is always respected.
int present_prefer_software_renderer(const char* user_driver, const char* renderer,
                                     const char* gl_renderer) {
    if ((user_driver && *user_driver) || !renderer || !gl_renderer) return 0;
    // Comparing six letters also accepts longer names such as "opengles2".
    if (SDL_strncasecmp(renderer, "opengl", 6) != 0) return 0;
    static const char* const kSoftware[] = {
        "llvmpipe",         "softpipe", "swrast", "software rasterizer", "basic render driver",
        "software renderer"};
    // Lowercased once for a search that ignores case, so new entries in kSoftware must be written
    // in lower case.
    std::string name(gl_renderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* part : kSoftware)
        if (name.find(part) != std::string::npos) return 1;
    return 0;
}

namespace {

// Whether SDL's own choice of renderer would draw through OpenGL on a software rasteriser, asked
// of a hidden window of its own: made on the game's window, that renderer's OpenGL would stay
// loaded, and the rasteriser's threads with it, for the life of the window.
bool sdl_choice_is_software_rasteriser(const char* user_driver) {
    // An explicit choice by the user settles the matter, so no probe window is made.
    if (user_driver && *user_driver) return false;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!probe) return false;
    bool software = false;
    if (SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        // Called here because it needs a context to exist, and the renderer's context goes away
        // with SDL_DestroyRenderer below.
        gl_keep_driver_loaded();
        SDL_RendererInfo info;
        const char* rasteriser = nullptr;
        // glGetString needs a current context, so the name is asked for only when the renderer is
        // an OpenGL one and its context is current. Otherwise rasteriser stays null and the answer
        // is 0.
        if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name &&
            SDL_strncasecmp(info.name, "opengl", 6) == 0 && SDL_GL_GetCurrentContext()) {
            auto get_string =
                reinterpret_cast<PFNGLGETSTRINGPROC>(SDL_GL_GetProcAddress("glGetString"));
            if (get_string) rasteriser = reinterpret_cast<const char*>(get_string(GL_RENDERER));
        }
        software = present_prefer_software_renderer(user_driver, info.name, rasteriser) != 0;
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(probe);
    return software;
}

} // namespace

// Only the first 16 entries, 64 of the 1024 bytes, are filled from the table. That is enough for
// present_convert_to_ega, whose output never exceeds 15.
void present_use_ega_palette() {
    std::memset(s_ega_palette, 0, sizeof s_ega_palette);
    std::memcpy(s_ega_palette, kEgaPalette, sizeof kEgaPalette);
    s_ega = 1;
}

int present_ega_enabled() {
    return s_ega;
}

// Resets the picture and view settings and the EGA look, but leaves the renderer, textures and
// shown flags alone; present_shutdown deals with those.
void present_reset() {
    s_ega = 0;
    s_picture_key = -1;
    s_key_rows = 0;
    s_fov = 90.0;
    s_view_offset_x = s_view_offset_y = 0;
}

// Runs at the start of every present_init and after a half-finished start, so it has to cope with
// any mixture of existing and missing objects. Textures go before the renderer, because SDL frees
// a renderer's textures with it and the pointers kept here would then dangle.
void present_shutdown() {
    gl_stop();
    s_hd->stop();
    destroy_texture(&s_picture_texture);
    s_picture_w = s_picture_h = 0;
    s_picture_shown = 0;
    // The renderer takes its textures with it, so the overlay must not outlive it.
    destroy_texture(&s_overlay_texture);
    s_overlay_w = s_overlay_h = 0;
    s_overlay_shown = 0;
    destroy_texture(&s_scaled_texture);
    s_scaled_w = s_scaled_h = 0;
    destroy_texture(&s_frame_texture);
    if (s_renderer) SDL_DestroyRenderer(s_renderer);
    s_renderer = nullptr;
    s_software = false;
    s_frame_texture_stale = s_scaled_stale = true;
    // The next renderer or window may bring another surface, so nothing remembered about the old
    // one may count as already drawn.
    s_window_surface = nullptr;
    s_window_bars_clear = s_window_frame_current = false;
    // Empty maps make prepare_maps probe again. The next renderer may draw in another pixel
    // format, and the size alone would not show that.
    s_column_map.clear();
    s_row_map.clear();
}

namespace {

// Remembered by present_init so that the SDL renderer can be started on the same window in the
// middle of a run.
SDL_Window* s_window = nullptr;

int start_sdl_renderer(SDL_Window* window);

// The HD renderer can present no more: the SDL renderer takes the window over for the rest of
// the run, as after a failed start.
bool fall_back_to_sdl_renderer() {
    if (s_hd->lost() == PRESENT_HD_DEVICE_LOST)
        std::fputs("Direct3D 12: the device was lost; using the SDL renderer.\n", stderr);
    else
        std::fputs("Direct3D 12: a frame failed and the renderer cannot go on; using the SDL "
                   "renderer.\n",
                   stderr);
    // The HD renderer gives up the window before SDL takes it. Changing the mode sends every later
    // call in this module down the SDL path, so the switch happens once.
    s_hd->stop();
    display_set_renderer_mode(RENDERER_SDL);
    return start_sdl_renderer(s_window) == 1;
}

// Composes and presents the last frame through the SDL renderer.
bool present_sdl_now() {
    // Draws from s_argb, so after a fallback the frame the HD renderer failed to show still
    // appears. Fails when the renderer has no output size or composing fails.
    SDL_Rect rect;
    if (!s_renderer || !s_frame_texture || !present_output_rect(&rect)) return false;
    if (!present_compose(&rect)) return false;
    SDL_RenderPresent(s_renderer);
    return true;
}

} // namespace

// Starts the back end for the current mode and returns 1 on success. Whatever ran before is shut
// down first, so it can be called again for a new window. A failed Direct3D 12 start changes the
// mode to SDL and carries on.
int present_init(SDL_Window* window) {
    present_shutdown();
    s_window = window;
    if (display_renderer_is_d3d12()) {
        if (s_hd->start(window) == 1) return 1;
        std::fputs("Direct3D 12 unavailable; using the SDL renderer.\n", stderr);
        display_set_renderer_mode(RENDERER_SDL);
    }
    // No fallback: a failed start ends the program through the frame layer.
    if (display_renderer_is_gl()) return gl_start(window);
    return start_sdl_renderer(window);
}

namespace {

// Tries an accelerated renderer synchronised to the display, then the software one, and gives up
// only when both fail. On success the window has been cleared to black and shown once.
int start_sdl_renderer(SDL_Window* window) {
    if (!window) return 0;
    // SDL reads this hint when a texture is created, so it must be set before the frame texture is
    // made. upload_texture sets the scale mode of its own textures itself.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Without a GPU the window's pixels are plain memory; left on, SDL would hand every
    // present of the window surface to a software OpenGL renderer.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (sdl_video_is_headless() || (driver && SDL_strcasecmp(driver, "software") == 0))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // When the probe finds a software rasteriser, s_renderer stays null and the block below picks
    // SDL's software renderer, just as after a failed creation.
    if (!sdl_choice_is_software_rasteriser(driver))
        s_renderer =
            SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!s_renderer) {
        // Set before the renderer is created, so that presenting the window surface does not go
        // through an accelerated path.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        s_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!s_renderer) return 0;
    s_frame_texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, FRAME_WIDTH, FRAME_HEIGHT);
    // The full shutdown also destroys the renderer just made, leaving no half-started state
    // behind.
    if (!s_frame_texture) {
        present_shutdown();
        return 0;
    }
    SDL_RendererInfo info;
    // Asked of the renderer itself rather than of the path taken above, since the first call can
    // be steered by SDL's driver hint.
    s_software =
        SDL_GetRendererInfo(s_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (s_software) choose_software_formats(window);
    SDL_SetRenderDrawColor(s_renderer, 0, 0, 0, 255);
    SDL_RenderClear(s_renderer);
    SDL_RenderPresent(s_renderer);
    return 1;
}

} // namespace

// The letterbox in output pixels, which on a high-density display can differ from the window units
// of display_window_frame_rect. Both put an odd spare row above the picture, so mouse mapping and
// drawing agree.
int present_output_rect(SDL_Rect* out) {
    if (!out || !s_renderer) return 0;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(s_renderer, &w, &h) != 0) return 0;
    int y = 0;
    display_fit_4x3(w, h, &out->x, &y, &out->w, &out->h);
    out->y = h - (y + out->h);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Pixels

void present_build_argb(const uint8_t* pixels, const uint8_t* palette,
                        const PresentPixelRules& rules, uint32_t* argb) {
    // The colours of all 256 entries, opaque; the alpha rules clear the top byte.
    uint32_t colour[256];
    // Palette entries are blue, green, red and a fourth byte that is not used. The bytes 00 55 AA
    // become 0xFFAA5500.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = palette + 4 * i;
        colour[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    // Three rule sets in order of precedence: a picture key, then a plate reference, then the
    // plain view window and row rules. A key counts only while something is shown behind.
    const bool keyed = rules.show_behind && rules.key >= 0;
    const uint8_t key = uint8_t(rules.key);
    const bool plated = !keyed && rules.plate_reference;
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        const int row = y * FRAME_WIDTH;
        const bool row_clear =
            !keyed && !plated && rules.row_see_through && rules.row_see_through[y];
        // Skips the tests per pixel when no rule can apply to this row, so an ordinary frame costs
        // one table lookup per pixel.
        if (!keyed && !plated && !rules.show_behind && !row_clear && !rules.cover) {
            // The common case: every pixel of the row shows.
            for (int x = 0; x < FRAME_WIDTH; ++x)
                argb[row + x] = colour[pixels[row + x]];
            continue;
        }
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            const int i = row + x;
            // The covering index is put in place first, so the rules below test the covered value
            // and not the one underneath.
            const uint8_t b =
                (rules.cover && rules.cover[i] != -1) ? uint8_t(rules.cover[i]) : pixels[i];
            bool clear;
            if (keyed) {
                // With key_rows = 100, rows 0 to 99 let the picture through wherever the pixel
                // equals the key; from row 100 on everything is opaque.
                clear = y < rules.key_rows && b == key;
            } else if (plated && rules.cockpit_mask && rules.cockpit_mask[i] == 0) {
                // Applies to pixels outside the view window. One that still equals the reference
                // clears, so whatever was drawn over it stays opaque, except where plate_mask is 0
                // or inside the always rectangle, whose edges are included.
                clear = b == rules.plate_reference[i] ||
                        (rules.plate_mask && rules.plate_mask[i] == 0) ||
                        (rules.always_left <= x && x <= rules.always_right &&
                         rules.always_top <= y && y <= rules.always_bottom);
            } else {
                // Inside the view window only pixels still holding the clear index open up, so
                // anything drawn there stays in front. A row marked see-through clears whole,
                // whatever its pixels hold.
                clear = (rules.show_behind && rules.cockpit_mask && rules.cockpit_mask[i] == 1 &&
                         b == rules.clear_index) ||
                        (rules.row_see_through && rules.row_see_through[y]);
            }
            // Only the alpha is cleared; the colour bits stay, so a copy without blending still
            // shows the pixel's own colour.
            argb[i] = clear ? colour[b] & 0x00FFFFFFu : colour[b];
        }
    }
}

// Without a source the whole mask is 1, which means the view covers the entire frame.
void present_build_cockpit_mask(uint8_t* mask) {
    if (!mask) return;
    if (s_view && s_view->build_mask) {
        s_view->build_mask(mask);
        return;
    }
    std::memset(mask, 1, FRAME_SIZE_BYTES);
}

// A row of the mask or frame is see-through when all its 320 bytes are 0.
static bool row_all_zero(const uint8_t* row) {
    // Gathers eight bytes at a time, which works because 320 is a multiple of 8; memcpy lets the
    // row start at any address.
    uint64_t any = 0;
    for (int x = 0; x < FRAME_WIDTH; x += 8) {
        uint64_t v;
        std::memcpy(&v, row + x, 8);
        any |= v;
    }
    return any == 0;
}

// ---------------------------------------------------------------------------------------------
// Software scaling

namespace {

// The source column (or row) the software renderer's nearest scaling takes for each output
// one. Probed from the blitter itself, so the maps match it whatever its rounding: a line of
// source positions scaled along the axis and read back.
void nearest_map(int source, int destination, bool rows, int32_t* map) {
    // Lays the probe out as a single row or a single column, so that one routine serves both axes.
    const int sw = rows ? 1 : source, sh = rows ? source : 1;
    const int dw = rows ? 1 : destination, dh = rows ? destination : 1;
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, s_target_format);
    bool probed = false;
    if (from && to) {
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        for (int i = 0; i < source; ++i) {
            uint8_t* at = static_cast<uint8_t*>(from->pixels) + (rows ? i * from->pitch : i * 4);
            // The position is carried in the colour bits, so it survives a conversion to the
            // target format. Position 300 is 0x12C: green 1 and blue 44, read back below as 1 *
            // 256 + 44.
            const uint32_t value = 0xFF000000u | uint32_t(i);
            std::memcpy(at, &value, 4);
        }
        SDL_Rect src_rect = {0, 0, sw, sh};
        SDL_Rect dst_rect = {0, 0, dw, dh};
        if (SDL_BlitScaled(from, &src_rect, to, &dst_rect) == 0) {
            probed = true;
            for (int i = 0; i < destination; ++i) {
                const uint8_t* at =
                    static_cast<const uint8_t*>(to->pixels) + (rows ? i * to->pitch : i * 4);
                uint32_t value;
                std::memcpy(&value, at, 4);
                uint8_t r, g, b;
                SDL_GetRGB(value, to->format, &r, &g, &b);
                const int32_t index = int32_t(r) << 16 | int32_t(g) << 8 | b;
                // A value that is no valid source position means the probe cannot be used; the
                // stepping below then overwrites the whole map.
                if (index >= source) probed = false;
                map[i] = index;
            }
        }
    }
    if (from) SDL_FreeSurface(from);
    if (to) SDL_FreeSurface(to);
    if (probed) return;
    // 16.16 stepping from the middle of the first step.
    const uint32_t step = (uint32_t(source) << 16) / uint32_t(destination);
    // Scaling 320 to 640 gives a step of 32768, half a source pixel, starting at 16384. Outputs 0
    // and 1 take source 0, and output 2, at 81920, takes source 1. The last entries are held to
    // source - 1.
    uint32_t position = step / 2;
    for (int i = 0; i < destination; ++i, position += step) {
        const int32_t index = int32_t(position >> 16);
        map[i] = index < source ? index : source - 1;
    }
}

} // namespace

namespace {

// The column and row maps for a letterbox of w x h.
void prepare_maps(int w, int h) {
    // Probing costs two surfaces and a scaled blit per axis, so the maps are kept until the
    // letterbox changes size or present_shutdown empties them.
    if (s_column_map.size() == size_t(w) && s_row_map.size() == size_t(h)) return;
    s_column_map.resize(size_t(w));
    s_row_map.resize(size_t(h));
    nearest_map(FRAME_WIDTH, w, false, s_column_map.data());
    nearest_map(FRAME_HEIGHT, h, true, s_row_map.data());
}

// The last ARGB frame scaled through the maps into w x h pixels at `out`, rows `pitch` apart.
void scale_frame(uint8_t* out, int pitch, int w, int h) {
    const int32_t* columns = s_column_map.data();
    const uint8_t* previous = nullptr;
    int previous_source = -1;
    for (int y = 0; y < h; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(out + size_t(y) * size_t(pitch));
        const int source = s_row_map[size_t(y)];
        // When enlarging, neighbouring output rows often share a source row, so the finished line
        // above is copied instead of being looked up again. From 200 to 1080 rows each source row
        // serves five or six.
        if (source == previous_source) {
            std::memcpy(line, previous, size_t(w) * 4);
        } else {
            const uint32_t* in = s_argb + source * FRAME_WIDTH;
            for (int x = 0; x < w; ++x)
                line[x] = in[columns[x]];
        }
        previous = reinterpret_cast<const uint8_t*>(line);
        previous_source = source;
    }
}

// Brings the letterbox-sized texture up to the last ARGB frame.
bool refresh_scaled_texture(int w, int h) {
    // A new texture has no contents, so creating one also marks it stale and forces the fill
    // below.
    if (!s_scaled_texture || s_scaled_w != w || s_scaled_h != h) {
        destroy_texture(&s_scaled_texture);
        s_scaled_texture =
            SDL_CreateTexture(s_renderer, s_scaled_format, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!s_scaled_texture) return false;
        SDL_SetTextureBlendMode(s_scaled_texture, SDL_BLENDMODE_NONE);
        s_scaled_w = w;
        s_scaled_h = h;
        s_scaled_stale = true;
    }
    if (!s_scaled_stale) return true;
    prepare_maps(w, h);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(s_scaled_texture, nullptr, &pixels, &pitch) != 0) return false;
    scale_frame(static_cast<uint8_t*>(pixels), pitch, w, h);
    SDL_UnlockTexture(s_scaled_texture);
    s_scaled_stale = false;
    return true;
}

// The window surface the software renderer draws into, when the frame can be scaled straight
// into it: the same pixel format the scaled texture would have been copied in unchanged, and
// the letterbox inside it.
SDL_Surface* direct_window_surface(const SDL_Rect* rect) {
    // With different formats the texture path would convert colours on copying, which scale_frame
    // does not do, so the direct path is refused.
    if (!s_software || s_scaled_format != s_target_format) return nullptr;
    SDL_Window* window = SDL_RenderGetWindow(s_renderer);
    // Fetched anew each time, since SDL can replace the window surface when the window is resized.
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    // scale_frame writes without any clipping, so a letterbox reaching past the surface would
    // write outside its memory.
    if (!surface || surface->format->format != s_target_format || rect->x < 0 || rect->y < 0 ||
        rect->x + rect->w > surface->w || rect->y + rect->h > surface->h)
        return nullptr;
    return surface;
}

// Scales the frame into the window surface; the bars are cleared only when the surface, the
// letterbox or what was drawn on it before changed. Every pixel ends as the renderer's clear
// and 1:1 copy of the scaled texture would leave it.
bool scale_into_window(SDL_Surface* surface, const SDL_Rect* rect) {
    const bool same_place = surface == s_window_surface && surface->w == s_window_w &&
                            surface->h == s_window_h && rect->x == s_window_rect.x &&
                            rect->y == s_window_rect.y && rect->w == s_window_rect.w &&
                            rect->h == s_window_rect.h;
    if (!same_place) s_window_bars_clear = s_window_frame_current = false;
    // Same surface, same place and no new frame since: the pixels are already there. present_frame
    // clears this flag for each new frame.
    if (s_window_frame_current) return true;
    // Drawing that the renderer still holds in its queue must reach the surface now; carried out
    // later, it would land on top of the pixels written below.
    if (SDL_RenderFlush(s_renderer) != 0) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    bool ok = true;
    if (!s_window_bars_clear) {
        const Uint32 black = SDL_MapRGBA(surface->format, 0, 0, 0, 255);
        // Top, bottom, left and right bars. For 1440 x 1080 inside 1920 x 1080, the first two have
        // height 0 and are skipped, and the side bars are 240 wide each.
        const SDL_Rect bars[4] = {
            {0, 0, surface->w, rect->y},
            {0, rect->y + rect->h, surface->w, surface->h - (rect->y + rect->h)},
            {0, rect->y, rect->x, rect->h},
            {rect->x + rect->w, rect->y, surface->w - (rect->x + rect->w), rect->h},
        };
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0 && SDL_FillRect(surface, &bar, black) != 0) ok = false;
    }
    if (ok) {
        prepare_maps(rect->w, rect->h);
        scale_frame(static_cast<uint8_t*>(surface->pixels) + size_t(rect->y) * surface->pitch +
                        size_t(rect->x) * 4,
                    surface->pitch, rect->w, rect->h);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    s_window_surface = surface;
    s_window_w = surface->w;
    s_window_h = surface->h;
    s_window_rect = *rect;
    // After a failure both flags are false, so the next call clears the bars and scales the frame
    // again.
    s_window_bars_clear = s_window_frame_current = ok;
    return ok;
}

// The frame texture and the scaled texture have separate stale flags, because a given frame
// normally reaches just one of them.
bool refresh_frame_texture() {
    if (!s_frame_texture_stale) return true;
    if (SDL_UpdateTexture(s_frame_texture, nullptr, s_argb, FRAME_WIDTH * 4) != 0) return false;
    s_frame_texture_stale = false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Present

int present_compose(const SDL_Rect* rect) {
    // Draws the last ARGB frame into rect with the picture behind it and the overlay on top, but
    // leaves presenting to the caller. Without a picture, a software renderer gets the frame
    // scaled straight into the window surface where possible; otherwise it goes through a texture.
    if (!s_renderer || !s_frame_texture || !rect) return 0;
    // Both are needed: after a fallback from the HD renderer the flag can still be set with no SDL
    // texture behind it, and the frame is then drawn alone.
    const bool picture = s_picture_shown && s_picture_texture;
    SDL_Surface* direct =
        !picture && rect->w > 0 && rect->h > 0 ? direct_window_surface(rect) : nullptr;
    if (direct) {
        if (!scale_into_window(direct, rect)) return 0;
        if (s_overlay_shown && s_overlay_texture) {
            SDL_RenderCopy(s_renderer, s_overlay_texture, nullptr, nullptr);
            // The overlay covers the whole output, bars included, so the surface no longer holds
            // just the frame and the next call must draw all of it again.
            s_window_bars_clear = s_window_frame_current = false;
        }
        dump_output_if_due(s_renderer);
        return 1;
    }
    // From here on the renderer draws on the output itself, so nothing remembered about the window
    // surface holds any more.
    s_window_bars_clear = s_window_frame_current = false;
    SDL_SetRenderDrawColor(s_renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(s_renderer) != 0) return 0;
    if (picture) {
        SDL_Rect dst;
        const double sx = rect->w / 320.0, sy = rect->h / 200.0;
        if (s_picture_key >= 0) {
            // The picture fills the height of the keyed rows, keeps its proportions and is centred
            // across. In a 1440 x 1080 letterbox with 100 key rows, height is 5.4 * 100 = 540, so
            // a 640 x 400 picture becomes 864 wide, 288 from the left edge.
            dst.h = int(std::lround(sy * s_key_rows));
            dst.w = int(std::lround(double(s_picture_w) * dst.h / s_picture_h));
            dst.x = rect->x + (rect->w - dst.w) / 2;
            dst.y = rect->y;
        } else {
            // The tangent of half the field of view sets the width in frame pixels: 90 degrees
            // gives 1, so 320 pixels; 60 degrees gives about 0.577, so about 185. The height
            // follows the picture's proportions, and the result is centred on the view centre, or
            // on 0, 0 without a view source.
            const double t = std::tan(s_fov * std::numbers::pi / 360.0);
            const double view_w = 320.0 * t;
            const double picture_h = s_picture_h * view_w / s_picture_w;
            int centre_x = 0, centre_y = 0;
            view_centre(&centre_x, &centre_y);
            dst.x = rect->x + int(std::lround((centre_x - view_w / 2) * sx));
            dst.y = rect->y + int(std::lround((centre_y - picture_h / 2) * sy));
            dst.w = int(std::lround(sx * view_w));
            dst.h = int(std::lround(picture_h * sy));
        }
        // Up to 90 degrees the picture is held inside the letterbox; above that it is wider than
        // the frame and may run into the bars. The clip is removed afterwards so that it does not
        // cut the frame or the overlay.
        if (s_fov <= 90.0) SDL_RenderSetClipRect(s_renderer, rect);
        SDL_RenderCopy(s_renderer, s_picture_texture, nullptr, &dst);
        SDL_RenderSetClipRect(s_renderer, nullptr);
    }
    if (s_software && !picture && rect->w > 0 && rect->h > 0) {
        // Scaled here and copied 1:1: the same pixels as the renderer's own scaling.
        if (!refresh_scaled_texture(rect->w, rect->h)) return 0;
        if (SDL_RenderCopy(s_renderer, s_scaled_texture, nullptr, rect) != 0) return 0;
    } else {
        if (!refresh_frame_texture()) return 0;
        // Blending lets the picture show through pixels whose alpha was cleared. Without a picture
        // the alpha is ignored and each pixel shows its own colour.
        SDL_SetTextureBlendMode(s_frame_texture,
                                picture ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        if (SDL_RenderCopy(s_renderer, s_frame_texture, nullptr, rect) != 0) return 0;
    }
    if (s_overlay_shown && s_overlay_texture)
        SDL_RenderCopy(s_renderer, s_overlay_texture, nullptr, nullptr);
    // Placed before the caller presents, because the renderer's output cannot be relied on after
    // SDL_RenderPresent.
    dump_output_if_due(s_renderer);
    return 1;
}

// Carries one game frame to the window: dumps, EGA conversion, the choice of what may show
// through, the ARGB build and the present. Returns 0 when the frame could not be shown.
int present_frame(const uint8_t* pixels, const uint8_t* palette) {
    const uint8_t* plate_mask = s_hd->plate_mask();
    SDL_PumpEvents();
    s_hd->dump_if_due(palette);
    // Both dumps come before the EGA conversion, so they receive the game's own pixels and
    // palette.
    dump_frame_if_due(pixels, palette, FRAME_WIDTH, FRAME_HEIGHT);
    // Swapping both pointers here means that everything after this line, whichever back end it
    // uses, sees an ordinary palette frame.
    if (s_ega && pixels) {
        present_convert_to_ega(pixels, s_ega_frame);
        pixels = s_ega_frame;
        palette = s_ega_palette;
    }
    if (display_renderer_is_gl()) return gl_present_frame(pixels, palette);
    if (!pixels || !palette) return 0;

    const bool d3d = display_renderer_is_d3d12();
    PresentPixelRules rules;
    rules.key = s_picture_key;
    rules.key_rows = s_key_rows;
    if (s_view) rules.clear_index = s_view->clear_index;
    SpaceScene* scene = nullptr;
    SDL_Rect rect = {0, 0, 0, 0};
    if (d3d) {
        scene = s_hd->take_scene();
        // In compare mode a scene alone opens nothing, so the frame stays opaque unless a picture
        // is shown.
        rules.show_behind = s_picture_shown || (scene && !s_hd->compare_mode());
        // Asked for only without a picture key, since a key would take precedence in
        // present_build_argb anyway.
        if (rules.show_behind && s_picture_key < 0)
            rules.plate_reference = s_hd->plate_reference(
                &rules.always_left, &rules.always_top, &rules.always_right, &rules.always_bottom);
        s_hd->show_cockpit_plate(rules.plate_reference != nullptr);
        float hand[4] = {0, 0, 0, 0};
        float hand_x = 0, hand_y = 0;
        if (rules.plate_reference) {
            const int found = s_hd->plate_hand(hand, &hand_x, &hand_y);
            s_hd->place_plate_hand(found, hand, hand_x, hand_y);
        } else {
            // The hand is set on every frame, with 0 for not found when there is no plate, so its
            // state always matches the frame being presented.
            s_hd->place_plate_hand(0, hand, 0, 0);
        }
        rules.plate_mask = plate_mask;
    } else {
        if (!s_renderer || !s_frame_texture || !present_output_rect(&rect)) return 0;
        rules.show_behind = s_picture_texture && s_picture_shown;
    }

    const bool see_through_window = rules.show_behind && s_picture_key < 0;
    if (see_through_window) {
        present_build_cockpit_mask(s_cockpit_mask);
        rules.cockpit_mask = s_cockpit_mask;
    }
    // Cleared on every frame, so rows marked for an earlier one cannot stay see-through.
    std::memset(s_row_table, 0, sizeof s_row_table);
    if (see_through_window && !rules.plate_reference && d3d) {
        // A menu scene opens the rows where the frame itself is all 0; a band window opens the
        // rows where the cockpit mask is all 0. At most one of the two applies.
        if (s_hd->menu_scene_active()) {
            for (int y = 0; y < FRAME_HEIGHT; ++y)
                s_row_table[y] = row_all_zero(pixels + y * FRAME_WIDTH);
        } else if (s_view && s_view->band_window && s_view->band_window()) {
            for (int y = 0; y < FRAME_HEIGHT; ++y)
                s_row_table[y] = row_all_zero(s_cockpit_mask + y * FRAME_WIDTH);
        }
        rules.row_see_through = s_row_table;
    }
    if (d3d) {
        // Must come before present_build_argb, which reads s_cover to put the covering indices
        // into the frame.
        s_hd->draw_hd_text(pixels, palette, s_cover);
        rules.cover = s_cover;
    }

    present_build_argb(pixels, palette, rules, s_argb);
    // Both textures and the window surface now lag behind s_argb; the refresh functions clear
    // these flags as they catch up.
    s_frame_texture_stale = s_scaled_stale = true;
    s_window_frame_current = false;

    if (d3d) {
        // The palette colour of the clear index, passed on as 0xRRGGBB without alpha.
        const uint8_t* key = palette + 4 * rules.clear_index;
        s_hd->submit_space_scene(scene, uint32_t(key[2]) << 16 | uint32_t(key[1]) << 8 | key[0],
                                 palette);
        int centre_x = 0, centre_y = 0;
        view_centre(&centre_x, &centre_y);
        const int shown =
            s_hd->present_frame(reinterpret_cast<const uint8_t*>(s_argb), centre_x, centre_y);
        // Not drawn this time (an empty window, a resize to try again): the game goes on.
        if (shown == PRESENT_HD_NOT_DRAWN) return 1;
        // The frame is already in s_argb, so it is shown by the new renderer in the same call and
        // nothing is skipped.
        if (shown == 0 && s_hd->lost()) return fall_back_to_sdl_renderer() && present_sdl_now();
        return shown;
    }
    if (!present_compose(&rect)) return 0;
    SDL_RenderPresent(s_renderer);
    return 1;
}

// Shows the last frame again while the game has no new one. When nothing could be shown it sleeps
// for a millisecond, so that a waiting loop does not use up the processor.
void present_idle() {
    if (display_renderer_is_gl()) {
        gl_present_again();
        return;
    }
    if (display_renderer_is_d3d12()) {
        const int shown = s_hd->present_again();
        if (shown == 0 && s_hd->lost()) {
            if (fall_back_to_sdl_renderer()) present_sdl_now();
            return;
        }
        // Anything but a shown frame, the not-drawn result included, would return at once, so the
        // wait is made here instead.
        if (shown != 1) SDL_Delay(1);
        return;
    }
    SDL_Rect rect;
    if (s_renderer && s_frame_texture && present_output_rect(&rect)) {
        if (present_compose(&rect)) SDL_RenderPresent(s_renderer);
        return;
    }
    SDL_Delay(1);
}

// Returns 0 with one millisecond or less to spare, and in the other two modes, which have no
// frames in between.
int present_interpolated_frame(int ms_left) {
    if (ms_left > 1 && display_renderer_is_d3d12()) return s_hd->present_interpolated(ms_left);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pictures and overlay

int present_can_show_picture() {
    // The EGA look and the OpenGL back end have no picture support; the SDL path needs its
    // renderer and frame texture to exist.
    if (s_ega) return 0;
    if (display_renderer_is_d3d12()) return 1;
    if (display_renderer_is_gl()) return 0;
    return s_renderer && s_frame_texture;
}

// Re-creates a streaming texture when its size changed and uploads the BGRA pixels.
static bool upload_texture(SDL_Texture** texture, int* tw, int* th, const uint8_t* pixels, int w,
                           int h, SDL_ScaleMode scale, SDL_BlendMode blend) {
    // Scale and blend modes are set only on creation, so each texture must always be passed the
    // same ones. Equal sizes reuse the texture and cost just the upload. On failure the caller's
    // pointer is null and its size 0.
    if (!*texture || *tw != w || *th != h) {
        destroy_texture(texture);
        *tw = *th = 0;
        *texture = SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!*texture) return false;
        SDL_SetTextureScaleMode(*texture, scale);
        SDL_SetTextureBlendMode(*texture, blend);
        *tw = w;
        *th = h;
    }
    return SDL_UpdateTexture(*texture, nullptr, pixels, 4 * w) == 0;
}

// The shown flag is raised only after the upload succeeded. Rows of pixels must follow each other
// with no gap, 4 * w bytes apart.
int present_show_picture(const uint8_t* pixels, int w, int h) {
    if (w <= 0 || h <= 0 || !pixels || !present_can_show_picture()) return 0;
    if (display_renderer_is_d3d12()) {
        if (!s_hd->show_picture(pixels, w, h)) return 0;
    } else if (!upload_texture(&s_picture_texture, &s_picture_w, &s_picture_h, pixels, w, h,
                               SDL_ScaleModeLinear, SDL_BLENDMODE_NONE)) {
        return 0;
    }
    s_picture_shown = 1;
    return 1;
}

// The SDL texture is kept, so showing another picture of the same size needs no new one.
void present_hide_picture() {
    s_picture_shown = 0;
    if (display_renderer_is_d3d12()) s_hd->hide_picture();
}

void present_set_picture_key(int key, int rows) {
    s_picture_key = key;
    s_key_rows = rows;
    // Without a key the HD renderer is given 0 rows, whatever the caller passed.
    if (display_renderer_is_d3d12()) s_hd->set_picture_rows(key < 0 ? 0 : rows);
}

void present_set_fov(double degrees) {
    // Values outside 10 to 170 fall back to 90, which keeps the tangent in present_compose
    // bounded: at 170 degrees it is about 11.4, but at 180 it would run off to infinity.
    s_fov = (degrees > 10.0 && degrees < 170.0) ? degrees : 90.0;
    if (display_renderer_is_d3d12()) s_hd->set_fov(s_fov);
}

double present_fov() {
    return s_fov;
}

// Each mode has its own overlay. On the SDL path it is stretched over the whole output, so its
// size need not match the window.
int present_show_overlay(const uint8_t* pixels, int w, int h) {
    if (display_renderer_is_d3d12()) return s_hd->show_overlay(pixels, w, h);
    if (display_renderer_is_gl()) return gl_show_overlay(pixels, w, h);
    if (!s_renderer || !pixels || w <= 0 || h <= 0) return 0;
    if (!upload_texture(&s_overlay_texture, &s_overlay_w, &s_overlay_h, pixels, w, h,
                        SDL_ScaleModeNearest, SDL_BLENDMODE_BLEND))
        return 0;
    s_overlay_shown = 1;
    return 1;
}

void present_hide_overlay() {
    s_overlay_shown = 0;
    // Called in every mode, so an overlay does not linger in the OpenGL back end after a change of
    // mode.
    gl_hide_overlay();
    if (display_renderer_is_d3d12()) s_hd->hide_overlay();
}

// ---------------------------------------------------------------------------------------------
// Space frames

void present_begin_space_frame(int view_x, int view_y, int external) {
    // Stored in every mode, since present_get_view_offset hands it back to the rest of the game.
    s_view_offset_x = view_x;
    s_view_offset_y = view_y;
    if (display_renderer_is_gl()) {
        const int clear_index = s_view ? s_view->clear_index : 191;
        // An external view has no cockpit in front, so a null mask tells the OpenGL batch that the
        // whole frame is view.
        if (external) {
            gl_begin_space_frame(view_x, view_y, nullptr, clear_index);
        } else {
            present_build_cockpit_mask(s_cockpit_mask);
            gl_begin_space_frame(view_x, view_y, s_cockpit_mask, clear_index);
        }
    }
    // Called whatever the mode; with no HD renderer registered it does nothing.
    // present_end_space_frame must follow to close the frame.
    s_hd->begin_scene(s_view_offset_x, s_view_offset_y);
}

void present_get_view_offset(int* x, int* y) {
    if (x) *x = s_view_offset_x;
    if (y) *y = s_view_offset_y;
}

void present_end_space_frame() {
    if (display_renderer_is_gl()) gl_end_space_frame();
    s_hd->end_scene();
}

// Throws away the batch and the scene instead of finishing them, so no flight sprites appear
// behind whatever screen comes next.
void present_leave_flight() {
    joy_reset_flight();
    if (display_renderer_is_gl()) gl_drop_space_frame();
    s_hd->drop_scene();
}

int present_gl_queue_sprite(Viewport* viewport, float x, float y, const Shape* shape, int frame,
                            int angle, int scale, int flip) {
    // Returning 0 makes the caller draw the sprite into the frame itself. Under the EGA look that
    // is needed, because only pixels in the frame go through the dithering.
    if (!display_renderer_is_gl() || s_ega) return 0;
    return gl_queue_sprite(viewport, x, y, shape, frame, angle, scale, flip);
}

void present_forget_art(const void* block, int64_t size_bytes) {
    // Both caches are told whatever the mode, since either may still hold art from the block, and
    // new art at the same address could be mistaken for the old.
    gl_forget_art(block, size_bytes);
    s_hd->forget_art(block, size_bytes);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void present_reset_state() {
    // Comes first, while the pointers to the SDL objects are still known; the plain values are
    // cleared afterwards.
    present_shutdown(); // the renderer and its textures
    s_window = nullptr;
    gl_reset_state();
    present_reset();
    s_renderer_mode = RENDERER_SDL;
    std::fill(std::begin(s_object_x), std::end(s_object_x), float{});
    std::fill(std::begin(s_object_y), std::end(s_object_y), float{});
    std::fill(std::begin(s_ega_palette), std::end(s_ega_palette), uint8_t{});
    std::fill(std::begin(s_ega_frame), std::end(s_ega_frame), uint8_t{});
    std::fill(std::begin(s_argb), std::end(s_argb), uint32_t{});
    std::fill(std::begin(s_cockpit_mask), std::end(s_cockpit_mask), uint8_t{});
    std::fill(std::begin(s_row_table), std::end(s_row_table), uint8_t{});
    std::fill(std::begin(s_cover), std::end(s_cover), int16_t{});
    s_target_format = SDL_PIXELFORMAT_ARGB8888;
    s_scaled_format = SDL_PIXELFORMAT_ARGB8888;
    s_column_map = {};
    s_row_map = {};
}
