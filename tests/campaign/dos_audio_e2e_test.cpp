// End to end: the real sr1-prism on the DOS edition's sample set, headless, its sound captured
// by SDL's disk driver, on each FM chip core. The DOS data start the FM music and effects on the
// game's own device; the title is silent; the barracks are heard (their music and the tap's
// drips); the run ends cleanly through the airlock. The device plays in real time, so this run
// keeps the real clock: on the test clock the barracks could be over before the device's next
// buffer. While the music requests are still the stand-in's, nothing asks for a track and the
// barracks' part is skipped.
#include "audio/audio_services.h"
#include "platform/standin_log.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kBufferSamples = 1470 * 2; // one device buffer of stereo frames
constexpr int kIdleLevel = 16;              // an idle chip's output on either core

struct Core {
    const char* name;
    const char* setting; // SR1_PRISM_OPL_CORE
};

// 1 when this build's music requests are the stand-in's, which never name a track.
bool MusicRequestsAreStandIns() {
    standin_log_begin();
    RequestMusicStop();
    standin_log_end();
    const std::vector<std::string> calls = standin_log_calls();
    return std::find(calls.begin(), calls.end(), "RequestMusicStop") != calls.end();
}

class DosAudioEndToEnd : public testing::TestWithParam<Core> {};

TEST_P(DosAudioEndToEnd, TheBarracksAreHeardOnTheGamesOwnDevice) {
    const Core core = GetParam();
    TempDir dir, home;
    std::string error;
    ASSERT_TRUE(sample_data_write_dos(dir.path(), &error)) << error;
    const std::string capture = dir / "capture.raw";
    ScriptedRun run;
    // The new pilot's simulator run comes first; K (which nothing else takes) ends its board,
    // pressed thrice for the slower machines. The bar's door leads to the barracks.
    // The opening logo and the intro each end at a key; S starts the campaign.
    run.script = "1500 key Return;1500 key Return;1000 key s;"
                 "12000 key k;2500 key k;2500 key k;3000 click 300,90;3000 click 233,57;1500 key y;";
    run.dump_dir = dir / "dumps";
    run.dump_ms = 1000;
    run.timeout_s = 120;
    run.env = {"SR1_PRISM_FLIGHT_SEED=1",      "SR1_PRISM_WINDOW=320x200",
               "XDG_DATA_HOME=" + home.path(), "SDL_AUDIODRIVER=disk",
               "SDL_DISKAUDIOFILE=" + capture, std::string("SR1_PRISM_OPL_CORE=") + core.setting};
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism")}, dir / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const char* line : {"DOS KestrelFX/AdLib audio enabled.",
                             "Title menu: a new campaign.", "You step out of the airlock"})
        EXPECT_NE(result.errors.find(line), std::string::npos) << line << "\n" << result.errors;
    for (const char* line :
         {"DOS audio is unavailable.", "Unable to", "runtime error:", "ERROR: AddressSanitizer"})
        EXPECT_EQ(result.errors.find(line), std::string::npos) << line << "\n" << result.errors;

    // The peak of each device buffer: silent at first (the title plays nothing), then loud.
    const std::string bytes = ReadFile(capture);
    std::vector<int> peaks;
    for (size_t at = 0; at + kBufferSamples * 2 <= bytes.size(); at += kBufferSamples * 2) {
        int peak = 0;
        for (size_t i = 0; i < kBufferSamples; ++i) {
            const int16_t s =
                int16_t(uint16_t(uint8_t(bytes[at + 2 * i]) | uint8_t(bytes[at + 2 * i + 1]) << 8));
            peak = std::max(peak, std::abs(int(s)));
        }
        peaks.push_back(peak);
    }
    ASSERT_GE(peaks.size(), 2u) << "the device hardly ran";
    EXPECT_LE(peaks.front(), kIdleLevel)
        << "sound before the barracks on the " << core.name << " core";
    if (MusicRequestsAreStandIns())
        GTEST_SKIP() << "the music requests are stand-ins: the barracks ask for no music";
    EXPECT_GT(*std::max_element(peaks.begin(), peaks.end()), 2000)
        << "the barracks were not heard on the " << core.name << " core";
}

INSTANTIATE_TEST_SUITE_P(Cores, DosAudioEndToEnd,
                         testing::Values(Core{"ym3812", "ym3812"}, Core{"nuked", "nuked"}),
                         [](const testing::TestParamInfo<Core>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
