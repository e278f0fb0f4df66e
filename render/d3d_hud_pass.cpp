/*
 * Turns each queued HUD entry into six vertices on the CPU, shifts the ones that sit on the
 * cockpit plate with the bob, and sends the whole batch to the GPU as triangles. Glyph vertices
 * carry atlas coordinates and a zero shape; lines and rings use the same slots for pixel distances
 * from their centre and for their stroke. The queue, the atlas cap height and the bob flag all
 * come from g_d3d, so entries must be queued before the draw.
 */
#include "render/d3d_hud_pass.h"

#include "render/d3d_pipelines.h"
#include "render/gpu.h"
#include "render/hud_atlas.h"
#include "render/render_services.h"

#include <cmath>
#include <cstdlib>

namespace {

float g_glow = -1; // game pixels; < 0 until read

struct Corner {
    float x, y, u, v;
};

void put(float* out, const Corner& c, uint32_t colour, const float shape[4], float rx, float ry) {
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.u;
    out[3] = c.v;
    // Colour is packed with red in bits 16 to 23, so 0xFF8000 becomes 1, 0.502, 0; bits above 23
    // are ignored and alpha is fixed at 1.
    out[4] = float(colour >> 16 & 0xFF) / 255.0f;
    out[5] = float(colour >> 8 & 0xFF) / 255.0f;
    out[6] = float(colour & 0xFF) / 255.0f;
    out[7] = 1.0f;
    for (int i = 0; i < 4; ++i)
        out[8 + i] = shape[i];
    out[12] = rx;
    out[13] = ry;
}

// Two triangles from the corners top-left, top-right, bottom-left, bottom-right.
void quad(const Corner c[4], uint32_t colour, const float shape[4], float rx, float ry,
          float* out) {
    // Both triangles share the diagonal from corner 1 to corner 2 and wind the same way round.
    static constexpr int kOrder[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i)
        put(out + i * HUD_VERTEX_FLOATS, c[kOrder[i]], colour, shape, rx, ry);
}

// The point in the game frame an entry hangs on, for the cockpit bob.
void anchor(const HudTextEntry& e, float* x, float* y) {
    // The y of a glyph is its baseline, so its anchor lies half its height above that; a line
    // hangs on its middle, a ring on its centre.
    if (e.kind == HUD_LINE) {
        *x = (e.x0 + e.x1) / 2;
        *y = (e.y0 + e.y1) / 2;
    } else if (e.kind == HUD_RING) {
        *x = e.x;
        *y = e.y;
    } else {
        *x = e.x;
        *y = e.y - e.height / 2;
    }
}

// The mask is tested at the anchor alone, so an entry moves or stands still as a whole even when
// it straddles the edge of the plate.
bool bobs(const HudTextEntry& e) {
    if (!g_d3d.bob_active) return false;
    float x = 0, y = 0;
    anchor(e, &x, &y);
    // Keeps the index inside the 320 x 200 mask; the negated form also turns away NaN coordinates.
    // The last valid index is 199 * 320 + 319 = 63999.
    if (!(x >= 0 && x < 320 && y >= 0 && y < 200)) return false;
    return cockpit_plate_mask()[int(y) * 320 + int(x)] != 0;
}

} // namespace

float d3d_hud_glow() {
    if (g_glow < 0) {
        const char* value = std::getenv("SR1_PRISM_HUD_GLOW");
        g_glow = value ? float(std::atof(value)) : 0.8f;
        // A negative setting becomes 0 because a negative g_glow means "not read yet" and would
        // have the environment read again at each call.
        if (g_glow < 0) g_glow = 0;
    }
    return g_glow;
}

void d3d_hud_vertices(const HudTextEntry& e, const D3dFrameRect& f, int W, int H,
                      float out[6 * HUD_VERTEX_FLOATS]) {
    const float sx = float(f.w) / 320.0f, sy = float(f.h) / 200.0f;
    if (e.kind == HUD_GLYPH) {
        const FrameToNdc m = d3d_frame_to_ndc(f.x, f.top, f.w, f.h, W, H);
        // Codes below HUD_FIRST_CODE would give a negative cell; d3d_hud_add_glyph lets through 33
        // to 126.
        const int c = int(e.code) - HUD_FIRST_CODE;
        const float u = float(HUD_CELL_WIDTH * (c % HUD_CELL_COLUMNS)) / HUD_ATLAS_WIDTH;
        const float v = float(HUD_CELL_HEIGHT * (c / HUD_CELL_COLUMNS)) / HUD_ATLAS_HEIGHT;
        const float du = float(HUD_CELL_WIDTH) / HUD_ATLAS_WIDTH;
        const float dv = float(HUD_CELL_HEIGHT) / HUD_ATLAS_HEIGHT;
        const float cap = g_d3d.hud_cap_height > 0 ? g_d3d.hud_cap_height : float(HUD_BASELINE);
        // Game pixels per atlas pixel: with a cap of 40 atlas pixels and a height of 8, o is 0.2.
        const float o = e.height / cap;
        // Places column 32 of the cell on e.x and its baseline row on e.y; with o = 0.2 the quad
        // starts 6.4 game pixels left of e.x.
        const float left = e.x - 32 * o, top = e.y - float(HUD_BASELINE) * o;
        const float right = left + HUD_CELL_WIDTH * o, bottom = top + HUD_CELL_HEIGHT * o;
        const float l = left * m.scale_x + m.offset_x, r = right * m.scale_x + m.offset_x;
        const float t = top * m.scale_y + m.offset_y, b = bottom * m.scale_y + m.offset_y;
        const Corner corners[4] = {{l, t, u, v}, {r, t, u + du, v}, {l, b, u, v + dv},
                                   {r, b, u + du, v + dv}};
        const float shape[4] = {0, 0, 0, 0};
        quad(corners, e.colour, shape, 0, 0, out);
        return;
    }
    const float glow = d3d_hud_glow() * sy;
    // Half the stroke in window pixels. Glow and stroke both scale by sy alone, so a line is
    // equally thick in every direction.
    const float d = e.width * 0.5f * sy;
    // The quad must reach past the stroke and its glow or the fade is cut off. With glow 0.8,
    // width 1 and sy 4 this is 8 + 2 + 1 = 11 pixels.
    const float margin = 2.5f * glow + d + 1;
    float cx = 0, cy = 0, tx = 1, ty = 0, along = 0, across = 0, half = 0, rx = 0, ry = 0;
    if (e.kind == HUD_LINE) {
        const float ax = e.x0 * sx + float(f.x), ay = e.y0 * sy + float(f.top);
        const float bx = e.x1 * sx + float(f.x), by = e.y1 * sy + float(f.top);
        const float length = std::hypot(bx - ax, by - ay);
        // A line with almost no length keeps the default direction (1, 0), which avoids dividing
        // by zero and still gives a valid quad.
        if (length > 0.001f) {
            tx = (bx - ax) / length;
            ty = (by - ay) / length;
        }
        cx = (ax + bx) / 2;
        cy = (ay + by) / 2;
        half = length / 2;
        along = margin + half;
        across = margin;
    } else {
        cx = e.x * sx + float(f.x);
        cy = e.y * sy + float(f.top);
        rx = e.size * sx;
        ry = e.size * sy;
        along = margin + rx;
        across = margin + ry;
    }
    Corner corners[4];
    static constexpr float kSigns[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        const float a = kSigns[i][0] * along, n = kSigns[i][1] * across;
        // Turns the corner from the line's own axes, (tx, ty) along and (-ty, tx) across, into
        // window pixels. The unturned a and n travel as texture coordinates, so they interpolate
        // to the distance from the centre.
        const float px = cx + a * tx - n * ty, py = cy + a * ty + n * tx;
        // Window y grows downwards and clip y upwards, hence the flipped sign; in a window 1280
        // wide, px = 320 gives x = -0.5.
        corners[i] = {2 * px / float(W) - 1, 1 - 2 * py / float(H), a, n};
    }
    const float shape[4] = {float(e.kind), d, glow, half};
    quad(corners, e.colour, shape, rx, ry, out);
}

void d3d_draw_hud_text(const D3dFrameRect& frame) {
    D3dRenderer& r = g_d3d;
    if (r.hud_count <= 0 || !r.hud_pipeline || !r.hud_vertices || !r.hud_atlas) return;
    static float vertices[D3D_HUD_QUEUE_SIZE * 6 * HUD_VERTEX_FLOATS];
    const int W = int(r.width), H = int(r.height);
    const int count = r.hud_count < D3D_HUD_QUEUE_SIZE ? r.hud_count : D3D_HUD_QUEUE_SIZE;
    for (int i = 0; i < count; ++i) {
        float* v = vertices + size_t(i) * 6 * HUD_VERTEX_FLOATS;
        // Lines and rings that follow the 3D view would move with it between game frames; each
        // recorded frame is a game frame for now, so they stand where they were queued.
        d3d_hud_vertices(r.hud[i], frame, W, H, v);
        // The bob works on finished clip positions, so it has to follow d3d_hud_vertices; all six
        // vertices of the entry are passed through it.
        if (bobs(r.hud[i]))
            for (int k = 0; k < 6; ++k)
                d3d_bob_point(&v[k * HUD_VERTEX_FLOATS], &v[k * HUD_VERTEX_FLOATS + 1]);
    }
    // Uploads just the part of the array that was filled for this frame.
    const size_t bytes = size_t(count) * 6 * HUD_VERTEX_FLOATS * sizeof(float);
    if (!d3d_check(gpu_write_buffer(r.hud_vertices, 0, vertices, bytes), "map HUD text vertices"))
        return;
    if (d3d_set_pipeline(r.hud_pipeline) != GpuStatus::ok) return;
    if (d3d_set_srv(0, r.hud_atlas) != GpuStatus::ok) return;
    gpu_draw(GpuTopology::triangles, uint32_t(count) * 6, 0, 1, r.hud_vertices);
}
