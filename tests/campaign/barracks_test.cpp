/*
 * Plays scripted clicks and keys into the barracks room and checks what it returns, the messages
 * it shows, the save file it writes and the pixels it draws. Most tests queue events with Script
 * and then call RunBarracks, which takes them in order until a door leads out. A test that runs
 * the room again calls EventScript::Reset first, while the call counts keep adding up across such
 * passes. The art tests skip RunBarracks: they draw the room directly and move its animation by
 * setting nTimerTicks.
 */
#include "campaign/barracks.h"

#include "campaign/pilot_roster.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/popup.h"
#include "flight/pilot_controls.h"
#include "tests/campaign/room_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Points inside the hot spots.
constexpr int kHangar[2] = {300, 60};
constexpr int kBar[2] = {20, 60};
constexpr int kAirlock[2] = {233, 57};
constexpr int kLocker[2] = {130, 60};
// Bunk b's load (even) and save (odd) spots.
constexpr int kBunkLoad[8][2] = {{143, 91},  {178, 91},  {140, 100}, {180, 100},
                                 {130, 120}, {185, 120}, {120, 150}, {200, 150}};
// The save spots lie on the outer side of the load spots: further left for even bunks, further
// right for odd ones, as with 120 against 143 for bunk 0 and 200 against 178 for bunk 1.
constexpr int kBunkSave[8][2] = {{120, 91},  {200, 91},  {110, 100}, {200, 100},
                                 {100, 120}, {220, 120}, {80, 150},  {240, 150}};

// The reference to an array keeps the length in the type, so only a two-element point compiles.
ScriptEvent ClickAt(const int (&point)[2]) {
    return Click(point[0], point[1]);
}

class BarracksTest : public RoomTest {
  protected:
    void SetUp() override {
        RoomTest::SetUp();
        // The room switches the event manager on itself, after it flushed the queue.
        bEventManagerOn = 0;
        unsetenv("SR1_PRISM_DEMO_CURSOR");
    }
    void TearDown() override {
        // A test may leave the variable set, as the start pointer test does, so it is removed here
        // before a later test can read it.
        unsetenv("SR1_PRISM_DEMO_CURSOR");
        RoomTest::TearDown();
    }
    // A slot holding a game, written as the game writes it.
    void SaveAs(int slot, const char* name) {
        // On only while the file is written; it goes off again below so that RunBarracks starts
        // from the state SetUp left.
        bEventManagerOn = 1;
        ASSERT_EQ(EnsureSaveFile(), 1);
        SaveSlot record{};
        // The slot takes the game state as it is at this moment, so a test must set the roster
        // before it calls SaveAs. The name and the in-use mark follow the capture, so nothing it
        // writes can replace them.
        CaptureSaveSlot(&record);
        std::strcpy(record.szName, name);
        record.cInUse = 1;
        ASSERT_EQ(WriteSaveSlot(slot, record), 1);
        bEventManagerOn = 0;
    }
    std::vector<std::string>& Messages() { return EventScript::messages; }
};

TEST_F(BarracksTest, TheHotSpotsAndTheirHints) {
    ResetPilotRoster();
    SaveAs(3, "BLUE");
    // The labels come before the hints, because a used bunk's hint contains its saved name.
    RefreshSlotLabels(nullptr);
    SetBarracksHints();
    const HotSpot* spots = BarracksHotSpots();
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(FindHotSpot(kBunkLoad[b][0], kBunkLoad[b][1], spots), 2 * b) << b;
        EXPECT_EQ(FindHotSpot(kBunkSave[b][0], kBunkSave[b][1], spots), 2 * b + 1) << b;
    }
    EXPECT_EQ(FindHotSpot(kHangar[0], kHangar[1], spots), BARRACKS_SPOT_HANGAR);
    EXPECT_EQ(FindHotSpot(kBar[0], kBar[1], spots), BARRACKS_SPOT_BAR);
    EXPECT_EQ(FindHotSpot(kAirlock[0], kAirlock[1], spots), BARRACKS_SPOT_AIRLOCK);
    EXPECT_EQ(FindHotSpot(kLocker[0], kLocker[1], spots), BARRACKS_SPOT_LOCKER);
    EXPECT_EQ(FindHotSpot(5, 5, spots), -1);
    // An entry with id -1 after the last spot ends the table.
    EXPECT_EQ(spots[BARRACKS_HOT_SPOTS].id, -1);
    EXPECT_STREQ(apszBarracksHint[6], "Awaken BLUE.");
    EXPECT_STREQ(apszBarracksHint[7], "Save this campaign  ");
    // An empty bunk offers a save on its load spot too. Slot 3 is used, so its load hint, number 2
    // * 3 = 6, names the game instead.
    EXPECT_STREQ(apszBarracksHint[0], "Save this campaign  ");
    EXPECT_STREQ(apszBarracksHint[16], "Mission Hangar");
    EXPECT_STREQ(apszBarracksHint[17], "Return to the Bar");
    EXPECT_STREQ(apszBarracksHint[18], "Quit Skyreach");
    EXPECT_STREQ(apszBarracksHint[19], "View your medals");
}

TEST_F(BarracksTest, TheDoorsLeadOutWithACampaign) {
    struct Door {
        const int (*point)[2];
        int16_t result;
    };
    for (const Door& door : {Door{&kHangar, BARRACKS_TO_HANGAR}, Door{&kBar, BARRACKS_TO_BAR}}) {
        EventScript::Reset();
        StartCampaign();
        Script({ClickAt(*door.point)});
        EXPECT_EQ(RunBarracks(), door.result);
        EXPECT_TRUE(ScriptDone());
        EXPECT_TRUE(Messages().empty());
        // The count runs on over both passes: the hangar door brings it to 1, the bar door to 2.
        EXPECT_EQ(Calls("song_stop"), 1 + (door.result == BARRACKS_TO_BAR));
    }
    // The room made the save file it needs.
    EXPECT_EQ(SaveFile().size(), size_t(SAVE_FILE_BYTES));
}

TEST_F(BarracksTest, WithoutACampaignTheRoomStaysUntilAGameIsAwakened) {
    ResetPilotRoster();
    SaveAs(0, "BLUE");
    // Changed after the save, so the old surname can come back only from the slot.
    std::strcpy(aPilotRoster[PLAYER_PILOT].szSurname, "NOBODY");
    Script({ClickAt(kHangar), Key(28), ClickAt(kBar), Key(28), ClickAt(kLocker), Key(28),
            ClickAt(kBunkLoad[0]), Key('Y'), ClickAt(kBar)});
    EXPECT_EQ(RunBarracks(), BARRACKS_TO_BAR);
    EXPECT_TRUE(ScriptDone());
    // Five messages but four answering keys: "Loading Game..." waits for none.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Load a game first.", "Load a game first.",
                                                    "Load a game first.", "Awaken BLUE? (Y/N)",
                                                    "Loading Game..."}));
    EXPECT_EQ(bCampaignActive, 1);
    EXPECT_STREQ(aPilotRoster[PLAYER_PILOT].szSurname, "Rered");
    EXPECT_EQ(Calls("medal_case_open"), 0);
}

TEST_F(BarracksTest, AnEmptyBunksLoadSpotSavesWithoutAsking) {
    StartCampaign();
    std::vector<ScriptEvent> script = {ClickAt(kBunkLoad[5])};
    for (const ScriptEvent& key : Typed("RED"))
        script.push_back(key);
    script.push_back(Key(13));
    script.push_back(ClickAt(kHangar));
    Script(script);
    EXPECT_EQ(RunBarracks(), BARRACKS_TO_HANGAR);
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(GameName(5), "RED");
    EXPECT_TRUE(SlotUsed(5));
}

TEST_F(BarracksTest, AUsedBunksSaveSpotReplacesOnlyOnYes) {
    struct Case {
        int answer;
        // The player's surname the slot must hold after the answer.
        const char* surname_saved;
    };
    for (const Case& c : {Case{'N', "OLDER"}, Case{'Y', "NEWER"}}) {
        SCOPED_TRACE(c.answer);
        EventScript::Reset();
        StartCampaign();
        std::strcpy(aPilotRoster[PLAYER_PILOT].szSurname, "OLDER");
        SaveAs(2, "BLUE");
        // Memory and slot now differ, so the surname in the file tells whether the slot was
        // written again.
        std::strcpy(aPilotRoster[PLAYER_PILOT].szSurname, "NEWER");
        // The name entry offers the old name; Enter keeps it.
        Script({ClickAt(kBunkSave[2]), Key(c.answer), Key(13), ClickAt(kHangar)});
        EXPECT_EQ(RunBarracks(), BARRACKS_TO_HANGAR);
        EXPECT_EQ(Messages()[0], "Replace BLUE? (Y/N)");
        EXPECT_EQ(GameName(2), "BLUE");
        // Slot 2 starts at byte 2 * 828 = 1656, and the player's surname lies 18 + 38 * 8 = 322
        // bytes into it, at 1978. Reading from c_str() stops at the zero that ends the surname.
        EXPECT_EQ(std::string(SaveFile().c_str() + 2 * 828 + 18 + 38 * 8), c.surname_saved);
    }
}

TEST_F(BarracksTest, TheStartPointerStaysOnTheScreen) {
    struct Case {
        const char* value;
        int x, y;
    };
    // Each coordinate is clamped by itself: 999 becomes 319 and -40 becomes 0. Text that holds no
    // position gives the middle of the screen.
    for (const Case& c : {Case{"999,-40", 319, 0}, Case{"-5,250", 0, 199}, Case{"12,34", 12, 34},
                          Case{"junk", 160, 100}}) {
        SCOPED_TRACE(c.value);
        EventScript::Reset();
        StartCampaign();
        setenv("SR1_PRISM_DEMO_CURSOR", c.value, 1);
        Script({ClickAt(kHangar)});
        EXPECT_EQ(RunBarracks(), BARRACKS_TO_HANGAR);
        // The position before the scripted click, which would otherwise show as the hangar point.
        EXPECT_EQ(EventScript::first_x, c.x);
        EXPECT_EQ(EventScript::first_y, c.y);
    }
}

TEST_F(BarracksTest, OnlyYQuits) {
    for (int key : {int('Y'), int('y'), int('N'), 27}) {
        EventScript::Reset();
        // ConfirmQuit is called without the room around it, so the test switches the event manager
        // on itself.
        bEventManagerOn = 1;
        Script({Key(key)});
        EXPECT_EQ(ConfirmQuit(), key == 'Y' || key == 'y') << key;
        EXPECT_EQ(Messages(), std::vector<std::string>{"Quit Skyreach? (Y/N)"});
    }
}

// The room drawn with the sample art, whose frames carry their marker on their hot spot.
class BarracksArt : public BarracksTest {
  protected:
    void SetUp() override {
        BarracksTest::SetUp();
        SetupRoomMouse();
        art_ = static_cast<const Shape*>(
            GetPacket(BARRACKS_ART_FILE, BARRACKS_ART_ENTRY, PACKET_MAY_FAIL));
        ASSERT_NE(art_, nullptr);
        SetBarracksHints();
        SetHotSpots(BarracksHotSpots(), apszBarracksHint, &roomScreenView, line_, sizeof line_, 0);
        InitBarracksState(&state_);
    }
    void TearDown() override {
        // The fixture owns the packet it loaded; the cast is needed only because art_ is kept as a
        // const pointer.
        FreeMem(const_cast<Shape*>(art_));
        BarracksTest::TearDown();
    }
    // One animation frame at the given 3-tick step.
    void Step(int step) {
        // The animation moves once per three ticks, so setting the clock makes every step exact
        // and repeatable.
        nTimerTicks = 3 * step;
        AnimateBarracksFrame(art_, &state_);
    }
    const Shape* art_ = nullptr;
    BarracksState state_{};
    // The hot spots keep using this buffer for the hint line, so it lives as long as the fixture.
    char line_[256] = {};
};

TEST_F(BarracksArt, TheFirstDropFallsAfterTwentyStepsAndSplashes) {
    for (int step = 1; step < BARRACKS_DROP_STEPS; ++step) {
        Step(step);
        ASSERT_EQ(state_.nDropHeight, BARRACKS_NO_DROP) << step;
    }
    Step(20);
    EXPECT_EQ(state_.nDropHeight, -5);
    Step(20); // the same 3-tick count moves nothing
    EXPECT_EQ(state_.nDropHeight, -5);
    Step(21);
    Step(22);
    EXPECT_EQ(state_.nDropHeight, 2);
    EXPECT_EQ(At(298, 2), sample_barracks_marker(27));
    EXPECT_EQ(At(305, 46), sample_barracks_marker(35)); // the tap
    int step = 22;
    // The limit of 60 ends the loop even if the drop never lands.
    while (state_.nDropHeight != BARRACKS_NO_DROP && step < 60)
        Step(++step);
    // The fall grows by one each step: +3, +4, +5 and so on. Step 33 adds 15 and reaches 112; step
    // 34 adds 16, which makes 128 and lands the drop.
    EXPECT_EQ(step, 34); // -5, -2, 2, 7, ..., 112, then 128 passes 115
    EXPECT_EQ(Calls("PlayPannedWave"), 1);
    EXPECT_EQ(state_.nDropCountdown, BARRACKS_DROP_STEPS);
    // The splash starts in the frame the drop lands and runs one frame a step until 48.
    EXPECT_EQ(At(298, 139), sample_barracks_marker(37));
    Step(++step);
    EXPECT_EQ(At(298, 139), sample_barracks_marker(38));
    // Thirteen steps after the landing the splash is over, but the new countdown of twenty is not,
    // so no second drop or sound can have started.
    for (int i = 0; i < 12; ++i)
        Step(++step);
    EXPECT_EQ(state_.nSplashFrame, BARRACKS_NO_SPLASH);
    EXPECT_EQ(state_.nDropHeight, BARRACKS_NO_DROP);
    EXPECT_EQ(Calls("PlayPannedWave"), 1);
}

// The drop and the splash are drawn over the room without the room being drawn again: a whole
// fall leaves the column it fell down as the room has it.
TEST_F(BarracksArt, AFallenDropLeavesNoTrailDownItsColumn) {
    DrawBarracks(art_, &state_);
    // The reference picture, taken before any drop is drawn.
    const std::vector<uint8_t> room = ScreenCopy();
    int step = 0;
    while (state_.nDropHeight == BARRACKS_NO_DROP && step < 60)
        Step(++step);
    while ((state_.nDropHeight != BARRACKS_NO_DROP || state_.nSplashFrame != BARRACKS_NO_SPLASH) &&
           step < 120)
        Step(++step);
    // Shows that the loops ended because the drop and splash were done, not because they hit the
    // limit.
    ASSERT_LT(step, 120);
    // Collects every changed pixel above the splash, in the nine columns around x 298, so a
    // failure lists where the trail is.
    std::string trail;
    for (int y = 0; y < 139; ++y)
        for (int x = 294; x <= 302; ++x)
            if (At(x, y) != room[size_t(y) * FRAME_WIDTH + size_t(x)])
                trail += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    EXPECT_EQ(trail, "");
}

TEST_F(BarracksArt, UsedBunksShowTheirSleepersAndLights) {
    const int used[8] = {1, 0, 1, 0, 0, 0, 0, 1};
    const int pilot[8][2] = {{109, 86}, {170, 86},  {98, 95},  {173, 95},
                             {78, 110}, {176, 110}, {42, 136}, {183, 136}};
    const int light_y[4] = {167, 172, 177, 182};
    std::copy(std::begin(used), std::end(used), state_.abSlotUsed);
    DrawBarracks(art_, &state_);
    EXPECT_EQ(At(0, 0), sample_barracks_marker(0));
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        // Compares both ways: a used bunk must show its sleeper and an empty one must not.
        EXPECT_EQ(At(pilot[b][0], pilot[b][1]) == sample_barracks_marker(1 + b), used[b] == 1);
        // Two lights to a row, even bunks left and odd ones right: bunk 7 is at x 174 in row 7 / 2
        // = 3, y 182.
        EXPECT_EQ(At(b % 2 ? 174 : 143, light_y[b / 2]), sample_barracks_marker(used[b] ? 9 : 10));
    }
    // The blinking lights: an empty bunk's is dark, a used one's runs through its phases.
    Step(0);
    EXPECT_EQ(At(162, 166), sample_barracks_marker(11));
    const int phase = state_.asLightPhase[0];
    // Phases 0 to 12 run down from marker 24 to 12, so phase 5 shows 19; from 13 on the light
    // rests at 24. The phase is read from the state, so the check holds wherever the light starts.
    EXPECT_EQ(At(148, 166), sample_barracks_marker(phase < 13 ? 24 - phase : 24));
}

class BarracksLocker : public BarracksTest {
  protected:
    bool WithMissions() const override { return true; }
};

TEST_F(BarracksLocker, ASecondClickRightAfterTheServiceRecordIsIgnored) {
    StartCampaign();
    // Long enough that every click of this script falls within the double-press time.
    nDoublePressTicks = 1000000;
    // A click closes the record; the locker clicked right after stays shut.
    Script({ClickAt(kLocker), ClickAt(kLocker), ClickAt(kLocker), ClickAt(kHangar)});
    EXPECT_EQ(RunBarracks(), BARRACKS_TO_HANGAR);
    EXPECT_EQ(Calls("medal_case_open"), 1); // the service record opens the medal case
    // A click later than the double-press time opens it again.
    EventScript::Reset();
    // Below zero, so even a click in the same tick counts as late enough.
    nDoublePressTicks = -1;
    Script({ClickAt(kLocker), ClickAt(kLocker), ClickAt(kLocker), ClickAt(kLocker),
            ClickAt(kHangar)});
    EXPECT_EQ(RunBarracks(), BARRACKS_TO_HANGAR);
    // One opening from the first pass plus two here: the first and third clicks open the record,
    // the second and fourth close it.
    EXPECT_EQ(Calls("medal_case_open"), 3);
}

} // namespace
