// The demo renderer: SDL's 2D renderer of the demo's window drawing a 320 x 240 logical picture.
// Frames of palette indices become textures with index 0 transparent; sprites are rasterised
// rotated and scaled (nebulon/nbl_sprite.h) into the sprite layer, a streaming texture whose
// touched rows are uploaded and copied, or, under the OpenGL presenter, drawn as two textured
// triangles. Failures answer -1 (or null) with SDL's error text set.
#pragma once

#include "nebulon/nbl_font.h"
#include "nebulon/nbl_mac.h"
#include "nebulon/nbl_sprite.h"

#include <cstdint>

struct SDL_Window;

// The demo window's renderer, or with the OpenGL presenter SDL's OpenGL one ("The SDL OpenGL
// renderer is unavailable" when there is none); the window's own is made the same way.
NblRenderer* nbl_create_renderer(SDL_Window* window);
// The renderer of the platform's demo window; null while it is closed.
NblRenderer* nbl_window_renderer();
// The sprite layer: 320 x 240 ARGB, streaming, alpha-blended.
NblTexture* nbl_create_sprite_layer(NblRenderer* renderer);

// A texture of frame `index` of a frame set through the palette, index 0 transparent, blended.
NblTexture* nbl_frame_texture(NblRenderer* renderer, const NblBlob* set, uint32_t index,
                              const NblPalette& palette);
// 0 with the frame's size and indices (none for an empty frame); -1 with the image emptied.
int nbl_decode_image(const NblBlob* set, uint32_t index, NblImage* image);
// Destroys the texture, frees the pixels and clears the image.
void nbl_free_image(NblImage* image);
// Image `index` of a table of `count` for drawing, or null when the table has no such image
// (one line on standard error the first time a set named `set_name` misses that index): the
// draw is then skipped.
const NblImage* nbl_image_at(const NblImage* images, uint32_t count, int index,
                             const char* set_name);

// An image centred at (x, y), turned by `angle` degrees, scaled by `scale` (8.8), mirrored by
// NBL_SPRITE_MIRROR and flipped by NBL_SPRITE_FLIP; `bounds` (may be null) gets its box.
int nbl_draw_rotated_sprite(NblRenderer* renderer, NblTexture* sprite_layer, NblImage* image,
                            const NblPalette& palette, int x, int y, int angle, int scale,
                            uint32_t flags, NblRect* bounds);
// An image mapped onto a quadrilateral (x and y of the corners in 24.8); an image without
// pixels (or null) draws nothing.
int nbl_draw_sprite_quad(NblRenderer* renderer, NblTexture* sprite_layer, NblImage* image,
                         const NblPalette& palette, const NblQuadVertex quad[4]);
// The same as two textured triangles straight onto the target, from a texture of the image
// made on its first draw.
int nbl_draw_sprite_quad_gl(NblRenderer* renderer, NblImage* image, const NblPalette& palette,
                            const NblQuadVertex quad[4]);

// A texture from a 32-bit ARGB image; null with the error text set.
NblTexture* nbl_texture_from_argb(NblRenderer* renderer, int width, int height,
                                  const uint32_t* argb);
int nbl_texture_set_blend(NblTexture* texture); // alpha blending; 0 or -1
void nbl_texture_destroy(NblTexture* texture);
int nbl_texture_set_colour(NblTexture* texture, uint32_t colour_bgr); // 0x00BBGGRR
int nbl_render_copy(NblRenderer* renderer, NblTexture* texture, const NblRect& source,
                    const NblRect& destination);
int nbl_render_fill(NblRenderer* renderer, const NblRect& rect, uint32_t colour_bgr);
// Clears the target to black, and presents what was drawn since (the window's present).
int nbl_render_clear(NblRenderer* renderer);
int nbl_present();
// The target's clip: set (null: none); read: 1 with the rectangle while one is set, else 0.
int nbl_render_set_clip(NblRenderer* renderer, const NblRect* rect);
int nbl_render_get_clip(NblRenderer* renderer, NblRect* rect);
