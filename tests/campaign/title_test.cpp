// The opening logo, the intro and the title menu on the sample data, driven by input events
// posted from the event pump.
#include "campaign/title.h"

#include "audio/audio_services.h"
#include "campaign/saved_games.h"
#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/autopilot.h"
#include "flight/random.h"
#include "flight/views.h"
#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/xt_keys.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Input {
    int16_t type, x, y, code;
};
Input Key(int code) {
    return {GAME_EVENT_KEY_DOWN, 0, 0, int16_t(code)};
}
Input Click(int x, int y) {
    return {GAME_EVENT_BUTTON_DOWN, int16_t(x), int16_t(y), 0};
}

// The menu's input: posted one at a time once the menu shows its pointer; the
// intro's key: posted at a given present. A menu that outlasts its script is stopped with S, so
// a wrong turn fails the test instead of hanging it.
struct Feed {
    static inline std::vector<Input> menu;
    static inline size_t next = 0;
    static inline int overrun = 0;
    static inline uint32_t key_at_present = 0; // 0: none
    // Counted from the intro's start instead, when set: the presents before the flown scene's
    // first frame are the set-up's.
    static inline uint32_t key_at_intro_frame = 0;
    static inline uint32_t intro_start = 0;

    static void Reset() {
        menu.clear();
        next = 0;
        overrun = 0;
        key_at_present = 0;
        key_at_intro_frame = 0;
        intro_start = 0;
    }
    static void Pump() {
        if (key_at_intro_frame && nAutopilotState == 2) {
            if (!intro_start) intro_start = dib_present_count();
            if (dib_present_count() >= intro_start + key_at_intro_frame) {
                key_at_intro_frame = 0;
                PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, XT_Q, 0, 0);
                return;
            }
        }
        if (key_at_present && dib_present_count() >= key_at_present) {
            key_at_present = 0;
            PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, XT_Q, 0, 0);
            return;
        }
        if (nMouseVisible <= 0 || QueuedEventCount() != 0) return;
        if (next < menu.size()) {
            const Input& e = menu[next++];
            PostEvent(e.type, e.x, e.y, e.code, e.type == GAME_EVENT_BUTTON_DOWN, 0);
            return;
        }
        ++overrun;
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, XT_S, 0, 0);
    }
};

int CountOf(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// Its tests save games beside the data.
class TitleTest : public SharedSampleData<ScreenTest, SampleAccess::private_copy> {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        ASSERT_TRUE(UseSampleData());
        StartSimRandom(1);
        bEventManagerRunning = 1;
        nProgramRunning = 1;
        SetTitleInputCheckForTest([] { return 1; });
        Feed::Reset();
        events_set_audio_hook(Feed::Pump);
        std::remove(SAVE_FILE_NAME);
    }
    void TearDown() override {
        std::remove(SAVE_FILE_NAME);
        events_set_audio_hook(nullptr);
        audio_register_hooks();
        SetTitleInputCheckForTest(nullptr);
        nProgramRunning = 0;
        ScreenTest::TearDown();
    }
    static void SaveOneGame() {
        SaveSlot slot{};
        std::snprintf(slot.szName, sizeof slot.szName, "%s", "kept");
        slot.cInUse = 1;
        ASSERT_EQ(EnsureSaveFile(), 1);
        ASSERT_EQ(WriteSaveSlot(3, slot), 1);
    }
};

// Buttons: 0 at (49, 48), 1 at (49, 91), each 222 x 36; the pointer starts at (160, 100).
TEST_F(TitleTest, TheButtonsFollowTheSavedGamesAndTheKeys) {
    struct Case {
        const char* what;
        bool saved;
        std::vector<Input> input;
        int result;
        size_t taken; // the menu's events read before the choice
    } cases[] = {
        {"S without a save", false, {Key(XT_S)}, 0, 1},
        {"a click on the only button", false, {Click(60, 50)}, 0, 1},
        {"a click where continue would be", false, {Click(60, 100), Key(XT_S)}, 0, 2},
        {"a click off the buttons", false, {Click(10, 10), Click(300, 60), Click(60, 50)}, 0, 3},
        {"Enter at the pointer, no save", false, {Key(XT_RETURN), Key(XT_S)}, 0, 2},
        {"S with a save", true, {Key(XT_S)}, 0, 1},
        {"C at the pointer", true, {Key(XT_C)}, 1, 1},
        {"a click on continue", true, {Click(200, 120)}, 1, 1},
    };
    for (const Case& c : cases) {
        std::remove(SAVE_FILE_NAME);
        if (c.saved) SaveOneGame();
        Feed::Reset();
        Feed::menu = c.input;
        cEscapePressed = 1; // no intro
        EXPECT_EQ(TitleMenu(), c.result) << c.what;
        EXPECT_EQ(Feed::next, c.taken) << c.what;
        EXPECT_EQ(Feed::overrun, 0) << c.what;
        EXPECT_EQ(bVirtualKeyMode, 1) << c.what;
        EXPECT_EQ(nMouseVisible, 0) << c.what;
    }
}

// The pointer's frame at each pump of the menu; it moves over button 0, then S ends the menu.
struct PointerWatch {
    static inline std::vector<int16_t> frames;
    static void Pump() {
        if (nMouseVisible <= 0) return;
        frames.push_back(mouseCursor.frame);
        if (frames.size() == 3) SetPointerPos(60, 50);
        if (frames.size() == 7) PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, XT_S, 0, 0);
    }
};

TEST_F(TitleTest, ThePointerShowsFrameOneOnlyOverAButton) {
    const Shape* game_pointer = mouseCursor.shape;
    PointerWatch::frames.clear();
    events_set_audio_hook(PointerWatch::Pump);
    cEscapePressed = 1;
    EXPECT_EQ(TitleMenu(), 0);
    ASSERT_GE(PointerWatch::frames.size(), 7u);
    EXPECT_EQ(PointerWatch::frames[1], 0) << "off the buttons at (160, 100) without a save";
    EXPECT_EQ(PointerWatch::frames.back(), 1) << "over button 0";
    EXPECT_EQ(mouseCursor.shape, game_pointer) << "the title pointer outlived its block";
}

TEST_F(TitleTest, EscapeBeforeTheMenuSkipsTheIntroOnce) {
    cEscapePressed = 1;
    Feed::menu = {Key(XT_S)};
    testing::internal::CaptureStderr();
    EXPECT_EQ(TitleMenu(), 0);
    // Without Escape the intro runs until its key.
    Feed::Reset();
    Feed::menu = {Key(XT_S)};
    Feed::key_at_present = dib_present_count() + 30;
    EXPECT_EQ(TitleMenu(), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(log, "Title menu: the intro skipped."), 1) << log;
    EXPECT_EQ(CountOf(log, "Title intro: the opening line."), 1) << log;
    EXPECT_EQ(cEscapePressed, 0);
}

// One pass: 25 + 110 + 100 frames, 15 credit pages of 70 + 40, 150 frames.
constexpr uint32_t kIntroPassFrames = 25 + 110 + 100 + 15 * 110 + 150;

TEST_F(TitleTest, TheIntroPlaysAgainFromTheOpeningLineAfterItsLastPage) {
    struct Case {
        uint32_t key_at_frame; // of the intro, from 1
        int passes;
    } cases[] = {{kIntroPassFrames, 1}, {kIntroPassFrames + 1, 2}};
    for (const Case& c : cases) {
        Feed::Reset();
        Feed::menu = {Key(XT_S)};
        cEscapePressed = 0;
        Feed::key_at_intro_frame = c.key_at_frame;
        testing::internal::CaptureStderr();
        EXPECT_EQ(TitleMenu(), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountOf(log, "Title intro: the opening line."), c.passes)
            << "key at intro frame " << c.key_at_frame;
    }
}

// ---- The opening logo ----

// The logo plays for DOS-edition data, written to a folder of its own.
class OpeningLogoTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        StartSimRandom(1);
        std::string error;
        ASSERT_TRUE(sample_data_write_dos(dir_.path(), &error)) << error;
        cd_ = std::make_unique<ScopedChdir>(dir_ / "SR1/GAMEDAT");
        install_ = ReadFile("INSTALL.DAT");
        pFileTable = BuildFileTable(reinterpret_cast<const uint8_t*>(install_.data()),
                                    install_.size(), table_);
        ASSERT_NE(pFileTable, nullptr);
        ResetDataEditionCache();
        ASSERT_EQ(gamedata_is_dos_edition(), 1);
        bEventManagerRunning = 1;
        nProgramRunning = 1;
        SetTitleInputCheckForTest([] { return 1; });
        Feed::Reset();
        events_set_audio_hook(Feed::Pump);
    }
    void TearDown() override {
        events_set_audio_hook(nullptr);
        audio_register_hooks();
        SetTitleInputCheckForTest(nullptr);
        nProgramRunning = 0;
        pFileTable = nullptr;
        ResetDataEditionCache();
        cd_.reset();
        ScreenTest::TearDown();
    }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
    std::string install_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
};

// Without a music position: 32 + 20 + 20 letter frames, 20 glint, 17 burst, 40 fly-in, 11
// spawning sparkle frames, 7 until the first five are free, 8 of the last burst; and the two
// fills of the screen.
constexpr uint32_t kLogoFrames = 72 + 20 + 17 + 40 + 11 + 7 + 8;

TEST_F(OpeningLogoTest, WithoutAMusicPositionTheLogoRunsItsFixedFrames) {
    for (int sound_mode : {0, 4}) {
        nSoundMode = int16_t(sound_mode);
        nMusicTrack = 7;
        const uint32_t before = dib_present_count();
        PlayOpeningLogo();
        EXPECT_EQ(dib_present_count() - before, kLogoFrames + 2) << "sound mode " << sound_mode;
        EXPECT_EQ(nMusicTrack, 7);
    }
}

TEST_F(OpeningLogoTest, AKeyEndsTheLogoAtOnceInEveryStageAndPutsTheTrackBack) {
    nSoundMode = 4;
    // A present of each stage: the letters, the glint, the burst, the fly-in, the sparkles.
    for (uint32_t at : {5u, 80u, 100u, 130u, 170u}) {
        nMusicTrack = 7;
        const uint32_t before = dib_present_count();
        // The first fill is present 1.
        Feed::key_at_present = before + at;
        PlayOpeningLogo();
        EXPECT_EQ(dib_present_count() - before, at + 1) << "key at present " << at;
        EXPECT_EQ(nMusicTrack, 7) << at;
        EXPECT_EQ(QueuedEventCount(), 0) << at;
    }
}

// Each present's screen by hash, taken at the pump after it.
struct FrameHashes {
    static inline std::string hashes;
    static inline uint32_t last = 0;
    static void Pump() {
        if (dib_present_count() == last) return;
        last = dib_present_count();
        uint64_t h = 14695981039346656037ull;
        for (int i = 0; i < FRAME_SIZE_BYTES; ++i) {
            h ^= DIBgetBits()[i];
            h *= 1099511628211ull;
        }
        char line[32];
        std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(h));
        hashes += line;
    }
};

// The logo's frames without music on the sample art, kept in
// tests/campaign/golden/opening-logo.frames; PRISM_UPDATE_GOLDEN=1 rewrites the kept file.
TEST_F(OpeningLogoTest, TheLogoFramesMatchTheirKeptHashes) {
    nSoundMode = 0;
    FrameHashes::hashes.clear();
    FrameHashes::last = dib_present_count();
    events_set_audio_hook(FrameHashes::Pump);
    PlayOpeningLogo();
    ExpectGolden("campaign", "opening-logo.frames", FrameHashes::hashes);
}

TEST_F(OpeningLogoTest, WindowsDataWithoutTheOpenGLPresenterShowNoLogo) {
    ResetDataEditionCache();
    std::remove("MODULE.000");
    ASSERT_EQ(gamedata_is_dos_edition(), 0);
    const uint32_t before = dib_present_count();
    PlayOpeningLogo();
    EXPECT_EQ(dib_present_count(), before);
}

// ---- The zooming title logo ----

class ZoomTitleLogoTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        saved_ = frameViewport;
        SetViewportClip(&frameViewport, 0, 0, 319, 127);
        ASSERT_TRUE(alloc_viewport(&frameViewport, 0, 0));
        nViewWidth = 320;
        // Left: hot spot on its right edge; middle: centred; right: on its left edge.
        logo_ = std::make_unique<ShapeBlock>(std::vector<ShapePicture>{
            MakeShapePicture(10, 8, 9, 4, 10), MakeShapePicture(20, 8, 10, 4, 20),
            MakeShapePicture(10, 8, 0, 4, 30)});
        SetTitleLogoForTest(reinterpret_cast<const uint8_t*>(logo_->get()));
    }
    void TearDown() override {
        SetTitleLogoForTest(nullptr);
        logo_.reset();
        free_viewport(&frameViewport);
        frameViewport = saved_;
        ScreenTest::TearDown();
    }
    static int Count(int colour) {
        int n = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 320; ++x)
                n += ReadPixel(&frameViewport, x, y) == colour;
        return n;
    }

    Viewport saved_{};
    std::unique_ptr<ShapeBlock> logo_;
};

TEST_F(ZoomTitleLogoTest, BelowSizeElevenNothingIsDrawn) {
    ZoomTitleLogo(10, 60);
    EXPECT_EQ(Count(0), 320 * 128);
    ZoomTitleLogo(11, 60);
    EXPECT_GT(Count(20), 0);
}

TEST_F(ZoomTitleLogoTest, AtFullSizeThePartsCloseUpRoundTheMiddle) {
    ZoomTitleLogo(16, 60); // 4096 / 16 = 256, unscaled
    // The middle covers x 150..169 and rows 56..63; the left part ends just before it, the right
    // part starts on its right edge (and covers that column).
    struct Case {
        int x, y, colour;
    } cases[] = {
        {150, 60, 20}, {168, 60, 20}, {149, 60, 10}, {140, 60, 10}, {139, 60, 0},  {169, 60, 30},
        {178, 60, 30}, {179, 60, 0},  {160, 56, 20}, {160, 55, 0},  {160, 63, 20}, {160, 64, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPixel(&frameViewport, c.x, c.y), c.colour) << c.x << ", " << c.y;
}

} // namespace
