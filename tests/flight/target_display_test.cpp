// The damage report on the left VDU (its count, its cycle through the damaged components and the
// mark on the outline) and the target page on the right VDU (heading, name, range, shield arcs
// and armour silhouettes), drawn on the sample cockpit.
#include "tests/flight/vdu_fixture.h"

#include "flight/comms.h"
#include "flight/flight_loop.h"
#include "flight/target_display.h"
#include "tests/flight/ship_placement.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/shape_writer.h"

#include <array>
#include <cstring>

namespace {

constexpr int MARK_HOT = 2; // the sample marks' hot spot, their marker pixel at the top-left

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line;
    return out;
}

std::string NoBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

// A shape in a tagged heap block, as the packet loaders hand them over.
uint8_t* ShapeBlock(const std::vector<ShapePicture>& frames) {
    const Bytes bytes = WriteShape(frames);
    auto* block = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

class DamageReport : public VduTest {
  protected:
    void SetUp() override {
        VduTest::SetUp();
        std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
        nDrawnFrames = 1;
    }
    // 1 when the component's mark is on the page.
    static bool MarkShown(int component) {
        const int x = leftVduViewport.left + kDamageMarkOffset[component][0] - MARK_HOT;
        const int y = leftVduViewport.top + 16 + kDamageMarkOffset[component][1] - MARK_HOT;
        return Pixel(x, y) == sample_weapon_frame_marker(21 + component);
    }
    // The component whose mark shows, -1 none.
    static int ShownComponent() {
        for (int c = 0; c < PLAYER_COMPONENTS; ++c)
            if (MarkShown(c)) return c;
        return -1;
    }
    static void OpenPage() {
        SetVduMode(0, VDU_MODE_DAMAGE);
        UpdateVdus();
    }
};

// One damaged component: the line under the page has a blank for the plural, the page opens
// with a blank phase, and the component shows for 50 updates out of every 52.
TEST_F(DamageReport, OneDamagedComponentShowsFiftyUpdatesInFiftyTwo) {
    acPlayerComponentDamage[COMPONENT_POWER_PLANT] = 2;
    OpenPage();
    EXPECT_STREQ(szLeftVduText, "1 Unit  Damaged");
    EXPECT_EQ(aVduMessage[0].blinks, -1);

    std::vector<int> shown_at;
    for (int update = 1; update <= 110; ++update) {
        UpdateVdus();
        if (MarkShown(COMPONENT_POWER_PLANT)) shown_at.push_back(update);
    }
    std::vector<int> expected;
    for (int update = 3; update <= 52; ++update)
        expected.push_back(update);
    for (int update = 55; update <= 104; ++update)
        expected.push_back(update);
    expected.push_back(107);
    expected.push_back(108);
    expected.push_back(109);
    expected.push_back(110);
    EXPECT_EQ(shown_at, expected);
}

// The cycle takes the damaged components in turn, from the one after the last shown; the
// shown line names the component and its level; the page's key moves on at once.
TEST_F(DamageReport, TheCycleNamesEachDamagedComponentInTurnAndTheKeySkipsAhead) {
    acPlayerComponentDamage[COMPONENT_SHIELD_GENERATOR] = 1;
    acPlayerComponentDamage[COMPONENT_EJECTOR] = 3;
    OpenPage();
    EXPECT_STREQ(szLeftVduText, "2 Units Damaged");

    std::vector<int> order;
    std::string ejector_line;
    for (int update = 0; update < 160; ++update) {
        GlyphLines glyphs;
        UpdateVdus();
        const int c = ShownComponent();
        if (c >= 0 && (order.empty() || order.back() != c)) {
            order.push_back(c);
            if (c == COMPONENT_EJECTOR) ejector_line = Joined(glyphs.Lines());
        }
    }
    EXPECT_EQ(order, (std::vector<int>{COMPONENT_SHIELD_GENERATOR, COMPONENT_EJECTOR,
                                       COMPONENT_SHIELD_GENERATOR, COMPONENT_EJECTOR}));
    EXPECT_EQ(ejector_line.rfind(NoBlanks(kComponentName[COMPONENT_EJECTOR]) + "Damage:Heavy", 0),
              0u)
        << ejector_line;

    // The key sets the timer to 0: the next component is up within the blank phase.
    while (ShownComponent() != COMPONENT_SHIELD_GENERATOR)
        UpdateVdus();
    UpdateVdus();
    SelectVduMode(0, VDU_MODE_DAMAGE);
    int updates = 0;
    while (ShownComponent() != COMPONENT_EJECTOR && updates < 60) {
        UpdateVdus();
        ++updates;
    }
    EXPECT_EQ(updates, 3) << "a blank of two updates, then the next component";
}

// A hit on another component repaints the page with the new count; repairs down to none leave
// the "no damage" text.
TEST_F(DamageReport, ANewCountRepaintsThePage) {
    acPlayerComponentDamage[COMPONENT_ION_DRIVE] = 1;
    OpenPage();
    for (int update = 0; update < 5; ++update)
        UpdateVdus();
    ASSERT_EQ(ShownComponent(), COMPONENT_ION_DRIVE);

    acPlayerComponentDamage[COMPONENT_REPAIR] = 1;
    UpdateVdus(); // the count changed: the page is marked for painting
    UpdateVdus(); // and painted
    EXPECT_STREQ(szLeftVduText, "2 Units Damaged");
    EXPECT_EQ(ShownComponent(), -1) << "a fresh page starts blank";

    std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
    std::string printed;
    {
        GlyphLines glyphs;
        UpdateVdus();
        UpdateVdus();
        printed = Joined(glyphs.Lines());
    }
    EXPECT_EQ(printed.rfind("DAMAGEREPORTNOINTERNALDAMAGE", 0), 0u) << printed;
    EXPECT_EQ(ShownComponent(), -1);
}

// ---- The target page ----

constexpr int TARGET = 2;
constexpr int ARC_COLOUR = 200;        // + frame
constexpr int SILHOUETTE_COLOUR = 210; // + frame
constexpr int ARC_DY = -30;            // the test arcs' pixels lie above the picture's place

class TargetPage : public VduTest {
  protected:
    void SetUp() override {
        VduTest::SetUp();
        std::memcpy(classes_, kShipClassTable, sizeof classes_);
        row_ = FindEnemyFighterRow();
        ASSERT_GE(row_, 0);
        ShipClass& cls = classes_[row_];
        cls.shield_front = cls.shield_rear = 60;
        for (int16_t& a : cls.armor)
            a = 40;
        aShipClass = classes_;

        // Arc frame f: one pixel at (f, ARC_DY) from the place; silhouette frames 0 and 1 cover
        // the whole picture, frame 2 (the outline) is one pixel at the place.
        std::vector<ShapePicture> arcs;
        for (int f = 0; f < 6; ++f) {
            ShapePicture p = MakeShapePicture(8, 1, 0, -ARC_DY);
            p.pixels[size_t(f)] = uint8_t(ARC_COLOUR + f);
            arcs.push_back(p);
        }
        saved_arcs_ = pTargetArt;
        pTargetArt = ShapeBlock(arcs);
        std::vector<ShapePicture> silhouette;
        for (int f = 0; f < 2; ++f)
            silhouette.push_back(
                MakeShapePicture(120, 120, 60, 60, uint8_t(SILHOUETTE_COLOUR + f)));
        silhouette.push_back(MakeShapePicture(1, 1, 0, 0, uint8_t(SILHOUETTE_COLOUR + 2)));
        saved_silhouette_ = apShipClassTargetArt[row_];
        apShipClassTargetArt[row_] = ShapeBlock(silhouette);

        PlaceObject(TARGET, {.setup = Placement::ROW, .row = row_, .position = Units(0, 0, 900)});
        aeShipSide[TARGET] = aeShipSide[0] + 1;
        aeSpecialManeuver[TARGET] = -1;
        asObjectScreenX[TARGET] = 10;
        asObjectScreenY[TARGET] = 0;
        anObjectDistance[TARGET] = 900;
        acShipTarget[0] = TARGET;
        SetShields(60, 60);
        SetArmour({40, 40, 40, 40});
        nDrawnFrames = 1; // not a multiple of 8: the page repaints only when its target changes
        bTargetLocked = 0;
        nLockTimer = -1;
        UpdateVdus(); // the pages the cockpit opens with
    }
    void TearDown() override {
        FreeAndClear(&pTargetArt);
        pTargetArt = saved_arcs_;
        FreeAndClear(&apShipClassTargetArt[row_]);
        apShipClassTargetArt[row_] = saved_silhouette_;
        aShipClass = kShipClassTable;
        VduTest::TearDown();
    }

    static int FindEnemyFighterRow() {
        for (int row = 4; row < SHIP_CLASS_ROWS; ++row)
            if (kShipClassTable[row].object_class == CLASS_FIGHTER && kShipClassTable[row].name)
                return row;
        return -1;
    }
    static void SetShields(int front, int rear) {
        aasShipShield[TARGET][0] = int16_t(front);
        aasShipShield[TARGET][1] = int16_t(rear);
    }
    static void SetArmour(std::array<int, 4> armour) {
        for (int f = 0; f < 4; ++f)
            aasShipArmor[TARGET][f] = int16_t(armour[size_t(f)]);
    }
    // Opens the page and runs one more update (which prints the range); the glyphs printed.
    static std::vector<std::string> ShowPage() {
        GlyphLines glyphs;
        SetVduMode(1, VDU_MODE_TARGET);
        UpdateVdus();
        UpdateVdus();
        return glyphs.Lines();
    }
    static int PlaceX() { return rightVduViewport.left + 37; }
    static int PlaceY() { return rightVduViewport.top + 38; }
    // The arc frames drawn, in frame order.
    static std::vector<int> ArcFrames() {
        std::vector<int> frames;
        for (int f = 0; f < 6; ++f)
            if (Pixel(PlaceX() + f, PlaceY() + ARC_DY) == ARC_COLOUR + f) frames.push_back(f);
        return frames;
    }
    // The silhouette frame seen inside each armour facing's rectangle (-1: none).
    static std::array<int, 4> FacingFrames() {
        std::array<int, 4> frames{};
        for (int f = 0; f < 4; ++f) {
            const int16_t* r = kTargetFacingRect[f];
            const int x = rightVduViewport.left + (r[0] + r[2]) / 2;
            const int y = rightVduViewport.top + (r[1] + r[3]) / 2;
            const int colour = Pixel(x, y) - SILHOUETTE_COLOUR;
            frames[size_t(f)] = colour == 0 || colour == 1 ? colour : -1;
        }
        return frames;
    }

    ShipClass classes_[SHIP_CLASS_ROWS];
    int row_ = -1;
    uint8_t* saved_arcs_ = nullptr;
    uint8_t* saved_silhouette_ = nullptr;
};

TEST_F(TargetPage, HeadingNameAndRangeByLockDistanceAndScreen) {
    struct Case {
        const char* name;
        int locked;
        uint16_t distance;
        bool on_screen;
        const char* heading;
        const char* range;
        bool picture;
    };
    const Case cases[] = {
        {"near", 0, 900, true, "AUTOTARGETTING", "900m", true},
        {"locked", 1, 12345, true, "LOCKEDTARGET", "12345m", true},
        {"at the limit", 0, 30000, true, "AUTOTARGETTING", "30000m", true},
        {"beyond it", 0, 30001, true, "AUTOTARGETTING", "TOOFAR", true},
        {"off screen", 0, 900, false, "AUTOTARGETTING", "-----m", false},
    };
    for (const Case& c : cases) {
        SetVduMode(1, VDU_MODE_NAV_COMPUTER);
        UpdateVdus();
        bTargetLocked = int16_t(c.locked);
        anObjectDistance[TARGET] = c.distance;
        asObjectScreenX[TARGET] = c.on_screen ? 10 : OFF_SCREEN;
        const std::vector<std::string> lines = ShowPage();
        ASSERT_GE(lines.size(), 3u) << c.name << ": " << testing::PrintToString(lines);
        EXPECT_EQ(lines[0], c.heading) << c.name;
        EXPECT_EQ(lines[1], "Target:" + NoBlanks(ShipSpeakerName(TARGET))) << c.name;
        EXPECT_EQ(lines[2], std::string("Range:") + c.range) << c.name;
        EXPECT_EQ(Pixel(PlaceX(), PlaceY()) == SILHOUETTE_COLOUR + 2, c.picture) << c.name;
        EXPECT_EQ(cShownTarget, c.on_screen ? TARGET : -1) << c.name;
    }
}

// Arcs by the shield against its class maximum (half or more the full arc, none when empty),
// facings damaged at half their armour or less; a class with no shields or armour shows no arc
// and intact facings.
TEST_F(TargetPage, ArcsAndFacingsFollowTheShieldsAndArmourAgainstTheClassMaxima) {
    struct Case {
        const char* name;
        int front, rear, front_max, rear_max;
        std::array<int, 4> armour, armour_max;
        std::vector<int> arcs;
        std::array<int, 4> facings;
    };
    const Case cases[] = {
        {"full", 60, 60, 60, 60, {40, 40, 40, 40}, {40, 40, 40, 40}, {0, 1}, {0, 0, 0, 0}},
        {"half shields, half armour",
         30,
         30,
         60,
         60,
         {20, 21, 20, 40},
         {40, 40, 40, 40},
         {0, 1},
         {1, 0, 1, 0}},
        {"weaker shields", 20, 10, 60, 60, {0, 40, 40, 40}, {40, 40, 40, 40}, {3, 4}, {1, 0, 0, 0}},
        {"empty shields", 0, 0, 60, 60, {40, 40, 40, 40}, {40, 40, 40, 40}, {}, {0, 0, 0, 0}},
        {"a class without shields or armour",
         5,
         5,
         0,
         0,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         {},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ShipClass& cls = classes_[row_];
        cls.shield_front = int16_t(c.front_max);
        cls.shield_rear = int16_t(c.rear_max);
        for (int f = 0; f < 4; ++f)
            cls.armor[f] = int16_t(c.armour_max[size_t(f)]);
        SetShields(c.front, c.rear);
        SetArmour(c.armour);
        SetVduMode(1, VDU_MODE_NAV_COMPUTER);
        UpdateVdus();
        ShowPage();
        EXPECT_EQ(ArcFrames(), c.arcs) << c.name;
        EXPECT_EQ(FacingFrames(), c.facings) << c.name;
        EXPECT_EQ(Pixel(PlaceX(), PlaceY()), SILHOUETTE_COLOUR + 2) << c.name << ": the outline";
    }
}

// Without a target the page says so; a target out of action or not a ship is dropped.
TEST_F(TargetPage, NoTargetReadsNoneAndADeadOrNonShipTargetIsDropped) {
    acShipTarget[0] = -1;
    std::vector<std::string> lines = ShowPage();
    EXPECT_EQ(lines, (std::vector<std::string>{"AUTOTARGETTING", "Target:None"}));
    EXPECT_EQ(cShownTarget, -1);

    acShipTarget[0] = TARGET;
    ShowPage();
    ASSERT_EQ(cShownTarget, TARGET);
    aeSpecialManeuver[TARGET] = 9;
    UpdateVdus();
    EXPECT_EQ(acShipTarget[0], -1) << "out of action";
    EXPECT_EQ(aeVduDrawnMode[1], 0) << "the page is painted anew";
    UpdateVdus();
    EXPECT_EQ(cShownTarget, -1);

    aeSpecialManeuver[TARGET] = -1;
    aeObjectClass[TARGET] = CLASS_MISSILE;
    acShipTarget[0] = TARGET;
    UpdateVdus();
    EXPECT_EQ(acShipTarget[0], -1) << "a missile is no ship";
}

// The strip of the lock message is blanked once after a lost lock; a new lock's flag clears
// once the lock holds.
TEST_F(TargetPage, TheLockFlagsAreServedOnce) {
    ShowPage();
    const Viewport& v = rightVduViewport;
    FillViewportRect(&v, v.left, v.bottom - 6, v.right, v.bottom, 9);
    nLockTimer = 5;
    bLockLostRedraw = 1;
    UpdateVdus();
    EXPECT_EQ(bLockLostRedraw, 0);
    EXPECT_EQ(Pixel(v.left + 3, v.bottom - 3), 0);

    nLockTimer = 0;
    bLockJustMade = 1;
    UpdateVdus();
    EXPECT_EQ(bLockJustMade, 0);
}

} // namespace
