// The real program flies a demo sortie on the sample folder and the test clock with the flight
// recorder on, steered, firing and asking for a missile from the script; a second run plays the
// recording back through the program's replay mode and every step matches.
#include "coop/flight_recording.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The line of the log that begins with `start`, without its line end; empty when none does.
std::string LineOf(const std::string& log, const std::string& start) {
    const size_t at = log.find(start);
    return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

TEST(NblDemoReplayEndToEnd, ASortieRecordedByTheProgramReplaysWithEveryStepMatched) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_nebulon_write(dir / "demo", &error)) << error;
    const std::string recording = dir / "sortie.rec";
    ScriptedRun run;
    // After the films before the flight: the keypad turns, Space fires, the keypad climbs,
    // Return asks for a missile; then no input, and the demo quits.
    run.script = "2500 key Keypad_4;200 key space;200 key Keypad_8;200 key Return;200 key space";
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
               "SR1_PRISM_FLIGHT_RECORD=" + recording};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    const ProgramRun recorded =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    const std::string flight = LineOf(recorded.errors, "flight: series 1 mission 0, seed ");
    ASSERT_FALSE(flight.empty()) << recorded.errors;
    std::ifstream in(recording, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    ASSERT_GE(bytes.size(), size_t(RECORDING_HEADER_SIZE_BYTES));
    RecordingHeader header{};
    ASSERT_TRUE(DecodeRecordingHeader(reinterpret_cast<const uint8_t*>(bytes.data()), &header));
    EXPECT_EQ(header.version, RECORDING_VERSION_STEP_INPUT);
    const size_t per_step = STEP_RECORD_SIZE_BYTES + STEP_INPUT_BLOCK_SIZE_BYTES;
    const size_t step_count = (bytes.size() - RECORDING_HEADER_SIZE_BYTES) / per_step;
    EXPECT_EQ(bytes.size(), RECORDING_HEADER_SIZE_BYTES + step_count * per_step);
    ASSERT_GT(step_count, 10u) << "the flight ran on past the script's keys";

    // The same run again, played from the recording: the script's keys still come (so that the
    // run lasts as long), but each step takes the recorded input and the recorded seed.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
               "SR1_PRISM_FLIGHT_REPLAY=" + recording};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    const ProgramRun replayed =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(replayed.timed_out) << replayed.errors;
    EXPECT_EQ(replayed.status, 0) << replayed.errors;
    EXPECT_EQ(LineOf(replayed.errors, "flight: series 1 mission 0, seed "), flight)
        << replayed.errors;
    EXPECT_EQ(LineOf(replayed.errors, "replay: the flight starts differently"), "")
        << replayed.errors;
    EXPECT_EQ(LineOf(replayed.errors, "replay: all "),
              "replay: all " + std::to_string(step_count) + " steps matched")
        << replayed.errors;
}

} // namespace
