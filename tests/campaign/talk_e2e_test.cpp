// The real sr1-prism plays a story conversation (animation demo 18: interlude 0, won and lost),
// a debriefing (demo 10, series 1 mission 0) and the bar (demo 8, where a new roster sits in
// series 1 mission 0: a talk with the bartender, the killboard, the door) headless on the sample
// data; every frame it presents is dumped, and the frames' hashes are compared with those kept in
// tests/campaign/golden. A change prints the new list in full; PRISM_UPDATE_GOLDEN=1 rewrites
// the kept file instead.
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_bar_art.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_talk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPictureTop = 24;

struct Frames {
    std::vector<BmpImage> images;
    std::string hashes; // one line per run of equal frames: "hash count"
};

class TalkEndToEnd : public SharedSampleSet<testing::Test> {
  protected:
    Frames Run(const std::vector<std::string>& switches, const std::string& script = "") {
        TempDir home, dumps;
        std::vector<std::string> argv = {BuiltProgram("sr1-prism"), "Kzfguc"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        ScriptedRun run;
        run.script = script;
        run.dump_dir = dumps.path();
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "XDG_DATA_HOME=" + home.path()};
        run.timeout_s = 240;
        const ProgramRun result = RunScripted(argv, *data_ / SAMPLE_GAME_FOLDER, run);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.errors.find("Animation demo over."), std::string::npos) << result.errors;
        Frames frames;
        HashRuns runs;
        for (const std::string& path : ListFrameDumps(dumps.path())) {
            BmpImage image;
            std::string error;
            EXPECT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
            runs.Add(Fnv1a64(image.indices));
            frames.images.push_back(std::move(image));
        }
        frames.hashes = runs.Text();
        return frames;
    }


    // The frames in which the pixel has one of the colours.
    static int FramesShowing(const Frames& frames, int x, int y, int first, int count) {
        int showing = 0;
        for (const BmpImage& image : frames.images) {
            const int c = image.index_at(x, y);
            if (c >= first && c < first + count) ++showing;
        }
        return showing;
    }
};

TEST_F(TalkEndToEnd, AStoryConversationPlaysItsSpeakersActors) {
    const Frames frames = Run({"w18"});
    ASSERT_GT(frames.images.size(), 20u);
    // The ships of art B carry their marker at the hot spot: the fighters of the won and the
    // lost story, and the enemy ship, each show somewhere.
    for (int marker : {130, 132, 131}) {
        int seen = 0;
        for (const BmpImage& image : frames.images)
            for (int y = kPictureTop; y < kPictureTop + 128 && !seen; ++y)
                for (int x = 0; x < 320 && !seen; ++x)
                    if (image.index_at(x, y) == marker) seen = 1;
        EXPECT_TRUE(seen) << "marker " << marker;
    }
    ExpectGolden("campaign", "talk-story.frames", frames.hashes);
}

TEST_F(TalkEndToEnd, ADebriefingMovesTheFacesMouth) {
    const Frames frames = Run({"s1", "m0", "w10"});
    ASSERT_GT(frames.images.size(), 5u);
    // Face set 1's mouth at (161, 87): its marker pixel tells the shape shown.
    const int x = 161 + SAMPLE_MOUTH_MARKER_DX, y = kPictureTop + 87 + SAMPLE_MOUTH_MARKER_DY;
    EXPECT_GT(FramesShowing(frames, x, y, SAMPLE_MOUTH_MARKER_BASE, SAMPLE_MOUTH_SHAPES), 0);
    ExpectGolden("campaign", "talk-debriefing.frames", frames.hashes);
}

// The demo's bar, that of a new campaign's first mission, seats pilots 1 and 3. A key starts the
// demo; a click on the bartender plays his talk on its timers, the killboard shows until a click,
// and the door ends the demo.
TEST_F(TalkEndToEnd, TheBarTalksWithTheBartenderShowsTheKillboardAndLeavesByTheDoor) {
    const Frames frames =
        Run({"w8"},
            "500 key k;1500 click 110,75;9000 click 215,60;1500 click 150,20;1500 click 300,90;");
    ASSERT_GT(frames.images.size(), 10u);
    // Each frame's marker at its hot spot: the bartender, both pilots, the talk background
    // (at the cinema picture's corner) and the killboard picture.
    struct Seen {
        int x, y, entry, frames;
    };
    const Seen markers[] = {
        {94, 59, 11, SAMPLE_BAR_BARTENDER_FRAMES},
        {161, 79, 3 + 1, SAMPLE_BAR_PILOT_FRAMES},
        {202, 79, 3 + 3, SAMPLE_BAR_PILOT_FRAMES},
        {0, kPictureTop, 1, SAMPLE_BAR_TALK_FRAMES},
        {0, 0, 2, 1},
    };
    for (const Seen& m : markers)
        EXPECT_GT(FramesShowing(frames, m.x, m.y, sample_bar_marker(m.entry, 0), m.frames), 0)
            << "entry " << m.entry;
    ExpectGolden("campaign", "bar.frames", frames.hashes);
}

} // namespace
