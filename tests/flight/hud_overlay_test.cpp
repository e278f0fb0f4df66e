// The markers drawn into the space view around the target, the lock marker and their wipe.
#include "tests/flight/cockpit_fixture.h"

#include "engine/colors.h"
#include "engine/view_window.h"
#include "render/hdtext.h"
#include "render/render_services.h"
#include "tests/flight/space_view_frame.h"

#include <vector>

namespace {

class HudOverlay : public CockpitTest {
  protected:
    void SetUp() override {
        CockpitTest::SetUp();
        clear_ = acColorIndex[COLOR_SPACE_CLEAR];
        ASSERT_TRUE(view_.Open(160, 100, uint8_t(clear_)));
        pHudArt = SolidFramesShape(4, 1, 90); // 1-pixel symbols: crosshair 90, lock marker 91
        // An 11 x 11 sprite whose top-left is at the target's screen point (100, 60).
        PutOnScreen(2, 10, 1, 20, 10, 1000);
        apObjectArt[2] = SolidFramesShape(1, 11, 40);
        asObjectScreenScale[2] = SHAPE_SCALE_ONE;
        acShipTarget[0] = 2;
    }
    void TearDown() override {
        FreeAndClear(&apObjectArt[2]);
        view_.Close();
        CockpitTest::TearDown();
    }
    static int At(int x, int y) { return ReadPixel(&frameViewport, x, y); }
    int CountNotClear() const {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x)
                n += At(x, y) != clear_;
        return n;
    }

    int clear_ = 0;
    SpaceViewFrame view_;
};

// The box is the sprite's screen rectangle grown by 1.
TEST_F(HudOverlay, TargetCornersOrBoxAndTheirWipe) {
    struct Case {
        int side, held;
        int colour_entry;
        bool edge_middle_drawn;
    };
    const Case cases[] = {{1, 0, 3, false}, {1, 1, 3, true}, {0, 0, 1, false}};
    for (const Case& c : cases) {
        aeShipSide[2] = c.side;
        bTargetLocked = int16_t(c.held);
        DrawHudOverlay();
        SCOPED_TRACE(testing::Message() << "side " << c.side << " held " << c.held);
        const int colour = acColorIndex[c.colour_entry];
        ScreenRect r{};
        ASSERT_EQ(GetTransformedShapeRect(&frameViewport, 100, 60,
                                          reinterpret_cast<const Shape*>(apObjectArt[2]), 0, 0,
                                          SHAPE_SCALE_ONE, 0, &r),
                  1);
        const int l = r.left - 1, t = r.top - 1, rt = r.right + 1, b = r.bottom + 1;
        const int dx = (rt - l) / 6, dy = (b - t) / 6;
        for (auto [x, y] : {std::pair{l, t},
                            {rt, t},
                            {l, b},
                            {rt, b},
                            {l + dx, t},
                            {l, t + dy},
                            {rt - dx, b},
                            {rt, b - dy}})
            EXPECT_EQ(At(x, y), colour) << x << "," << y;
        const int mid_x = (l + rt) / 2, mid_y = (t + b) / 2;
        EXPECT_EQ(At(mid_x, t), c.edge_middle_drawn ? colour : clear_) << "corner lines are short";
        EXPECT_EQ(At(l, mid_y), c.edge_middle_drawn ? colour : clear_);
        EXPECT_EQ(At(l + dx + 1, t), c.edge_middle_drawn ? colour : clear_);
        EXPECT_EQ(At(80, 50), 90) << "the crosshair at the view centre";
        ClearHudOverlay();
        EXPECT_EQ(CountNotClear(), 1) << "only the crosshair is left";
    }
}

TEST_F(HudOverlay, LockMarkerCirclesInAndBlinksOnceLocked) {
    nLockTimer = 18;
    nLockAngle = 0;
    DrawHudOverlay();
    EXPECT_EQ(At(100 + 36, 60), 91) << "36 pixels out at the start of an 18-frame lock";
    ClearHudOverlay();
    EXPECT_EQ(At(100 + 36, 60), clear_);
    nLockTimer = 0;
    int shown = 0;
    for (int frame = 0; frame < 8; ++frame) {
        nDrawnFrames = uint16_t(frame);
        DrawHudOverlay();
        shown += At(100, 60) == 91;
        ClearHudOverlay();
    }
    EXPECT_EQ(shown, 4) << "two frames on, two off";
    EXPECT_EQ(CountNotClear(), 1);
}

// What the HD text erases the HUD's space symbols and target box with is the colour the flight
// clears its space view to, the one the 3D view shows through; the gun sight (1), the lock
// marker (2) and the box's lines are noted as they are drawn and checked against the frame.
TEST_F(HudOverlay, HdTextCoversTheSpaceHudWithTheSpaceClearColour) {
    hdtext_reset_state();
    nLockTimer = 18;
    nLockAngle = 0;
    bTargetLocked = 1;
    DrawHudOverlay();
    // The screen: the space view at the top-left, a cockpit colour elsewhere.
    std::vector<uint8_t> screen(64000, 3), palette(1024, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            screen[y * 320 + x] = uint8_t(At(x, y));
    std::vector<int16_t> cover(64000, -1);
    ASSERT_EQ(hdtext_draw_frame(screen.data(), palette.data(), cover.data()), 2 + 4);
    int covered = 0;
    for (int i = 0; i < 64000; ++i) {
        if (cover[i] == -1) continue;
        ++covered;
        EXPECT_EQ(cover[i], clear_) << i % 320 << "," << i / 320;
    }
    EXPECT_GT(covered, 2 + 4 * 10);
    EXPECT_EQ(screen[0], clear_) << "what the view was cleared to";
    EXPECT_EQ(cover[50 * 320 + 80], clear_) << "the gun sight";
    EXPECT_EQ(cover[60 * 320 + 136], clear_) << "the lock marker";
    ClearHudOverlay();
    hdtext_reset_state();
}

} // namespace
