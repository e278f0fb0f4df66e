// End to end: the real sr1-prism flies the sample gunnery mission through the developer's direct
// flight. Scripted presses of the gun key shoot at the Didade straight ahead; the frame dumps show
// the hits and its explosion, and the flight's closing line counts the kill. The flight ends when
// the second Didade of the mission has shot the player down.
#include "tests/support/bmp_reader.h"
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
    ASSERT_TRUE(sample_data_write(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // The gun key pressed every 150 ms for half a minute (the loading takes some of it on a busy
    // machine); each press fires a volley. Then Ctrl+E, until the flight ends, unless the second
    // Didade has shot the player down before.
    run.script = "1000 key Space";
    for (int i = 0; i < 200; ++i)
        run.script += ";150 key Space";
    for (int i = 0; i < 20; ++i)
        run.script += ";2000 key Left_Ctrl;30 key e";
    run.dump_dir = dumps.path();
    run.dump_ms = 100;
    run.timeout_s = 150; // some 10 s alone; far more under the sanitizers on a loaded machine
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
    EXPECT_TRUE(state == 4 || state == 2) << state; // shot down by the second Didade, or ejected
    EXPECT_GE(kills, 1) << result.errors;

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
