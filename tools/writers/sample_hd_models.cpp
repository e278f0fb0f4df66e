// The sample pack's ship models, drawn here from boxes and wedges: a dart-winged fighter for each
// fighter type of the sample flights and a long hull with a bridge tower for each capital ship,
// in the type's own hue. Fighters are written as version 3 files (a named hull texture, an
// inline wing texture and an inline engine glow as the second texture) or, every third type, as
// version 1 files with inline textures only; capital ships as version 2 files naming a JPEG.
#include "tools/writers/sample_hd.h"

#include "tools/writers/image_writer.h"
#include "tools/writers/model_writer.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_missions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// As the sample art draws them.
bool is_capital(int type) {
    return (type >= 4 && type <= 8) || (type >= 14 && type <= 21);
}

struct Rgb {
    float r, g, b;
};

Rgb type_hue(int type) {
    const float h = float((type * 47 + 200) % 360) / 60.0f;
    const float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
    Rgb c{0, 0, 0};
    switch (int(h)) {
    case 0:
        c = {1, x, 0};
        break;
    case 1:
        c = {x, 1, 0};
        break;
    case 2:
        c = {0, 1, x};
        break;
    case 3:
        c = {0, x, 1};
        break;
    case 4:
        c = {x, 0, 1};
        break;
    default:
        c = {1, 0, x};
        break;
    }
    return {0.3f + 0.6f * c.r, 0.3f + 0.6f * c.g, 0.3f + 0.6f * c.b};
}

uint8_t byte_of(float v) {
    return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Grey hull panels: seams every 32 texels, rivets along them, a little shading per panel.
Bytes hull_panels_png() {
    const uint32_t n = 128;
    Bytes rgba(size_t(n) * n * 4);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t panel = (x / 32) * 5 + (y / 32) * 3;
            float v = 0.55f + 0.05f * float(panel % 4);
            if (x % 32 == 0 || y % 32 == 0) v = 0.25f;
            if ((x % 32 == 3 || y % 32 == 3) && (x + y) % 6 == 0) v = 0.8f;
            uint8_t* p = &rgba[(size_t(y) * n + x) * 4];
            p[0] = p[1] = byte_of(v);
            p[2] = byte_of(v + 0.04f);
            p[3] = 255;
        }
    return png_encode_rgba(rgba.data(), n, n);
}

// Capital plating: long plates in rows, window lights in every fourth row.
Bytes capital_plating_jpeg() {
    const uint32_t w = 256, h = 128;
    Bytes rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t row = y / 16, plate = (x + row * 24) / 64;
            float v = 0.45f + 0.06f * float((plate * 7 + row) % 3);
            if (y % 16 == 0 || (x + row * 24) % 64 == 0) v = 0.22f;
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            const bool light = row % 4 == 2 && y % 16 >= 6 && y % 16 <= 9 && x % 12 < 5;
            p[0] = byte_of(light ? 1.0f : v);
            p[1] = byte_of(light ? 0.9f : v);
            p[2] = byte_of(light ? 0.6f : v + 0.03f);
        }
    return jpeg_encode_rgb(rgb.data(), w, h, 90);
}

// The type's stripes across white, for the wings.
SrmTexture wing_texture(int type) {
    const Rgb c = type_hue(type);
    SrmTexture t;
    t.width = t.height = 16;
    t.rgba.resize(16 * 16 * 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const bool stripe = (x / 4) % 2 == 0;
            uint8_t* p = &t.rgba[(y * 16 + x) * 4];
            p[0] = stripe ? byte_of(c.r) : 230;
            p[1] = stripe ? byte_of(c.g) : 230;
            p[2] = stripe ? byte_of(c.b) : 235;
            p[3] = 255;
        }
    return t;
}

// A soft orange glow, brightest at the centre.
SrmTexture glow_texture() {
    SrmTexture t;
    t.width = t.height = 8;
    t.rgba.resize(8 * 8 * 4);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const float dx = float(x) - 3.5f, dy = float(y) - 3.5f;
            const float v = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy) / 4.5f);
            uint8_t* p = &t.rgba[(y * 8 + x) * 4];
            p[0] = byte_of(v), p[1] = byte_of(v * 0.55f), p[2] = byte_of(v * 0.15f), p[3] = 255;
        }
    return t;
}

// A wedge: the rectangle (x0..x1 at y, z0) to a ridge at z1, both faces, with face normals.
void add_wedge(std::vector<SrmVertex>* v, float half_x, float half_y, float z0, float z1) {
    const float back[4][3] = {
        {-half_x, -half_y, z0}, {half_x, -half_y, z0}, {half_x, half_y, z0}, {-half_x, half_y, z0}};
    const float tip[3] = {0, 0, z1};
    for (int i = 0; i < 4; ++i) {
        const float* a = back[i];
        const float* b = back[(i + 1) % 4];
        // Normal of (a, b, tip), pointing away from the axis.
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {tip[0] - a[0], tip[1] - a[1], tip[2] - a[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n)
            c /= length;
        v->push_back({a[0], a[1], a[2], n[0], n[1], n[2], 0, 1});
        v->push_back({b[0], b[1], b[2], n[0], n[1], n[2], 1, 1});
        v->push_back({tip[0], tip[1], tip[2], n[0], n[1], n[2], 0.5f, 0});
    }
}

// A flat triangular plate (corners in x, z) of the given thickness about height y: top, bottom
// and the three edges, with their normals.
void add_plate(std::vector<SrmVertex>* v, const float corners[3][2], float y, float thickness) {
    const float top = y + thickness / 2, bottom = y - thickness / 2;
    // Every face turns counter-clockwise about its outward normal, as the boxes' do.
    const float cross = (corners[1][0] - corners[0][0]) * (corners[2][1] - corners[0][1]) -
                        (corners[1][1] - corners[0][1]) * (corners[2][0] - corners[0][0]);
    const int order[3] = {0, cross < 0 ? 1 : 2, cross < 0 ? 2 : 1};
    for (int i = 0; i < 3; ++i) {
        const float* c = corners[order[i]];
        v->push_back({c[0], top, c[1], 0, 1, 0, c[0], c[1]});
    }
    for (int i = 2; i >= 0; --i) {
        const float* c = corners[order[i]];
        v->push_back({c[0], bottom, c[1], 0, -1, 0, c[0], c[1]});
    }
    for (int i = 0; i < 3; ++i) {
        const float* a = corners[order[i]];
        const float* b = corners[order[(i + 1) % 3]];
        float nx = -(b[1] - a[1]), nz = b[0] - a[0];
        const float length = std::sqrt(nx * nx + nz * nz);
        nx /= length, nz /= length;
        const SrmVertex at = {a[0], top, a[1], nx, 0, nz, 0, 0};
        const SrmVertex ab = {a[0], bottom, a[1], nx, 0, nz, 0, 1};
        const SrmVertex bt = {b[0], top, b[1], nx, 0, nz, 1, 0};
        const SrmVertex bb = {b[0], bottom, b[1], nx, 0, nz, 1, 1};
        for (const SrmVertex& p : {at, bb, bt, at, ab, bb})
            v->push_back(p);
    }
}

// Appends a part of the triangles added by `draw`.
template <typename Draw>
void add_part(SrmModel* m, int32_t texture, Rgb colour, Draw draw, int32_t second = -1,
              float glow = 0) {
    SrmPart part;
    part.texture = texture;
    part.colour[0] = colour.r, part.colour[1] = colour.g, part.colour[2] = colour.b;
    part.first_vertex = uint32_t(m->vertices.size());
    draw(&m->vertices);
    part.vertex_count = uint32_t(m->vertices.size()) - part.first_vertex;
    part.second_texture = second;
    if (second >= 0) part.second_parameters[0] = part.second_parameters[1] = glow;
    m->parts.push_back(part);
}

void box(std::vector<SrmVertex>* v, float cx, float cy, float cz, float hx, float hy, float hz) {
    const float centre[3] = {cx, cy, cz};
    srm_add_box(v, centre, hx, hy, hz);
}

SrmModel fighter_model(int type) {
    SrmModel m;
    const bool plain = type % 3 == 2; // every third fighter: version 1, inline textures only
    m.version = plain ? 1 : 3;
    const Rgb hue = type_hue(type);
    if (plain) {
        m.textures = {wing_texture(type)};
    } else {
        SrmTexture hull;
        hull.name = "textures/hull-panels.png";
        m.textures = {hull, wing_texture(type), glow_texture()};
    }
    const int32_t hull_texture = plain ? -1 : 0, wing = plain ? 0 : 1, glow = plain ? -1 : 2;
    add_part(&m, hull_texture, {0.7f, 0.72f, 0.75f}, [](std::vector<SrmVertex>* v) {
        box(v, 0, 0, 0.05f, 0.12f, 0.08f, 0.6f);
        add_wedge(v, 0.12f, 0.08f, 0.65f, 0.92f); // the nose
    });
    add_part(&m, wing, hue, [](std::vector<SrmVertex>* v) {
        // Swept wings from the fuselage's sides back to their tips.
        const float right[3][2] = {{0.1f, 0.3f}, {0.1f, -0.45f}, {0.85f, -0.5f}};
        const float left[3][2] = {{-0.1f, 0.3f}, {-0.85f, -0.5f}, {-0.1f, -0.45f}};
        add_plate(v, right, -0.02f, 0.04f);
        add_plate(v, left, -0.02f, 0.04f);
        box(v, 0, 0.17f, -0.42f, 0.015f, 0.12f, 0.12f); // the fin
    });
    add_part(
        &m, -1, {0.95f, 0.55f, 0.2f},
        [](std::vector<SrmVertex>* v) {
            box(v, 0.2f, 0, -0.52f, 0.07f, 0.07f, 0.08f);
            box(v, -0.2f, 0, -0.52f, 0.07f, 0.07f, 0.08f);
        },
        glow, 1.5f);
    return m;
}

SrmModel capital_model(int type) {
    SrmModel m;
    m.version = 2;
    SrmTexture plating;
    plating.name = "textures/capital-plating.jpg";
    m.textures = {plating};
    const Rgb hue = type_hue(type);
    add_part(&m, 0, {1, 1, 1}, [](std::vector<SrmVertex>* v) {
        box(v, 0, 0, 0, 0.3f, 0.18f, 0.85f);
        box(v, 0, 0.28f, -0.45f, 0.1f, 0.1f, 0.15f); // the bridge tower
    });
    add_part(&m, -1, hue, [](std::vector<SrmVertex>* v) {
        box(v, 0, 0.185f, 0.3f, 0.2f, 0.005f, 0.5f); // the flight deck's stripe
        add_wedge(v, 0.3f, 0.18f, 0.85f, 0.95f);
    });
    add_part(&m, -1, {0.9f, 0.6f, 0.3f}, [](std::vector<SrmVertex>* v) {
        box(v, 0.15f, 0, -0.88f, 0.08f, 0.08f, 0.03f);
        box(v, -0.15f, 0, -0.88f, 0.08f, 0.08f, 0.03f);
    });
    return m;
}

} // namespace

std::vector<int> sample_hd_model_types() {
    std::vector<int> types = sample_mission_ship_types();
    for (int type : sample_flight_extra_ship_types())
        types.push_back(type);
    std::vector<int> ships;
    for (int type : types)
        if (type >= 0 && type <= 21 && type != SAMPLE_MISSILE_ART_TYPE) ships.push_back(type);
    std::sort(ships.begin(), ships.end());
    ships.erase(std::unique(ships.begin(), ships.end()), ships.end());
    return ships;
}

bool sample_hd_write_models(const std::string& dir, std::string* error) {
    const std::string models = dir + "/models";
    std::vector<NozzleLine> nozzles;
    for (int type : sample_hd_model_types()) {
        const bool capital = is_capital(type);
        char name[32];
        std::snprintf(name, sizeof name, "/type%02d.srm", type);
        const Bytes file = srm_encode(capital ? capital_model(type) : fighter_model(type));
        if (!WriteBytesToFile(models + name, file)) {
            if (error) *error = models + name + ": can't write it";
            return false;
        }
        if (capital)
            nozzles.push_back({type, {{0.15f, 0, -0.92f}, {-0.15f, 0, -0.92f}}});
        else
            nozzles.push_back({type, {{0.2f, 0, -0.61f}, {-0.2f, 0, -0.61f}}});
    }
    const std::string text = nozzles_text(nozzles);
    const struct {
        const char* name;
        Bytes bytes;
    } files[] = {
        {"/textures/hull-panels.png", hull_panels_png()},
        {"/textures/capital-plating.jpg", capital_plating_jpeg()},
        {"/nozzles.txt", Bytes(text.begin(), text.end())},
    };
    for (const auto& f : files)
        if (!WriteBytesToFile(models + f.name, f.bytes)) {
            if (error) *error = models + f.name + ": can't write it";
            return false;
        }
    return true;
}
