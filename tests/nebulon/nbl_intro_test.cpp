// The scenes that frame the demo, on the test clock over the sample folder: the splash's 25 s
// and the keys that hold or end it, the intro dialogue's lines, its skip and its failures, the
// head's mouth following a line's markers as the stream is heard, the endings' texts and
// sound, and the endings' starfield stepped against cases worked by hand.
#include "flight/fixed_math.h"
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_intro.h"
#include "nebulon/nbl_music_player.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_scene.h"
#include "nebulon/nbl_sound.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_scripted_events.h"
#include "tests/nebulon/nbl_software_target.h"
#include "tests/nebulon/recording_synth.h"
#include "tests/support/audio_capture.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_audio_writers.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_intro.h"
#include "tools/writers/sample_nebulon_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

extern int32_t nMusicVolume;

namespace {

std::string Error() {
    return sdl_error_text();
}

using Timed = NblTimedEvent; // at: ms after the scene starts
Timed At(uint32_t ms, int kind, int key = 0) {
    Timed t{ms, DemoEvent{}};
    t.event.kind = kind;
    t.event.key = key;
    t.event.button = key == 0 && (kind == DEMO_EVENT_BUTTON_DOWN || kind == DEMO_EVENT_BUTTON_UP);
    return t;
}

struct Seen {
    uint32_t at; // ms after the scene starts
    NblIntroFrame frame;
    int mouth_rows; // the mouth's height in the picture
};
std::vector<Seen> s_intro;
struct SeenEnding {
    uint32_t at;
    int counter;
    std::string line1, line2;
    int speaking;
    float gain;
};
std::vector<SeenEnding> s_ending;

// The sample folder, written once for the program and copied for each test (which may change
// its copy).
bool CopySampleFolder(const std::string& to, std::string* error) {
    static TempDir written;
    static std::string written_error = "-";
    if (written_error == "-") {
        written_error.clear();
        sample_nebulon_write(written / "demo", &written_error);
    }
    if (!written_error.empty()) {
        *error = written_error;
        return false;
    }
    std::error_code failed;
    std::filesystem::copy(written / "demo", to, std::filesystem::copy_options::recursive, failed);
    if (failed) *error = failed.message();
    return !failed;
}

// The sample folder in a demo context drawing on a target of the test's own, the demo's audio
// device open on the disk driver (the test clock paces its mixing), the events scripted.
class NblIntroScenes : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        clock_reset_for_test(1, 1000);
        std::string error;
        ASSERT_TRUE(CopySampleFolder(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        ASSERT_EQ(demo_window_open("intro test"), 0) << Error(); // the splash's
        demo_window_set_focus_for_test(1);
        target_.Open();
        context_.renderer = target_.renderer;
        context_.fork_path = "NebulonDemo.rsrc";
        nbl_demo_set_context_for_test(&context_);
        s_synth = synth_.get();
        s_surface = target_.surface;
        nbl_scripted_events.clear();
        s_intro.clear();
        s_ending.clear();
        nbl_scene_set_event_source_for_test(NblScriptedEvent);
        nbl_intro_set_frame_observer_for_test(SeeIntro);
        nbl_ending_set_frame_observer_for_test(SeeEnding);
    }
    void TearDown() override {
        nbl_intro_set_frame_observer_for_test(nullptr);
        nbl_ending_set_frame_observer_for_test(nullptr);
        nbl_scene_set_event_source_for_test(nullptr);
        nbl_audio_close();
        nbl_demo_set_context_for_test(nullptr);
        target_.Close();
        demo_window_close();
        demo_window_set_focus_for_test(-1);
        in_.reset();
        ResetClockState();
        GameStateTest::TearDown();
    }
    // The demo's device and its music on a recording synthesiser, for the tests that hear what
    // plays (the others run silent, as without a device).
    void OpenAudio() {
        ASSERT_EQ(nbl_audio_open("NebulonDemo.rsrc"), 0) << Error();
        ASSERT_EQ(nbl_audio_device_open(), 1) << Error();
        nMusicVolume = 20;
        ASSERT_EQ(nbl_music_load_with(std::make_unique<RecordingSynth>(synth_)), 0) << Error();
    }
    template <typename Scene> int Run(Scene scene, uint32_t* took = nullptr) {
        nbl_script_start_ms = demo_window_ticks_ms();
        testing::internal::CaptureStderr();
        const int result = scene();
        log_ = testing::internal::GetCapturedStderr();
        if (took) *took = demo_window_ticks_ms() - nbl_script_start_ms;
        return result;
    }
    // The sample head's mouth frames are 20 pixels wide at (38, 94) in colour 66, each of its
    // own height: mouth shape m is 2 + (m + 1) % 10 rows.
    static int MouthRows() {
        const auto* pixels = static_cast<const uint32_t*>(s_surface->pixels);
        const int pitch = s_surface->pitch / 4;
        int rows = 0;
        const uint32_t colour = MouthColour();
        while (rows < 20 && (pixels[(94 + rows) * pitch + 47] | 0xFF000000u) == colour)
            ++rows;
        return rows;
    }
    static uint32_t MouthColour() {
        const auto p = sample_nbl_palette();
        return 0xFF000000u | uint32_t(p[66][0]) << 16 | uint32_t(p[66][1]) << 8 | p[66][2];
    }
    static void SeeIntro(const NblIntroFrame& f) {
        s_intro.push_back({demo_window_ticks_ms() - nbl_script_start_ms, f, MouthRows()});
    }
    static void SeeEnding(const NblEndingFrame& f) {
        s_ending.push_back({demo_window_ticks_ms() - nbl_script_start_ms, f.counter, f.line1 ? f.line1 : "",
                            f.line2 ? f.line2 : "", nbl_foreground_playing(), s_synth->gain});
    }
    // The frames seen of each line, in order.
    std::vector<int> Lines() const {
        std::vector<int> lines;
        for (const Seen& s : s_intro)
            if (lines.empty() || lines.back() != s.frame.line) lines.push_back(s.frame.line);
        return lines;
    }

    TempDir dir_;
    ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file_{"SDL_DISKAUDIOFILE", (dir_ / "capture.raw").c_str()};
    ScopedEnv delay_{"SDL_DISKAUDIODELAY", "0"}; // the capture written as fast as it comes
    std::unique_ptr<ScopedChdir> in_;
    NblSoftwareTarget target_;
    NblDemoContext context_;
    std::shared_ptr<RecordingSynth::Log> synth_ = std::make_shared<RecordingSynth::Log>();
    std::string log_;
    static inline RecordingSynth::Log* s_synth = nullptr;
    static inline SDL_Surface* s_surface = nullptr;
};

// ---- The splash ----

// 25 s of focused time, unless a key or a click ends it first; a key or button held at the end
// keeps it until let go (which then skips it); time out of focus does not count.
TEST_F(NblIntroScenes, TheSplashLastsItsTimeAndAHeldKeyKeepsIt) {
    struct Case {
        const char* what;
        std::vector<Timed> events;
        int result;
        uint32_t ends_ms;
    };
    const Case cases[] = {
        {"no input", {}, 0, 25000},
        {"Return held over the end",
         {At(24000, DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN),
          At(26000, DEMO_EVENT_KEY_UP, DEMO_KEY_RETURN)},
         1,
         26000},
        {"the button held over the end",
         {At(24000, DEMO_EVENT_BUTTON_DOWN), At(27000, DEMO_EVENT_BUTTON_UP)},
         1,
         27000},
        {"Escape let go early", {At(3000, DEMO_EVENT_KEY_DOWN, DEMO_KEY_ESCAPE),
                                 At(3100, DEMO_EVENT_KEY_UP, DEMO_KEY_ESCAPE)},
         1, 3100},
        {"ten seconds out of focus",
         {At(5000, DEMO_EVENT_FOCUS_LOST), At(15000, DEMO_EVENT_FOCUS_GAINED)},
         0,
         35000},
        {"the window closed", {At(2000, DEMO_EVENT_QUIT)}, 2, 2000},
    };
    for (const Case& c : cases) {
        nbl_scripted_events.assign(c.events.begin(), c.events.end());
        uint32_t took = 0;
        EXPECT_EQ(Run(nbl_play_splash, &took), c.result) << c.what << ": " << Error();
        EXPECT_GE(took, c.ends_ms) << c.what;
        EXPECT_LE(took, c.ends_ms + 40) << c.what;
    }
}

TEST_F(NblIntroScenes, ASplashThatDoesNotDecodeFailsWithItsText) {
    context_.fork_path = "no-such.rsrc";
    EXPECT_EQ(Run(nbl_play_splash), -1);
    EXPECT_EQ(Error().rfind("NBL splash: ", 0), 0u) << Error();
    EXPECT_NE(Error().find("no-such.rsrc"), std::string::npos) << Error();
}

// ---- The intro dialogue ----

// A click on the very first frame ends the whole part, not the line.
TEST_F(NblIntroScenes, AClickOnTheFirstFrameSkipsTheWholeIntro) {
    for (int part : {0, 1}) {
        s_intro.clear();
        nbl_scripted_events = {At(0, DEMO_EVENT_BUTTON_DOWN), At(0, DEMO_EVENT_BUTTON_UP)};
        EXPECT_EQ(Run([part] { return nbl_play_intro_dialogue(part); }), 1) << part << Error();
        EXPECT_TRUE(s_intro.empty()) << part << ": nothing after the first poll";
        EXPECT_EQ(nbl_foreground_playing(), 0) << part;
    }
}

// Both parts speak their lines in turn, each to its end, over a starfield that fills; quit ends
// a part with 2.
TEST_F(NblIntroScenes, EachPartSpeaksItsLinesToTheirEnd) {
    OpenAudio();
    ASSERT_EQ(Run([] { return nbl_play_intro_dialogue(1); }), 0) << Error();
    EXPECT_EQ(Lines(), (std::vector<int>{10, 11}));
    for (int line : {10, 11}) {
        NblBlob speech;
        char path[32];
        std::snprintf(path, sizeof path, "AIFF/intro.%02d", line);
        ASSERT_EQ(nbl_read_aiff_speech(path, &speech), 0) << Error();
        const int64_t length_ms = int64_t(speech.length) * 1000 / 22050 + 10; // + 512 frames
        nbl_blob_free(&speech);
        int64_t last = -1;
        for (const Seen& s : s_intro)
            if (s.frame.line == line) last = s.frame.line_ms;
        EXPECT_GE(last, length_ms) << line;
        EXPECT_LE(last, length_ms + 40) << line;
    }
    EXPECT_GT(s_intro.back().frame.stars_shown, 10);
    EXPECT_NE(log_.find("NBL intro dialogue: line 10 at "), std::string::npos) << log_;

    s_intro.clear();
    nbl_scripted_events = {At(500, DEMO_EVENT_QUIT)};
    EXPECT_EQ(Run([] { return nbl_play_intro_dialogue(0); }), 2);
    EXPECT_EQ(Lines(), (std::vector<int>{3}));
}

// Without line 5 the first part fails, after lines 3 and 4 were heard to their ends.
TEST_F(NblIntroScenes, AMissingLineFailsThePartAfterTheLinesBeforeIt) {
    OpenAudio();
    ASSERT_TRUE(std::filesystem::remove("AIFF/intro.05"));
    EXPECT_EQ(Run([] { return nbl_play_intro_dialogue(0); }), -1);
    EXPECT_EQ(Error(), "NBL intro dialogue: Couldn't open ./AIFF/intro.05: No such file or "
                       "directory");
    EXPECT_EQ(Lines(), (std::vector<int>{3, 4}));
    for (int line : {3, 4}) {
        bool heard = false, ended = false;
        for (const Seen& s : s_intro)
            if (s.frame.line == line) {
                heard = heard || s.frame.speech_playing;
                ended = !s.frame.speech_playing;
            }
        EXPECT_TRUE(heard) << line;
        EXPECT_TRUE(ended) << line << ": its last frame came after its speech";
    }
    EXPECT_EQ(nbl_foreground_playing(), 0);
}

// Lip sync: the mouth drawn at each frame is the shape of the last marker heard by then. The
// line's own markers: "ma" at 0.5 s and "o" at 1 s of a 1.5 s line. The device hears the
// stream on the test clock, less one 512-frame buffer (10.7 ms).
TEST_F(NblIntroScenes, TheMouthDrawnFollowsTheMarkersAsTheLineIsHeard) {
    OpenAudio();
    const Bytes aiff = nbl_speech_aiff_bytes(std::vector<int16_t>(11025 * 3 / 2, 900),
                                             {{1, 5512, "ma"}, {2, 11025, "o"}});
    ASSERT_TRUE(WriteBytesToFile("AIFF/intro.10", aiff));
    std::vector<NblMouthMarker> markers;
    ASSERT_EQ(nbl_read_aiff_markers("AIFF/intro.10", &markers), 0) << Error();
    // "ma" at frame 5512 is tick 29 (29.997), so "m" 6 from 34, "a" 0 from 39, closed at 44;
    // "o" 2 at 65, closed at 70.
    ASSERT_EQ(markers, (std::vector<NblMouthMarker>{{34, 6}, {39, 0}, {44, -1}, {65, 2},
                                                    {70, -1}}));
    nbl_scripted_events = {At(1700, DEMO_EVENT_BUTTON_DOWN), At(1700, DEMO_EVENT_BUTTON_UP)}; // in line 11
    ASSERT_EQ(Run([] { return nbl_play_intro_dialogue(1); }), 1) << Error();
    auto shape_at = [&](double ms) {
        int shape = -1;
        const double ticks = (ms - 512.0 * 1000 / 48000) * 60 / 1000;
        for (const NblMouthMarker& m : markers)
            if (double(m.time) <= ticks) shape = m.shape;
        return shape;
    };
    std::set<int> shown;
    int frames = 0;
    for (const Seen& s : s_intro) {
        if (s.frame.line != 10) continue;
        ++frames;
        const double t = double(s.frame.line_ms);
        // At a marker's tick the frame may fall either side of it by the mix's rounding.
        const int now = shape_at(t), before = shape_at(t - 1);
        EXPECT_TRUE(s.frame.mouth == now || s.frame.mouth == before)
            << "at " << t << " ms: mouth " << s.frame.mouth << ", markers say " << now;
        const int rows = s.frame.mouth < 0 ? 0 : 2 + (s.frame.mouth + 1) % 10;
        EXPECT_EQ(s.mouth_rows, rows) << "the mouth drawn at " << t << " ms";
        shown.insert(s.frame.mouth);
    }
    EXPECT_GE(frames, 70) << "1.5 s of 20 ms frames";
    EXPECT_EQ(shown, (std::set<int>{-1, 0, 2, 6}));
}

// ---- The endings ----

// The stranded ending's texts change after 127 steps of 50 ms: "THE END" alone. The end screen
// shows only "THE END"; a key ends either with 0.
TEST_F(NblIntroScenes, AfterItsStepsTheStrandedTextIsTheEndAlone) {
    nbl_scripted_events = {At(8000, DEMO_EVENT_KEY_DOWN, DEMO_KEY_SPACE),
                At(8100, DEMO_EVENT_KEY_UP, DEMO_KEY_SPACE)};
    ASSERT_EQ(Run([] { return nbl_run_stranded_ending(1); }), 0) << Error();
    ASSERT_FALSE(s_ending.empty());
    const uint32_t first = s_ending.front().at;
    for (const SeenEnding& e : s_ending) {
        if (e.counter < 127) {
            EXPECT_EQ(e.line1, "With your carrier destroyed...") << e.counter;
            EXPECT_EQ(e.line2, "You drift aimlessly through the void...") << e.counter;
            EXPECT_LT(e.at - first, 6300u) << e.counter;
        } else {
            EXPECT_EQ(e.line1, "THE END");
            EXPECT_EQ(e.line2, "");
            EXPECT_GE(e.at - first, 6300u) << "step 127, 126 steps of 50 ms after the first";
        }
    }
    EXPECT_EQ(s_ending.front().counter, 1) << "the first step at once";
    EXPECT_EQ(s_ending.back().counter, 127);
    EXPECT_GE(s_ending.back().at, 8100u - 50) << "stepping until the key was let go";

    s_ending.clear();
    nbl_scripted_events = {At(1000, DEMO_EVENT_KEY_DOWN, DEMO_KEY_ESCAPE),
                At(1100, DEMO_EVENT_KEY_UP, DEMO_KEY_ESCAPE)};
    ASSERT_EQ(Run([] { return nbl_run_stranded_ending(0); }), 0) << Error();
    ASSERT_FALSE(s_ending.empty());
    for (const SeenEnding& e : s_ending) {
        EXPECT_EQ(e.line1, "THE END");
        EXPECT_EQ(e.line2, "");
    }
}

// The song starts quietly under the pilot's words and comes up when they end; without the
// words it comes up at once, and their absence is no error.
TEST_F(NblIntroScenes, WithoutTheStrandedSpeechOnlyTheMusicPlays) {
    OpenAudio();
    const float quiet = 20 * 0.25f / 50, full = 0.25f;
    for (bool speech : {true, false}) {
        if (!speech) {
            ASSERT_TRUE(std::filesystem::remove("AIFF/Stranded.aif"));
        }
        s_ending.clear();
        nbl_scripted_events = {At(6000, DEMO_EVENT_QUIT)};
        ASSERT_EQ(Run([] { return nbl_run_stranded_ending(1); }), 2) << speech << Error();
        ASSERT_FALSE(s_ending.empty());
        if (speech) {
            EXPECT_EQ(s_ending.front().speaking, 1);
            EXPECT_FLOAT_EQ(s_ending.front().gain, quiet);
            size_t k = 0;
            while (k < s_ending.size() && s_ending[k].speaking)
                ++k;
            ASSERT_LT(k, s_ending.size()) << "the words end within the six seconds";
            EXPECT_FLOAT_EQ(s_ending[k].gain, full);
        } else {
            for (const SeenEnding& e : s_ending) {
                EXPECT_EQ(e.speaking, 0);
                EXPECT_FLOAT_EQ(e.gain, full);
            }
            EXPECT_EQ(Error(), "");
        }
        EXPECT_EQ(nbl_foreground_playing(), 0) << "stopped on the way out";
    }
}

// Unattended, with no input to come, no scene waits for ever: the splash out of focus, a line
// whose key is held past its end, and the ending once its last text is up each quit (2) with a
// line naming the scene.
TEST_F(NblIntroScenes, WithNoInputToComeAStuckSceneQuits) {
    struct Case {
        const char* what;
        int (*scene)();
        std::vector<Timed> events;
        const char* line;
        uint32_t after_ms; // at the earliest
    };
    const Case cases[] = {
        {"the splash out of focus", nbl_play_splash, {At(1000, DEMO_EVENT_FOCUS_LOST)},
         "NBL splash: no input can come; quitting.\n", 1000},
        {"a line held past its end", [] { return nbl_play_intro_dialogue(1); },
         {At(100, DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN)},
         "NBL intro dialogue: no input can come; quitting.\n", 1000},
        {"the end screen", [] { return nbl_run_stranded_ending(0); }, {},
         "NBL ending: no input can come; quitting.\n", 6300},
    };
    SetInputCheckForTest([] { return 0; });
    for (const Case& c : cases) {
        nbl_scripted_events.assign(c.events.begin(), c.events.end());
        s_ending.clear();
        uint32_t took = 0;
        EXPECT_EQ(Run(c.scene, &took), 2) << c.what << ": " << Error();
        EXPECT_NE(log_.find(c.line), std::string::npos) << c.what << ": " << log_;
        EXPECT_GE(took, c.after_ms) << c.what;
        EXPECT_LT(took, 60000u) << c.what;
    }
    SetInputCheckForTest(nullptr);
    EXPECT_EQ(s_ending.back().counter, 127) << "the end screen was up to its last step";
}

// ---- The endings' starfield ----

// One step worked by hand: the axes turn a degree (the tables' sin 4/256, cos 255/256) and are
// made whole again, the camera moves 144, and a star far off to the side projects through
// products past 32 bits (1031250 x 40960).
TEST(NblEndingStars, AStepTurnsTheAxesMovesTheCameraAndProjects) {
    NblEndingStarfield f;
    for (NblEndingStar& s : f.stars) { // far beyond, each counting down: no random draws
        s.position = {0, 0, -600000000};
        s.x = 0;
        s.life = 5;
    }
    f.stars[0].position = {1000000, 51200, 2000144};
    f.stars[0].life = 0;
    nbl_step_ending_stars(&f);
    EXPECT_EQ(f.a.x, 256);
    EXPECT_EQ(f.a.z, 4);
    EXPECT_EQ(f.b.y, 256);
    EXPECT_EQ(f.c.x, -3);
    EXPECT_EQ(f.c.z, 256);
    EXPECT_EQ(f.p.z, 144);
    // d = (1000000, 51200, 2000000); e = 1000000 + 31250, f = 51200, g = 2000000 - 11718.
    EXPECT_EQ(f.stars[0].x, 82);
    EXPECT_EQ(f.stars[0].y, 4);
    EXPECT_EQ(f.stars[0].life, 1);
    EXPECT_EQ(f.stars[1].life, 4);
    EXPECT_EQ(f.stars[1].x, NBL_ENDING_STAR_OFF) << "behind the camera";
}

// Past 0x1FFFFFFF the camera's z is taken from every shown star's and set to 0: what the
// camera sees stays as it was.
TEST(NblEndingStars, FarAlongTheCameraIsRebasedAndTheStarsWithIt) {
    NblEndingStarfield f;
    for (NblEndingStar& s : f.stars) {
        s.position = {0, 0, 0};
        s.x = 0;
        s.life = 5;
    }
    f.p.z = NBL_ENDING_REBASE_Z + 1;
    f.stars[0].position = {0, 0, NBL_ENDING_REBASE_Z + 1 + 25600};
    nbl_step_ending_stars(&f);
    EXPECT_EQ(f.p.z, 144);
    EXPECT_EQ(f.stars[0].position.z, 25600);
    // A hundred units ahead, a degree to the right after the turn: e = 25456 x 4 / 256 = 397.
    EXPECT_EQ(f.stars[0].x, 2);
    EXPECT_EQ(f.stars[0].y, 0);
    EXPECT_EQ(f.stars[0].life, 6);

    NblEndingStarfield at_the_mark; // exactly 0x1FFFFFFF: not yet
    at_the_mark.p.z = NBL_ENDING_REBASE_Z;
    for (NblEndingStar& s : at_the_mark.stars)
        s = NblEndingStar{{0, 0, NBL_ENDING_REBASE_Z + 25600}, 0, 0, 0, 5};
    nbl_step_ending_stars(&at_the_mark);
    EXPECT_EQ(at_the_mark.p.z, NBL_ENDING_REBASE_Z + 144);
    EXPECT_EQ(at_the_mark.stars[0].position.z, NBL_ENDING_REBASE_Z + 25600);
}

// A star's life counts up to 11 while it is near and down while it is past 2285310, and it goes
// off when the count reaches 0.
TEST(NblEndingStars, LifeCountsUpNearAndDownFarUntilTheStarGoesOff) {
    NblEndingStarfield f;
    f.v = {0, 0, 0};
    for (NblEndingStar& s : f.stars) {
        s.position = {0, 0, 256 * 100};
        s.x = 0;
        s.life = 0;
    }
    f.stars[1].position = {0, 0, NBL_ENDING_STAR_FARTHEST + 1000};
    f.stars[1].life = 3;
    std::vector<int> near, far;
    for (int step = 0; step < 13; ++step) {
        nbl_step_ending_stars(&f);
        near.push_back(f.stars[0].life);
        if (step < 3) far.push_back(f.stars[1].x == NBL_ENDING_STAR_OFF ? -f.stars[1].life
                                                                         : f.stars[1].life);
    }
    EXPECT_EQ(near, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11}));
    EXPECT_EQ(far, (std::vector<int>{2, 1, 0})) << "off (0) at its third step";
}

// A new star lies within 4095 units (whole ones) of where the camera will be in 20 steps, or
// of the camera itself when it looks back along x; its frame is one of the table's.
TEST(NblEndingStars, ANewStarLiesAroundThePointTwentyStepsAhead) {
    const std::set<int> table(kNblStarFrames, kNblStarFrames + NBL_STAR_FRAME_CHOICES);
    for (int32_t ax : {256, -256}) {
        NblEndingStarfield f;
        f.p = {256 * 1000, -256 * 2000, 256 * 3000};
        f.a = {ax, 0, 0};
        const int32_t ahead = ax > 0 ? 20 * 144 : 0;
        std::set<int> frames;
        for (int k = 0; k < 400; ++k) {
            NblEndingStar s;
            s.x = NBL_ENDING_STAR_OFF;
            s.life = 7;
            nbl_spawn_ending_star(&f, &s);
            const int32_t d[3] = {s.position.x - f.p.x, s.position.y - f.p.y,
                                  s.position.z - f.p.z - ahead};
            for (int32_t c : d) {
                EXPECT_LE(std::abs(c), 4095 * 256) << ax;
                EXPECT_EQ(c % 256, 0) << ax;
            }
            EXPECT_EQ(s.x, 0);
            EXPECT_EQ(s.life, 0);
            EXPECT_TRUE(table.count(s.frame)) << s.frame;
            frames.insert(s.frame);
        }
        EXPECT_EQ(frames, table) << "every frame of the table comes up";
    }
}

// ---- The sample folder ----

// The endings' stars join the rec room's archive that another of the sample's writers made,
// whose chunks stay as they were (a coded one too), and only once.
TEST(NblIntroSample, TheStarsJoinTheRecRoomArchiveOnce) {
    TempDir dir;
    const Bytes room(320 * 10, 50), lamp = {1, 2, 3, 4, 5};
    const Bytes made =
        cmf_archive_bytes({{"RCRM", 1, room, true}, {"RCRM", 2, lamp, false}, {"CMP0", 2, lamp}});
    ASSERT_TRUE(WriteBytesToFile(dir / "CMFs/RecRoomScene.CMF", made));
    std::string error;
    ASSERT_TRUE(sample_nebulon_intro_write(dir.path(), &error)) << error;
    const std::string once = ReadFile(dir / "CMFs/RecRoomScene.CMF");
    ASSERT_TRUE(sample_nebulon_intro_write(dir.path(), &error)) << error;
    EXPECT_EQ(ReadFile(dir / "CMFs/RecRoomScene.CMF"), once) << "the stars are there already";

    CmfArchive archive;
    ASSERT_EQ(cmf_open((dir / "CMFs/RecRoomScene.CMF").c_str(), &archive), 0) << Error();
    EXPECT_EQ(archive.entry_count, 4u);
    const struct {
        const char* type;
        uint32_t id;
        Bytes bytes;
    } chunks[] = {{"RCRM", 1, room}, {"RCRM", 2, lamp}, {"CMP0", 2, lamp},
                  {"PLNT", 1, sample_nbl_ending_stars().bytes}};
    for (const auto& c : chunks) {
        NblBlob blob;
        ASSERT_EQ(cmf_load_chunk(&archive, c.type, c.id, &blob), 0) << c.type << Error();
        EXPECT_EQ(Bytes(blob.data, blob.data + blob.length), c.bytes) << c.type << c.id;
        nbl_blob_free(&blob);
    }
    cmf_close(&archive);
}

// ---- The real program ----

// The number after `said` on the first line of the log holding it; -1 when none does.
long NumberAfter(const std::string& log, const std::string& said) {
    const size_t at = log.find(said);
    return at == std::string::npos ? -1 : std::atol(log.c_str() + at + said.size());
}

// `sr1-prism --nbl-demo` on the sample folder and the test clock: the splash comes up first,
// let go at 250 ms; the first dialogue line is voiced, its mouth moving in the window at its
// markers' times and its speech in the disk driver's capture; a key at 1.25 s skips the rest of
// the dialogue (and the start-up), and the demo quits when no more input can come.
TEST(NblIntroEndToEnd, TheSplashThenTheHeadSpeaksItsFirstLineWithItsMouth) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_nebulon_write(dir / "demo", &error)) << error;
    std::filesystem::remove(dir / "demo/Movies/OPEN0.dcMov"); // the sortie's films left out
    std::filesystem::remove(dir / "demo/Movies/HALL.dcMov");
    const std::string capture = dir / "capture.raw";
    ScriptedRun run;
    run.script = "100 key space;1000 key space";
    run.dump_dir = dir / "dumps";
    run.dump_ms = 100000; // the first picture; the burst below in the line
    run.dump_kinds = "frame,out";
    std::filesystem::create_directories(run.dump_dir);
    run.env = {"SR1_PRISM_TEST_CLOCK=1",   "SR1_PRISM_DEMO_FOCUS=1",
               "SDL_AUDIODRIVER=disk",     "SDL_DISKAUDIOFILE=" + capture,
               "SDL_DISKAUDIODELAY=1",     "SR1_PRISM_DUMP_BURST=900,10",
               "SR1_NBL_SOUNDFONT=/none"}; // no music under the speech
    const ProgramRun r =
        RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
    ASSERT_FALSE(r.timed_out) << r.errors;
    EXPECT_EQ(r.status, 0) << r.errors;

    BmpImage first;
    const std::vector<std::string> frames = ListFrameDumps(run.dump_dir);
    ASSERT_GE(frames.size(), 1u);
    ASSERT_TRUE(ReadBmpFile(frames.front(), &first, &error)) << error;
    EXPECT_EQ(first.indices, sample_nbl_splash_pixels()) << "the first picture is the splash";

    const long line_at = NumberAfter(r.errors, "NBL intro dialogue: line 3 at ");
    ASSERT_GT(line_at, 0) << r.errors;
    EXPECT_EQ(r.errors.find("NBL intro dialogue: line 4"), std::string::npos) << r.errors;
    const SampleNblSpeech& line = sample_nbl_speech().front();
    ASSERT_EQ(line.path, "AIFF/intro.03");
    std::vector<NblMouthMarker> markers;
    ASSERT_EQ(nbl_aiff_markers_from_bytes(line.file.data(), line.file.size(), "intro.03",
                                          &markers),
              0)
        << Error();
    auto shape_at = [&](double line_ms) {
        const double ticks = (line_ms - 512.0 * 1000 / 48000) * 60 / 1000;
        int shape = -1;
        for (const NblMouthMarker& m : markers)
            if (double(m.time) <= ticks) shape = m.shape;
        return shape;
    };
    // The mouth in the window's output: the sample head's mouth frames, colour 66 from (38, 94)
    // in the 320 x 240 picture, each as high as its own shape says.
    const auto palette = sample_nbl_palette();
    const uint32_t mouth_colour = 0xFF000000u | uint32_t(palette[66][0]) << 16 |
                                  uint32_t(palette[66][1]) << 8 | palette[66][2];
    std::set<int> shapes;
    int checked = 0;
    for (const std::string& path : ListFrameDumps(run.dump_dir, "out-")) {
        const long at = NumberAfter(r.errors, "output dump " + path + " at ");
        ASSERT_GE(at, line_at) << path;
        if (at < 900) continue; // the first output, by the interval
        BmpImage out;
        ASSERT_TRUE(ReadBmpFile(path, &out, &error)) << error;
        const int scale = out.width / DEMO_WINDOW_WIDTH;
        ASSERT_GE(scale, 1);
        int rows = 0;
        while (rows < 20 &&
               out.argb_at(47 * scale + scale / 2, (94 + rows) * scale + scale / 2) == mouth_colour)
            ++rows;
        const double t = double(at - line_at);
        const int now = shape_at(t), before = shape_at(t - 1);
        auto rows_of = [](int shape) { return shape < 0 ? 0 : 2 + (shape + 1) % 10; };
        EXPECT_TRUE(rows == rows_of(now) || rows == rows_of(before))
            << "at " << t << " ms into the line: " << rows << " rows, the markers say shape "
            << now;
        shapes.insert(now);
        ++checked;
    }
    EXPECT_EQ(checked, 10);
    EXPECT_GE(shapes.size(), 2u) << "the mouth moved";

    // The line's first 0.2 s as the device plays it (but the samples at 0, which the capture's
    // silence hides): each output frame takes the sample its position has reached.
    NblBlob speech;
    ASSERT_EQ(nbl_aiff_speech_from_bytes(line.file.data(), line.file.size(), "intro.03", &speech),
              0)
        << Error();
    const uint64_t step = (uint64_t(11025) << 32) / 48000u;
    std::vector<float> wanted;
    for (uint64_t position = 0; wanted.size() < 9600; position += step) {
        const size_t k = size_t(position >> 32) * 2;
        ASSERT_LT(k + 1, speech.length);
        const int16_t sample = int16_t(uint16_t(speech.data[k] << 8 | speech.data[k + 1]));
        if (sample != 0) wanted.push_back(float(sample) * (1.0f / 32768.0f));
    }
    nbl_blob_free(&speech);
    std::vector<float> heard;
    for (float x : CaptureLeftChannel(ReadFile(capture)))
        if (x != 0) heard.push_back(x);
    EXPECT_NE(FindSamples(heard, wanted), std::string::npos) << "the line's speech is not heard";
}

} // namespace
