// End to end: the real sr1-prism flies the sample gunnery mission through the developer's direct
// flight. Scripted presses of the gun key shoot at the Didade straight ahead; the frame dumps show
// the hits and its explosion, and the flight's closing line counts the kill. On the test clock with
// a fixed seed the flight ends one way: the second Didade of the mission shoots the player down.
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_combat_mission.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The space window of the front view, above the cockpit art.
constexpr int kWindowTop = 0, kWindowBottom = 75, kWindowLeft = 40, kWindowRight = 280;

struct Colours {
    int flashes = 0;   // yellow: hit flashes and sparks
    int explosion = 0; // orange: the explosion cloud
};

Colours CountColours(const BmpImage& image) {
    Colours c;
    for (int y = kWindowTop; y < kWindowBottom; ++y)
        for (int x = kWindowLeft; x < kWindowRight; ++x) {
            const uint8_t* rgb = &image.palette[size_t(image.index_at(x, y)) * 4];
            const int b = rgb[0], g = rgb[1], r = rgb[2];
            if (r < 100 || b > 40) continue;
            if (g * 10 >= r * 6)
                ++c.flashes;
            else if (g * 4 >= r && g * 2 <= r)
                ++c.explosion;
        }
    return c;
}

TEST(CombatEndToEnd, ScriptedGunsShootDownTheTargetAndTheKillIsCounted) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // The gun key pressed every 150 ms; each press fires a volley. The second Didade shoots the
    // player down within the first forty presses; ejecting after them only bounds a run that
    // went wrong.
    run.script = "1000 key Space";
    for (int i = 0; i < 60; ++i)
        run.script += ";150 key Space";
    run.script += ";1000 key Left_Ctrl;30 key e";
    run.dump_dir = dumps.path();
    run.dump_ms = 100;
    ProgramRun result = FlySampleSeries(dir / "SR1/GAMEDAT", SAMPLE_COMBAT_SERIES, 1, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);

    int state = -1, kills = -1;
    ASSERT_TRUE(ReadFlightOver(result.errors, &state, &kills)) << result.errors;
    EXPECT_EQ(state, 4) << result.errors; // shot down by the second Didade
    EXPECT_EQ(kills, 1) << result.errors;

    // Hits first (the shots' flashes on the target), then the explosion.
    int first_flash = -1, first_explosion = -1;
    std::vector<std::string> paths = ListFrameDumps(dumps.path());
    ASSERT_GT(paths.size(), 20u) << result.errors;
    for (size_t i = 0; i < paths.size(); ++i) {
        BmpImage image;
        ASSERT_TRUE(ReadBmpFile(paths[i], &image, &error)) << paths[i] << ": " << error;
        ASSERT_EQ(image.bits_per_pixel, 8);
        Colours c = CountColours(image);
        if (first_flash < 0 && c.flashes > 0) first_flash = int(i);
        if (first_explosion < 0 && c.explosion >= 100) first_explosion = int(i);
    }
    ASSERT_GE(first_flash, 0) << "no dump shows a hit";
    ASSERT_GE(first_explosion, 0) << "no dump shows an explosion";
    EXPECT_LT(first_flash, first_explosion)
        << paths[size_t(first_flash)] << " " << paths[size_t(first_explosion)];
}

} // namespace
