// End to end: the real sr1-prism plays the launch and the hangar arrival through the animation
// demo with SR1_PRISM_CUTSCENES pointing at the sample HD pack, headless on the test clock. The
// SDL presenter's composed output, read back into its dumps, shows the movies' frames in order
// (each frame's centre light names it); the cue trace puts each effect and caption at its time,
// and the game's own frames show the caption only from its cue on.
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sample pack, written once for the program.
const std::string& PackDir() {
    static TempDir dir;
    static const bool written = [] {
        std::string error;
        const bool ok = sample_hd_write_movies(dir.path(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    return written ? dir.path() : *new std::string();
}

struct Cue {
    std::string kind;
    unsigned time_ms;
};

struct MovieRun {
    const char* demo;
    std::vector<const char*> movies; // in the order they play
    const char* cued;                // the movie whose cues are checked
    const char* cue_count;           // its closing line's count of the cues run and read
    std::vector<Cue> cues;           // its cues that run, in order
};

// The frame of `movie` whose light shows in the output dump; -1 when none does. The light
// covers well over 100 window pixels in every movie; 80 of one frame make it seen. Greyish pixels
// are left out: the movies' greys (a deck, the stars) would read as lights, so only the lights of
// clearly coloured frames are told.
int FrameShown(const BmpImage& image, const SampleHdMovie& movie) {
    std::map<int, int> counts;
    for (uint32_t argb : image.argb) {
        const uint8_t bgra[4] = {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), 255};
        if (std::max({bgra[0], bgra[1], bgra[2]}) - std::min({bgra[0], bgra[1], bgra[2]}) < 40)
            continue;
        const int frame = sample_hd_marker_frame(bgra, movie);
        if (frame >= 0) ++counts[frame];
    }
    int best = -1, most = 79;
    for (const auto& [frame, count] : counts)
        if (count > most) best = frame, most = count;
    return best;
}

// Whether the game's frame has anything drawn in the caption rows.
bool CaptionRowsDrawn(const std::string& path) {
    BmpImage image;
    std::string error;
    EXPECT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
    for (int y = 152; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.index_at(x, y) != 0) return true;
    return false;
}

std::string DumpPath(const std::string& line) {
    const size_t start = line.find(' ', line.find("dump ")) + 1;
    return line.substr(start, line.find(" at ", start) - start);
}

class HdMoviesEndToEnd : public SharedSampleSet<testing::TestWithParam<MovieRun>> {};

TEST_P(HdMoviesEndToEnd, TheMoviesShowFrameByFrameAndTheirCuesRunOnTime) {
    ASSERT_TRUE(written_);
    const MovieRun& c = GetParam();
    ASSERT_NE(PackDir(), "");
    TempDir dumps, home;
    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_ms = 100;
    run.dump_kinds = "frame,out";
    run.timeout_s = 180;
    run.env = {"SR1_PRISM_TEST_CLOCK=1",      "SR1_PRISM_FLIGHT_SEED=1",
               "SR1_PRISM_DEMO_NOWAIT=1",     "SR1_PRISM_WINDOW=320x200",
               "SR1_PRISM_SCENE_TRACE=1",     "SR1_PRISM_CUTSCENES=" + PackDir() + "/cutscenes",
               "XDG_DATA_HOME=" + home.path()};
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", c.demo, "s1"},
                                          *data_ / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 0) << result.errors;
    const std::string finished = std::string("cutscene: ") + c.cued + " finished after ";
    const size_t closing = result.errors.find(finished);
    ASSERT_NE(closing, std::string::npos) << result.errors;
    const std::string closing_line =
        result.errors.substr(closing, result.errors.find('\n', closing) - closing);
    EXPECT_TRUE(closing_line.ends_with(c.cue_count)) << closing_line;

    // Follow the log: which movie is open, the output dumps it shows, the cues and the game's
    // frames around its caption.
    const std::vector<std::string> lines = Lines(result.errors);
    std::map<std::string, std::vector<int>> frames_seen;
    std::string open;
    bool caption_ran = false;
    int captions_before = 0, frames_before = 0, captions_after = 0, frames_after = 0;
    std::vector<Cue> cues_run;
    for (const std::string& line : lines) {
        for (const char* name : c.movies) {
            const std::string opened = std::string("/") + name + ".mp4 ";
            if (line.rfind("cutscene: ", 0) == 0 && line.find(opened) != std::string::npos)
                open = name;
        }
        if (line.rfind("cutscene: ", 0) == 0 && line.find(" finished after ") != std::string::npos)
            open.clear();
        const std::string cue_prefix = std::string("cutscene: ") + c.cued + " cue ";
        if (line.rfind(cue_prefix, 0) == 0) {
            char kind[16] = {};
            unsigned time = 0, at = 0;
            const size_t quote = line.rfind("\" at ");
            ASSERT_EQ(std::sscanf(line.c_str() + cue_prefix.size(), "%15s %u", kind, &time), 2)
                << line;
            ASSERT_EQ(std::sscanf(line.c_str() + quote, "\" at %u ms", &at), 1) << line;
            EXPECT_GE(at, time) << line;
            EXPECT_LT(at, time + 100) << "late: " << line;
            cues_run.push_back({kind, time});
            if (std::string(kind) == "text") caption_ran = true;
        }
        if (open.empty()) continue;
        if (line.rfind("output dump ", 0) == 0) {
            BmpImage image;
            std::string error;
            ASSERT_TRUE(ReadBmpFile(DumpPath(line), &image, &error)) << error;
            const int frame = FrameShown(image, *sample_hd_movie(open.c_str()));
            if (frame >= 0) frames_seen[open].push_back(frame);
        } else if (open == c.cued && line.rfind("frame dump ", 0) == 0) {
            const bool drawn = CaptionRowsDrawn(DumpPath(line));
            (caption_ran ? frames_after : frames_before) += 1;
            (caption_ran ? captions_after : captions_before) += drawn ? 1 : 0;
        }
    }
    ASSERT_EQ(cues_run.size(), c.cues.size()) << result.errors;
    for (size_t i = 0; i < c.cues.size(); ++i) {
        EXPECT_EQ(cues_run[i].kind, c.cues[i].kind) << i;
        EXPECT_EQ(cues_run[i].time_ms, c.cues[i].time_ms) << i;
    }
    // Each movie's frames come in order, and enough of them to be the movie playing.
    for (const char* name : c.movies) {
        const std::vector<int>& seen = frames_seen[name];
        EXPECT_GE(seen.size(), 5u) << name;
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i], seen[i - 1])
                << name << " dump " << i << ": " << testing::PrintToString(seen);
        if (!seen.empty()) {
            EXPECT_LE(seen.front(), 3) << name;
            EXPECT_GE(seen.back(), sample_hd_movie(name)->frames - 4) << name;
        }
    }
    // The caption rows stay clear over the movie until the caption's cue, then show it.
    EXPECT_GE(frames_before, 2);
    EXPECT_EQ(captions_before, 0);
    EXPECT_GE(frames_after, 2);
    EXPECT_EQ(captions_after, frames_after);
}

// A window far past what the display shows is bounded, with a line saying so, and the launch
// plays through in a bounded time on either presenter: unbounded, each frame of a 16384 x 16384
// window took seconds and the launch minutes.
class HugeWindowEndToEnd : public SharedSampleSet<testing::Test> {};

TEST_F(HugeWindowEndToEnd, IsBoundedAndTheLaunchStillPlays) {
    ASSERT_TRUE(written_);
    ASSERT_NE(PackDir(), "");
    for (const bool dx12 : {false, true}) {
        SCOPED_TRACE(dx12 ? "--dx12" : "SDL");
        TempDir home;
        ScriptedRun run;
        run.timeout_s = 60;
        run.env = {"SR1_PRISM_TEST_CLOCK=1",
                   "SR1_PRISM_FLIGHT_SEED=1",
                   "SR1_PRISM_DEMO_NOWAIT=1",
                   "SR1_PRISM_WINDOW=16384x16384",
                   "SR1_PRISM_CUTSCENES=" + PackDir() + "/cutscenes",
                   "XDG_DATA_HOME=" + home.path()};
        std::vector<std::string> argv = {BuiltProgram("sr1-prism"), "Kzfguc", "w1", "s1"};
        if (dx12) {
            argv.insert(argv.begin() + 1, "--dx12");
            // At this size the nebula marched on the software GPU would take the run past its
            // limit; the window's bound is what is tested.
            for (const char* off :
                 {"SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_DUST=0", "SR1_PRISM_BLOOM=0"})
                run.env.push_back(off);
            // LeakSanitizer's exit scan of this run's heap (a 2160 x 2160 renderer on the
            // software GPU's threads) at times crashes the sanitizer's own tracer ("Tracer caught
            // signal 11"), on a 2-core machine under load; the HD renderer's other runs keep
            // the leak check.
            const char* asan = std::getenv("ASAN_OPTIONS");
            run.env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? asan : "") +
                              (asan && *asan ? ":" : "") + "detect_leaks=0");
        }
        const ProgramRun result = RunScripted(argv, *data_ / "SR1/GAMEDAT", run);
        ASSERT_FALSE(result.timed_out) << result.errors;
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.errors.find("window: 16384 x 16384 asked, 2160 x 2160 used"),
                  std::string::npos)
            << result.errors;
        EXPECT_NE(result.errors.find("cutscene: launch-exit-vuzeda finished after "),
                  std::string::npos)
            << result.errors;
        if (dx12) {
            EXPECT_NE(result.errors.find("Direct3D 12 renderer on "), std::string::npos)
                << result.errors;
            EXPECT_EQ(result.errors.find("using the SDL renderer"), std::string::npos)
                << result.errors;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Demos, HdMoviesEndToEnd,
    testing::Values(
        // The launch in game time through the cockpit window, then the tube's exit with cues.
        MovieRun{"w1",
                 {"launch", "launch-exit-vuzeda"},
                 "launch-exit-vuzeda",
                 "(3 of 4 cues)",
                 {{"sfx", 100}, {"voice", 250}, {"text", 500}}},
        // The clean arrival in the hangar with the cues of damage 0.
        MovieRun{"w14",
                 {"landing-vuzeda-clean"},
                 "landing-vuzeda-clean",
                 "(3 of 3 cues)",
                 {{"sfx", 300}, {"text", 800}, {"sfx", 2200}}}),
    [](const auto& info) { return std::string(info.param.demo); });

} // namespace
