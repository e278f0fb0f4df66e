// End to end: the real sr1-prism in renderer mode 2 flies the sample flight with the sample
// pack's cockpit plates, headless on the test clock in a 320 x 240 window (one window column and
// 1.2 rows a frame pixel). In the front view the plate shows wherever the game's frame still holds
// the cockpit's art, the game's own pixels (its displays, gauges and text) everywhere else, the
// plate always over the mask's window rim and the hand's area, and the HD hand's knob stands where the
// game's stick top does at every stick frame. SR1_PRISM_DUMP_COCKPIT writes the cockpit dump.
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCockpit = 0; // the sample flight's fighter: the vuzeda
constexpr int kHandArea[4] = {120, 152, 203, 199};

bool InHandArea(int x, int y) {
    return x >= kHandArea[0] && x <= kHandArea[2] && y >= kHandArea[1] && y <= kHandArea[3];
}

int WindowRow(int y) {
    return int((y + 0.5) * 1.2);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) return false;
    return true;
}

// The game's stick top in a frame dump: the leftmost of the topmost pixels of the stick's two
// colours in the hand's area; false when none shows.
bool GameStickTop(const BmpImage& frame, int* x, int* y) {
    for (int row = kHandArea[1] - 2; row < SAMPLE_HD_HAND_FOOT[1] - 2; ++row)
        for (int column = kHandArea[0]; column <= kHandArea[2]; ++column) {
            const uint8_t c = frame.index_at(column, row);
            if (c == SAMPLE_HAND_STICK_COLOURS[0] || c == SAMPLE_HAND_STICK_COLOURS[1]) {
                *x = column;
                *y = row;
                return true;
            }
        }
    return false;
}

// The HD knob's centre in an output dump, in frame pixels; false when it does not show.
bool KnobCentre(const BmpImage& out, double* x, double* y) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int py = WindowRow(kHandArea[1] - 6); py < out.height; ++py)
        for (int px = kHandArea[0]; px <= kHandArea[2]; ++px) {
            const uint32_t c = out.argb_at(px, py);
            const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            if (r < 150 || g > 70 || b > 70) continue;
            sx += px + 0.5;
            sy += (py + 0.5) / 1.2;
            ++n;
        }
    if (n < 10) return false;
    *x = sx / n;
    *y = sy / n;
    return true;
}

struct PlateCheck {
    int plate = 0, game = 0, wrong = 0;
};

// Over the cockpit's art: where the frame holds the art (or the mask says so, or in the hand's
// area) the plate's texel under the window pixel shows, elsewhere the frame's own colour.
PlateCheck CheckPlate(const BmpImage& frame, const BmpImage& out, const ShapePicture& art,
                      const std::vector<uint8_t>& plate, const std::vector<uint8_t>& mask) {
    PlateCheck c;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t index = art.at(x, y);
            if (index == SHAPE_WRITER_TRANSPARENT) continue;
            const int py = WindowRow(y);
            const uint32_t shown = out.argb_at(x, py) & 0xFFFFFFu;
            if (InHandArea(x, y)) continue; // the HD hand may stand over the plate there
            const bool plated = frame.index_at(x, y) == index || mask[size_t(y) * 320 + x] == 0;
            uint32_t expected;
            if (plated) {
                const uint8_t* t =
                    plate.data() + (size_t(3 * py + 1) * SAMPLE_HD_PLATE_WIDTH + 3 * x + 1) * 4;
                expected = uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
            } else {
                expected = frame.argb_at(x, y) & 0xFFFFFFu;
            }
            ++(plated ? c.plate : c.game);
            c.wrong += !Near(shown, expected, 3);
        }
    return c;
}

class HdCockpitEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sample_hd_write_cockpits(pack_.path(), &error)) << error;
    }
    ProgramRun Fly(const std::string& dumps, const std::string& cockpit_dumps) {
        TempDir home;
        ScriptedRun run;
        run.dump_dir = dumps;
        run.dump_ms = 700;
        run.dump_kinds = "frame,out";
        // Into the flight, then the stick held left and right.
        run.script = "6000 key =;100 key =;300 key Left 1600;1600 key Right 1600;" + EjectKeys();
        run.env = {"SR1_PRISM_PIXEL_FILTER=0", "SR1_PRISM_COCKPIT_BOB=0",
                   "SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_DUST=0",
                   // The game's own instruments and letters, as drawn, are what the plate is
                   // checked against: no sharp redraw of them over it.
                   "SR1_PRISM_HD_TEXT=0", "SR1_PRISM_WINDOW=320x240",
                   "SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1",
                   "SR1_PRISM_CUTSCENES=" + pack_ / "cutscenes", "XDG_DATA_HOME=" + home.path()};
        if (!cockpit_dumps.empty()) run.env.push_back("SR1_PRISM_DUMP_COCKPIT=" + cockpit_dumps);
        run.timeout_s = 240;
        return RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"},
                           ProgramSampleGamedat(), run);
    }
    TempDir pack_;
};

TEST_F(HdCockpitEndToEnd, PlateShowsUnderTheCockpitsArtAndTheHandFollowsTheStick) {
    TempDir dumps, cockpits;
    const ProgramRun result = Fly(dumps.path(), cockpits.path());
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_NE(result.errors.find("cockpit plate: " + pack_ / "cutscenes/cockpit-vuzeda-front.png" +
                                 " (960x720)\n"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("Flight over: "), std::string::npos) << result.errors;

    const ShapePicture art = sample_cockpit_picture_art(kCockpit, 0);
    std::vector<uint8_t> plate;
    sample_hd_plate_rgba(kCockpit, 0, &plate);
    const std::vector<uint8_t> mask = sample_hd_cockpit_mask(kCockpit);
    const std::vector<BmpImage> frames = ReadFrameDumps(dumps.path());
    const std::vector<BmpImage> outputs = ReadFrameDumps(dumps.path(), "out-");
    ASSERT_EQ(frames.size(), outputs.size());
    int front_views = 0, min_lean = 99, max_lean = -99;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("dump " + std::to_string(i));
        const BmpImage &frame = frames[i], &out = outputs[i];
        ASSERT_EQ(out.width, 320);
        ASSERT_EQ(out.height, 240);
        // A front-view frame: most of its cockpit art is there as drawn (the displays cover a
        // third of it).
        int art_pixels = 0, as_drawn = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (art.at(x, y) != SHAPE_WRITER_TRANSPARENT) {
                    ++art_pixels;
                    as_drawn += frame.index_at(x, y) == art.at(x, y);
                }
        int top_x = 0, top_y = 0;
        if (as_drawn < art_pixels * 3 / 5 || !GameStickTop(frame, &top_x, &top_y)) continue;
        ++front_views;
        const PlateCheck c = CheckPlate(frame, out, art, plate, mask);
        EXPECT_GT(c.plate, art_pixels / 2);
        EXPECT_GT(c.game, 500) << "the displays and gauges the game draws show over the plate";
        EXPECT_LE(c.wrong, (c.plate + c.game) / 200) << c.plate << " plate, " << c.game << " game";
        // The game's hand gives way to the HD hand, whose knob stands on the game's stick top.
        double knob_x = 0, knob_y = 0;
        ASSERT_TRUE(KnobCentre(out, &knob_x, &knob_y));
        EXPECT_NEAR(knob_x, top_x + 0.5, 1.5) << "the game's stick top at " << top_x;
        EXPECT_NEAR(knob_y, top_y + 0.5, 2.0) << "the game's stick top at row " << top_y;
        for (int y = kHandArea[1]; y <= kHandArea[3]; ++y)
            for (int x = kHandArea[0]; x <= kHandArea[2]; ++x) {
                const uint8_t c = frame.index_at(x, y);
                if (c != SAMPLE_HAND_STICK_COLOURS[0] && c != SAMPLE_HAND_STICK_COLOURS[1]) continue;
                ASSERT_NE(out.argb_at(x, WindowRow(y)) & 0xFFFFFFu, frame.argb_at(x, y) & 0xFFFFFFu)
                    << "the game's stick shows at " << x << ", " << y;
            }
        min_lean = std::min(min_lean, top_x - SAMPLE_HD_HAND_FOOT[0]);
        max_lean = std::max(max_lean, top_x - SAMPLE_HD_HAND_FOOT[0]);
    }
    EXPECT_GE(front_views, 3);
    EXPECT_GE(max_lean - min_lean, 6) << "the stick leant both ways";

    // The cockpit dump of the front view: the art as the game drew it in the flight's palette,
    // the 3D view's window in greys, the view's centre and corner, and the hand's 17 frames.
    const std::string base = cockpits / "vuzeda-front";
    EXPECT_NE(result.errors.find("cockpit: dumped " + base + "\n"), std::string::npos)
        << result.errors;
    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(base + ".bmp", &image, &error)) << error;
    ASSERT_EQ(image.bits_per_pixel, 8);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    int art_differs = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (art.at(x, y) != SHAPE_WRITER_TRANSPARENT)
                art_differs += image.index_at(x, y) != art.at(x, y);
    EXPECT_EQ(art_differs, 0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(image.palette, frames.back().palette) << "the flight's palette";

    ASSERT_TRUE(ReadBmpFile(base + "-space.bmp", &image, &error)) << error;
    ASSERT_EQ(image.bits_per_pixel, 8);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(image.palette[size_t(4 * i + k)], i) << i;
    const CockpitWindowRecord window = sample_cockpit_windows(kCockpit)[0];
    std::vector<uint8_t> inside(64000, 0);
    for (const CockpitWindowSpan& s : window.spans)
        for (int x = s.x; x < s.x + s.length; ++x)
            inside[size_t(s.y) * 320 + size_t(x)] = 255;
    EXPECT_EQ(image.indices, inside);

    std::ifstream view_file(base + "-view.txt");
    std::stringstream view;
    view << view_file.rdbuf();
    EXPECT_EQ(view.str(), "160 50 0 0\n") << "the window's centre and its corner";

    for (int f = 0; f < 17; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "-hand%02d.bmp", f);
        SCOPED_TRACE(name);
        ASSERT_TRUE(ReadBmpFile(base + name, &image, &error)) << error;
        ASSERT_EQ(image.width, 320);
        int lean = 0, height = 0;
        sample_hand_stick(f, &lean, &height);
        int x = 0, y = 0;
        ASSERT_TRUE(GameStickTop(image, &x, &y));
        EXPECT_EQ(x, SAMPLE_HD_HAND_FOOT[0] + lean);
        // The hand's pictures are 36 rows tall: the tallest sticks are cut at the top.
        EXPECT_EQ(y, std::max(SAMPLE_HD_HAND_FOOT[1] - height, SAMPLE_HD_HAND_FOOT[1] - 34));
    }
}

} // namespace
