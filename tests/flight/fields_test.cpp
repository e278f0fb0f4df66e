#include "audio/audio_services.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "tests/flight/combat_fixture.h"

namespace {

constexpr int32_t UNIT = 256;

// The player at the origin facing +z, in the front view of cockpit 0, inside a field of radius
// 5000 whose centre lies 3050 units ahead, so that every spawn point the angles allow is inside.
class FieldTest : public CombatTest {
  protected:
    void SetUp() override {
        CombatTest::SetUp();
        PutShip(0, 0, 0, Units(0, 0, 0), 13);
        eViewMode = VIEW_FRONT;
        cCockpitType = 0;
        nDrawnFrames = 0;
        AddMissionField(TYPE_ASTEROID_FIELD, Units(0, 0, 3050), 5000, 12);
        pCurrentField = &aMissionField[0];
    }
    void TearDown() override {
        ClearField();
        CombatTest::TearDown();
    }
    static int Occupied() {
        int n = 0;
        for (uint8_t entry : acFieldObjectSlot)
            if (entry != 255) ++n;
        return n;
    }
};

TEST_F(FieldTest, AFieldIsEnteredWithinItsRadiusPlus4300AndLeftBeyond) {
    ClearField();
    sMissionFieldCount = 0;
    AddMissionField(TYPE_MINE_FIELD, Units(0, 0, 10000), 2000, 5);
    struct Case {
        int32_t z;
        bool inside;
    };
    // 6300 units from the centre is the edge, still inside.
    for (const Case& c :
         {Case{3699, false}, Case{3700, true}, Case{16300, true}, Case{16301, false}}) {
        SCOPED_TRACE(c.z);
        aShipPosition[0] = Units(0, 0, c.z);
        CheckFieldEntry();
        EXPECT_EQ(pCurrentField != nullptr, c.inside);
        ClearField();
    }
    // Once in, it is left only beyond the edge, and every object goes with it.
    aShipPosition[0] = Units(0, 0, 5000);
    CheckFieldEntry();
    ASSERT_EQ(pCurrentField, &aMissionField[0]);
    aShipPosition[0] = Units(0, 0, 16301);
    CheckFieldEntry();
    EXPECT_EQ(pCurrentField, nullptr);
    EXPECT_EQ(Occupied(), 0);
    EXPECT_EQ(sFieldObjectCount, 0);
    // The intro flight is never entered or left here.
    bIntroFieldFlight = 1;
    aShipPosition[0] = Units(0, 0, 10000);
    CheckFieldEntry();
    EXPECT_EQ(pCurrentField, nullptr);
}

TEST_F(FieldTest, EnteringMakesAtMostThreeObjectsInEntriesOneToThree) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Reset(seed);
        PutShip(0, 0, 0, Units(0, 0, 0), 13);
        EnterField(0);
        SCOPED_TRACE(seed);
        EXPECT_EQ(acFieldObjectSlot[0], 255);
        for (int entry = 4; entry < FIELD_OBJECT_SLOTS; ++entry)
            EXPECT_EQ(acFieldObjectSlot[entry], 255);
        EXPECT_LE(Occupied(), 3);
        EXPECT_EQ(sFieldObjectCount, Occupied());
        for (int entry = 1; entry <= 3; ++entry) {
            const int slot = acFieldObjectSlot[entry];
            if (slot == 255) continue;
            EXPECT_EQ(aeObjectClass[slot], CLASS_ASTEROID);
            EXPECT_EQ(acObjectOwner[slot], -1);
            EXPECT_EQ(asObjectCounter[slot], 0);
        }
    }
}

TEST_F(FieldTest, ClearFieldLeavesEveryEntryEmptyAndTheCountAtZeroEvenTwice) {
    EnterField(0);
    ClearField();
    ClearField();
    EXPECT_EQ(pCurrentField, nullptr);
    EXPECT_EQ(Occupied(), 0);
    EXPECT_EQ(sFieldObjectCount, 0);
}

// The empty entry -1 is also the mark of the sounds placed at no slot.
TEST_F(FieldTest, RemovingTheEmptyEntryOnlyLowersTheCount) {
    anSlotSoundPlaying[-1] = 1;
    InitObjectSlot(12, 34, -1);
    anSlotSoundPlaying[12] = 1;
    sFieldObjectCount = 2;
    RemoveFieldObject(-1);
    EXPECT_EQ(anSlotSoundPlaying[-1], 1);
    EXPECT_EQ(sFieldObjectCount, 1);
    RemoveFieldObject(12);
    EXPECT_EQ(anSlotSoundPlaying[12], 0);
    EXPECT_EQ(aeObjectClass[12], CLASS_FREE);
    EXPECT_EQ(sFieldObjectCount, 0);
    RemoveFieldObject(-1);
    EXPECT_EQ(sFieldObjectCount, 0) << "never below 0";
    anSlotSoundPlaying[-1] = 0;
}

TEST_F(FieldTest, WithAllTwentyEntriesTakenNothingIsMadeAtAnySpeed) {
    for (int entry = 0; entry < FIELD_OBJECT_SLOTS; ++entry) {
        InitObjectSlot(10 + entry, 34, -1);
        aShipPosition[10 + entry] = Units(0, 0, 500); // in range, so the service keeps them
        acFieldObjectSlot[entry] = uint8_t(10 + entry);
    }
    aShipVelocity[0] = Units(0, 0, 300);
    const uint32_t before = GetSimRandomState();
    for (int call = 0; call < 40; ++call) {
        ++nDrawnFrames;
        UpdateField();
    }
    EXPECT_EQ(CountClass(CLASS_ASTEROID), FIELD_OBJECT_SLOTS);
    EXPECT_EQ(GetSimRandomState(), before) << "not even the chance is drawn";
}

TEST_F(FieldTest, AtSpeedEveryCallMakesAnObjectWhenTheSpawnPointServes) {
    aShipVelocity[0] = Units(0, 0, 186);
    // In the outside view only diagonal directions intercept; with the field all around, every
    // point 3050 ahead is inside it.
    int made = 0;
    for (int call = 0; call < 10; ++call) {
        const int before = Occupied();
        ++nDrawnFrames;
        UpdateField();
        made += Occupied() - before;
    }
    EXPECT_EQ(made, 10);
}

// A free entry is filled when RandomUpTo(215) < the player's speed + 30: for a seed whose draw is
// d, a speed of d - 30 makes nothing and d - 29 makes one object.
TEST_F(FieldTest, TheSpawnDrawMustFallBelowTheSpeedPlusThirty) {
    int seeds = 0;
    for (uint32_t seed = 1; seed < 200 && seeds < 3; ++seed) {
        StartSimRandom(seed);
        const int draw = RandomUpTo(215);
        if (draw < 30) continue;
        ++seeds;
        for (int made : {0, 1}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " draw " + std::to_string(draw) +
                         " speed " + std::to_string(draw - 30 + made));
            ClearField();
            Reset(seed);
            PutShip(0, 0, 0, Units(0, 0, 0), 13);
            aShipVelocity[0] = Units(0, 0, draw - 30 + made);
            pCurrentField = &aMissionField[0];
            ++nDrawnFrames;
            UpdateField();
            EXPECT_EQ(sFieldPlayerSpeed, draw - 30 + made);
            EXPECT_EQ(Occupied(), made);
        }
    }
    EXPECT_EQ(seeds, 3);
}

// Each entry is looked at on its own drawn frame of every 20: an object out of range goes then,
// and not before.
TEST_F(FieldTest, AnEntryIsServicedOnlyOnItsOwnFrameOfTwenty) {
    aShipVelocity[0] = Units(0, 0, 0);
    InitObjectSlot(20, 34, -1);
    aShipPosition[20] = Units(0, 0, 9000); // out of range
    acFieldObjectSlot[7] = 20;
    for (uint16_t frame = 0; frame < 40; ++frame) {
        nDrawnFrames = uint16_t(20 * 100 + frame);
        ServiceFieldObject(20, 7);
        if (frame < 7) {
            ASSERT_EQ(aeObjectClass[20], CLASS_ASTEROID) << frame;
        } else {
            EXPECT_EQ(aeObjectClass[20], CLASS_FREE);
            EXPECT_EQ(acFieldObjectSlot[7], 255);
            break;
        }
    }
}

// In co-op the step counter paces the service; past 32767 it must still come round to every
// entry.
TEST_F(FieldTest, TheStepCounterPacesEveryEntryPastItsWrap) {
    nDrawnFrames = 5;
    for (int step = 40000; step < 40020; ++step) {
        nSpaceFrame = int16_t(uint16_t(step));
        EXPECT_EQ(FieldServiceClock(1) % FIELD_SERVICE_PERIOD, step % 20) << step;
        EXPECT_EQ(FieldServiceClock(0), 5);
    }
}

TEST_F(FieldTest, FieldObjectRangeShrinksOffScreenWithThePlayersSpeed) {
    struct Case {
        int16_t speed;
        bool on_screen;
        int32_t z;
        bool in_range;
    };
    const Case cases[] = {
        {0, false, 4300, true},   {0, false, 4301, false},  {20, false, 3100, true},
        {20, false, 3101, false}, {40, false, 3101, false}, {10, false, 3700, true},
        {10, false, 3701, false}, {40, true, 4300, true},   {40, true, 4301, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.on_screen << " " << c.z);
        InitObjectSlot(20, 34, -1);
        aShipPosition[20] = Units(0, 0, c.z);
        asObjectScreenX[20] = c.on_screen ? 0 : OFF_SCREEN;
        sFieldPlayerSpeed = c.speed;
        EXPECT_EQ(FieldObjectInRange(20), c.in_range ? 1 : 0);
    }
}

TEST_F(FieldTest, MineGridCutsTowardZero) {
    struct Case {
        int32_t raw, snapped;
    };
    for (const Case& c : {Case{-250, -200}, Case{250, 200}, Case{-199, 0}, Case{199, 0},
                          Case{400, 400}, Case{-400, -400}, Case{0, 0}, Case{-1000001, -1000000}})
        EXPECT_EQ(SnapToMineGrid(c.raw), c.snapped) << c.raw;
}

TEST_F(FieldTest, NewMinesMoveAtTwoOnTheGridAndStandStillWithAnEnemyNear) {
    aMissionField[0].type = TYPE_MINE_FIELD;
    for (bool enemy : {false, true}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            Reset(seed);
            PutShip(0, 0, 0, Units(0, 0, 0), 13);
            if (enemy) PutShip(3, 9, 1, Units(0, 15000, 0));
            SCOPED_TRACE(testing::Message() << "enemy " << enemy << " seed " << seed);
            InitFieldObject(20, Units(-17, 30, 3050), 0);
            EXPECT_EQ(aeObjectType[20], ROW_FIELD_MINE);
            const FixedVector& p = aShipPosition[20];
            EXPECT_EQ(p.x % 200, 0);
            EXPECT_EQ(p.y % 200, 0);
            EXPECT_EQ(p.z % 200, 0);
            // 2 units along a unit axis a hair short of 1.0.
            if (enemy)
                EXPECT_EQ(ShipSpeedUnits(20), 0);
            else
                EXPECT_NEAR(ShipSpeedUnits(20), 2, 1);
            EXPECT_EQ(acObjectArmDelay[20], 0);
        }
    }
}

TEST_F(FieldTest, NewAsteroidsStandStillWhileAnEnemyIsWithin16000) {
    struct Case {
        int32_t enemy_z;
        int side;
        bool still;
    };
    for (const Case& c : {Case{16000, 1, true}, Case{16001, 1, false}, Case{100, 0, false}}) {
        SCOPED_TRACE(c.enemy_z);
        int moving = 0;
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            Reset(seed);
            PutShip(0, 0, 0, Units(0, 0, 0), 13);
            PutShip(4, 9, c.side, Units(0, 0, c.enemy_z));
            InitFieldObject(20, Units(0, 0, 3050), 1); // an intercept always moves
            if (ShipSpeedUnits(20) > 0) ++moving;
        }
        EXPECT_EQ(moving, c.still ? 0 : 10);
    }
}

// An intercepting asteroid heads for where the player will be.
TEST_F(FieldTest, AnInterceptHeadsForThePlayersPlaceAhead) {
    aShipVelocity[0] = Units(0, 0, 25);
    InitFieldObject(20, Units(1000, 0, 3050), 1);
    const FixedVector& v = aShipVelocity[20];
    EXPECT_LT(v.x, 0) << "toward the player's line";
    EXPECT_GT(ShipSpeedUnits(20), 15);
    EXPECT_EQ(aShipPosition[20].x, 1000 * UNIT) << "not pushed back";
}

// An intercept aims where the player will be in base + RandomUpTo(15) steps, the base by cockpit
// type; at speed 25 nothing is taken off. The player flies 100 units a step along +z and the
// asteroid starts 6000 units to its right, where one step more or less turns its aim.
TEST_F(FieldTest, AnInterceptLeadsThePlayerByItsCockpitsBaseSteps) {
    struct Case {
        int8_t cockpit;
        int base;
    };
    const Case cases[] = {{0, 56}, {1, 52}, {2, 75}, {3, 73}, {4, 65}, {-1, 65}};
    const FixedVector start = Units(6000, 0, 0);
    // The heading of an object at the start aimed at the player's place `lead` steps ahead.
    auto aim_after = [&](int lead) {
        ResetShipOrientation(21);
        aShipPosition[21] = start;
        AimShipAt(21, Units(0, 0, 100 * lead));
        return aShipForwardVector[21];
    };
    auto same = [](const FixedVector& a, const FixedVector& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    for (const Case& c : cases) {
        for (uint32_t seed : {3u, 11u}) {
            SCOPED_TRACE("cockpit " + std::to_string(c.cockpit) + " seed " + std::to_string(seed));
            StartSimRandom(seed);
            RandomUpTo(5); // the asteroid's row
            const int lead = c.base + RandomUpTo(15);
            Reset(seed);
            PutShip(0, 0, 0, Units(0, 0, 0), 13);
            aShipVelocity[0] = Units(0, 0, 100);
            sFieldPlayerSpeed = 25;
            cCockpitType = c.cockpit;
            InitFieldObject(20, start, 1);
            const FixedVector heading = aShipForwardVector[20];
            EXPECT_TRUE(same(heading, aim_after(lead)));
            EXPECT_FALSE(same(heading, aim_after(lead - 1)));
            EXPECT_FALSE(same(heading, aim_after(lead + 1)));
        }
    }
}

TEST_F(FieldTest, OutsideTheFrontViewNoStraightAheadInterceptIsMade) {
    eViewMode = 1;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Reset(seed);
        PutShip(0, 0, 0, Units(0, 0, 0), 13);
        FixedVector point;
        int ahead = -1;
        PickFieldSpawnPoint(point, ahead);
        if (!ahead) continue;
        // Diagonal only: 6..19 degrees off in both angles (the point is 3050 ahead).
        const int32_t off_x = AbsOf(point.x) / UNIT, off_y = AbsOf(point.y) / UNIT;
        EXPECT_GE(off_x, 3050 * 5 / 100) << seed;
        EXPECT_GE(off_y, 3050 * 5 / 100) << seed;
    }
}

TEST_F(FieldTest, AHomingMineAimsAtThePlayerTwentyStepsAheadOnceAtMost) {
    aMissionField[0].type = TYPE_MINE_FIELD;
    aShipVelocity[0] = Units(0, 0, 30);
    struct Case {
        bool on_screen;
        uint16_t distance;
        int16_t speed;
        bool homes;
    };
    for (const Case& c :
         {Case{true, 1501, 2, true}, Case{true, 1500, 2, false}, Case{false, 3000, 2, false},
          Case{true, 3000, 20, false}, Case{true, 3000, 19, true}}) {
        SCOPED_TRACE(testing::Message() << c.on_screen << " " << c.distance << " " << c.speed);
        InitObjectSlot(20, ROW_FIELD_MINE, -1);
        aShipPosition[20] = Units(0, 0, 1600);
        aShipVelocity[20] = Units(c.speed, 0, 0);
        asObjectScreenX[20] = c.on_screen ? 0 : OFF_SCREEN;
        anObjectDistance[20] = c.distance;
        nDrawnFrames = 3;
        ServiceFieldObject(20, 3);
        if (!c.homes) {
            EXPECT_EQ(aShipVelocity[20].x, c.speed * UNIT);
            EXPECT_EQ(aShipVelocity[20].z, 0);
            continue;
        }
        // The player will be at z 600 in 20 steps: the mine turns to it and gains 20.
        EXPECT_LT(aShipVelocity[20].z, -19 * UNIT);
        EXPECT_GT(ShipSpeedUnits(20), 19);
    }
}

TEST_F(FieldTest, IsObjectVisibleTestsTheSpriteAgainstTheViewsClip) {
    InitObjectSlot(20, 34, -1);
    apObjectArt[20] = nullptr; // without art the centre point decides
    sViewCentreX = 100;
    sViewCentreY = 50;
    frameViewport.left = 0;
    frameViewport.top = 0;
    frameViewport.right = 199;
    frameViewport.bottom = 99;
    struct Case {
        int16_t x, y;
        int16_t visible;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{99, 49, 1}, Case{100, 0, 0}, Case{0, -51, 0},
                          Case{OFF_SCREEN, 0, 0}}) {
        asObjectScreenX[20] = c.x;
        asObjectScreenY[20] = c.y;
        EXPECT_EQ(IsObjectVisible(20), c.visible) << c.x << "," << c.y;
    }
}

TEST_F(FieldTest, AChipFliesOffAtTheAsteroidsSpeedPlusUpToFive) {
    struct Case {
        int32_t asteroid_speed;
    };
    for (const Case& c : {Case{0}, Case{12}}) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            Reset(seed);
            InitObjectSlot(20, 34, -1);
            aShipPosition[20] = Units(500, 0, 0);
            aShipVelocity[20] = Units(0, 0, c.asteroid_speed);
            SpawnAsteroidPiece(20, aShipVelocity[20]);
            const int chip = 10; // the first free slot
            SCOPED_TRACE(testing::Message() << c.asteroid_speed << " seed " << seed);
            ASSERT_EQ(aeObjectType[chip], ROW_ASTEROID_CHIP);
            EXPECT_EQ(acObjectOwner[chip], 20);
            EXPECT_EQ(asObjectCounter[chip], 40);
            const int16_t speed = ShipSpeedUnits(chip);
            EXPECT_GE(speed, c.asteroid_speed - 1);
            EXPECT_LE(speed, c.asteroid_speed + 5);
            EXPECT_NE(VecLength(aShipForwardVector[chip]), 0) << "it keeps its axes";
        }
    }
}

TEST_F(FieldTest, NoFreeSlotMakesNoObjectNorChip) {
    FillObjectSlots();
    EXPECT_EQ(SpawnFieldObject(), -1);
    InitObjectSlot(20, 34, -1);
    const int pieces = CountClass(6);
    SpawnAsteroidPiece(20, Units(0, 0, 5));
    EXPECT_EQ(CountClass(6), pieces);
}

TEST_F(FieldTest, TheIntroFlightCarriesTheFieldWithTheCamera) {
    bIntroFieldFlight = 1;
    aShipPosition[CAMERA_SLOT] = Units(100, 200, 300);
    ResetShipOrientation(CAMERA_SLOT);
    UpdateField();
    EXPECT_EQ(sFieldPlayerSpeed, 100);
    EXPECT_EQ(ShipSpeedUnits(0), 100);
    EXPECT_TRUE(VecEqual(aMissionField[0].centre, Units(100, 200, 300)));
    EXPECT_TRUE(VecEqual(aShipPosition[0], Units(100, 200, 300)));
}

} // namespace
