// The cue player's schedule on a clock of the test's own, with every call it makes recorded:
// pictures, presents, cues and the end, over the 1-second test movie (10 frames at 10 fps).
#include "render/cutscene_player.h"
#include "render/hd_assets.h"
#include "render/render_services.h"
#include "tests/render/movie_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// The recorder: time moves only by the player's 1 ms sleeps, 1 ms per idle, and the present,
// which, as the game's does, takes its time and then waits for the frame's deadline, one
// period after the last present came back.
struct Recorder {
    uint32_t now = 5000; // any start: the schedule counts from the open
    uint32_t start = 5000;
    uint32_t escape_at = UINT32_MAX;
    uint32_t present_ms = 0;
    uint32_t deadline = 0;            // of the next present; a time past: none
    uint32_t first_back = UINT32_MAX; // when the first present came back, from the start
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
constexpr uint32_t kFrameMs = 62;
const CutsceneGameFrame kNoFrame = {nullptr, nullptr, nullptr, nullptr};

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
    [](double degrees) {
        char text[32];
        std::snprintf(text, sizeof text, "fov %g", degrees);
        recorder->Note(text);
    },
    [] { recorder->now += 1; },
    [] {
        recorder->Note("present");
        recorder->now += recorder->present_ms;
        if (int32_t(recorder->deadline - recorder->now) > 0) recorder->now = recorder->deadline;
        recorder->deadline = recorder->now + kFrameMs;
        if (recorder->first_back == UINT32_MAX)
            recorder->first_back = recorder->now - recorder->start;
    },
    [] { return kFrameMs; },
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
        cutscene_set_game_frame(&game_frame_before_);
        cutscene_set_player_ship_class(nullptr); // no flight in this program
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
    // The closing lines of every movie that played, and the captions shown, in order.
    static std::vector<std::string> Finished(const std::string& log) {
        std::vector<std::string> out;
        for (size_t at = log.find("cutscene: "); at != std::string::npos;
             at = log.find("cutscene: ", at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            const size_t end = line.find(" finished");
            if (end != std::string::npos) out.push_back(line.substr(10, end - 10));
        }
        return out;
    }
    TempDir dir_;
    Recorder recorder_;
    const CutsceneGameFrame game_frame_before_ = *cutscene_player_game_frame();
};

TEST_F(CutscenePlayer, AHoldOfDaysKeepsTheLastPictureFiveMinutesAtMost) {
    const std::string line = Play("hold 4000000000\n");
    EXPECT_EQ(line, "cutscene: launch finished after 300000 ms (0 of 1 cues)");
    const std::vector<Call> shows = recorder_.Only("show");
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows.back().what, "show 64x40 frame 9"); // the last picture stayed
}

// A negative hold would read as 50 days; it is no hold, and the movie ends with its end.
TEST_F(CutscenePlayer, ANegativeHoldIsRefused) {
    EXPECT_EQ(Play("hold -1\nhold -2147483648\n"),
              "cutscene: launch finished after 1000 ms (0 of 0 cues)");
}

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

// The player opens the movie the search finds, by the same cut of a long name.
TEST_F(CutscenePlayer, ALongNameOpensTheMovieTheSearchFinds) {
    const std::string name(300, 'l');
    ASSERT_TRUE(
        WriteFile(dir_ / ("cutscenes/" + name.substr(0, 251) + ".mp4"), ReadFile(SmallMovie())));
    char path[4096];
    ASSERT_EQ(cutscene_find_mp4(name.c_str(), path, sizeof path), 1);
    recorder_.escape_at = 0;
    cutscene_set_game_frame(&kNoFrame);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_play(name.c_str()), 1);
    EXPECT_EQ(cutscene_play_in_game_time(name.c_str()), 1);
    testing::internal::GetCapturedStderr();
}

// ---- In game time ----

// The flight's frame, recorded: it draws on every other step.
int run_count = 0;
const CutsceneGameFrame kRecordingFrame = {
    [] {
        recorder->Note("run");
        return int32_t(run_count++ % 2 == 0);
    },
    [] { recorder->Note("clear space"); },
    [] { recorder->Note("copy space"); },
    [] { recorder->Note("cockpit"); },
};

TEST_F(CutscenePlayer, InGameTimeTheSimulationRunsAsManyFramesAsTheMovieLasts) {
    ASSERT_TRUE(WriteFile(dir_ / "cutscenes/launch.mp4", ReadFile(TenSecondMovie())));
    ASSERT_TRUE(WriteFile(dir_ / "cutscenes/launch.txt", "# the tube\nfov 75.5\nfov 20\n"));
    cutscene_set_game_frame(&kRecordingFrame);
    // 10 s at 62 ms a frame: 162 game frames, whether the movie ran out or Escape ended it;
    // those after Escape run at once, unpresented.
    struct Case {
        const char* what;
        uint32_t escape_at;
        size_t presented;
        const char* line;
        std::vector<std::string> tail;
    } const cases[] = {
        {"to its end",
         UINT32_MAX,
         162,
         "cutscene: launch finished after 10000 ms (50 video frames, 162 game frames)",
         {"present", "run", "present", "hide", "fov 90"}},
        {"Escape at 2.5 s",
         2500,
         41,
         "cutscene: launch finished after 2499 ms (13 video frames, 162 game frames)",
         {"run", "cockpit", "run", "hide", "fov 90"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_ = Recorder{};
        recorder_.escape_at = c.escape_at;
        run_count = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(cutscene_play_in_game_time("launch"), 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(recorder_.Only("run").size(), 162u);
        const std::vector<Call> presents = recorder_.Only("present");
        ASSERT_EQ(presents.size(), c.presented);
        // Each presented game frame is due at its own period from the start.
        for (size_t i = 0; i < presents.size(); ++i)
            ASSERT_GE(presents[i].t, i * 62) << i;
        // A drawn frame clears and copies the space view before the cockpit and the present;
        // the frames made up after the movie only step and update the cockpit.
        std::vector<std::string> calls;
        for (const Call& call : recorder_.calls)
            if (call.what.rfind("show", 0) != 0) calls.push_back(call.what);
        ASSERT_GE(calls.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
                  (std::vector<std::string>{"fov 75.5", "run", "clear space", "copy space",
                                            "cockpit", "present"}));
        EXPECT_EQ(std::vector<std::string>(calls.end() - 5, calls.end()), c.tail);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "cockpit"), 81);
        EXPECT_TRUE(recorder_.Only("key").empty()) << "the movie shows through the cockpit";
    }
}

// A damaged file that claims to last for days must not hold the game for as long while the
// frames it stood for are made up.
TEST_F(CutscenePlayer, InGameTimeTakesAClaimedDurationOfDaysAsFiveMinutes) {
    std::string bytes = ReadFile(SmallMovie());
    const size_t header = bytes.find("mvhd");
    ASSERT_NE(header, std::string::npos);
    ASSERT_EQ(bytes[header + 4], 0) << "a version 0 header: 32-bit times";
    const size_t at = header + 20; // the duration, after the times and the time scale
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(0xFF);
    ASSERT_TRUE(WriteFile(dir_ / "cutscenes/launch.mp4", bytes));
    cutscene_set_game_frame(&kRecordingFrame);
    run_count = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_play_in_game_time("launch"), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the game steps behind it for 300000 ms at most"), std::string::npos) << log;
    EXPECT_NE(log.find("(10 video frames, 4839 game frames)"), std::string::npos) << log;
    EXPECT_EQ(recorder_.Only("run").size(), 4839u);
}

TEST_F(CutscenePlayer, InGameTimeWithoutAFieldOfViewFileIsNinetyDegrees) {
    cutscene_set_game_frame(&kRecordingFrame);
    recorder_.escape_at = 100;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_play_in_game_time("launch"), 1);
    testing::internal::GetCapturedStderr();
    const std::vector<Call> fovs = recorder_.Only("fov");
    ASSERT_EQ(fovs.size(), 2u);
    EXPECT_EQ(fovs[0].what, "fov 90");
    recorder_ = Recorder{};
    recorder_.can_show = false;
    EXPECT_EQ(cutscene_play_in_game_time("launch"), 0);
    EXPECT_EQ(cutscene_play_in_game_time("missing"), 0);
    EXPECT_TRUE(recorder_.calls.empty());
}

// A movie plays at its own rate, though the game's present waits for its frame's deadline and
// the game presented its own frame just before the movie: every frame is shown, in order, each
// within one display frame (1/60 s) of its time, with cues and in game time.
TEST_F(CutscenePlayer, EveryFrameIsShownAtItsOwnTimeThoughThePresentWaits) {
    cutscene_set_game_frame(&kRecordingFrame);
    struct Movie {
        int fps;
        const char* name;
    } const movies[] = {{24, "rate24"}, {30, "rate30"}, {60, "rate60"}};
    constexpr int kFrames = 48; // the most the frames' colours tell apart, at each rate
    for (const Movie& movie : movies) {
        const std::string file =
            MakeMovie(MovieDir(), movie.name, 64, 40, kFrames, movie.fps, movie.fps);
        ASSERT_TRUE(WriteFile(dir_ / "cutscenes/launch.mp4", ReadFile(file)));
        for (const bool game_time : {false, true}) {
            SCOPED_TRACE(std::to_string(movie.fps) + " fps" + (game_time ? " in game time" : ""));
            recorder_ = Recorder{};
            recorder_.present_ms = 3;
            recorder_.deadline = recorder_.now + kFrameMs;
            run_count = 0;
            testing::internal::CaptureStderr();
            EXPECT_EQ(game_time ? cutscene_play_in_game_time("launch")
                                : cutscene_play_with_cues("launch", "none"),
                      1);
            testing::internal::GetCapturedStderr();
            const std::vector<Call> shows = recorder_.Only("show");
            EXPECT_EQ(shows.size(), size_t(kFrames));
            // The first picture goes out with the first present; the movie's clock starts as
            // that present's wait ends.
            const uint32_t start = recorder_.first_back;
            ASSERT_FALSE(shows.empty());
            EXPECT_LE(shows[0].t, start);
            for (int i = 0; i < kFrames && i < int(shows.size()); ++i) {
                EXPECT_EQ(shows[i].what, "show 64x40 frame " + std::to_string(i));
                if (i == 0) continue;
                const uint32_t due = start + uint32_t(i * 1000 / movie.fps);
                EXPECT_GE(shows[i].t, due) << "frame " << i;
                EXPECT_LE(shows[i].t, due + 16) << "frame " << i;
            }
            EXPECT_GT(recorder_.Only("present").size(), size_t(kFrames * 1000 / movie.fps / 70));
        }
    }
}

// ---- The event movies ----

int ship_class = 0;

TEST_F(CutscenePlayer, EventMoviesNameThePlayersShipAndPlayTheirPairs) {
    // Every movie is the small one; each cue file captions its own name, so the captions say
    // which cue file a movie played with.
    for (const char* name : {"landing-approach-zazezuri", "return-hangar", "landing-vuzeda-clean",
                             "landing-vuzeda-damaged", "death-cockpit", "death-voraze", "ejection",
                             "stranded", "escape", "landing-viveda-clean"}) {
        ASSERT_TRUE(
            WriteFile(dir_ / ("cutscenes/" + std::string(name) + ".mp4"), ReadFile(SmallMovie())));
    }
    for (const char* cues :
         {"landing-approach-zazezuri", "return-hangar", "landing-damage0", "landing-damage1",
          "landing-damage3", "death-cockpit", "death-voraze", "ejection", "stranded", "escape"})
        ASSERT_TRUE(WriteFile(dir_ / ("cutscenes/" + std::string(cues) + ".txt"),
                              std::string("text 0 ") + cues + "\n"));
    cutscene_set_player_ship_class([] { return ship_class; });
    struct Case {
        const char* what;
        int (*play)();
        int ship;
        uint32_t escape_at;
        int result;
        std::vector<std::string> movies, captions;
    } const cases[] = {
        {"the approach, then the hangar",
         cutscene_play_landing_approach,
         2,
         UINT32_MAX,
         1,
         {"landing-approach-zazezuri", "return-hangar"},
         {"landing-approach-zazezuri", "return-hangar"}},
        {"no approach movie for the ship: nothing, though the hangar's is there",
         cutscene_play_landing_approach,
         0,
         UINT32_MAX,
         0,
         {},
         {}},
        {"a class outside the four names the Vuzeda",
         [] { return cutscene_play_landing(1); },
         7,
         UINT32_MAX,
         1,
         {"landing-vuzeda-clean"},
         {"landing-damage1"}},
        {"damage below 0 is the clean landing's 0",
         [] { return cutscene_play_landing(-2); },
         0,
         UINT32_MAX,
         1,
         {"landing-vuzeda-clean"},
         {"landing-damage0"}},
        {"damage 5 is the damaged landing's 3",
         [] { return cutscene_play_landing(5); },
         0,
         UINT32_MAX,
         1,
         {"landing-vuzeda-damaged"},
         {"landing-damage3"}},
        {"the cockpit, then the ship's death",
         cutscene_play_death,
         3,
         UINT32_MAX,
         1,
         {"death-cockpit", "death-voraze"},
         {"death-cockpit", "death-voraze"}},
        {"Escape in the cockpit skips the ship's death",
         cutscene_play_death,
         3,
         300,
         1,
         {"death-cockpit"},
         {"death-cockpit"}},
        {"the ejection", cutscene_play_ejection, 0, UINT32_MAX, 1, {"ejection"}, {"ejection"}},
        {"the stranded ending",
         cutscene_play_stranded,
         0,
         UINT32_MAX,
         1,
         {"stranded"},
         {"stranded"}},
        {"the escape ending", cutscene_play_escape, 0, UINT32_MAX, 1, {"escape"}, {"escape"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder_ = Recorder{};
        recorder_.escape_at = c.escape_at;
        ship_class = c.ship;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.play(), c.result);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Finished(log), c.movies) << log;
        std::vector<std::string> captions;
        for (const Call& call : recorder_.Only("caption "))
            captions.push_back(call.what.substr(8));
        EXPECT_EQ(captions, c.captions);
    }
}

} // namespace
