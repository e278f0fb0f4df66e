// The real program flies a demo sortie on the sample folder and the test clock with the flight
// recorder on, steered, firing and asking for a missile from the script (each step led by the
// events handled before it); a second run plays the recording back through the program's replay
// mode and every step matches.
#include "coop/flight_recording.h"
#include "tests/nebulon/nbl_flight_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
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
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    // The start-up sequence is left out: a folder without one of its files skips it with a line.
    std::filesystem::remove(dir / "demo/AIFF/intro.11");
    const std::string recording = dir / "sortie.rec";
    ScriptedRun run;
    // Return starts the game from the title after the start-up films; after the films before
    // the flight: the keypad turns, Space fires, the keypad climbs, Return asks for a missile;
    // then no input, and the demo quits.
    run.script = "1000 key Return;1900 key Keypad_4;200 key space;200 key Keypad_8;200 key Return;"
                 "200 key space";
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
               "SR1_PRISM_FLIGHT_RECORD=" + recording};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
    const ProgramRun recorded =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    ASSERT_EQ(recorded.status, 0) << recorded.errors;
    const std::string flight = LineOf(recorded.errors, "flight: series 1 mission 0, seed ");
    ASSERT_FALSE(flight.empty()) << recorded.errors;
    std::ifstream in(recording, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const RecordedFlight read = nbl_test_read_recording(bytes);
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(read.header.version, RECORDING_VERSION_STEP_EVENTS);
    const size_t step_count = read.steps.size();
    ASSERT_GT(step_count, 10u) << "the flight ran on past the script's keys";

    // The same run again, played from the recording: the script's keys still come (so that the
    // run lasts as long), but each step takes the recorded input and the recorded seed.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
               "SR1_PRISM_FLIGHT_REPLAY=" + recording};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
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
