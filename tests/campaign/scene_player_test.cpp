// The scene player on scripts assembled from text: the branch tests on the campaign state, the
// records' commands and shots, the bounds of records taken from data, and the trace.
#include "audio/audio_services.h"
#include "platform/clock_state.h"
#include "tests/engine/raster_fixture.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/pilot_roster.h"
#include "campaign/conversations.h"
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/memory.h"
#include "flight/ai_ship_state.h"
#include "flight/collisions.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "platform/event_queue.h"
#include "platform/standin_log.h"
#include "tests/platform/frame_test_support.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/scene_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The painters draw on the screen; their waits end at once on the virtual clock.
class ScenePlayerTest : public ScreenTest {
  protected:
    // The screen comes first, because the cinema buffer is opened on it. The environment variable
    // makes the player write its trace to stderr, where Play picks it up.
    void SetUp() override {
        ScreenTest::SetUp();
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        OpenCinemaBuffer();
        ResetSortieState();
        setenv("SR1_PRISM_SCENE_TRACE", "1", 1);
    }
    // The game's state afresh, with the screen and the cinema buffer made again.
    void ResetGameStateOnScreen() {
        // The buffer and the fonts are let go while the game state still holds their pointers;
        // after the reset they could not be reached for freeing.
        CloseCinemaBuffer();
        FreeMapFonts();
        ResetGameState();
        // From here on the setup is repeated in order: window, frame period, display mode, screen,
        // clock, and last the cinema buffer, which needs the screen. The trace variable belongs to
        // the environment, not to the game state, so it is still set.
        DIBinstall(window_->get());
        SetDefaultFramePeriod();
        display_mode = DISPLAY_MODE_MCGA;
        alloc_screen(&dibViewport);
        dib_set_clock(nullptr, nullptr);
        clock_reset_for_test(1, 1000);
        OpenCinemaBuffer();
    }
    static void ResetSortieState() {
        // These are what the office, ship and medal branch tests read. A value left by one case
        // would decide a branch in the next.
        bEjectedThisSortie = bPromoted = bOfficeCall = bShipChanged = 0;
        nPreviousShipType = 0;
        nCurrentMedal = 0;
    }
    // Fonts 1 and 2, which the nav map line prints with and no data file gives here; the map
    // lets font 2 go each time.
    static void CacheMapFonts() {
        for (int font : {1, 2})
            if (!apLoadedFont[font])
                apLoadedFont[font] = static_cast<uint8_t*>(TaggedBlock(WriteFont(BlockFont(4, 6))));
    }
    static void FreeMapFonts() {
        for (int font : {1, 2})
            FreeAndClear(&apLoadedFont[font]);
    }
    void TearDown() override {
        // Fonts and cinema buffer go before the base class takes the screen down, the reverse of
        // the order in SetUp.
        FreeMapFonts();
        unsetenv("SR1_PRISM_SCENE_TRACE");
        bEjectedThisSortie = bPromoted = bOfficeCall = bShipChanged = 0;
        nPreviousShipType = 0;
        CloseCinemaBuffer();
        ScreenTest::TearDown();
    }

    // Assembles into bytes_ and returns a view of it, so the result is good only until the next
    // Load or a change to bytes_. A text that does not assemble fails the test with the
    // assembler's message, but the caller still goes on.
    SceneScript Load(const std::string& text) {
        std::string error;
        EXPECT_TRUE(scene_assemble(text, &bytes_, &error)) << error;
        return View();
    }
    // Points into bytes_ without copying. Tests that append to bytes_ call this again, since
    // growing a vector can move its storage and leave an older view dangling.
    SceneScript View() const {
        SceneScript script;
        script.records = bytes_.records.data();
        script.records_bytes = bytes_.records.size();
        script.strings = bytes_.strings.data();
        script.strings_bytes = bytes_.strings.size();
        return script;
    }

    // Plays the script; the trace's lines, and the stand-ins called, in order.
    std::vector<std::string> Play(int kind, const SceneScript& script) {
        // Done before each play, because a nav map line in the play before may have let font 2 go.
        CacheMapFonts();
        // The log and the stderr capture enclose the play alone, so calls a test makes itself,
        // such as its own voice_set_scene, are not counted.
        standin_log_begin();
        testing::internal::CaptureStderr();
        PlayScene(kind, script);
        std::string err = testing::internal::GetCapturedStderr();
        standin_log_end();
        calls_ = standin_log_calls();
        std::vector<std::string> lines;
        std::istringstream in(err);
        // Other messages may go to stderr too; the trace's lines are told apart by their "scene "
        // prefix.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("scene ", 0) == 0) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Play(int kind, const std::string& text) {
        return Play(kind, Load(text));
    }
    // Counts in the latest play only, as Play replaces calls_; the name must match in full.
    int Count(const std::string& call) const {
        return int(std::count(calls_.begin(), calls_.end(), call));
    }

    SceneScriptBytes bytes_;
    std::vector<std::string> calls_;
};

// ---- Branch tests ----

struct BranchCase {
    const char* test;            // the branch test, whose target is @hit
    // Either function may be empty, and that half is then skipped: goto has no state in which it
    // fails, and dead(8) none in which it holds.
    std::function<void()> holds; // a state in which it sends the scene to @hit
    std::function<void()> fails; // one in which it does not
};

void NavFlags(int index, uint8_t flags) {
    // Four nav points, so indices 0 to 3 exist and the tests that look through them reach index 3.
    cNavPointCount = 4;
    aNavPoint[index].kind = 0;
    aNavPoint[index].flags = flags;
}

TEST_F(ScenePlayerTest, EachBranchOpcodeSendsTheSceneOnOnlyWhenItsConditionHolds) {
    // A function that sets nothing still runs its half, in the reset state, whereas a null one
    // skips it.
    const auto nothing = [] {};
    // The pairs sit at the edge of their conditions: a score of 49 is below 50 and 50 is not. Ship
    // types do not rank by number: from type 2 a change to 0 counts as down, but a change to 1
    // does not.
    const BranchCase cases[] = {
        {"goto(@hit)", nothing, nullptr},
        {"score-below(50,@hit)", [] { nMissionScore = 49; }, [] { nMissionScore = 50; }},
        {"score-at-least(50,@hit)", [] { nMissionScore = 50; }, [] { nMissionScore = 49; }},
        // Series 1 mission 1 is m = 5: a death entry of 5 is this mission's.
        {"dead(3,@hit)", [] { anPilotDeath[3] = 2; }, [] { anPilotDeath[3] = 0; }},
        {"alive(3,@hit)", [] { anPilotDeath[3] = 0; }, [] { anPilotDeath[3] = 5; }},
        {"died-earlier(3,@hit)", [] { anPilotDeath[3] = 2; }, [] { anPilotDeath[3] = 5; }},
        {"died-now(3,@hit)", [] { anPilotDeath[3] = 5; }, [] { anPilotDeath[3] = 2; }},
        // Pilots outside the squadron are neither dead nor alive.
        {"dead(8,@hit)", nullptr, nothing},
        {"alive(8,@hit)", nullptr, nothing},
        {"died-now(-1,@hit)", nullptr, nothing},
        {"no-kills(@hit)", [] { nPlayerKills = 0; }, [] { nPlayerKills = 1; }},
        {"kills(@hit)", [] { nPlayerKills = 2; }, [] { nPlayerKills = 0; }},
        {"wing-no-kills(@hit)", [] { nWingmanKills = 0; }, [] { nWingmanKills = 1; }},
        {"wing-kills(@hit)", [] { nWingmanKills = 1; }, [] { nWingmanKills = 0; }},
        {"no-office(@hit)", [] { bOfficeCall = 0; }, [] { bOfficeCall = 1; }},
        {"nav-not-done(2,@hit)", [] { NavFlags(2, 0); }, [] { NavFlags(2, NAV_FLAG_DONE); }},
        {"nav-done(2,@hit)", [] { NavFlags(2, NAV_FLAG_DONE); }, [] { NavFlags(2, 0); }},
        {"nav-identified(1,@hit)", [] { NavFlags(1, NAV_FLAG_IDENTIFIED); },
         [] { NavFlags(1, NAV_FLAG_DONE); }},
        {"nav-unidentified(1,@hit)", [] { NavFlags(1, 0); },
         [] { NavFlags(1, NAV_FLAG_IDENTIFIED); }},
        {"medal-valor(@hit)", [] { nCurrentMedal = 4; }, [] { nCurrentMedal = 3; }},
        {"medal-star(@hit)", [] { nCurrentMedal = 2; }, [] { nCurrentMedal = 3; }},
        {"medal-comet(@hit)", [] { nCurrentMedal = 3; }, [] { nCurrentMedal = 2; }},
        {"not-promoted(@hit)", [] { bPromoted = 0; }, [] { bPromoted = 1; }},
        {"not-ejected(@hit)", [] { bEjectedThisSortie = 0; }, [] { bEjectedThisSortie = 1; }},
        {"ejected-first(@hit)", [] { bEjectedThisSortie = 1, nEjectionCount = 1; },
         [] { bEjectedThisSortie = 1, nEjectionCount = 2; }},
        {"ejected-again(@hit)", [] { bEjectedThisSortie = 1, nEjectionCount = 2; },
         [] { bEjectedThisSortie = 0, nEjectionCount = 2; }},
        {"ship-kept(@hit)", [] { bShipChanged = 0; }, [] { bShipChanged = 1; }},
        {"type-not-0(@hit)", [] { ePlayerShipType = 1; }, [] { ePlayerShipType = 0; }},
        {"type-not-2(@hit)", [] { ePlayerShipType = 0; }, [] { ePlayerShipType = 2; }},
        {"type-not-3(@hit)", [] { ePlayerShipType = 2; }, [] { ePlayerShipType = 3; }},
        {"type-not-1(@hit)", [] { ePlayerShipType = 3; }, [] { ePlayerShipType = 1; }},
        {"ship-down(@hit)", [] { ePlayerShipType = 0, nPreviousShipType = 2; },
         [] { ePlayerShipType = 1, nPreviousShipType = 2; }},
        {"ship-not-down(@hit)", [] { ePlayerShipType = 2, nPreviousShipType = 2; },
         [] { ePlayerShipType = 0, nPreviousShipType = 2; }},
        // Ace pilot code 10 is the second ace; mask 1 killed, 2 killed before.
        {"ace-not-killed(10,@hit)", [] { acEnemyAceStatus[1] = 2; },
         [] { acEnemyAceStatus[1] = 1; }},
        {"ace-killed(10,@hit)", [] { acEnemyAceStatus[1] = 1; }, [] { acEnemyAceStatus[1] = 2; }},
        {"ace-never-killed(10,@hit)", [] { acEnemyAceStatus[1] = 4; },
         [] { acEnemyAceStatus[1] = 2; }},
        {"ace-killed-before(10,@hit)", [] { acEnemyAceStatus[1] = 2; },
         [] { acEnemyAceStatus[1] = 1; }},
        // Without a series table both scores are 0.
        {"full-score(@hit)", nothing, nullptr},
        {"no-nav-done(@hit)", [] { NavFlags(3, NAV_FLAG_IDENTIFIED); },
         [] { NavFlags(3, NAV_FLAG_DONE); }},
        {"any-nav-done(@hit)", [] { NavFlags(3, NAV_FLAG_DONE); }, [] { NavFlags(3, 0); }},
    };
    for (const BranchCase& c : cases) {
        // Makes four records: 0 carries the test, 1 ends, 2 is the target and 3 ends. A test that
        // holds therefore resolves to 2, and one that fails leaves the scene at 0.
        const std::string text =
            std::string("keep if ") + c.test + " \"miss\"\nend\nhit: keep \"hit\"\nend\n";
        for (int holds = 1; holds >= 0; --holds) {
            const auto& set = holds ? c.holds : c.fails;
            if (!set) continue;
            // Reset before each half, so the state that made the test hold cannot leak into the
            // half where it must fail. The case's own function runs after this, or its values
            // would be wiped.
            ResetGameStateOnScreen();
            ResetSortieState();
            // Death entries are compared with this series and mission, which is what makes 5 "now"
            // and 2 "earlier" in the table.
            cSeriesNumber = 1;
            cMissionNumber = 1;
            set();
            SceneScript script = Load(text);
            EXPECT_EQ(ResolveSceneBranch(0, script), holds ? 2 : 0)
                << c.test << (holds ? " should hold" : " should fail");
        }
    }
    ResetGameStateOnScreen();
    // The other side of full-score: with both scores 0 the score counts as full, so the part-score
    // test fails and the record keeps its place.
    EXPECT_EQ(ResolveSceneBranch(0, Load("keep if part-score(@hit) \"miss\"\nhit: end\n")), 0);
}

TEST_F(ScenePlayerTest, AFailedOpcodeGoesOnToTheNextAndBytesAbove38AreSkipped) {
    // With one kill the first test fails and the second holds, so the scene goes to b, record 3.
    nPlayerKills = 1;
    SceneScript script =
        Load("keep if no-kills(@a) kills(@b) \"x\"\nend\na: end\nb: keep \"b\"\nend\n");
    EXPECT_EQ(ResolveSceneBranch(0, script), 3);
    // Letters between the opcodes are passed over one by one.
    std::string test = std::string("AB\x06") + "3)xyz\x07" + "4)";
    bytes_.strings.insert(bytes_.strings.end(), test.begin(), test.end());
    bytes_.strings.push_back(0);
    // The offset of the appended test: the size less the test's length and its NUL.
    const uint16_t at = uint16_t(bytes_.strings.size() - test.size() - 1);
    // Bytes 5 and 6 of a record hold the offset of its branch test, low byte first, so this points
    // record 0 at the hand-made string.
    bytes_.records[5] = uint8_t(at);
    bytes_.records[6] = uint8_t(at >> 8);
    // A fresh view, because the insertion may have moved the strings that `script` points to. One
    // kill lets opcode 6 fail, and opcode 7 sends the scene to 4.
    EXPECT_EQ(ResolveSceneBranch(0, View()), 4);
    nPlayerKills = 0;
    // With no kills opcode 6 holds, and the first test that holds decides.
    EXPECT_EQ(ResolveSceneBranch(0, View()), 3);
}

TEST_F(ScenePlayerTest, ArgumentsReadAtMostSevenCharactersAndAnEmptyOneReadsZero) {
    // Records 0 and 1 can play and 2 is the end. An expected target of 0 covers both a branch to
    // record 0 and no branch at all, since either leaves the scene at the record itself.
    std::string script_text = "keep \"0\"\nkeep \"1\"\nend\n";
    const struct {
        std::string test;
        int target;
    } cases[] = {
        {std::string("\x01") + "1)", 1},
        {std::string("\x01") + ")", 0},         // empty: record 0, the record itself
        {std::string("\x01") + "00000001)", 0}, // "0000000" read: 0
        {std::string("\x01") + " +1)", 1},      // blanks and a sign are taken
        {std::string("\x02") + ",1)", 0},       // score < 0 fails, then the end
    };
    for (const auto& c : cases) {
        // Loaded again each round, so the string added by the round before is gone and record 0 is
        // whole.
        Load(script_text);
        // Taken before the insertion, when the size is exactly where the new string will start.
        const uint16_t at = uint16_t(bytes_.strings.size());
        bytes_.strings.insert(bytes_.strings.end(), c.test.begin(), c.test.end());
        bytes_.strings.push_back(0);
        bytes_.records[5] = uint8_t(at);
        bytes_.records[6] = uint8_t(at >> 8);
        EXPECT_EQ(ResolveSceneBranch(0, View()), c.target) << c.test;
    }
}

TEST_F(ScenePlayerTest, ABranchTargetIsResolvedAgainAndTheChainsLastRecordPlays) {
    // Record 0 goes to b, record 2, whose own test goes to c, record 4.
    auto trace = Play(SCENE_BRIEFING, "room if goto(@b) \"a\"\nend\nb: keep if goto(@c) \"b\"\n"
                                      "end\nc: keep ticks 5 \"c\"\nend\n");
    // The records passed through leave no line; one play makes one trace line, under the number of
    // the record that really played.
    ASSERT_EQ(trace, (std::vector<std::string>{"scene 0 record 4 shot 0: c"}));
}

TEST_F(ScenePlayerTest, AKeepRecordWhoseBranchReachesTheEndRecordEndsWithoutALine) {
    // The branch leads from record 0 to the end record, so nothing is left to say; the voice is
    // still stopped once as the scene closes.
    auto trace = Play(SCENE_BRIEFING, "keep if goto(@stop) \"never\"\nstop: end\n");
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(Count("voice_play_line"), 0);
    EXPECT_EQ(Count("voice_stop"), 1);
}

// ---- Bounds of records from data ----

TEST_F(ScenePlayerTest, ALoopingBranchChainStopsAfterAsManyHopsAsRecordsAndPlaysWhereItIs) {
    // Each of the two records sends the scene to the other, so without a bound on the hops the
    // chain would not come to rest.
    auto trace =
        Play(SCENE_DEBRIEFING, "a: room if goto(@b) \"a\"\nb: keep if goto(@a) \"b\"\nend\n");
    // Three records: hops 0 -> 1 -> 0 -> 1, then record 1 plays; then the end.
    EXPECT_EQ(trace, (std::vector<std::string>{"scene 1 record 1 shot 0: b"}));
    // The resolver alone only ever takes one hop.
    EXPECT_EQ(ResolveSceneBranch(0, View()), 1);
}

TEST_F(ScenePlayerTest, AScriptThatBranchesBackOverPlayedRecordsEndsAfterSixteenRoundsOfThem) {
    // Record 1 sends the scene back to record 0, which plays, then record 1 again, ...
    auto trace = Play(SCENE_STORY, "room \"a\"\nkeep if goto(0) \"b\"\nend\n");
    // The limit is on plays in total: 3 records times 16 is 48. The end record counts towards the
    // 3 although it does not play.
    ASSERT_EQ(trace.size(), 48u); // three records, sixteen plays each
    EXPECT_EQ(trace.front(), "scene 6 record 0 shot 0: a");
    // Still record 0: record 1 was resolved away in each round, so its text "b" does not appear.
    EXPECT_EQ(trace.back(), "scene 6 record 0 shot 0: a");
    EXPECT_EQ(Count("voice_stop"), 1);
}

TEST_F(ScenePlayerTest, ABranchTargetOutsideTheScriptPlaysTheRecordItself) {
    // The script has records 0 to 2, so 3 is the first index past the end. 9999999 has seven
    // digits, as many as an argument is read for.
    for (const char* target : {"99", "3", "-1", "9999999"}) {
        auto trace = Play(SCENE_BRIEFING, std::string("room if goto(") + target +
                                              ") \"self\"\nend\nkeep \"other\"\n");
        // A bad target neither ends the scene nor falls through to the next record: the line is
        // spoken from where the branch stands.
        EXPECT_EQ(trace, (std::vector<std::string>{"scene 0 record 0 shot 0: self"})) << target;
    }
}

TEST_F(ScenePlayerTest, RecordsPastTheEndOfTheEntryActAsTheEndRecord) {
    // No end record, and a part record cut off at the end of the entry.
    SceneScript script = Load("room \"one\"\nroom \"two\"\n");
    // A record is 13 bytes. This leaves one whole record and 12 bytes of the second, which must
    // not be read as a record.
    script.records_bytes = 13 + 12;
    auto trace = Play(SCENE_BRIEFING, script);
    EXPECT_EQ(trace, (std::vector<std::string>{"scene 0 record 0 shot 0: one"}));
    // An entry without records plays nothing.
    EXPECT_TRUE(Play(SCENE_BRIEFING, SceneScript{}).empty());
}

TEST_F(ScenePlayerTest, AStringOffsetOutsideTheStringsOrUnterminatedReadsEmpty) {
    // The offsets lie past the end or below zero. The third record has good text with bad mouth
    // and eyes cues, to show that bad cues do not cost the line its text.
    SceneScript script = Load("room text-at 5000\nroom text-at -3\nroom mouth-at 9999 "
                              "eyes-at -1 \"cues\"\nend\n");
    auto trace = Play(SCENE_BRIEFING, script);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"scene 0 record 0 shot 0: ", "scene 0 record 1 shot 0: ",
                                        "scene 0 record 2 shot 0: cues"}));
    // The last string runs to the end of the block without its NUL.
    Load("room \"abc\"\nend\n");
    // The copy shares the same bytes and is one shorter, which drops the NUL of "abc". The string
    // at offset 1 then has no end inside the block, so it reads as empty rather than running on
    // past it.
    SceneScript cut = View();
    cut.strings_bytes -= 1;
    EXPECT_STREQ(SceneString(cut, 1), "");
    EXPECT_STREQ(SceneString(View(), 1), "abc");
}

TEST_F(ScenePlayerTest, SubtitleColourFollowsTheTableAndIgnoresKeepAndOutOfRangeIndices) {
    const struct {
        int colour;
        // The table holds indices 0 to 15. Where 154 is expected, the index was out of range and
        // the colour set by the record before, index 2, stays.
        uint8_t expected;
    } cases[] = {{0, 37}, {8, 253}, {15, 4}, {-1, 154}, {16, 154}, {-5, 154}, {127, 154}};
    for (const auto& c : cases) {
        // Zeroed so that the colour checked comes from this play and not from the case before.
        cSubtitleColour = 0;
        Play(SCENE_BRIEFING,
             "room colour 2 \"a\"\nkeep colour " + std::to_string(c.colour) + " \"b\"\nend\n");
        EXPECT_EQ(cSubtitleColour, c.expected) << c.colour;
    }
}

TEST_F(ScenePlayerTest, AModuleEntryWhoseOffsetsDoNotFitGivesNoScript) {
    const struct {
        // An entry opens with two 32-bit offsets, low byte first: where the records start and
        // where the strings start. In the first case these are 8 and 21, which leaves 13 bytes,
        // one record.
        std::vector<uint8_t> bytes;
        bool script; // a record is read
        // The last case gives no script but is not logged: offsets equal to the entry's size are
        // in bounds, just empty.
        bool logged; // the entry is named as bad
    } cases[] = {
        {{8, 0, 0, 0, 21, 0, 0, 0, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false},
        {{8, 0, 0, 0}, false, true},                               // too short for two offsets
        {{8, 0, 0, 0, 99, 0, 0, 0, 0xFE}, false, true},            // strings past the end
        {{0xF8, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0, 0xFE}, false, true}, // negative records
        {{9, 0, 0, 0, 9, 0, 0, 0, 0xFE}, false, false},            // at the end: no record
    };
    for (const auto& c : cases) {
        // SceneScriptOfEntry is given no length, so the block is allocated at exactly the size of
        // the case's bytes.
        uint8_t* block = static_cast<uint8_t*>(AllocMem(uint32_t(c.bytes.size()), 0));
        ASSERT_NE(block, nullptr);
        std::copy(c.bytes.begin(), c.bytes.end(), block);
        testing::internal::CaptureStderr();
        SceneScript script = SceneScriptOfEntry(block, 10, 1);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(SceneRecordCount(script) > 0, c.script) << c.bytes.size();
        // The message names the file and entry passed in above, so a bad entry can be found in the
        // data.
        EXPECT_EQ(log.find("Scene file 10, entry 1") != std::string::npos, c.logged) << log;
        // Freed last, since the script's pointers may lead into the block.
        FreeMem(block);
    }
}

// ---- Commands and shots ----

// The stand-in a painter reaches: the voice queue the talking head asks about. Every other
// painter is real and shows itself only by its subtitle.
const char* const kPainters[] = {"voice_is_queued"};

struct CommandCase {
    const char* command;
    int shot_after; // nSceneShot once the line has played
    const char* painter; // "": a talking painter that only shows the line (over its picture)
};

TEST_F(ScenePlayerTest, EachCommandSetsItsShotAndEachShotGoesToItsPainter) {
    // The shot is read after the painter has run, so it can differ from the one the command set:
    // pan starts at 3 and ends at 4, rise starts at 5 and ends at 1. Face commands count up from
    // 20, so face4 gives 24.
    const CommandCase cases[] = {
        {"room", 0, ""},
        {"room-rest", 1, ""},
        {"screen", 2, ""},
        {"pan", 4, ""},
        {"navmap", 4, ""},
        {"rise", 1, ""},
        {"commander", 6, ""},
        {"pin", 7, ""},
        {"ceremony", 8, ""},
        {"still", 9, ""},
        {"wingman", 10, ""},
        {"hangar", 11, ""},
        {"box", 16, ""},
        {"deck", 17, ""},
        {"face4", 24, "voice_is_queued"},
        {"speaker3", 50, ""},
        {"cmd 18", -2, ""},
        {"cmd 40", -2, ""},
        {"cmd 63", -2, ""},
    };
    for (const CommandCase& c : cases) {
        // A fresh state, so a shot left by the command before cannot pass for the one expected
        // here.
        ResetGameStateOnScreen();
        Play(SCENE_STORY, std::string(c.command) + " \"line\"\nend\n");
        EXPECT_EQ(nSceneShot, c.shot_after) << c.command;
        if (c.painter[0]) {
            EXPECT_EQ(Count(c.painter), 1) << c.command;
        }
        int painted = 0;
        for (const char* painter : kPainters)
            painted += Count(painter);
        // Catches a command that reaches a painter it should not, which the count of the expected
        // one alone would miss.
        EXPECT_EQ(painted, c.painter[0] ? 1 : 0) << c.command << ": one painter only";
        // The talking painters show the line as its subtitle.
        EXPECT_STREQ(szSceneLine, "line") << c.command;
    }
}

TEST_F(ScenePlayerTest, PicturesAndFaceSetsAreDrawnOrLoadedOnlyWhenTheShotChanges) {
    Play(SCENE_BRIEFING, "room-rest \"a\"\nroom-rest \"b\"\nscreen \"c\"\nscreen \"d\"\n"
                         "face2 \"e\"\nface2 \"f\"\nface3 \"g\"\nend\n");
    // One each for "e", "f" and "g". The second face2 line asks again although its face is already
    // loaded, and the four lines before them do not reach the talking head.
    EXPECT_EQ(Count("voice_is_queued"), 3); // the talking head, once a line
}

TEST_F(ScenePlayerTest, TheNavMapCommandShowsTheNavPointOfItsSetting) {
    // A negative setting picks the nav point by its size, so -3 shows point 3, while nSceneSetting
    // keeps the sign.
    Play(SCENE_BRIEFING, "navmap setting -3 \"a\"\nend\n");
    EXPECT_EQ(cCurrentNavPoint, 3);
    EXPECT_EQ(nSceneSetting, -3);
    // The setting carries over: the navmap record gives none and uses the 5 left by the keep
    // record.
    Play(SCENE_BRIEFING, "keep setting 5 \"a\"\nnavmap \"b\"\nend\n");
    EXPECT_EQ(cCurrentNavPoint, 5);
}

TEST_F(ScenePlayerTest, KeepRecordsKeepTheShotAndTheOverlayFlag) {
    auto trace = Play(SCENE_BRIEFING, "face1 +overlay \"a\"\nkeep \"b\"\nend\n");
    EXPECT_EQ(trace, (std::vector<std::string>{"scene 0 record 0 shot 21: a",
                                               "scene 0 record 1 shot 21: b"}));
    // The keep record left the flag as face1 set it.
    EXPECT_EQ(bSceneOverlay, 1);
    // The second face1 asks for the same shot without the overlay, so a command sets the flag anew
    // even when the shot does not change.
    Play(SCENE_BRIEFING, "face1 +overlay \"a\"\nface1 \"b\"\nend\n");
    EXPECT_EQ(bSceneOverlay, 0);
}

TEST_F(ScenePlayerTest, AFirstKeepRecordWithNoFaceLoadedShowsOnlyItsSubtitle) {
    Play(SCENE_BAR, "keep \"hello\"\nend\n");
    EXPECT_STREQ(szSceneLine, "hello");
    // The talking head is not entered, as no earlier record chose a face for the keep record to go
    // on with.
    EXPECT_EQ(Count("voice_is_queued"), 0);
    EXPECT_EQ(Count("voice_play_video_line"), 1); // a video is still offered first
}

TEST_F(ScenePlayerTest, AnEmptyLineStillGoesToTheVoiceButIsNotDispatched) {
    Play(SCENE_BRIEFING, "room \"\"\nend\n");
    EXPECT_EQ(Count("voice_play_line"), 1);
    // In a briefing a room line with text is offered to the room video, so a count of 0 shows that
    // the empty one was not passed on.
    EXPECT_EQ(Count("voice_play_room_line"), 0);
}

TEST_F(ScenePlayerTest, TheTracePrintsTheShotBeforeThePainterChangedIt) {
    auto trace = Play(SCENE_BRIEFING, "pan \"a\"\nkeep \"b\"\nrise \"c\"\nkeep \"d\"\nend\n");
    // Record 0 prints 3 and its painter moves the shot to 4, which is what the keep record after
    // it prints; rise goes from 5 to 1 in the same way.
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "scene 0 record 0 shot 3: a", "scene 0 record 1 shot 4: b",
                         "scene 0 record 2 shot 5: c", "scene 0 record 3 shot 1: d"}));
}

// The same command can differ by scene kind: a room line is offered to the room video in a
// briefing but not in a debriefing.
TEST_F(ScenePlayerTest, RoomVideosAreOfferedTheLinesOfTheirRoomsOnly) {
    const struct {
        int kind;
        const char* command;
        std::vector<std::string> offered; // the voice calls after voice_play_line
    } cases[] = {
        {SCENE_BRIEFING, "room", {"voice_play_room_line"}},
        {SCENE_BRIEFING, "screen", {"voice_play_video_line"}},
        {SCENE_BRIEFING, "pan", {}},
        {SCENE_DEBRIEFING, "wingman", {"voice_play_room_line"}},
        {SCENE_DEBRIEFING, "room", {}},
        {SCENE_FUNERAL, "deck", {"voice_play_room_line"}},
        {SCENE_MEDAL, "pin", {"voice_play_room_line"}},
        // Shot 29 of the office: its room video, then the talking head's own offer.
        {SCENE_OFFICE,
         "face9",
         {"voice_line_has_video", "voice_play_room_line", "voice_play_video_line"}},
        {SCENE_OFFICE, "face1", {"voice_play_video_line"}},
        {SCENE_STORY, "still", {}},
    };
    for (const auto& c : cases) {
        Play(c.kind, std::string(c.command) + " \"line\"\nend\n");
        auto at = std::find(calls_.begin(), calls_.end(), "voice_play_line");
        // ASSERT, because the loop below steps on from this place and must not start at the end of
        // the list.
        ASSERT_NE(at, calls_.end());
        std::vector<std::string> offered;
        // The painters' own questions on the line playing (voice_is_...) are no offer.
        for (++at; at != calls_.end() && *at != "voice_stop"; ++at)
            if (at->rfind("voice_", 0) == 0 && at->rfind("voice_is_", 0) != 0)
                offered.push_back(*at);
        EXPECT_EQ(offered, c.offered) << c.kind << " " << c.command;
    }
}

TEST_F(ScenePlayerTest, TheVoiceSceneIsSetAndEndedByThePlayerOnlyWhenNoneWasActive) {
    // A script with no lines is enough, because the voice scene is opened and closed by the player
    // around the records.
    Play(SCENE_MEDAL, "end\n");
    EXPECT_EQ(Count("voice_set_scene"), 1);
    EXPECT_EQ(Count("voice_end_scene"), 1);
    // Set by the caller, so the player must leave it alone: ending it would cut the voice scene
    // off for whoever opened it.
    voice_set_scene("bar-seat1");
    Play(SCENE_BAR, "end\n");
    EXPECT_EQ(Count("voice_set_scene"), 0);
    EXPECT_EQ(Count("voice_end_scene"), 0);
    // The one who opens the voice scene ends it; left active, it would make a later play skip
    // setting its own.
    voice_end_scene();
}

} // namespace
