// The demo renderer's drawing calls the demo's texts and pictures use.
#pragma once

#include "nebulon/nbl_font.h"

#include <cstdint>

// A texture from a 32-bit ARGB image; null with the error text set.
NblTexture* nbl_texture_from_argb(NblRenderer* renderer, int width, int height,
                                  const uint32_t* argb);
int nbl_texture_set_blend(NblTexture* texture); // alpha blending; 0 or -1
void nbl_texture_destroy(NblTexture* texture);
int nbl_texture_set_colour(NblTexture* texture, uint32_t colour_bgr); // 0x00BBGGRR
int nbl_render_copy(NblRenderer* renderer, NblTexture* texture, const NblRect& source,
                    const NblRect& destination);
int nbl_render_fill(NblRenderer* renderer, const NblRect& rect, uint32_t colour_bgr);
