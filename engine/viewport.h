// Viewports and the 2D raster library: every picture of the game is drawn on a viewport, a
// rectangle of 8-bit palette pixels with its own coordinates and inclusive clip rectangle, either
// the 320 x 200 screen or an off-screen buffer.
//
// Two layers: the game-level calls take a Viewport and coordinates in its own space; each
// converts the viewport into the MCGA driver's bitmap and view and calls the driver primitive,
// which clips per pixel and returns a code (RASTER_*) or, for a pixel write, the old colour.
//
// Game thread only: the static driver bitmap and view make the primitives non-reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

struct ViewWindow;

// Row offsets are unsigned 16-bit; values from ROW_OFFSET_NEGATIVE up read as offset - 65536.
constexpr uint16_t ROW_OFFSET_NEGATIVE = 64960;
constexpr int SCREEN_ROW_TABLE_ENTRIES = 202;
constexpr int SURFACE_LIST_SIZE = 128;
// The only display mode in which viewports exist (320 x 200 x 256).
constexpr int DISPLAY_MODE_MCGA = 19;

// Driver return codes; a pixel write returns the pixel's previous colour 0..255 instead.
constexpr int RASTER_DONE = 0;
constexpr int RASTER_NO_BITMAP = -1;  // also: a copy without a source bitmap
constexpr int RASTER_EMPTY_CLIP = -2; // also: a copy without a destination bitmap
constexpr int RASTER_OUTSIDE = -3;    // the point or rectangle misses the clip; negative radius
constexpr int RASTER_BAD_SHAPE = -4;

// Line modes of mcga_line.
constexpr int MCGA_LINE_COLOUR = 0;
constexpr int MCGA_LINE_MAPPED = 1; // writes McgaColorMap of the pixel's colour
// The fill argument of mcga_copy_rect that copies instead of filling (anything above 255).
constexpr int MCGA_COPY = 256;

struct Viewport {
    uint8_t* pixels;
    uint16_t* row_offsets; // by absolute row: pixel (x, y) is pixels + offset[y] + x
    int16_t left, top, right, bottom;
    uint8_t* owned_buffer; // null for a viewport that only borrows its pixels
};

// Four inclusive edges, in the order of a viewport's clip.
struct ScreenRect {
    int16_t left, top, right, bottom;
};

struct McgaBitmap {
    uint8_t* data; // the clip's top-left pixel
    int32_t max_x; // row length - 1
    int32_t max_y; // rows - 1
};

struct McgaView {
    McgaBitmap* bitmap;
    int32_t left, top, right, bottom; // clip within the bitmap
};

extern uint8_t McgaColorMap[256];

// The screen; its pixels are the frame buffer. The frame-buffer layer points it at the frame.
extern Viewport dibViewport;
// A second full-screen buffer for scenes and rooms.
extern Viewport sceneViewport;
// The space view's working viewport; the flight loop owns it.
extern Viewport frameViewport;
// The frame-buffer layer's display mode (-1 until the game's main sets it).
extern int16_t display_mode;

// The programming errors the raster library and the shapes find ("bad vport", "bad flip",
// "qq copy overflow") end the program here: the message goes to the log and the program exits
// as a failure.
[[noreturn]] void raster_fatal(const char* message);

// Viewports. Outside display mode 19 alloc_screen and alloc_viewport end the program.
void alloc_screen(Viewport* viewport);
// 1 on success; 0 when memory is short, the surface list is full or the clip cannot be
// addressed through 16-bit row offsets. fill -1 leaves the buffer as allocated.
int alloc_viewport(Viewport* viewport, int fill, uint32_t alloc_flags);
void free_viewport(Viewport* viewport);
void SetViewportClip(Viewport* viewport, int left, int top, int right, int bottom);
// The conversion every primitive runs first: marks the frame dirty for the screen, ends the
// program with "bad vport" for pixels that are neither the screen's nor a listed buffer. The
// bitmap never reaches outside the viewport's buffer (rows beyond it are cut off).
void viewport_to_mcga(const Viewport* viewport, McgaBitmap* bitmap, McgaView* view);
McgaView* viewport_to_mcga_static(const Viewport* viewport);
// The same bitmap and view without the dirty mark and without ending the program: 0 for a
// viewport that draws on no known surface.
int ViewportBitmap(const Viewport* viewport, McgaBitmap* bitmap, McgaView* view);
// 1 when the viewport's pixels are the frame buffer's.
int ViewportIsScreen(const Viewport* viewport);
// Buffers made by alloc_viewport and not yet released.
int SurfaceCount();

// Primitives, in the viewport's own coordinates.
int PlotPixel(const Viewport* viewport, int x, int y, int colour);
int ReadPixel(const Viewport* viewport, int x, int y);
int DrawLine(const Viewport* viewport, int x0, int y0, int x1, int y1, int colour);
int FillBox(const Viewport* viewport, int x0, int y0, int x1, int y1, int colour);
int DrawBox(const Viewport* viewport, int x0, int y0, int x1, int y1, int colour);
// The fourth argument is the vertical radius, the fifth the horizontal one.
int DrawEllipse(const Viewport* viewport, int cx, int cy, int ry, int rx, int colour);
int DrawEllipseFilled(const Viewport* viewport, int cx, int cy, int ry, int rx, int colour);
// On dibViewport itself it also marks the frame dirty and presents (paced).
int FillViewport(const Viewport* viewport, int colour);
// Copies the source's clip area to the destination's, top-left to top-left, over the smaller
// of the two sizes.
int CopyViewport(const Viewport* source, const Viewport* destination);
// Copies each span of the window from the source's pixel (x - window left, y - window top) to
// the destination's pixel (x, y); spans are cut to both clips and to the window's span count.
void CopyViewportSpans(const Viewport* source, const Viewport* destination,
                       const ViewWindow* window);
// Static noise: level < 3 sets about three pixels in four, level >= 3 about one in two.
void FillViewportNoise(const Viewport* viewport, int level, int colour);

// The clip test every driver primitive starts with: RASTER_DONE and the drawable rectangle in
// bitmap coordinates, or RASTER_NO_BITMAP / RASTER_EMPTY_CLIP.
struct McgaClip {
    int32_t left, top, right, bottom;
};
int mcga_clip_test(const McgaView* view, McgaClip* clip);

// Driver primitives; coordinates relative to the view's left and top.
int mcga_plot(const McgaView* view, int x, int y, int colour);
int mcga_read(const McgaView* view, int x, int y);
int mcga_line(const McgaView* view, int x0, int y0, int x1, int y1, int mode, int colour);
int mcga_fill(const McgaView* view, int colour);
int mcga_copy_rect(const McgaView* source, int sx, int sy, const McgaView* destination, int dx,
                   int dy, int fill);
int mcga_ellipse(const McgaView* view, int cx, int cy, int rx, int ry, int colour);
int mcga_fill_ellipse(const McgaView* view, int cx, int cy, int rx, int ry, int colour);
void mcga_set_color_map(const uint8_t table[256]);

// The pixel (x, y) of a viewport through its row table (offsets decoded), without any check.
inline int32_t DecodeRowOffset(uint16_t offset) {
    return offset >= ROW_OFFSET_NEGATIVE ? int32_t(offset) - 65536 : int32_t(offset);
}

// For tests: the noise generator back to its start state.
void raster_reset_noise();

// Every global of this module back to its start value (for tests that run one after another).
void ResetViewportState();
