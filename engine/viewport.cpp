/*
 * Allocates 8-bit drawing buffers, converts viewports on them or on the screen into clipped bitmap
 * views, and draws pixels, lines, boxes, ellipses, copies and noise through those views. A drawing
 * call starts from a viewport in its own coordinates, looks up the buffer behind its pixels,
 * builds a bitmap and view whose origin is the clip's top-left corner, and hands shifted
 * coordinates to an mcga_ routine, which clips again. The list of known surfaces ties this
 * together: a viewport has to point at the screen or at a buffer from alloc_viewport, with that
 * surface's own row table, or the conversion ends the program. Most primitives share one static
 * bitmap and view, so a converted view lasts only until the next such conversion.
 */
#include "engine/viewport.h"

#include "engine/memory.h"
#include "engine/view_window.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

Viewport dibViewport = {};
// The space view's viewport; the flight loop sets it up.
Viewport frameViewport = {};
Viewport sceneViewport = {};
uint8_t McgaColorMap[256];

namespace {

// y x 320 for y = 0..201: the screen's row table.
struct ScreenRows {
    // SurfaceBitmap reads the entry after the clip's top row to get the stride, so the table runs
    // past the last screen row. The largest value, 201 x 320 = 64320, still fits 16 bits.
    uint16_t offsets[SCREEN_ROW_TABLE_ENTRIES];
    ScreenRows() {
        for (int y = 0; y < SCREEN_ROW_TABLE_ENTRIES; ++y)
            offsets[y] = uint16_t(y * FRAME_WIDTH);
    }
};
ScreenRows g_screen_rows;

// A buffer made by alloc_viewport: what the conversion needs to keep every bitmap inside it.
struct Surface {
    uint8_t* buffer;
    size_t size_bytes;
    // The same pointer that alloc_viewport puts in the viewport's row_offsets; ViewportBitmap
    // compares the two.
    const uint16_t* rows;
    int row_entries;
};
// Only the first g_surface_count entries are live. They are kept packed and in no particular
// order, since a removal moves the last entry into the gap.
Surface g_surfaces[SURFACE_LIST_SIZE];
int g_surface_count = 0;

// Shared by every viewport_to_mcga_static call, each of which overwrites both objects. Code that
// needs two views at once has to bring its own pair.
McgaBitmap g_static_bitmap;
McgaView g_static_view;

// Finds the surface the viewport draws on: the screen or a listed buffer.
bool FindSurface(const Viewport* viewport, Surface* out) {
    // A surface is recognised by its buffer's start address alone, so a viewport whose pixels
    // point into the middle of a buffer is not found. The screen is asked for anew each time and
    // tried before the list.
    if (!viewport || !viewport->pixels) return false;
    uint8_t* screen = DIBgetBits();
    if (screen && viewport->pixels == screen) {
        *out = Surface{screen, size_t(FRAME_SIZE_BYTES), g_screen_rows.offsets,
                       SCREEN_ROW_TABLE_ENTRIES};
        return true;
    }
    for (int i = 0; i < g_surface_count; ++i)
        if (g_surfaces[i].buffer == viewport->pixels) {
            *out = g_surfaces[i];
            return true;
        }
    return false;
}

// The bitmap of the viewport's clip, cut to the rows that lie inside its buffer.
void SurfaceBitmap(const Viewport* viewport, const Surface& surface, McgaBitmap* bitmap) {
    // These values are also the answer for a clip that cannot be placed: negative maxima make
    // mcga_clip_test report RASTER_NO_BITMAP, so nothing is drawn.
    bitmap->data = surface.buffer;
    bitmap->max_x = -1;
    bitmap->max_y = -1;
    int top = viewport->top;
    if (top < 0 || top + 1 >= surface.row_entries) return;
    // Two neighbouring row offsets give the stride, and the first plus the clip's left gives the
    // start. For a buffer 100 wide with left 10 the offsets are -10 and 90, so max_x is 99 and the
    // start is 0. On the screen with left 0 and top 24 they are 7680 and 8000, so max_x is 319 and
    // the start is 7680.
    int32_t o0 = DecodeRowOffset(surface.rows[top]);
    int32_t o1 = DecodeRowOffset(surface.rows[top + 1]);
    int32_t max_x = o1 - o0 - 1;
    int32_t max_y = int32_t(viewport->bottom) - int32_t(viewport->top);
    int64_t start = int64_t(viewport->left) + o0;
    if (max_x < 0 || max_y < 0) {
        bitmap->max_x = max_x;
        bitmap->max_y = max_y;
        return;
    }
    int64_t size = int64_t(surface.size_bytes);
    if (start < 0 || start + max_x >= size) return;
    int64_t stride = int64_t(max_x) + 1;
    bitmap->data = surface.buffer + start;
    bitmap->max_x = max_x;
    // Most clips lie wholly inside their buffer; only one that does not needs the division
    // (every viewport conversion, a pixel's or a glyph's among them, comes through here).
    if (start + int64_t(max_y) * stride + max_x < size) {
        bitmap->max_y = max_y;
        return;
    }
    // Counts the rows whose last pixel is still inside the buffer. On the 64000-byte screen, a
    // clip with left 0 and rows 190..209 starts at 60800: (63999 - 319 - 60800) / 320 + 1 = 10
    // rows, so max_y becomes 9.
    int64_t rows_inside = (size - 1 - max_x - start) / stride + 1;
    bitmap->max_y = int32_t(std::min<int64_t>(max_y, rows_inside - 1));
}

// Takes bitmap coordinates, with view->left and view->top already added, and checks nothing: the
// caller must have clipped them first. The stride is max_x + 1, the full buffer row and not the
// clip's width.
inline uint8_t* PixelAt(const McgaView* view, int64_t x, int64_t y) {
    return view->bitmap->data + x + y * (int64_t(view->bitmap->max_x) + 1);
}

using Clip = McgaClip;
inline int ClipTest(const McgaView* view, Clip* clip) {
    return mcga_clip_test(view, clip);
}

// All four edges are inclusive. The coordinates are 64-bit, so adding a view's corner to an
// extreme int cannot wrap round and land inside the clip.
inline bool Inside(const Clip& c, int64_t x, int64_t y) {
    return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
}

// The state of a xorshift generator. It must never be 0, because shifts and XORs of 0 give 0 for
// ever.
uint32_t g_noise_state = 0x1F123BB5u;

} // namespace

[[noreturn]] void raster_fatal(const char* message) {
    LogPrintf("%s\n", message);
    ExitProgram(EXIT_STATUS_FATAL);
}

// ---- Viewports ----

void alloc_screen(Viewport* viewport) {
    if (display_mode != DISPLAY_MODE_MCGA) {
        LogPrintf("== BAD alloc_screen == : type: '%d'\n", int(display_mode));
        ExitProgram(EXIT_STATUS_FATAL);
    }
    // owned_buffer is left alone: the screen's pixels belong to the platform layer, and
    // free_viewport ignores a viewport whose owned_buffer is null.
    viewport->left = 0;
    viewport->top = 0;
    viewport->right = FRAME_WIDTH - 1;
    viewport->bottom = FRAME_HEIGHT - 1;
    viewport->pixels = DIBgetBits();
    viewport->row_offsets = g_screen_rows.offsets;
}

// The caller sets the clip first; it decides the buffer's size and the row numbering. Returns 1,
// or 0 when the clip cannot be addressed, the surface list is full or memory runs out. A fill of
// -1 leaves the new buffer unpainted.
int alloc_viewport(Viewport* viewport, int fill, uint32_t alloc_flags) {
    if (display_mode != DISPLAY_MODE_MCGA) DisplayModeFatal("not MCGA");
    int16_t width = int16_t(viewport->right + 1 - viewport->left);
    int16_t height = int16_t(viewport->bottom - viewport->top + 1);
    // Offsets k x width - left for k = 0 .. height + 1 must fit the 16-bit table, and the table
    // is indexed by absolute row.
    int64_t last_offset = int64_t(height + 1) * width - viewport->left;
    if (width <= 0 || height <= 0 || viewport->top < 0 || viewport->left > 576 ||
        last_offset >= ROW_OFFSET_NEGATIVE) {
        LogPrintf("alloc_viewport: clip %d, %d, %d, %d cannot be addressed\n", int(viewport->left),
                  int(viewport->top), int(viewport->right), int(viewport->bottom));
        return 0;
    }
    if (g_surface_count >= SURFACE_LIST_SIZE) {
        LogPrintf("alloc_viewport: all %d surfaces are in use\n", SURFACE_LIST_SIZE);
        return 0;
    }
    size_t size_bytes = size_t(width) * size_t(height);
    uint8_t* buffer = static_cast<uint8_t*>(AllocMem(uint32_t(size_bytes), alloc_flags + 2));
    if (!buffer) return 0;
    viewport->owned_buffer = buffer;
    viewport->pixels = buffer;
    // Absolute rows index the table, so it also has room for the rows above the clip. Top 24 and
    // height 128 give 154 entries, of which 24 to 153 are written below.
    int entries = height + viewport->top + 2;
    uint16_t* rows = static_cast<uint16_t*>(AllocMem(uint32_t(entries) * 2, alloc_flags + 2));
    // The surface is listed before the row table is checked, so that on failure free_viewport can
    // take it off the list again and release the buffer. row_offsets is cleared there first, or
    // free_viewport would release whatever pointer the viewport held before.
    g_surfaces[g_surface_count++] = Surface{buffer, size_bytes, rows, entries};
    if (!rows) {
        viewport->row_offsets = nullptr;
        free_viewport(viewport);
        return 0;
    }
    // Subtracting left lets an absolute x be added directly to a row's offset. With width 100 and
    // left 10, the first entry is -10, stored as 65526, and the next is 90; DecodeRowOffset
    // restores the sign.
    for (int k = 0; k <= height + 1; ++k)
        rows[viewport->top + k] = uint16_t(k * width - viewport->left);
    viewport->row_offsets = rows;
    // The fill must wait until row_offsets is set, because FillViewport returns without painting
    // when it is null.
    if (fill != -1) FillViewport(viewport, fill);
    return 1;
}

// Does nothing for a viewport that owns no buffer, the screen's for instance. Clearing
// owned_buffer at the end makes a second call on the same viewport harmless.
void free_viewport(Viewport* viewport) {
    if (!viewport || !viewport->owned_buffer) return;
    uint8_t* buffer = viewport->owned_buffer;
    for (int i = 0; i < g_surface_count; ++i)
        if (g_surfaces[i].buffer == buffer) {
            g_surfaces[i] = g_surfaces[--g_surface_count];
            break;
        }
    if (viewport->row_offsets) {
        FreeMem(viewport->row_offsets);
        viewport->row_offsets = nullptr;
    }
    if (display_mode != DISPLAY_MODE_MCGA) {
        std::printf("free_viewport not mcga");
        std::fflush(stdout);
    }
    FreeMem(buffer);
    viewport->pixels = nullptr;
    viewport->owned_buffer = nullptr;
    // These two may be copies that share the released buffer. With pixels null, FindSurface turns
    // them down instead of letting a primitive draw into freed memory.
    for (Viewport* known : {&dibViewport, &sceneViewport}) {
        if (known->pixels == buffer) known->pixels = nullptr;
        if (known->owned_buffer == buffer) known->owned_buffer = nullptr;
    }
}

// Moves only the clip; the buffer and row table stay as they are. The edges are inclusive, are
// narrowed to 16 bits and are not checked here: the next conversion cuts rows beyond the buffer.
void SetViewportClip(Viewport* viewport, int left, int top, int right, int bottom) {
    viewport->left = int16_t(left);
    viewport->top = int16_t(top);
    viewport->right = int16_t(right);
    viewport->bottom = int16_t(bottom);
}

int ViewportIsScreen(const Viewport* viewport) {
    uint8_t* screen = DIBgetBits();
    return viewport && screen && viewport->pixels == screen;
}

int SurfaceCount() {
    return g_surface_count;
}

// Returns 0 when the pixels belong to no known surface or the row table is not that surface's own.
// The view's corner is always 0, 0, because the bitmap's data already begins at the clip's
// top-left: a clip of 0..319 by 24..151 gives right 319 and bottom 127.
int ViewportBitmap(const Viewport* viewport, McgaBitmap* bitmap, McgaView* view) {
    Surface surface;
    if (!FindSurface(viewport, &surface) || viewport->row_offsets != surface.rows) return 0;
    SurfaceBitmap(viewport, surface, bitmap);
    view->bitmap = bitmap;
    view->left = 0;
    view->top = 0;
    view->right = int32_t(viewport->right) - viewport->left;
    view->bottom = int32_t(viewport->bottom) - viewport->top;
    return 1;
}

// The screen is marked dirty here, before any drawing, so the primitives need not do it
// themselves. Conversions that only read, as for ReadPixel, mark it as well.
void viewport_to_mcga(const Viewport* viewport, McgaBitmap* bitmap, McgaView* view) {
    if (!ViewportBitmap(viewport, bitmap, view)) raster_fatal("bad vport");
    if (ViewportIsScreen(viewport)) DIBmarkDirty();
}

McgaView* viewport_to_mcga_static(const Viewport* viewport) {
    viewport_to_mcga(viewport, &g_static_bitmap, &g_static_view);
    return &g_static_view;
}

// ---- Driver ----

int mcga_clip_test(const McgaView* view, McgaClip* clip) {
    if (!view || !view->bitmap) return RASTER_NO_BITMAP;
    const McgaBitmap* bm = view->bitmap;
    if (bm->max_x < 0 || bm->max_y < 0) return RASTER_NO_BITMAP;
    clip->right = std::min(view->right, bm->max_x);
    clip->left = std::max(view->left, 0);
    if (clip->right < clip->left) return RASTER_EMPTY_CLIP;
    clip->bottom = std::min(view->bottom, bm->max_y);
    clip->top = std::max(view->top, 0);
    if (clip->bottom < clip->top) return RASTER_EMPTY_CLIP;
    return RASTER_DONE;
}

// Returns the colour the pixel had before, or a RASTER_ code when nothing was drawn.
int mcga_plot(const McgaView* view, int x, int y, int colour) {
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    int64_t px = int64_t(x) + view->left, py = int64_t(y) + view->top;
    if (!Inside(c, px, py)) return RASTER_OUTSIDE;
    uint8_t* p = PixelAt(view, px, py);
    int old = *p;
    *p = uint8_t(colour);
    return old;
}

int mcga_read(const McgaView* view, int x, int y) {
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    int64_t px = int64_t(x) + view->left, py = int64_t(y) + view->top;
    if (!Inside(c, px, py)) return RASTER_OUTSIDE;
    return *PixelAt(view, px, py);
}

// Bresenham's line with both end points included. Each pixel is clipped on its own instead of
// moving the end points, so a partly hidden line keeps exactly the pixels it would have had; steps
// outside the clip still cost time.
int mcga_line(const McgaView* view, int x0, int y0, int x1, int y1, int mode, int colour) {
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
    int64_t err = dx - dy;
    int step_x = x0 < x1 ? 1 : -1, step_y = y0 < y1 ? 1 : -1;
    int64_t x = int64_t(x0) + view->left, y = int64_t(y0) + view->top;
    int64_t end_x = int64_t(x1) + view->left, end_y = int64_t(y1) + view->top;
    for (;;) {
        if (Inside(c, x, y)) {
            uint8_t* p = PixelAt(view, x, y);
            if (mode == MCGA_LINE_COLOUR)
                *p = uint8_t(colour);
            else if (mode == MCGA_LINE_MAPPED)
                *p = McgaColorMap[*p];
        }
        if (x == end_x && y == end_y) return RASTER_DONE;
        // e2 is taken once, before either test changes err, so one pass can step in both
        // directions. From 0,0 to 3,1, err starts at 2 and the pixels are 0,0 then 1,0 then 2,1
        // then 3,1.
        int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += step_x;
        }
        if (e2 < dx) {
            err += dx;
            y += step_y;
        }
    }
}

int mcga_fill(const McgaView* view, int colour) {
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    for (int32_t y = c.top; y <= c.bottom; ++y)
        std::memset(PixelAt(view, c.left, y), uint8_t(colour), size_t(c.right - c.left + 1));
    return RASTER_DONE;
}

// Copies as much as both views have room for from the two given corners; there is no size
// argument. A fill of 0..255 paints that area in the colour instead of copying.
int mcga_copy_rect(const McgaView* source, int sx, int sy, const McgaView* destination, int dx,
                   int dy, int fill) {
    Clip sc, dc;
    if (ClipTest(source, &sc) == RASTER_NO_BITMAP) return RASTER_NO_BITMAP;
    if (ClipTest(destination, &dc) == RASTER_NO_BITMAP) return RASTER_EMPTY_CLIP;
    const McgaBitmap* sb = source->bitmap;
    const McgaBitmap* db = destination->bitmap;
    int64_t x0 = int64_t(sx) + source->left, y0 = int64_t(sy) + source->top;
    int64_t x1 = int64_t(dx) + destination->left, y1 = int64_t(dy) + destination->top;
    int64_t sl = std::max(source->left, 0), st = std::max(source->top, 0);
    int64_t dl = std::max(destination->left, 0), dt = std::max(destination->top, 0);
    // Whatever is cut from one side's left or top moves the other side by the same amount, which
    // keeps the pixels paired. With both views at 0, sx -5 and dx 10 become x0 0 and x1 15.
    if (x0 < sl) {
        x1 += sl - x0;
        x0 = sl;
    }
    if (y0 < st) {
        y1 += st - y0;
        y0 = st;
    }
    if (x1 < dl) {
        x0 += dl - x1;
        x1 = dl;
    }
    if (y1 < dt) {
        y0 += dt - y1;
        y1 = dt;
    }
    int64_t width = std::min(std::min<int64_t>(source->right, sb->max_x) - x0 + 1,
                             std::min<int64_t>(destination->right, db->max_x) - x1 + 1);
    int64_t height = std::min(std::min<int64_t>(source->bottom, sb->max_y) - y0 + 1,
                              std::min<int64_t>(destination->bottom, db->max_y) - y1 + 1);
    // A size of exactly 0 means the area just touches an edge and counts as done; a negative one
    // means it lies wholly beyond.
    if (width < 0 || height < 0) return RASTER_OUTSIDE;
    if (width == 0 || height == 0) return RASTER_DONE;
    bool copy = fill > 255 || fill < 0;
    // Rows go from the last to the first when the destination lies behind an overlapping
    // source, so no row is read after it was overwritten.
    const uint8_t* first_src = PixelAt(source, x0, y0);
    uint8_t* first_dst = PixelAt(destination, x1, y1);
    const uint8_t* last_src = PixelAt(source, x0 + width - 1, y0 + height - 1);
    const uint8_t* last_dst = PixelAt(destination, x1 + width - 1, y1 + height - 1);
    uintptr_t s0 = reinterpret_cast<uintptr_t>(first_src),
              s1 = reinterpret_cast<uintptr_t>(last_src);
    uintptr_t d0 = reinterpret_cast<uintptr_t>(first_dst),
              d1 = reinterpret_cast<uintptr_t>(last_dst);
    // Addresses are compared because two different views may share one buffer. The row order
    // settles overlap between rows, and memmove settles it within a row.
    bool backwards = copy && s0 < d0 && d0 <= s1 && s0 <= d1;
    for (int64_t i = 0; i < height; ++i) {
        int64_t row = backwards ? height - 1 - i : i;
        uint8_t* to = PixelAt(destination, x1, y1 + row);
        if (copy)
            std::memmove(to, PixelAt(source, x0, y0 + row), size_t(width));
        else
            std::memset(to, uint8_t(fill), size_t(width));
    }
    return RASTER_DONE;
}

int mcga_ellipse(const McgaView* view, int cx, int cy, int rx, int ry, int colour) {
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    if (rx < 0 || ry < 0) return RASTER_OUTSIDE;
    // Mirrors one point into four quadrants. Points on an axis are plotted twice, which does no
    // harm with a constant colour, and mcga_plot drops those outside the clip.
    auto plot4 = [&](int64_t x, int64_t y) {
        mcga_plot(view, int(cx + x), int(cy + y), colour);
        mcga_plot(view, int(cx - x), int(cy + y), colour);
        mcga_plot(view, int(cx - x), int(cy - y), colour);
        mcga_plot(view, int(cx + x), int(cy - y), colour);
    };
    // Both radii 0: neither region's stopping values would ever move.
    if (rx == 0 && ry == 0) {
        plot4(0, 0);
        return RASTER_DONE;
    }
    int64_t a2 = int64_t(rx) * rx, b2 = int64_t(ry) * ry;
    int64_t x = rx, y = 0;
    int64_t x_change = b2 * (1 - 2 * int64_t(rx)), y_change = a2, error = 0;
    int64_t stop_x = 2 * b2 * rx, stop_y = 0;
    // The steep sides: y moves on every pass and x only when the error calls for it. stop_x and
    // stop_y follow 2 x b2 x x and 2 x a2 x y, and the loop ends where the curve turns flatter
    // than it is steep.
    while (stop_x >= stop_y) {
        plot4(x, y);
        ++y;
        stop_y += 2 * a2;
        error += y_change;
        y_change += 2 * a2;
        if (2 * error + x_change > 0) {
            --x;
            stop_x -= 2 * b2;
            error += x_change;
            x_change += 2 * b2;
        }
    }
    // The flat top and bottom, walked from x = 0 with the roles swapped. For rx 2 and ry 1 the
    // first loop plots 2,0 and this one 0,1 and 1,1, each with its mirror images.
    x = 0;
    y = ry;
    x_change = b2;
    y_change = a2 * (1 - 2 * int64_t(ry));
    error = 0;
    stop_x = 0;
    stop_y = 2 * a2 * ry;
    do {
        plot4(x, y);
        ++x;
        stop_x += 2 * b2;
        error += x_change;
        x_change += 2 * b2;
        if (2 * error + y_change > 0) {
            --y;
            stop_y -= 2 * a2;
            error += y_change;
            y_change += 2 * a2;
        }
    } while (stop_y >= stop_x);
    return RASTER_DONE;
}

int mcga_fill_ellipse(const McgaView* view, int cx, int cy, int rx, int ry, int colour) {
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    if (rx < 0 || ry < 0) return RASTER_OUTSIDE;
    if (ry == 0) return mcga_line(view, cx - rx, cy, cx + rx, cy, MCGA_LINE_COLOUR, colour);
    int64_t rx2 = int64_t(rx) * rx, ry2 = int64_t(ry) * ry;
    for (int i = -ry; i <= ry; ++i) {
        // Finds the largest h with h² x ry² <= rx² x (ry² - i²), in whole numbers and without a
        // square root. For rx 4 and ry 2, row 1 has limit 48: h = 4 gives 64, too much, and h = 3
        // gives 36, so the row spans 7 pixels.
        int64_t limit = rx2 * (ry2 - int64_t(i) * i);
        int64_t h = rx;
        while (h > 0 && h * h * ry2 > limit)
            --h;
        mcga_line(view, int(cx - h), cy + i, int(cx + h), cy + i, MCGA_LINE_COLOUR, colour);
    }
    return RASTER_DONE;
}

void mcga_set_color_map(const uint8_t table[256]) {
    std::memcpy(McgaColorMap, table, 256);
}

// ---- Primitives ----

// Game-level coordinates are the viewport's own; the driver's start at the clip's top-left.
int PlotPixel(const Viewport* viewport, int x, int y, int colour) {
    const McgaView* view = viewport_to_mcga_static(viewport);
    return mcga_plot(view, x - viewport->left, y - viewport->top, colour);
}

int ReadPixel(const Viewport* viewport, int x, int y) {
    const McgaView* view = viewport_to_mcga_static(viewport);
    return mcga_read(view, x - viewport->left, y - viewport->top);
}

int DrawLine(const Viewport* viewport, int x0, int y0, int x1, int y1, int colour) {
    const McgaView* view = viewport_to_mcga_static(viewport);
    int l = viewport->left, t = viewport->top;
    return mcga_line(view, x0 - l, y0 - t, x1 - l, y1 - t, MCGA_LINE_COLOUR, colour);
}

// x0 and x1 may come in either order, but y1 above y0 draws nothing and returns before the
// conversion, so the screen is not marked dirty.
int FillBox(const Viewport* viewport, int x0, int y0, int x1, int y1, int colour) {
    if (y1 < y0) return RASTER_DONE;
    const McgaView* view = viewport_to_mcga_static(viewport);
    // Each row is the horizontal line the line primitive would draw: its part inside the clip,
    // filled as one span.
    Clip c;
    if (int code = ClipTest(view, &c)) return code;
    const int l = viewport->left, t = viewport->top;
    const int64_t from_x = int64_t(std::min(x0, x1) - l) + view->left;
    const int64_t to_x = int64_t(std::max(x0, x1) - l) + view->left;
    const int64_t left = std::max<int64_t>(from_x, c.left),
                  right = std::min<int64_t>(to_x, c.right);
    if (left > right) return RASTER_DONE;
    const int64_t top = std::max<int64_t>(int64_t(y0 - t) + view->top, c.top);
    const int64_t bottom = std::min<int64_t>(int64_t(y1 - t) + view->top, c.bottom);
    for (int64_t y = top; y <= bottom; ++y)
        std::memset(PixelAt(view, left, y), uint8_t(colour), size_t(right - left + 1));
    return RASTER_DONE;
}

int DrawBox(const Viewport* viewport, int x0, int y0, int x1, int y1, int colour) {
    DrawLine(viewport, x0, y0, x1, y0, colour);
    DrawLine(viewport, x0, y1, x1, y1, colour);
    DrawLine(viewport, x0, y0, x0, y1, colour);
    // The result is that of the right-hand side only; the codes of the other three lines are
    // dropped.
    return DrawLine(viewport, x1, y0, x1, y1, colour);
}

// The vertical radius comes before the horizontal one here, the reverse of the order mcga_ellipse
// takes. DrawEllipseFilled does the same.
int DrawEllipse(const Viewport* viewport, int cx, int cy, int ry, int rx, int colour) {
    const McgaView* view = viewport_to_mcga_static(viewport);
    return mcga_ellipse(view, cx - viewport->left, cy - viewport->top, rx, ry, colour);
}

int DrawEllipseFilled(const Viewport* viewport, int cx, int cy, int ry, int rx, int colour) {
    const McgaView* view = viewport_to_mcga_static(viewport);
    return mcga_fill_ellipse(view, cx - viewport->left, cy - viewport->top, rx, ry, colour);
}

int FillViewport(const Viewport* viewport, int colour) {
    // An unset viewport gets an error code here instead of ending the program in the conversion.
    if (!viewport || !viewport->pixels || !viewport->row_offsets) return RASTER_NO_BITMAP;
    int code = mcga_fill(viewport_to_mcga_static(viewport), colour);
    // Compared by the object's address: another viewport on the same screen pixels gets only the
    // dirty mark from the conversion.
    if (viewport == &dibViewport) {
        DIBmarkDirty();
        DIBslamReal();
    }
    return code;
}

int CopyViewport(const Viewport* source, const Viewport* destination) {
    // Both views are needed at the same time, so the shared static pair would not do: the second
    // conversion would overwrite the first.
    McgaBitmap source_bitmap, destination_bitmap;
    McgaView source_view, destination_view;
    viewport_to_mcga(source, &source_bitmap, &source_view);
    viewport_to_mcga(destination, &destination_bitmap, &destination_view);
    return mcga_copy_rect(&source_view, 0, 0, &destination_view, 0, 0, MCGA_COPY);
}

void CopyViewportSpans(const Viewport* source, const Viewport* destination,
                       const ViewWindow* window) {
    if (!source || !destination || !window || !window->spans) return;
    if (!source->pixels || !destination->pixels) return;
    McgaBitmap sb, db;
    McgaView sv, dv;
    viewport_to_mcga(source, &sb, &sv);
    viewport_to_mcga(destination, &db, &dv);
    Clip sc, dc;
    if (ClipTest(&sv, &sc) || ClipTest(&dv, &dc)) return;
    for (int32_t i = 0; i < window->span_count; ++i) {
        const ViewSpan& span = window->spans[i];
        if (span.x == -1) break;
        // Destination and source columns of the span's first pixel, in bitmap coordinates.
        int64_t dx = int64_t(span.x) - destination->left, dy = int64_t(span.y) - destination->top;
        // Spans are in screen coordinates, while the source has the window's corner as its origin.
        // With the window at 40, 30 and both viewports at 0, 0, a span at 50, 35 reads from 10, 5
        // and writes to 50, 35.
        int64_t sx = int64_t(span.x) - window->left - source->left;
        int64_t sy = int64_t(span.y) - window->top - source->top;
        if (dy < dc.top || dy > dc.bottom || sy < sc.top || sy > sc.bottom) continue;
        int64_t length = span.length;
        // The larger overhang on the left, of either side, is cut from both. With both clips
        // starting at 0, dx -4 and sx 2 give a cut of 4, so the copy runs from column 6 to column
        // 0.
        int64_t cut = std::max(dc.left - dx, sc.left - sx);
        if (cut > 0) {
            dx += cut;
            sx += cut;
            length -= cut;
        }
        length = std::min({length, dc.right - dx + 1, sc.right - sx + 1});
        if (length <= 0) continue;
        std::memmove(PixelAt(&dv, dx, dy), PixelAt(&sv, sx, sy), size_t(length));
    }
}

void FillViewportNoise(const Viewport* viewport, int level, int colour) {
    if (!viewport || !viewport->pixels) return;
    const McgaView* view = viewport_to_mcga_static(viewport);
    // Two random bits, 0..3, are compared with this: levels below 3 touch three pixels in four on
    // average, higher levels two in four. A touched pixel becomes the colour or 0 with equal
    // chance, and the rest keep what they had.
    int threshold = level < 3 ? 2 : 1;
    for (int y = viewport->top; y <= viewport->bottom; ++y)
        for (int x = viewport->left; x <= viewport->right; ++x) {
            // The state carries on from call to call, so repeated fills give different patterns.
            // It advances for each pixel of the clip, even one that mcga_plot then drops.
            uint32_t r = g_noise_state;
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            g_noise_state = r;
            if (int((r >> 16) & 3) <= threshold)
                mcga_plot(view, x - viewport->left, y - viewport->top,
                          (r & (1u << 18)) ? colour : 0);
        }
}

// After this the noise repeats the same sequence from its beginning.
void raster_reset_noise() {
    g_noise_state = 0x1F123BB5u;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetViewportState() {
    dibViewport = {};
    sceneViewport = {};
    frameViewport = {}; // declared here, kept by the platform layer for now
    std::fill(std::begin(McgaColorMap), std::end(McgaColorMap), uint8_t{});
    // Runs the constructor again, which refills the table in place; its address does not change.
    g_screen_rows = {};
    // The buffers and row tables are forgotten, not released, so viewports from alloc_viewport
    // should be freed before this. Afterwards free_viewport would still release their memory, but
    // drawing on them ends in the fatal error.
    std::fill(std::begin(g_surfaces), std::end(g_surfaces), Surface{});
    g_surface_count = 0;
    g_static_bitmap = {};
    g_static_view = {};
    raster_reset_noise();
}
