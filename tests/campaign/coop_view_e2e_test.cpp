// End to end: two pilots on one PC (co-op's local test mode, this PC the host's) fly the sample
// mission, once drawn from the host's fighter and once from pilot 1's. The pictures differ; the
// flights do not: the drawing of another pilot's view leaves the simulation as it found it,
// step for step. (A PC that flies pilot 1 steers pilot 1's fighter, another flight.)
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Flown {
    ProgramRun result;
    std::vector<BmpImage> frames;
};

Flown DrawnAs(int pilot) {
    Flown out;
    TempDir dir;
    std::string error;
    EXPECT_TRUE(CopySampleSet(dir.path(), &error)) << error;
    TempDir dumps;
    ScriptedRun run;
    run.script = "@" + std::string(PRISM_SOURCE_DIR) + "/tests/coop/golden/flight.script";
    run.dump_dir = dumps.path();
    run.dump_ms = 2000; // the keys act now: Ctrl+E ends the flight after some 10 s
    run.env = {"SR1_PRISM_COOP=1", "SR1_PRISM_COOP_PILOTS=2", "SR1_PRISM_COOP_PILOT=0",
               "SR1_PRISM_COOP_VIEW=" + std::to_string(pilot)};
    out.result = FlySampleSeries(dir / "SR1/GAMEDAT", 1, 7, run);
    out.frames = ReadFrameDumps(dumps.path());
    return out;
}

TEST(CoopViewEndToEnd, PilotOnesViewFliesTheSameFlightAsTheHosts) {
    const Flown host = DrawnAs(0);
    const Flown pilot = DrawnAs(1);
    for (const Flown* f : {&host, &pilot}) {
        ASSERT_FALSE(f->result.timed_out) << f->result.errors;
        ExpectCleanExit(f->result);
        EXPECT_NE(f->result.errors.find("co-op: pilot 1 flies ship 3"), std::string::npos)
            << f->result.errors;
        EXPECT_EQ(f->result.errors.find("co-op: drawing took object"), std::string::npos)
            << f->result.errors;
    }
    const std::string sums = LastSums(host.result.errors);
    ASSERT_NE(sums, "") << host.result.errors;
    EXPECT_EQ(LastSums(pilot.result.errors), sums) << pilot.result.errors;

    ASSERT_EQ(host.frames.size(), pilot.frames.size());
    ASSERT_GT(host.frames.size(), 3u);
    int differing = 0;
    for (size_t i = 0; i < host.frames.size(); ++i)
        differing += host.frames[i].indices != pilot.frames[i].indices;
    EXPECT_GT(differing, 0) << "pilot 1's view is drawn from another place";
}

} // namespace
