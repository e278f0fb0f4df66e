// End to end: the real sr1-prism flies the sample gunnery mission with SDL's disk audio driver,
// and the capture of its mix is read back by the sample music's packet values: the mission
// stream starts, plays the patrol cruise, turns to battle music only after the cruise, and a
// kill's sting plays and returns to the packet that took it; the effects' tones are heard over
// the music. The flight runs on the real clock, since the device's capture keeps real time.
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_combat_mission.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kWindowFrames = 441;       // 20 ms; a packet lasts five
constexpr uint16_t kMusicVolume = 64000; // the full volume setting's gain

struct Heard {
    uint32_t packet; // of the mission stream
    bool effect;     // a tone over the music
};

int16_t HeardValue(int16_t value) {
    return int16_t((int32_t(value) * (int32_t(kMusicVolume) * 32767 / 65535)) >> 16);
}

// The mission stream's packet whose value the middle of a window's range is; -1 none. The
// effects' square tones are symmetric, so the middle of the range is the music alone.
int MissionPacketOf(int middle) {
    for (uint32_t p = 0; p < sample_stream_packet_count(SAMPLE_STREAM_MISSION); ++p) {
        const int heard = HeardValue(sample_stream_packet_value(SAMPLE_STREAM_MISSION, p));
        if (middle >= heard - 3 && middle <= heard + 3) return int(p);
    }
    return -1;
}

// The mission packets in the order heard (a packet counted once per stretch, windows across a
// packet change left out), and whether any window carried an effect's tone.
std::vector<uint32_t> PacketsHeard(const std::string& raw, bool* effects) {
    const size_t frames = raw.size() / 4;
    auto left = [&](size_t i) {
        return int16_t(uint8_t(raw[4 * i]) | (uint8_t(raw[4 * i + 1]) << 8));
    };
    std::vector<uint32_t> order;
    int last = -1, run = 0;
    *effects = false;
    for (size_t start = 0; start + kWindowFrames <= frames; start += kWindowFrames) {
        int low = 32767, high = -32768;
        for (size_t i = start; i < start + kWindowFrames; ++i) {
            low = std::min<int>(low, left(i));
            high = std::max<int>(high, left(i));
        }
        const int packet = MissionPacketOf((low + high) / 2);
        if (packet >= 0 && high - low > 1000) *effects = true;
        run = packet == last ? run + 1 : 1;
        last = packet;
        // Two windows alike: a packet, not the blur of a change.
        if (packet >= 0 && run == 2 && (order.empty() || order.back() != uint32_t(packet)))
            order.push_back(uint32_t(packet));
    }
    return order;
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
    ScriptedRun run;
    run.script = "1000 key Space";
    for (int i = 0; i < 60; ++i)
        run.script += ";150 key Space";
    run.script += ";1000 key Left_Ctrl;30 key e";
    // No frame dumps: on the real clock their writing would hold the flight back behind the
    // script's keys.
    run.dump_dir = "";
    run.timeout_s = 120;
    run.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture, "SR1_PRISM_FLIGHT_SEED=1",
               "SR1_PRISM_WINDOW=320x200", "XDG_DATA_HOME=" + out.path()};
    ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l",
                                     "s" + std::to_string(SAMPLE_COMBAT_SERIES), "m0"},
                                    dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_EQ(result.errors.find("Unable to open file"), std::string::npos) << result.errors;
    int state = 0, kills = 0;
    ASSERT_TRUE(ReadFlightOver(result.errors, &state, &kills)) << result.errors;

    bool effects = false;
    const std::vector<uint32_t> heard = PacketsHeard(ReadFile(capture), &effects);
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
        if (p == cruise || p == cruise + 1) cruised = true;
        if (IsBattle(p)) {
            EXPECT_TRUE(cruised) << "battle music before the cruise: " << said;
            battle = true;
        }
        if (IsSting(p)) {
            sting = true;
            // A sting that returns goes back to the packet that took its trigger.
            if (i > 0 && i + 1 < heard.size() && p != SAMPLE_MISSION_FIRST_STING + 7 &&
                p != SAMPLE_MISSION_FIRST_STING + 8) {
                EXPECT_EQ(heard[i + 1], heard[i - 1]) << said;
            }
        }
    }
    EXPECT_TRUE(battle) << said;
    EXPECT_GT(kills, 0) << result.errors;
    EXPECT_TRUE(sting) << "kills " << kills << ": " << said;
}

} // namespace
