// The talking heads: the text variables of a line, the cue lists, the face drawn with its mouth
// and eyes (seen through the sample face set's marker pixels), the story actors' scripts and
// the story shot's ends.
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/funeral.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "campaign/story_actors.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "platform/byte_order.h"
#include "platform/clock_state.h"
#include "tests/engine/raster_fixture.h"
#include "tools/writers/sample_talk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Checks how a spoken line is expanded, timed and drawn, by running the scene code against global
// game state and reading back what it left there. The text and cue list tests look at strings and
// byte buffers. The face tests hook every present of the screen and decode marker pixels into
// mouth and eye numbers, on a virtual clock that makes durations exact. The actor tests build byte
// scripts, place them in a story table and step them one at a time, and the shot tests run such a
// table to its end and measure the time after the last present. The fixtures build on one another,
// so each SetUp must run its parent's first.
uint32_t clock_now_ms();
void audio_register_hooks();

namespace {

// ---- Text variables ----

class TextVariablesTest : public GameStateTest {
  protected:
    // The names are written after the roster reset, so the expected strings rest on these four
    // writes and not on whatever the roster starts with.
    void SetUp() override {
        GameStateTest::SetUp();
        ResetPilotRoster();
        std::strcpy(pPlayerPilot->szSurname, "VOSS");
        std::strcpy(pPlayerPilot->szCallSign, "Kite");
        std::strcpy(apPilotRecord[3]->szSurname, "ORLOV");
        std::strcpy(apPilotRecord[7]->szSurname, "HALE");
    }
};

TEST_F(TextVariablesTest, EachVariableFillsInItsValue) {
    struct Case {
        int rank;
        const char* line;
        const char* expected;
    };
    // The day is stored first but printed last and padded to three digits, so 7 and 2654 come out
    // as 2654.007. The time is padded to two digits on each side, 9 and 5 giving 09:05.
    asCampaignDate[0] = 7;
    asCampaignDate[1] = 2654;
    acMissionTime[0] = 9;
    acMissionTime[1] = 5;
    nPlayerKills = 12;
    nWingmanKills = 3;
    nCurrentMedal = 3;
    std::strcpy(szSystemName, "Tessaly");
    // The first row guards the abbreviated rank: LT. COL. already ends in a period, so the
    // sentence's own is dropped, while CAPTAIN keeps it. A variable without a value vanishes and
    // leaves the text around it, and a $ or $W cut off by the end of the line gives nothing.
    const Case cases[] = {
        {4, "Well done, $R.", "Well done, LT. COL."}, // one period, not two
        {2, "Well done, $R.", "Well done, CAPTAIN."},
        {4, "$R $N", "LT. COL. VOSS"},
        {0, "$X$B$Qgone", "gone"},
        {0, "$C/$P", "Kite/VOSS"},
        {0, "$W3 and $W7", "ORLOV and HALE"},
        {0, "[$W8][$W9][$Wx]", "[][][]"}, // outside the squadron: nothing
        {0, "$K by you, $L by him", "12 by you, 3 by him"},
        {0, "$D at $T in $S", "2654.007 at 09:05 in Tessaly"},
        {0, "the $A", "the Golden Comet"},
        {0, "cost $", "cost "},
        {0, "$W", ""},
    };
    for (const Case& c : cases) {
        pPlayerPilot->sRank = int16_t(c.rank);
        EXPECT_STREQ(ExpandTextVariables(c.line), c.expected) << c.line;
    }
}

TEST_F(TextVariablesTest, ALineThatGrowsPastTheBufferIsCutAt255Bytes) {
    // A name field without its NUL is read to its 14 bytes only.
    std::memset(pPlayerPilot->szSurname, 'Z', PILOT_NAME_BYTES);
    // Filling the buffer with a visible character means the NUL checked at byte 255 must have been
    // written by the expansion and can't be left over from zeroed memory.
    std::memset(szSceneLine + 1, '#', sizeof szSceneLine - 1);
    std::string line;
    // Each "$N " grows to 14 letters and a space, so 40 of them need 600 bytes. The cut at 255
    // falls just after the 17th copy, as 17 × 15 = 255.
    for (int k = 0; k < 40; ++k)
        line += "$N ";
    const std::string out = ExpandTextVariables(line.c_str());
    EXPECT_EQ(out.size(), 255u);
    EXPECT_EQ(out.substr(0, 15), std::string(14, 'Z') + " ");
    EXPECT_EQ(szSceneLine[255], 0);
}

// ---- Cue lists ----

std::vector<std::pair<int, int>> Records(const uint8_t* list) {
    std::vector<std::pair<int, int>> out;
    // A record is two little-endian 16-bit numbers, the shape and its count. The end record is
    // kept in the result, and the bound stops the reading when a list has none.
    for (int k = 0; k < SCENE_CUE_RECORDS; ++k) {
        out.push_back({read_le16s(list + 4 * k), read_le16s(list + 4 * k + 2)});
        if (out.back().first == SCENE_CUE_END) break;
    }
    return out;
}

// Plays a list from a fresh player and returns the shape of each step, with -1 where no shape is
// shown. Steps past the end are taken too, so a test can see that a finished list stays finished.
std::vector<int> Played(const uint8_t* list, int steps) {
    CuePlayer player;
    CueStart(&player, list);
    std::vector<int> out;
    for (int k = 0; k < steps; ++k)
        out.push_back(CueStep(&player));
    return out;
}

TEST(CueLists, TheParsersWriteTheirRecords) {
    struct Case {
        bool eyes;
        const char* cues;
        std::vector<std::pair<int, int>> records;
    };
    // A count follows its cue, and a lip sync cue without one gets 1. An eye code is a hexadecimal
    // digit, so A is 10 and F is 15; it gets 0 when no number follows, and a minus sign is kept,
    // as "2-4" gives 2 and -4. R becomes a record of its own, -2, which restarts the list.
    const Case cases[] = {
        {false, "aeo", {{0, 1}, {1, 1}, {2, 1}, {-1, 0}}},
        {false, "b12$ z3", {{5, 12}, {9, 1}, {4, 3}, {-1, 0}}},
        {false, "m000123456", {{5, 1234}, {-1, 0}}}, // 7 digits; the rest are skipped
        {false, "", {{-1, 0}}},
        {true, "1 5,A3,R", {{1, 5}, {10, 3}, {-2, 2}, {-1, 0}}},
        {true, "Fx,2-4,7", {{15, 0}, {2, -4}, {7, 0}}},
    };
    for (const Case& c : cases) {
        uint8_t list[SCENE_CUE_BUFFER_BYTES];
        // With the buffer filled beforehand, a parser that forgot its end record would leave
        // 0xAAAA there, and the comparison would fail.
        std::memset(list, 0xAA, sizeof list);
        (c.eyes ? ParseExpressionCues : ParseLipSyncCues)(c.cues, list);
        auto expected = c.records;
        // A row may leave out the closing end record; it is added here, so the parser has to write
        // it in every case.
        if (expected.back().first != -1) expected.push_back({-1, 0});
        EXPECT_EQ(Records(list), expected) << c.cues;
    }
}

TEST(CueLists, ALongCueStringStopsAt79CuesAndTheEndRecord) {
    // The four extra bytes are a guard: the first of them must still hold the fill value after 200
    // cues were offered.
    uint8_t list[SCENE_CUE_BUFFER_BYTES + 4];
    std::memset(list, 0xAA, sizeof list);
    ParseLipSyncCues(std::string(200, 'a').c_str(), list);
    EXPECT_EQ(read_le16s(list + 4 * SCENE_CUE_MOST), SCENE_CUE_END);
    EXPECT_EQ(list[SCENE_CUE_BUFFER_BYTES], 0xAA);
}

TEST(CueLists, TheFirstPassSkipsTheFirstCueAndEachLastsTwiceItsCount) {
    uint8_t list[SCENE_CUE_BUFFER_BYTES];
    ParseLipSyncCues("aeo", list);
    // The list is 0, 1, 2 with a count of 1 each. Shape 0 is passed over, 1 and 2 last two steps
    // each, and then the list is over.
    EXPECT_EQ(Played(list, 6), (std::vector<int>{1, 1, 2, 2, -1, -1}));
    ParseExpressionCues("1 1,2 2,R", list);
    // After the restart the first cue plays too, again and again.
    EXPECT_EQ(Played(list, 12), (std::vector<int>{2, 2, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1}));
    // Restarts with nothing to show end the list instead of turning for ever.
    ParseExpressionCues("R1 0,R", list);
    EXPECT_EQ(Played(list, 2), (std::vector<int>{-1, -1}));
}

// ---- The face on the screen ----

// The screen with the cinema buffer open, the scenes' text window with a block font, the
// sample face set 0, and every present's mouth and eye marker recorded.
class TalkingHeadTest : public ScreenTest {
  protected:
    // The recorder and the voice answer are installed as plain function pointers without an
    // object, so what they use has to be static. It outlives a single test, which is why SetUp
    // empties the lists.
    static inline std::vector<int> mouths, eyes;
    static inline std::vector<uint32_t> present_ms;
    static inline int voice_queued_answers = 0;

    // Turns a marker pixel back into a number: the sample faces paint shape n in colour base + n,
    // so base + 2 reads as 2. A colour outside the range means that no such part was drawn, -1.
    // The 24 skips the screen rows above the picture.
    static int MarkerAt(int x, int y, uint8_t base, int count) {
        const int colour = DIBgetBits()[(24 + y) * FRAME_WIDTH + x];
        return colour >= base && colour < base + count ? colour - base : -1;
    }
    static void Record() {
        // The hook can also be called with nothing new to show; only a dirty buffer counts as a
        // present.
        if (cDIBDirty != 1) return;
        mouths.push_back(MarkerAt(161 + SAMPLE_MOUTH_MARKER_DX, 90 + SAMPLE_MOUTH_MARKER_DY,
                                  SAMPLE_MOUTH_MARKER_BASE, SAMPLE_MOUTH_SHAPES));
        eyes.push_back(MarkerAt(161 + SAMPLE_EYE_MARKER_DX, 60 + SAMPLE_EYE_MARKER_DY,
                                SAMPLE_EYE_MARKER_BASE, SAMPLE_EYE_CODES));
        present_ms.push_back(clock_now_ms());
    }
    // Says yes as many times as the counter holds, then no: set to 2, it answers 1, 1, 0.
    static int QueuedForAWhile() { return voice_queued_answers-- > 0; }

    void SetUp() override {
        ScreenTest::SetUp();
        // Frame waits and timers on the one virtual clock: a wait ends at its deadline at once.
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        mouths.clear();
        eyes.clear();
        present_ms.clear();
        font_ = std::make_unique<CachedFont>(0, WriteFont(BlockFont()));
        // From here on Record sees every present, those made while the cinema buffer opens
        // included. That is why the lists are emptied a second time below, just before the start
        // time is taken.
        dib_set_audio_hooks(Record, nullptr);
        OpenCinemaBuffer();
        SetCinemaTextWindow();
        pFaceArt = static_cast<uint8_t*>(TaggedBlock(SampleFaceSetShape(0)));
        // The face set was put in place by hand, so its number must be set as well for set 0 to
        // count as loaded. TearDown releases it through FreeFaceSet.
        nLoadedFaceSet = 0;
        sFramesPerDraw = 1;
        nSceneKind = SCENE_DEBRIEFING;
        mouths.clear();
        eyes.clear();
        present_ms.clear();
        start_ms_ = clock_now_ms();
    }
    // The text window goes back to the screen's before the font is destroyed, and the game's audio
    // hooks replace Record before the base fixture shuts down.
    void TearDown() override {
        FreeFaceSet();
        CloseCinemaBuffer();
        SetTextWindow(&screenTextWindow);
        font_.reset();
        audio_register_hooks();
        ScreenTest::TearDown();
    }
    // The shapes each present showed, repeats folded.
    static std::vector<int> Distinct(const std::vector<int>& seen) {
        // Folds neighbours only: 1, 1, 2, 2, 1 becomes 1, 2, 1, so a shape that comes back is
        // still seen.
        std::vector<int> out;
        for (int v : seen)
            if (out.empty() || out.back() != v) out.push_back(v);
        return out;
    }

    std::unique_ptr<CachedFont> font_;
    uint32_t start_ms_ = 0;
    uint8_t mouth_[SCENE_CUE_BUFFER_BYTES] = {}, eyes_[SCENE_CUE_BUFFER_BYTES] = {};
};

TEST_F(TalkingHeadTest, AeoMovesTheMouthThroughShapes1And2ThenClosesIt) {
    ParseLipSyncCues("aeo", mouth_);
    ParseExpressionCues("", eyes_);
    SpeakLine(0, "Hello.", mouth_, eyes_, 30);
    EXPECT_EQ(Distinct(mouths), (std::vector<int>{1, 2, -1}));
    // The line then stands for its ticks.
    EXPECT_GE(clock_now_ms() - start_ms_, 30u * 1000 / 60 - 1);
}

TEST_F(TalkingHeadTest, AQueuedVoiceKeepsTheMouthMovingFromItsFirstCue) {
    talkVoice.is_queued = QueuedForAWhile;
    // Each yes at the end of the mouth's list starts it over, so two answers give two more passes.
    voice_queued_answers = 2;
    ParseLipSyncCues("aeo", mouth_);
    ParseExpressionCues("", eyes_);
    SpeakLine(0, "Hello.", mouth_, eyes_, 1);
    // Shape 0 shows only after a restart; two restarts, then the mouth closes.
    EXPECT_EQ(Distinct(mouths), (std::vector<int>{1, 2, 0, 1, 2, 0, 1, 2, -1}));
}

TEST_F(TalkingHeadTest, EyesThatLoopPlayUntilTheLineTimesOutAndCode10ShowsNone) {
    ParseLipSyncCues("a", mouth_);
    // The first pass skips code 3 and begins with A, which has no marker and reads as -1. After
    // the restart 3 shows, then A again, hence -1, 3, -1, 3.
    ParseExpressionCues("3 2,A 1,R", eyes_);
    SpeakLine(0, "Hm.", mouth_, eyes_, 60);
    const std::vector<int> distinct = Distinct(eyes);
    // Must stop the test when it fails, since the next check takes four elements from the list.
    ASSERT_GE(distinct.size(), 4u);
    EXPECT_EQ(std::vector<int>(distinct.begin(), distinct.begin() + 4),
              (std::vector<int>{-1, 3, -1, 3}));
    EXPECT_GE(clock_now_ms() - start_ms_, 60u * 1000 / 60 - 1);
}

TEST_F(TalkingHeadTest, AKeyEndsTheLine) {
    ParseLipSyncCues("ao99", mouth_);
    ParseExpressionCues("", eyes_);
    // The key is already waiting when the line starts. The line's own time is 6000 ticks, or 100
    // seconds, so an end within 200 ms can only come from the key.
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0);
    SpeakLine(0, "Hold it.", mouth_, eyes_, 6000);
    EXPECT_LE(mouths.size(), 2u);
    EXPECT_LT(clock_now_ms() - start_ms_, 200u);
}

TEST_F(TalkingHeadTest, FuneralArtIsDrawnOnlyWhenTheFuneralLoadedIt) {
    auto pixel = [] { return ReadPixel(&sceneViewport, 5, 5); };
    nSceneSetting = 6;
    DrawFace(0, -1, -1);
    const int without = pixel();
    ShapePicture ten = MakeShapePicture(10, 10, 0, 0, 200), eleven = MakeShapePicture(10, 10, 0, 0, 201);
    // Ten tiny fillers take frames 0 to 9, which puts the two coloured pictures at 10 and 11.
    // Setting 6 draws both, and setting 5 stops at frame 10.
    std::vector<ShapePicture> frames(10, MakeShapePicture(1, 1, 0, 0));
    frames.push_back(ten);
    frames.push_back(eleven);
    ShapeBlock art(frames);
    pFuneralArt = reinterpret_cast<uint8_t*>(const_cast<Shape*>(art.get()));
    DrawFace(0, -1, -1);
    EXPECT_EQ(pixel(), 201); // frame 11 over frame 10
    nSceneSetting = 5;
    DrawFace(0, -1, -1);
    EXPECT_EQ(pixel(), 200);
    // The pointer borrows from the local block, so it is cleared before that block goes out of
    // scope.
    pFuneralArt = nullptr;
    EXPECT_NE(without, 200);
    EXPECT_NE(without, 201);
}

// ---- Story actors ----

Bytes Cmd(char c, std::initializer_list<int> bytes = {}) {
    Bytes b = {uint8_t(c)};
    for (int v : bytes)
        b.push_back(uint8_t(v));
    return b;
}
// A command with one 16-bit operand, low byte first: Word('G', 300) gives 'G', 44, 1.
Bytes Word(char c, int v) {
    return {uint8_t(c), uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)};
}
// A command on one property, named by its letter, with a signed 16-bit value: -3 is stored as FD
// FF.
Bytes Prop(char c, char p, int v) {
    return {uint8_t(c), uint8_t(p), uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF)};
}
// Joins the commands and adds the zero byte that ends a script.
Bytes Script(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    out.push_back(0);
    return out;
}

class StoryActorTest : public TalkingHeadTest {
  protected:
    void UseTable(int count, const std::vector<SampleStoryActor>& actors,
                  const std::vector<Bytes>& scripts) {
        table_ = SampleStoryTable(count, actors, scripts);
        // The global points into table_, which the fixture keeps alive; it has to be set again
        // whenever the table is rebuilt, as the bytes may have moved.
        pStoryTable = table_.data();
        nStoryTableBytes = table_.size();
    }
    // One actor (record 0) with the script, its record of group 1 at (77, 88).
    StoryActor Actor(const Bytes& script, SampleStoryActor record = {1, 0, 0, 0, {10, 20, 0, 256, 0}, {}, {}}) {
        // A second record that no actor starts from. Its values differ from the first in all five
        // properties, so a copy made by the R command shows at once.
        SampleStoryActor other = {1, 0, 0, 0, {77, 88, 45, 512, 16}, {}, {}};
        UseTable(1, {record, other}, {script});
        StoryActor actor;
        EXPECT_TRUE(ReadStoryActor(0, &actor));
        return actor;
    }
    // Returns the result of the last step: 1 when the actor has finished, 0 while it goes on.
    int Steps(StoryActor* actor, int steps) {
        int last = 0;
        sFrameSkipCountdown = 1; // no drawing
        for (int k = 0; k < steps; ++k)
            last = StepActor(actor, &sceneViewport);
        return last;
    }
    Bytes table_;
};

TEST_F(StoryActorTest, TheScriptCommandsMoveTheActor) {
    struct Case {
        const char* what;
        Bytes script;
        int steps;
        std::vector<int> values; // x, y, rotation, scale, flip after the steps
        int returned;
    };
    // Each row starts at 10, 20, 0, 256, 0. Rotation 350 + 20 wraps to 10, and -90 becomes 270. In
    // the row with the letter Z the value is itself a 'P', which would end the step if the command
    // were skipped too short. With Q at 16, X goes 14, 18 and passes the target on step 2. T 2
    // holds the actor for steps 2 and 3, so the +10 arrives on step 4. When a label is searched
    // for, P counts as two bytes and swallows the B after it, so label 5 is never found and the
    // actor finishes.
    const Case cases[] = {
        {"A adds and the change is kept", Script({Prop('A', 'X', 5), Prop('A', 'Y', -3), Cmd('P')}),
         1, {15, 17, 0, 256, 0}, 0},
        {"A R wraps into 0..359", Script({Prop('A', 'R', 350), Prop('A', 'R', 20), Cmd('P')}), 1,
         {10, 20, 10, 256, 0}, 0},
        {"L sets, scale held in 64..8191",
         Script({Prop('L', 'S', 10), Cmd('P'), Prop('L', 'S', 9000), Prop('L', 'R', -90), Cmd('P')}),
         2, {10, 20, 270, 8191, 0}, 0},
        {"L of another letter skips its 4 bytes", Script({Prop('L', 'Z', 'P'), Prop('A', 'X', 1), Cmd('P')}),
         1, {11, 20, 0, 256, 0}, 0},
        {"X sets all five", Script({Word('X', 1), Bytes{2, 0, 3, 0, 0, 1, 16, 0}, Cmd('P')}),
         1, {1, 2, 3, 256, 16}, 0},
        {"R copies a record of the table", Script({Cmd('R', {1, 0}), Cmd('P')}), 1,
         {77, 88, 45, 512, 16}, 0},
        {"R outside the table changes nothing", Script({Cmd('R', {9, 0}), Cmd('R', {0, 200}), Cmd('P')}), 1,
         {10, 20, 0, 256, 0}, 0},
        {"G continues at its label", Script({Word('G', 4), Prop('A', 'X', 100), Word('B', 4), Prop('A', 'X', 1), Cmd('P')}),
         1, {11, 20, 0, 256, 0}, 0},
        {"J ends the step at its label",
         Script({Word('J', 4), Prop('A', 'X', 100), Word('B', 4), Prop('A', 'X', 1), Cmd('P')}), 1,
         {10, 20, 0, 256, 0}, 0},
        {"a missing label finishes the actor", Script({Prop('A', 'X', 1), Word('G', 9)}), 3,
         {11, 20, 0, 256, 0}, 1},
        {"the label search keeps its own sizes: P steps 2", Script({Word('G', 5), Cmd('P'), Word('B', 5)}),
         1, {10, 20, 0, 256, 0}, 1},
        {"E finishes and stays", Script({Prop('A', 'X', 1), Cmd('E', {0, 0xFF}), Prop('A', 'X', 50)}), 3,
         {11, 20, 0, 256, 0}, 1},
        {"D ends the step", Script({Prop('A', 'X', 1), Cmd('D', {0, 0xFF}), Prop('A', 'X', 1), Cmd('D', {0, 0xFF})}),
         1, {11, 20, 0, 256, 0}, 0},
        {"T holds the actor on its D", Script({Prop('A', 'T', 2), Prop('A', 'X', 1), Cmd('D', {0, 0xFF}), Prop('A', 'X', 10), Cmd('P')}),
         3, {11, 20, 0, 256, 0}, 0},
        {"after T the script goes on", Script({Prop('A', 'T', 2), Prop('A', 'X', 1), Cmd('D', {0, 0xFF}), Prop('A', 'X', 10), Cmd('P')}),
         4, {21, 20, 0, 256, 0}, 0},
        {"Q: moving up, at or above the target", Script({Prop('Q', 'X', 16), Word('B', 1), Prop('A', 'X', 4), Cmd('D', {0xFF}), Word('G', 1)}),
         2, {18, 20, 0, 256, 0}, 1},
        {"Q: short of the target", Script({Prop('Q', 'X', 16), Word('B', 1), Prop('A', 'X', 4), Cmd('D', {0xFF}), Word('G', 1)}),
         1, {14, 20, 0, 256, 0}, 0},
        {"Q: moving down, at or below", Script({Prop('Q', 'R', 300), Word('B', 1), Prop('A', 'R', -40), Cmd('D', {0xFF}), Word('G', 1)}),
         2, {10, 20, 280, 256, 0}, 1},
        {"unknown bytes are skipped", Script({Cmd('?'), Cmd('z'), Prop('A', 'X', 2), Cmd('P')}), 1,
         {12, 20, 0, 256, 0}, 0},
        {"a G loop that never ends a step stops", Script({Word('B', 1), Word('G', 1)}), 2,
         {10, 20, 0, 256, 0}, 0},
    };
    for (const Case& c : cases) {
        StoryActor actor = Actor(c.script);
        const int returned = Steps(&actor, c.steps);
        std::vector<int> values(actor.value, actor.value + STORY_PROPERTIES);
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_EQ(returned, c.returned) << c.what;
    }
}

TEST_F(StoryActorTest, WSetsTheShotsWait) {
    // P ends the step, so a single step is enough to carry out the W before it.
    StoryActor actor = Actor(Script({Word('W', 7), Cmd('P')}));
    Steps(&actor, 1);
    EXPECT_EQ(nStoryWait, 7);
    EXPECT_EQ(bStoryWaitSet, 1);
}

TEST_F(StoryActorTest, FramesAreDrawnOnlyOnDrawingStepsAndArtAListsLie320Apart) {
    // The frames differ in colour alone, so reading 141 proves that frame 1 was drawn and not
    // frame 0.
    ShapeBlock art(WriteShape({MakeShapePicture(1, 1, 0, 0, 140), MakeShapePicture(1, 1, 0, 0, 141)}));
    struct Case {
        const char* what;
        int art;
        char command;
        int countdown;
        int at_x; // where frame 1 lands; -1 nothing drawn
    };
    const Case cases[] = {
        {"art B: the same place", 1, 'D', 0, 30},
        {"art A: 320 apart", 0, 'D', 0, 350},
        {"E: 320 apart whatever the art", 1, 'E', 0, 350},
        {"not a drawing step", 1, 'D', 1, -1},
        {"hidden", STORY_ART_HIDDEN, 'D', 0, -1},
    };
    for (const Case& c : cases) {
        // Clears what the case before drew; without it, the rows that expect nothing would read an
        // old pixel.
        FillViewport(&sceneViewport, 0);
        StoryActor actor = Actor(Script({Cmd(c.command, {0, 1, 0xFF})}),
                                 {c.art, 0, 0, 0, {c.command == 'E' || c.art == 0 ? -290 : 30, 40, 0, 256, 0}, {}, {}});
        actor.shape = art;
        sFrameSkipCountdown = int16_t(c.countdown);
        StepActor(&actor, &sceneViewport);
        // Where frames lie 320 apart, the actor starts at -290 so that frame 1 lands at -290 + 320
        // = 30. The table's 350 is folded back to that same column, and the rows that draw nothing
        // look there too.
        const int x = c.at_x < 0 ? 30 : c.at_x - 320 * (c.at_x >= 320);
        EXPECT_EQ(ReadPixel(&sceneViewport, x, 40), c.at_x < 0 ? 0 : 141) << c.what;
    }
}

// The story shot over a table of actors; the time after its last present.
class SpeakersShotTest : public StoryActorTest {
  protected:
    uint32_t Shot(int ticks) {
        SpeakersShot("Meanwhile.", 0, ticks);
        // Measures how long the picture stood after the last present, or the whole shot when
        // nothing was presented.
        return clock_now_ms() - (present_ms.empty() ? start_ms_ : present_ms.back());
    }
};

TEST_F(SpeakersShotTest, NoActorLeavesTheSubtitleForTheTicks) {
    UseTable(0, {}, {});
    const uint32_t after = Shot(60);
    // The full 60 ticks, 1000 ms less one for rounding.
    EXPECT_GE(after, 999u);
}

TEST_F(SpeakersShotTest, ActorsThatNeverFinishStopAfterTheTicks) {
    UseTable(1, {{1, 0, 0, 0, {0, 0, 0, 256, 0}, {}, {}}},
             {Script({Word('B', 1), Prop('A', 'X', 1), Cmd('D', {0xFF}), Word('G', 1)})});
    Shot(40);
    // The script ends a step on every pass and never finishes, so only the 40 ticks stop it. The
    // lower bound shows that the actor kept being drawn until then.
    EXPECT_LE(present_ms.size(), 42u);
    EXPECT_GE(present_ms.size(), 10u);
}

TEST_F(SpeakersShotTest, WithoutAWaitTheLineStandsHalfItsTicksAfterTheActorsFinish) {
    // X rises by 1 a step and Q finishes the actor at 5, long before the 120 ticks are up. Half of
    // them, 60 ticks or 1000 ms, must then pass, and the upper limit of 2000 ms rules out the full
    // time.
    UseTable(1, {{1, 0, 0, 0, {0, 0, 0, 256, 0}, {}, {}}},
             {Script({Prop('Q', 'X', 5), Word('B', 1), Prop('A', 'X', 1), Cmd('D', {0xFF}), Word('G', 1)})});
    const uint32_t after = Shot(120);
    EXPECT_GE(after, 60u * 1000 / 60 - 1);
    EXPECT_LT(after, 120u * 1000 / 60);
    // No W was run, so the wait still holds its unset value.
    EXPECT_EQ(nStoryWait, -1);
}

TEST_F(SpeakersShotTest, AWaitThatRunsOutEndsTheShotAtOnce) {
    // The loop never finishes by itself and 600 ticks would be ten seconds, so a quick end after a
    // few presents can only come from the wait of 3.
    UseTable(1, {{1, 0, 0, 0, {0, 0, 0, 256, 0}, {}, {}}},
             {Script({Word('W', 3), Word('B', 1), Cmd('D', {0xFF}), Word('G', 1)})});
    const uint32_t after = Shot(600);
    EXPECT_LT(after, 200u);
    EXPECT_LE(present_ms.size(), 6u);
}

} // namespace
