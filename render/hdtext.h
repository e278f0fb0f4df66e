// The HD text layer: the game's HUD letters, symbols, lines and radar dots noted while the game
// draws them into the 320 x 200 frame, and once a presented frame checked against what the frame
// still shows; what still stands is erased through the presenter's cover mask and queued for
// the renderer's HUD pass, drawn sharp at the window's resolution. What the frame no longer
// shows is dropped, so no stale text is ever drawn. The capture and frame calls themselves are
// in render/render_services.h; game thread only.
#pragma once

#include <cstdint>

constexpr int HDTEXT_MAX_ITEMS = 2048;
constexpr int HDTEXT_MAX_FONTS = 16;
constexpr int HDTEXT_MAX_LINES = 96;
constexpr int HDTEXT_MAX_LINE_POINTS = 400;
constexpr int HDTEXT_BOX = 32;                    // an item's box is at most 32 x 32
constexpr uint32_t HDTEXT_GLYPH_KEEP_MS = 20000;  // an unseen glyph stays listed this long
constexpr uint8_t HDTEXT_FROM_SURROUNDINGS = 255; // cover: the commonest colour around it

// Item kinds: 0 a glyph, 1..4 the HUD symbols.
constexpr uint8_t HDTEXT_GLYPH = 0;
constexpr uint8_t HDTEXT_GUN_SIGHT = 1;
constexpr uint8_t HDTEXT_LOCK_MARKER = 2; // circles the target box; follows the 3D view
constexpr uint8_t HDTEXT_NAV_MARKER = 3;  // on the radar
constexpr uint8_t HDTEXT_FLIGHT_POINTER = 4;

struct HdTextItem {
    int16_t x = 0, y = 0;            // the box's top-left in frame pixels
    uint8_t width = 0, height = 0;   // 1..32
    uint8_t code = 0;                // glyphs 33..126, symbols 0
    uint8_t ink = 0;                 // the palette index it is drawn in
    uint8_t cover = 0;               // the palette index that erases it
    uint8_t font_slot = 0;           // glyphs
    uint32_t mask[HDTEXT_BOX] = {};  // row r, bit c: pixel (c, r) of the box is the item's
    uint16_t pixel_count = 0;
    uint32_t seen = 0;               // ms: captured or last found in the frame
    uint8_t kind = HDTEXT_GLYPH;
};

struct HdTextFont {
    int font = 0;        // the game's font number
    uint8_t height = 0;
    int8_t cap_top = -1; // rows in the glyph box learnt from capitals; -1 until then
    int8_t cap_bottom = -1; // exclusive
};

struct HdTextLine {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t ink = 0, cover = 0;
    uint8_t tracking = 0; // drawn inside the space view: follows the 3D view
};

// SR1_PRISM_HD_TEXT, read once: unset on; else its integer value, 0 (or no number) off.
bool hdtext_enabled();

// What is listed (tests and the benchmark).
int hdtext_item_count();
const HdTextItem* hdtext_item(int index);
int hdtext_font_count();
const HdTextFont* hdtext_font(int index);
int hdtext_line_count();
const HdTextLine* hdtext_line(int index);

// The HUD glyph's baseline and cap height in frame pixels by the font's learnt capitals: the
// baseline at the cap bottom (the box's bottom before one is learnt), the cap height 3/4 of the
// glyph's height until a sound cap extent is known.
void hdtext_glyph_metrics(const HdTextItem& item, const HdTextFont& font, float* baseline,
                          float* cap_height);

// Everything noted dropped and the setting read again (tests).
void hdtext_reset_state();
