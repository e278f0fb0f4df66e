// End to end: the real sr1-prism in renderer mode 2 flies the sample series' first mission with
// smooth flight on, headless on the test clock with a fixed seed in a small window. Between the
// game's frames the renderer presents extra frames at the display's refresh, counted on the test
// clock; and smooth flight changes nothing of the flight: a flight recorded with it on replays
// step for step with it off, and the other way round.
#include "coop/flight_recording.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Flown {
    ProgramRun result;
    std::string recording; // the file a recording run wrote, else empty
};

// One run of the flight, smooth flight on or off, recording to or replaying `file`. The runs
// are kept for the program's life: a test asks for those it checks, whichever ran them first.
const Flown& Fly(const std::string& name, bool smooth, int fly_ms, const std::string& record,
                 const std::string& replay) {
    static std::map<std::string, std::unique_ptr<Flown>> flown;
    static TempDir files;
    std::unique_ptr<Flown>& run = flown[name];
    if (run) return *run;
    run = std::make_unique<Flown>();
    ScriptedRun script;
    script.script = FlyThenEject(fly_ms);
    script.timeout_s = 240;
    // The passes that cost the software GPU most and that nothing here looks at are off.
    script.env = {"SR1_PRISM_SMOOTH=" + std::string(smooth ? "1" : "0"),
                  "SR1_PRISM_SMOOTH_STATS=1",
                  "SR1_PRISM_NEBULA_STRENGTH=0",
                  "SR1_PRISM_BLOOM=0",
                  "SR1_PRISM_DUST=0",
                  "SR1_PRISM_PIXEL_FILTER=0"};
    if (!record.empty()) {
        run->recording = files / record;
        script.env.push_back("SR1_PRISM_FLIGHT_RECORD=" + run->recording);
    }
    if (!replay.empty()) script.env.push_back("SR1_PRISM_FLIGHT_REPLAY=" + replay);
    // FlySampleSeries's run, in renderer mode 2.
    script.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    script.env.push_back("SR1_PRISM_FLIGHT_SEED=7");
    script.env.push_back("SR1_PRISM_WINDOW=320x200");
    run->result = RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l", "s1", "m0"},
                              ProgramSampleGamedat(), script);
    const ProgramRun& r = run->result;
    EXPECT_FALSE(r.timed_out) << name << ": " << r.errors;
    ExpectCleanExit(r);
    EXPECT_NE(r.errors.find("Direct3D 12 renderer on "), std::string::npos) << name << r.errors;
    EXPECT_NE(r.errors.find("flight: ended at step "), std::string::npos) << name << r.errors;
    return *run;
}

// The flight (from about 1.5 s of the test clock) smooth, recorded, past 4 s: the second
// statistics interval lies within it.
const Flown& SmoothRecorded() {
    return Fly("smooth recorded", true, 4200, "smooth.rec", "");
}
// A shorter one without smooth flight.
const Flown& PlainRecorded() {
    return Fly("plain recorded", false, 2500, "plain.rec", "");
}

struct Statistics {
    double fps = 0, refresh_ms = 0, frame_ms = 0;
    unsigned extra = 0;
};

std::vector<Statistics> StatisticsLines(const std::string& log) {
    std::vector<Statistics> lines;
    const std::string mark = "smooth flight: ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        Statistics s;
        if (std::sscanf(log.c_str() + at,
                        "smooth flight: %lf fps (%u between game frames), refresh %lf ms, game "
                        "frame %lf ms;",
                        &s.fps, &s.extra, &s.refresh_ms, &s.frame_ms) == 4)
            lines.push_back(s);
    }
    return lines;
}

size_t Steps(const Flown& recorded) {
    const std::string bytes = ReadFile(recorded.recording);
    EXPECT_GT(bytes.size(), RECORDING_HEADER_SIZE_BYTES);
    return bytes.size() > RECORDING_HEADER_SIZE_BYTES
               ? (bytes.size() - RECORDING_HEADER_SIZE_BYTES) / STEP_RECORD_SIZE_BYTES
               : 0;
}

void ExpectReplayed(const Flown& recorded, const Flown& replayed) {
    const size_t steps = Steps(recorded);
    ASSERT_GE(steps, 20u) << recorded.result.errors;
    EXPECT_NE(replayed.result.errors.find("replay: all " + std::to_string(steps) +
                                          " steps matched\n"),
              std::string::npos)
        << replayed.result.errors;
    EXPECT_EQ(LastSums(replayed.result.errors), LastSums(recorded.result.errors));
}

TEST(HdSmoothEndToEnd, ExtraFramesBetweenGameFramesAreCountedOnTheTestClock) {
    const std::string& log = SmoothRecorded().result.errors;
    // No display rate under the headless driver: 60 Hz.
    EXPECT_NE(log.find("smooth flight: on, display 60.0 Hz\n"), std::string::npos) << log;
    const std::vector<Statistics> lines = StatisticsLines(log);
    ASSERT_GE(lines.size(), 2u) << log;
    // The second interval lies within the flight: a game frame every 50 ms, and between two of
    // them four extra frames, each offered half a refresh after the last present (the test
    // clock's presents take no time, as no display waits for its refresh here).
    const Statistics& s = lines[1];
    EXPECT_EQ(s.frame_ms, 50.0) << log;
    EXPECT_EQ(s.extra, 160u) << log;
    EXPECT_EQ(s.fps, 100.0) << log;
    EXPECT_NEAR(s.refresh_ms, 1000.0 / 60, 0.2) << log;
}

TEST(HdSmoothEndToEnd, AFlightFlownSmoothReplaysStepForStepWithoutIt) {
    const Flown& recorded = SmoothRecorded();
    const Flown& replayed = Fly("plain replay", false, 4200, "", recorded.recording);
    ExpectReplayed(recorded, replayed);
    EXPECT_EQ(replayed.result.errors.find("smooth flight: on"), std::string::npos);
}

TEST(HdSmoothEndToEnd, AFlightFlownWithoutSmoothFlightReplaysStepForStepWithIt) {
    const Flown& recorded = PlainRecorded();
    const Flown& replayed = Fly("smooth replay", true, 2500, "", recorded.recording);
    ExpectReplayed(recorded, replayed);
    const std::vector<Statistics> lines = StatisticsLines(replayed.result.errors);
    ASSERT_FALSE(lines.empty()) << replayed.result.errors;
    EXPECT_GT(lines[0].extra, 20u) << "the replay was shown smooth";
}

} // namespace
