// The OpenGL presenter: the 320 x 200 palette frame letterboxed through a palette lookup in a
// shader, and during space flight the game's sprites redrawn at the window's resolution with a
// sharp-bilinear filter wherever the frame still shows the space background in the view window.
// The presenter (platform/presenter.h) calls it in renderer mode 1; the pure pieces below are
// exposed for tests.
#pragma once

#include <cstdint>

struct SDL_Window;
struct Viewport;
struct Shape;

constexpr int GL_SPRITE_QUEUE_LIMIT = 76;
constexpr int GL_ATLAS_ENTRIES = 2048;
constexpr int GL_ATLAS_SIZE_LIMIT = 2048;
constexpr int GL_ATLAS_LAYER_LIMIT = 4;
constexpr int GL_SPRITE_VERTEX_BYTES = 56;
constexpr int GL_FRAME_PIXEL_LIMIT = 64000; // larger frames go only unrotated, unscaled, unflipped

// Back end.
int gl_start(SDL_Window* window); // 1 when everything was made
// Keeps the OpenGL libraries a context brought in loaded for the life of the process; call
// while a context exists.
void gl_keep_driver_loaded();
void gl_stop();
int gl_present_frame(const uint8_t* pixels, const uint8_t* palette);
void gl_present_again();
int gl_show_overlay(const uint8_t* pixels, int width, int height); // 32-bit BGRA
void gl_hide_overlay();

// The batch of one flight frame. The view mask holds 1 where the 3D view shows (null: the whole
// frame); the view offset is the view window's top-left in the frame.
void gl_begin_space_frame(int view_x, int view_y, const uint8_t* view_mask, int clear_index);
void gl_end_space_frame();
void gl_drop_space_frame();
// 1 when queued (the caller skips its own draw); 0 when the caller must draw the sprite.
int gl_queue_sprite(Viewport* viewport, float x, float y, const Shape* shape, int frame, int angle,
                    int scale, int flip);
// Drops the atlas entries of every shape inside [block, block + size_bytes).
void gl_forget_art(const void* block, int64_t size_bytes);

// Atlas pieces.
uint32_t gl_atlas_hash(const void* shape, int frame, int32_t frame_offset);
struct GlShelf {
    int32_t x = 0;      // cursor along the current shelf
    int32_t top = 0;    // the current shelf's top
    int32_t height = 0; // the current shelf's height (0: no shelf yet)
};
// Places a width x height frame with a one-texel margin round it in the first layer with room;
// 1 and the frame's corner and layer, else 0 and nothing changed.
int gl_atlas_place(GlShelf* shelves, int layers, int atlas_size, int width, int height, int* x,
                   int* y, int* layer);

// One sprite's six vertices, 14 floats each (position, texture coordinate, atlas rectangle,
// clip, pixels per texel and layer). cos_sin are the 16.16 values for the sprite's angle.
struct GlSpriteQuad {
    float x, y;                      // the hot spot in the frame
    int hot_x, hot_y, width, height; // the frame in the atlas
    int atlas_x, atlas_y, layer;     //
    int scale, flip;                 // 8.8; 0, 0x10, 0x20, 0x30
    int clip_left, clip_top, clip_right, clip_bottom;
    int32_t cosine, sine;
};
void gl_sprite_vertices(const GlSpriteQuad& quad, float window_pixels_per_frame_pixel,
                        float out[6 * 14]);

// State for tests.
int gl_sprite_count();  // sprites queued in the batch
int gl_atlas_entries(); // live atlas entries
int64_t gl_atlas_bytes(); // what the atlas texture holds now
// Test-facing: handed the drawn picture (0xAARRGGBB rows, top first) before every swap.
void gl_set_readback_hook(void (*hook)(const uint32_t* argb, int width, int height));
void gl_reset_state();
