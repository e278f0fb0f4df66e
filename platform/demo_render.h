// The drawing calls of the Nebulon demo's renderer on SDL's 2D renderer: the renderer's choice,
// textures made from 32-bit ARGB images or streamed into, their blending, tint and scaling, and
// copies, fills and textured triangles onto the render target. Every call answers 0, or -1 (or
// null) with SDL's error text set.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

struct DemoRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A corner of a textured triangle: position in target pixels, colour, texture position 0..1.
struct DemoVertex {
    float x = 0, y = 0;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0, v = 0;
};

// With `opengl`: the first render driver named "opengl", accelerated and with target textures
// ("The SDL OpenGL renderer is unavailable" when none is there or it cannot start); otherwise
// SDL's default renderer.
SDL_Renderer* demo_render_create(SDL_Window* window, int opengl);
// A static texture of `width` x `height` ARGB pixels (row after row), made from a surface of them.
SDL_Texture* demo_texture_from_argb(SDL_Renderer* renderer, int width, int height,
                                    const uint32_t* argb);
// A streaming ARGB texture, alpha-blended.
SDL_Texture* demo_texture_streaming(SDL_Renderer* renderer, int width, int height);
int demo_texture_update(SDL_Texture* texture, const DemoRect& rect, const void* pixels,
                        int pitch_bytes);
int demo_texture_set_blend(SDL_Texture* texture);
int demo_texture_set_nearest(SDL_Texture* texture);
int demo_texture_set_colour(SDL_Texture* texture, uint8_t red, uint8_t green, uint8_t blue);
void demo_texture_destroy(SDL_Texture* texture);
// Fills the whole target with black, for a picture drawn anew.
int demo_render_clear(SDL_Renderer* renderer);
// Copies `source` of the texture to `destination` on the target (null: the whole of each).
int demo_render_copy(SDL_Renderer* renderer, SDL_Texture* texture, const DemoRect* source,
                     const DemoRect* destination);
int demo_render_fill(SDL_Renderer* renderer, const DemoRect& rect, uint8_t red, uint8_t green,
                     uint8_t blue);
int demo_render_geometry(SDL_Renderer* renderer, SDL_Texture* texture, const DemoVertex* vertices,
                         int vertex_count, const int* indices, int index_count);
// The target's clip rectangle: set (null: none), and read (1 with `rect` filled while one is set,
// else 0).
int demo_render_set_clip(SDL_Renderer* renderer, const DemoRect* rect);
int demo_render_get_clip(SDL_Renderer* renderer, DemoRect* rect);
// A 32-bit ARGB texture the renderer can draw into.
SDL_Texture* demo_texture_target(SDL_Renderer* renderer, int width, int height);
int demo_texture_set_alpha(SDL_Texture* texture, uint8_t alpha);
// Draws into the texture from now on (null: the window).
int demo_render_set_target(SDL_Renderer* renderer, SDL_Texture* texture);
// The current target's top-left `width` x `height` pixels as ARGB, row after row.
int demo_render_read_argb(SDL_Renderer* renderer, int width, int height, uint32_t* argb);
