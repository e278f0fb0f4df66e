#include "tools/writers/sample_nebulon_space.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Colour ramps of the sample palette: 16 shades each, dark to light.
constexpr uint8_t kStars = 0; // 1..15
constexpr uint8_t kBlues = 16;
constexpr uint8_t kOchre = 32;
constexpr uint8_t kGreys = 48;
constexpr uint8_t kReds = 64;
constexpr double kPi = 3.14159265358979323846;

uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
}
double Unit(uint32_t& seed) {
    return double(Next(seed)) / 32767.0;
}

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    Picture(int width, int height) : w(width), h(height), pixels(size_t(width * height), 0) {}
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) pixels[size_t(y * w + x)] = c;
    }
};

NblFrameSpec Frame(const Picture& p) {
    NblFrameSpec f;
    f.x = int16_t(-p.w / 2);
    f.y = int16_t(-p.h / 2);
    f.width = uint16_t(p.w);
    f.height = uint16_t(p.h);
    f.encoding = 2;
    f.pixels = p.pixels;
    return f;
}

// ---- Solid models as clouds of surface points, seen from a direction ----

struct Point {
    double x, y, z; // model axes: x right, y up, z forward
    uint8_t ramp;
};
using Model = std::vector<Point>;

void Ellipsoid(Model& m, double cx, double cy, double cz, double rx, double ry, double rz,
               uint8_t ramp, int count, uint32_t seed) {
    for (int i = 0; i < count; ++i) {
        const double u = Unit(seed) * 2 - 1, a = Unit(seed) * 2 * kPi, s = std::sqrt(1 - u * u);
        m.push_back({cx + rx * s * std::cos(a), cy + ry * u, cz + rz * s * std::sin(a), ramp});
    }
}
// A flat plate spanning the corners (x0, z0)..(x1, z1) at height y, its far edge narrowed.
void Plate(Model& m, double x0, double x1, double y, double z0, double z1, double taper,
           uint8_t ramp, int steps) {
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            const double t = double(i) / steps, k = double(j) / steps;
            const double x = x0 + (x1 - x0) * t;
            const double half = (z1 - z0) / 2 * (1 - taper * t), mid = (z0 + z1) / 2;
            m.push_back({x, y, mid - half + 2 * half * k, ramp});
        }
}

// Draws the model as seen from the direction `heading` degrees round its up axis toward its left
// and `elevation` above it (0, 0: from straight ahead, its nose toward the viewer), rolled by
// `roll`, at `scale` pixels a model unit; nearer points are lighter.
Picture View(const Model& model, int w, int h, double heading, double elevation, double roll,
             double scale) {
    Picture p(w, h);
    std::vector<double> depth(size_t(w * h), -1e9);
    const double ch = std::cos(heading), sh = std::sin(heading);
    const double ce = std::cos(elevation), se = std::sin(elevation);
    const double cr = std::cos(roll), sr = std::sin(roll);
    for (const Point& q : model) {
        const double x1 = q.x * ch + q.z * sh, z1 = -q.x * sh + q.z * ch;
        const double y2 = q.y * ce - z1 * se, z2 = q.y * se + z1 * ce;
        const double x3 = x1 * cr - y2 * sr, y3 = x1 * sr + y2 * cr;
        // The viewer stands on +z looking back: the model's right is on the viewer's left.
        const int px = int(std::lround(w / 2.0 - x3 * scale));
        const int py = int(std::lround(h / 2.0 - y3 * scale));
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const int x = px + dx - 1, y = py + dy - 1;
                if (x < 0 || y < 0 || x >= w || y >= h) continue;
                double& d = depth[size_t(y * w + x)];
                if (z2 <= d) continue;
                d = z2;
                const int light = std::clamp(int(8 + z2 * 4), 2, 15);
                p.Put(x, y, uint8_t(q.ramp + light));
            }
    }
    return p;
}

// Frame f of a ship's 37 views, as the flight picks them: 0 from below, 36 from above, and
// between them five rings of seven headings 0..180 degrees at elevations -60 up to 60 (the
// second and fourth rings numbered the other way round).
void ShipViewAngles(int f, double* heading, double* elevation) {
    if (f == 0 || f == 36) {
        *heading = 0;
        *elevation = f == 0 ? -kPi / 2 : kPi / 2;
        return;
    }
    const int ring = (f - 1) / 7, step = (f - 1) % 7;
    const int column = ring % 2 ? 6 - step : step;
    *heading = column * kPi / 6;
    *elevation = (-60 + 30 * ring) * kPi / 180;
}

Model Fighter(int type) {
    Model m;
    const double length = 1.0 + 0.08 * (type % 5), span = 0.8 + 0.1 * (type % 3);
    Ellipsoid(m, 0, 0, 0, 0.22, 0.16, length, kGreys, 260, 11u + uint32_t(type));
    Plate(m, -span, span, -0.02, -0.5, 0.2, 0.0, kGreys, 14);
    Plate(m, 0.0, 0.0, 0, -0.7, -0.3, 0, kGreys, 1);
    for (int i = 0; i <= 8; ++i) // the fin
        for (int j = 0; j <= 5; ++j)
            m.push_back({0, 0.08 + 0.04 * i, -0.8 + 0.06 * j + 0.03 * i, kGreys});
    Ellipsoid(m, 0, 0, -length, 0.12, 0.1, 0.06, kReds, 40, 5u); // the engine
    Ellipsoid(m, 0, 0.12, 0.35, 0.1, 0.07, 0.18, kBlues, 40, 6u); // the canopy
    return m;
}

Model Capital(int type) {
    Model m;
    const double length = 2.4 + 0.2 * (type % 4);
    uint32_t seed = 31u + uint32_t(type);
    for (int i = 0; i < 900; ++i) { // the hull, a long box
        const double x = (Unit(seed) * 2 - 1) * 0.4, y = (Unit(seed) * 2 - 1) * 0.25;
        const double z = (Unit(seed) * 2 - 1) * length;
        const int face = int(Next(seed) % 3);
        m.push_back({face == 0 ? (x < 0 ? -0.4 : 0.4) : x, face == 1 ? (y < 0 ? -0.25 : 0.25) : y,
                     face == 2 ? (z < 0 ? -length : length) : z, kGreys});
    }
    Ellipsoid(m, 0, 0.35, -length * 0.4, 0.15, 0.2, 0.3, kBlues, 120, seed); // the bridge
    Ellipsoid(m, 0, 0, -length, 0.3, 0.18, 0.05, kReds, 80, seed + 1);        // the drives
    return m;
}

Model Missile() {
    Model m;
    Ellipsoid(m, 0, 0, 0, 0.12, 0.12, 1.0, kGreys, 180, 3u);
    Ellipsoid(m, 0, 0, 0.95, 0.07, 0.07, 0.1, kReds, 30, 4u);
    Plate(m, -0.3, 0.3, 0, -1.0, -0.7, 0.5, kGreys, 6);
    return m;
}

Model Rock(uint32_t seed, uint8_t ramp) {
    Model m;
    for (int i = 0; i < 500; ++i) {
        const double u = Unit(seed) * 2 - 1, a = Unit(seed) * 2 * kPi, s = std::sqrt(1 - u * u);
        const double r = 0.8 + 0.2 * std::sin(3 * a + 2 * u) + 0.1 * Unit(seed);
        m.push_back({r * s * std::cos(a), r * u * 0.8, r * s * std::sin(a), ramp});
    }
    return m;
}

Model Mine() {
    Model m;
    Ellipsoid(m, 0, 0, 0, 0.6, 0.6, 0.6, kGreys, 260, 8u);
    const double spikes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& s : spikes)
        for (int i = 0; i < 8; ++i)
            m.push_back({s[0] * (0.6 + 0.05 * i), s[1] * (0.6 + 0.05 * i), s[2] * (0.6 + 0.05 * i),
                         kReds});
    return m;
}

Model Pilot() {
    Model m;
    Ellipsoid(m, 0, 0.1, 0, 0.25, 0.45, 0.2, kOchre, 200, 21u); // suit
    Ellipsoid(m, 0, 0.7, 0, 0.2, 0.2, 0.2, kGreys, 100, 22u);   // helmet
    Ellipsoid(m, 0.4, 0.2, 0, 0.25, 0.07, 0.07, kOchre, 40, 23u);
    Ellipsoid(m, -0.4, 0.2, 0, 0.25, 0.07, 0.07, kOchre, 40, 24u);
    return m;
}

// `frames` views of a model turning a whole turn about a tilted axis.
std::vector<NblFrameSpec> Tumble(const Model& model, int frames, int size, double scale,
                                 bool backwards = false) {
    std::vector<NblFrameSpec> out;
    for (int f = 0; f < frames; ++f) {
        const double a = 2 * kPi * f / frames * (backwards ? -1 : 1);
        out.push_back(Frame(View(model, size, size, a, 0.5, a * 0.5, scale)));
    }
    return out;
}

// ---- Flat pictures: planets, bolts, blasts, smoke ----

Picture Planet(int size, uint8_t ramp, int bands, bool ring, uint32_t seed) {
    Picture p(ring ? size * 3 / 2 : size, size);
    const double cx = p.w / 2.0, cy = p.h / 2.0, r = size / 2.0 - 1;
    const double tilt = Unit(seed) - 0.5;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > r * r) continue;
            const double light = (r - (dx + dy) * 0.6) / (2 * r); // lit from the upper left
            const double band = bands ? 0.15 * std::sin((dy + tilt * dx) * bands / r * kPi) : 0;
            p.Put(x, y, uint8_t(ramp + std::clamp(int((light + band) * 15), 1, 15)));
        }
    if (ring)
        for (int i = 0; i < 400; ++i) {
            const double a = 2 * kPi * i / 400, rr = r * (1.25 + 0.15 * (i % 3) / 2);
            const double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a) * 0.3;
            if (std::sin(a) < 0 && (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) continue;
            p.Put(int(x), int(y), uint8_t(kStars + 10 + i % 3));
        }
    return p;
}

// A glowing bolt, brighter and longer in its `phase` of `phases`.
Picture Bolt(int w, int h, uint8_t ramp, int phase, int phases) {
    Picture p(w, h);
    const double glow = 0.7 + 0.3 * std::sin(2 * kPi * phase / phases);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double d = dx * dx + dy * dy * 0.5;
            if (d > glow) continue;
            p.Put(x, y, uint8_t(ramp + std::clamp(int((1 - d / glow) * 15 + 1), 1, 15)));
        }
    return p;
}

// Frame f of n of a blast: a ragged fireball that grows, then dims to embers.
Picture Blast(int size, int f, int n, uint32_t seed) {
    Picture p(size, size);
    const double t = double(f + 1) / n, r = size / 2.0 * (0.3 + 0.7 * std::sqrt(t));
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dy, dx);
            const double edge = r * (0.85 + 0.15 * std::sin(7 * a + f + seed % 5));
            if (d > edge) continue;
            const double heat = (1 - d / edge) * (1.2 - t);
            if (heat < 0.05) continue;
            const uint8_t ramp = heat > 0.6 ? kOchre : kReds;
            p.Put(x, y, uint8_t(ramp + std::clamp(int(heat * 15) + 1, 1, 15)));
        }
    return p;
}

Picture Puff(int size, int f, int n) {
    Picture p(size, size);
    const double t = double(f + 1) / n, r = size / 2.0 * (0.4 + 0.6 * t), c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
            if (d > r || ((x * 7 + y * 3 + f) % 5) == 0) continue;
            p.Put(x, y, uint8_t(kGreys + std::clamp(int((1 - d / r) * (1 - t * 0.6) * 12) + 2, 1, 15)));
        }
    return p;
}

std::string Name(const char* prefix, int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%02d", prefix, n);
    return text;
}

// Adds the chunk, or replaces the one of its type and id.
void Put(std::vector<CmfChunk>* chunks, const CmfChunk& chunk) {
    for (CmfChunk& c : *chunks)
        if (c.type == chunk.type && c.id == chunk.id) {
            c = chunk;
            return;
        }
    chunks->push_back(chunk);
}
void Put(std::vector<CmfChunk>* chunks, const std::string& type, uint32_t id,
         const std::vector<NblFrameSpec>& frames) {
    Put(chunks, CmfChunk{type, id, frame_set_bytes(frames), false});
}

void DrawChunks(std::vector<CmfChunk>* ship, std::vector<CmfChunk>* space) {
    // Backdrops: stars and small moons in frames 0..31, the ten planets the flight shows in
    // 32..41.
    std::vector<NblFrameSpec> planets;
    uint32_t seed = 97;
    for (int f = 0; f < 32; ++f) {
        const int size = 3 + f % 7;
        planets.push_back(Frame(Planet(size, f % 2 ? kStars : kBlues, 0, false, seed + f)));
    }
    const uint8_t ramps[] = {kOchre, kBlues, kGreys, kReds, kOchre};
    const int sizes[] = {5, 6, 7, 8, 10, 12, 14, 17, 21, 26};
    for (int f = 0; f < 10; ++f)
        planets.push_back(
            Frame(Planet(sizes[f], ramps[f % 5], f % 3 + 1, f == 7, seed + 40 + f)));
    Put(ship, "PLNT", 1, planets);

    // The ships of the demo's class table: fighters (rows 0..3 and 9..14) in PCShipV00, capital
    // ships (rows 4..8 and 15..21) in Spaceflight.
    for (int type = 0; type <= 21; ++type) {
        const bool fighter = type <= 3 || (type >= 9 && type <= 14);
        const Model model = fighter ? Fighter(type) : Capital(type);
        std::vector<NblFrameSpec> views;
        for (int f = 0; f < 37; ++f) {
            double heading, elevation;
            ShipViewAngles(f, &heading, &elevation);
            views.push_back(Frame(fighter ? View(model, 28, 28, heading, elevation, 0, 11)
                                          : View(model, 64, 40, heading, elevation, 0, 10)));
        }
        Put(fighter ? ship : space, Name(fighter ? "ST" : "SH", type), 1, views);
    }
    // Missiles, the same both ways up: from below, then the first three rings of the ships'.
    const Model missile = Missile();
    for (int m = 0; m < 4; ++m) {
        std::vector<NblFrameSpec> views;
        for (int f = 0; f < 22; ++f) {
            double heading, elevation;
            ShipViewAngles(f, &heading, &elevation);
            views.push_back(Frame(View(missile, 14 + 2 * m, 14 + 2 * m, heading, elevation, 0, 6)));
        }
        Put(space, Name("MS", m), 1, views);
    }

    auto bolts = [](int n, int w, int h, uint8_t ramp) {
        std::vector<NblFrameSpec> out;
        for (int f = 0; f < n; ++f)
            out.push_back(Frame(Bolt(w, h, ramp, f, n)));
        return out;
    };
    auto blasts = [](int n, int size, uint32_t s) {
        std::vector<NblFrameSpec> out;
        for (int f = 0; f < n; ++f)
            out.push_back(Frame(Blast(size, f, n, s)));
        return out;
    };
    auto puffs = [](int n, int size) {
        std::vector<NblFrameSpec> out;
        for (int f = 0; f < n; ++f)
            out.push_back(Frame(Puff(size, f, n)));
        return out;
    };
    Put(space, "OBJT", 7, bolts(4, 6, 10, kReds));   // laser
    Put(ship, "OBJT", 9, bolts(6, 8, 8, kBlues));    // neutron gun
    Put(space, "OBJT", 8, bolts(3, 5, 7, kOchre));   // mass driver
    Put(ship, "OBJT", 16, Tumble(Mine(), 14, 18, 9)); // mine
    Put(space, "OBJT", 17, Tumble(Rock(51, kOchre), 12, 32, 14));
    Put(space, "OBJT", 18, Tumble(Rock(77, kGreys), 12, 32, 14, true));
    // Debris: five shapes in OBJT 5 (6, 6, 9, 6 and 6 frames), two in OBJT 6 (13 and 16).
    std::vector<NblFrameSpec> debris, hulls;
    Model plate;
    Plate(plate, -0.8, 0.8, 0, -0.4, 0.4, 0.3, kGreys, 10);
    Model strut;
    Plate(strut, -1.0, 1.0, 0, -0.1, 0.1, 0, kOchre, 12);
    Model chip = Rock(5, kGreys);
    const struct {
        const Model* model;
        int frames;
    } pieces[] = {{&plate, 6}, {&chip, 6}, {&strut, 9}, {&plate, 6}, {&strut, 6}};
    for (const auto& piece : pieces)
        for (const NblFrameSpec& f : Tumble(*piece.model, piece.frames, 16, 7))
            debris.push_back(f);
    Put(space, "OBJT", 5, debris);
    for (const NblFrameSpec& f : Tumble(Capital(2), 13, 24, 4))
        hulls.push_back(f);
    for (const NblFrameSpec& f : Tumble(Fighter(3), 16, 24, 9, true))
        hulls.push_back(f);
    Put(space, "OBJT", 6, hulls);
    Put(space, "OBJT", 2, blasts(15, 24, 2));  // flak burst
    Put(space, "OBJT", 3, blasts(20, 40, 3));  // ship explosion
    Put(space, "OBJT", 4, blasts(22, 28, 4));  // small explosion
    Put(space, "OBJT", 10, blasts(6, 12, 10)); // hit flash
    Put(space, "OBJT", 12, puffs(4, 10));
    Put(space, "OBJT", 11, puffs(4, 14));
    Put(space, "OBJT", 13, puffs(8, 16));
    Put(space, "CKPT", 17, Tumble(Pilot(), 13, 20, 10)); // the ejected pilot
}

} // namespace

// The sets are drawn once a process: every later folder gets copies.
void sample_nebulon_space_chunks(std::vector<CmfChunk>* ship, std::vector<CmfChunk>* space) {
    struct Drawn {
        std::vector<CmfChunk> ship, space;
    };
    static const Drawn drawn = [] {
        Drawn d;
        DrawChunks(&d.ship, &d.space);
        return d;
    }();
    for (const CmfChunk& c : drawn.ship)
        Put(ship, c);
    for (const CmfChunk& c : drawn.space)
        Put(space, c);
}
