// End to end: the real sr1-prism under "--enhanced" flies the sample mission through the
// developer's direct flight in a 1920 x 1080 window; its composed output dumps, read back from
// OpenGL, show the frame letterboxed in hard-edged blocks and the space view's sprites redrawn
// at the window's resolution.
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kLeft = 240; // the 1440 x 1080 letterbox in 1920 x 1080
constexpr int kWidth = 1440;
constexpr int kCockpitTop = 150; // cockpit art below the front window

// The window pixels of frame pixel (x, y) away from its block's edges, which may fall either way.
bool BlockIsOneColour(const BmpImage& image, int x, int y) {
    const int left = kLeft + (x * 9 + 1) / 2 + 1, right = kLeft + ((x + 1) * 9) / 2 - 1;
    const int top = (y * 27) / 5 + 1, bottom = ((y + 1) * 27) / 5 - 1;
    const uint32_t first = image.argb_at(left, top);
    for (int wy = top; wy <= bottom; ++wy)
        for (int wx = left; wx <= right; ++wx)
            if (image.argb_at(wx, wy) != first) return false;
    return true;
}

struct Picture {
    bool bars_black = true;
    int cockpit_blocks_split = 0; // frame pixels of the cockpit art not one colour
    int window_blocks_split = 0;  // frame pixels of the front window not one colour
};

Picture Look(const BmpImage& image) {
    Picture p;
    for (int wy = 0; wy < 1080; wy += 7)
        for (int wx : {0, 100, kLeft - 1, kLeft + kWidth, 1919})
            if ((image.argb_at(wx, wy) & 0xFFFFFFu) != 0) p.bars_black = false;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (BlockIsOneColour(image, x, y)) continue;
            if (y >= kCockpitTop + 4)
                ++p.cockpit_blocks_split;
            else if (y >= 10 && y < 100)
                ++p.window_blocks_split;
        }
    return p;
}

TEST(EnhancedEndToEnd, FlightShowsTheFrameAndSharpSpritesAtWindowResolution) {
    TempDir dumps;
    ScriptedRun run;
    // Throttle up and turn a while, then out by ejecting (pressed until it is taken).
    run.script = "6000 key =;100 key =;200 key Left;1500 key Right;1500 key Left;";
    for (int i = 0; i < 15; ++i)
        run.script += "1500 key Left_Ctrl;30 key e;";
    run.dump_dir = dumps.path();
    run.dump_ms = 1500; // the 8 MB output dumps are few
    run.dump_kinds = "out";
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=1920x1080"};
    run.timeout_s = 120;
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "--enhanced", "Kzfguc", "l"},
                                          ProgramSampleGamedat(), run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_NE(result.errors.find("Experimental enhanced rendering enabled"), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("Flight over: "), std::string::npos) << result.errors;

    const std::vector<std::string> outputs = ListFrameDumps(dumps.path(), "out-");
    ASSERT_GE(outputs.size(), 3u) << result.errors;
    int with_sprites = 0;
    std::string error;
    for (const std::string& path : outputs) {
        BmpImage image;
        ASSERT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
        ASSERT_EQ(image.width, 1920) << path;
        ASSERT_EQ(image.height, 1080) << path;
        const Picture p = Look(image);
        EXPECT_TRUE(p.bars_black) << path;
        // The game's own pixels are whole blocks: the cockpit art shows no sprite.
        EXPECT_EQ(p.cockpit_blocks_split, 0) << path;
        // Stars, dust and ships sit between the frame's pixels in the window.
        if (p.window_blocks_split >= 3) ++with_sprites;
    }
    EXPECT_GE(with_sprites, 1) << "no output dump shows a sprite at window resolution";
}

} // namespace
