// Anti-aliased text for the pages drawn at the window's resolution (the controls menu, the co-op
// lobby): a FreeType face at a pixel size with its glyphs' advances and coverage kept once
// rendered, UTF-8 in, measured with an extra spacing between characters and cut to a width with
// "...". The drawing itself is the caller's: it gets each glyph's coverage bitmap.
#pragma once

#include <cstdint>
#include <string>

struct TextFace;

// The first of the font files that opens, at the pixel height; null when none does.
TextFace* text_face_open(const char* const* paths, int count, int pixel_height);
void text_face_close(TextFace* face);

int text_face_ascender(const TextFace* face);  // pixels above the baseline
int text_face_descender(const TextFace* face); // pixels below it
int text_face_line_height(const TextFace* face);
int text_face_advance(TextFace* face, uint32_t code);
// The width of the text with `spacing` pixels after every character but the last.
float text_face_width(TextFace* face, const std::string& text, float spacing = 0.0f);
// The text as it fits the width: whole, or cut at a character with "..." after it.
std::string text_face_fit(TextFace* face, const std::string& text, float width,
                          float spacing = 0.0f);

// One glyph's coverage (0..255), `rows` x `columns` with `pitch` bytes a row, its top left
// corner at (left, top) in the page.
struct TextGlyph {
    const uint8_t* coverage;
    int pitch, columns, rows;
    int left, top;
};
// Draws the text from the pen position on the baseline, calling `plot` for every glyph that has
// pixels; returns the width drawn.
float text_face_draw(TextFace* face, const std::string& text, float pen_x, int baseline,
                     float spacing, void (*plot)(void* context, const TextGlyph& glyph),
                     void* context);
