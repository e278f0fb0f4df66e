// The real program on the sample demo folder: the splash our writer drew comes up first, then
// the demo's loop, whose flight steps only while its window has input focus (the platform's
// focus seam stands in for a person at the window; a headless window never has focus).
#include "platform/demo_window.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

long FlightSteps(const std::string& errors) {
    const size_t at = errors.find("quitting after ");
    return at == std::string::npos ? -1 : std::atol(errors.c_str() + at + 15);
}

TEST(NblDemoEndToEnd, SplashThenTheLoopWhichStepsOnlyWithFocus) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_nebulon_write(dir / "demo", &error)) << error;
    const std::vector<uint8_t> splash = sample_nbl_splash_pixels();
    const auto palette = sample_nbl_palette();
    for (const bool focus : {true, false}) {
        ScriptedRun run;
        run.script = "1200 key space"; // input to come for a second, then none: the demo quits
        run.dump_ms = 400;             // the splash, then a few of the loop's pictures
        run.dump_dir = dir / (focus ? "focus" : "nofocus");
        std::filesystem::create_directories(run.dump_dir);
        run.env = {std::string("SR1_PRISM_DEMO_FOCUS=") + (focus ? "1" : "0")};
        const ProgramRun r =
            RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.errors.find("NBL demo: flight loop"), std::string::npos) << r.errors;
        const long steps = FlightSteps(r.errors);
        if (focus) {
            EXPECT_GT(steps, 5) << r.errors; // 50 ms steps over about a second
        } else {
            EXPECT_EQ(steps, 0) << r.errors;
        }
        const std::vector<std::string> dumps = ListFrameDumps(run.dump_dir);
        ASSERT_GE(dumps.size(), 2u);
        BmpImage first, later;
        ASSERT_TRUE(ReadBmpFile(dumps.front(), &first, &error)) << error;
        ASSERT_EQ(first.width, DEMO_WINDOW_WIDTH);
        ASSERT_EQ(first.height, DEMO_WINDOW_HEIGHT);
        EXPECT_EQ(first.indices, splash) << "the first picture is the splash as drawn";
        for (int k : {0, 129, 130}) {
            EXPECT_EQ(first.palette[size_t(4 * k + 2)], palette[size_t(k)][0]) << k;
            EXPECT_EQ(first.palette[size_t(4 * k)], palette[size_t(k)][2]) << k;
        }
        ASSERT_TRUE(ReadBmpFile(dumps.back(), &later, &error)) << error;
        EXPECT_NE(later.indices, splash) << "the loop draws the cockpit";
        std::filesystem::remove_all(run.dump_dir);
    }
}

TEST(NblDemoEndToEnd, FolderWithoutTheForkFailsWithThePaletteLine) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_nebulon_write(dir.path(), &error)) << error;
    std::filesystem::remove(dir / "NebulonDemo.rsrc");
    ScriptedRun run;
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir.path()}, dir.path(), run);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("Cannot start NBL Zede 1: Cannot read the NBL palette. Preserve the "
                            "demo's resource fork or place the raw fork in NebulonDemo.rsrc."),
              std::string::npos)
        << r.errors;
}

} // namespace
