// End to end: the real sr1-prism in renderer mode 2 flies the sample combat mission headless on
// the test clock with a fixed seed in a 640x480 window, the pixel-art filter on. The HD text
// layer's trace says, for each presented frame, which of the game's glyphs it redrew and where;
// for each dumped frame the read-back shows every one of them as the HUD font atlas's glyph at
// window resolution over its cover colour, not as the game's upscaled 1-pixel letter. Among
// them are the weapon line, which the pixel-art filter alone bends out of shape, redrawn in the
// capitals the cockpit's font shows for its lower case ("WEAPON: VIRA DF", never "Weapon"), the
// gauges' numbers and the lock message "MISSILE LOCKED " on the right VDU, which shows once the
// pilot has flown out of the first nav point's arrival range (inside it, its text takes the
// VDU again each step).
#include "render/hud_atlas.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_combat_mission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWindowW = 640, kWindowH = 480; // the frame fills it: 2 x 2.4 window pixels

struct TracedGlyph {
    char code = 0;
    int x = 0, y = 0, w = 0, h = 0, ink = 0, cover = 0;
    float base = 0, cap = 0;
    std::vector<uint32_t> mask; // a row each, bit c: column c
    bool Mask(int column, int row) const { return (mask[size_t(row)] >> column & 1u) != 0; }
};

// One checked present: its 8-bit frame, its read-back and the glyphs the layer queued.
struct DumpedPresent {
    std::string frame_path, out_path;
    std::vector<TracedGlyph> glyphs;
};

std::vector<DumpedPresent> ReadPresents(const std::string& log) {
    std::vector<DumpedPresent> presents;
    std::string frame_path;
    std::vector<TracedGlyph> glyphs;
    char path[512];
    for (const std::string& line : Lines(log)) {
        TracedGlyph g;
        unsigned ms = 0;
        int items = 0;
        if (std::sscanf(line.c_str(), "frame dump %511s at", path) == 1) {
            frame_path = path;
        } else if (std::sscanf(line.c_str(), "hd text at %u ms: %d items", &ms, &items) == 2) {
            glyphs.clear();
        } else if (int at = 0;
                   std::sscanf(line.c_str(),
                               "hd glyph %c box %d,%d %dx%d ink %d cover %d base %f cap %f mask %n",
                               &g.code, &g.x, &g.y, &g.w, &g.h, &g.ink, &g.cover, &g.base,
                               &g.cap, &at) == 9 &&
                   at > 0) {
            for (const char* p = line.c_str() + at; *p;) {
                char* end = nullptr;
                g.mask.push_back(uint32_t(std::strtoul(p, &end, 16)));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p) break;
            }
            if (int(g.mask.size()) == g.h) glyphs.push_back(g);
        } else if (std::sscanf(line.c_str(), "output dump %511s at", path) == 1) {
            // The frame dump of the same present comes first, then the layer's trace.
            if (!frame_path.empty()) presents.push_back({frame_path, path, glyphs});
            frame_path.clear();
        }
    }
    return presents;
}

// The texts on each baseline, left to right, a space where the glyphs leave a gap.
std::vector<std::string> Texts(const std::vector<TracedGlyph>& glyphs) {
    std::map<std::pair<float, int>, std::vector<TracedGlyph>> rows;
    for (const TracedGlyph& g : glyphs)
        rows[{g.base, g.h}].push_back(g);
    std::vector<std::string> texts;
    for (auto& [key, row] : rows) {
        std::sort(row.begin(), row.end(),
                  [](const TracedGlyph& a, const TracedGlyph& b) { return a.x < b.x; });
        std::string text(1, row[0].code);
        for (size_t i = 1; i < row.size(); ++i) {
            if (row[i].x > row[i - 1].x + row[i - 1].w + 1) text += ' ';
            text += row[i].code;
        }
        texts.push_back(text);
    }
    return texts;
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb PaletteRgb(const BmpImage& frame, int index) {
    const uint8_t* e = &frame.palette[size_t(index) * 4];
    return {float(e[2]), float(e[1]), float(e[0])};
}

// The atlas's coverage (0..1) averaged over the atlas pixels a window pixel spans.
float Coverage(const std::vector<uint8_t>& atlas, float atlas_cap, const TracedGlyph& g, float sx,
               float sy, int px, int py) {
    const float o = g.cap / atlas_cap;
    const float centre = float(g.x) + float(g.w) / 2.0f;
    const float left = centre - 32 * o, top = g.base - 72 * o;
    int cell_x = 0, cell_y = 0;
    if (!hud_atlas_cell(g.code, &cell_x, &cell_y)) return 0;
    const float ax0 = (float(px) / sx - left) / o, ax1 = (float(px + 1) / sx - left) / o;
    const float ay0 = (float(py) / sy - top) / o, ay1 = (float(py + 1) / sy - top) / o;
    if (ax1 <= 0 || ay1 <= 0 || ax0 >= HUD_CELL_WIDTH || ay0 >= HUD_CELL_HEIGHT) return 0;
    double sum = 0;
    int n = 0;
    for (int ay = int(std::floor(ay0)); ay < int(std::ceil(ay1)); ++ay)
        for (int ax = int(std::floor(ax0)); ax < int(std::ceil(ax1)); ++ax) {
            ++n;
            if (ax < 0 || ay < 0 || ax >= HUD_CELL_WIDTH || ay >= HUD_CELL_HEIGHT) continue;
            sum += atlas[size_t(cell_y + ay) * HUD_ATLAS_WIDTH + size_t(cell_x + ax)];
        }
    return n ? float(sum / n / 255.0) : 0.0f;
}

struct GlyphCheck {
    int pixels = 0;      // window pixels over the glyph's box checked
    int matching = 0;    // the atlas glyph over the cover colour, within tolerance
    int not_upscaled = 0; // unlike the game's own pixel there
};

// Each glyph's box in the window: the atlas glyphs composed in queue order over the game's frame
// with the covers applied, against the read-back. Only pixels whose 3x3 frame neighbourhood is
// one colour after the cover are checked, where the pixel-art filter leaves the colour as it is.
std::vector<GlyphCheck> CheckGlyphs(const DumpedPresent& p, const BmpImage& frame,
                                    const BmpImage& out, const std::vector<uint8_t>& atlas,
                                    float atlas_cap) {
    const float sx = float(kWindowW) / 320.0f, sy = float(kWindowH) / 200.0f;
    std::vector<int> under(64000);
    for (int i = 0; i < 64000; ++i)
        under[i] = frame.indices[size_t(i)];
    for (const TracedGlyph& g : p.glyphs)
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x)
                if (g.Mask(x - g.x, y - g.y)) under[y * 320 + x] = g.cover;
    auto flat = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::clamp(x + dx, 0, 319), ny = std::clamp(y + dy, 0, 199);
                if (under[ny * 320 + nx] != under[y * 320 + x]) return false;
            }
        return true;
    };
    std::vector<GlyphCheck> checks;
    for (const TracedGlyph& g : p.glyphs) {
        GlyphCheck c;
        const int px0 = int(std::ceil(float(g.x) * sx)), px1 = int(float(g.x + g.w) * sx);
        const int py0 = int(std::ceil(float(g.y) * sy)), py1 = int(float(g.y + g.h) * sy);
        for (int py = py0; py < py1; ++py)
            for (int px = px0; px < px1; ++px) {
                const int fx = int(float(px) / sx), fy = int(float(py) / sy);
                if (!flat(fx, fy)) continue;
                Rgb want = PaletteRgb(frame, under[fy * 320 + fx]);
                for (auto it = p.glyphs.rbegin(); it != p.glyphs.rend(); ++it) {
                    const float a = Coverage(atlas, atlas_cap, *it, sx, sy, px, py);
                    if (a <= 0) continue;
                    const Rgb ink = PaletteRgb(frame, it->ink);
                    want = {ink.r * a + want.r * (1 - a), ink.g * a + want.g * (1 - a),
                            ink.b * a + want.b * (1 - a)};
                }
                const uint32_t got = out.argb_at(px, py);
                const float r = float(got >> 16 & 0xFF), gr = float(got >> 8 & 0xFF),
                            b = float(got & 0xFF);
                const Rgb game = PaletteRgb(frame, frame.index_at(fx, fy));
                ++c.pixels;
                c.matching += std::max({std::fabs(r - want.r), std::fabs(gr - want.g),
                                        std::fabs(b - want.b)}) <= 64;
                c.not_upscaled += std::max({std::fabs(r - game.r), std::fabs(gr - game.g),
                                            std::fabs(b - game.b)}) > 64;
            }
        checks.push_back(c);
    }
    return checks;
}

TEST(HdTextEndToEnd, HudTextIsRedrawnFromTheAtlasAtWindowResolution) {
    std::vector<uint8_t> atlas;
    std::string error;
    bool drawn = false;
    for (const char* face : kHudFontFaces)
        if ((drawn = hud_atlas_draw(face, &atlas, &error))) break;
    ASSERT_TRUE(drawn) << error;
    const float atlas_cap = hud_atlas_cap_height(atlas.data());
    ASSERT_GT(atlas_cap, 0);

    TempDir dir, dumps;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    ScriptedRun run;
    // Out of the launch tube the pilot opens the throttle and leaves the nav point's arrival
    // range; then the heat seeker is chosen, it locks on the Didade ahead, the lock message
    // shows on the right VDU for the next dumps and the missile is fired, the Vira DF comes
    // next; then the pilot ejects.
    run.script = "1900 key \\;1500 key w;1800 key Return;600 key Left_Ctrl;30 key e;" +
                 EjectKeys(6, 500);
    run.dump_dir = dumps.path();
    run.dump_ms = 500;
    run.dump_kinds = "frame,out";
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=2", "SR1_PRISM_3D=0",
               "SR1_PRISM_HD_TEXT_TRACE=1",
               "SR1_PRISM_WINDOW=" + std::to_string(kWindowW) + "x" + std::to_string(kWindowH)};
    run.timeout_s = 240;
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l",
                     "s" + std::to_string(SAMPLE_COMBAT_SERIES), "m0"},
                    dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ASSERT_NE(result.errors.find("Direct3D 12: HUD text atlas ready"), std::string::npos)
        << result.errors;
    ASSERT_NE(result.errors.find("Missile lock on slot 1: \"MISSILE LOCKED \""), std::string::npos)
        << result.errors;

    const std::vector<DumpedPresent> presents = ReadPresents(result.errors);
    ASSERT_GE(presents.size(), 4u) << result.errors;
    bool weapon_line = false, lock_message = false, gauge_digits = false;
    int glyphs = 0, pixels = 0, matching = 0, not_upscaled = 0;
    for (const DumpedPresent& p : presents) {
        SCOPED_TRACE(p.out_path);
        BmpImage frame, out;
        ASSERT_TRUE(ReadBmpFile(p.frame_path, &frame, &error)) << error;
        ASSERT_TRUE(ReadBmpFile(p.out_path, &out, &error)) << error;
        ASSERT_EQ(out.width, kWindowW);
        ASSERT_EQ(out.height, kWindowH);
        for (const std::string& text : Texts(p.glyphs)) {
            EXPECT_EQ(text.find("Weapon"), std::string::npos)
                << text << ": the cockpit's font shows no lower case";
            weapon_line |= text.find("WEAPON: VIRA DF") != std::string::npos;
            lock_message |= text.find("MISSILE LOCKED") != std::string::npos;
        }
        for (const TracedGlyph& g : p.glyphs)
            gauge_digits |= g.code >= '0' && g.code <= '9' && g.y >= 120;
        const std::vector<GlyphCheck> checks = CheckGlyphs(p, frame, out, atlas, atlas_cap);
        for (size_t i = 0; i < checks.size(); ++i) {
            const GlyphCheck& c = checks[i];
            const TracedGlyph& g = p.glyphs[i];
            ++glyphs;
            pixels += c.pixels;
            matching += c.matching;
            not_upscaled += c.not_upscaled;
            EXPECT_GE(c.matching * 10, c.pixels * 9)
                << "'" << g.code << "' at " << g.x << "," << g.y << ": " << c.matching << " of "
                << c.pixels << " window pixels show the atlas glyph";
        }
    }
    EXPECT_TRUE(weapon_line) << "no dumped frame redrew the weapon line";
    EXPECT_TRUE(lock_message) << "no dumped frame redrew the lock message";
    EXPECT_TRUE(gauge_digits) << "no dumped frame redrew the gauges' numbers";
    ASSERT_GT(glyphs, 100);
    EXPECT_GT(pixels, glyphs * 20);
    // Where the game's letter had its square pixels the HD glyph's smooth edges and counters show.
    EXPECT_GT(not_upscaled * 5, pixels) << not_upscaled << " of " << pixels;
    std::printf("%d glyphs in %zu frames: %d of %d window pixels match the atlas, %d differ from "
                "the game's upscaled letters\n",
                glyphs, presents.size(), matching, pixels, not_upscaled);
}

} // namespace
