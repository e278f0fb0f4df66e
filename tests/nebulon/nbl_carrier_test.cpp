// The carrier visit: the preferences file's bunks (read, or kept aside and rebuilt), the hub's
// hotspots, keyboard steps and input rules, the idle and bunk-track programs, the walker and
// ramps, the ranking's order and rows, the medal case's frames, the debriefing's song, the
// visit's refusals, and the hub and a debriefing run whole on the test clock over the sample
// folder with scripted input.
#include "campaign/campaign.h"
#include "campaign/pilot_roster.h"
#include "flight/campaign_record.h"
#include "nebulon/nbl_carrier.h"
#include "nebulon/nbl_intro.h"
#include "nebulon/nbl_prefs.h"
#include "nebulon/nbl_scene.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_software_target.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_carrier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Error() {
    return sdl_error_text();
}

// ---- The preferences file ----

std::string Prefs(const TempDir& dir) {
    return dir / NBL_PREFS_FILE;
}

std::string WithSlots(size_t size, std::initializer_list<int> used) {
    std::string bytes(size, '\0');
    for (int k : used)
        if (NBL_PREFS_FIRST_SLOT + NBL_PREFS_SLOT_BYTES * size_t(k) < size)
            bytes[NBL_PREFS_FIRST_SLOT + NBL_PREFS_SLOT_BYTES * size_t(k)] = char(k + 1);
    return bytes;
}

class NblCarrierPrefs : public GameStateTest {
  protected:
    TempDir dir_;
};

// Only a file of exactly 9074 bytes is read; anything else shows empty bunks, is kept aside
// as it was (with a line saying so) and a fresh file takes its place; the error text stays
// clear throughout.
TEST_F(NblCarrierPrefs, OnlyAFileOfItsOwnSizeIsReadAndAnyOtherIsKeptAsideAndRebuilt) {
    struct Case {
        const char* what;
        bool present;
        size_t size;
        std::vector<uint8_t> flags;
        int state;
    };
    const Case cases[] = {
        {"no file", false, 0, {0, 0, 0, 0, 0, 0, 0, 0}, NBL_PREFS_REBUILT},
        {"9073 bytes", true, 9073, {0, 0, 0, 0, 0, 0, 0, 0}, NBL_PREFS_REBUILT},
        {"9074 bytes", true, 9074, {1, 0, 1, 0, 0, 0, 0, 1}, NBL_PREFS_READ},
        {"9075 bytes", true, 9075, {0, 0, 0, 0, 0, 0, 0, 0}, NBL_PREFS_REBUILT},
        {"empty", true, 0, {0, 0, 0, 0, 0, 0, 0, 0}, NBL_PREFS_REBUILT},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string original = WithSlots(c.size, {0, 2, 7});
        if (c.present) {
            ASSERT_TRUE(WriteFile(Prefs(dir), original));
        }
        sdl_set_error_text("stale");
        uint8_t flags[NBL_BUNKS];
        std::memset(flags, 0x55, sizeof flags);
        std::string kept = "unset";
        testing::internal::CaptureStderr();
        EXPECT_EQ(nbl_prefs_read(dir.path().c_str(), flags, &kept), c.state) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::vector<uint8_t>(flags, flags + NBL_BUNKS), c.flags) << c.what;
        EXPECT_EQ(Error(), "") << c.what;
        EXPECT_EQ(ReadFile(Prefs(dir)),
                  c.state == NBL_PREFS_READ ? original : std::string(NBL_PREFS_BYTES, '\0'))
            << c.what << ": a file of the right size is never written";
        const bool kept_aside = c.present && c.state == NBL_PREFS_REBUILT;
        EXPECT_EQ(kept, kept_aside ? Prefs(dir) + ".bad" : "") << c.what;
        // The replaced file is named, with its size and where it went; else nothing is said.
        EXPECT_EQ(log, kept_aside
                           ? "NBL carrier: " + Prefs(dir) + " was " + std::to_string(c.size) +
                                 " bytes, not 9074; kept as " + kept + " and written afresh.\n"
                           : "")
            << c.what;
        if (kept_aside) {
            EXPECT_EQ(ReadFile(kept), original) << c.what;
        }
        // Nothing but the file and what was kept is left in the folder.
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, kept_aside ? 2u : 1u) << c.what;
    }
}

TEST_F(NblCarrierPrefs, AFileKeptAsideNeverReplacesOneKeptBefore) {
    ASSERT_TRUE(WriteFile(Prefs(dir_) + ".bad", "first"));
    ASSERT_TRUE(WriteFile(Prefs(dir_) + ".bad.1", "second"));
    ASSERT_TRUE(WriteFile(Prefs(dir_), "third"));
    uint8_t flags[NBL_BUNKS];
    std::string kept;
    ASSERT_EQ(nbl_prefs_read(dir_.path().c_str(), flags, &kept), NBL_PREFS_REBUILT);
    EXPECT_EQ(kept, Prefs(dir_) + ".bad.2");
    EXPECT_EQ(ReadFile(Prefs(dir_) + ".bad"), "first");
    EXPECT_EQ(ReadFile(Prefs(dir_) + ".bad.1"), "second");
    EXPECT_EQ(ReadFile(kept), "third");
    EXPECT_EQ(ReadFile(Prefs(dir_)).size(), NBL_PREFS_BYTES);
}

// A folder that takes no file: one line naming the file, empty bunks, and the visit goes on.
TEST_F(NblCarrierPrefs, AFolderThatCannotBeWrittenLeavesTheBunksEmptyWithOneLine) {
    const std::string gone = dir_ / "no-such-folder";
    uint8_t flags[NBL_BUNKS];
    std::memset(flags, 1, sizeof flags);
    testing::internal::CaptureStderr();
    EXPECT_EQ(nbl_prefs_read(gone.c_str(), flags, nullptr), NBL_PREFS_UNWRITABLE);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(gone + "/" + NBL_PREFS_FILE), std::string::npos) << log;
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + NBL_BUNKS), std::vector<uint8_t>(NBL_BUNKS, 0));
    EXPECT_EQ(Error(), "");
    EXPECT_FALSE(std::filesystem::exists(gone));
}

// ---- The hub's rooms ----

TEST(NblCarrierHub, APointSelectsTheLastHotspotHitInEachRoomsOrder) {
    struct Case {
        int room, x, y, expected;
    };
    const Case cases[] = {
        {NBL_ROOM_REC_ROOM, 260, 110, 2}, // inside both 2 and 3: 2 is tested after 3
        {NBL_ROOM_REC_ROOM, 252, 110, 3}, // in 3 only
        {NBL_ROOM_REC_ROOM, 280, 64, 4},  // 3's top edge is inside it: only 4
        {NBL_ROOM_REC_ROOM, 280, 65, 3},  // 4's bottom edge is outside it
        {NBL_ROOM_REC_ROOM, 318, 70, -1}, // 3's right edge is outside it
        {NBL_ROOM_REC_ROOM, 173, 76, 0},  // the top left corner is inside
        {NBL_ROOM_REC_ROOM, 140, 100, 1},  {NBL_ROOM_REC_ROOM, 0, 90, 5},
        {NBL_ROOM_REC_ROOM, 100, 20, -1},  {NBL_ROOM_BARRACKS, 240, 100, 0},
        {NBL_ROOM_BARRACKS, 60, 60, 1},    {NBL_ROOM_BARRACKS, 160, 120, 2},
        {NBL_ROOM_BARRACKS, 50, 80, 5},  // inside bunks 1 and 3: row order, the last wins
        {NBL_ROOM_BARRACKS, 252, 80, 9}, // the briefing door and bunks 5 and 7: the last row
        {NBL_ROOM_BARRACKS, 300, 120, 10}, {NBL_ROOM_BARRACKS, 160, 20, -1},
        {NBL_ROOM_RANKING, 260, 110, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbl_hub_hit_test(c.room, c.x, c.y), c.expected)
            << "room " << c.room << " at " << c.x << "," << c.y;
}

TEST(NblCarrierHub, KeyboardStepsGoRoundTheRoomsRows) {
    struct Case {
        int room, selection, step, expected;
    };
    const Case cases[] = {
        {NBL_ROOM_BARRACKS, -1, -1, 10}, // "BUNK 8"
        {NBL_ROOM_BARRACKS, -1, 1, 0},   {NBL_ROOM_BARRACKS, 10, 1, 0},
        {NBL_ROOM_BARRACKS, 0, -1, 10},  {NBL_ROOM_REC_ROOM, -1, -1, 5},
        {NBL_ROOM_REC_ROOM, 5, 1, 0},    {NBL_ROOM_REC_ROOM, 0, -1, 5},
        {NBL_ROOM_REC_ROOM, 2, 1, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbl_hub_step_selection(c.room, c.selection, c.step), c.expected)
            << "room " << c.room << " from " << c.selection << " by " << c.step;
    EXPECT_STREQ(kNblBarracksHotspots[10].caption, "BUNK 8");
}

NblSceneInput Input(int NblSceneInput::*field, int value = 1) {
    NblSceneInput in;
    in.*field = value;
    return in;
}

// One frame's input in a room with a selection and maybe a message: where the hub goes.
TEST(NblCarrierHub, EachRoomAnswersItsInputAsTheRulesSay) {
    struct Case {
        const char* what;
        int room, selection;
        const char* message;
        NblSceneInput in;
        int x, y;
        int room_after, selection_after;
        const char* message_after;
        NblHubAction::Kind action;
        int value;
    };
    const Case cases[] = {
        {"back in the rec room", NBL_ROOM_REC_ROOM, 1, nullptr, Input(&NblSceneInput::back), 0, 0,
         NBL_ROOM_REC_ROOM, 1, nullptr, NblHubAction::NONE, 0},
        {"back in the barracks", NBL_ROOM_BARRACKS, 4, nullptr, Input(&NblSceneInput::back), 0, 0,
         NBL_ROOM_REC_ROOM, -1, nullptr, NblHubAction::ROOM, NBL_ROOM_BARRACKS},
        {"a message takes the click", NBL_ROOM_REC_ROOM, -1, NBL_SIMULATOR_MESSAGE,
         Input(&NblSceneInput::click), 180, 90, NBL_ROOM_REC_ROOM, -1, nullptr, NblHubAction::NONE,
         0},
        {"a message stays through a step", NBL_ROOM_BARRACKS, -1, NBL_BUNK_MESSAGE,
         Input(&NblSceneInput::step), 0, 0, NBL_ROOM_BARRACKS, -1, NBL_BUNK_MESSAGE,
         NblHubAction::NONE, 0},
        {"the simulator", NBL_ROOM_REC_ROOM, -1, nullptr, Input(&NblSceneInput::click), 10, 100,
         NBL_ROOM_REC_ROOM, -1, NBL_SIMULATOR_MESSAGE, NblHubAction::NONE, 0},
        {"a bunk", NBL_ROOM_BARRACKS, 6, nullptr, Input(&NblSceneInput::confirm), 0, 0,
         NBL_ROOM_BARRACKS, -1, NBL_BUNK_MESSAGE, NblHubAction::NONE, 0},
        {"talk to the first pilot", NBL_ROOM_REC_ROOM, -1, nullptr, Input(&NblSceneInput::click),
         180, 90, NBL_ROOM_REC_ROOM, 0, nullptr, NblHubAction::TALK, 4},
        {"talk to the second pilot", NBL_ROOM_REC_ROOM, 1, nullptr, Input(&NblSceneInput::confirm),
         0, 0, NBL_ROOM_REC_ROOM, 1, nullptr, NblHubAction::TALK, 8},
        {"talk to the third pilot", NBL_ROOM_REC_ROOM, 2, nullptr, Input(&NblSceneInput::confirm),
         0, 0, NBL_ROOM_REC_ROOM, 2, nullptr, NblHubAction::TALK, 6},
        {"into the barracks", NBL_ROOM_REC_ROOM, 3, nullptr, Input(&NblSceneInput::confirm), 0, 0,
         NBL_ROOM_BARRACKS, -1, nullptr, NblHubAction::ROOM, NBL_ROOM_REC_ROOM},
        {"the ranking", NBL_ROOM_REC_ROOM, 4, nullptr, Input(&NblSceneInput::confirm), 0, 0,
         NBL_ROOM_RANKING, 4, nullptr, NblHubAction::ROOM, NBL_ROOM_REC_ROOM},
        {"out of the ranking", NBL_ROOM_RANKING, 4, nullptr, Input(&NblSceneInput::click), 0, 0,
         NBL_ROOM_REC_ROOM, 4, nullptr, NblHubAction::ROOM, NBL_ROOM_RANKING},
        {"the ranking keeps on a step", NBL_ROOM_RANKING, 4, nullptr, Input(&NblSceneInput::step),
         0, 0, NBL_ROOM_RANKING, 4, nullptr, NblHubAction::NONE, 0},
        {"the medal case", NBL_ROOM_BARRACKS, 2, nullptr, Input(&NblSceneInput::confirm), 0, 0,
         NBL_ROOM_MEDALS, 2, nullptr, NblHubAction::ROOM, NBL_ROOM_BARRACKS},
        {"out of the medal case", NBL_ROOM_MEDALS, 2, nullptr, Input(&NblSceneInput::back), 0, 0,
         NBL_ROOM_BARRACKS, 2, nullptr, NblHubAction::ROOM, NBL_ROOM_MEDALS},
        {"the briefing room", NBL_ROOM_BARRACKS, -1, nullptr, Input(&NblSceneInput::click), 240,
         100, NBL_ROOM_BARRACKS, 0, nullptr, NblHubAction::BRIEFING, 0},
        {"back to the rec room", NBL_ROOM_BARRACKS, 1, nullptr, Input(&NblSceneInput::confirm), 0,
         0, NBL_ROOM_REC_ROOM, -1, nullptr, NblHubAction::ROOM, NBL_ROOM_BARRACKS},
        {"a click on nothing", NBL_ROOM_REC_ROOM, 2, nullptr, Input(&NblSceneInput::click), 100, 20,
         NBL_ROOM_REC_ROOM, -1, nullptr, NblHubAction::NONE, 0},
        {"confirm without a selection", NBL_ROOM_BARRACKS, -1, nullptr,
         Input(&NblSceneInput::confirm), 0, 0, NBL_ROOM_BARRACKS, -1, nullptr, NblHubAction::NONE,
         0},
    };
    for (const Case& c : cases) {
        NblHub hub;
        hub.room = c.room;
        hub.selection = c.selection;
        hub.message = c.message;
        hub.fade_in = 0;
        const NblHubAction a = nbl_hub_input(&hub, c.in, c.x, c.y);
        EXPECT_EQ(hub.room, c.room_after) << c.what;
        EXPECT_EQ(hub.selection, c.selection_after) << c.what;
        EXPECT_EQ(std::string(hub.message ? hub.message : ""),
                  std::string(c.message_after ? c.message_after : ""))
            << c.what;
        EXPECT_EQ(a.kind, c.action) << c.what;
        EXPECT_EQ(a.value, c.value) << c.what;
        EXPECT_EQ(hub.fade_in, a.kind == NblHubAction::ROOM ? 1 : 0) << c.what;
    }
}

// Entering the barracks from the rec room starts its animation afresh; leaving it hides the
// walker.
TEST(NblCarrierHub, TheBarracksStartsAfreshAndLeavingItHidesTheWalker) {
    NblHub hub;
    hub.walker = 100;
    hub.barracks_time = 40;
    hub.tracks[5] = {4, 1, 9};
    hub.remembered_selection = 7;
    nbl_hub_enter_room(&hub, NBL_ROOM_BARRACKS);
    EXPECT_EQ(hub.barracks_time, 0u);
    EXPECT_EQ(hub.tracks[5].index, 0);
    EXPECT_EQ(hub.tracks[5].wait, 0);
    EXPECT_EQ(hub.remembered_selection, -1);
    hub.barracks_time = 12;
    nbl_hub_enter_room(&hub, NBL_ROOM_MEDALS);
    nbl_hub_enter_room(&hub, NBL_ROOM_BARRACKS);
    EXPECT_EQ(hub.barracks_time, 12u) << "back from the medal case the animation goes on";
    EXPECT_EQ(hub.walker, 100);
    nbl_hub_enter_room(&hub, NBL_ROOM_REC_ROOM);
    EXPECT_EQ(hub.walker, NBL_WALKER_HIDDEN);
}

// The walker crosses at 15 pixels a second of hub time; the at-key starts it again at -75
// however far it got.
TEST(NblCarrierHub, TheAtKeyRestartsTheWalkerEachTime) {
    NblHub hub;
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.walker, NBL_WALKER_HIDDEN) << "hidden until the key";
    nbl_hub_animate(&hub, 1);
    EXPECT_EQ(hub.walker, NBL_WALKER_START);
    hub.time_ms = 1000; // 15 ticks
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.walker, NBL_WALKER_START + 15);
    hub.time_ms = 3000; // 30 more, but at most 16 a frame
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.walker, NBL_WALKER_START + 31);
    nbl_hub_animate(&hub, 1);
    EXPECT_EQ(hub.walker, NBL_WALKER_START) << "the second press restarts it";
    hub.walker = 320;
    hub.time_ms = 4000;
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.walker, 335);
    hub.time_ms = 5000;
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.walker, 335) << "past the window it stops";
}

// Each ramp grows by the half tick while its hotspot is selected and shrinks back, kept in its
// range.
TEST(NblCarrierHub, TheHighlightRampsGrowAndShrinkWithinTheirRanges) {
    NblHub hub;
    hub.room = NBL_ROOM_BARRACKS;
    hub.selection = 0;
    for (int k = 1; k <= 20; ++k) { // 45 ticks in 20 frames
        hub.time_ms = k * 150;
        nbl_hub_animate(&hub, 0);
    }
    EXPECT_EQ(hub.ramp_c, 7);
    EXPECT_EQ(hub.ramp_b, -1);
    EXPECT_EQ(hub.ramp_a, -1);
    EXPECT_EQ(hub.ramp_d, 0);
    hub.selection = 2;
    hub.time_ms = 3400; // tick 51: three half ticks on from 45
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.ramp_c, 4);
    EXPECT_EQ(hub.ramp_a, 2);
    hub.room = NBL_ROOM_REC_ROOM;
    hub.selection = 5;
    hub.time_ms += 100000;
    nbl_hub_animate(&hub, 0);
    EXPECT_EQ(hub.ramp_d, 6) << "at most 8 a frame, kept at 6";
    EXPECT_EQ(hub.ramp_c, -1);
    EXPECT_EQ(hub.ramp_a, -1);
}

// ---- Animation programs ----

TEST(NblCarrierPrograms, EachPilotIdlesThroughItsProgramAndHoldsItsFrameWhenSelected) {
    struct Case {
        int pilot;
        uint32_t tick;
        int selected, frame;
    };
    const Case cases[] = {
        {0, 0, 0, 0},  {0, 1, 0, 1},  {0, 8, 0, 2},  {0, 9, 0, 1},  {0, 10, 0, 1}, {0, 16, 0, 1},
        {0, 17, 0, 2}, {0, 19, 0, 1}, {0, 20, 0, 1}, {0, 21, 0, 0}, {0, 5, 1, 3},  {1, 2, 0, 3},
        {1, 54, 0, 3}, {1, 55, 0, 2}, {1, 78, 0, 3}, {1, 80, 0, 3}, {1, 81, 0, 2}, {1, 84, 0, 3},
        {1, 85, 0, 3}, {1, 86, 0, 1}, {1, 9, 1, 4},  {2, 0, 0, 2},  {2, 12, 0, 2}, {2, 13, 0, 3},
        {2, 36, 0, 4}, {2, 41, 0, 4}, {2, 53, 0, 0}, {2, 54, 0, 1}, {2, 55, 0, 1}, {2, 56, 0, 2},
        {2, 0, 1, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbl_idle_frame(c.pilot, c.tick, c.selected), c.frame)
            << "pilot " << c.pilot << " tick " << c.tick << (c.selected ? " selected" : "");
}

// The frames eight tracks show over their first steps; track 0 plays the bunk-1 program while
// bunk 1 (row 3) is selected.
TEST(NblCarrierPrograms, TheBunkTracksPlayTheirPrograms) {
    struct Case {
        const char* what;
        int track, selection, steps;
        std::vector<int> frames; // after each step
    };
    const Case cases[] = {
        {"a still bunk", 1, -1, 4, {0, 0, 0, 0}},
        {"bunk 1 unselected", 0, -1, 3, {0, 0, 0}},
        {"bunk 1 selected", 0, 3, 46, {}},
        {"bunk 6", 5, -1, 54, {}},
        {"bunk 8", 7, -1, 9, {0, 1, 2, 3, 4, 5, 6, 6, 0}},
    };
    for (const Case& c : cases) {
        NblBunkTrack tracks[NBL_BUNKS];
        std::vector<int> frames;
        for (int s = 0; s < c.steps; ++s) {
            nbl_step_bunk_tracks(tracks, c.selection);
            frames.push_back(tracks[c.track].frame);
        }
        if (!c.frames.empty()) {
            EXPECT_EQ(frames, c.frames) << c.what;
            continue;
        }
        if (c.track == 0) {
            // wait 20 (the wait entry's step and 20 counted), frame 1, wait 20, frame 2, then the
            // jump back to the frame 2 entry, for ever.
            EXPECT_EQ(frames[20], 0) << c.what;
            EXPECT_EQ(frames[21], 1) << c.what;
            EXPECT_EQ(frames[42], 1) << c.what;
            EXPECT_EQ(frames[43], 2) << c.what;
            EXPECT_EQ(frames[45], 2) << c.what;
            EXPECT_EQ(tracks[0].index, 4) << c.what;
        } else {
            EXPECT_EQ(frames[0], 0) << c.what;
            EXPECT_EQ(frames[51], 0) << c.what;
            EXPECT_EQ(frames[52], 1) << c.what;
            EXPECT_EQ(frames[53], 1) << c.what;
        }
    }
    // A track that leaves the bunk-1 program past the end of the still one starts it again.
    NblBunkTrack tracks[NBL_BUNKS];
    tracks[0] = {4, 2, 0};
    nbl_step_bunk_tracks(tracks, -1);
    EXPECT_EQ(tracks[0].frame, 0);
    EXPECT_EQ(tracks[0].index, 1);
}

// ---- Ranking and medals ----

class NblCarrierRecord : public GameStateTest {
  protected:
    void Pilot(int p, const char* surname, int rank, int sorties, int kills) {
        std::snprintf(aPilotRoster[p].szSurname, PILOT_NAME_BYTES, "%s", surname);
        aPilotRoster[p].sRank = int16_t(rank);
        aPilotRoster[p].sSorties = int16_t(sorties);
        aPilotRoster[p].sKills = int16_t(kills);
    }
};

TEST_F(NblCarrierRecord, TheRankingOrdersByKillsThenFewerSortiesWithTheExchangeSort) {
    for (int p = 0; p < ROSTER_PILOTS; ++p)
        Pilot(p, "X", 0, 10, 0);
    Pilot(0, "ARDEN", 0, 5, 2); // equal to 1
    Pilot(1, "BRAKE", 1, 5, 2);
    Pilot(2, "COLE", 2, 4, 3); // above both, found after them: 0 and 1 come out reversed
    Pilot(5, "DRAY", 0, 6, 2); // as many kills as 0 and 1 in more sorties: below them
    Pilot(8, "PLAYER", 0, 1, 0);
    const std::vector<int> order = nbl_killboard_order();
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 5),
              (std::vector<int>{2, 1, 0, 5, 8}));
}

TEST_F(NblCarrierRecord, ARankingRowShowsRankAndNameThenSortiesAndKillsOrKia) {
    Pilot(3, "VOZERAZED", 2, 7, 12);
    Pilot(4, "ZOZOZIR", 9, 1, 0); // a rank past the last shows the last
    Pilot(8, "PLAYER", -3, 2, 1);
    anPilotDeath[4] = 5;
    EXPECT_EQ(nbl_killboard_name(3), "CPT VOZERAZED     ");
    EXPECT_EQ(nbl_killboard_score(3), "  7     12");
    EXPECT_EQ(nbl_killboard_name(4), "LTC ZOZOZIR       ");
    EXPECT_EQ(nbl_killboard_score(4), "KIA");
    EXPECT_EQ(nbl_killboard_name(8), "2LT PLAYER        ");
    EXPECT_EQ(nbl_killboard_score(8), "  2      1") << "the player is never KIA";
}

TEST_F(NblCarrierRecord, TheMedalCaseShowsEachRibbonHeldAndUpToThreeOfEachAward) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> decorations; // index, value
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"the first and last ribbon", {{5, 1}, {16, 1}}, {1, 12}},
        {"two of the first award", {{0, 2}}, {13, 14}},
        {"five of the second, capped", {{1, 5}}, {16, 17, 18}},
        {"one of each award", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, {13, 16, 19, 22, 23}},
        {"ribbons first, then awards", {{2, 3}, {7, 1}}, {3, 19, 20, 21}},
    };
    for (const Case& c : cases) {
        std::memset(acDecorations, 0, sizeof acDecorations);
        for (auto [index, value] : c.decorations)
            acDecorations[index] = uint8_t(value);
        EXPECT_EQ(nbl_medal_frames(), c.frames) << c.what;
    }
}

TEST(NblCarrierDebriefing, TheSongFollowsTheShareOfTheMaximumScore) {
    struct Case {
        int score, maximum;
        const char* song;
    };
    const Case cases[] = {
        {0, 0, "DEBRIEF1.MooV"},   {71, 100, "DEBRIEFI.MooV"}, {70, 100, "DEBRIEF0.MooV"},
        {30, 30, "DEBRIEFI.MooV"}, {0, 30, "DEBRIEF0.MooV"},   {5, 7, "DEBRIEFI.MooV"},
        {4, 7, "DEBRIEF0.MooV"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(nbl_debriefing_song(c.score, c.maximum), c.song)
            << c.score << " of " << c.maximum;
}

// ---- Whole visits on the test clock over the sample folder ----

struct Step {
    uint32_t after;              // ms after the step before
    DemoEvent event;             // none when kind is OTHER and `check` is set
    std::function<void()> check; // run when the step comes due
};
std::deque<Step> s_steps;
uint32_t s_due = 0;
int ScriptedEvent(DemoEvent* e) {
    while (!s_steps.empty() && demo_window_ticks_ms() >= s_due) {
        Step step = std::move(s_steps.front());
        s_steps.pop_front();
        if (!s_steps.empty()) s_due = demo_window_ticks_ms() + s_steps.front().after;
        if (step.check) {
            step.check();
            continue;
        }
        *e = step.event;
        return 1;
    }
    return 0;
}
DemoEvent Event(int kind, int key = 0, int x = 0, int y = 0) {
    DemoEvent e;
    e.kind = kind;
    e.key = key;
    e.button = 1;
    e.x = x;
    e.y = y;
    return e;
}

class NblCarrierVisit : public GameStateTest {
  protected:
    // One sample folder for the suite: the visits only read it (a test that changes a file
    // puts it back).
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        std::string error;
        s_written = sample_nebulon_write(s_dir->path(), &error);
        if (!s_written) std::fprintf(stderr, "sample folder: %s\n", error.c_str());
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        GameStateTest::SetUp();
        ASSERT_TRUE(s_written);
        clock_reset_for_test(1, 1000);
        demo_window_set_focus_for_test(1);
        target_.Open();
        s_steps.clear();
        nbl_scene_set_event_source_for_test(ScriptedEvent);
        cSeriesNumber = 1;
        cMissionNumber = 0;
    }
    void TearDown() override {
        nbl_scene_set_event_source_for_test(nullptr);
        s_steps.clear();
        target_.Close();
        demo_window_set_focus_for_test(-1);
        GameStateTest::TearDown();
    }
    void Key(uint32_t after, int key) {
        s_steps.push_back({after, Event(DEMO_EVENT_KEY_DOWN, key), nullptr});
        s_steps.push_back({30, Event(DEMO_EVENT_KEY_UP, key), nullptr});
    }
    void Click(uint32_t after, int x, int y) {
        s_steps.push_back({after, Event(DEMO_EVENT_POINTER_MOTION, 0, x, y), nullptr});
        s_steps.push_back({30, Event(DEMO_EVENT_BUTTON_DOWN, 0, x, y), nullptr});
        s_steps.push_back({30, Event(DEMO_EVENT_BUTTON_UP, 0, x, y), nullptr});
    }
    void Check(uint32_t after, std::function<void()> check) {
        s_steps.push_back({after, DemoEvent{}, std::move(check)});
    }
    int Visit(int type, const std::string& archive = "CMFs/Data.CMF") {
        if (!s_steps.empty()) s_due = demo_window_ticks_ms() + s_steps.front().after;
        return nbl_carrier_visit(target_.renderer, (dir_ / archive).c_str(),
                                 (dir_ / "NebulonDemo.rsrc").c_str(), dir_.path().c_str(), type);
    }
    uint32_t At(int x, int y) const { return target_.At(x, y); }
    static inline TempDir* s_dir = nullptr;
    static inline bool s_written = false;
    const TempDir& dir_ = *s_dir;
    NblSoftwareTarget target_;
};

// The sample's mission archive with one chunk replaced.
void ReplaceChunk(const std::string& dir, const char* type, uint32_t id, const Bytes& bytes) {
    CmfArchive a;
    ASSERT_EQ(cmf_open((dir + "/CMFs/Data.CMF").c_str(), &a), 0) << Error();
    std::vector<CmfChunk> chunks;
    for (uint64_t k = 0; k < a.entry_count; ++k) {
        const CmfEntry& e = a.index[k];
        const std::string t(reinterpret_cast<const char*>(e.type), 4);
        NblBlob blob;
        ASSERT_EQ(cmf_load_chunk(&a, t.c_str(), e.id, &blob), 0) << Error();
        Bytes b(blob.data, blob.data + blob.length);
        nbl_blob_free(&blob);
        if (t == type && e.id == id) b = bytes;
        chunks.push_back({t, e.id, b, false});
    }
    cmf_close(&a);
    const Bytes archive = cmf_archive_bytes(chunks);
    ASSERT_TRUE(WriteFile(dir + "/CMFs/Data.CMF", std::string(archive.begin(), archive.end())));
}

TEST_F(NblCarrierVisit, AVisitOutsideTheDemosCampaignIsRefusedWithItsMessage) {
    struct Case {
        const char* what;
        int type;
        std::function<void(const std::string&)> arrange;
        const char* error;
    };
    const Case cases[] = {
        {"a fifth kind", 4, nullptr, "NBL carrier: Unsupported NBL carrier visit"},
        {"another roster", NBL_VISIT_HUB,
         [](const std::string& d) {
             ReplaceChunk(d, "CMP0", 3, Bytes{5, 3});
         },
         "NBL carrier: Unsupported NBL carrier roster (expected Zede 1)"},
        {"a roster too short", NBL_VISIT_DEBRIEFING,
         [](const std::string& d) { ReplaceChunk(d, "CMP0", 3, Bytes{5}); },
         "NBL carrier: Unsupported NBL carrier roster (expected Zede 1)"},
        {"a promoted player's funeral", NBL_VISIT_PLAYER_FUNERAL,
         [](const std::string&) { aPilotRoster[PLAYER_PILOT].sRank = 1; },
         "NBL carrier: Unsupported NBL funeral (expected fresh Zede 1 pilot)"},
        {"a wingman's funeral in series 2", NBL_VISIT_WINGMAN_FUNERAL,
         [](const std::string&) { cSeriesNumber = 2; },
         "NBL carrier: Unsupported NBL funeral (expected fresh Zede 1 pilot)"},
        {"a debriefing of mission 1", NBL_VISIT_DEBRIEFING,
         [](const std::string&) { cMissionNumber = 1; },
         "NBL carrier: Unsupported NBL debriefing campaign (expected Zede 1/Zeriva)"},
        {"a campaign chunk of 127 bytes", NBL_VISIT_DEBRIEFING,
         [](const std::string& d) { ReplaceChunk(d, "CMP0", 2, Bytes(127, 0)); },
         "NBL carrier: Unsupported NBL debriefing campaign (expected Zede 1/Zeriva)"},
        {"a campaign chunk of another campaign", NBL_VISIT_DEBRIEFING,
         [](const std::string& d) {
             Bytes b(128, 0);
             b[2] = 1;
             ReplaceChunk(d, "CMP0", 2, b);
         },
         "NBL carrier: Unsupported NBL debriefing campaign (expected Zede 1/Zeriva)"},
    };
    const std::string archive = ReadFile(dir_ / "CMFs/Data.CMF");
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(dir_ / "CMFs/Data.CMF", archive));
        aPilotRoster[PLAYER_PILOT].sRank = 0;
        cSeriesNumber = 1;
        cMissionNumber = 0;
        if (c.arrange) c.arrange(dir_.path());
        const uint8_t* series = pSeriesTable;
        EXPECT_EQ(Visit(c.type), -1) << c.what;
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(pSeriesTable, series) << c.what;
    }
    ASSERT_TRUE(WriteFile(dir_ / "CMFs/Data.CMF", archive));
}

// The pre-flight visit walked through as a pilot would: into the barracks (the bunks the
// preferences file marks drawn, the light's sound), the medal case, back to the rec room, the
// ranking, a talk with a pilot, and out through the briefing room.
TEST_F(NblCarrierVisit, ThePilotWalksTheHubAndLeavesThroughTheBriefingRoom) {
    aPilotRoster[8].sKills = 3;
    std::snprintf(aPilotRoster[8].szSurname, PILOT_NAME_BYTES, "%s", "PLAYER");
    acDecorations[5] = 1; // the first ribbon
    acDecorations[0] = 2; // two of the first award
    bool barracks = false, medals = false, ranking = false, talked = false;
    uint32_t rec_room_face = 0;
    Check(400, [&] { rec_room_face = At(160, 110); });
    Click(100, 280, 80); // the barracks hatch (hotspot 3, not the ranking above it)
    Check(800, [&] {
        // Bunks 1 and 3 are used, bunk 2 is not.
        barracks = At(30, 88) == At(60, 86) && At(30, 88) != At(30, 152);
    });
    Key(100, DEMO_KEY_TAB); // the briefing door
    Key(100, DEMO_KEY_TAB); // the rec room door
    Key(100, DEMO_KEY_TAB); // the medal case
    Key(100, DEMO_KEY_RETURN);
    Check(800, [&] {
        const uint32_t ground = At(62, 180);
        medals = At(55, 50) != ground && At(62, 109) != ground && At(62, 143) != ground &&
                 At(62, 177) == ground;
    });
    Key(100, DEMO_KEY_ESCAPE); // back in the barracks
    Key(800, DEMO_KEY_ESCAPE); // back in the rec room
    Click(800, 290, 40);       // the ranking
    Check(800, [&] {
        for (int y = 25; y < 40 && !ranking; ++y)
            for (int x = 40; x < 80; ++x)
                ranking = ranking || At(x, y) == 0xFFD7DCC7u;
    });
    Key(100, DEMO_KEY_RETURN);
    Click(800, 190, 90); // the first pilot
    Check(1200, [&] { talked = At(160, 110) != rec_room_face; });
    Key(100, DEMO_KEY_ESCAPE); // the conversation ends
    Click(800, 280, 80);
    Click(800, 245, 100); // the briefing room
    Key(1200, DEMO_KEY_ESCAPE);
    standin_log_begin();
    const int result = Visit(NBL_VISIT_HUB);
    standin_log_end();
    EXPECT_EQ(result, 0) << Error();
    EXPECT_TRUE(s_steps.empty()) << s_steps.size() << " steps left: the visit ended early";
    EXPECT_TRUE(barracks);
    EXPECT_TRUE(medals);
    EXPECT_TRUE(ranking);
    EXPECT_TRUE(talked);
    const std::vector<std::string> calls = standin_log_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "nbl_play_sound 35"), calls.end())
        << "the barracks light's sound";
    EXPECT_EQ(ReadFile(dir_ / NBL_PREFS_FILE).size(), NBL_PREFS_BYTES);
}

// A debriefing plays scene 2 on a series record of the campaign chunk's scores, and puts the
// game's series table back.
TEST_F(NblCarrierVisit, ADebriefingPlaysOnTheCampaignsScoresAndRestoresTheSeriesTable) {
    uint8_t* kept = pSeriesTable;
    int during = -1;
    Check(600, [&] { during = GetMissionMaxScore(); });
    Key(100, DEMO_KEY_ESCAPE);
    const int result = Visit(NBL_VISIT_DEBRIEFING);
    EXPECT_EQ(result, 0) << Error();
    EXPECT_TRUE(s_steps.empty());
    int expected = 0;
    for (int s : sample_nbl_mission_scores())
        expected += s;
    EXPECT_EQ(during, expected);
    EXPECT_EQ(pSeriesTable, kept);
}

} // namespace

namespace {

// The funerals chain their films (left out here: the folder has none where the test runs) and
// scenes, each only after the one before ended normally; the player's ends on the end screen.
TEST_F(NblCarrierVisit, AFuneralPlaysItsScenesInTurnAndBackEndsIt) {
    struct Case {
        const char* what;
        int type;
        bool back;
        int result;
        bool end_screen;
    };
    const Case cases[] = {
        {"the player's", NBL_VISIT_PLAYER_FUNERAL, false, 0, true},
        {"a wingman's", NBL_VISIT_WINGMAN_FUNERAL, false, 0, false},
        {"a wingman's, left by back", NBL_VISIT_WINGMAN_FUNERAL, true, 1, false},
        {"the player's, left by back", NBL_VISIT_PLAYER_FUNERAL, true, 1, false},
    };
    // The end screen is the ending's own test's; here it only has to be asked for.
    nbl_ending_set_run_for_test([](int) { return 0; });
    for (const Case& c : cases) {
        s_steps.clear();
        if (c.back) Key(500, DEMO_KEY_ESCAPE);
        const uint32_t start = demo_window_ticks_ms();
        standin_log_begin();
        const int result = Visit(c.type);
        standin_log_end();
        const uint32_t took = demo_window_ticks_ms() - start;
        EXPECT_EQ(result, c.result) << c.what << ": " << Error();
        const std::vector<std::string> calls = standin_log_calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "nbl_run_stranded_ending"),
                  c.end_screen ? 1 : 0)
            << c.what;
        // Two scenes of two seconds or more each, or the first cut short.
        if (c.back) {
            EXPECT_LT(took, 1500u) << c.what;
        } else {
            EXPECT_GT(took, 4000u) << c.what;
        }
    }
    nbl_ending_set_run_for_test(nullptr);
}

} // namespace
