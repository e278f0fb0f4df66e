// Shapes: the game's sprites as its art files hold them, a block of frames, each a run-length
// picture around a hot spot; the converted form the raster driver draws from (made once per
// shape, on first draw); and every blit onto a viewport, into a plain buffer, the save-under
// and restore-under, the transformed rectangle and the font glyph blit.
//
// Shape (a packet entry in a tagged heap block, little-endian): int32 not read; int32 frame
// offsets from byte 4 (frame count = low 16 bits of the first offset / 4 - 1); each frame at its
// offset: int16 extents right, left, top, bottom from the hot spot, then runs until a code of 0:
// uint16 code, int16 x, int16 y (first pixel from the hot spot), then count = code >> 1 pixels,
// as literal bytes (bit 0 clear) or as sub-runs (bit 0 set): a byte s covers s >> 1 pixels, one
// colour byte following when bit 0 of s is set, else that many literal bytes.
//
// Every read of a shape stays inside its heap block: a frame that is cut short or points outside
// the block draws what it holds, or nothing. Palette index 255 is transparent.
//
// Game thread only: the conversion work area, the transform scratch, the silhouette map and the
// glyph map are single static buffers.
#pragma once

#include <cstddef>
#include <cstdint>

struct Shape; // the bytes of a shape entry; only this module looks inside
struct Viewport;
struct McgaView;
struct ScreenRect;
struct TextWindow;

constexpr uint8_t SHAPE_TRANSPARENT = 255;
constexpr int SHAPE_FLIP_X = 0x10;
constexpr int SHAPE_FLIP_Y = 0x20;
constexpr int SHAPE_SCALE_ONE = 256; // 8.8
constexpr size_t CONVERTED_SHAPE_LIMIT_BYTES = 1048576;
constexpr int TRANSFORM_SCRATCH_BYTES = 64000;

// Converted form: "1.00", int32 frame count, per frame {int32 record offset, int32 0}; per frame
// record int16 height, width, hot y, hot x, int32 left, top, right, bottom (from the hot spot);
// then per row: 0 ends the row, {1, n} skips n, 2k + 1 and k literal pixels, 2k and one colour
// fills k.
constexpr size_t CONVERTED_FRAME_RECORD_BYTES = 24;

// Queries. Each checks the shape tag first (CheckShapeTag) and gives 0 for a null shape.
int GetShapeFrameCount(const Shape* shape);
// 1 and the four values; 0 and nothing written when the frame does not exist.
int GetShapeFrameSize(const Shape* shape, int frame, int* width, int* height, int* hot_x,
                      int* hot_y);
// The frame's offset-table entry and the low 16 bits of the first offset, which tell a frame
// of one shape block from another; 0 when the frame does not exist.
int GetShapeFrameOffsets(const Shape* shape, int frame, int32_t* frame_offset,
                         int16_t* first_offset);
const uint8_t* GetConvertedShape(const Shape* shape);
// Ends the program when the block is not a tagged shape block.
void CheckShapeTag(const Shape* shape);
// Makes the converted copy once; it lives in the shape block's header until the block is freed.
void ConvertShape(const Shape* shape);

// Draws onto a viewport, the hot spot at (x, y) in the viewport's coordinates. A null shape or a
// frame with bit 15 set draws nothing. Angles in degrees, scales 8.8, flips 0, 0x10, 0x20, 0x30
// (any other ends the program with "bad flip"). Results are the driver's codes.
int DrawShape(const Viewport* viewport, int x, int y, const Shape* shape, int frame);
int DrawShapeScaled(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                    int angle, int scale, int flip);
int DrawShapeSilhouette(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                        int colour);
int DrawShapeSilhouetteScaled(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                              int angle, int scale, int flip, int colour);
int DrawShapeTransformed(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                         int angle, int x_scale, int y_scale, int flip, int use_map);
// Every entry of the colour map becomes the colour, entry 255 stays 255.
void SetSilhouetteColor(int colour);

// Decodes the frame's runs into a plain w x h buffer with the hot spot at (hot_x, hot_y), cut to
// the buffer; other pixels are left alone. 1 decoded, 0 nothing to decode, RASTER_BAD_SHAPE when
// the frame's runs were cut short by the end of the block (what they held is decoded).
int DrawShapeToBuffer(const Shape* shape, int frame, uint8_t* buffer, int width, int height,
                      int hot_x, int hot_y);

// The pixels of the viewport that the frame's runs cover at (x, y) within the clip, in run
// order, into the buffer, and back. Both return the bytes moved, or -1 (and move nothing) when
// `buffer_size` is too small; a save and its restore need the same position and clip.
int SaveUnderShape(const Viewport* viewport, uint8_t* buffer, size_t buffer_size, int x, int y,
                   const Shape* shape, int frame);
int RestoreUnderShape(const Viewport* viewport, const uint8_t* buffer, size_t buffer_size, int x,
                      int y, const Shape* shape, int frame);

// The screen rectangle of the frame rotated by `angle` degrees (any value; reduced mod 360) and
// scaled; 1 and the rectangle when it meets the viewport's clip, else 0.
int GetTransformedShapeRect(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                            int angle, int scale, int spare, ScreenRect* out);
// The hot-spot position that puts the frame's corner (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) on the same corner of the rectangle.
void PlaceFrameAtCorner(const ScreenRect* rect, int* x, int* y, int corner, const Shape* shape,
                        int frame);

// The rectangle the frame covers when drawn unscaled at (x, y): 0xFFFF, or 0 without touching
// the rectangle when the shape has no such frame.
int GetShapeFrameRect(ScreenRect* rect, int x, int y, const Shape* shape, int frame);
// The pixels stored in the frame's runs; 0 for a null shape or a missing frame.
int CountShapeFramePixels(const Shape* shape, int frame);

// The font glyph blit: draws the character of the window's font at the window's cursor x and
// row y, the font's two key values replaced by the window's colours, 255 unpainted, cut to the
// viewport's clip; the cursor x advances by the glyph's width.
extern uint8_t acGlyphRemap[256];
void DrawGlyph(int character, TextWindow* window, int height, int width, int y);
// Handed every glyph drawn on the screen or the space view (the render service's HD text takes
// them; its arguments are those of hdtext_capture_char); registered at start-up, null: none.
using GlyphCaptureHook = void (*)(int font, int character, int x, int y, int width, int height,
                                  const uint8_t* glyph, int foreground_key, int background_key,
                                  int foreground, int background, int frame_viewport);
void shape_set_glyph_hook(GlyphCaptureHook hook);

// Driver blits of a converted shape.
int mcga_draw_frame(const McgaView* view, const uint8_t* converted, int frame, int x, int y);
int mcga_draw_frame_mapped(const McgaView* view, const uint8_t* converted, int frame, int x, int y);
// angle in tenths of a degree, scales in 16.16.
int mcga_draw_frame_transformed(const McgaView* view, const uint8_t* converted, int frame, int x,
                                int y, uint8_t* scratch, int angle, int32_t x_scale,
                                int32_t y_scale, int map);

// Every global of this module back to its start value (for tests that run one after another).
void ResetShapeState();
