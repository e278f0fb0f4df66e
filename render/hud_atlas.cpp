/*
 * Rasterises the printable ASCII range with FreeType into a coverage image in memory, measures the
 * cap height from the drawn pixels, then uploads the image with its mips and makes the HUD
 * pipeline and vertex buffer beside it. Drawing and measuring both take a letter's place from the
 * same cell function, so they can't disagree. The GPU objects and the cap height live in g_d3d;
 * creating them first releases what was there, and the cap height is stored last, once everything
 * else exists.
 */
#include "render/hud_atlas.h"

#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/texture_mips.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

const char* const kHudFontFaces[2] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// Cells fill row by row: code 68 has index 36, so column 4 and row 2, which puts its corner at x
// 256, y 192. Outside the range *x and *y are left as they were.
bool hud_atlas_cell(int code, int* x, int* y) {
    if (code < HUD_FIRST_CODE || code > HUD_LAST_CODE) return false;
    const int index = code - HUD_FIRST_CODE;
    *x = index % HUD_CELL_COLUMNS * HUD_CELL_WIDTH;
    *y = index / HUD_CELL_COLUMNS * HUD_CELL_HEIGHT;
    return true;
}

namespace {

// The glyph's coverage into its cell, pen at (pen_x, baseline); ink past the cell is dropped,
// since the neighbouring cells hold other letters.
void put_glyph(const FT_Bitmap& bitmap, int left, int top, int cell_x, int cell_y,
               std::vector<uint8_t>* pixels) {
    for (int r = 0; r < int(bitmap.rows); ++r) {
        const int y = top + r;
        if (y < cell_y || y >= cell_y + HUD_CELL_HEIGHT) continue;
        const uint8_t* src = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
        for (int c = 0; c < int(bitmap.width); ++c) {
            const int x = left + c;
            if (x < cell_x || x >= cell_x + HUD_CELL_WIDTH) continue;
            uint8_t& dst = (*pixels)[size_t(y) * HUD_ATLAS_WIDTH + size_t(x)];
            // The cell starts at zero, and the larger coverage wins over what is there.
            dst = std::max(dst, src[c]);
        }
    }
}

bool draw_with(FT_Face face, std::vector<uint8_t>* pixels, std::string* error) {
    for (int code = HUD_FIRST_CODE; code <= HUD_LAST_CODE; ++code) {
        int cell_x = 0, cell_y = 0;
        hud_atlas_cell(code, &cell_x, &cell_y);
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
            if (error) *error = "FreeType can't draw character " + std::to_string(code);
            return false;
        }
        const FT_GlyphSlot g = face->glyph;
        // A space renders to no rows, so its pixel mode doesn't matter; any other glyph must be
        // one byte a pixel, as put_glyph reads it.
        if (g->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && g->bitmap.rows > 0) {
            if (error) *error = "FreeType drew character " + std::to_string(code) + " without grey";
            return false;
        }
        // Centred by its advance, in whole pixels, the way the cell's width is split.
        const int advance = int((g->advance.x + 32) >> 6);
        // The advance comes in 64ths of a pixel, and the 32 added above rounds it: 2200 gives 34,
        // so the pen stands (64 - 34) / 2 = 15 pixels into the cell.
        const int pen_x = cell_x + (HUD_CELL_WIDTH - advance) / 2;
        const int baseline = cell_y + HUD_BASELINE;
        // bitmap_top counts upwards from the baseline while rows grow downwards, hence the
        // subtraction.
        put_glyph(g->bitmap, pen_x + g->bitmap_left, baseline - g->bitmap_top, cell_x, cell_y,
                  pixels);
    }
    return true;
}

} // namespace

// The buffer always ends at full atlas size, and all zero on failure, so the caller can try
// another face with the same vector.
bool hud_atlas_draw(const char* font_path, std::vector<uint8_t>* pixels, std::string* error) {
    pixels->assign(size_t(HUD_ATLAS_WIDTH) * HUD_ATLAS_HEIGHT, 0);
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        if (error) *error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    if (!font_path || FT_New_Face(library, font_path, 0, &face) != 0) {
        face = nullptr;
        if (error) *error = std::string(font_path ? font_path : "(no face)") + ": no font face";
    } else if (FT_Set_Pixel_Sizes(face, 0, HUD_FONT_PIXELS) != 0) {
        if (error) *error = std::string(font_path) + ": no 62-pixel size";
    } else {
        ok = draw_with(face, pixels, error);
    }
    // The face belongs to the library, so it goes first.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    // A face that fails halfway has already drawn some letters; they are wiped.
    if (!ok) pixels->assign(size_t(HUD_ATLAS_WIDTH) * HUD_ATLAS_HEIGHT, 0);
    return ok;
}

// If the first row of the "D" above half coverage is row 27, the result is 72 - 27 = 45. Fainter
// antialiased rows above it don't count.
float hud_atlas_cap_height(const uint8_t* pixels) {
    int cell_x = 0, cell_y = 0;
    hud_atlas_cell('D', &cell_x, &cell_y);
    for (int row = 0; row < HUD_BASELINE; ++row) {
        const uint8_t* p = pixels + size_t(cell_y + row) * HUD_ATLAS_WIDTH + size_t(cell_x);
        for (int x = 0; x < HUD_CELL_WIDTH; ++x)
            if (p[x] > 128) return float(HUD_BASELINE - row);
    }
    return 0.0f;
}

int d3d_create_hud_atlas() {
    D3dRenderer& r = g_d3d;
    d3d_release_hud_atlas();
    std::vector<uint8_t> pixels;
    std::string error;
    bool drawn = false;
    // Without the condensed face, another of the same family; the cap height follows it.
    for (const char* face : kHudFontFaces)
        if ((drawn = hud_atlas_draw(face, &pixels, &error))) break;
    if (!drawn) {
        std::fprintf(stderr, "Direct3D 12: HUD font atlas: %s\n", error.c_str());
        return 0;
    }
    const float cap_height = hud_atlas_cap_height(pixels.data());
    if (!texture_create_with_mips(pixels.data(), HUD_ATLAS_WIDTH, HUD_ATLAS_HEIGHT, GpuFormat::r8,
                                  1, D3D_SLOT_HUD_ATLAS, &r.hud_atlas, "create HUD font atlas"))
        return 0;
    r.hud_pipeline = d3d_create_hud_pipeline("CreateGraphicsPipelineState (HUD text)");
    // The texture exists by now, so a failure here has to release it too.
    if (!r.hud_pipeline ||
        !d3d_check(gpu_create_buffer(HUD_VERTEX_BUFFER_BYTES, "HUD text vertices", &r.hud_vertices),
                   "create HUD text vertices")) {
        d3d_release_hud_atlas();
        return 0;
    }
    r.hud_cap_height = cap_height;
    std::fprintf(stderr, "Direct3D 12: HUD text atlas ready (cap height %.0f of %d)\n",
                 double(cap_height), HUD_CELL_HEIGHT);
    return 1;
}

void d3d_release_hud_atlas() {
    D3dRenderer& r = g_d3d;
    d3d_release_pipeline(r.hud_pipeline);
    r.hud_pipeline = nullptr;
    gpu_destroy_buffer(r.hud_vertices);
    r.hud_vertices = nullptr;
    gpu_destroy_texture(r.hud_atlas);
    r.hud_atlas = nullptr;
    r.hud_cap_height = 0;
}
