// The canvas itself: buffers, fonts, the backdrop, the shapes, text, the hand-over to the
// presenter and the dumps. The layouts that use them are in lobby_draw.cpp.
#include "coop/lobby_canvas.h"

#include "platform/dumps.h"
#include "platform/presenter.h"
#include "platform/text_face.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The faces in place of the condensed display face and the UI face: DejaVu's.
const char* const kDisplayFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
const char* const kBodyFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const char* const kBodyBoldFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// One entry of the font table: the face paths handed to text_face_open, how many there are, and a
// height that lobby_canvas_prepare multiplies by the canvas unit.
struct FontSpec {
    const char* const* faces;
    int count;
    float height; // in units
};
// The order is that of the FONT_ enum in lobby_draw.cpp, which indexes the opened faces, so the
// two must change together: entry 0 is FONT_TITLE, entry 8 FONT_BUTTON. The size in pixels is cut
// to a whole number: 0.92 at a unit of 20 is 18.4 and opens at 18.
const FontSpec kFonts[LOBBY_FONTS] = {
    {kDisplayFaces, 2, 1.9f},  {kDisplayFaces, 2, 1.32f}, {kDisplayFaces, 2, 1.18f},
    {kDisplayFaces, 2, 1.9f},  {kDisplayFaces, 2, 0.7f},  {kBodyFaces, 1, 0.92f},
    {kBodyBoldFaces, 2, 0.92f}, {kBodyFaces, 1, 0.78f},   {kDisplayFaces, 2, 0.86f},
};

// An exponent below 1 lifts the middle of the range and keeps both ends: 0 stays 0, 128 becomes
// 145, 255 stays 255. Thin glyph edges come out heavier for it.
struct GammaTable {
    uint8_t v[256];
    GammaTable() {
        for (int i = 0; i < 256; ++i)
            v[i] = uint8_t(std::floor(std::pow(double(i) / 255.0, 0.82) * 255.0 + 0.5));
    }
};
// Filled while the program's statics are constructed, so static initialisers in other source files
// can't count on lobby_gamma yet.
const GammaTable kGamma;

// v x 255 / a, capped at 255, for every alpha and byte: the hand-over's division, looked up.
struct StraightTable {
    uint8_t v[256][256];
    StraightTable() {
        // Row 0 is zeros, which avoids a division by 0. In row 128 a byte of 64 gives 16320 / 128
        // = 127; a byte above its alpha would pass 255 and is capped.
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                v[a][c] = a == 0 ? 0 : uint8_t(std::min(255u, c * 255u / a));
    }
};
const StraightTable kStraight;

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Runs once per prepare because of the exp and sqrt at each pixel; a page then starts as a plain
// copy of this buffer. Bytes are blue, green, red, alpha, premultiplied like the drawing buffer.
void MakeBackdrop(LobbyCanvas* c) {
    const int w = c->width, h = c->height;
    const float hw = float(w) / 2.0f, hh = float(h) / 2.0f;
    uint8_t* out = c->backdrop.data();
    for (int y = 0; y < h; ++y) {
        const float py = float(y) + 0.5f;
        const float ny = (py - hh) / hh;
        // The glow is centred 2% down from the top and falls off over 42% of the height, and over
        // 38% of the width in the line for gx.
        const float gy = (py - 0.02f * float(h)) / (0.42f * float(h));
        for (int x = 0; x < w; ++x, out += 4) {
            const float px = float(x) + 0.5f;
            const float nx = (px - hw) / hw;
            // The opacity: 0.8 in the middle, rising to about 0.94 in the corners, where the
            // distance is sqrt(1.7) = 1.3.
            const float s =
                0.8f + 0.14f * lobby_smoothstep(0.35f, 1.35f, std::sqrt(0.7f * nx * nx + ny * ny));
            const float gx = (px - hw) / (0.38f * float(w));
            const float g = 0.16f * std::exp(-gx * gx - gy * gy);
            // The factor s premultiplies the colour. With g at most 0.16 the blue reaches 242 x
            // 0.16 + 13 = 51.7 before it, so no byte can exceed its alpha.
            out[0] = uint8_t(s * (242.0f * g + 13.0f));
            out[1] = uint8_t(s * (133.0f * g + 6.0f));
            out[2] = uint8_t(s * (58.0f * g + 3.0f));
            out[3] = uint8_t(255.0f * s);
        }
    }
}

} // namespace

// Gives 0 up to a, 1 from b on and an S-curve between: from 0 to 1, 0.25 gives 0.0625 x 2.5 =
// 0.156. The two ends must differ, as their difference is the divisor.
float lobby_smoothstep(float a, float b, float v) {
    const float t = Clamp01((v - a) / (b - a));
    return t * t * (3.0f - 2.0f * t);
}

uint8_t lobby_gamma(uint8_t value) {
    return kGamma.v[value];
}

// One unit is 1/54 of the height, 20 pixels at 1080 before the limits apply. Layouts and font
// sizes both scale by it.
float lobby_canvas_unit(int height) {
    return std::clamp(float(height) / 54.0f, LOBBY_UNIT_MIN, LOBBY_UNIT_MAX);
}

// Also the clean-up for a prepare that fails half way, so it runs on canvases with some fonts
// unopened. Emptying the pixels is what marks a canvas as unprepared: prepare, present and the
// overlays test for that.
void lobby_canvas_free(LobbyCanvas* canvas) {
    if (!canvas) return;
    for (TextFace*& f : canvas->fonts) {
        text_face_close(f);
        f = nullptr;
    }
    canvas->pixels = {};
    canvas->output = {};
    canvas->backdrop = {};
    canvas->width = canvas->height = 0;
    canvas->unit = 0.0f;
    canvas->clip_top = canvas->clip_bottom = 0;
    canvas->draws = 0;
}

// Returns 1 with the canvas ready, or 0 with it freed. Calling it before each drawing costs
// little: an unchanged size returns at once and leaves the pixels as they were. The size is
// checked after the old canvas is freed, so a bad size drops that too.
int lobby_canvas_prepare(LobbyCanvas* canvas, int width, int height) {
    if (!canvas) return 0;
    if (canvas->width == width && canvas->height == height && !canvas->pixels.empty()) return 1;
    lobby_canvas_free(canvas);
    if (width <= 0 || height <= 0 || width > LOBBY_CANVAS_LIMIT || height > LOBBY_CANVAS_LIMIT)
        return 0;
    // Widened before multiplying, so the product isn't computed in int.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // An allocation that throws becomes a plain 0 for the caller, and buffers already assigned are
    // emptied again.
    try {
        canvas->pixels.assign(bytes, 0);
        canvas->output.assign(bytes, 0);
        canvas->backdrop.assign(bytes, 0);
    } catch (...) {
        lobby_canvas_free(canvas);
        return 0;
    }
    canvas->width = width;
    canvas->height = height;
    canvas->unit = lobby_canvas_unit(height);
    canvas->clip_top = 0;
    canvas->clip_bottom = height;
    // The fonts depend on the unit, hence on the height, which is why a new size opens them again.
    // One font that fails undoes the whole canvas, so drawing code can count on a full set.
    for (int i = 0; i < LOBBY_FONTS; ++i) {
        canvas->fonts[i] = text_face_open(kFonts[i].faces, kFonts[i].count,
                                          int(kFonts[i].height * canvas->unit));
        if (!canvas->fonts[i]) {
            std::fprintf(stderr, "lobby: can't open the font %s\n", kFonts[i].faces[0]);
            lobby_canvas_free(canvas);
            return 0;
        }
    }
    // Comes last: it reads the width, height and buffer set above, and a failed font would waste
    // the work.
    MakeBackdrop(canvas);
    return 1;
}

// Undoes the premultiplication for the presenter. Opaque pixels are copied, transparent ones
// cleared, and the rest looked up by alpha: at alpha 51 a byte of 10 becomes 50.
void lobby_unpremultiply(const uint8_t in[4], uint8_t out[4]) {
    const unsigned a = in[3];
    if (a == 255) {
        std::memcpy(out, in, 4);
        return;
    }
    if (a == 0) {
        std::memset(out, 0, 4);
        return;
    }
    const uint8_t* row = kStraight.v[a];
    out[0] = row[in[0]];
    out[1] = row[in[1]];
    out[2] = row[in[2]];
    out[3] = uint8_t(a);
}

// Converts into the separate output buffer, so the drawing buffer stays premultiplied and can be
// dumped or drawn on further. Does nothing on an unprepared canvas.
void lobby_canvas_present(LobbyCanvas* canvas) {
    if (!canvas || canvas->pixels.empty()) return;
    const size_t n = canvas->pixels.size();
    const uint8_t* in = canvas->pixels.data();
    uint8_t* out = canvas->output.data();
    for (size_t i = 0; i < n; i += 4)
        lobby_unpremultiply(in + i, out + i);
    present_show_overlay(out, canvas->width, canvas->height);
}

// The 24-bit format has no alpha, so the picture is laid over a dark vertical gradient. Returns 0
// without a canvas or path, otherwise the result of the write.
int lobby_canvas_write_bmp(const LobbyCanvas* canvas, const char* path) {
    if (!canvas || canvas->pixels.empty() || !path) return 0;
    const int w = canvas->width, h = canvas->height;
    size_t row_bytes = 0;
    std::vector<uint8_t> file = dump_bmp24_top_down(w, h, &row_bytes);
    for (int y = 0; y < h; ++y) {
        // Runs from 0 in the top row to 29 in the bottom one, lightening the background downwards.
        const int k = y * 30 / h;
        const int back[3] = {44 + k, 34 + k, 28 + k}; // B, G, R
        const uint8_t* in = &canvas->pixels[size_t(y) * size_t(w) * 4];
        // A BMP's pixels start after its 14-byte file header and 40-byte info header. Rows are
        // stepped by row_bytes, since the format pads them to a multiple of four.
        uint8_t* out = &file[54 + size_t(y) * row_bytes];
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            // The colour is premultiplied already, so just the background is scaled: blue 64 at
            // alpha 128 over 44 gives 64 + 44 x 127 / 255 = 85.
            const int keep = 255 - in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::min(255, in[c] + back[c] * keep / 255));
        }
    }
    return dump_write_bytes(path, file);
}

// The environment variable holds a path prefix; unset or empty means no dumps. A path too long for
// the buffer is skipped, not written under a cut name.
void lobby_canvas_dump(const LobbyCanvas* canvas, const char* name) {
    const char* prefix = std::getenv("SR1_PRISM_LOBBY_DUMP");
    if (!prefix || !*prefix) return;
    char path[1024];
    if (std::snprintf(path, sizeof path, "%s-%s.bmp", prefix, name) >= int(sizeof path)) return;
    lobby_canvas_write_bmp(canvas, path);
}

// ---- Pixels and shapes ----

void lobby_blend_pixel(uint8_t pixel[4], float coverage, LobbyColour colour) {
    // Coverage here runs 0..255, unlike the 0..1 of the shape functions. With the colour's alpha
    // it makes the weight b: full coverage at alpha 128 is 128, and white then turns a clear pixel
    // into four bytes of 128. A weight below 1 leaves the pixel alone.
    const float b = coverage * float(colour.a) / 255.0f;
    if (b < 1.0f) return;
    const float keep = 255.0f - b;
    pixel[0] = uint8_t((b * float(colour.b) + float(pixel[0]) * keep) / 255.0f);
    pixel[1] = uint8_t((b * float(colour.g) + float(pixel[1]) * keep) / 255.0f);
    pixel[2] = uint8_t((b * float(colour.r) + float(pixel[2]) * keep) / 255.0f);
    pixel[3] = uint8_t(b + float(pixel[3]) * keep / 255.0f);
}

// Negative inside, 0 on the edge, positive outside. Taking absolute offsets from the centre folds
// the four corners into one. For a 100 x 40 box of radius 10 the centre gives max(-40, -10) - 10 =
// -20, the way to the nearest edge.
float lobby_round_box_distance(float px, float py, const LobbyRect& box, float radius) {
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    const float qx = std::fabs(px - cx) - (box.width() / 2.0f - radius);
    const float qy = std::fabs(py - cy) - (box.height() / 2.0f - radius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

LobbyColour lobby_mix(LobbyColour a, LobbyColour b, float t) {
    t = Clamp01(t);
    auto m = [t](uint8_t x, uint8_t y) {
        return uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Replaces the colour's own alpha instead of scaling it: 0.5 gives 128 whatever the alpha was.
LobbyColour lobby_alpha(LobbyColour c, float alpha) {
    return {c.r, c.g, c.b, uint8_t(std::lround(Clamp01(alpha) * 255.0f))};
}

namespace {

// A run of pixels of one coverage in one colour. Fully covered, the weight is the colour's
// alpha, a whole number: the blend in integers gives the pixel blend's bytes. Otherwise each
// byte's blend depends on the byte alone, and a long run looks them up in tables made with the
// pixel blend itself.
void BlendRun(uint8_t* p, int count, float coverage, LobbyColour colour) {
    if (count <= 0 || colour.a == 0) return;
    if (coverage >= 1.0f) {
        const uint32_t b = colour.a, keep = 255 - b;
        const uint32_t add[4] = {b * colour.b, b * colour.g, b * colour.r, b * 255};
        // x / 255 for x up to 65025 (255 x 255), without the division.
        auto div255 = [](uint32_t x) { return uint8_t((x + 1 + (x >> 8)) >> 8); };
        // The two products add up to at most 255 x 255, the limit div255 is good for. White at
        // alpha 128 on a 0 byte: (32640 + 1 + 127) >> 8 = 128.
        for (int i = 0; i < count * 4; i += 4)
            for (int k = 0; k < 4; ++k)
                p[i + k] = div255(add[k] + p[i + k] * keep);
        return;
    }
    const float weight = coverage * 255.0f;
    // The pixel blend's own cut-off, tested once for the whole run.
    if (weight * float(colour.a) / 255.0f < 1.0f) return;
    // Filling the tables takes 256 pixel blends, which a shorter run wouldn't earn back.
    if (count < 512) {
        for (int i = 0; i < count; ++i, p += 4)
            lobby_blend_pixel(p, weight, colour);
        return;
    }
    uint8_t table[4][256];
    // A trial pixel carries v in all four bytes, so one blend yields the result for v in each
    // channel.
    for (int v = 0; v < 256; ++v) {
        uint8_t pixel[4] = {uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)};
        lobby_blend_pixel(pixel, weight, colour);
        for (int k = 0; k < 4; ++k)
            table[k][v] = pixel[k];
    }
    for (int i = 0; i < count; ++i, p += 4) {
        p[0] = table[0][p[0]];
        p[1] = table[1][p[1]];
        p[2] = table[2][p[2]];
        p[3] = table[3][p[3]];
    }
}

// Where a row of a rounded box has one coverage: the pixels whose distance is the same (beside
// the corners, where the distance is the row's alone) or saturated (at most `saturated`, deep
// inside, where the coverage no longer changes). Most pixels of a big panel and its glow lie
// there, and the shape's arithmetic runs once for the run instead of once a pixel.
struct RowRun {
    int x0 = 0, x1 = 0; // pixels [x0, x1)
};
RowRun EvenRun(const LobbyRect& box, float radius, float saturated, float py) {
    const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const float hw = box.width() / 2, hh = box.height() / 2;
    const float dy = std::fabs(py - cy);
    float a = 0, b = 0;
    // A row through the corners. Between the corner centres the horizontal offset adds nothing, so
    // the distance is dy - hh all along.
    if (dy > hh - radius) {
        a = cx - hw + radius;
        b = cx + hw - radius;
    } else if (dy - hh <= saturated) {
        // The saturated distance is zero or negative, so subtracting it moves the left end
        // inwards: -0.5 starts the run half a pixel inside the box.
        a = box.left - saturated;
        b = box.right + saturated;
    } else {
        // Close to a straight top or bottom edge: that edge is the nearest, at dy - hh, until a
        // side comes closer than hh - dy.
        a = cx - hw + (hh - dy);
        b = cx + hw - (hh - dy);
    }
    RowRun run;
    // Takes the pixels whose centres lie in a..b: 10 to 20 gives 10 up to but not including 20,
    // centres 10.5 to 19.5.
    run.x0 = int(std::ceil(a - 0.5f));
    run.x1 = int(std::floor(b - 0.5f)) + 1;
    return run;
}

// Runs `coverage` (0..1) at the centre of every pixel of the box grown by the margin, within the
// canvas and its clip rows, and blends the colour `colour_of` gives the row. With `even` (a
// rounded box's radius and saturated distance) the row's even run is blended at the coverage of
// its middle pixel.
struct Even {
    bool on = false;
    LobbyRect box{};
    float radius = 0, saturated = 0;
};
template <class Coverage, class ColourOf>
void ShadeRows(LobbyCanvas* c, LobbyRect box, float margin, Coverage coverage, ColourOf colour_of,
               const Even& even) {
    // The canvas and clip limits are applied here once, so the loops below can write without
    // testing each pixel.
    const int x0 = std::max(0, int(std::floor(box.left - margin)));
    const int x1 = std::min(c->width, int(std::ceil(box.right + margin)));
    const int y0 = std::max(c->clip_top, int(std::floor(box.top - margin)));
    const int y1 = std::min(c->clip_bottom, int(std::ceil(box.bottom + margin)));
    for (int y = y0; y < y1; ++y) {
        const float py = float(y) + 0.5f;
        const LobbyColour colour = colour_of(py);
        if (colour.a == 0) continue;
        int s0 = x0, s1 = x0;
        if (even.on) {
            const RowRun run = EvenRun(even.box, even.radius, even.saturated, py);
            // A run outside the visible columns shrinks to nothing, and s1 never falls below s0.
            // The left part, the run and the right part then cover each pixel once, which matters
            // because a second blend would darken or lighten it again.
            s0 = std::clamp(run.x0, x0, x1);
            s1 = std::clamp(run.x1, s0, x1);
        }
        uint8_t* row = &c->pixels[(size_t(y) * size_t(c->width)) * 4];
        auto each = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                const float cov = coverage(float(x) + 0.5f, py);
                if (cov <= 0.0f) continue;
                lobby_blend_pixel(row + size_t(x) * 4, std::min(cov, 1.0f) * 255.0f, colour);
            }
        };
        each(x0, s0);
        if (s1 > s0) {
            const float cov = coverage(float(s0 + s1) / 2.0f, py);
            if (cov > 0.0f) BlendRun(row + size_t(s0) * 4, s1 - s0, std::min(cov, 1.0f), colour);
        }
        each(std::max(s0, s1), x1);
    }
}

// For shapes without an even run, such as lines, triangles and broken rings: each pixel is
// measured.
template <class Coverage, class ColourOf>
void Shade(LobbyCanvas* c, LobbyRect box, float margin, Coverage coverage, ColourOf colour_of) {
    ShadeRows(c, box, margin, coverage, colour_of, Even{});
}

Even EvenOf(const LobbyRect& box, float radius, float saturated) {
    Even e;
    e.on = true;
    e.box = box;
    e.radius = radius;
    e.saturated = saturated;
    return e;
}

auto Flat(LobbyColour colour) {
    return [colour](float) { return colour; };
}

// A radius above half the shorter side would make the corners overlap: 30 on a 100 x 40 box
// becomes 20. Callers can so ask for more than fits.
float LimitRadius(const LobbyRect& box, float radius) {
    return std::max(0.0f, std::min({radius, box.width() / 2.0f, box.height() / 2.0f}));
}

// The nearest point is the projection held to the segment, which is what rounds the ends of a
// line. With both ends equal, t is 0 and it is the distance to that point.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
    t = Clamp01(t);
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

// Coverage falls from 1 half a pixel inside the edge to 0 half a pixel outside, a one-pixel ramp.
// That is why the margin is 1 and the saturated distance -0.5.
void canvas_fill(LobbyCanvas* c, LobbyRect box, float radius, LobbyColour colour) {
    radius = LimitRadius(box, radius);
    ShadeRows(
        c, box, 1.0f,
        [&](float x, float y) { return Clamp01(0.5f - lobby_round_box_distance(x, y, box, radius)); },
        Flat(colour), EvenOf(box, radius, -0.5f));
}

void canvas_fill_gradient(LobbyCanvas* c, LobbyRect box, float radius, LobbyColour top,
                          LobbyColour bottom) {
    radius = LimitRadius(box, radius);
    // At least 1, so a box without height doesn't divide by 0.
    const float h = std::max(1.0f, box.height());
    ShadeRows(
        c, box, 1.0f,
        [&](float x, float y) { return Clamp01(0.5f - lobby_round_box_distance(x, y, box, radius)); },
        [&](float y) { return lobby_mix(top, bottom, (y - box.top) / h); },
        EvenOf(box, radius, -0.5f));
}

// The band lies inside the box, between its edge and `width` in. Beyond width + 1 inside, the
// coverage is 0 and the even run skips it. Dashes vary along a row, so they turn the run off.
void canvas_outline(LobbyCanvas* c, LobbyRect box, float radius, float width, LobbyColour colour,
                    float dash) {
    radius = LimitRadius(box, radius);
    ShadeRows(
        c, box, width + 1.0f,
        [&](float x, float y) {
            const float d = lobby_round_box_distance(x, y, box, radius);
            const float cov = Clamp01(0.5f - (std::fabs(d + width / 2.0f) - width / 2.0f));
            if (cov <= 0.0f || dash <= 0.0f) return cov;
            const float near_x = std::min(x - box.left, box.right - x);
            const float near_y = std::min(y - box.top, box.bottom - y);
            // Near the top or bottom edge the dash is counted from the left, near a side from the
            // top. With a dash of 5, 0 to 5 is painted and 5 to 10 left open.
            const float along = near_y < near_x ? x - box.left : y - box.top;
            return std::fmod(std::max(0.0f, along), 2.0f * dash) < dash ? cov : 0.0f;
        },
        Flat(colour), dash > 0.0f ? Even{} : EvenOf(box, radius, -(width + 1.0f)));
}

// Full strength from 0.4 x blur inside the box, fading to nothing at `blur` outside; on the edge
// itself about 0.8 is left.
void canvas_glow(LobbyCanvas* c, LobbyRect box, float radius, float blur, LobbyColour colour) {
    radius = LimitRadius(box, radius);
    ShadeRows(
        c, box, blur + 1.0f,
        [&](float x, float y) {
            const float d = lobby_round_box_distance(x, y, box, radius);
            const float cov = 1.0f - lobby_smoothstep(-0.4f * blur, blur, d);
            return cov > 0.004f ? cov : 0.0f;
        },
        Flat(colour), EvenOf(box, radius, -0.4f * blur));
}

void canvas_disc(LobbyCanvas* c, float cx, float cy, float radius, LobbyColour colour) {
    canvas_fill(c, {cx - radius, cy - radius, cx + radius, cy + radius}, radius, colour);
}

// The band lies within `radius`, as it is a box outline. The dashed ring and the spinner centre
// theirs on the radius instead.
void canvas_ring(LobbyCanvas* c, float cx, float cy, float radius, float width,
                 LobbyColour colour) {
    canvas_outline(c, {cx - radius, cy - radius, cx + radius, cy + radius}, radius, width, colour,
                   0.0f);
}

namespace {

// A ring's coverage at a pixel: of its band `width` wide about the circle.
float RingCoverage(float dx, float dy, float radius, float width) {
    return Clamp01(0.5f - (std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - width / 2.0f));
}

} // namespace

void canvas_dashed_ring(LobbyCanvas* c, float cx, float cy, float radius, float width,
                        LobbyColour colour, int dashes) {
    // Half the steps are gaps: 8 dashes make 16 sectors of 22.5 degrees, the even ones painted.
    // The minimum of 2 keeps the divisor above 0.
    const float step = 6.2831853f / float(std::max(2, dashes * 2));
    Shade(
        c, {cx - radius, cy - radius, cx + radius, cy + radius}, width + 1.0f,
        [&](float x, float y) {
            const float dx = x - cx, dy = y - cy;
            const float cov = RingCoverage(dx, dy, radius, width);
            if (cov <= 0.0f) return 0.0f;
            const float angle = std::atan2(dy, dx) + 3.1415927f;
            return int(angle / step) % 2 == 0 ? cov : 0.0f;
        },
        Flat(colour));
}

void canvas_line(LobbyCanvas* c, float ax, float ay, float bx, float by, float width,
                 LobbyColour colour) {
    const LobbyRect box = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    Shade(
        c, box, width + 1.0f,
        [&](float x, float y) {
            return Clamp01(0.5f - (SegmentDistance(x, y, ax, ay, bx, by) - width / 2.0f));
        },
        Flat(colour));
}

void canvas_triangle(LobbyCanvas* c, const float (&p)[6], LobbyColour colour) {
    // Twice the signed area. Its sign tells the winding, so the corners may come in either order;
    // a triangle with no area is skipped.
    const float area = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
    if (area == 0.0f) return;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const LobbyRect box = {std::min({p[0], p[2], p[4]}), std::min({p[1], p[3], p[5]}),
                           std::max({p[0], p[2], p[4]}), std::max({p[1], p[3], p[5]})};
    Shade(
        c, box, 1.0f,
        [&](float x, float y) {
            float worst = -1e9f;
            for (int e = 0; e < 3; ++e) {
                const float ax = p[2 * e], ay = p[2 * e + 1];
                const float bx = p[(2 * e + 2) % 6], by = p[(2 * e + 3) % 6];
                const float ex = bx - ax, ey = by - ay;
                const float len = std::sqrt(ex * ex + ey * ey);
                if (len == 0.0f) continue;
                // Outward distance: positive outside the edge for either winding.
                const float d = -sign * (ex * (y - ay) - ey * (x - ax)) / len;
                // A pixel is inside if it is inside all three edges, so the largest outward
                // distance decides.
                worst = std::max(worst, d);
            }
            return Clamp01(0.5f - worst);
        },
        Flat(colour));
}

void canvas_spinner(LobbyCanvas* c, float cx, float cy, float radius, float width,
                    LobbyColour colour, uint32_t now_ms) {
    const float two_pi = 6.2831853f;
    // The remainder is taken before the conversion to float, which would lose milliseconds on a
    // large clock value.
    const float head = two_pi * float(now_ms % 1000) / 1000.0f;
    Shade(
        c, {cx - radius, cy - radius, cx + radius, cy + radius}, width + 1.0f,
        [&](float x, float y) {
            const float dx = x - cx, dy = y - cy;
            const float ring = RingCoverage(dx, dy, radius, width);
            if (ring <= 0.0f) return 0.0f;
            // How far the pixel trails the head, brought into 0..2 pi as fmod keeps the sign. The
            // tail fades with the square: half a turn behind gives 0.12 + 0.88 x 0.25 = 0.34.
            float behind = std::fmod(head - std::atan2(dy, dx), two_pi);
            if (behind < 0.0f) behind += two_pi;
            const float k = 1.0f - behind / two_pi;
            return ring * (0.12f + 0.88f * k * k);
        },
        Flat(colour));
}

// ---- Text ----

namespace {

struct TextPlot {
    LobbyCanvas* canvas;
    LobbyColour colour;
    int x0, x1; // columns the text is kept to
};

// Called by text_face_draw for the glyphs of a line, with canvas_text's plot as context. It clips
// rows and columns itself and passes the glyph's coverage through the gamma table before blending.
void PlotGlyph(void* context, const TextGlyph& glyph) {
    const TextPlot& t = *static_cast<const TextPlot*>(context);
    LobbyCanvas* c = t.canvas;
    for (int row = 0; row < glyph.rows; ++row) {
        const int y = glyph.top + row;
        if (y < c->clip_top || y >= c->clip_bottom) continue;
        const uint8_t* cover = glyph.coverage + size_t(row) * size_t(glyph.pitch);
        for (int col = 0; col < glyph.columns; ++col) {
            const int x = glyph.left + col;
            if (x < t.x0 || x >= t.x1 || cover[col] == 0) continue;
            lobby_blend_pixel(&c->pixels[(size_t(y) * size_t(c->width) + size_t(x)) * 4],
                              float(kGamma.v[cover[col]]), t.colour);
        }
    }
}

} // namespace

float canvas_text_width(LobbyCanvas* c, int font, const std::string& text, float spacing) {
    return text_face_width(c->fonts[font], text, spacing);
}

float canvas_text(LobbyCanvas* c, int font, const std::string& text, float x, float y,
                  LobbyAlign align, LobbyColour colour, float spacing, float max_width) {
    TextFace* face = c->fonts[font];
    if (!face || text.empty()) return 0.0f;
    const std::string line =
        max_width > 0.0f ? text_face_fit(face, text, max_width, spacing) : text;
    // Measured after the cut, so a shortened line is still centred or right-aligned by what is
    // drawn.
    const float width = text_face_width(face, line, spacing);
    const float left = align == LOBBY_LEFT     ? x
                       : align == LOBBY_CENTRE ? x - width / 2.0f
                                               : x - width;
    const int ascender = text_face_ascender(face), descender = text_face_descender(face);
    // Ascender and descender together are centred on y, then the ascender leads down to the
    // baseline: 15 and 5 at y 100 give 90 + 15 = 105. The letters used don't matter, so lines on
    // one y align.
    const int baseline = int(std::lround(y - float(ascender + descender) / 2.0f)) + ascender;
    // Two spare pixels on either side leave room for glyphs that lean out of their advance.
    TextPlot plot = {c, colour, std::max(0, int(std::floor(left)) - 2),
                     std::min(c->width, int(std::ceil(left + width)) + 2)};
    text_face_draw(face, line, left, baseline, spacing, PlotGlyph, &plot);
    return width;
}

float canvas_text_wrapped(LobbyCanvas* c, int font, const std::string& text, LobbyRect box,
                          LobbyColour colour) {
    TextFace* face = c->fonts[font];
    if (!face) return 0.0f;
    const float line_h = float(text_face_line_height(face));
    float y = box.top + line_h / 2.0f;
    std::string line;
    size_t at = 0;
    // A line starting below the box isn't drawn but still moves y on, so the returned height is
    // what the whole text would need.
    auto flush = [&] {
        if (!line.empty() && y - line_h / 2.0f < box.bottom)
            canvas_text(c, font, line, box.left, y, LOBBY_LEFT, colour, 0.0f, box.width());
        line.clear();
        y += line_h;
    };
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string tried = line.empty() ? word : line + " " + word;
        // A word wider than the box gets a line to itself, which canvas_text then shortens to the
        // box.
        if (!line.empty() && text_face_width(face, tried) > box.width())
            flush(), line = word;
        else
            line = tried;
        at = end + 1;
    }
    if (!line.empty()) flush();
    return y - line_h / 2.0f - box.top;
}
