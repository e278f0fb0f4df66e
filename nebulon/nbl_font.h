// The demo's bitmap fonts: the Mac font family's bitmap strike in the sizes the demo draws, or
// the small font built into the program when that file is missing or unusable. Both become one
// glyph image (white on transparent) with the same metrics; the demo renderer makes it a texture
// and tints it at draw time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int NBL_FONT_GLYPHS = 95; // the printable characters 32..126
constexpr int NBL_FONT_FALLBACK_GLYPH = '?' - 32;
constexpr int NBL_BUILTIN_GLYPH_BYTES = 12;
constexpr int NBL_BUILTIN_TEXTURE_WIDTH = 128;
constexpr int NBL_BUILTIN_TEXTURE_HEIGHT = 72;
constexpr int NBL_FOND_ID = 21;
constexpr int NBL_SUBTITLE_MAX_WIDTH = 275;

// The demo renderer's own texture; made and drawn by the demo renderer.
struct NblTexture;
struct NblRenderer;

struct NblRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

struct NblFont {
    NblTexture* texture = nullptr;
    NblRect source[NBL_FONT_GLYPHS];
    int32_t advance[NBL_FONT_GLYPHS] = {};
    int32_t ascent = 0;
    int32_t x_offset[NBL_FONT_GLYPHS] = {};
};

// The glyph image before it is a texture: 32-bit ARGB, row after row.
struct NblFontImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

extern const uint8_t kNblBuiltinGlyphs[NBL_FONT_GLYPHS][NBL_BUILTIN_GLYPH_BYTES];

// The glyph index a byte draws as: code - 32 for 32..126, else the question mark.
int nbl_glyph_index(unsigned char c);
// The built-in font's metrics and its 128 x 72 image.
void nbl_builtin_font(NblFont* font, NblFontImage* image);
// The font file: NBL_MAC_FONT_RESOURCE when set and not empty, else Fonts/Helvetica.rsrc.
std::string nbl_mac_font_path(const char* demo_dir);
// Reads the Mac font of `point_size` from the font file: 0 with the metrics and image; 1 when
// it is missing, not usable or malformed (a malformed one prints a line); no error text left.
int nbl_font_read_mac(const char* font_path, int point_size, NblFont* font, NblFontImage* image);
// The same over the bitmap record itself (an "NFNT" or "FONT" resource): 0, or 1 malformed.
int nbl_font_from_bitmap_record(const uint8_t* record, uint64_t length, NblFont* font,
                                NblFontImage* image);

int nbl_text_width(const NblFont* font, const char* text);

// One glyph to copy from the font's image to the render target.
struct NblGlyphDraw {
    NblRect source;
    int32_t x = 0, y = 0;
};
// The glyphs of a line at pen x and baseline y, clipped at x 320 as the demo draws them.
std::vector<NblGlyphDraw> nbl_text_layout(const NblFont* font, int x, int y, const char* text);

struct NblSubtitleLine {
    std::string text;
    int width = 0;
    int baseline = 0;
    int x = 0;
};
// The carrier scenes' subtitle broken into centred lines of at most 275 pixels.
std::vector<NblSubtitleLine> nbl_subtitle_layout(const NblFont* font, const char* text);
// The caption box's lines (at most five of at most 60 characters).
std::vector<std::string> nbl_caption_lines(const char* text);

// The drawing operations over the demo renderer: 0, or -1 when the renderer fails.
int nbl_font_load(NblRenderer* renderer, NblFont* font, int point_size, const char* demo_dir);
int nbl_font_load_mac(NblRenderer* renderer, NblFont* font, int point_size, const char* demo_dir);
NblTexture* nbl_builtin_font_texture(NblRenderer* renderer);
int nbl_draw_text(NblRenderer* renderer, const NblFont* font, int x, int y, uint32_t colour,
                  const char* text);
int nbl_draw_subtitle(NblRenderer* renderer, const NblFont* font, const char* text);
int nbl_draw_builtin_text(NblRenderer* renderer, NblTexture* texture, int x, int y, uint32_t colour,
                          const char* text);
int nbl_draw_caption_box(NblRenderer* renderer, NblTexture* texture, const char* text);
