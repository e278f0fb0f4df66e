// Engine flares from the art files: the flare table's reader, the class lists a loaded art file
// fills, and a drawn frame of the sample art in which a moving ship shows its glow at the tail.
#include "engine/viewport.h"
#include "flight/projection.h"
#include "flight/ship_upkeep.h"
#include "flight/views.h"
#include "platform/byte_order.h"
#include "tests/flight/mission_fixture.h"
#include "tests/flight/ship_placement.h"
#include "tests/flight/space_view_frame.h"
#include "tests/support/game_state_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions and speeds are held in 1/256 of a unit, so a plain number of units is multiplied by U
// before it is stored.
constexpr int32_t U = 256;
constexpr int VUZEDA = 0;
constexpr int MISSILE_ART = 29;

// Builds a raw entry of little-endian 16-bit words. The cast through int16_t keeps negatives in
// two's complement, so -1 becomes the bytes FF FF.
Bytes Words(std::initializer_list<int> words) {
    Bytes out;
    for (int w : words)
        put_le16(out, uint16_t(int16_t(w)));
    return out;
}

using FlareTable = GameStateTest;

TEST_F(FlareTable, RefusesWhatDoesNotHold) {
    struct Case {
        const char* name;
        Bytes entry;
        const char* why; // null: read
        size_t frames;
    };
    // An entry starts with one byte offset per frame, and the first offset doubles as the table's
    // size: 4 means two 2-byte offsets. In the first case frame 0's six words fill bytes 4 to 15
    // with the end mark -1 at 16, and frame 1's offset 18 points straight at another -1, an empty
    // list. The refused cases break these rules: an odd size, an offset beyond the entry or back
    // inside the table, a list with no end mark.
    const Case cases[] = {
        {"two frames", Words({4, 18, 1, 100, 20, 90, -5, 6, -1, -1}), nullptr, 2},
        {"one empty list", Words({2, -1}), nullptr, 1},
        {"empty", Bytes{}, "too short", 0},
        {"odd table", Words({3, -1}), "a table of 3", 0},
        {"table past the end", Words({8, -1}), "a table of 8", 0},
        {"list outside", Words({4, 40, -1}), "frame 1", 0},
        {"list inside the table", Words({4, 2, -1}), "frame 1", 0},
        {"unended", Words({2, 1, 100, 20, 90, -5, 6}), "unended", 0},
        {"flare cut off", Words({2, 1, 100, 20}), "cut off", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<FlareEntry>> frames;
        char why[160] = "";
        const int read = ReadFlareTable(c.entry.data(), c.entry.size(), &frames, why, sizeof why);
        EXPECT_EQ(read, c.why ? 0 : 1) << c.name << ": " << why;
        if (c.why) {
            EXPECT_NE(std::strstr(why, c.why), nullptr) << c.name << ": " << why;
        } else {
            EXPECT_EQ(frames.size(), c.frames) << c.name;
        }
    }
    std::vector<std::vector<FlareEntry>> frames;
    const Bytes two = Words({4, 18, 1, 100, 20, 90, -5, 6, -1, -1});
    // A caller with no use for the reason may pass null and 0, as here with an entry that reads.
    ASSERT_EQ(ReadFlareTable(two.data(), two.size(), &frames, nullptr, 0), 1);
    ASSERT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[0][0].kind, 1);
    EXPECT_EQ(frames[0][0].depth, 20);
    EXPECT_EQ(frames[0][0].x, -5);
    EXPECT_TRUE(frames[1].empty());
}

// A flare's size loses 0 to 32 at random, and 32 more while the engine is cold.
TEST_F(FlareTable, ColdEnginesDrawSmallerFlares) {
    // One flare of kind 0 and size 200, the second word, then the end mark. It is static because
    // the class table below keeps only a pointer.
    static const int16_t kList[] = {0, 200, 0, 0, 0, 0, FLARE_LIST_END};
    static const int16_t* const kFrames[] = {kList};
    struct Case {
        int8_t heat;
        int lo, hi;
    };
    // With heat 2 the size 200 loses 0 to 32 and stays within 168 to 200; with heat 0 it loses 32
    // more and falls within 136 to 168.
    for (const Case& c : {Case{2, 200 - 32, 200}, Case{0, 200 - 64, 200 - 32}}) {
        apShipClassFlareList[VUZEDA] = kFrames;
        asShipClassFlareFrames[VUZEDA] = 1;
        // Both start outside the sizes expected here, so the first run replaces them.
        int smallest = 1000, largest = 0;
        for (int run = 0; run < 60; ++run) {
            ClearAllObjectSlots();
            PlaceObject(1, {.setup = Placement::GAME, .row = VUZEDA, .speed = 20 * U});
            aeSpecialManeuver[1] = -1;
            acShipEngineHeat[1] = c.heat;
            asObjectScreenX[1] = 0;
            asObjectSpriteFrame[1] = 0;
            PlaceEngineFlares();
            // The slots were cleared at the start of the run, so the one flare takes the first
            // slot of its range.
            const int size = asObjectDrawSize[FIRST_OTHER_SLOT];
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
        }
        EXPECT_GE(smallest, c.lo) << int(c.heat);
        EXPECT_LE(largest, c.hi) << int(c.heat);
        // A constant size could pass the two bounds above; a spread of more than half the 32 shows
        // that the loss really varies.
        EXPECT_GT(largest - smallest, 16) << int(c.heat) << ": the sizes spread";
        // The class tables are global, so a later test would find this list under the Vuzeda if it
        // were left there.
        ClearAllObjectSlots();
        apShipClassFlareList[VUZEDA] = nullptr;
        asShipClassFlareFrames[VUZEDA] = 0;
    }
}

// Puts sample art for the fighter and the shared missile into the mission folder, then loads it
// with the game's own loaders, so the files must be written before LoadSpaceArt and LoadShipArt
// run. Containers are numbered 22 plus the type, here 22 and 51.
class EngineFlares : public MissionFolder {
  protected:
    void SetUp() override {
        MissionFolder::SetUp();
        PutFlightSceneArt();
        for (int type : {VUZEDA, MISSILE_ART}) {
            PacketWriter art;
            ASSERT_TRUE(sample_flight_ship_art(type, &art, nullptr));
            PutContainer(22 + type, "SHIP" + std::to_string(type) + ".VGA", art);
        }
        // -1 is no ship type, so nothing an earlier test left in these global slots counts as
        // loaded.
        for (ShipArtSlot& slot : aShipArtSlot)
            slot.type = -1;
        LoadSpaceArt();
        LoadShipArt(VUZEDA, 0);
    }
};

// Loading a fighter's art fills its class's flare lists from entry 2, one per sprite frame; the
// missiles that fly with the shared missile art take its lists; freeing the art clears them.
TEST_F(EngineFlares, LoadedArtFillsTheClassLists) {
    const auto written = sample_flare_lists(false);
    ASSERT_NE(apShipClassFlareList[VUZEDA], nullptr);
    ASSERT_EQ(asShipClassFlareFrames[VUZEDA], SAMPLE_FIGHTER_FRAMES);
    for (int f = 0; f < SAMPLE_FIGHTER_FRAMES; ++f) {
        const int16_t* list = apShipClassFlareList[VUZEDA][f];
        const SampleFlare& w = written[size_t(f)][0];
        EXPECT_EQ(list[0], w.kind) << f;
        EXPECT_EQ(list[1], w.size) << f;
        EXPECT_EQ(list[2], w.depth) << f;
        EXPECT_EQ(list[4], w.x) << f;
        EXPECT_EQ(list[5], w.y) << f;
        // The end mark right after the first entry shows that each frame holds exactly one flare.
        EXPECT_EQ(list[FLARE_ENTRY_WORDS], FLARE_LIST_END) << f;
    }
    ASSERT_EQ(asShipClassFlareFrames[MISSILE_ART], SAMPLE_MISSILE_FRAMES);
    // Pointers are compared, not contents: the rows share one set of lists, so freeing the art has
    // to clear all four rows.
    for (int row : {28, 30, 31}) {
        EXPECT_EQ(apShipClassFlareList[row], apShipClassFlareList[MISSILE_ART]) << row;
        EXPECT_EQ(asShipClassFlareFrames[row], SAMPLE_MISSILE_FRAMES) << row;
    }
    FreeShipArt(0);
    EXPECT_EQ(apShipClassFlareList[VUZEDA], nullptr);
    EXPECT_EQ(asShipClassFlareFrames[VUZEDA], 0);
    FreeSpaceArt();
    for (int row : {28, 29, 30, 31})
        EXPECT_EQ(apShipClassFlareList[row], nullptr) << row;
}

// A frame drawn with the sample art: a Vuzeda side on, nose to the right, shows the flares'
// blue glow left of its centre (at its tail) while it moves, and none while it stands still.
class EngineFlareFrame : public EngineFlares {
  protected:
    // The camera stands at the origin with its axes reset, so a ship placed along +z is straight
    // ahead of it.
    void SetUp() override {
        EngineFlares::SetUp();
        ASSERT_TRUE(view_.Open(kWidth, kHeight, kSpace));
        nNavMarkerSlot = -1;
        ResetShipOrientation(CAMERA_SLOT);
        aShipPosition[CAMERA_SLOT] = {0, 0, 0};
        asObjectRadius[CAMERA_SLOT] = 1;
        BuildSpriteViewTable();
    }
    // The view was opened last and is closed first, before the base fixture is torn down.
    void TearDown() override {
        view_.Close();
        EngineFlares::TearDown();
    }
    // Blue pixels (the flare art's ramp) left and right of a column.
    void CountGlow(int column, int* left, int* right) const {
        *left = *right = 0;
        // A pixel in the given column itself counts as right; left takes only those strictly
        // before it.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int p = ReadPixel(&frameViewport, x, y);
                if (p < kGlowFirst || p > kGlowFirst + 15) continue;
                (x < column ? *left : *right) += 1;
            }
    }

    static constexpr int kWidth = 160, kHeight = 100;
    // Colour 0 lies outside the ramp of 176 to 191 that CountGlow looks for, so the cleared
    // background adds nothing.
    static constexpr uint8_t kSpace = 0;
    static constexpr int kGlowFirst = 16 * 11; // the blue ramp of the flare art
    SpaceViewFrame view_;
};

TEST_F(EngineFlareFrame, MovingShipGlowsAtItsTail) {
    struct Case {
        const char* name;
        int32_t speed_units;
        int8_t heat;
        bool glows;
    };
    const Case cases[] = {
        {"cruising", 25, 2, true},
        {"cold engine", 25, 0, true},
        {"standing still", 0, 0, false},
    };
    for (const Case& c : cases) {
        ClearAllObjectSlots();
        // Without a blank frame the glow of the moving cases would still be there to count when
        // the ship stands still.
        FillViewport(&frameViewport, kSpace);
        PlaceObject(1, {.setup = Placement::GAME,
                        .row = VUZEDA,
                        .position = {0, 0, 500 * U},
                        .speed = c.speed_units * U});
        YawShip(-90, 1); // nose toward +x: screen right
        acShipEngineHeat[1] = c.heat;
        aeSpecialManeuver[1] = -1;
        // The order matters: projection gives the ship its screen place, the flares are then made
        // and positioned, and only after that can sorting and drawing take them in.
        ProjectSpaceObjects();
        ASSERT_NE(asObjectScreenX[1], OFF_SCREEN) << c.name;
        PlaceEngineFlares();
        PositionEngineFlares();
        SortObjectsByDepth();
        DrawSpaceObjects();
        int left = 0, right = 0;
        // Screen x is measured from the view's centre, so adding sViewCentreX gives the pixel
        // column.
        CountGlow(sViewCentreX + asObjectScreenX[1], &left, &right);
        if (c.glows) {
            EXPECT_GE(left, 6) << c.name;
            // The division cuts to a whole number: with the least left count of 6, right may be at
            // most 1.
            EXPECT_LT(right, left / 3) << c.name << ": the glow trails the nose";
        } else {
            // No ramp colour on either side also shows that the hull has none of its own, so the
            // counts of the moving cases come from the flares.
            EXPECT_EQ(left + right, 0) << c.name;
        }
    }
}

} // namespace
