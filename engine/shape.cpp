/*
 * Turns run-coded shape frames and font glyphs into pixels and answers questions about frame
 * sizes. Block bytes are reached through Raw and FindRawFrame, and WalkRuns decodes the runs. On a
 * shape's first draw ConvertShape re-encodes its frames row by row in g_work and hangs the copy on
 * the shape's tag slot; viewport draws read that copy, while buffer draws, save-under and the
 * queries use the original block. Transformed draws unpack a frame into g_scratch and sample it
 * backwards. The work areas and acGlyphRemap are shared globals, so calls must not overlap.
 */
#include "engine/shape.h"

#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <iterator>

uint8_t acGlyphRemap[256];
// Static initialisation runs the loop, so the map starts as the identity. DrawGlyph relies on
// that: it changes two entries during a call and then puts the identity back.
static const bool s_glyph_map_ready = [] {
    for (int i = 0; i < 256; ++i)
        acGlyphRemap[i] = uint8_t(i);
    return true;
}();

namespace {

// A conversion is built here because its length is known only after the last row; ConvertShape
// then copies g_work_size bytes into a block of that size.
uint8_t g_work[CONVERTED_SHAPE_LIMIT_BYTES];
size_t g_work_size = 0;
uint8_t g_scratch[TRANSFORM_SCRATCH_BYTES];

// Walking the same run data again for many frames must not turn a small hostile block into
// minutes of work.
constexpr size_t CONVERT_WALK_BUDGET_BYTES = 64u * 1024 * 1024;
// Scales beyond 256 x would only overflow the transform's arithmetic.
constexpr int64_t TRANSFORM_SCALE_LIMIT = int64_t(1) << 24;

bool FrameIsNone(int frame) {
    return frame < 0 || (frame & 0x8000) != 0;
}

// ---- The shape as its block holds it ----

struct RawShape {
    const uint8_t* p = nullptr;
    size_t size = 0;
};

RawShape Raw(const Shape* shape) {
    RawShape raw;
    if (!shape) return raw;
    int64_t available = MemBytesAvailable(shape);
    if (available <= 0) return raw;
    raw.p = reinterpret_cast<const uint8_t*>(shape);
    raw.size = size_t(available);
    return raw;
}

// Low 16 bits of the first offset / 4 - 1, never more than the block's table holds.
int RawFrameCount(const RawShape& raw) {
    if (raw.size < 8) return 0;
    // The offset table follows four leading bytes and ends where the first frame begins. A first
    // offset of 16 gives 16 / 4 - 1 = 3 frames. One below 4 gives -1, which ConvertShape raises to
    // 0.
    int count = int(read_le16(raw.p + 4) / 4) - 1;
    return std::min(count, int((raw.size - 4) / 4));
}

struct RawFrame {
    int32_t e0, e1, e2, e3; // right, left, top, bottom from the hot spot
    size_t runs;            // where the runs start
};

bool FindRawFrame(const RawShape& raw, int frame, RawFrame* out) {
    if (FrameIsNone(frame) || raw.size < 8) return false;
    // The entry must start below the first offset, or frame data would be read as an offset. With
    // a first offset of 16, frame 2 has its entry at 12 and passes; frame 3 would have it at 16
    // and fails.
    if (int64_t(4) * frame + 4 >= read_le16(raw.p + 4)) return false;
    size_t entry = 4 + 4 * size_t(frame);
    if (entry + 4 > raw.size) return false;
    int32_t offset = read_le32s(raw.p + entry);
    if (offset < 0 || size_t(offset) + 8 > raw.size) return false;
    const uint8_t* e = raw.p + offset;
    out->e0 = read_le16s(e);
    out->e1 = read_le16s(e + 2);
    out->e2 = read_le16s(e + 4);
    out->e3 = read_le16s(e + 6);
    out->runs = size_t(offset) + 8;
    return true;
}

struct WalkResult {
    bool whole;         // ended at a run code of 0, inside the block
    size_t end;         // where the walk stopped
    int64_t run_pixels; // the counts of the runs read
};

// Calls segment(y, x, count, literal bytes or null, fill colour) for every literal run and
// every sub-run, x and y from the hot spot, in the order the frame stores them.
template <class Segment> WalkResult WalkRuns(const RawShape& raw, size_t pos, Segment&& segment) {
    // A run is a 16-bit code, x, y and then its pixels; code >> 1 is the pixel count. An even code
    // is followed by that many literal bytes, an odd one by sub-runs. A sub-run's byte s holds its
    // length in s >> 1, and a set low bit means one colour fills it. Code 11 thus announces 5
    // pixels: bytes 7, 40 fill three with colour 40, then 4, 8, 9 give two literals.
    WalkResult result{false, pos, 0};
    for (;;) {
        result.end = pos;
        if (pos + 2 > raw.size) return result;
        uint16_t code = read_le16(raw.p + pos);
        if (code == 0) {
            result.whole = true;
            result.end = pos + 2;
            return result;
        }
        if (pos + 6 > raw.size) return result;
        int32_t x = read_le16s(raw.p + pos + 2);
        int32_t y = read_le16s(raw.p + pos + 4);
        pos += 6;
        int32_t count = code >> 1;
        result.run_pixels += count;
        if (!(code & 1)) {
            // The whole literal must lie in the block before segment sees it, so callbacks may
            // read count bytes without a check of their own.
            if (pos + size_t(count) > raw.size) return result;
            segment(y, x, count, raw.p + pos, uint8_t(0));
            pos += size_t(count);
            continue;
        }
        // A last sub-run longer than what remains is passed on whole, so callers clip by their own
        // bounds. A sub-run of length 0 covers no pixels but still uses up input, so the walk ends
        // at the block's end at the latest.
        for (int32_t remaining = count, column = x; remaining > 0;) {
            if (pos + 1 > raw.size) {
                result.end = pos;
                return result;
            }
            uint8_t s = raw.p[pos++];
            int32_t n = s >> 1;
            if (s & 1) {
                if (pos + 1 > raw.size) {
                    result.end = pos;
                    return result;
                }
                segment(y, column, n, nullptr, raw.p[pos]);
                pos += 1;
            } else {
                if (pos + size_t(n) > raw.size) {
                    result.end = pos;
                    return result;
                }
                segment(y, column, n, raw.p + pos, uint8_t(0));
                pos += size_t(n);
            }
            column += n;
            remaining -= n;
        }
    }
}

// ---- The converted form ----

// The shape being converted, for the messages about it.
const Shape* g_converting = nullptr;

// A fatal fault in a shape's bytes, with the data file and entry they came from.
[[noreturn]] void ShapeFatal(const Shape* shape, const char* message) {
    const char* origin = shape ? mem_origin(shape) : nullptr;
    if (!origin) raster_fatal(message);
    const std::string text = std::string(origin) + ": " + message;
    raster_fatal(text.c_str());
}

// The check comes before the copy, so g_work is not overrun. Too large a shape is fatal and not
// cut off, since the readers count on complete rows.
void Emit(const void* data, size_t n) {
    if (g_work_size + n > CONVERTED_SHAPE_LIMIT_BYTES) ShapeFatal(g_converting, "qq copy overflow");
    std::memcpy(g_work + g_work_size, data, n);
    g_work_size += n;
}
void EmitByte(uint8_t b) {
    Emit(&b, 1);
}
void EmitLe16(int32_t v) {
    uint8_t b[2];
    write_le16(b, uint16_t(v));
    Emit(b, 2);
}
void EmitLe32(int32_t v) {
    uint8_t b[4];
    write_le32(b, uint32_t(v));
    Emit(b, 4);
}

// Writes the codes that DrawFrame, DecodeConvFrame and SkipRow read back: 0 ends the row, 1 and n
// skip n pixels, 2n + 1 precedes n literal bytes. With T for transparent, the row T T 7 8 9 T
// becomes 1 2, 7 7 8 9, 1 1, 0. The readers also accept an even code 2n with one fill colour,
// which is not written here.
void EncodeRow(const uint8_t* row, int32_t width) {
    int32_t x = 0;
    while (x < width) {
        int32_t n = 0;
        if (row[x] == SHAPE_TRANSPARENT) {
            while (x + n < width && row[x + n] == SHAPE_TRANSPARENT && n < 255)
                ++n;
            EmitByte(1);
            EmitByte(uint8_t(n));
        } else {
            // 127 is the limit because 2 x 127 + 1 = 255 is the largest code a byte holds. n is at
            // least 1, so literal codes start at 3 and cannot be mistaken for the skip code.
            while (x + n < width && row[x + n] != SHAPE_TRANSPARENT && n < 127)
                ++n;
            EmitByte(uint8_t(2 * n + 1));
            Emit(row + x, size_t(n));
        }
        x += n;
    }
    EmitByte(0);
}

// Gives the bytes EncodeRow would give for a transparent row, without needing the pixels: width
// 600 becomes 1 255, 1 255, 1 90, 0.
void EncodeEmptyRow(int32_t width) {
    for (int32_t x = 0; x < width; x += 255) {
        EmitByte(1);
        EmitByte(uint8_t(std::min<int32_t>(255, width - x)));
    }
    EmitByte(0);
}

// literal points into the shape's block, so a segment is usable only while that block stays in
// place; null means a fill with colour. column may be negative, and the end may lie past the right
// edge.
struct Segment {
    int32_t row;
    int32_t column;
    int32_t count;
    const uint8_t* literal;
    uint8_t colour;
};

// Encodes one frame's rows. The runs are gathered by row first, so no frame-sized picture is
// ever needed; each row is decoded exactly as DrawShapeToBuffer would, later runs on top.
bool ConvertFrameRows(const RawShape& raw, const RawFrame& f, int32_t width, int32_t height,
                      size_t* budget) {
    std::vector<Segment> segments;
    WalkResult walk = WalkRuns(
        raw, f.runs, [&](int32_t y, int32_t x, int32_t n, const uint8_t* literal, uint8_t colour) {
            // e2 and e1 are the distances from the picture's top and left edges to the hot spot,
            // so with e2 = 10, y = -10 is row 0. Segments that miss the picture are dropped; those
            // partly outside are trimmed when painted.
            int64_t row = int64_t(f.e2) + y;
            int64_t column = int64_t(f.e1) + x;
            if (row < 0 || row >= height || n <= 0) return;
            if (column >= width || column + n <= 0) return;
            segments.push_back(Segment{int32_t(row), int32_t(column), n, literal, colour});
        });
    // The budget is shared by the shape's frames and stops at 0, so the unsigned value cannot
    // wrap. At 0 ConvertShape treats the remaining frames as not found.
    size_t walked = walk.end - f.runs;
    *budget -= std::min(*budget, walked);
    // Stable, because overlapping segments of one row must be painted in their stored order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.row < b.row; });
    std::vector<uint8_t> row_pixels(static_cast<size_t>(width));
    size_t next = 0;
    for (int32_t row = 0; row < height; ++row) {
        if (next == segments.size() || segments[next].row != row) {
            EncodeEmptyRow(width);
            continue;
        }
        std::fill(row_pixels.begin(), row_pixels.end(), SHAPE_TRANSPARENT);
        for (; next < segments.size() && segments[next].row == row; ++next) {
            const Segment& s = segments[next];
            int64_t a = std::max<int64_t>(s.column, 0);
            int64_t b = std::min<int64_t>(int64_t(s.column) + s.count, width);
            // A literal byte equal to SHAPE_TRANSPARENT is copied like the others: it clears what
            // an earlier segment put there, and EncodeRow turns it into a skip.
            if (s.literal)
                std::memcpy(row_pixels.data() + a, s.literal + (a - s.column), size_t(b - a));
            else
                std::memset(row_pixels.data() + a, s.colour, size_t(b - a));
        }
        EncodeRow(row_pixels.data(), width);
    }
    return walk.whole;
}

// Edges are inclusive and measured from the hot spot; rows points into the converted copy. A frame
// of width 0 has right = left - 1, which the draws turn away.
struct ConvFrame {
    int32_t left, top, right, bottom;
    const uint8_t* rows;
};

// Reads the layout ConvertShape writes: four bytes of mark, the frame count, 8-byte table entries
// that begin with a record's offset, then the records. Beyond null and the frame number nothing is
// tested, so converted must be such a copy.
bool GetConvFrame(const uint8_t* converted, int frame, ConvFrame* out) {
    if (!converted || frame < 0 || frame >= read_le32s(converted + 4)) return false;
    const uint8_t* record = converted + read_le32(converted + 8 + 8 * size_t(frame));
    out->left = read_le32s(record + 8);
    out->top = read_le32s(record + 12);
    out->right = read_le32s(record + 16);
    out->bottom = read_le32s(record + 20);
    out->rows = record + CONVERTED_FRAME_RECORD_BYTES;
    return true;
}

// Passes one converted row.
const uint8_t* SkipRow(const uint8_t* p) {
    // 1 is tested before the low bit because it is odd but means a skip. Pixel bytes have to be
    // passed by length, since one may be 0 and would look like the row's end.
    for (;;) {
        uint8_t b = *p++;
        if (b == 0) return p;
        if (b == 1)
            ++p;
        else if (b & 1)
            p += b >> 1;
        else
            ++p;
    }
}

// Draws a frame unscaled by walking its converted rows straight into the bitmap; skipped pixels
// keep what is there. Mapped is a template argument, which keeps the choice out of the pixel
// loops. A nonzero result of mcga_clip_test is returned as it is.
template <bool Mapped>
int DrawFrame(const McgaView* view, const uint8_t* converted, int frame, int x, int y) {
    McgaClip c;
    if (int code = mcga_clip_test(view, &c)) return code;
    ConvFrame f;
    if (!GetConvFrame(converted, frame, &f)) return RASTER_BAD_SHAPE;
    if (f.right < f.left || f.bottom < f.top) return RASTER_BAD_SHAPE;
    const int64_t stride = int64_t(view->bitmap->max_x) + 1;
    const int64_t first_row = int64_t(y) + view->top + f.top;
    const int64_t first_column = int64_t(x) + view->left + f.left;
    const uint8_t* p = f.rows;
    const int64_t rows = int64_t(f.bottom) - f.top + 1;
    for (int64_t i = 0; i < rows; ++i) {
        int64_t dy = first_row + i;
        // Rows go downwards, so the first one below the clip ends the draw. Rows above the clip
        // vary in length, so SkipRow must read through them.
        if (dy > c.bottom) break;
        if (dy < c.top) {
            p = SkipRow(p);
            continue;
        }
        uint8_t* out = view->bitmap->data + dy * stride;
        int64_t column = first_column;
        for (;;) {
            uint8_t b = *p++;
            if (b == 0) break;
            if (b == 1) {
                column += *p++;
                continue;
            }
            int64_t k = b >> 1;
            // The visible part of the run, as a half-open range. Ten pixels at column -3 with
            // c.left = 0 give a = 0 and e = 7, and the first three literals are passed over. p and
            // column still advance by the whole run, or pixels would be read as codes.
            int64_t a = std::max<int64_t>(column, c.left);
            int64_t e = std::min<int64_t>(column + k, int64_t(c.right) + 1);
            if (b & 1) {
                if (a < e) {
                    const uint8_t* from = p + (a - column);
                    if (Mapped)
                        for (int64_t j = a; j < e; ++j)
                            out[j] = McgaColorMap[from[j - a]];
                    else
                        std::memcpy(out + a, from, size_t(e - a));
                }
                p += k;
            } else {
                uint8_t colour = *p++;
                if (a < e)
                    std::memset(out + a, Mapped ? McgaColorMap[colour] : colour, size_t(e - a));
            }
            column += k;
        }
    }
    return RASTER_DONE;
}

// The frame as a plain w x h picture, 255 where nothing is.
void DecodeConvFrame(const ConvFrame& f, uint8_t* out, int32_t w, int32_t h, bool mapped) {
    // The background goes in first because skips write nothing. Colours are mapped here, before
    // sampling, so one that maps to SHAPE_TRANSPARENT is left out of the transformed draw.
    std::memset(out, SHAPE_TRANSPARENT, size_t(w) * size_t(h));
    const uint8_t* p = f.rows;
    for (int32_t row = 0; row < h; ++row) {
        uint8_t* line = out + size_t(row) * size_t(w);
        int64_t column = 0;
        for (;;) {
            uint8_t b = *p++;
            if (b == 0) break;
            if (b == 1) {
                column += *p++;
                continue;
            }
            const int64_t k = b >> 1;
            const int64_t a = std::max<int64_t>(column, 0), e = std::min<int64_t>(column + k, w);
            if (b & 1) {
                if (a < e && mapped)
                    for (int64_t j = a; j < e; ++j)
                        line[j] = McgaColorMap[p[j - column]];
                else if (a < e)
                    std::memcpy(line + a, p + (a - column), size_t(e - a));
                p += k;
            } else {
                if (a < e) std::memset(line + a, mapped ? McgaColorMap[p[0]] : p[0], size_t(e - a));
                ++p;
            }
            column += k;
        }
    }
}

// Puts the opaque pixels of a stretch of source pixels onto the output.
void CopyOpaque(uint8_t* __restrict out, const uint8_t* __restrict from, int64_t n) {
    // Writing the old pixel back where the source is transparent makes the store unconditional, so
    // the loop has no branch. __restrict requires that the two stretches do not overlap.
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t pixel = from[i];
        out[i] = pixel == SHAPE_TRANSPARENT ? out[i] : pixel;
    }
}

// The part of a run from (x, x + n) on row y of the viewport that its clip and buffer show:
// where it starts in the viewport's bitmap, the first run pixel shown and how many.
struct Visible {
    uint8_t* pixels;
    int32_t skip;
    int32_t count;
};
bool VisiblePart(const McgaView& view, const McgaClip& c, const Viewport* viewport, int64_t x,
                 int64_t y, int32_t n, Visible* out) {
    int64_t row = y - viewport->top;
    if (row < c.top || row > c.bottom || n <= 0) return false;
    int64_t column = x - viewport->left;
    int64_t a = std::max<int64_t>(column, c.left);
    int64_t e = std::min<int64_t>(column + n, int64_t(c.right) + 1);
    if (a >= e) return false;
    out->pixels = view.bitmap->data + row * (int64_t(view.bitmap->max_x) + 1) + a;
    out->skip = int32_t(a - column);
    out->count = int32_t(e - a);
    return true;
}

// Counts or moves the pixels under the frame's runs: `move(viewport pixels, buffer offset, n)`.
template <class Move>
int64_t WalkUnder(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                  Move&& move) {
    if (!shape || FrameIsNone(frame)) return 0;
    CheckShapeTag(shape);
    RawShape raw = Raw(shape);
    RawFrame f;
    if (!FindRawFrame(raw, frame, &f)) return 0;
    McgaBitmap bitmap;
    McgaView view;
    McgaClip c;
    if (!ViewportBitmap(viewport, &bitmap, &view) || mcga_clip_test(&view, &c)) return 0;
    // Counts visible pixels only, so the buffer is packed without gaps. Its positions depend on
    // the viewport, clip, place and frame, so a save and its restore need equal arguments. Where
    // runs overlap, the shared pixels take up space twice.
    int64_t at = 0;
    WalkRuns(raw, f.runs, [&](int32_t ry, int32_t rx, int32_t n, const uint8_t*, uint8_t) {
        Visible v;
        if (!VisiblePart(view, c, viewport, int64_t(x) + rx, int64_t(y) + ry, n, &v)) return;
        move(v.pixels, at, v.count);
        at += v.count;
    });
    return at;
}

// trunc(m / d) for m = m0, m0 + step, m0 + 2 step ... carried as the floor quotient and its
// remainder (0 <= r < |d|), so each step adds instead of dividing.
struct TruncStep {
    // d is positive and step_r also lies in 0 <= step_r < d, so r + step_r stays below 2d and one
    // correction is enough in Next, and likewise in Previous.
    int64_t q, r, step_q, step_r, d;
    void Next() {
        q += step_q;
        r += step_r;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
    void Previous() {
        q -= step_q;
        r -= step_r;
        if (r < 0) {
            r += d;
            --q;
        }
    }
    // Floor and truncation differ only for a negative quotient with a remainder: -7 / 2 is held as
    // q = -4, r = 1, and adding 1 gives -3.
    int64_t Value() const { return q + (q < 0 && r != 0); }
};

// A divisor of either sign turned positive, the numerators' signs following it.
struct StepDivisor {
    // The divisor must not be 0; the transformed draw returns on a zero scale before it gets here.
    // A mirrored frame has a negative scale, and as m / -d equals -m / d, the sign moves to the
    // numerators.
    int64_t d, sign;
    explicit StepDivisor(int64_t divisor)
        : d(divisor < 0 ? -divisor : divisor), sign(divisor < 0 ? -1 : 1) {}
    static void FloorDivide(int64_t m, int64_t d, int64_t* q, int64_t* r) {
        *q = m / d;
        *r = m % d;
        // C++ division truncates and leaves a negative remainder for a negative m; this turns the
        // pair into the floor form TruncStep needs.
        if (*r < 0) {
            *r += d;
            --*q;
        }
    }
    TruncStep Start(int64_t m, int64_t step) const {
        TruncStep t;
        t.d = d;
        FloorDivide(sign * m, d, &t.q, &t.r);
        FloorDivide(sign * step, d, &t.step_q, &t.step_r);
        return t;
    }
    // The same stepper moved to a new first numerator.
    void Restart(TruncStep* t, int64_t m) const { FloorDivide(sign * m, d, &t->q, &t->r); }
};

// |cos d| and |sin d| x 256 by whole degree, at most 255, as the game's tables hold them.
struct RectTables {
    uint16_t c[360], s[360];
    RectTables() {
        const double pi = 3.14159265358979323846;
        for (int d = 0; d < 360; ++d) {
            double r = d * pi / 180.0;
            c[d] = uint16_t(std::min<long>(255, std::lround(std::fabs(std::cos(r)) * 256.0)));
            s[d] = uint16_t(std::min<long>(255, std::lround(std::fabs(std::sin(r)) * 256.0)));
        }
        // Entries where the game's tables are one above the rounded value.
        for (int d : {13, 167, 193, 347})
            c[d] = 250;
        for (int d : {10, 170, 190, 350})
            s[d] = 45;
    }
};

const RectTables& Tables() {
    static const RectTables tables;
    return tables;
}

} // namespace

// ---- Queries ----

void CheckShapeTag(const Shape* shape) {
    if (!HasMemTag(shape)) ShapeFatal(shape, "CheckShapeTag: the block carries no shape tag");
}

int GetShapeFrameCount(const Shape* shape) {
    if (!shape) return 0;
    CheckShapeTag(shape);
    return RawFrameCount(Raw(shape));
}

int GetShapeFrameSize(const Shape* shape, int frame, int* width, int* height, int* hot_x,
                      int* hot_y) {
    if (!shape) return 0;
    CheckShapeTag(shape);
    RawFrame f;
    if (!FindRawFrame(Raw(shape), frame, &f)) return 0;
    // The added 1 is the hot spot's own pixel: 4 to the left and 5 to the right make 10. Results
    // are written only on success, and each pointer may be null.
    if (width) *width = f.e0 + f.e1 + 1;
    if (height) *height = f.e2 + f.e3 + 1;
    if (hot_x) *hot_x = f.e1;
    if (hot_y) *hot_y = f.e2;
    return 1;
}

int GetShapeFrameOffsets(const Shape* shape, int frame, int32_t* frame_offset,
                         int16_t* first_offset) {
    if (!shape) return 0;
    CheckShapeTag(shape);
    const RawShape raw = Raw(shape);
    RawFrame f;
    if (!FindRawFrame(raw, frame, &f)) return 0;
    if (frame_offset) *frame_offset = read_le32s(raw.p + 4 + 4 * size_t(frame));
    if (first_offset) *first_offset = int16_t(read_le16(raw.p + 4));
    return 1;
}

const uint8_t* GetConvertedShape(const Shape* shape) {
    return static_cast<const uint8_t*>(GetMemTagSlot(shape));
}

void ConvertShape(const Shape* shape) {
    if (!shape) return;
    CheckShapeTag(shape);
    // One conversion serves for as long as the slot is filled, so later changes to the block's
    // runs do not show in the viewport draws.
    if (GetMemTagSlot(shape)) return;
    RawShape raw = Raw(shape);
    int count = std::max(0, RawFrameCount(raw));
    // Must be set before the first Emit, whose overflow message takes the shape's origin from it.
    g_converting = shape;
    g_work_size = 0;
    Emit("1.00", 4);
    EmitLe32(count);
    // Reserves an 8-byte table entry for each frame, because offsets are known only once the
    // records are reached. With two frames the first record starts at 8 + 2 x 8 = 24.
    for (int n = 0; n < count; ++n) {
        EmitLe32(0);
        EmitLe32(0);
    }
    size_t budget = CONVERT_WALK_BUDGET_BYTES;
    int damaged = 0;
    for (int n = 0; n < count; ++n) {
        write_le32(g_work + 8 + 8 * size_t(n), uint32_t(g_work_size));
        RawFrame f{0, 0, 0, 0, 0};
        bool found = budget > 0 && FindRawFrame(raw, n, &f);
        // A frame that is not found still gets a record, so later frames keep their numbers. Its
        // edges become left 0 and right -1, for which the draws return RASTER_BAD_SHAPE.
        int32_t width = found ? f.e0 + f.e1 + 1 : 0;
        int32_t height = found ? f.e2 + f.e3 + 1 : 0;
        EmitLe16(height);
        EmitLe16(width);
        EmitLe16(f.e2);
        EmitLe16(f.e1);
        EmitLe32(-f.e1);
        EmitLe32(-f.e2);
        EmitLe32(width - f.e1 - 1);
        EmitLe32(height - f.e2 - 1);
        if (!found) {
            ++damaged;
            continue;
        }
        if (width <= 0 || height <= 0) continue;
        if (!ConvertFrameRows(raw, f, width, height, &budget)) ++damaged;
    }
    const char* origin = mem_origin(shape);
    if (damaged)
        LogPrintf("ConvertShape%s%s: %d of %d frames are cut short or lie outside the shape's "
                  "%zu bytes; they draw what they hold\n",
                  origin ? " of " : "", origin ? origin : "", damaged, count, raw.size);
    // The slot is filled only once the copy is complete. Without memory it stays empty: this draw
    // returns RASTER_BAD_SHAPE and the next one tries the conversion again.
    uint8_t* copy = static_cast<uint8_t*>(AllocMem(uint32_t(g_work_size), 0));
    if (!copy) {
        LogPrintf("ConvertShape: no memory for a converted copy of %zu bytes\n", g_work_size);
        return;
    }
    std::memcpy(copy, g_work, g_work_size);
    SetMemTagSlot(const_cast<Shape*>(shape), copy);
    g_converting = nullptr;
}

// ---- Draws ----

int DrawShape(const Viewport* viewport, int x, int y, const Shape* shape, int frame) {
    if (!shape || FrameIsNone(frame)) return RASTER_DONE;
    return DrawShapeTransformed(viewport, x, y, shape, frame, 0, SHAPE_SCALE_ONE, SHAPE_SCALE_ONE,
                                0, 0);
}

int DrawShapeScaled(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                    int angle, int scale, int flip) {
    return DrawShapeTransformed(viewport, x, y, shape, frame, angle, scale, scale, flip, 0);
}

// Sends 0 to 254 to one colour and leaves 255 alone. It has to run before the draw that uses the
// map, and the silhouette draws do not put the earlier map back.
void SetSilhouetteColor(int colour) {
    uint8_t map[256];
    std::memset(map, uint8_t(colour), sizeof map);
    map[255] = 255;
    mcga_set_color_map(map);
}

int DrawShapeSilhouette(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                        int colour) {
    SetSilhouetteColor(colour);
    return DrawShapeTransformed(viewport, x, y, shape, frame, 0, SHAPE_SCALE_ONE, SHAPE_SCALE_ONE,
                                0, 1);
}

int DrawShapeSilhouetteScaled(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                              int angle, int scale, int flip, int colour) {
    SetSilhouetteColor(colour);
    return DrawShapeTransformed(viewport, x, y, shape, frame, angle, scale, scale, flip, 1);
}

int DrawShapeTransformed(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                         int angle, int x_scale, int y_scale, int flip, int use_map) {
    if (!shape || FrameIsNone(frame)) return RASTER_DONE;
    if (!viewport || !viewport->pixels || !viewport->row_offsets) return RASTER_DONE;
    if (frame >= GetShapeFrameCount(shape)) return RASTER_DONE;
    ConvertShape(shape);
    const McgaView* view = viewport_to_mcga_static(viewport);
    int64_t sx = x_scale, sy = y_scale;
    // The switch value is flip rotated right by four bits: 0x10 gives 1, 0x20 gives 2, 0x30 gives
    // 3. A stray low bit is not lost but moves to the top, so 0x01 becomes 0x1000 and ends in the
    // fatal case.
    uint16_t f = uint16_t(flip);
    switch (uint16_t((f >> 4) | (f << 12))) {
    case 0:
        break;
    case 1:
        sx = -sx;
        break;
    case 2:
        sy = -sy;
        break;
    case 3:
        sx = -sx;
        sy = -sy;
        break;
    default:
        ShapeFatal(shape, "bad flip");
    }
    const uint8_t* converted = GetConvertedShape(shape);
    if (!converted) return RASTER_BAD_SHAPE;
    // A caller's scale of 256 becomes 65536, which is one to one. The product is formed and
    // clamped in 64 bits, so the later cast to int32_t keeps its value.
    sx = std::clamp(sx * 256, -TRANSFORM_SCALE_LIMIT, TRANSFORM_SCALE_LIMIT);
    sy = std::clamp(sy * 256, -TRANSFORM_SCALE_LIMIT, TRANSFORM_SCALE_LIMIT);
    // Whole turns drop out, so 360 degrees becomes 0 and can take the unrotated path. The result
    // keeps the angle's sign, which LookupCosSin accepts.
    int tenths = int((int64_t(angle) * 10) % 3600);
    return mcga_draw_frame_transformed(view, converted, frame, x - viewport->left,
                                       y - viewport->top, g_scratch, tenths, int32_t(sx),
                                       int32_t(sy), use_map);
}

int mcga_draw_frame(const McgaView* view, const uint8_t* converted, int frame, int x, int y) {
    return DrawFrame<false>(view, converted, frame, x, y);
}

int mcga_draw_frame_mapped(const McgaView* view, const uint8_t* converted, int frame, int x,
                           int y) {
    return DrawFrame<true>(view, converted, frame, x, y);
}

int mcga_draw_frame_transformed(const McgaView* view, const uint8_t* converted, int frame, int x,
                                int y, uint8_t* scratch, int angle, int32_t x_scale,
                                int32_t y_scale, int map) {
    // The plain case goes straight to the run drawers. It needs no scratch, so neither a null
    // scratch nor the TRANSFORM_SCRATCH_BYTES limit matters to it.
    if (angle == 0 && x_scale == 65536 && y_scale == 65536)
        return map ? mcga_draw_frame_mapped(view, converted, frame, x, y)
                   : mcga_draw_frame(view, converted, frame, x, y);
    // The sampling below divides by both scales.
    if (x_scale == 0 || y_scale == 0) return RASTER_DONE;
    McgaClip c;
    if (int code = mcga_clip_test(view, &c)) return code;
    ConvFrame f;
    if (!GetConvFrame(converted, frame, &f) || !scratch) return RASTER_BAD_SHAPE;
    if (f.right < f.left || f.bottom < f.top) return RASTER_BAD_SHAPE;
    int64_t w = int64_t(f.right) - f.left + 1, h = int64_t(f.bottom) - f.top + 1;
    if (w * h > TRANSFORM_SCRATCH_BYTES) return RASTER_BAD_SHAPE;
    DecodeConvFrame(f, scratch, int32_t(w), int32_t(h), map != 0);

    int64_t sx = std::clamp<int64_t>(x_scale, -TRANSFORM_SCALE_LIMIT, TRANSFORM_SCALE_LIMIT);
    int64_t sy = std::clamp<int64_t>(y_scale, -TRANSFORM_SCALE_LIMIT, TRANSFORM_SCALE_LIMIT);
    int32_t cs, sn;
    LookupCosSin(angle, &cs, &sn);
    // Forward transform of the corners in 32.32, rounded.
    int64_t box_l = INT64_MAX, box_t = INT64_MAX, box_r = INT64_MIN, box_b = INT64_MIN;
    for (int64_t cx : {int64_t(f.left), int64_t(f.right)})
        for (int64_t cy : {int64_t(f.top), int64_t(f.bottom)}) {
            // cs and sx each carry 16 fraction bits, so their product carries 32. At double size
            // without a turn, cx = 10 gives 65536 x 131072 x 10 = 20 x 2^32, and the shift yields
            // 20. With edges up to 2^15 and scales up to 2^24 a product stays within 2^55.
            int64_t a = int64_t(cs) * (sx * cx) - int64_t(sn) * (sy * cy);
            int64_t b = int64_t(sn) * (sx * cx) + int64_t(cs) * (sy * cy);
            int64_t px = x + ((a + (int64_t(1) << 31)) >> 32) + view->left;
            int64_t py = y + ((b + (int64_t(1) << 31)) >> 32) + view->top;
            box_l = std::min(box_l, px);
            box_r = std::max(box_r, px);
            box_t = std::min(box_t, py);
            box_b = std::max(box_b, py);
        }
    // The loops below write without testing positions, so the box must first be cut to the clip.
    // Past the return, columns is at least 1.
    box_l = std::max<int64_t>(box_l, c.left);
    box_r = std::min<int64_t>(box_r, c.right);
    box_t = std::max<int64_t>(box_t, c.top);
    box_b = std::min<int64_t>(box_b, c.bottom);
    if (box_l > box_r || box_t > box_b) return RASTER_DONE;
    const int64_t stride = int64_t(view->bitmap->max_x) + 1;
    // Each output pixel (dx, dy) from the hot spot samples the frame at
    //   u = trunc((cs dx + sn dy) 65536 / sx), v = trunc((cs dy - sn dx) 65536 / sy),
    // column ((u + 32768) >> 16) - left and row ((v + 32768) >> 16) - top. Along a row both are
    // linear in dx over a fixed divisor, so they are stepped exactly without dividing, and both
    // are monotonic: the pixels that land inside the frame form one span per row.
    const int64_t dx0 = box_l - view->left - x;
    const int64_t columns = box_r - box_l + 1;
    auto column_of = [&](const TruncStep& u) { return ((u.Value() + 32768) >> 16) - f.left; };
    auto row_of = [&](const TruncStep& v) { return ((v.Value() + 32768) >> 16) - f.top; };
    auto inside = [&](const TruncStep& u, const TruncStep& v) {
        const int64_t column = column_of(u), row = row_of(v);
        return column >= 0 && column < w && row >= 0 && row < h;
    };
    const StepDivisor du(sx), dv(sy);
    if (sn == 0) {
        // No turn (or a half turn): the column depends on dx alone and the row on dy alone.
        static std::vector<int32_t> column_map;
        // The map is kept between calls and only grows. Entries outside first to last may be left
        // over from an earlier draw and are not read.
        if (column_map.size() < size_t(columns)) column_map.resize(size_t(columns));
        // At double size, sx = 131072 and u grows by 32768 a pixel: dx 1 and 2 fall on column 1
        // from the hot spot, dx 3 and 4 on column 2.
        TruncStep u = du.Start(int64_t(cs) * dx0 * 65536, int64_t(cs) * 65536);
        int64_t first = -1, last = -2;
        for (int64_t k = 0; k < columns; ++k, u.Next()) {
            const int64_t column = column_of(u);
            if (column < 0 || column >= w) continue;
            if (first < 0) first = k;
            last = k;
            column_map[size_t(k)] = int32_t(column);
        }
        if (first < 0) return RASTER_DONE;
        const int32_t* map = column_map.data();
        // Near one to one the map is long stretches of neighbouring columns, copied as such;
        // what lies between them is looked up pixel by pixel.
        struct Stretch {
            int64_t k, n;
            bool neighbours;
        };
        static std::vector<Stretch> stretches;
        stretches.clear();
        for (int64_t k = first; k <= last;) {
            int64_t n = 1;
            // A stretch grows while the source column rises by exactly 1. At double size or in a
            // half turn that soon fails, and the adjoining short pieces are joined into one
            // looked-up stretch.
            while (k + n <= last && map[k + n] == map[k] + n)
                ++n;
            const bool neighbours = n >= 8;
            if (!neighbours && !stretches.empty() && !stretches.back().neighbours)
                stretches.back().n += n;
            else
                stretches.push_back({k, n, neighbours});
            k += n;
        }
        TruncStep v = dv.Start(int64_t(cs) * (box_t - view->top - y) * 65536, int64_t(cs) * 65536);
        for (int64_t i = box_t; i <= box_b; ++i, v.Next()) {
            const int64_t row = row_of(v);
            if (row < 0 || row >= h) continue;
            const uint8_t* from = scratch + row * w;
            uint8_t* out = view->bitmap->data + i * stride + box_l;
            for (const Stretch& stretch : stretches) {
                if (stretch.neighbours) {
                    CopyOpaque(out + stretch.k, from + map[stretch.k], stretch.n);
                    continue;
                }
                for (int64_t k = stretch.k; k < stretch.k + stretch.n; ++k) {
                    const uint8_t pixel = from[map[k]];
                    out[k] = pixel == SHAPE_TRANSPARENT ? out[k] : pixel;
                }
            }
        }
        return RASTER_DONE;
    }
    // These starts only fix the divisor and the steps: a pixel to the right adds cs to u's
    // numerator and takes sn from v's. Restart sets the real values for each row.
    TruncStep u = du.Start(0, int64_t(cs) * 65536), ru = u;
    TruncStep v = dv.Start(0, -int64_t(sn) * 65536), rv = v;
    const int64_t dx1 = dx0 + columns - 1;
    for (int64_t i = box_t; i <= box_b; ++i) {
        const int64_t dy = i - view->top - y;
        // The row's span: stepped in from the left end, then in from the right end.
        du.Restart(&u, (cs * dx0 + sn * dy) * 65536);
        dv.Restart(&v, (cs * dy - sn * dx0) * 65536);
        int64_t first = 0;
        // Both coordinates must be inside at once. The search leaves u and v standing at first,
        // where the pixel loop picks them up.
        while (first < columns && !inside(u, v)) {
            u.Next();
            v.Next();
            ++first;
        }
        if (first == columns) continue;
        du.Restart(&ru, (cs * dx1 + sn * dy) * 65536);
        dv.Restart(&rv, (cs * dy - sn * dx1) * 65536);
        int64_t last = columns - 1;
        // first is known to be inside and stops this search. As u and v are monotonic, the pixels
        // in between are inside too, so the pixel loop reads scratch without bounds tests.
        while (last > first && !inside(ru, rv)) {
            ru.Previous();
            rv.Previous();
            --last;
        }
        uint8_t* out = view->bitmap->data + i * stride + box_l;
        for (int64_t k = first; k <= last; ++k, u.Next(), v.Next()) {
            const uint8_t pixel = scratch[row_of(v) * w + column_of(u)];
            out[k] = pixel == SHAPE_TRANSPARENT ? out[k] : pixel;
        }
    }
    return RASTER_DONE;
}

// ---- Buffers, save-under, rectangles ----

int DrawShapeToBuffer(const Shape* shape, int frame, uint8_t* buffer, int width, int height,
                      int hot_x, int hot_y) {
    // Works from the original runs, without conversion or viewport. The buffer must hold width x
    // height bytes; pixels that no run touches keep their value, and literals are copied without a
    // transparency test.
    if (!shape || FrameIsNone(frame) || !buffer) return 0;
    CheckShapeTag(shape);
    RawShape raw = Raw(shape);
    RawFrame f;
    if (!FindRawFrame(raw, frame, &f)) return 0;
    WalkResult walk = WalkRuns(
        raw, f.runs, [&](int32_t y, int32_t x, int32_t n, const uint8_t* literal, uint8_t colour) {
            int64_t row = int64_t(hot_y) + y;
            if (row < 0 || row >= height) return;
            int64_t column = int64_t(hot_x) + x;
            int64_t a = std::max<int64_t>(column, 0);
            int64_t b = std::min<int64_t>(column + n, width);
            if (a >= b) return;
            uint8_t* out = buffer + row * width + a;
            if (literal)
                std::memcpy(out, literal + (a - column), size_t(b - a));
            else
                std::memset(out, colour, size_t(b - a));
        });
    return walk.whole ? 1 : RASTER_BAD_SHAPE;
}

int SaveUnderShape(const Viewport* viewport, uint8_t* buffer, size_t buffer_size, int x, int y,
                   const Shape* shape, int frame) {
    if (!buffer) return 0;
    // The first walk only counts, so too small a buffer gives -1 before a byte is written. The
    // second walk then meets the same pixels at the same offsets.
    int64_t need = WalkUnder(viewport, x, y, shape, frame, [](uint8_t*, int64_t, int32_t) {});
    if (need > int64_t(buffer_size)) return -1;
    return int(WalkUnder(viewport, x, y, shape, frame, [&](uint8_t* pixels, int64_t at, int32_t n) {
        std::memcpy(buffer + at, pixels, size_t(n));
    }));
}

int RestoreUnderShape(const Viewport* viewport, const uint8_t* buffer, size_t buffer_size, int x,
                      int y, const Shape* shape, int frame) {
    if (!buffer) return 0;
    // Measured again before writing, so a short buffer leaves the viewport untouched. Overlapping
    // runs do no harm if the save came before the draw: both stored copies then hold the same
    // background.
    int64_t need = WalkUnder(viewport, x, y, shape, frame, [](uint8_t*, int64_t, int32_t) {});
    if (need > int64_t(buffer_size)) return -1;
    int64_t moved =
        WalkUnder(viewport, x, y, shape, frame, [&](uint8_t* pixels, int64_t at, int32_t n) {
            std::memcpy(pixels, buffer + at, size_t(n));
        });
    if (ViewportIsScreen(viewport)) DIBmarkDirty();
    return int(moved);
}

int GetShapeFrameRect(ScreenRect* rect, int x, int y, const Shape* shape, int frame) {
    if (!shape || !rect) return 0;
    CheckShapeTag(shape);
    RawFrame f;
    if (!FindRawFrame(Raw(shape), frame, &f)) return 0;
    // Both edges belong to the frame: with x = 100, e1 = 4 and e0 = 5 it covers 96 to 105.
    rect->left = int16_t(x - f.e1);
    rect->top = int16_t(y - f.e2);
    rect->right = int16_t(x + f.e0);
    rect->bottom = int16_t(y + f.e3);
    return 0xFFFF;
}

int CountShapeFramePixels(const Shape* shape, int frame) {
    if (!shape || FrameIsNone(frame)) return 0;
    CheckShapeTag(shape);
    RawShape raw = Raw(shape);
    RawFrame f;
    if (!FindRawFrame(raw, frame, &f)) return 0;
    WalkResult walk =
        WalkRuns(raw, f.runs, [](int32_t, int32_t, int32_t, const uint8_t*, uint8_t) {});
    // The sum is of run lengths, not of visible pixels: overlaps count more than once, and
    // transparent literals count too.
    return int(std::min<int64_t>(walk.run_pixels, INT32_MAX));
}

int GetTransformedShapeRect(const Viewport* viewport, int x, int y, const Shape* shape, int frame,
                            int angle, int scale, int, ScreenRect* out) {
    if (!viewport) return 0;
    if (!shape)
        return x >= viewport->left && x <= viewport->right && y >= viewport->top &&
               y <= viewport->bottom;
    CheckShapeTag(shape);
    RawFrame f;
    if (!FindRawFrame(Raw(shape), frame, &f)) return 0;
    const RectTables& t = Tables();
    int d = angle % 360;
    if (d < 0) d += 360;
    int64_t ca = int64_t(t.c[d]) * scale, sa = int64_t(t.s[d]) * scale;
    // Products below 256, those of a zero or negative scale included, become 1, so neither factor
    // vanishes. At angle 0 and scale 256, ca is 255 and sa is 1.
    ca = ca < 256 ? 1 : ca >> 8;
    sa = sa < 256 ? 1 : sa >> 8;
    int64_t w1 = int64_t(f.e0) + f.e1, h1 = int64_t(f.e2) + f.e3;
    // Adding 255 rounds up, which makes up for 255 standing in for a full 256: with w1 = h1 = 9 at
    // angle 0 and scale 256, (2295 + 9 + 255) >> 8 = 9. With x = 100, e1 = 4 and a small e2, left
    // is 100 - 3 - 1 = 96 and right 105.
    int64_t new_width = (ca * w1 + sa * h1 + 255) >> 8;
    int64_t new_height = (sa * w1 + ca * h1 + 255) >> 8;
    int16_t left = int16_t(x - ((ca * f.e1) >> 8) + ((sa * f.e2) >> 8) - ((sa * h1) >> 8) - 1);
    int16_t right = int16_t(left + new_width);
    int16_t top = int16_t(y - (((ca * f.e2) >> 8) + ((sa * f.e1) >> 8)));
    int16_t bottom = int16_t(top + new_height);
    if (right < viewport->left || left > viewport->right || bottom < viewport->top ||
        top > viewport->bottom)
        return 0;
    if (out) *out = ScreenRect{left, top, right, bottom};
    return 1;
}

void PlaceFrameAtCorner(const ScreenRect* rect, int* x, int* y, int corner, const Shape* shape,
                        int frame) {
    if (!rect || corner < 0 || corner > 3) return;
    bool right = corner == 1 || corner == 3, bottom = corner >= 2;
    int cx = right ? rect->right : rect->left;
    int cy = bottom ? rect->bottom : rect->top;
    ScreenRect r;
    // Measures the frame with its hot spot on the corner, then shifts it by the overhang. For
    // rect->left = 10 and a frame reaching 4 to the left, r.left is 6 and x = 20 - 6 = 14, which
    // puts the frame's left edge on 10.
    if (!GetShapeFrameRect(&r, cx, cy, shape, frame)) return;
    if (x) *x = 2 * cx - (right ? r.right : r.left);
    if (y) *y = 2 * cy - (bottom ? r.bottom : r.top);
}

// ---- Glyphs ----

static GlyphCaptureHook s_glyph_hook = nullptr;

void shape_set_glyph_hook(GlyphCaptureHook hook) {
    s_glyph_hook = hook;
}

void DrawGlyph(int character, TextWindow* window, int height, int width, int y) {
    if (!window || !window->font) return;
    const uint8_t* font = window->font;
    int64_t font_bytes = MemBytesAvailable(font);
    if (font_bytes < int64_t(FONT_HEADER_BYTES)) return;
    int c = character & 0xFF;
    // Taken from the font's table, not from the width argument, and applied even when the glyph
    // itself cannot be drawn.
    int advance = font[FONT_WIDTHS_AT + c];
    size_t offset = size_t(font[FONT_OFFSET_LOW_AT + c]) | size_t(font[FONT_OFFSET_HIGH_AT + c])
                                                               << 8;
    uint8_t key_fg = font[2], key_bg = font[3];
    const uint8_t* glyph = font + offset;
    bool inside =
        width > 0 && height > 0 && int64_t(offset) + int64_t(width) * height <= font_bytes;
    Viewport* viewport = window->viewport;
    if (inside && viewport) {
        // Should both keys be the same byte, the background wins because it is set last. The two
        // entries are put back below.
        acGlyphRemap[key_fg] = window->foreground;
        acGlyphRemap[key_bg] = window->background;
        bool on_frame = frameViewport.pixels && viewport->pixels == frameViewport.pixels;
        // Comes before clipping, so the hook gets the whole glyph even when little or nothing of
        // it will show.
        if (ViewportIsScreen(viewport) || on_frame)
            if (s_glyph_hook)
                s_glyph_hook(FindFontNumber(font), c, window->x, y, width, height, glyph, key_fg,
                             key_bg, window->foreground, window->background, on_frame ? 1 : 0);
        McgaBitmap bitmap;
        McgaView view;
        viewport_to_mcga(viewport, &bitmap, &view);
        McgaClip clip;
        if (mcga_clip_test(&view, &clip) == RASTER_DONE) {
            bool mapped = window->foreground != key_fg || window->background != key_bg;
            int64_t stride = int64_t(bitmap.max_x) + 1;
            int64_t column0 = int64_t(window->x) - viewport->left;
            for (int r = 0; r < height; ++r) {
                int64_t row = int64_t(y) + r - viewport->top;
                if (row < clip.top || row > clip.bottom) continue;
                const uint8_t* from = glyph + size_t(r) * size_t(width);
                uint8_t* out = bitmap.data + row * stride;
                int64_t a = std::max<int64_t>(column0, clip.left);
                int64_t e = std::min<int64_t>(column0 + width, int64_t(clip.right) + 1);
                // Without branches: a glyph's pixels are as often clear as set.
                if (mapped) {
                    for (int64_t j = a; j < e; ++j) {
                        // A window colour equal to SHAPE_TRANSPARENT keeps the old pixel, so text
                        // can be drawn without its background.
                        const uint8_t v = acGlyphRemap[from[j - column0]];
                        out[j] = v == SHAPE_TRANSPARENT ? out[j] : v;
                    }
                } else {
                    for (int64_t j = a; j < e; ++j) {
                        const uint8_t v = from[j - column0];
                        out[j] = v == SHAPE_TRANSPARENT ? out[j] : v;
                    }
                }
            }
        }
        acGlyphRemap[key_fg] = key_fg;
        acGlyphRemap[key_bg] = key_bg;
    }
    window->x = int16_t(window->x + advance);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetShapeState() {
    // Converted copies hang on their shapes' tag slots and are not touched here.
    for (int i = 0; i < 256; ++i)
        acGlyphRemap[i] = uint8_t(i);
    std::fill(std::begin(g_work), std::end(g_work), uint8_t{});
    g_work_size = 0;
    std::fill(std::begin(g_scratch), std::end(g_scratch), uint8_t{});
}
