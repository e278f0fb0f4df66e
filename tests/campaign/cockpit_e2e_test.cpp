// End to end: the real sr1-prism flies the sample gunnery mission through the developer's direct
// flight while scripted keys work the cockpit: the frame skip and the effects volume (their
// messages), the VDU page keys, the lock, the afterburner, a missile, the guns and the outside
// view and back. The second Didade of the mission shoots at the player until the flight ends.
// The frame dumps show the outside view's other layout and the cockpit coming back, and the
// cockpit's displays moving while the flight goes on.
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_combat_mission.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kCockpitTop = 150; // the cockpit picture's rows below the front window

int CockpitPixelsDiffering(const BmpImage& a, const BmpImage& b) {
    int differ = 0;
    for (int y = kCockpitTop; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.index_at(x, y) != b.index_at(x, y)) ++differ;
    return differ;
}

TEST(CockpitEndToEnd, ScriptedCockpitKeysRunTheFlightToItsEnd) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_data_write(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // Frame skip up (Ctrl+=), the effects volume off (Ctrl+S), the target, weapons and damage
    // pages, the lock, the afterburner held, a missile, the outside view and back, then the guns
    // until the flight ends; ejecting after them only bounds a run that went wrong.
    run.script = "1000 key Left_Ctrl;30 key =;300 key Left_Ctrl;30 key s;200 key t;200 key w;"
                 "200 key d;200 key l;200 key Return;200 key F5;800 key F1";
    for (int i = 0; i < 8; ++i)
        run.script += ";100 key Tab";
    for (int i = 0; i < 60; ++i)
        run.script += ";150 key Space";
    run.script += ";1000 key Left_Ctrl;30 key e";
    run.dump_dir = dumps.path();
    run.dump_ms = 100;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=2", "SR1_PRISM_WINDOW=320x200"};
    const std::string series = "s" + std::to_string(SAMPLE_COMBAT_SERIES);
    ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l", series, "m0"},
                                    dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    const size_t at = result.errors.find("Flight over: state ");
    ASSERT_NE(at, std::string::npos) << result.errors;
    int state = -1, kills = -1;
    ASSERT_EQ(
        std::sscanf(result.errors.c_str() + at, "Flight over: state %d, kills %d", &state, &kills),
        2);
    EXPECT_TRUE(state == 4 || state == 2) << result.errors; // shot down, or ejected at the end
    EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos) << result.errors;

    std::vector<BmpImage> frames;
    std::vector<std::string> paths = ListFrameDumps(dumps.path());
    for (const std::string& path : paths) {
        BmpImage image;
        ASSERT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 200);
        frames.push_back(std::move(image));
    }
    ASSERT_GT(frames.size(), 20u) << result.errors;

    // The cockpit rows change twice at once: to the outside view's layout and back to the
    // cockpit, which then shows much the same picture as before the view key (its gauges and
    // radar may have moved).
    std::vector<size_t> switches;
    for (size_t i = 1; i < frames.size(); ++i)
        if (CockpitPixelsDiffering(frames[i - 1], frames[i]) > 320 * (200 - kCockpitTop) / 4)
            switches.push_back(i);
    ASSERT_GE(switches.size(), 3u) << "the first frame, the outside view and back";
    const size_t before = switches[1] - 1, outside = switches[1], back = switches[2];
    EXPECT_GT(CockpitPixelsDiffering(frames[before], frames[outside]), 0);
    EXPECT_LT(CockpitPixelsDiffering(frames[before], frames[back]), 320 * (200 - kCockpitTop) / 10)
        << "frame " << back << " is the cockpit again";

    // In the cockpit the lower rows move a little from dump to dump: the gauges as fuel burns
    // and the shields take hits, the radar, the VDU pages.
    int moved = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        const int differ = CockpitPixelsDiffering(frames[i - 1], frames[i]);
        if (differ > 0 && differ <= 320 * (200 - kCockpitTop) / 4) ++moved;
    }
    EXPECT_GE(moved, 5) << "the cockpit's displays never moved";
}

} // namespace
