/*
 * Remembers the glyphs, symbols and lines drawn into a 320 by 200 frame of palette indices and
 * queues sharper versions of them for the HUD. The capture functions fill fixed tables in g_text;
 * hdtext_draw_frame later compares each entry with the frame's pixels, queues those still visible
 * and drops the rest, apart from a grace time for glyphs. Entries thus last over many frames
 * without a new capture, and the pixels decide when they end. For each queued entry, cover
 * receives the palette index that is to hide the old ink. Glyphs also share a font table, which
 * gathers the extent of the capitals to place and size the letters.
 */
#include "render/hdtext.h"

#include "engine/font_glyph.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "platform/presenter.h"
#include "platform/win32.h"
#include "render/d3d_renderer.h"
#include "render/render_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The first item_count, font_count and line_count entries are in use. Removing an item or line
// moves the last one into the gap, so order, indexes and pointers do not outlast a removal. Items
// name their font by slot number, so a font is not removed singly.
struct HdTextState {
    int enabled = -1; // -1: not read yet
    int trace = -1;   // SR1_PRISM_HD_TEXT_TRACE set; -1: not read yet
    HdTextItem items[HDTEXT_MAX_ITEMS];
    int item_count = 0;
    HdTextFont fonts[HDTEXT_MAX_FONTS];
    int font_count = 0;
    HdTextLine lines[HDTEXT_MAX_LINES];
    int line_count = 0;
};

HdTextState g_text;

bool in_frame(int x, int y) {
    return x >= 0 && y >= 0 && x < kWidth && y < kHeight;
}

// The right and bottom edges are exclusive: x 312 with width 8 ends at 320 and still fits.
bool box_in_frame(int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && x + width <= kWidth && y + height <= kHeight;
}

// Bit 0 is the leftmost column. Column and row must lie inside the box, which surrounding_colour
// checks first because it also walks the border around it.
bool mask_bit(const HdTextItem& item, int column, int row) {
    return (item.mask[row] >> column & 1u) != 0;
}

// Entries are stored in frame coordinates, so callers add this offset before they test against the
// frame's edges.
void add_view_offset(int* x, int* y) {
    int vx = 0, vy = 0;
    present_get_view_offset(&vx, &vy);
    *x += vx;
    *y += vy;
}

// The slot of the font at this height; a 17th font drops every slot and item first.
int font_slot(int font, int height) {
    for (int i = 0; i < g_text.font_count; ++i)
        if (g_text.fonts[i].font == font && g_text.fonts[i].height == height) return i;
    // Items hold slot numbers, which would mean other fonts once the slots are reused, so the
    // items have to go too. Lines have no font and stay.
    if (g_text.font_count == HDTEXT_MAX_FONTS) {
        g_text.font_count = 0;
        g_text.item_count = 0;
    }
    HdTextFont& f = g_text.fonts[g_text.font_count];
    f = HdTextFont();
    f.font = font;
    f.height = uint8_t(height);
    return g_text.font_count++;
}

// The item to fill: the one `match` accepts, else a new one at the end; null when all are used.
template <typename Match>
HdTextItem* item_to_fill(Match match) {
    for (int i = 0; i < g_text.item_count; ++i)
        if (match(g_text.items[i])) return &g_text.items[i];
    if (g_text.item_count == HDTEXT_MAX_ITEMS) return nullptr;
    // The new entry counts at once but may still hold an old item, so the caller has to clear and
    // fill it straight away.
    return &g_text.items[g_text.item_count++];
}

// Bytes 0x10, 0x20, 0x30 of an entry become 0x302010, red in the high byte.
uint32_t rgb_of(const uint8_t* palette, int index) {
    const uint8_t* e = palette + 4 * index; // blue, green, red, flag
    return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

bool tracing() {
    // The variable's presence is enough: even "0" turns the trace on, unlike the switch in
    // hdtext_enabled.
    if (g_text.trace < 0) g_text.trace = std::getenv("SR1_PRISM_HD_TEXT_TRACE") ? 1 : 0;
    return g_text.trace == 1;
}

// One line a redrawn glyph: its box, colours, placing and mask rows (bit c: column c).
void trace_glyph(const HdTextItem& item, int cover, float baseline, float cap) {
    std::fprintf(stderr, "hd glyph %c box %d,%d %dx%d ink %d cover %d base %.2f cap %.2f mask",
                 item.code, item.x, item.y, item.width, item.height, item.ink, cover,
                 double(baseline), double(cap));
    for (int r = 0; r < item.height; ++r)
        std::fprintf(stderr, "%c%x", r ? ',' : ' ', item.mask[r]);
    std::fputc('\n', stderr);
}

// The last item takes the place of the removed one, so a loop must look at the same index again
// before it moves on.
void remove_item(int index) {
    g_text.items[index] = g_text.items[--g_text.item_count];
}

// A glyph on an opaque background paints its whole box: an older glyph at another place that
// it covers half of or more is gone, even where its pixels happen to match the new ink.
void drop_overdrawn_glyphs(int x, int y, int width, int height) {
    for (int i = 0; i < g_text.item_count;) {
        const HdTextItem& old = g_text.items[i];
        const int w = std::min(x + width, old.x + old.width) - std::max(x, int(old.x));
        const int h = std::min(y + height, old.y + old.height) - std::max(y, int(old.y));
        // A glyph at the same place is left alone here, because hdtext_capture_char finds it next
        // and overwrites its entry. The share is taken of the old box: of 8 by 8 pixels, an
        // overlap of 4 by 8 is enough, as 2 * 32 >= 64.
        const bool same_place = old.x == x && old.y == y;
        if (old.kind == HDTEXT_GLYPH && !same_place && w > 0 && h > 0 &&
            2 * w * h >= old.width * old.height)
            remove_item(i);
        else
            ++i;
    }
}

// The commonest palette index other than the ink around and between the item's pixels (the box
// grown by one pixel, inside the frame); the lowest wins a tie; -1 when there is none.
int surrounding_colour(const HdTextItem& item, const uint8_t* pixels) {
    uint16_t count[256] = {};
    for (int r = -1; r <= item.height; ++r)
        for (int c = -1; c <= item.width; ++c) {
            const int x = item.x + c, y = item.y + r;
            if (!in_frame(x, y)) continue;
            const bool inside = r >= 0 && c >= 0 && r < item.height && c < item.width;
            if (inside && mask_bit(item, c, r)) continue;
            const uint8_t v = pixels[y * kWidth + x];
            // Ink outside the mask is mostly a neighbouring letter's, and counting it could make
            // the cover the same colour as the text.
            if (v != item.ink) ++count[v];
        }
    int best = -1;
    for (int v = 0; v < 256; ++v)
        if (count[v] > 0 && (best < 0 || count[v] > count[best])) best = v;
    return best;
}

// Frame-pixel items compare their mask with the frame: M of the item's pixels still show the
// ink, S other pixels of the box show it too, out of N others.
bool still_shown(const HdTextItem& item, const uint8_t* pixels) {
    // Without ink pixels the first test below would hold for any frame, and the item would never
    // go.
    if (item.pixel_count == 0) return false;
    int m = 0, s = 0, n = 0;
    for (int r = 0; r < item.height; ++r) {
        const uint8_t* row = pixels + (item.y + r) * kWidth + item.x;
        for (int c = 0; c < item.width; ++c) {
            const bool ink = row[c] == item.ink;
            if (mask_bit(item, c, r)) {
                m += ink;
            } else {
                ++n;
                s += ink;
            }
        }
    }
    // At least nine tenths of the mask must show the ink, and at most three tenths of the other
    // pixels. With 20 mask pixels 18 must match; of 44 others 13 may show ink, as 130 <= 132, but
    // not 14. The second test catches a box that has been filled with the ink colour, where the
    // mask alone would match perfectly.
    return m * 10 >= item.pixel_count * 9 && (n == 0 || n * 3 >= s * 10);
}

// The ends are offsets from the centre cx, cy in frame pixels.
void line(float x0, float y0, float x1, float y1, float cx, float cy, uint32_t colour,
          float width = 0.5f) {
    d3d_hud_add_line(cx + x0, cy + y0, cx + x1, cy + y1, width, colour);
}

// Marks from `from` to `to` pixels out on all four sides of the centre.
void four_ticks(float cx, float cy, float from, float to, uint32_t colour) {
    line(from, 0, to, 0, cx, cy, colour);
    line(-from, 0, -to, 0, cx, cy, colour);
    line(0, from, 0, to, cx, cy, colour);
    line(0, -from, 0, -to, cx, cy, colour);
}

// Symbols are built from fixed measures around the centre of the captured box; the captured pixels
// settle just the place, the colour and whether it is still shown. A box at x 100 that is 25 wide
// has its centre at 112.5.
void queue_symbol(const HdTextItem& item, uint32_t colour) {
    const float cx = float(item.x) + float(item.width) / 2.0f;
    const float cy = float(item.y) + float(item.height) / 2.0f;
    switch (item.kind) {
    case HDTEXT_GUN_SIGHT:
        four_ticks(cx, cy, 6, 13, colour);
        // Each pass draws the cross ticks of two arms: sign 1 for right and bottom, -1 for left
        // and top.
        for (int sign = -1; sign <= 1; sign += 2) {
            const float s = float(sign);
            line(13 * s, -2, 13 * s, 2, cx, cy, colour); // end ticks, across the arm
            line(-2, 13 * s, 2, 13 * s, cx, cy, colour);
            for (const float at : {7.0f, 11.0f}) {
                line(at * s, -1, at * s, 1, cx, cy, colour);
                line(-1, at * s, 1, at * s, cx, cy, colour);
            }
        }
        d3d_hud_add_ring(cx, cy, 9, 0.5f, colour);
        break;
    case HDTEXT_LOCK_MARKER:
        // Tracking is a setting for what is queued after it, so it must be back at 0 before the
        // next item is queued.
        d3d_hud_set_tracking(1);
        line(7, 0, 12, 0, cx, cy, colour);
        line(-7, 0, -12, 0, cx, cy, colour);
        line(0, 7, 0, 11, cx, cy, colour);
        line(0, -7, 0, -11, cx, cy, colour);
        four_ticks(cx, cy, 2, 3, colour);
        d3d_hud_add_ring(cx, cy, 8, 0.5f, colour);
        d3d_hud_set_tracking(0);
        break;
    case HDTEXT_NAV_MARKER:
        four_ticks(cx, cy, 2, 3, colour);
        // Both ends coincide, so the width alone gives this centre dot its size.
        line(0, 0, 0, 0, cx, cy, colour, 0.8f);
        break;
    case HDTEXT_FLIGHT_POINTER:
        four_ticks(cx, cy, 2, 3.2f, colour);
        d3d_hud_add_ring(cx, cy, 4, 0.5f, colour);
        line(0, 0, 0, 0, cx, cy, colour, 0.8f);
        break;
    default: break;
    }
}

// Bresenham's points of the line, at most HDTEXT_MAX_LINE_POINTS; their count.
int line_points(const HdTextLine& l, int16_t (*points)[2]) {
    // dy is kept negative, so one error term serves lines of every slope. From (0,0) to (3,1) the
    // error starts at 3 - 1 = 2 and the points are (0,0), (1,0), (2,1), (3,1). With both ends
    // inside the frame all points are too, which draw_lines relies on when it indexes the pixels.
    int x = l.x1, y = l.y1;
    const int dx = std::abs(l.x2 - l.x1), dy = -std::abs(l.y2 - l.y1);
    const int sx = l.x1 < l.x2 ? 1 : -1, sy = l.y1 < l.y2 ? 1 : -1;
    int error = dx + dy, n = 0;
    while (n < HDTEXT_MAX_LINE_POINTS) {
        points[n][0] = int16_t(x);
        points[n][1] = int16_t(y);
        ++n;
        if (x == l.x2 && y == l.y2) break;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
    return n;
}

int draw_lines(const uint8_t* pixels, const uint8_t* palette, int16_t* cover) {
    int queued = 0;
    static int16_t points[HDTEXT_MAX_LINE_POINTS][2];
    for (int i = 0; i < g_text.line_count;) {
        const HdTextLine& l = g_text.lines[i];
        const int n = line_points(l, points);
        int shown = 0;
        for (int p = 0; p < n; ++p)
            shown += pixels[points[p][1] * kWidth + points[p][0]] == l.ink;
        // A line of 50 points stays with 45 showing the ink and goes with 44. Lines have no grace
        // time as glyphs do. The last line moves into the gap, so i stays where it is.
        if (shown * 10 < n * 9) {
            g_text.lines[i] = g_text.lines[--g_text.line_count];
            continue;
        }
        for (int p = 0; p < n; ++p) {
            const int at = points[p][1] * kWidth + points[p][0];
            // Points drawn over in another colour get no cover, so what lies on top of the line is
            // kept.
            if (pixels[at] == l.ink) cover[at] = l.cover;
        }
        const bool dot = l.x1 == l.x2 && l.y1 == l.y2;
        d3d_hud_set_tracking(l.tracking);
        // Half a pixel moves each end from the pixel's corner to its centre. A dot has no length,
        // so it is made wider, about one pixel across.
        d3d_hud_add_line(float(l.x1) + 0.5f, float(l.y1) + 0.5f, float(l.x2) + 0.5f,
                         float(l.y2) + 0.5f, dot ? 1.15f : 0.5f, rgb_of(palette, l.ink));
        d3d_hud_set_tracking(0);
        ++queued;
        ++i;
    }
    return queued;
}

} // namespace

bool hdtext_enabled() {
    if (g_text.enabled < 0) {
        const char* value = std::getenv("SR1_PRISM_HD_TEXT");
        // On unless the variable reads as zero: unset means on, while "0" and a word such as "off"
        // both turn it off.
        g_text.enabled = (!value || std::strtol(value, nullptr, 10) != 0) ? 1 : 0;
    }
    return g_text.enabled == 1;
}

int hdtext_item_count() {
    return g_text.item_count;
}
// The pointer leads into the table, where a removal can put another item in the same place, so it
// is good until the next capture or draw.
const HdTextItem* hdtext_item(int index) {
    return index >= 0 && index < g_text.item_count ? &g_text.items[index] : nullptr;
}
int hdtext_font_count() {
    return g_text.font_count;
}
const HdTextFont* hdtext_font(int index) {
    return index >= 0 && index < g_text.font_count ? &g_text.fonts[index] : nullptr;
}
int hdtext_line_count() {
    return g_text.line_count;
}
const HdTextLine* hdtext_line(int index) {
    return index >= 0 && index < g_text.line_count ? &g_text.lines[index] : nullptr;
}

// Setting the counts to zero is enough, since an entry is rewritten when it is taken again. Both
// switches are read anew from the environment.
void hdtext_reset_state() {
    g_text.enabled = g_text.trace = -1;
    g_text.item_count = g_text.font_count = g_text.line_count = 0;
}

// cap_bottom is the row after the last one with ink. An item at y 50, 8 high, with capitals from
// row 1 to 7 gets baseline 57 and cap height 6. Before a capital has been seen, the box's lower
// edge and three quarters of its height stand in: 58 and 6.
void hdtext_glyph_metrics(const HdTextItem& item, const HdTextFont& font, float* baseline,
                          float* cap_height) {
    const int t = font.cap_top, b = font.cap_bottom;
    *baseline = float(item.y) + float(b < 1 ? item.height : b);
    *cap_height = (t < 0 || t >= b) ? 0.75f * float(item.height) : float(b - t);
}

// x and y are the upper left corner, and glyph holds width * height bytes row by row, those equal
// to foreground_key being ink. An entry at the same corner is overwritten, so a changing digit
// keeps using one item.
void hdtext_capture_char(int font, int character, int x, int y, int width, int height,
                         const uint8_t* glyph, int foreground_key, int, int foreground,
                         int background, int frame_viewport) {
    if (!hdtext_enabled() || !glyph || character < 33 || character > 126) return;
    if (width < 1 || width > HDTEXT_BOX || height < 1 || height > HDTEXT_BOX) return;
    if (frame_viewport) add_view_offset(&x, &y);
    if (!box_in_frame(x, y, width, height)) return;
    // Both steps come before item_to_fill because they can drop or move items, which would leave a
    // pointer taken earlier on the wrong entry.
    const int slot = font_slot(font, height);
    if (background != HDTEXT_FROM_SURROUNDINGS) drop_overdrawn_glyphs(x, y, width, height);
    HdTextItem* item = item_to_fill([&](const HdTextItem& i) { return i.x == x && i.y == y; });
    if (!item) return;
    *item = HdTextItem();
    item->x = int16_t(x);
    item->y = int16_t(y);
    item->width = uint8_t(width);
    item->height = uint8_t(height);
    // Redrawn as the letter the game's font shows for the code, a capital for its lower case.
    const uint8_t* font_data = font >= 0 && font < FONT_COUNT ? apLoadedFont[font] : nullptr;
    character = FontGlyphCharacter(font_data, character);
    item->code = uint8_t(character);
    item->ink = uint8_t(foreground);
    item->cover = uint8_t(background);
    item->font_slot = uint8_t(slot);
    item->seen = win32_get_tick_count();
    item->kind = HDTEXT_GLYPH;
    int top = -1, bottom = -1;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (glyph[r * width + c] == foreground_key) {
                item->mask[r] |= 1u << c;
                ++item->pixel_count;
                // Rows run downwards, so top keeps the first row with ink and bottom ends one past
                // the last.
                if (top < 0) top = r;
                bottom = r + 1;
            }
    // Tested on the mapped character, so a lower-case code that the font shows as a capital counts
    // as well. J and Q are left out because many typefaces let them reach below the baseline.
    const bool capital = character >= 'A' && character <= 'Z' && character != 'J' &&
                         character != 'Q';
    if (capital && top >= 0) {
        HdTextFont& f = g_text.fonts[slot];
        // The extent can only grow while the slot is in use, so one flat-topped letter does not
        // shrink what others have shown.
        if (f.cap_top < 0 || top < f.cap_top) f.cap_top = int8_t(top);
        if (f.cap_bottom < 0 || bottom > f.cap_bottom) f.cap_bottom = int8_t(bottom);
    }
}

// There is one item for each kind, so a symbol that moves takes its entry along. The shape is
// decoded into a private buffer, away from whatever the frame already shows, and its commonest
// colour becomes the ink.
void hdtext_capture_symbol(const Shape* shape, int frame, int kind, int x, int y, int clear_colour,
                           int add_view_offset_flag) {
    if (!hdtext_enabled() || !shape || frame < 0 || kind < 1 || kind > 4) return;
    int width = 0, height = 0, hot_x = 0, hot_y = 0;
    if (!GetShapeFrameSize(shape, frame, &width, &height, &hot_x, &hot_y)) return;
    if (width < 1 || width > HDTEXT_BOX || height < 1 || height > HDTEXT_BOX) return;
    if (kind == HDTEXT_FLIGHT_POINTER && (width != 9 || height != 9)) return;
    int left = x - hot_x, top = y - hot_y;
    if (add_view_offset_flag) add_view_offset(&left, &top);
    if (!box_in_frame(left, top, width, height)) return;
    uint8_t decoded[HDTEXT_BOX * HDTEXT_BOX];
    std::memset(decoded, SHAPE_TRANSPARENT, sizeof decoded);
    // Drawn at its hot spot, the frame's upper left corner falls on the first byte. Rows lie width
    // bytes apart, not HDTEXT_BOX.
    DrawShapeToBuffer(shape, frame, decoded, width, height, hot_x, hot_y);
    uint16_t count[256] = {};
    for (int i = 0; i < width * height; ++i)
        if (decoded[i] != SHAPE_TRANSPARENT) ++count[decoded[i]];
    int ink = -1;
    for (int v = 0; v < 255; ++v)
        if (count[v] > 0 && (ink < 0 || count[v] > count[ink])) ink = v;
    if (ink < 0) return;
    HdTextItem* item = item_to_fill([&](const HdTextItem& i) { return i.kind == kind; });
    if (!item) return;
    *item = HdTextItem();
    item->x = int16_t(left);
    item->y = int16_t(top);
    item->width = uint8_t(width);
    item->height = uint8_t(height);
    item->ink = uint8_t(ink);
    item->cover = uint8_t(clear_colour);
    item->seen = win32_get_tick_count();
    item->kind = uint8_t(kind);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (decoded[r * width + c] == ink) {
                item->mask[r] |= 1u << c;
                ++item->pixel_count;
            }
}

namespace {

void note_line(int x0, int y0, int x1, int y1, int colour, int clear_colour, int tracking) {
    // Both ends inside the frame keep all points between them inside, so draw_lines can read
    // pixels without a test of its own.
    if (!in_frame(x0, y0) || !in_frame(x1, y1)) return;
    HdTextLine* l = nullptr;
    for (int i = 0; i < g_text.line_count && !l; ++i) {
        HdTextLine& m = g_text.lines[i];
        // The same ends in the same order reuse the entry and refresh its colours. With a full
        // table a new line is left as the game drew it.
        if (m.x1 == x0 && m.y1 == y0 && m.x2 == x1 && m.y2 == y1) l = &m;
    }
    if (!l) {
        if (g_text.line_count == HDTEXT_MAX_LINES) return;
        l = &g_text.lines[g_text.line_count++];
    }
    l->x1 = int16_t(x0);
    l->y1 = int16_t(y0);
    l->x2 = int16_t(x1);
    l->y2 = int16_t(y1);
    l->ink = uint8_t(colour);
    l->cover = uint8_t(clear_colour);
    l->tracking = uint8_t(tracking);
}

} // namespace

void hdtext_capture_line(int x0, int y0, int x1, int y1, int colour, int clear_colour,
                         int add_view_offset_flag) {
    if (!hdtext_enabled()) return;
    if (add_view_offset_flag) {
        // A negative end stays negative, so it is refused as the caller gave it.
        if (x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0) return;
        add_view_offset(&x0, &y0);
        add_view_offset(&x1, &y1);
    }
    // A line placed relative to the view is also marked as tracking, which draw_lines passes on to
    // the HUD.
    note_line(x0, y0, x1, y1, colour, clear_colour, add_view_offset_flag ? 1 : 0);
}

void hdtext_capture_dot(int x, int y, int colour, int colour_under) {
    if (!hdtext_enabled()) return;
    // A dot is a line whose ends coincide: line_points gives one point for it, so it goes as soon
    // as that pixel changes.
    note_line(x, y, x, y, colour, colour_under, 0);
}

// In cover, -1 leaves a pixel alone and any other value is a palette index. The cover and the HUD
// list are reset before the switch is tested, so turning the text off leaves nothing from the last
// frame.
int hdtext_draw_frame(const uint8_t* pixels, const uint8_t* palette, int16_t* cover) {
    if (cover)
        for (int i = 0; i < kWidth * kHeight; ++i)
            cover[i] = -1;
    d3d_hud_clear();
    if (!hdtext_enabled() || !pixels || !palette || !cover) return 0;
    const uint32_t now = win32_get_tick_count();
    const bool trace = tracing();
    if (trace) std::fprintf(stderr, "hd text at %u ms: %d items\n", now, g_text.item_count);
    int queued = 0;
    for (int i = 0; i < g_text.item_count;) {
        HdTextItem& item = g_text.items[i];
        if (!still_shown(item, pixels)) {
            // A glyph whose ink is missing is not queued, but it stays known for
            // HDTEXT_GLYPH_KEEP_MS after it was last seen, so one that blinks returns without a
            // new capture. Symbols go at once.
            const bool keep = item.kind == HDTEXT_GLYPH && item.pixel_count > 0 &&
                              now - item.seen <= HDTEXT_GLYPH_KEEP_MS;
            if (keep)
                ++i;
            else
                remove_item(i);
            continue;
        }
        item.seen = now;
        const int colour =
            item.cover == HDTEXT_FROM_SURROUNDINGS ? surrounding_colour(item, pixels) : item.cover;
        // -1 means that no colour but the ink was found nearby; the old pixels then stay
        // uncovered.
        if (colour >= 0)
            for (int r = 0; r < item.height; ++r)
                for (int c = 0; c < item.width; ++c)
                    if (mask_bit(item, c, r))
                        cover[(item.y + r) * kWidth + item.x + c] = int16_t(colour);
        // The colour is looked up in each frame's palette, so a palette change reaches the redrawn
        // text too.
        const uint32_t rgb = rgb_of(palette, item.ink);
        if (item.kind == HDTEXT_GLYPH) {
            float baseline = 0, cap = 0;
            // Worked out at each draw, so a capital captured later also corrects the letters
            // already in the table.
            hdtext_glyph_metrics(item, g_text.fonts[item.font_slot], &baseline, &cap);
            d3d_hud_add_glyph(item.code, float(item.x) + float(item.width) / 2.0f, baseline, cap,
                              rgb);
            if (trace) trace_glyph(item, colour, baseline, cap);
        } else {
            queue_symbol(item, rgb);
        }
        ++queued;
        ++i;
    }
    // Lines come last, so where a line crosses a glyph its cover value wins.
    return queued + draw_lines(pixels, palette, cover);
}
