// The cue player's schedule on a clock of the test's own, with every call it makes recorded:
// pictures, presents, cues and the end, over the 1-second test movie (10 frames at 10 fps).
#include "render/cutscene_player.h"
#include "render/hd_assets.h"
#include "render/render_services.h"
#include "tests/render/movie_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Call {
    uint32_t t;
    std::string what;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.t << " " << call.what;
}

// The recorder: time moves only by the player's 1 ms sleeps and 1 ms per present or idle.
struct Recorder {
    uint32_t now = 5000; // any start: the schedule counts from the open
    uint32_t start = 5000;
    uint32_t escape_at = UINT32_MAX;
    bool can_show = true;
    std::vector<Call> calls;
    void Note(const std::string& what) { calls.push_back({now - start, what}); }
    std::vector<Call> Only(const std::string& prefix) const {
        std::vector<Call> out;
        for (const Call& call : calls)
            if (call.what.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
};
Recorder* recorder = nullptr;

const CutscenePlayerIo kRecordingIo = {
    [] { return recorder->now; },
    [](uint32_t ms) { recorder->now += ms; },
    [] {},
    [] { return recorder->now - recorder->start >= recorder->escape_at ? 1 : 0; },
    [] { return recorder->can_show ? 1 : 0; },
    [](const uint8_t* pixels, int w, int h) {
        recorder->Note("show " + std::to_string(w) + "x" + std::to_string(h) + " frame " +
                       std::to_string(FrameOf(pixels + (size_t(h / 2) * w + w / 2) * 4)));
        return 1;
    },
    [] { recorder->Note("hide"); },
    [](int key, int rows) {
        recorder->Note("key " + std::to_string(key) + " " + std::to_string(rows));
    },
    [] { recorder->now += 1; },
    [] {
        recorder->Note("present");
        recorder->now += 1;
    },
    [] { return uint32_t{62}; },
    [] { recorder->Note("clear"); },
    [](const char* text) { recorder->Note(std::string("caption ") + text); },
    [](const char* text) { recorder->Note(std::string("title ") + text); },
    [](int effect) { recorder->Note("effect " + std::to_string(effect)); },
    [](const char* name) { recorder->Note(std::string("voice ") + name); },
    [] { recorder->Note("stop voice"); },
};

class CutscenePlayer : public testing::Test {
  protected:
    void SetUp() override {
        recorder = &recorder_;
        cutscene_player_set_io(&kRecordingIo);
        hd_assets_set_folders((dir_ / "bin/").c_str(), "");
        ASSERT_TRUE(WriteFile(dir_ / "bin/sr1-prism", "")); // the program's folder
        ASSERT_TRUE(WriteFile(dir_ / "cutscenes/launch.mp4", ReadFile(SmallMovie())));
    }
    void TearDown() override {
        cutscene_player_set_io(nullptr);
        hd_assets_reset_state();
        recorder = nullptr;
    }
    // Plays "launch" with the cue file `cues`; the player's closing line.
    std::string Play(const std::string& cues, int expected = 1) {
        EXPECT_TRUE(WriteFile(dir_ / "cutscenes/launch-cues.txt", cues));
        testing::internal::CaptureStderr();
        EXPECT_EQ(cutscene_play_with_cues("launch", "launch-cues"), expected);
        const std::string log = testing::internal::GetCapturedStderr();
        const size_t at = log.find("cutscene: launch finished");
        return at == std::string::npos ? log : log.substr(at, log.find('\n', at) - at);
    }
    TempDir dir_;
    Recorder recorder_;
};

TEST_F(CutscenePlayer, FramesAtTheirTimesCuesInOrderAndTheHoldKeepsTheLastPicture) {
    const std::string line = Play("hold 2000\n"
                                  "sfx 100 3\n"
                                  "text 500 Launch in three\n"
                                  "title 1500 BLUE WING\n"
                                  "sfx 2500 5\n" // after the hold: never runs
                                  "voice 3000 late.wav\n");
    // The hold's own cue is due as the hold ends, so it is not counted as run.
    EXPECT_EQ(line, "cutscene: launch finished after 2000 ms (3 of 6 cues)");
    std::vector<Call> shows = recorder_.Only("show");
    ASSERT_EQ(shows.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shows[i], (Call{uint32_t(i) * 100, "show 64x40 frame " + std::to_string(i)}));
    const std::vector<Call> expected_cues = {
        {100, "effect 3"}, {500, "caption Launch in three"}, {1500, "title BLUE WING"}};
    std::vector<Call> cues;
    for (const Call& call : recorder_.calls)
        if (call.what.rfind("effect", 0) == 0 || call.what.rfind("caption", 0) == 0 ||
            call.what.rfind("title", 0) == 0 || call.what.rfind("voice", 0) == 0)
            cues.push_back(call);
    EXPECT_EQ(cues, expected_cues);
    // Keyed through black at the start; the text cleared, the picture hidden and unkeyed at
    // the end.
    EXPECT_EQ(recorder_.calls.front(), (Call{0, "clear"}));
    EXPECT_EQ(recorder_.calls[1], (Call{0, "key 0 200"}));
    const size_t n = recorder_.calls.size();
    EXPECT_EQ(recorder_.calls[n - 3].what, "clear");
    EXPECT_EQ(recorder_.calls[n - 2].what, "hide");
    EXPECT_EQ(recorder_.calls[n - 1].what, "key -1 0");
    // The frame is presented at the game's period, not at every picture.
    const std::vector<Call> presents = recorder_.Only("present");
    ASSERT_GE(presents.size(), 30u);
    for (size_t i = 1; i < presents.size(); ++i)
        ASSERT_EQ(presents[i].t - presents[i - 1].t, 62u) << i;
}

TEST_F(CutscenePlayer, EndsWithTheMovieOrAtEscape) {
    struct Case {
        const char* what;
        uint32_t escape_at;
        const char* line;
        int voice_stops;
    } const cases[] = {
        {"without a hold the movie's end ends it", UINT32_MAX,
         "cutscene: launch finished after 1000 ms (2 of 3 cues)", 1},
        {"Escape ends it at once", 250,
         "cutscene: launch finished after 249 ms (1 of 3 cues), escaped", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_ = Recorder{};
        recorder_.escape_at = c.escape_at;
        EXPECT_EQ(Play("sfx 200 3\nvoice 300 voices/go.wav\nsfx 1200 4\n"), c.line);
        EXPECT_EQ(int(recorder_.Only("stop voice").size()), c.voice_stops);
        EXPECT_EQ(recorder_.calls.back().what, "key -1 0");
    }
}

// Cue texts come from the asset pack: effects outside the table and names that could leave
// the asset folders are refused with a line and never reach the sound calls.
TEST_F(CutscenePlayer, CuesNamingWhatIsNotThereAreRefused) {
    EXPECT_TRUE(WriteFile(dir_ / "cutscenes/launch-cues.txt",
                          "sfx 0 0\nsfx 0 37\nsfx 0 boom\nvoice 0 ../../secret.wav\n"
                          "voice 0 /etc/passwd\nsfx 0 36\nvoice 0 voices/ok.wav\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_play_with_cues("launch", "launch-cues"), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* refused :
         {"effect 0 is not in the effect table (1..36)", "effect 37 is not in the effect table",
          "effect -1 is not", "\"../../secret.wav\" is refused", "\"/etc/passwd\" is refused"})
        EXPECT_NE(log.find(refused), std::string::npos) << refused << "\n" << log;
    const std::vector<Call> effects = recorder_.Only("effect"), voices = recorder_.Only("voice");
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].what, "effect 36");
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].what, "voice voices/ok.wav");
}

TEST_F(CutscenePlayer, NothingPlaysWithoutAPictureOrAMovie) {
    recorder_.can_show = false;
    Play("", 0);
    recorder_.can_show = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_play("missing"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(recorder_.calls.empty());
}

} // namespace
