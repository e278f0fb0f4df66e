// End to end: the real sr1-prism flies the sample gunnery mission through the developer's direct
// flight while scripted keys work the cockpit: the frame skip and the effects volume (their
// messages), the VDU page keys, the target key, the missile lock and a heat seeker fired at the
// locked target (the log), the afterburner, the guns and the outside view and back. The second
// Didade of the mission shoots at the player until the flight ends. The frame dumps show the
// left VDU's pages in turn, the outside view's other layout and the cockpit coming back, and the
// fuel and shield gauges moving while the flight goes on.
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

constexpr int kCockpitTop = 150; // the cockpit picture's rows below the front window

struct Rect {
    int left, top, right, bottom; // inclusive
};
// The cockpit of the player's Vuzeda: its VDUs and the fuel and shield gauges.
constexpr Rect kLeftVdu = {10, 133, 82, 198}, kRightVdu = {236, 133, 309, 198};
constexpr Rect kFuelGauge = {215, 122, 219, 152};
constexpr Rect kFrontShieldGauge = {109, 122, 128, 125}, kRearShieldGauge = {109, 148, 128, 151};

int PixelsDiffering(const BmpImage& a, const BmpImage& b, const Rect& r) {
    int differ = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            if (a.index_at(x, y) != b.index_at(x, y)) ++differ;
    return differ;
}

int Area(const Rect& r) {
    return (r.right - r.left + 1) * (r.bottom - r.top + 1);
}

// For each script step (from 1), the number of frames dumped before it, read from the log.
std::vector<int> FramesBeforeSteps(const std::string& log) {
    std::vector<int> before = {0};
    int frames = 0;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (line.rfind("frame dump ", 0) == 0) ++frames;
        int step = 0;
        if (std::sscanf(line.c_str(), "autoscript: step %d", &step) == 1 &&
            step == int(before.size()))
            before.push_back(frames);
        at = end + 1;
    }
    return before;
}

// Every "Target: slot N" line of the log, in order.
std::vector<int> TargetsCycled(const std::string& log) {
    std::vector<int> slots;
    for (size_t at = log.find("Target: slot "); at != std::string::npos;
         at = log.find("Target: slot ", at + 1)) {
        int slot = -2;
        if (std::sscanf(log.c_str() + at, "Target: slot %d", &slot) == 1) slots.push_back(slot);
    }
    return slots;
}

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
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    // Once out of the launch tube: the next missile (the Zodarev heat seeker, while the first
    // Didade still shows its tail), fired once locked; frame skip up (Ctrl+=), the effects volume
    // off (Ctrl+S), the target page and its key, the damage page, the target held, the weapons page
    // again, the outside view and back, the afterburner held, then the guns and now and then the
    // target key until the flight ends; ejecting after them only bounds a run that went wrong.
    run.script = "1900 key w;1100 key Return;300 key Left_Ctrl;30 key =;300 key Left_Ctrl;30 key s;"
                 "200 key t;200 key t;200 key d;200 key l;200 key w;200 key F5;800 key F1";
    constexpr int kStepDamagePage = 9, kStepWeaponsPage = 11, kStepOutside = 12;
    for (int i = 0; i < 8; ++i)
        run.script += ";100 key Tab";
    for (int i = 0; i < 60; ++i)
        run.script += i % 10 == 5 ? ";150 key t" : ";150 key Space";
    run.script += ";1000 key Left_Ctrl;30 key e";
    run.dump_dir = dumps.path();
    run.dump_ms = 100;
    ProgramRun result = FlySampleSeries(dir / "SR1/GAMEDAT", SAMPLE_COMBAT_SERIES, 2, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    int state = -1, kills = -1;
    ASSERT_TRUE(ReadFlightOver(result.errors, &state, &kills)) << result.errors;
    EXPECT_EQ(state, 4) << result.errors; // shot down before the closing ejection
    const std::string& log = result.errors;

    // The keys' confirmations, in the order pressed.
    const size_t skipped = log.find("Flight message: 1 FRAMES SKIPPED.\n");
    const size_t volume = log.find("Flight message: SFX VOLUME: 0.\n");
    EXPECT_NE(skipped, std::string::npos) << log;
    EXPECT_NE(volume, std::string::npos) << log;
    EXPECT_LT(skipped, volume) << log;

    // The target page's key cycles among the ships in reach; with the one Didade ahead it
    // stays on it, unless the heat seeker has shot it down already (a kill): then there is
    // nothing in reach. The lock completes on that target and the heat seeker goes after it.
    const std::vector<int> cycled = TargetsCycled(log);
    ASSERT_FALSE(cycled.empty()) << log;
    EXPECT_EQ(cycled[0], kills > 0 ? -1 : 1) << log;
    const size_t locked = log.find("Missile lock on slot 1: \"MISSILE LOCKED \"\n");
    const size_t launched = log.find("Missile Zodarev HS launched into slot ");
    ASSERT_NE(locked, std::string::npos) << log;
    ASSERT_NE(launched, std::string::npos) << log;
    EXPECT_LT(locked, launched) << log;
    int missile = -1, at_slot = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + launched,
                          "Missile Zodarev HS launched into slot %d at slot %d", &missile,
                          &at_slot),
              2);
    EXPECT_NE(missile, 0);
    EXPECT_NE(missile, 1);
    EXPECT_EQ(at_slot, 1);
    EXPECT_EQ(log.find("Missile Vira DF launched"), std::string::npos) << log;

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
    const std::vector<int> dumped = FramesBeforeSteps(log);
    ASSERT_GT(dumped.size(), size_t(kStepOutside)) << log;
    const auto last_before = [&](int step) { return size_t(dumped[step] - 1); };

    // The pages in turn on the left VDU: the weapons page, the damage report, the weapons page.
    const size_t weapons = last_before(kStepDamagePage), damage = last_before(kStepWeaponsPage);
    const size_t weapons_again = last_before(kStepOutside);
    ASSERT_LT(weapons_again, frames.size());
    EXPECT_GT(PixelsDiffering(frames[weapons], frames[damage], kLeftVdu), Area(kLeftVdu) / 20)
        << "frames " << weapons << " and " << damage;
    EXPECT_GT(PixelsDiffering(frames[damage], frames[weapons_again], kLeftVdu), Area(kLeftVdu) / 20)
        << "frames " << damage << " and " << weapons_again;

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

    // Fuel burns (the afterburner) and the shields take the hunter's hits: between the first
    // cockpit dump and the last one back in the cockpit, those gauges moved.
    const BmpImage& early = frames[1];
    const BmpImage& late = frames.back();
    ASSERT_LT(CockpitPixelsDiffering(early, late), 320 * (200 - kCockpitTop) / 4)
        << "the last dump shows the cockpit";
    EXPECT_GT(PixelsDiffering(early, late, kFuelGauge), 0);
    EXPECT_GT(PixelsDiffering(early, late, kFrontShieldGauge) +
                  PixelsDiffering(early, late, kRearShieldGauge),
              0);
}

} // namespace
