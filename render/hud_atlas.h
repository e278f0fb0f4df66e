// The HUD font atlas: the printable ASCII characters drawn once, at renderer start, with a smooth
// TrueType face into one single-channel texture with a full mip chain, so that the HD text
// overlay draws the game's HUD letters at any size; and the HUD text pipeline and vertex buffer
// that the HUD pass draws the queued glyphs, lines and rings with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 16 columns x 6 rows of 64 x 96 cells; code c (32..126) in column (c - 32) % 16, row
// (c - 32) / 16, centred by its advance, its baseline 72 pixels below the cell's top.
constexpr int HUD_ATLAS_WIDTH = 1024;
constexpr int HUD_ATLAS_HEIGHT = 576;
constexpr int HUD_CELL_WIDTH = 64;
constexpr int HUD_CELL_HEIGHT = 96;
constexpr int HUD_CELL_COLUMNS = 16;
constexpr int HUD_BASELINE = 72;
constexpr int HUD_FIRST_CODE = 32;
constexpr int HUD_LAST_CODE = 126;
constexpr int HUD_FONT_PIXELS = 62; // the em height
// 2048 queue entries of six vertices of 56 bytes.
constexpr uint32_t HUD_VERTEX_COUNT = 12288;
constexpr size_t HUD_VERTEX_BUFFER_BYTES = 688128;

// The faces tried, in order: DejaVu Sans Condensed Bold, else DejaVu Sans Bold.
extern const char* const kHudFontFaces[2];

// The top-left pixel of code's cell; false outside 32..126.
bool hud_atlas_cell(int code, int* x, int* y);

// Draws the atlas (HUD_ATLAS_WIDTH x HUD_ATLAS_HEIGHT coverage bytes) with the face at
// font_path; each glyph is clipped to its cell. False with `error` set when FreeType cannot
// open the face or draw a glyph.
bool hud_atlas_draw(const char* font_path, std::vector<uint8_t>* pixels, std::string* error);

// The cap height in atlas pixels: 72 less the first row of the "D" cell from its top (rows 0 to
// 71) in which a pixel's coverage is above 128; 0 when none is.
float hud_atlas_cap_height(const uint8_t* pixels);

// At renderer start, after the model set: the atlas texture (descriptor slot 12), its cap height,
// the HUD text pipeline and the vertex buffer, in the renderer's record. 1 when all are ready;
// 0 after the failure was reported, with nothing of it left.
int d3d_create_hud_atlas();
void d3d_release_hud_atlas();
