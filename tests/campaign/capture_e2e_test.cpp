// End to end: the real sr1-prism in renderer mode 2 captures three seconds of a sample flight
// through Debian's ffmpeg (read back by ffprobe and sox), goes on when ffmpeg cannot start, and
// writes the script and shape dumps of the sample campaign. Headless on the test clock.
#include "render/script_dump.h"
#include "tests/support/net_namespace.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A flight of the developer's direct start that ends by ejecting, long enough for the capture.
ScriptedRun FlightRun(const std::string& home, std::vector<std::string> env) {
    ScriptedRun run;
    run.script = "6000 key =;100 key =;200 key Space;150 key Space;1500 key F5;1200 key F5;"
                 "2500 key F1;1500 key Right;";
    // The numbers add up to 13150 before this loop and each pass adds 2030, so twelve passes bring
    // the whole script to 37510.
    for (int i = 0; i < 12; ++i)
        run.script += "2000 key Left_Ctrl;30 key e;";
    // Not what is captured: the nebula, dust and bloom would only slow the run.
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
               "SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_DUST=0", "SR1_PRISM_BLOOM=0",
               "XDG_DATA_HOME=" + home};
    // Appended with no check for duplicates, so a name already in the list above would appear
    // twice. Both callers pass only names that are not in it.
    run.env.insert(run.env.end(), env.begin(), env.end());
    run.timeout_s = 240;
    return run;
}

// Returns standard output and standard error joined, because ffprobe prints its values on the
// first and sox's stat effect on the second. A failing tool is a non-fatal failure here, so the
// caller still gets whatever text there was.
std::string Probe(const std::vector<std::string>& argv) {
    const ProgramRun r = RunProgram(argv, "/", {}, 60);
    EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.errors;
    return r.output + r.errors;
}

// Reads the number after the first colon that follows the label: "Length (seconds):  2.95" gives
// 2.95, atof skipping the blanks. A missing label gives -1, which fails both lower bounds the
// caller checks.
double SoxValue(const std::string& stat, const std::string& name) {
    const size_t at = stat.find(name);
    if (at == std::string::npos) return -1;
    return std::atof(stat.c_str() + stat.find(':', at) + 1);
}

TEST(CaptureEndToEnd, ThreeSecondsOfAFlightToAnMkvAndItsTracks) {
    // The program itself runs ffmpeg; ffprobe and sox are run by this test on the finished files.
    for (const char* tool : {"ffmpeg", "ffprobe", "sox"})
        if (FindOnPath(tool).empty()) SKIP_OR_FAIL_IN_CI(std::string(tool) + " is not installed");
    TempDir out, home;
    // A path without an extension: the outputs are this base plus .mkv, .wav, -sfx.wav and
    // -voices.txt.
    const std::string base = out / "flight";
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"}, ProgramSampleGamedat(),
                    FlightRun(home.path(), {"SR1_PRISM_RECORD=" + base, "SR1_PRISM_RECORD_AT=8000",
                                            "SR1_PRISM_RECORD_FOR=3000"}));
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    ExpectInOrder(result.errors, {"record: " + base + ".mkv 320x200 at 60 fps, from ",
                                  " encoder libx264\n", "record: "});
    // The closing line is found by its tail, then searched backwards for its start. Skipping the 8
    // characters of "record: " leaves atoi at the count, so "record: 178 frames to ..." gives 178.
    const size_t said = result.errors.find("frames to " + base + ".mkv\n");
    ASSERT_NE(said, std::string::npos) << result.errors;
    const size_t line = result.errors.rfind("record: ", said);
    const int frames = std::atoi(result.errors.c_str() + line + 8);

    // With -count_frames ffprobe decodes the stream to fill nb_read_frames, and nw=1 drops the
    // section wrappers, leaving one key=value per line. The newline in each search below keeps
    // width=320 from matching width=3200.
    const std::string video =
        Probe({FindOnPath("ffprobe"), "-v", "error", "-count_frames", "-select_streams", "v:0",
               "-show_entries", "stream=width,height,r_frame_rate,nb_read_frames", "-of",
               "default=nw=1", base + ".mkv"});
    EXPECT_NE(video.find("width=320\n"), std::string::npos) << video;
    EXPECT_NE(video.find("height=200\n"), std::string::npos) << video;
    EXPECT_NE(video.find("r_frame_rate=60/1\n"), std::string::npos) << video;
    // Three seconds at 60 frames, less the part of a present period the stop falls into.
    EXPECT_NE(video.find("nb_read_frames=" + std::to_string(frames) + "\n"), std::string::npos)
        << video;
    // 3000 ms at 60 frames a second is 180 frames, so the range allows ten fewer, or a sixth of a
    // second, and one more.
    EXPECT_GE(frames, 170);
    EXPECT_LE(frames, 181);

    // Both tracks must have some length and some sound, so an empty or a silent file fails. The -n
    // gives sox no output file, only the measurements.
    for (const std::string& wav : {base + ".wav", base + "-sfx.wav"}) {
        const std::string stat = Probe({FindOnPath("sox"), wav, "-n", "stat"});
        EXPECT_GT(SoxValue(stat, "Length (seconds)"), 0.05) << wav << "\n" << stat;
        EXPECT_GT(SoxValue(stat, "Maximum amplitude"), 0.01) << wav << "\n" << stat;
    }
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(ReadFile(base + "-voices.txt").rfind("audio ", 0), 0u);
}

TEST(CaptureEndToEnd, AnFfmpegThatCannotStartLeavesTheGameRunning) {
    TempDir out, home;
    // The ffmpeg setting names a directory, which exists but can't be executed, so the start fails
    // whether or not ffmpeg is installed.
    const ProgramRun result = RunScripted(
        {BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"}, ProgramSampleGamedat(),
        FlightRun(home.path(), {"SR1_PRISM_RECORD=" + (out / "flight"),
                                "SR1_PRISM_FFMPEG=" + out.path(), "SR1_PRISM_RECORD_AT=7000"}));
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("record: can't start ffmpeg (" + out.path() + ")"),
              std::string::npos)
        << result.errors;
    // "frames to" belongs to the closing line of a finished recording, as the test above reads it.
    EXPECT_EQ(result.errors.find("frames to"), std::string::npos) << result.errors;
}

// Names are sorted because readdir promises no order. Dot names are left out, and a folder that
// can't be opened gives an empty list.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DumpsEndToEnd, ShapesThenTheScriptOfTheSampleCampaign) {
    TempDir out, home, expected;
    std::string table;
    int lines = 0, frames = 0;
    {
        // The same dumps made in this process over the sample set (checked against our writers
        // by the render tests).
        SampleDataFolder data;
        ASSERT_TRUE(data.ok());
        testing::internal::CaptureStderr();
        // The script goes into the same folder as the expected shapes, so its name has to be taken
        // out of the listing before the folders are compared.
        lines = script_dump_write(expected / "script.tsv");
        frames = shape_dump_write(expected.path());
        testing::internal::GetCapturedStderr();
    }
    // Without these two checks, empty dumps on both sides would compare equal.
    ASSERT_GT(lines, 0);
    ASSERT_GT(frames, 0);
    // Writing a file in it brings the shapes folder into being before the program runs; Listing
    // passes over the dot name.
    ASSERT_TRUE(WriteFile(out / "shapes/.keep", ""));
    const std::string script = out / "script.tsv";
    const ProgramRun result =
        RunProgram({BuiltProgram("sr1-prism")}, ProgramSampleGamedat(),
                   {"SR1_PRISM_TEST_CLOCK=1", "XDG_DATA_HOME=" + home.path(),
                    "SR1_PRISM_DUMP_SHAPES=" + (out / "shapes"), "SR1_PRISM_DUMP_SCRIPT=" + script},
                   120);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    ExpectInOrder(result.errors,
                  {"shape dump: " + std::to_string(frames) + " frames to " + (out / "shapes"),
                   "script dump: " + std::to_string(lines) + " lines to " + script + "\n"});
    // One exit, after both.
    EXPECT_EQ(result.errors.find("shape dump:", result.errors.find("script dump:")),
              std::string::npos)
        << result.errors;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
    EXPECT_TRUE(ReadFile(script) == ReadFile(expected / "script.tsv"));
    std::vector<std::string> want = Listing(expected.path());
    want.erase(std::remove(want.begin(), want.end(), "script.tsv"), want.end());
    // The names are compared as whole lists, so an extra file fails as well as a missing one; the
    // loop below then compares contents.
    EXPECT_EQ(Listing(out / "shapes"), want);
    for (const std::string& name : want)
        EXPECT_TRUE(ReadFile(out / ("shapes/" + name)) == ReadFile(expected / name)) << name;

    // The folder no/such was never made, so the script can't be opened for writing, and the run
    // must end with status 1 and name the path.
    const ProgramRun refused = RunProgram({BuiltProgram("sr1-prism")}, ProgramSampleGamedat(),
                                          {"SR1_PRISM_TEST_CLOCK=1", "XDG_DATA_HOME=" + home.path(),
                                           "SR1_PRISM_DUMP_SCRIPT=" + (out / "no/such/script.tsv")},
                                          120);
    EXPECT_EQ(refused.status, 1) << refused.errors;
    EXPECT_NE(refused.errors.find("script dump: can't write " + (out / "no/such/script.tsv")),
              std::string::npos)
        << refused.errors;
}

} // namespace
