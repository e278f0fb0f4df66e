// The real program on the sample demo folder, keys only: the pre-flight visit comes up in the
// rec room, the pilot talks to the first pilot, looks at the ranking, walks into the barracks,
// opens the medal case and leaves through the briefing room, and the sortie goes on to its
// flight. Each screen is found in the window's dumps by a point of its own picture.
#include "platform/demo_window.h"
#include "tests/nebulon/nbl_demo_screens.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_carrier.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The screens of the visit, by points of their own pictures.
const std::vector<NblScreenMarker> kScreens = {
    {"rec room", {{125, 160, 100}, {30, 152, 16}}},
    {"barracks", {{30, 88, 112}, {30, 152, 20}}},
    {"medals", {{62, 180, 18}, {20, 60, 111}}},
    {"ranking", {{35, 225, 2}, {100, 100, 2}}},
    {"talk", {{160, 110, 56}, {20, 100, 20}}},
    {"briefing", {{100, 60, 66}, {10, 200, 24}}},
};

TEST(NblCarrierEndToEnd, ThePilotWalksTheCarrierByKeysAndLeavesThroughTheBriefingRoom) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    // The start-up sequence (a folder without one of its files skips it with a line) and the
    // sortie's opening films are left out, so the visit comes up soon after the title.
    std::filesystem::remove(dir / "demo/AIFF/intro.11");
    std::filesystem::remove(dir / "demo/Movies/OPEN0.dcMov");
    std::filesystem::remove(dir / "demo/Movies/HALL.dcMov");
    ScriptedRun run;
    // Return starts the game from the title. Each screen stays up for at least one dump after
    // its fade.
    run.script = "1000 key Return;"                                    // the title
                 "1400 key Tab;200 key Return;"                        // talk to the first pilot
                 "700 key Escape;"                                     // the conversation ends
                 "600 key Left;200 key Left;200 key Return;"           // the ranking
                 "700 key Return;"                                     // back in the rec room
                 "600 key Left;200 key Return;"                        // into the barracks
                 "600 key Tab;200 key Tab;200 key Tab;200 key Return;" // the medal case
                 "600 key Return;"                                     // back in the barracks
                 "600 key Left;200 key Left;200 key Return;"           // the briefing room
                 "700 key Escape";                                     // the briefing ends
    run.dump_ms = 300;
    run.dump_kinds = "out";
    run.dump_dir = dir / "dumps";
    std::filesystem::create_directories(run.dump_dir);
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1", "SR1_PRISM_FLIGHT_SEED=7"};
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out) << r.errors;
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("NBL demo: flight loop"), std::string::npos)
        << "the sortie flies after the briefing: " << r.errors;

    std::vector<std::string> screens;
    for (const std::string& path : ListFrameDumps(run.dump_dir, "out-")) {
        BmpImage out;
        ASSERT_TRUE(ReadBmpFile(path, &out, &error)) << error;
        const std::string s = NblScreenOf(out, kScreens);
        if (!s.empty() && (screens.empty() || screens.back() != s)) screens.push_back(s);
    }
    EXPECT_EQ(screens,
              (std::vector<std::string>{"rec room", "talk", "rec room", "ranking", "rec room",
                                        "barracks", "medals", "barracks", "briefing"}));
}

} // namespace
