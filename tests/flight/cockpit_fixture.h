// The cockpit's instruments under test: a screen to draw on, cockpit type 0 in the front view,
// empty object slots, the recorded generator bound and the stand-in log open.
#pragma once

#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/viewport.h"
#include "flight/cockpit.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "tests/flight/ship_placement.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A shape as the packet loaders hand it over: its bytes in a tagged heap block.
inline uint8_t* TaggedShapeBlock(const Bytes& bytes) {
    auto* block = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Frame f a solid size x size square of colour first_colour + f, hot spot at its top-left.
inline uint8_t* SolidFramesShape(int frames, int size, int first_colour) {
    std::vector<ShapePicture> pictures;
    for (int f = 0; f < frames; ++f) {
        ShapePicture p;
        p.width = p.height = size;
        p.pixels.assign(size_t(size) * size_t(size), uint8_t(first_colour + f));
        pictures.push_back(p);
    }
    return TaggedShapeBlock(WriteShape(pictures));
}

class CockpitTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        display_mode = DISPLAY_MODE_MCGA;
        // A 320 x 200 buffer stands in for the screen, so no window is needed.
        saved_screen_ = dibViewport;
        Viewport screen{};
        SetViewportClip(&screen, 0, 0, 319, 199);
        ASSERT_EQ(alloc_viewport(&screen, 0, 0), 1);
        dibViewport = screen;
        gaugeViewport = dibViewport;
        cCockpitType = 0;
        eViewMode = VIEW_FRONT;
        ClearAllObjectSlots();
        for (int slot = 0; slot < OBJECT_SLOTS; ++slot) {
            asObjectScreenX[slot] = OFF_SCREEN;
            acShipTarget[slot] = -1;
        }
        for (int slot = 0; slot < 12; ++slot) {
            aeSpecialManeuver[slot] = -1;
            aeShipSide[slot] = 0;
        }
        ResetSimRandomForTest();
        StartSimRandom(1);
        standin_log_begin();
    }
    void TearDown() override {
        standin_log_end();
        for (uint8_t** art : {&apCockpitArt, &pHudArt, &pHandArt, &pDamageAnimArt,
                              &pCockpitDamageMarkArt, &pCanopyHitSave, &pRadarNavSave})
            FreeAndClear(art);
        ClearAllObjectSlots();
        ResetSimRandomForTest();
        free_viewport(&dibViewport);
        dibViewport = saved_screen_;
        gaugeViewport = {};
        GameStateTest::TearDown();
    }

    static int Pixel(int x, int y) { return ReadPixel(&dibViewport, x, y); }
    // Through a copy: a fill of the screen viewport itself would present.
    static void FillScreen(int colour) {
        const Viewport screen = dibViewport;
        FillViewport(&screen, colour);
    }

    static int CountCalls(const std::string& name) {
        const auto calls = standin_log_calls();
        return int(std::count(calls.begin(), calls.end(), name));
    }

    // A ship in a slot on a side, on screen at (x, y) from the view centre, at a distance.
    static void PutOnScreen(int slot, int row, int side, int x, int y, uint16_t distance) {
        PlaceObject(slot, {.setup = Placement::ROW, .row = row, .position = Units(0, 0, distance)});
        aeShipSide[slot] = side;
        aeSpecialManeuver[slot] = -1;
        asObjectScreenX[slot] = int16_t(x);
        asObjectScreenY[slot] = int16_t(y);
        anObjectDistance[slot] = distance;
    }

  private:
    Viewport saved_screen_{};
};
