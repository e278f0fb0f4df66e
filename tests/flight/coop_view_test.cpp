// Drawing another pilot's view: the pass runs with the viewed pilot's fighter in slot 0 and its
// cockpit in place, and leaves the simulation as it found it.
#include "coop/flight_recording.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"
#include "flight/flight_state.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/views.h"
#include "platform/xt_keys.h"
#include "tests/flight/mission_fixture.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every byte of the flight's state table, to compare whole states.
std::vector<uint8_t> StateBytes() {
    std::vector<uint8_t> out;
    for (int i = 0; i < kFlightStateArrays; ++i) {
        const FlightStateArray& a = kFlightState[i];
        const auto* p = static_cast<const uint8_t*>(a.values);
        out.insert(out.end(), p, p + size_t(a.value_bytes) * a.count);
    }
    return out;
}

void PutStateBytes(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    for (int i = 0; i < kFlightStateArrays; ++i) {
        const FlightStateArray& a = kFlightState[i];
        const size_t n = size_t(a.value_bytes) * a.count;
        std::memcpy(a.values, bytes.data() + at, n);
        at += n;
    }
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Three pilots on one PC: pilot 1 flies slot 4, pilot 2 slot 7.
class CoopView : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        setenv("SR1_PRISM_COOP", "1", 1);
        setenv("SR1_PRISM_COOP_PILOTS", "3", 1);
        setenv("SR1_PRISM_COOP_PILOT", "1", 1);
        ResetCoopState();
        ClearAllObjectSlots();
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
            acShipTarget[slot] = -1;
        coop_set_pilot_ship(1, 4);
        coop_set_pilot_ship(2, 7);
        for (int slot : {0, 4, 7}) {
            aeObjectClass[slot] = CLASS_FIGHTER;
            aShipPosition[slot] = {slot * 1000, 0, 0};
        }
    }
    void TearDown() override {
        for (const char* name :
             {"SR1_PRISM_COOP", "SR1_PRISM_COOP_PILOTS", "SR1_PRISM_COOP_PILOT",
              "SR1_PRISM_COOP_VIEW", "SR1_PRISM_COOP_CAMERA", "SR1_PRISM_FLIGHT_TRACE"})
            unsetenv(name);
        ResetCoopState();
        GameStateTest::TearDown();
    }
    static int SlotZeroShip() { return aShipPosition[0].x / 1000; }
};

TEST_F(CoopView, SwappingASlotTwiceChangesNothing) {
    const std::vector<uint8_t> kept = StateBytes();
    std::mt19937 random(20261217);
    std::vector<uint8_t> state(kept.size());
    for (uint8_t& byte : state)
        byte = uint8_t(random());
    PutStateBytes(state);
    // Slot numbers as the flight holds them, so that renumbering has work to do.
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot)
        acShipTarget[slot] = int8_t(slot % 3 == 0 ? 0 : slot % 3 == 1 ? 9 : -1);
    for (int b : {1, 9, 15, 40, 63}) {
        SCOPED_TRACE(b);
        acShipTarget[b] = 0;
        acShipTarget[0] = int8_t(b);
        nWingmanSlot = int16_t(b);
        const int32_t speed0 = anShipSpeed[0], speedb = anShipSpeed[b];
        const std::vector<uint8_t> before = StateBytes();
        coop_swap_slot(b);
        EXPECT_EQ(anShipSpeed[0], speedb);
        EXPECT_EQ(anShipSpeed[b], speed0);
        // b aimed at the host, now in slot b; the host aimed at b, now in slot 0.
        EXPECT_EQ(acShipTarget[0], b);
        EXPECT_EQ(acShipTarget[b], 0);
        EXPECT_EQ(nWingmanSlot, 0);
        EXPECT_NE(StateBytes(), before);
        coop_swap_slot(b);
        EXPECT_EQ(StateBytes(), before);
    }
    PutStateBytes(kept);
}

TEST_F(CoopView, ATargetOnTheHostReadsAsTheViewedSlotWhileDrawing) {
    acShipTarget[4] = 0; // pilot 1 has the host in the sights
    acShipTarget[0] = 7;
    nWingmanSlot = 4;
    coop_draw_begin(0);
    EXPECT_EQ(SlotZeroShip(), 4) << "pilot 1's fighter in slot 0";
    EXPECT_EQ(aShipPosition[4].x, 0) << "the host's in slot 4";
    EXPECT_EQ(acShipTarget[0], 4);
    EXPECT_EQ(acShipTarget[4], 7);
    EXPECT_EQ(nWingmanSlot, 0);
    coop_draw_end();
    EXPECT_EQ(SlotZeroShip(), 0);
    EXPECT_EQ(acShipTarget[4], 0);
    EXPECT_EQ(acShipTarget[0], 7);
    EXPECT_EQ(nWingmanSlot, 4);
}

// Whose view is drawn: the setting, else this PC's pilot (1); anything that is no pilot of the
// flight with a fighter draws the host's view.
TEST_F(CoopView, TheViewedPilot) {
    struct Case {
        const char* view; // null: unset
        int pilot;        // coop_view_pilot
        int in_slot_zero; // while drawing
    } cases[] = {
        {nullptr, 1, 4}, {"-2", 1, 4},  {"0", 0, 0},    {"2", 2, 7},
        {"3", 3, 0},     {"-1", -1, 0}, {"many", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view ? c.view : "unset");
        if (c.view)
            setenv("SR1_PRISM_COOP_VIEW", c.view, 1);
        else
            unsetenv("SR1_PRISM_COOP_VIEW");
        ResetCoopViewState();
        EXPECT_EQ(coop_view_pilot(), c.pilot);
        coop_draw_begin(0);
        EXPECT_EQ(SlotZeroShip(), c.in_slot_zero);
        coop_draw_end();
        EXPECT_EQ(SlotZeroShip(), 0);
    }
}

TEST_F(CoopView, APilotWhoseFighterIsGoneSeesTheHostsView) {
    coop_set_pilot_ship(1, -1);
    coop_draw_begin(0);
    EXPECT_EQ(SlotZeroShip(), 0);
    coop_draw_end();
    EXPECT_EQ(SlotZeroShip(), 0);
}

TEST_F(CoopView, ACockpitPassInsideTheSpaceViewSwapsOnceAndRestoresOnce) {
    coop_draw_begin(1);
    EXPECT_EQ(SlotZeroShip(), 4);
    coop_draw_begin(0);
    EXPECT_EQ(SlotZeroShip(), 4) << "not swapped back by a second swap";
    coop_draw_end();
    EXPECT_EQ(SlotZeroShip(), 4) << "the inner end leaves the swap";
    coop_draw_end();
    EXPECT_EQ(SlotZeroShip(), 0);
    EXPECT_EQ(aShipPosition[4].x, 4000);
    coop_draw_end(); // one too many: nothing
    EXPECT_EQ(SlotZeroShip(), 0);
}

// What the drawing did to the objects of slots 10 to 60, against the class and type it found.
TEST_F(CoopView, TheRepairOfObjectsTheDrawingChanged) {
    setenv("SR1_PRISM_COOP_VIEW", "0", 1); // the host's view: no swap, the repair still runs
    ResetCoopViewState();
    struct Case {
        const char* name;
        int32_t was_class, was_type, now_class, now_type;
        int restored; // 1: the slot as it was; 0: as the drawing left it
    } cases[] = {
        {"a far backdrop the drawing moved", CLASS_BACKDROP, 40, CLASS_BACKDROP, 40, 1},
        {"an object the drawing made", CLASS_FREE, 0, 5, 27, 1},
        {"a free slot left free", CLASS_FREE, 0, CLASS_FREE, 0, 0},
        {"the same object moved on", CLASS_ASTEROID, 30, CLASS_ASTEROID, 30, 0},
        {"an object the drawing freed", CLASS_ASTEROID, 30, CLASS_FREE, 0, 1},
        {"an object that changed class", CLASS_MINE, 31, CLASS_MISSILE, 31, 1},
        {"an object that changed type", CLASS_ASTEROID, 30, CLASS_ASTEROID, 33, 1},
        {"a ship taken for something else", CLASS_CAPITAL, 8, CLASS_DUST, 59, 1},
    };
    const int first = 20;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        aeObjectClass[first + i] = cases[i].was_class;
        aeObjectType[first + i] = cases[i].was_type;
        aShipPosition[first + i] = {0, 0, 5000};
    }
    testing::internal::CaptureStderr();
    coop_draw_begin(0);
    EXPECT_EQ(SlotZeroShip(), 0);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        aeObjectClass[first + i] = cases[i].now_class;
        aeObjectType[first + i] = cases[i].now_type;
        aShipPosition[first + i] = {0, 0, 77};
    }
    coop_draw_end();
    const std::string log = testing::internal::GetCapturedStderr();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aShipPosition[first + i].z, c.restored ? 5000 : 77);
        EXPECT_EQ(aeObjectClass[first + i], c.restored ? c.was_class : c.now_class);
        EXPECT_EQ(aeObjectType[first + i], c.restored ? c.was_type : c.now_type);
    }
    // Four objects were taken; the first three of the run are named.
    EXPECT_EQ(CountOf(log, "co-op: drawing took object"), 3u) << log;
    EXPECT_NE(log.find("co-op: drawing took object 24 (class 9, now 0): the sim's put back\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("co-op: drawing took object 26 (class 9, now 9): the sim's put back\n"),
              std::string::npos);
    testing::internal::CaptureStderr();
    coop_draw_begin(0);
    aeObjectClass[first + 5] = CLASS_FREE;
    coop_draw_end();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(aeObjectClass[first + 5], CLASS_MINE);
}

// An object the drawing made is removed: whatever named it no longer does.
TEST_F(CoopView, AnObjectTheDrawingMadeIsRemoved) {
    coop_draw_begin(0);
    aeObjectClass[30] = 5;
    nNavMarkerSlot = 30;
    acShipTarget[2] = 30;
    coop_draw_end();
    EXPECT_EQ(aeObjectClass[30], CLASS_FREE);
    EXPECT_EQ(nNavMarkerSlot, -1);
    EXPECT_EQ(acShipTarget[2], -1) << "the targets as the simulation had them";
}

// The viewed pilot's cockpit is in place while drawing and keeps what the drawing did to it;
// the live cockpit (the simulation's) is back after.
TEST_F(CoopView, EachPilotsCockpitIsItsOwn) {
    acVduTop[VDU_RIGHT] = 0;
    aaeVduModeStack[VDU_RIGHT][0] = VDU_MODE_TARGET;
    cCurrentNavPoint = 2;
    acPlayerComponentDamage[3] = 2;
    coop_pilot_command(1).pitch = 5;
    coop_draw_begin(0);
    EXPECT_EQ(cCurrentNavPoint, 2) << "a pilot first seen starts from the cockpit as it is";
    EXPECT_EQ(acPlayerComponentDamage[3], 0) << "none of the host's damage";
    EXPECT_EQ(asPilotInput[0], 5) << "the pilot's own stick";
    aaeVduModeStack[VDU_RIGHT][0] = VDU_MODE_NAV_COMPUTER;
    cCurrentNavPoint = 5;
    coop_draw_end();
    EXPECT_EQ(aaeVduModeStack[VDU_RIGHT][0], VDU_MODE_TARGET);
    EXPECT_EQ(cCurrentNavPoint, 2);
    EXPECT_EQ(acPlayerComponentDamage[3], 2);
    EXPECT_EQ(asPilotInput[0], 0);
    coop_draw_begin(0);
    EXPECT_EQ(aaeVduModeStack[VDU_RIGHT][0], VDU_MODE_NAV_COMPUTER);
    EXPECT_EQ(cCurrentNavPoint, 5);
    coop_draw_end();
    coop_reset_view_state(); // a new flight
    coop_draw_begin(0);
    EXPECT_EQ(cCurrentNavPoint, 2);
    coop_draw_end();
}

// The comms menu a pilot's view shows is that pilot's: what its drawing builds (items, stage,
// recipient, title) stays with its cockpit, and the host's menu, which the shared step's keys
// pick from, is as the host left it. The recipient is a slot and reads in the viewed pilot's
// numbering while drawing; the items' codes are no slots and keep their values.
TEST_F(CoopView, TheCommsMenuGoesWithThePilotsCockpit) {
    static const char kHostItem[] = "BREAK AND ATTACK";
    aCommsMenuItem[0] = {kHostItem, 4}; // a code equal to pilot 1's slot: not renumbered
    nCommsMenuItems = 1;
    cCommsMenuStage = 2;
    cCommsRecipient = 4; // the host talks to pilot 1's fighter
    std::snprintf(szCommsTitle, sizeof szCommsTitle, "To: Pilot 1");
    pCommsMenuTitle = szCommsTitle;
    coop_draw_begin(0);
    EXPECT_EQ(aCommsMenuItem[0].value, 4);
    EXPECT_EQ(cCommsRecipient, 0) << "pilot 1's own fighter, now in slot 0";
    // Pilot 1's drawing builds its own menu.
    static const char kPilotItem[] = "HELP ME";
    aCommsMenuItem[0] = {kPilotItem, 2};
    aCommsMenuItem[1] = {kPilotItem, 9};
    nCommsMenuItems = 2;
    cCommsMenuStage = 1;
    cCommsRecipient = 7;
    std::snprintf(szCommsTitle, sizeof szCommsTitle, "To: Pilot 2");
    coop_draw_end();
    EXPECT_EQ(aCommsMenuItem[0].text, kHostItem);
    EXPECT_EQ(aCommsMenuItem[0].value, 4);
    EXPECT_EQ(nCommsMenuItems, 1);
    EXPECT_EQ(cCommsMenuStage, 2);
    EXPECT_EQ(cCommsRecipient, 4);
    EXPECT_STREQ(pCommsMenuTitle, "To: Pilot 1");
    coop_draw_begin(0);
    EXPECT_EQ(aCommsMenuItem[1].value, 9);
    EXPECT_EQ(nCommsMenuItems, 2);
    EXPECT_EQ(cCommsMenuStage, 1);
    EXPECT_EQ(cCommsRecipient, 7);
    EXPECT_STREQ(pCommsMenuTitle, "To: Pilot 2");
    coop_draw_end();
}

// This PC flies pilot 1: its page and nav keys (keys-only pass) change pilot 1's cockpit, which
// its view shows, and leave the host's live cockpit and the simulation alone.
TEST_F(CoopView, AnotherPilotsOwnPageAndNavKeysActOnItsCockpit) {
    cNavPointCount = 3;
    std::memset(acNavOrder, NAV_ORDER_END, sizeof acNavOrder);
    acNavOrder[0] = 0, acNavOrder[1] = 1, acNavOrder[2] = 2;
    aeShipObjective[0] = 5;
    acVduTop[VDU_LEFT] = acVduTop[VDU_RIGHT] = 0;
    aaeVduModeStack[VDU_LEFT][0] = VDU_MODE_DAMAGE;
    aaeVduModeStack[VDU_RIGHT][0] = VDU_MODE_TARGET;
    cCurrentNavPoint = 0, cNavOrderPos = 0;
    const std::vector<uint8_t> state = StateBytes();
    coop_set_input_pass(1);
    struct Press {
        int key, fresh;
        int handled;
    };
    for (Press p : {Press{XT_W, 1, 1}, {XT_N, 1, 1}, {XT_N, 0, 1}, {XT_N, 1, 1}, {XT_N, 1, 1},
                    {XT_N, 1, 1}, {XT_SPACE, 1, 0}, {XT_W | 0x80, 1, 0}})
        EXPECT_EQ(coop_own_cockpit_key(p.key, p.fresh), p.handled) << p.key;
    coop_set_input_pass(2);
    EXPECT_EQ(coop_own_cockpit_key(XT_D, 1), 0) << "the shared step's keys are the host's";
    coop_set_input_pass(0);
    EXPECT_EQ(StateBytes(), state) << "the host's cockpit and the simulation as they were";
    EXPECT_EQ(aaeVduModeStack[VDU_LEFT][0], VDU_MODE_DAMAGE);
    EXPECT_EQ(cCurrentNavPoint, 0);
    coop_draw_begin(0);
    EXPECT_EQ(aaeVduModeStack[VDU_LEFT][0], VDU_MODE_WEAPONS);
    EXPECT_EQ(aaeVduModeStack[VDU_RIGHT][0], VDU_MODE_NAV_COMPUTER);
    // The page, then three next points: 1, 2 and round to 0; the held key moved none.
    EXPECT_EQ(cNavOrderPos, 0);
    EXPECT_EQ(cCurrentNavPoint, 0);
    coop_draw_end();
    EXPECT_EQ(aeShipObjective[0], 5);
}

// The host's own keys are the shared step's: nothing of its keys-only pass is a cockpit key.
TEST_F(CoopView, TheHostHasNoOwnCockpitKeys) {
    setenv("SR1_PRISM_COOP_PILOT", "0", 1);
    ResetCoopState();
    coop_set_pilot_ship(1, 4);
    coop_set_input_pass(1);
    EXPECT_EQ(coop_own_cockpit_key(XT_W, 1), 0);
    coop_set_input_pass(0);
}

TEST_F(CoopView, RandomDrawsWhileDrawingLeaveTheRecordedGenerator) {
    StartSimRandom(0x5EED);
    RandomUpTo(100);
    const uint32_t before = GetSimRandomState();
    coop_draw_begin(0);
    for (int i = 0; i < 10; ++i)
        RandomUpTo(100);
    coop_draw_end();
    EXPECT_EQ(GetSimRandomState(), before);
    RandomUpTo(100);
    EXPECT_NE(GetSimRandomState(), before) << "outside the pass draws are recorded";
}

TEST_F(CoopView, AnObjectiveTheDrawingChangedIsTraced) {
    setenv("SR1_PRISM_FLIGHT_TRACE", "1", 1);
    aeShipObjective[4] = 2;
    nSpaceFrame = 17;
    testing::internal::CaptureStderr();
    coop_draw_begin(0);
    aeShipObjective[0] = 6;
    coop_draw_end();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("co-op: drawing (cockpit) changed the objective 2 -> 6 at frame 17\n"),
              std::string::npos)
        << log;
}

// The forced camera of every space drawing; a text that is not a view and slot forces nothing.
TEST_F(CoopView, TheCameraSetting) {
    struct Case {
        const char* setting;
        int32_t mode;
        int8_t object;
        bool message;
    } cases[] = {{"4,7", 4, 7, false},
                 {"11", 11, 0, false},
                 {"-1,3", 0, 2, false},
                 {"4,x", 0, 2, true},
                 {"99,1", 0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("SR1_PRISM_COOP_CAMERA", c.setting, 1);
        ResetCoopViewState();
        eViewMode = 0;
        cViewObject = 2;
        testing::internal::CaptureStderr();
        coop_draw_begin(1);
        EXPECT_EQ(eViewMode, c.mode);
        EXPECT_EQ(cViewObject, c.object);
        coop_draw_end();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("co-op: SR1_PRISM_COOP_CAMERA") != std::string::npos, c.message) << log;
    }
}

// A drawn frame of a real mission start with pilot 1's view swapped in: the simulation's state
// after it is the one before, to the byte.
class CoopViewMission : public MissionFolder {
  protected:
    void SetUp() override {
        MissionFolder::SetUp();
        PrepareStartState();
        setenv("SR1_PRISM_COOP", "1", 1);
        setenv("SR1_PRISM_COOP_PILOTS", "3", 1);
        setenv("SR1_PRISM_COOP_PILOT", "1", 1);
        ResetCoopState();
    }
    void TearDown() override {
        unsetenv("SR1_PRISM_COOP");
        unsetenv("SR1_PRISM_COOP_PILOTS");
        unsetenv("SR1_PRISM_COOP_PILOT");
        ResetCoopState();
        MissionFolder::TearDown();
    }
    static StepSums Sums() {
        StepSums sums;
        ComputeStepSums(&sums);
        return sums;
    }
};

TEST_F(CoopViewMission, ADrawnFrameLeavesTheSimulationAsItFoundIt) {
    PutMissions(FileWith(SmallMission()));
    testing::internal::CaptureStderr();
    ASSERT_EQ(StartMission(1, 0), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(coop_pilot_ship(1), 2);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        SimulateSpaceStep();
        if (!AdvanceSpaceViewState()) continue;
        const StepSums sums = Sums();
        const std::vector<uint8_t> state = StateBytes();
        const uint32_t random = GetSimRandomState();
        const FixedVector host = aShipPosition[0];
        DrawSpaceView();
        UpdateCockpit();
        const StepSums after = Sums();
        EXPECT_EQ(std::memcmp(&after, &sums, sizeof sums), 0);
        EXPECT_TRUE(StateBytes() == state);
        EXPECT_EQ(GetSimRandomState(), random);
        EXPECT_EQ(aShipPosition[0].x, host.x);
        EXPECT_EQ(aShipPosition[0].z, host.z);
    }
}

} // namespace
