// The demo's nav map layout over the first game's nav tables, and its in-flight computer: the
// pages, keys and pointer rules driven as events, the VID-COM lists, the nav selection, the
// animation clock, the ejection, the autopilot's check, and the pages drawn from the sample
// folder's pieces.
#include "flight/ai_maneuver.h"
#include "flight/autopilot.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "nebulon/nbl_computer.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_end_scenes.h"
#include "nebulon/nbl_navmap.h"
#include "nebulon/nebulon_services.h"
#include "flight/campaign_record.h"
#include "platform/autoscript.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sdl_keys.h"
#include "tests/support/test_support.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_computer.h"
#include "tools/writers/sample_nebulon_films.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

FixedVector At(int32_t x, int32_t z) {
    return {x * 256, 0, z * 256};
}

// A nav point of the in-flight list.
void Nav(int index, int32_t kind, FixedVector position, const char* name, int reference = 0) {
    NavPoint& n = aNavPoint[index];
    n.kind = kind;
    n.reference = int8_t(reference);
    n.position = position;
    n.name = name;
    n.text = "";
    n.flags = 0;
    cNavPointCount = int8_t(std::max<int>(cNavPointCount, index + 1));
}

// A mission nav point holding mission ships.
void MissionNav(int index, uint8_t type, FixedVector position, std::vector<int16_t> ships) {
    MissionNavPoint& n = aMissionNavPoint[index];
    n.type = type;
    n.position = position;
    for (int i = 0; i < MISSION_NAV_SHIPS; ++i)
        n.ships[i] = i < int(ships.size()) ? ships[size_t(i)] : int16_t(-1);
}

// Alpha at the origin and Bravo at `bravo`, in the nav order from `first` (0 Alpha, 1 Bravo),
// the order's first one current.
void AlphaAndBravo(FixedVector bravo, int first) {
    Nav(0, 0, FixedVector{0, 0, 0}, "Alpha");
    Nav(1, 0, bravo, "Bravo");
    acNavOrder[0] = uint8_t(first);
    acNavOrder[1] = uint8_t(1 - first);
    acNavOrder[2] = NAV_ORDER_END;
    SelectNavPoint(0);
}

const NavMapEntry* EntryOfNav(const NavMapLayout& layout, int nav) {
    for (int i = 0; i < layout.count; ++i)
        if (layout.entries[i].nav == nav) return &layout.entries[i];
    return nullptr;
}

NblFont Font() {
    NblFont font;
    NblFontImage image;
    nbl_builtin_font(&font, &image);
    return font;
}

class NblNavMap : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        font_ = Font();
        for (MissionNavPoint& n : aMissionNavPoint)
            n.type = 0;
        cNavPointCount = 0;
        std::snprintf(szSectorName, sizeof szSectorName, "%s", "Sector X");
    }
    const NavMapEntry& Entry(const char* name, int nth = 0) {
        for (int i = 0; i < layout_.count; ++i)
            if (std::string(layout_.entries[i].name) == name && nth-- == 0)
                return layout_.entries[i];
        ADD_FAILURE() << "no entry " << name;
        return layout_.entries[0];
    }
    NblFont font_;
    NavMapLayout layout_;
};

// Hand-worked positions with negative coordinates, where division toward zero differs from
// flooring: the player's map box (41, 43, 137 x 138), scale 99, row height 9.
TEST_F(NblNavMap, ProjectsIntoTheComputersBoxDividingTowardZero) {
    Nav(0, 0, At(-1000, 3000), "Alpha");
    Nav(1, 0, At(2500, -700), "Bravo");
    aNavPoint[1].flags = NAV_FLAG_VISITED;
    aShipPosition[0] = At(0, 0);
    nbl_layout_nav_map(&layout_, &font_, 1);
    ASSERT_EQ(layout_.count, 3);
    EXPECT_EQ(layout_.min_x, -1000);
    EXPECT_EQ(layout_.max_x, 2500);
    EXPECT_EQ(layout_.min_z, -700);
    EXPECT_EQ(layout_.max_z, 3000);
    const struct {
        const char* name;
        int x, y, label_y, icon, colour, nav;
    } expected[] = {
        {"Alpha", 41, 43, 51, 0, 249, 0},
        {"Bravo", 77, 81, 87, 0, 248, 1},     // -3250 / 99 is -32, not -33
        {"Sector X", 51, 74, 78, 2, 248, -1}, // the player
    };
    for (const auto& e : expected) {
        const NavMapEntry& got = Entry(e.name);
        EXPECT_EQ(got.screen_x, e.x) << e.name;
        EXPECT_EQ(got.screen_y, e.y) << e.name;
        EXPECT_EQ(got.label_x, e.x - 1) << e.name;
        EXPECT_EQ(got.label_y, e.label_y) << e.name;
        EXPECT_EQ(got.icon, e.icon) << e.name;
        EXPECT_EQ(got.colour, e.colour) << e.name;
        EXPECT_EQ(got.nav, e.nav) << e.name;
    }
}

TEST_F(NblNavMap, ASingleNavPointKeepsAScaleOfOneAndItsLabelInTheBox) {
    Nav(0, 0, At(0, 0), "Home");
    aShipPosition[0] = At(0, 0);
    nbl_layout_nav_map(&layout_, &font_, 0);
    ASSERT_EQ(layout_.count, 1) << "the briefing map has no player";
    const NavMapEntry& e = Entry("Home");
    // Box (40, 20, 125 x 124) shifted by (54, 45): scale 10000 / 124 = 80.
    EXPECT_EQ(e.screen_x, 40 + 54 + 62 - 5000 / 80);
    EXPECT_EQ(e.screen_y, 20 + 62 + 45 - 5000 / 80);
    EXPECT_GE(e.label_x, 40 + 54 - 1);
    EXPECT_LE(e.label_x + nbl_text_width(&font_, e.name), 40 + 54 + 125);
}

// Fields come first, each at its nav point plus its ship's offset; labels of one band take
// the row, then the rows below and above in the order +1, -1, +2, -2, then the row again.
TEST_F(NblNavMap, FieldsAndCrowdedLabelsFollowTheNeighbourOrder) {
    std::vector<int16_t> refs;
    for (int16_t s = 0; s < 6; ++s) {
        aMissionShip[s].type = s % 2 ? TYPE_MINE_FIELD : TYPE_ASTEROID_FIELD;
        aMissionShip[s].offset = {0, 0, 0};
        refs.push_back(s);
    }
    aMissionShip[6].type = 0; // a ship, no field
    refs.push_back(6);
    MissionNav(0, 1, At(0, 0), refs);
    MissionNav(1, 0, At(0, 90000), {0}); // type 0 ends the fields
    Nav(0, 0, At(0, 5000), "Far");
    aShipPosition[0] = At(0, 0);
    nbl_layout_nav_map(&layout_, &font_, 1);
    ASSERT_EQ(layout_.count, 8);
    EXPECT_EQ(layout_.max_z, 5000) << "the field behind a type-0 nav point is not read";
    // Scale 15000 / 138 = 108; the fields sit at y 89, row 46 / 9 = 5.
    const int rows[] = {5, 6, 4, 7, 3, 5};
    for (int i = 0; i < 6; ++i) {
        const NavMapEntry& e = layout_.entries[i];
        EXPECT_STREQ(e.name, i % 2 ? "Mines" : "Asteroids");
        EXPECT_EQ(e.icon, i % 2 ? 4 : 3);
        EXPECT_EQ(e.colour, i % 2 ? 246 : 245);
        EXPECT_EQ(e.nav, -1);
        EXPECT_EQ(e.screen_y, 89);
        EXPECT_EQ(e.label_y, rows[i] * 9 + 43 + 8) << "label " << i;
    }
    EXPECT_EQ(Entry("Far").label_y, 51);
    EXPECT_EQ(Entry("Sector X").label_y, 5 * 9 + 51) << "every neighbour taken: its own row";
}

TEST_F(NblNavMap, ALabelAtTheRightEdgeEndsBeforeIt) {
    Nav(0, 0, At(0, 0), "West");
    Nav(1, 0, At(20000, 0), "Far Eastern Beacon");
    aShipPosition[0] = At(0, 0);
    nbl_layout_nav_map(&layout_, &font_, 1);
    const NavMapEntry& e = Entry("Far Eastern Beacon");
    const int width = nbl_text_width(&font_, e.name);
    ASSERT_GT(e.screen_x, 178 - width) << "the case needs a label that would run past";
    EXPECT_EQ(e.label_x, 178 - width - 1);
}

// A ship group's point follows its flying ship for the bounds, then is drawn where the mission
// placed the group, and keeps that position for the readouts; a gone group is not drawn but
// still widens the map; the briefing map's scale covers the player it does not show.
TEST_F(NblNavMap, ShipGroupsWriteTheirPositionBackAndGoneGroupsOnlyWiden) {
    Nav(0, 0, At(0, 0), "Start");
    Nav(1, 1, At(0, 0), "Patrol", 4);
    Nav(2, 2, At(-30000, 0), "Gone", 5);
    aMissionShip[4].offset = At(100, 200);
    aMissionShip[5].state = MISSION_SHIP_GONE;
    MissionNav(0, 1, At(1000, 1000), {4});
    aeObjectClass[3] = 12;
    asShipMissionShip[3] = 4;
    aShipPosition[3] = At(9000, -4000);
    aShipPosition[0] = At(0, 60000);
    nbl_layout_nav_map(&layout_, &font_, 0);
    ASSERT_EQ(layout_.count, 2);
    EXPECT_EQ(layout_.min_x, -30000) << "the gone group's point";
    EXPECT_EQ(layout_.max_x, 9000) << "the flying ship's place";
    EXPECT_EQ(layout_.min_z, -4000);
    EXPECT_EQ(layout_.max_z, 60000) << "the player, not drawn";
    const NavMapEntry& group = Entry("Patrol");
    EXPECT_EQ(group.position.x, 1100 * 256);
    EXPECT_EQ(group.position.z, 1200 * 256);
    EXPECT_EQ(group.icon, 1);
    EXPECT_EQ(group.colour, 250);
    EXPECT_EQ(aNavPoint[1].position.x, 1100 * 256) << "written back for the readouts";
}

// ---- The computer ----

const int16_t kEnemy = 3, kCarrier = 2, kWing = 1;

void Ship(int slot, int32_t side, int32_t type, int32_t cls, FixedVector at) {
    aeObjectClass[slot] = cls;
    aeObjectType[slot] = type;
    aeShipSide[slot] = side;
    aShipPosition[slot] = at;
    aeSpecialManeuver[slot] = 0;
}

bool TestPilot(int pilot, CommsPilot* out) {
    static const char* const kSigns[] = {"ACE", "BEE", "CAT", "DOG", "EEL", "FOX", "GNU", "HEN"};
    if (pilot < 0 || pilot > 7) return false;
    *out = CommsPilot{kSigns[pilot], "", 0};
    return true;
}

class NblComputerTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        nebulon_register_hooks();
        nbl_computer_set_last_page(0);
        pfnGetCommsPilot = TestPilot;
        nWingmanSlot = -1;
        nWingmanAskTimer = -1;
        acShipTarget[0] = -1;
        for (int s = 1; s < 10; ++s)
            aeObjectClass[s] = 0;
        font_ = Font();
    }
    void TearDown() override {
        pfnGetCommsPilot = nullptr;
        nbl_computer_set_last_page(0);
        GameStateTest::TearDown();
    }
    // The wingman in slot 1 (pilot 2), the carrier in slot 2, an enemy fighter in slot 3.
    void Wing() {
        Ship(kWing, 0, 0, 12, At(0, 30000));
        acShipPilot[kWing] = 2;
        nWingmanSlot = kWing;
        Ship(kCarrier, 0, TYPE_HOME_CARRIER, 13, At(0, -30000));
        Ship(kEnemy, 1, 1, 12, At(30000, 0));
        acShipTarget[0] = int8_t(kEnemy);
    }
    void Open() { nbl_computer_begin(&c_, 1000, 1, &font_); }
    int Key(int key, int shift = 0) {
        DemoEvent e;
        e.kind = DEMO_EVENT_KEY_DOWN;
        e.key = key;
        e.shift = shift;
        return nbl_computer_event(&c_, e);
    }
    int Up(int key) {
        DemoEvent e;
        e.kind = DEMO_EVENT_KEY_UP;
        e.key = key;
        return nbl_computer_event(&c_, e);
    }
    int Tap(int key) {
        const int down = Key(key);
        return down != NBL_COMPUTER_OPEN ? down : Up(key);
    }
    int Button(int kind, int x, int y) {
        DemoEvent e;
        e.kind = kind;
        e.button = 1;
        e.x = x;
        e.y = y;
        return nbl_computer_event(&c_, e);
    }
    int Click(int x, int y, int x2 = -1, int y2 = -1) {
        Button(DEMO_EVENT_BUTTON_DOWN, x, y);
        return Button(DEMO_EVENT_BUTTON_UP, x2 < 0 ? x : x2, y2 < 0 ? y : y2);
    }
    std::vector<int32_t> Rows(int recipient) {
        int32_t values[NBL_COMM_ROWS];
        char names[NBL_COMM_ROWS][NBL_COMM_NAME_BYTES];
        const int n = nbl_list_comm_rows(recipient, values, names);
        names_.clear();
        for (int i = 0; i < n; ++i)
            names_.push_back(names[i]);
        return std::vector<int32_t>(values, values + n);
    }
    NblFont font_;
    NblComputer c_;
    std::vector<std::string> names_;
};

TEST_F(NblComputerTest, RecipientsAreTheWingmanTheCarrierAndAnEnemyTarget) {
    EXPECT_TRUE(Rows(-1).empty()) << "no wingman, no friendly capital ship, no target";
    Wing();
    Ship(4, 0, 0, 12, At(0, 0)); // another fighter of the wing: not called
    Ship(5, 0, TYPE_HOME_CARRIER, 13, At(0, 0));
    aeSpecialManeuver[5] = SPECIAL_DYING;
    EXPECT_EQ(Rows(-1), (std::vector<int32_t>{kWing, kCarrier, kEnemy}));
    EXPECT_EQ(names_, (std::vector<std::string>{"CAT", aShipClass[TYPE_HOME_CARRIER].name,
                                                "ENEMY TARGET"}));
    acShipPilot[kWing] = 9; // no roster pilot: listed by class with the ships of the side
    EXPECT_EQ(Rows(-1), (std::vector<int32_t>{kWing, kCarrier, kEnemy}));
    EXPECT_EQ(names_[0], aShipClass[0].name);
}

TEST_F(NblComputerTest, OrdersDependOnTheRecipientAndTheWingsState) {
    Wing();
    const struct {
        const char* what;
        void (*arrange)();
        int recipient;
        std::vector<int32_t> orders;
    } cases[] = {
        {"wingman, no hostile near", [] {}, kWing, {9, 10, 3, 1, 0}},
        {"wingman on my wing, hostile near, in formation, silent",
         [] {
             aeObjectType[kWing] = 0;
             aeShipObjective[kWing] = 8;
             aShipPosition[kEnemy] = At(1000, 0);
             nWingmanAskTimer = 20;
             bRadioSilence = 1;
         },
         kWing,
         {7, 8, 11, 3, 1, 0}},
        {"carrier before landing", [] { acShipTarget[0] = -1; }, kCarrier, {12, 0}},
        {"carrier after landing",
         [] {
             acShipTarget[0] = -1;
             bLandingCleared = 1;
         },
         kCarrier,
         {0}},
        {"the enemy", [] {}, kEnemy, {4, 0}},
        {"a dying target is not attacked",
         [] { aeSpecialManeuver[kEnemy] = SPECIAL_DYING; },
         kCarrier,
         {12, 0}},
    };
    for (const auto& c : cases) {
        Wing();
        aeShipObjective[kWing] = 0;
        nWingmanAskTimer = -1;
        bRadioSilence = 0;
        bLandingCleared = 0;
        c.arrange();
        EXPECT_EQ(Rows(c.recipient), c.orders) << c.what;
    }
    EXPECT_EQ(names_.back(), "Never mind");
}

// The keys: arrows and Tab step or turn pages at once; the others act on their release, and
// only a release of the key pressed in the computer counts.
TEST_F(NblComputerTest, KeysTurnPagesStepAndActOnRelease) {
    Wing();
    Open();
    EXPECT_EQ(c_.page, 0);
    EXPECT_EQ(Key(DEMO_KEY_UP), NBL_COMPUTER_OPEN);
    EXPECT_EQ(c_.page, 0);
    for (int i = 0; i < 6; ++i)
        Key(DEMO_KEY_DOWN);
    EXPECT_EQ(c_.page, 4) << "the pages end at the eject page";
    Key(DEMO_KEY_UP);
    Key(DEMO_KEY_UP);
    Key(DEMO_KEY_UP);
    ASSERT_EQ(c_.page, 1);
    EXPECT_EQ(c_.count, 3);
    Key(DEMO_KEY_RIGHT);
    Key(DEMO_KEY_TAB);
    EXPECT_EQ(c_.row, 2);
    Key(DEMO_KEY_TAB, 1);
    EXPECT_EQ(c_.row, 1) << "Shift-Tab goes back in VID-COM";
    Key(DEMO_KEY_LEFT);
    Key(DEMO_KEY_LEFT);
    EXPECT_EQ(c_.row, 0) << "clamped to the list";
    EXPECT_EQ(Up(DEMO_KEY_ESCAPE), NBL_COMPUTER_OPEN) << "a key pressed before the computer";
    EXPECT_EQ(Up(DEMO_KEY_RETURN), NBL_COMPUTER_OPEN);
    // Digit 1 chooses the wingman on its release; Backspace returns to the recipients.
    EXPECT_EQ(Key('1'), NBL_COMPUTER_OPEN);
    EXPECT_EQ(c_.recipient, -1);
    EXPECT_EQ(Up('1'), NBL_COMPUTER_OPEN);
    EXPECT_EQ(c_.recipient, kWing);
    EXPECT_EQ(Key('9'), NBL_COMPUTER_OPEN) << "no ninth row";
    EXPECT_EQ(Up('9'), NBL_COMPUTER_OPEN);
    EXPECT_EQ(Tap(DEMO_KEY_BACKSPACE), NBL_COMPUTER_OPEN);
    EXPECT_EQ(c_.recipient, -1);
    // Changing the page forgets the pressed key.
    Key(DEMO_KEY_ESCAPE);
    Key(DEMO_KEY_DOWN);
    EXPECT_EQ(Up(DEMO_KEY_ESCAPE), NBL_COMPUTER_OPEN);
    EXPECT_EQ(Tap(DEMO_KEY_BACKSPACE), 0) << "Backspace outside VID-COM closes";
}

TEST_F(NblComputerTest, EveryClosingKeyClosesAndReturnCloseOnlyTheNavMap) {
    for (int key : {int(DEMO_KEY_ESCAPE), int(DEMO_KEY_SPACE), int('m')}) {
        Open();
        EXPECT_EQ(Tap(key), 0) << key;
    }
    Open();
    EXPECT_EQ(Tap(DEMO_KEY_KP_ENTER), 0) << "Enter on the nav map closes";
    nbl_computer_set_last_page(2);
    Open();
    EXPECT_EQ(Tap(DEMO_KEY_RETURN), NBL_COMPUTER_OPEN) << "nothing to activate on the guns";
}

// The step keys by page: +1 forward, -1 back, 0 nothing. The nav map steps its nav order,
// VID-COM its row, the gun and weapon pages their selection (which only goes forward).
TEST_F(NblComputerTest, StepKeysByPage) {
    nbl_swap_ship_classes();
    for (int i = 0; i < 4; ++i)
        Nav(i, 0, At(i * 9000, 0), "N");
    for (int i = 0; i < 4; ++i)
        acNavOrder[i] = uint8_t(i);
    acNavOrder[4] = NAV_ORDER_END;
    struct Press {
        int key, shift;
    };
    const Press keys[] = {
        {DEMO_KEY_RIGHT, 0}, {'n', 0}, {DEMO_KEY_LEFT, 0}, {DEMO_KEY_TAB, 0}, {DEMO_KEY_TAB, 1}};
    const int steps[4][5] = {
        {1, 1, -1, 1, -1}, // nav map
        {1, 0, -1, 1, -1}, // VID-COM
        {1, 0, 0, 1, 1},   // guns
        {1, 0, 0, 1, 1},   // weapons
    };
    for (int page = 0; page < 4; ++page)
        for (int k = 0; k < 5; ++k) {
            Wing();
            WeaponLoadout& l = aShipWeapons[0];
            l.count = 4;
            l.mounts[0] = {24, 0, 0};
            l.mounts[1] = {25, 1, 1};
            l.mounts[2] = {28, 2, 0};
            l.mounts[3] = {31, 3, 1};
            nSelectedGunClass = 24;
            nSelectedMissile = 2;
            SelectNavPoint(1);
            nbl_computer_set_last_page(page);
            Open();
            c_.row = 1;
            const int before[] = {cNavOrderPos, c_.row, int(nSelectedGunClass),
                                  int(nSelectedMissile)};
            Key(keys[k].key, keys[k].shift);
            const int after[] = {cNavOrderPos, c_.row, int(nSelectedGunClass),
                                 int(nSelectedMissile)};
            const int expected = steps[page][k];
            for (int i = 0; i < 4; ++i) {
                if (i != page) {
                    EXPECT_EQ(after[i], before[i]) << "page " << page << " key " << k;
                } else if (page < 2) {
                    EXPECT_EQ(after[i] - before[i], expected) << "page " << page << " key " << k;
                } else {
                    EXPECT_EQ(after[i] != before[i], expected != 0)
                        << "page " << page << " key " << k;
                }
            }
        }
    nbl_restore_ship_classes();
}

// Each tab's band, edges included, turns to its page; the gaps and the column's sides do not.
TEST_F(NblComputerTest, TabBandsEdgesIncluded) {
    const struct {
        int x, y, page; // -1: stays
    } clicks[] = {{262, 65, 0},   {296, 82, 0},   {279, 83, -1}, {279, 87, -1},  {279, 88, 1},
                  {279, 105, 1},  {279, 106, 2},  {279, 123, 2}, {279, 124, -1}, {279, 125, 3},
                  {279, 142, 3},  {279, 150, -1}, {279, 155, 4}, {279, 172, 4},  {279, 173, -1},
                  {261, 100, -1}, {297, 100, -1}};
    for (const auto& c : clicks) {
        const int start = c.page == 3 ? 0 : 3;
        nbl_computer_set_last_page(start);
        Open();
        Click(c.x, c.y);
        EXPECT_EQ(c_.page, c.page == -1 ? start : c.page) << c.x << "," << c.y;
    }
}

TEST_F(NblComputerTest, SendingAnOrderSpeaksItSendsItAndCloses) {
    Wing();
    nbl_computer_set_last_page(1);
    Open();
    standin_log_begin();
    EXPECT_EQ(Tap(DEMO_KEY_RETURN), NBL_COMPUTER_OPEN);
    ASSERT_EQ(c_.recipient, kWing);
    EXPECT_EQ(c_.row, 0);
    ASSERT_EQ(c_.values[0], 9); // "Form on my wing"
    EXPECT_EQ(Tap(DEMO_KEY_RETURN), 0);
    standin_log_end();
    EXPECT_EQ(aeShipObjective[kWing], 8) << "the order reached the wingman";
    const std::vector<std::string> calls = standin_log_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "nbl_play_player_comm_line"), calls.end());
    nbl_computer_end(&c_);
    EXPECT_EQ(nbl_computer_last_page(), 1);
}

TEST_F(NblComputerTest, PointerClicksCountWhenPressAndReleaseAgree) {
    Wing();
    Open();
    EXPECT_EQ(Click(270, 70, 270, 95), NBL_COMPUTER_OPEN);
    EXPECT_EQ(c_.page, 0) << "pressed on one tab, released on another";
    Click(270, 95);
    EXPECT_EQ(c_.page, 1);
    // Motion over a row selects it; a press and release on it chooses the recipient.
    DemoEvent motion;
    motion.kind = DEMO_EVENT_POINTER_MOTION;
    motion.x = 100;
    motion.y = 115;
    nbl_computer_event(&c_, motion);
    EXPECT_EQ(c_.row, 2);
    EXPECT_EQ(Click(100, 103, 100, 115), NBL_COMPUTER_OPEN);
    EXPECT_EQ(c_.recipient, -1) << "released on another row";
    Click(100, 103);
    EXPECT_EQ(c_.recipient, kCarrier);
    // A press before the recipient was chosen does not count after it.
    Button(DEMO_EVENT_BUTTON_DOWN, 270, 160);
    Tap(DEMO_KEY_BACKSPACE);
    Button(DEMO_EVENT_BUTTON_UP, 270, 160);
    EXPECT_EQ(c_.page, 1);
    Click(270, 160);
    EXPECT_EQ(c_.page, 4);
    nbl_computer_end(&c_);
    Open();
    EXPECT_EQ(c_.page, 4) << "reopens on the page it was left on";
}

TEST_F(NblComputerTest, AClickOnANavPointMakesItCurrent) {
    AlphaAndBravo(At(5000, 5000), 0);
    Open();
    const NavMapEntry* bravo = EntryOfNav(c_.nav, 1);
    ASSERT_NE(bravo, nullptr);
    const NavMapEntry& e = *bravo;
    Click(e.screen_x, e.screen_y, e.screen_x + 40, e.screen_y + 40);
    EXPECT_EQ(cCurrentNavPoint, 0) << "released away from the point";
    Click(e.screen_x - 3, e.screen_y - 3, e.screen_x + 11, e.screen_y + 11);
    EXPECT_EQ(cCurrentNavPoint, 1) << "pressed and released on the icon's corners";
    SelectNavPoint(0);
    Click(e.label_x, e.label_y - 9, e.label_x + 2, e.label_y + 1);
    EXPECT_EQ(cCurrentNavPoint, 1) << "pressed and released on its label";
}

// The nav order: stepping skips positions whose points are skipped and wraps both ways; a
// choice of a point that is never accepted keeps the order position.
TEST_F(NblComputerTest, NavSelectionWalksTheOrderAndKeepsItWhenNoneIsAccepted) {
    for (int i = 0; i < 4; ++i)
        Nav(i, 0, At(i * 1000, 0), "N");
    aNavPoint[2].name = ".hidden";
    const uint8_t order[] = {3, 2, 1, 0};
    for (int i = 0; i < 4; ++i)
        acNavOrder[i] = order[i];
    acNavOrder[4] = NAV_ORDER_END;
    SelectNavPoint(0);
    ASSERT_EQ(cCurrentNavPoint, 3);
    nbl_select_nav(1, -1);
    EXPECT_EQ(cCurrentNavPoint, 1) << "the order's second point is skipped";
    nbl_select_nav(-1, -1);
    EXPECT_EQ(cCurrentNavPoint, 3);
    nbl_select_nav(-1, -1);
    EXPECT_EQ(cCurrentNavPoint, 0) << "wraps to the end";
    EXPECT_EQ(cNavOrderPos, 3);
    nbl_select_nav(1, 2);
    EXPECT_EQ(cCurrentNavPoint, 0);
    EXPECT_EQ(cNavOrderPos, 3) << "the skipped point is refused, the position kept";
    nbl_select_nav(1, 1);
    EXPECT_EQ(cCurrentNavPoint, 1);
}

// 50 ms a tick, at most 250 ms a pass, nothing while unfocused; every fifth tick the handle
// moves toward 14 on the eject page (then rocks 13, 14) and back toward 0 elsewhere.
TEST_F(NblComputerTest, TheAnimationClockRunsOnFocusedTime) {
    nbl_computer_set_last_page(4);
    Open();
    const struct {
        uint32_t now;
        int tick, frame;
    } passes[] = {
        {1049, 0, 0}, {1050, 1, 0}, {1250, 5, 1}, {5000, 10, 2}, // 3750 ms count as 250
    };
    for (const auto& p : passes) {
        nbl_computer_clock(&c_, p.now);
        EXPECT_EQ(c_.tick, p.tick) << p.now;
        EXPECT_EQ(c_.eject_frame, p.frame) << p.now;
    }
    DemoEvent lost;
    lost.kind = DEMO_EVENT_FOCUS_LOST;
    Key(DEMO_KEY_ESCAPE);
    nbl_computer_event(&c_, lost);
    nbl_computer_clock(&c_, 5200);
    EXPECT_EQ(c_.tick, 10) << "no time passes without focus";
    EXPECT_EQ(Up(DEMO_KEY_ESCAPE), NBL_COMPUTER_OPEN) << "the pressed key was forgotten";
    DemoEvent gained;
    gained.kind = DEMO_EVENT_FOCUS_GAINED;
    nbl_computer_event(&c_, gained);
    uint32_t now = 5200;
    std::vector<int> frames;
    for (int i = 0; i < 16; ++i) {
        now += 250;
        nbl_computer_clock(&c_, now);
        frames.push_back(c_.eject_frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 13, 14, 13, 14}));
    Key(DEMO_KEY_UP);
    nbl_computer_clock(&c_, now + 250);
    EXPECT_EQ(c_.eject_frame, 13) << "off the eject page the handle goes back";
}

// The handle: a wrecked ejector does nothing, a sound one ejects (the flight ends with the
// ejection) and a damaged one ejects or jams on the game's draw.
TEST_F(NblComputerTest, TheEjectPageEjectsUnlessTheEjectorIsWrecked) {
    nbl_computer_set_last_page(4);
    acPlayerComponentDamage[7] = 4;
    Open();
    EXPECT_EQ(Click(270, 185), NBL_COMPUTER_OPEN);
    EXPECT_EQ(nArcadeState, 0);
    acPlayerComponentDamage[7] = 0;
    EXPECT_EQ(Click(250, 185), NBL_COMPUTER_OPEN) << "beside the handle";
    EXPECT_EQ(Click(270, 185), 0);
    EXPECT_EQ(nArcadeState, ARCADE_EJECTED);
    EXPECT_EQ(nbl_flight_over(), 1);
    nbl_computer_end(&c_);
    EXPECT_EQ(nbl_computer_last_page(), 4);
    for (int damage : {2, 3}) {
        int ejected = 0, jammed = 0;
        for (uint32_t seed = 1; seed <= 16; ++seed) {
            nArcadeState = 0;
            acPlayerComponentDamage[7] = int8_t(damage);
            StartSimRandom(seed);
            const int16_t draw = RandomUpTo(int16_t(damage - 1));
            StartSimRandom(seed);
            Open();
            standin_log_begin();
            ASSERT_EQ(Tap(DEMO_KEY_RETURN), 0);
            standin_log_end();
            if (draw == 0) {
                ++ejected;
                EXPECT_EQ(nArcadeState, ARCADE_EJECTED);
            } else {
                ++jammed;
                EXPECT_EQ(nArcadeState, 0);
                EXPECT_EQ(standin_log_calls(), std::vector<std::string>{"nbl_play_sound 25"});
            }
        }
        EXPECT_GT(ejected, 0) << damage;
        EXPECT_GT(jammed, 0) << damage;
    }
}

// While the demo runs the game's autopilot check is the demo's.
TEST_F(NblComputerTest, TheAutopilotCheckGivesTheDemosReasons) {
    events_set_demo_hook([] { return 1; });
    const struct {
        const char* what;
        void (*arrange)();
        int allowed;
        const char* message;
    } cases[] = {
        {"no nav points", [] { cNavPointCount = 0; }, 0, nullptr},
        {"far", [] {}, 1, nullptr},
        {"near", [] { aNavPoint[0].position = At(0, 7000); }, 0, "Already Near"},
        {"enemy", [] { Ship(kEnemy, 1, 1, 12, At(0, 1000)); }, 0, "Enemy Near"},
    };
    for (const auto& c : cases) {
        cNavPointCount = 0;
        Nav(0, 0, At(0, 20000), "Far");
        cCurrentNavPoint = 0;
        aeObjectClass[0] = 12;
        aShipPosition[0] = At(0, 0);
        aeObjectClass[kEnemy] = 0;
        c.arrange();
        standin_log_begin();
        EXPECT_EQ(CanEngageAutopilot(1), c.allowed) << c.what;
        standin_log_end();
        std::vector<std::string> posted;
        for (const std::string& call : standin_log_calls())
            if (call.rfind("nbl_post_message ", 0) == 0) posted.push_back(call.substr(17));
        EXPECT_EQ(posted,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.what;
        standin_log_begin();
        CanEngageAutopilot(0);
        standin_log_end();
        for (const std::string& call : standin_log_calls())
            EXPECT_NE(call.rfind("nbl_post_message", 0), 0u) << "posted without a report";
    }
    nebulon_register_hooks();
}

// The sample folder's pieces drawn by SDL's software renderer over a surface the test reads.
class NblComputerArtTest : public NblComputerTest {
  protected:
    void SetUp() override {
        NblComputerTest::SetUp();
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        sdl_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(sdl_, nullptr) << SDL_GetError();
        renderer_ = reinterpret_cast<NblRenderer*>(sdl_);
    }
    void TearDown() override {
        nbl_computer_free(&art_);
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
        in_.reset();
        NblComputerTest::TearDown();
    }
    int Load(int ship_type) {
        return nbl_computer_load(renderer_, "NebulonDemo.rsrc", ship_type, &art_);
    }
    std::vector<uint32_t> Frame() {
        EXPECT_EQ(nbl_computer_draw(renderer_, &art_, &c_), 0) << sdl_error_text();
        std::vector<uint32_t> out(320 * 240);
        EXPECT_EQ(SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), 1280),
                  0);
        return out;
    }
    uint32_t Colour(int index) {
        const uint8_t* c = &art_.palette.rgba[index * 4];
        return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    // The box around every pixel that differs between two frames (w 0: none).
    static NblRect Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int l = 320, t = 240, r = -1, bottom = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (a[size_t(y * 320 + x)] != b[size_t(y * 320 + x)]) {
                    l = std::min(l, x);
                    t = std::min(t, y);
                    r = std::max(r, x);
                    bottom = std::max(bottom, y);
                }
        return r < 0 ? NblRect{} : NblRect{l, t, r - l + 1, bottom - t + 1};
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    NblRenderer* renderer_ = nullptr;
    NblComputerArt art_;
};

TEST_F(NblComputerArtTest, LoadsTheShipsSilhouetteAndRefusesShipsItHasNone) {
    ASSERT_EQ(Load(9), 0) << sdl_error_text();
    EXPECT_EQ(art_.silhouette.rect.y, 5) << "type 9 shows the silhouette of type 5";
    EXPECT_NE(art_.eject[14].texture, nullptr);
    EXPECT_NE(art_.weapons[9].pixels, nullptr);
    nbl_computer_free(&art_);
    EXPECT_EQ(Load(6), -1);
    EXPECT_STREQ(sdl_error_text(), "Unsupported NBL computer ship silhouette");
    std::filesystem::remove(dir_ / "demo/CMFs/ComputerInflight.CMF");
    EXPECT_EQ(Load(0), -1);
    EXPECT_NE(std::string(sdl_error_text()).find("ComputerInflight.CMF"), std::string::npos)
        << sdl_error_text();
}

// The current nav point's icon blinks; nothing else of the map changes with the tick.
TEST_F(NblComputerArtTest, TheCurrentNavPointBlinks) {
    AlphaAndBravo(At(6000, 4000), 1);
    ASSERT_EQ(Load(0), 0) << sdl_error_text();
    nbl_computer_begin(&c_, 1000, 1, &art_.large);
    const std::vector<uint32_t> shown = Frame();
    c_.tick = 3;
    const std::vector<uint32_t> hidden = Frame();
    const NavMapEntry* bravo = EntryOfNav(c_.nav, 1);
    ASSERT_NE(bravo, nullptr);
    const NblRect box = Changed(shown, hidden);
    ASSERT_GT(box.w, 0) << "the icon blinked";
    EXPECT_GE(box.x, bravo->screen_x - 3);
    EXPECT_GE(box.y, bravo->screen_y - 3);
    EXPECT_LE(box.x + box.w, bravo->screen_x + 12);
    EXPECT_LE(box.y + box.h, bravo->screen_y + 12);
    // The square's corner in the unvisited colour while shown (tick % 6 <= 2).
    const size_t corner = size_t((bravo->screen_y + 1) * 320 + bravo->screen_x + 1);
    EXPECT_EQ(shown[corner], Colour(249));
    EXPECT_NE(hidden[corner], Colour(249));
}

TEST_F(NblComputerArtTest, AnEmptyRecipientListShowsNone) {
    ASSERT_EQ(Load(0), 0) << sdl_error_text();
    nbl_computer_set_last_page(1);
    nbl_computer_begin(&c_, 1000, 1, &art_.large);
    ASSERT_EQ(c_.count, 0);
    EXPECT_EQ(c_.row, -1);
    const std::vector<uint32_t> f = Frame();
    int none = 0;
    for (int y = 90; y <= 102; ++y)
        for (int x = 41; x < 100; ++x)
            none += f[size_t(y * 320 + x)] == Colour(176);
    EXPECT_GT(none, 0) << "\" NONE\" in the unselected rows' colour";
}

// The selected gun's picture blinks; a mount on a hard point past the silhouette's table is
// listed without a picture, told once, instead of ending the demo.
TEST_F(NblComputerArtTest, TheGunPageBlinksTheSelectedGunAndSkipsUnknownHardPoints) {
    ASSERT_EQ(Load(0), 0) << sdl_error_text();
    WeaponLoadout& l = aShipWeapons[0];
    l.count = 3;
    l.mounts[0] = {24, 0, 0};
    l.mounts[1] = {25, 1, 1};
    l.mounts[2] = {26, 50, 1};
    nbl_computer_set_last_page(2);
    nbl_computer_begin(&c_, 1000, 1, &art_.large);
    testing::internal::CaptureStderr();
    c_.tick = 10;
    const std::vector<uint32_t> shown = Frame();
    c_.tick = 0;
    const std::vector<uint32_t> hidden = Frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "computer: no picture for weapon class 26 on hard point 50\n");
    const NblRect box = Changed(shown, hidden);
    ASSERT_GT(box.w, 0);
    const NblHardPoint& hp = kNblHardPoints[0];
    EXPECT_LE(std::abs(box.x + box.w / 2 - hp.x), 2) << box.x << " " << box.w;
    EXPECT_LE(std::abs(box.y + box.h / 2 - hp.y), 2) << box.y << " " << box.h;
    EXPECT_EQ(shown[size_t(hp.y * 320 + hp.x)], Colour(60)) << "drawn while tick % 20 > 9";
    EXPECT_NE(hidden[size_t(hp.y * 320 + hp.x)], Colour(60));
    l.count = 11;
    EXPECT_EQ(nbl_computer_draw(renderer_, &art_, &c_), -1);
    EXPECT_STREQ(sdl_error_text(), "Invalid NBL computer loadout count");
}

// The modal loop over the demo window on the test clock, fed by the scripted input driver.
class NblComputerWindow : public NblComputerArtTest {
  protected:
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        NblComputerArtTest::SetUp();
        ASSERT_EQ(demo_window_open("computer test"), 0) << sdl_error_text();
        demo_window_set_focus_for_test(1);
        context_.renderer = nbl_window_renderer();
        context_.fork_path = "NebulonDemo.rsrc";
        nbl_demo_set_context_for_test(&context_);
        demo_window_set_grab(0);
        pointer_shown_ = demo_window_show_pointer(0);
    }
    void TearDown() override {
        autoscript_stop();
        nbl_demo_set_context_for_test(nullptr);
        demo_window_set_focus_for_test(-1);
        demo_window_show_pointer(pointer_shown_);
        demo_window_close();
        NblComputerArtTest::TearDown();
        ResetClockState();
    }
    // Runs the computer over the script: its result, with what it asked of the sound.
    int Run(const char* script) {
        if (script) {
            EXPECT_EQ(autoscript_load(script), 1);
        }
        standin_log_begin();
        const int result = nbl_computer_run();
        standin_log_end();
        for (const std::string& call : standin_log_calls())
            if (call.rfind("nbl_audio_pause", 0) == 0) sound_.push_back(call);
        return result;
    }
    NblDemoContext context_;
    int pointer_shown_ = 1;
    std::vector<std::string> sound_;
};

// Down to the eject page, then Return: the pilot ejects, the flight is over, and what follows
// it is the ejection's (the end scene, then the campaign's tally of an ejection).
TEST_F(NblComputerWindow, EjectingFromTheComputerEndsTheFlightWithTheEjection) {
    const DemoWindowCounts before = demo_window_counts();
    const uint32_t start = demo_window_ticks_ms();
    EXPECT_EQ(Run("100 key Down\n100 key Down\n100 key Down\n100 key Down\n300 key Return"), 0)
        << sdl_error_text();
    EXPECT_GE(demo_window_ticks_ms() - start, 850u) << "the loop ran on the test clock";
    EXPECT_GT(demo_window_counts().presented - before.presented, 20);
    EXPECT_EQ(nArcadeState, ARCADE_EJECTED);
    EXPECT_EQ(nbl_flight_over(), 1);
    EXPECT_EQ(nbl_computer_last_page(), 4);
    EXPECT_EQ(demo_window_show_pointer(-1), 0) << "hidden again, as before";
    nbl_reset_pilots(); // the demo's roster, which the campaign's tally credits
    // The ejection's scene is tested apart: here it runs its course at once.
    nbl_end_scene_set_run_for_test([](int) { return 0; });
    EXPECT_EQ(nbl_after_flight(), 0);
    nbl_end_scene_set_run_for_test(nullptr);
    EXPECT_EQ(nEjectionCount, 1);
    EXPECT_EQ(nArcadeState, 0);
}

TEST_F(NblComputerWindow, AQuitEndsTheDemoAndAMissingPieceFailsWithItsText) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(Run(nullptr), 2);
    EXPECT_EQ(sound_, (std::vector<std::string>{"nbl_audio_pause 1", "nbl_audio_pause 0"}));
    aeObjectType[0] = 7;
    EXPECT_EQ(Run(nullptr), -1);
    EXPECT_STREQ(sdl_error_text(), "Unsupported NBL computer ship silhouette")
        << "kept through the clean-up";
}

// The demo on the sample folder, films left out (each skipped with a line) so the flight starts
// soon after the splash, the carrier visits too; the composed output dumped every 100 ms when
// `dumps` is given.
ProgramRun RunComputerDemo(const TempDir& dir, const std::string& script,
                           const std::string& dumps) {
    std::string error;
    EXPECT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    for (const std::string& film : sample_nbl_film_names())
        std::filesystem::remove(dir / ("demo/Movies/" + film + ".dcMov"));
    ScriptedRun run;
    run.script = script;
    if (!dumps.empty()) {
        run.dump_ms = 100;
        run.dump_kinds = "out";
        run.dump_dir = dumps;
        std::filesystem::create_directories(run.dump_dir);
    }
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1"};
    run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");   // one flight, whatever the machine
    return RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
}

// The real program on the sample folder and the test clock: M in flight opens the computer on
// the nav map, Down turns to VID-COM, the guns, the weapons and the handle, and Return there
// ejects the pilot, which ends the flight. The composed output's dumps show each page's tab
// lit in turn.
TEST(NblComputerEndToEnd, TheComputerShowsItsPagesAndEjectsThePilot) {
    TempDir dir;
    // Return starts the game from the title, then the computer opens in the flight; Escape
    // skips the ejection's scene that follows.
    const std::string dumps = dir / "dumps";
    const ProgramRun r = RunComputerDemo(
        dir,
        "100 key Return;1200 key m;150 key Down;150 key Down;150 key Down;150 key Down;"
        "150 key Return;300 key Escape",
        dumps);
    ASSERT_FALSE(r.timed_out) << r.errors;
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("steps (arcade state 2)"), std::string::npos) << r.errors;

    const auto clut = sample_nbl_computer_clut();
    NblPalette palette;
    ASSERT_EQ(nbl_clut_from_bytes(clut.bytes.data(), clut.bytes.size(), clut.id, "clut", &palette),
              0);
    auto rgb = [&](int k) {
        return uint32_t(palette.rgba[4 * k]) << 16 | uint32_t(palette.rgba[4 * k + 1]) << 8 |
               palette.rgba[4 * k + 2];
    };
    const int tops[] = {65, 88, 106, 125, 155};
    std::vector<int> pages; // the lit tab of each computer picture, repeats folded
    for (const BmpImage& b : ReadFrameDumps(dumps, "out-")) {
        const int f = b.width / DEMO_WINDOW_WIDTH;
        ASSERT_GE(f, 1);
        auto at = [&](int x, int y) { return b.argb_at(x * f + f / 2, y * f + f / 2) & 0xFFFFFF; };
        int lit = -1;
        for (int p = 0; p < 5; ++p)
            if (at(262, tops[p]) == rgb(129)) lit = p;
        if (lit == -1) continue; // a flight picture
        if (pages.empty() || pages.back() != lit) pages.push_back(lit);
        if (lit == 2) {
            EXPECT_EQ(at(141, 130), rgb(52)) << "the silhouette's hull on the guns page";
        }
    }
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A computer left open when the script has no more keys quits the program, as every other screen
// of the demo does, rather than waiting for a pilot who never comes.
TEST(NblComputerEndToEnd, AComputerLeftOpenQuitsWhenNoInputCanCome) {
    TempDir dir;
    const ProgramRun r = RunComputerDemo(dir, "100 key Return;1200 key m;150 key Down", "");
    ASSERT_FALSE(r.timed_out) << r.errors;
    ExpectCleanExit(r);
    ExpectInOrder(r.errors,
                  {"NBL demo: flight loop\n", "NBL computer: no input can come; quitting.\n"});
}

TEST(NblComputerTables, OrderTextsAndHardPoints) {
    EXPECT_STREQ(nbl_radio_order_text(12), "Request Landing");
    EXPECT_STREQ(nbl_radio_order_text(5), "");
    EXPECT_STREQ(nbl_radio_order_text(13), "");
    EXPECT_STREQ(nbl_mission_order_text(9), "Rendezvous");
    EXPECT_STREQ(nbl_mission_order_text(7), "err");
    EXPECT_STREQ(nbl_mission_order_text(11), "");
    EXPECT_STREQ(nbl_mission_order_text(-1), "");
    EXPECT_EQ(kNblHardPoints[30].x, 149);
    EXPECT_EQ(kNblHardPoints[39].y, 116);
    EXPECT_EQ(kNblHardPoints[31].scale, 256);
}

} // namespace
