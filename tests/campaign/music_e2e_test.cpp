// End to end: the real sr1-prism flies the sample gunnery mission with SDL's disk audio driver,
// and the capture of its mix is read back by the sample music's keynotes: the mission stream
// starts, plays the patrol cruise, turns to battle music only after the cruise, and a kill's
// sting plays and returns to the section that took it; the effects are heard over the music. The
// device's capture keeps real time, so the captured flight runs on the real clock; its input is
// pinned to its steps by a recording made first on the test clock, so the flight has one outcome
// whatever the build's speed.
#include "coop/flight_recording.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_combat_mission.h"
#include "tools/writers/sample_data.h"
#include "tests/tools/stream_pitch.h"
#include "tools/writers/sample_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The mission stream's sections heard in the capture's left channel, by their keynotes.
std::vector<uint32_t> SectionsOfCapture(const std::string& raw) {
    std::vector<int16_t> left(raw.size() / 4);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = int16_t(uint8_t(raw[4 * i]) | (uint8_t(raw[4 * i + 1]) << 8));
    return SectionsHeard(left, SAMPLE_STREAM_MISSION);
}

// Whether an effect was heard over the music: a peak above the loudest the mission music
// reaches alone through the mixer's gain at the full volume setting.
bool EffectHeard(const std::string& raw) {
    constexpr int64_t kMusicGain = int64_t(64000) * 32767 / 65535;
    int music_peak = 0;
    for (uint32_t p = 0; p < sample_stream_packet_count(SAMPLE_STREAM_MISSION); ++p)
        for (int16_t v : sample_stream_packet_samples(SAMPLE_STREAM_MISSION, p))
            music_peak = std::max(music_peak, int(std::abs(int64_t(v) * kMusicGain >> 16)));
    const size_t frames = raw.size() / 4;
    for (size_t i = 0; i < frames; ++i) {
        const int v = int16_t(uint8_t(raw[4 * i]) | (uint8_t(raw[4 * i + 1]) << 8));
        if (std::abs(v) > music_peak * 6 / 5) return true;
    }
    return false;
}

bool IsBattle(uint32_t packet) {
    // The sections of intensities 0..5.
    return packet >= 1 && packet <= 12;
}
bool IsSting(uint32_t packet) {
    return packet >= SAMPLE_MISSION_FIRST_STING &&
           packet < SAMPLE_MISSION_FIRST_STING + SAMPLE_MISSION_TRIGGERS;
}

TEST(MusicEndToEnd, FlightCaptureHearsCruiseBattleStingAndEffects) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir out;
    const std::string capture = out / "capture.raw";
    const std::string recording = out / "flight.rec";
    ScriptedRun run;
    run.script = "1000 key Space";
    for (int i = 0; i < 90; ++i)
        run.script += ";150 key Space";
    run.script += ";1000 key Left_Ctrl;30 key e";
    // No frame dumps: on the real clock their writing would hold the flight back.
    run.dump_dir = "";
    run.timeout_s = 120;
    const std::vector<std::string> argv = {BuiltProgram("sr1-prism"), "Kzfguc", "l",
                                           "s" + std::to_string(SAMPLE_COMBAT_SERIES), "m0"};
    const std::vector<std::string> env = {"SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                                          "XDG_DATA_HOME=" + out.path()};

    // The flight flown on the test clock, each step's input recorded.
    run.env = env;
    run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run.env.push_back("SR1_PRISM_FLIGHT_RECORD=" + recording);
    const ProgramRun recorded = RunScripted(argv, dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    ExpectCleanExit(recorded);
    int state = 0, kills = 0;
    ASSERT_TRUE(ReadFlightOver(recorded.errors, &state, &kills)) << recorded.errors;
    ASSERT_GT(kills, 0) << recorded.errors;

    // The same flight replayed from its steps on the real clock, its sound captured; the script
    // only takes it through the scenes before the flight.
    run.env = env;
    run.env.push_back("SDL_AUDIODRIVER=disk");
    run.env.push_back("SDL_DISKAUDIOFILE=" + capture);
    run.env.push_back("SR1_PRISM_FLIGHT_REPLAY=" + recording);
    const ProgramRun result = RunScripted(argv, dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_EQ(result.errors.find("Unable to open file"), std::string::npos) << result.errors;
    const size_t steps =
        (ReadFile(recording).size() - RECORDING_HEADER_SIZE_BYTES) / STEP_RECORD_SIZE_BYTES;
    const std::string all = "replay: all " + std::to_string(steps) + " steps matched\n";
    EXPECT_NE(result.errors.find(all), std::string::npos) << result.errors;
    int replayed_state = 0, replayed_kills = 0;
    ASSERT_TRUE(ReadFlightOver(result.errors, &replayed_state, &replayed_kills)) << result.errors;
    EXPECT_EQ(replayed_state, state) << result.errors;
    EXPECT_EQ(replayed_kills, kills) << result.errors;

    const std::string raw = ReadFile(capture);
    const bool effects = EffectHeard(raw);
    const std::vector<uint32_t> heard = SectionsOfCapture(raw);
    std::string said;
    for (uint32_t p : heard)
        said += std::to_string(p) + " ";
    // The stream's start, then the patrol cruise's section (intensity 15).
    const uint32_t cruise = uint32_t(sample_mission_intensity_packet(15));
    ASSERT_GE(heard.size(), 3u) << said;
    EXPECT_EQ(heard[0], 0u) << said;
    EXPECT_EQ(heard[1], cruise) << said;
    EXPECT_TRUE(effects) << "no effect heard over the music";

    bool cruised = false, battle = false, sting = false;
    for (size_t i = 0; i < heard.size(); ++i) {
        const uint32_t p = heard[i];
        if (p == cruise) cruised = true;
        if (IsBattle(p)) {
            EXPECT_TRUE(cruised) << "battle music before the cruise: " << said;
            battle = true;
        }
        if (IsSting(p)) {
            sting = true;
            // A sting that returns goes back to the section that took its trigger.
            if (i > 0 && i + 1 < heard.size() && p != SAMPLE_MISSION_FIRST_STING + 7 &&
                p != SAMPLE_MISSION_FIRST_STING + 8) {
                EXPECT_EQ(heard[i + 1], heard[i - 1]) << said;
            }
        }
    }
    EXPECT_TRUE(battle) << said;
    EXPECT_TRUE(sting) << "kills " << kills << ": " << said;
}

} // namespace
