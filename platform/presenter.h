// The presenters of the 320 x 200 frame: renderer mode, letterbox and window mapping, the SDL
// renderer back end, pictures and overlays shown with the frame, the EGA look, the cockpit mask
// and the per-frame hand-over of the space scene.
#pragma once

#include <cstdint>
struct SDL_Window;
struct SDL_Rect;

struct Viewport;
struct Shape;

constexpr int RENDERER_SDL = 0;
constexpr int RENDERER_GL = 1;
constexpr int RENDERER_D3D12 = 2;

// The layers above. The HD renderer and the HD layers the presenter hands its work to: Direct3D
// 12 mode, the 3D space scene, cockpit plates, HD text and the cockpit dumps. The render service
// registers them at start-up (render_register_hooks); without them Direct3D 12 mode falls back
// to the SDL renderer and no HD layer shows. Every member is set.
struct SpaceScene;
constexpr int PRESENT_HD_NOT_DRAWN = 2;
constexpr int PRESENT_HD_DEVICE_LOST = 2; // lost()'s answer when the device itself went away
struct PresentHdRenderer {
    int (*start)(SDL_Window* window); // 1 when it runs
    void (*stop)();
    // 1 presented; 0 failed; PRESENT_HD_NOT_DRAWN: nothing shown this time, nothing broken.
    int (*present_frame)(const uint8_t* argb, int view_centre_x, int view_centre_y);
    int (*present_again)();
    // Once the renderer can present no more: PRESENT_HD_DEVICE_LOST when its device was lost,
    // 1 when a frame failed for good otherwise; 0 while it runs.
    int (*lost)();
    int (*present_interpolated)(int ms_left); // as present_interpolated_frame answers
    int (*show_picture)(const uint8_t* pixels, int width, int height);
    void (*hide_picture)();
    void (*set_picture_rows)(int rows);
    void (*set_fov)(double degrees);
    int (*show_overlay)(const uint8_t* pixels, int width, int height);
    void (*hide_overlay)();
    void (*submit_space_scene)(SpaceScene* scene, uint32_t key_rgb, const uint8_t* palette);
    void (*show_cockpit_plate)(int on);
    void (*place_plate_hand)(int on, const float rect[4], float x, float y);
    void (*begin_scene)(int view_x, int view_y);
    void (*end_scene)();
    void (*drop_scene)();
    SpaceScene* (*take_scene)(); // null when no scene was finished
    int (*compare_mode)();
    int (*menu_scene_active)();
    const uint8_t* (*plate_mask)(); // 64000 bytes; 0 = the plate covers nothing there
    const uint8_t* (*plate_reference)(int* left, int* top, int* right, int* bottom);
    int (*plate_hand)(float rect[4], float* x, float* y);
    void (*dump_if_due)(const uint8_t* palette);
    int (*draw_hd_text)(const uint8_t* pixels, const uint8_t* palette, int16_t* cover);
    // A block of the game's memory is freed: copies made of shapes in it are dropped, so that a
    // shape loaded later at the same address is not drawn from them.
    void (*forget_art)(const void* block, int64_t size_bytes);
};
// Null goes back to no HD renderer.
void present_set_hd_renderer(const PresentHdRenderer* renderer);
// The table in place while no HD renderer is registered: every member answers "nothing there".
const PresentHdRenderer& present_no_hd_renderer();

// What the presenter reads of the game's current space view. The engine, which keeps the view
// window, registers it at start-up (engine_register_hooks); without it the presenter sees no
// view window: the 3D view shows through the whole frame, its centre is 0, 0 and the space clear
// colour is 191.
struct PresentViewSource {
    void (*centre)(int* x, int* y);    // the screen point straight ahead
    int (*band_window)();              // 1 while the view is the 320 x 128 band
    void (*build_mask)(uint8_t* mask); // 64000 bytes: 1 where the 3D view shows, 0 elsewhere
    int clear_index;                   // the space clear colour
};
void present_set_view_source(const PresentViewSource* source);

// What the OpenGL presenter reads of the game's shapes, viewports and software pointer to redraw
// sprites. The engine registers it at start-up (engine_register_hooks); without it no sprite is
// taken over and copies keep the pointer.
struct PresentSpriteFrame {
    int width, height, hot_x, hot_y;
    int32_t frame_offset; // the shape's offset-table entry for the frame
    int16_t first_offset; // low 16 bits of the shape's first offset
};
struct PresentSpriteSource {
    int (*frame_count)(const Shape* shape);
    int (*frame)(const Shape* shape, int frame, PresentSpriteFrame* out); // 0: no such frame
    // Decodes the frame into a width x height buffer, the hot spot at hot_x, hot_y.
    void (*decode)(const Shape* shape, int frame, uint8_t* buffer, int width, int height, int hot_x,
                   int hot_y);
    void (*cos_sin)(int tenths, int32_t* cosine, int32_t* sine); // 16.16
    // The viewport's clip; 0 when it has no pixels or row table.
    int (*clip)(const Viewport* viewport, int* left, int* top, int* right, int* bottom);
    // Copies the frame as it is under the software pointer when the pointer is drawn on it
    // now; 0 and nothing copied when it is not.
    int (*copy_without_pointer)(const uint8_t* frame, uint8_t* frame_copy);
};
void present_set_sprite_source(const PresentSpriteSource* source);
const PresentSpriteSource* present_sprite_source(); // null when none is registered

// Mode and mapping.
// Stores 1 or 2; any other value becomes 0.
void display_set_renderer_mode(int mode);
int display_renderer_mode();
int display_renderer_is_gl();
int display_renderer_is_d3d12();
// In OpenGL and Direct3D 12 modes asks for a 3.2 core double-buffered context and adds
// SDL_WINDOW_OPENGL (the HD renderer's GPU layer raises the version it asks for).
int display_set_gl_attributes(uint32_t* window_flags);
// The largest centred 4:3 rectangle in w x h; y counts from the top edge of the spare band
// above, truncated (callers that count from the bottom take h - (y + height)).
void display_fit_4x3(int w, int h, int* x, int* y, int* width, int* height);
// The letterbox in window pixels, its top as h - (y + height), so an odd spare row goes on top.
int display_window_frame_rect(SDL_Window* window, int* x, int* y, int* w, int* h);
// Frame coordinates to window pixels and back, rounded to the nearest; not clamped.
int display_frame_to_window(SDL_Window* window, int x, int y, int* wx, int* wy);
int display_window_to_frame(SDL_Window* window, int wx, int wy, int* x, int* y);
// (a x multiplier) / divisor rounded half away from zero, in 64-bit.
int display_scale_rounded(int a, int divisor, int multiplier);
// Sub-pixel screen positions per object slot (0..63).
void object_set_subpixel_screen_pos(int slot, float x, float y);
int object_get_subpixel_screen_pos(int slot, float* x, float* y);

// Back end.
void present_use_ega_palette();
int present_ega_enabled();
// Back to the state at program start: no EGA look, picture key -1, 90 degrees, no offset.
void present_reset();
int present_init(SDL_Window* window);
// 1 when the SDL presenter should take SDL's software renderer over the one SDL made: the user
// named no renderer (`user_driver` null or empty) and SDL's choice draws through OpenGL
// (`renderer` "opengl", "opengles2", ...) on a software rasteriser (`gl_renderer`, OpenGL's own
// name of it: "llvmpipe (...)", "softpipe", ...), where the software renderer with the
// presenter's own scaling costs less and starts no threads.
int present_prefer_software_renderer(const char* user_driver, const char* renderer,
                                     const char* gl_renderer);
void present_shutdown();
// 1 when presented, 0 on failure (the caller makes 0 fatal). Palette: 256 x blue, green, red,
// flag.
int present_frame(const uint8_t* pixels, const uint8_t* palette);
// Shows the last frame again (or sleeps 1 ms when it cannot).
void present_idle();
// While the game waits `ms_left` for its next frame: 1 when the HD renderer presented an extra
// frame between two game frames, 0 when none comes in this wait, -n when none yet, but one may
// in n ms.
int present_interpolated_frame(int ms_left);
int present_output_rect(SDL_Rect* out);
int present_compose(const SDL_Rect* rect);

// Pictures (32-bit BGRA) shown behind or in place of parts of the frame, and the overlay.
int present_can_show_picture();
int present_show_picture(const uint8_t* pixels, int w, int h);
void present_hide_picture();
// key >= 0: pixels of that index in the top `rows` rows are see-through and the picture fills
// those rows; key < 0: the picture is the 3D view seen through the cockpit window.
void present_set_picture_key(int key, int rows);
// Kept when 10 < degrees < 170, else 90.
void present_set_fov(double degrees);
double present_fov();
int present_show_overlay(const uint8_t* pixels, int w, int h);
void present_hide_overlay();

// Space frames.
// The 3D view's offset in the frame for this space frame (engine/view_window.h works it out);
// an external view (no cockpit art) shows through the whole frame.
void present_begin_space_frame(int view_x, int view_y, int external = 0);
void present_get_view_offset(int* x, int* y);
void present_end_space_frame();
void present_leave_flight();
// Told of every block the game's memory frees: the OpenGL presenter's sprite atlas and the HD
// renderer's forget the shapes they copied from it.
void present_forget_art(const void* block, int64_t size_bytes);
// 1 when the OpenGL presenter took the sprite; 0: the caller draws it itself.
int present_gl_queue_sprite(Viewport* viewport, float x, float y, const Shape* shape, int frame,
                            int angle, int scale, int flip);
// 64000 bytes: 1 where the 3D view shows through the cockpit, 0 elsewhere.
void present_build_cockpit_mask(uint8_t* mask);

// The pieces of a present, exposed for tests and the benchmark.
constexpr int EGA_COLOUR_COUNT = 16;
extern const uint8_t kEgaPairTable[256];
extern const uint8_t kEgaPalette[EGA_COLOUR_COUNT * 4];
// Turns a 320 x 200 frame into EGA indices 0..15, dithered by pixel parity.
void present_convert_to_ega(const uint8_t* pixels, uint8_t* ega_pixels);

// The inputs of the alpha rules for one frame.
struct PresentPixelRules {
    const int16_t* cover = nullptr; // HD text cover; -1 keeps the game pixel
    int show_behind = 0;            // a picture or a 3D scene lies behind the frame
    int key = -1;                   // picture key and its rows
    int key_rows = 0;
    const uint8_t* cockpit_mask = nullptr;    // 1 where the 3D view shows
    const uint8_t* row_see_through = nullptr; // 200 bytes
    const uint8_t* plate_reference = nullptr; // the cockpit art the HD plate was made on
    const uint8_t* plate_mask = nullptr;      // 0 where the plate covers nothing
    int always_left = 1, always_top = 1, always_right = 0, always_bottom = 0;
    int clear_index = 191; // the space clear colour
};
// One pass over the 64000 pixels: alpha << 24 | red << 16 | green << 8 | blue.
void present_build_argb(const uint8_t* pixels, const uint8_t* palette,
                        const PresentPixelRules& rules, uint32_t* argb);

// Every global of this module back to its start value (for tests that run one after another).
void present_reset_state();
