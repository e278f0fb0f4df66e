/*
 * Measures, shortens and draws UTF-8 text with a FreeType font. GlyphOf is the one place that
 * loads glyphs: it keeps each result in the face's map, first perhaps only the advance and later
 * the bitmap too. Measuring and fitting need advances alone, while drawing asks for the bitmap and
 * hands it to the caller's plot function. A face comes from text_face_open and must go back to
 * text_face_close.
 */
#include "platform/text_face.h"

#include "platform/utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

struct TextFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    struct Glyph {
        int advance = 0;
        // Also set when a rendering load failed; the glyph then stays empty and is not tried
        // again.
        bool rendered = false;
        int left = 0, top = 0, columns = 0, rows = 0;
        std::vector<uint8_t> coverage;
    };
    // A glyph's load runs its hinting every time: measuring and drawing the same letters again
    // and again each frame is the pages' whole cost otherwise.
    std::unordered_map<uint32_t, Glyph> glyphs;
};

namespace {

// The reference outlives later insertions, since an unordered_map does not move its elements when
// it grows.
TextFace::Glyph& GlyphOf(TextFace* face, uint32_t code, bool rendered) {
    TextFace::Glyph& glyph = face->glyphs[code];
    // An advance of 0 looks the same as not yet measured, so such a character is loaded again at
    // each measuring until it has been drawn.
    if (glyph.rendered || (!rendered && glyph.advance != 0)) return glyph;
    if (FT_Load_Char(face->face, code, rendered ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) != 0) {
        glyph.rendered = rendered;
        return glyph;
    }
    const FT_GlyphSlot slot = face->face->glyph;
    // FreeType counts in 1/64 pixel: 640 becomes 10.
    glyph.advance = int(slot->advance.x >> 6);
    if (!rendered) return glyph;
    glyph.rendered = true;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.columns = int(slot->bitmap.width);
    glyph.rows = int(slot->bitmap.rows);
    // The slot's bitmap is overwritten by the next load, so it is copied. Its rows may be padded
    // to `pitch` bytes; the copy packs them to `columns`.
    glyph.coverage.resize(size_t(glyph.columns) * size_t(glyph.rows));
    for (int row = 0; row < glyph.rows; ++row)
        std::copy_n(slot->bitmap.buffer + row * slot->bitmap.pitch, glyph.columns,
                    glyph.coverage.data() + size_t(row) * size_t(glyph.columns));
    return glyph;
}

} // namespace

// The paths are in order of preference: the first that opens and accepts the size is used. Null
// when none does.
TextFace* text_face_open(const char* const* paths, int count, int pixel_height) {
    TextFace* face = new TextFace;
    if (FT_Init_FreeType(&face->library) != 0) {
        delete face;
        return nullptr;
    }
    for (int i = 0; i < count && !face->face; ++i) {
        FT_Face opened = nullptr;
        if (FT_New_Face(face->library, paths[i], 0, &opened) != 0) continue;
        if (FT_Set_Pixel_Sizes(opened, 0, FT_UInt(std::max(1, pixel_height))) != 0) {
            FT_Done_Face(opened);
            continue;
        }
        face->face = opened;
    }
    if (!face->face) {
        text_face_close(face);
        return nullptr;
    }
    return face;
}

void text_face_close(TextFace* face) {
    if (!face) return;
    // The face belongs to the library, so it is released first.
    if (face->face) FT_Done_Face(face->face);
    if (face->library) FT_Done_FreeType(face->library);
    delete face;
}

int text_face_ascender(const TextFace* face) {
    return face ? int(face->face->size->metrics.ascender >> 6) : 0;
}
int text_face_descender(const TextFace* face) {
    // FreeType's descender is negative below the baseline; the sign is turned to give a positive
    // depth.
    return face ? int(-face->face->size->metrics.descender >> 6) : 0;
}
int text_face_line_height(const TextFace* face) {
    return face ? int(face->face->size->metrics.height >> 6) : 0;
}

int text_face_advance(TextFace* face, uint32_t code) {
    return face ? GlyphOf(face, code, false).advance : 0;
}

float text_face_width(TextFace* face, const std::string& text, float spacing) {
    if (!face) return 0.0f;
    float width = 0.0f;
    int characters = 0;
    for (size_t i = 0; i < text.size(); ++characters)
        width += float(text_face_advance(face, utf8_next(text, &i)));
    // Spacing goes between characters only: three of 10 pixels with spacing 2 make 34.
    return characters > 1 ? width + spacing * float(characters - 1) : width;
}

// With 10-pixel letters, 4-pixel dots and spacing 2, the dots reserve 18. In a width of 50,
// "abcdef" (70) keeps two letters (24 + 18 = 42), as a third would need 54, and gives "ab...". A
// width too small for the dots still returns "...".
std::string text_face_fit(TextFace* face, const std::string& text, float width, float spacing) {
    if (text_face_width(face, text, spacing) <= width) return text;
    const float dots = text_face_width(face, "...", spacing) + spacing;
    std::string out;
    float used = 0.0f;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const float w = float(text_face_advance(face, utf8_next(text, &i))) + spacing;
        if (used + w + dots > width) break;
        used += w;
        // Copies all the bytes of one character, so a multi-byte one is never cut.
        out.append(text, start, i - start);
    }
    return out + "...";
}

float text_face_draw(TextFace* face, const std::string& text, float pen_x, int baseline,
                     float spacing, void (*plot)(void* context, const TextGlyph& glyph),
                     void* context) {
    if (!face) return 0.0f;
    const float start = pen_x;
    for (size_t i = 0; i < text.size();) {
        const TextFace::Glyph& glyph = GlyphOf(face, utf8_next(text, &i), true);
        if (glyph.columns > 0 && glyph.rows > 0) {
            // The coverage points into the cache and lasts until the face is closed. Rounding each
            // position, not the pen, keeps fractions from adding up: pens 0, 10.4 and 20.8 draw at
            // 0, 10 and 21.
            const TextGlyph out = {glyph.coverage.data(), glyph.columns, glyph.columns,
                                   glyph.rows, int(std::lround(pen_x)) + glyph.left,
                                   baseline - glyph.top};
            plot(context, out);
        }
        pen_x += float(glyph.advance) + (i < text.size() ? spacing : 0.0f);
    }
    return pen_x - start;
}
