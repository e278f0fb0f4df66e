// The camera-script interpreter (its waits, its focus operations and their guard, the program's
// scripts) and the star field.
#include "campaign/scene_effects.h"

#include "flight/objects.h"
#include "flight/views.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// The word that ends a script. Script words are unsigned, so a negative operand is written as its
// 16-bit pattern, such as uint16_t(-1000), and comes back signed.
constexpr uint16_t END = 65535;
constexpr int32_t U = 256; // one unit in 8.8

using CameraScript = GameStateTest;

// Takes whole units and gives 8.8, so 12 becomes 3072; the arguments must not be scaled already.
FixedVector Unit(int x, int y, int z) {
    return {x * U, y * U, z * U};
}

// EXPECT rather than ASSERT, so one failure reports the other wrong components too.
void ExpectVector(const FixedVector& v, const FixedVector& want, const char* what) {
    EXPECT_EQ(v.x, want.x) << what;
    EXPECT_EQ(v.y, want.y) << what;
    EXPECT_EQ(v.z, want.z) << what;
}

// Steps until the script ends; the steps it took, or -1 past `limit`.
int StepsToEnd(int limit) {
    // Counting starts at 1 because StartCameraScript has already run the script up to its first
    // wait, and the step that meets the end word counts as well.
    for (int steps = 1; steps <= limit; ++steps) {
        StepCameraScript();
        if (!bCameraScriptRunning) return steps;
    }
    // No real count is negative, so a script that hangs fails the caller's comparison instead of
    // looping on.
    return -1;
}

TEST_F(CameraScript, OnlyTheEndWordEndsAtOnceAndClearsTheFocus) {
    static const uint16_t script[] = {END};
    // A focus and a velocity are left over on purpose, so the checks below can tell clearing from
    // values that were zero anyway.
    sCameraFocusSlot = 5;
    aShipVelocity[CAMERA_SLOT] = Unit(1, 2, 3);
    StartCameraScript(script);
    EXPECT_EQ(bCameraScriptRunning, 0);
    EXPECT_EQ(sCameraFocusSlot, -1);
    ExpectVector(aShipVelocity[CAMERA_SLOT], Unit(0, 0, 0), "velocity");
    EXPECT_EQ(asObjectRadius[CAMERA_SLOT], 100); // the near clip
}

// Op 14 with n rests n steps and goes on in the step after; what follows it runs only then.
TEST_F(CameraScript, AWaitRestsItsCountAndGoesOnInTheNextStep) {
    for (uint16_t n : {uint16_t(0), uint16_t(1), uint16_t(5)}) {
        // Wait n, then place the camera at 7, 8, 9, then end. The place operation lies behind the
        // wait, so the position shows whether the wait was passed.
        const uint16_t script[] = {14, n, 0, 7, 8, 9, END};
        // The round before leaves the camera at 7, 8, 9, which would hide a place operation that
        // did not run.
        aShipPosition[CAMERA_SLOT] = Unit(0, 0, 0);
        StartCameraScript(script);
        ASSERT_EQ(bCameraScriptRunning, 1) << n;
        // The rest count lives in the camera slot's object counter, and the start stores it
        // without counting down.
        EXPECT_EQ(asObjectCounter[CAMERA_SLOT], n);
        // With n = 5 five steps rest and the sixth places the camera and ends the script, giving
        // 6; n = 0 still costs one step.
        EXPECT_EQ(StepsToEnd(100), n + 1) << n;
        ExpectVector(aShipPosition[CAMERA_SLOT], Unit(7, 8, 9), "position after the wait");
    }
}

// Op 13 compares (yaw turn == pitch turn) with the roll turn, as the game does.
TEST_F(CameraScript, WaitingForTheTurnsFollowsTheGamesTest) {
    struct Case {
        int16_t yaw, pitch, roll;
        bool goes_on;
    };
    // The script goes on when the two sides differ. Turns 0, 0, 0 give 1 against 0 and pass; 30,
    // 0, 0 give 0 against 0 and wait; 30, 0, 7 give 0 against 7 and pass.
    const Case cases[] = {
        {0, 0, 0, true},    // all done
        {30, 0, 0, false},  // yaw still turning
        {0, -12, 0, false}, // pitch still turning
        {30, 30, 0, true},  // equal turns pass
        {30, 0, 7, true},   // a roll turn passes
    };
    static const uint16_t script[] = {13, END};
    for (const Case& c : cases) {
        StartCameraScript(script);
        ASSERT_EQ(bCameraScriptRunning, 1);
        // Set after the start, which stops at op 13 in each case, so the single step below is what
        // tests these values.
        sCameraYawToTurn = c.yaw;
        sCameraPitchToTurn = c.pitch;
        sCameraRollToTurn = c.roll;
        StepCameraScript();
        EXPECT_EQ(bCameraScriptRunning == 0, c.goes_on) << c.yaw << " " << c.pitch << " " << c.roll;
        // A case that should wait leaves its script running; it is stopped here before the next
        // one starts.
        bCameraScriptRunning = 0;
    }
}

TEST_F(CameraScript, PlacesPushesAndSetsTheTurnsAndSkipsUnknownWords) {
    // Read as: place at -1000, 0, 4263; push forward 15; 99, which is no operation; pitch 30 at
    // most 2; yaw 45 at most 3; roll -20 at most 5; wait 3. The wait holds the script, because the
    // end word would clear the velocity before it could be checked.
    static const uint16_t script[] = {0, uint16_t(-1000), 0, 4263, 2, 15, 99, 4, 30, 2, 6, 45, 3,
                                      8, uint16_t(-20),   5, 14,   3, END};
    StartCameraScript(script);
    EXPECT_EQ(bCameraScriptRunning, 1);
    ExpectVector(aShipPosition[CAMERA_SLOT], Unit(-1000, 0, 4263), "position");
    // Reset axes: forward is +z, so the push is along z.
    ExpectVector(aShipVelocity[CAMERA_SLOT], Unit(0, 0, 15), "velocity");
    // The pitch operand is stored with its sign turned, while yaw and roll keep theirs.
    EXPECT_EQ(sCameraPitchToTurn, -30);
    EXPECT_EQ(sCameraMaxPitch, 2);
    EXPECT_EQ(sCameraYawToTurn, 45);
    EXPECT_EQ(sCameraMaxYaw, 3);
    EXPECT_EQ(sCameraRollToTurn, -20);
    EXPECT_EQ(sCameraMaxRoll, 5);
    // The wait was read correctly, so the unknown word was passed over alone and took no operand
    // with it.
    EXPECT_EQ(asObjectCounter[CAMERA_SLOT], 3);
}

TEST_F(CameraScript, FocusFindsTheLowestShipOfTheMissionShipAndKeepsItWhenNoneIs) {
    // Two ships share mission ship 38, so the search has to choose, and the lower slot wins.
    for (int slot : {3, 6}) {
        aeObjectClass[slot] = CLASS_FIGHTER;
        asShipMissionShip[slot] = 38;
    }
    aShipPosition[3] = Unit(100, 200, 300);
    aShipVelocity[3] = Unit(0, 0, 12);
    // Focus on ship 38, take over its position and velocity, wait 1, then look for ship 39, which
    // no slot has. The first step below rests; the second runs the failed search and the end.
    static const uint16_t script[] = {16, 38, 12, 10, 14, 1, 16, 39, END};
    StartCameraScript(script);
    EXPECT_EQ(sCameraFocusSlot, 3);
    ExpectVector(aShipPosition[CAMERA_SLOT], Unit(100, 200, 300), "position of the focus");
    ExpectVector(aShipVelocity[CAMERA_SLOT], Unit(0, 0, 12), "velocity of the focus");
    StepCameraScript();
    StepCameraScript();
    EXPECT_EQ(bCameraScriptRunning, 0);
    EXPECT_EQ(sCameraFocusSlot, -1); // no ship 39 left it at 3, then the end cleared it
}

// Without a focus slot the focus operations leave the camera as it is.
TEST_F(CameraScript, FocusOperationsWithoutAFocusDoNothing) {
    for (uint16_t op : {uint16_t(10), uint16_t(11), uint16_t(12), uint16_t(15)}) {
        // The operation under test sits between a known place and push and a wait, so a camera it
        // moved or turned would show.
        const uint16_t script[] = {0, 5, 6, 7, 2, 9, op, 14, 1, END};
        sCameraFocusSlot = -1;
        StartCameraScript(script);
        ExpectVector(aShipPosition[CAMERA_SLOT], Unit(5, 6, 7), "position");
        ExpectVector(aShipVelocity[CAMERA_SLOT], Unit(0, 0, 9), "velocity");
        ExpectVector(aShipForwardVector[CAMERA_SLOT], Unit(0, 0, 1), "forward");
        ExpectVector(aShipRightVector[CAMERA_SLOT], Unit(1, 0, 0), "right");
        // Still waiting means the operation took no operand: the 14 after it was read as the wait.
        EXPECT_EQ(bCameraScriptRunning, 1) << op;
        bCameraScriptRunning = 0;
    }
}

TEST_F(CameraScript, AimTurnsTheCameraToFaceTheFocus) {
    aeObjectClass[2] = CLASS_CAPITAL;
    asShipMissionShip[2] = 38;
    aShipPosition[2] = Unit(0, 0, 0);
    // The camera is placed at x = 1200 before it aims, with the focus at the origin, so it must
    // look along -x. No wait is needed: the end word clears the focus but leaves the axes as the
    // aim set them.
    static const uint16_t script[] = {16, 38, 0, 1200, 0, 0, 15, END};
    StartCameraScript(script);
    const FixedVector& f = aShipForwardVector[CAMERA_SLOT];
    // Full length is 256 in 8.8; the bound of -250 leaves room for rounding.
    EXPECT_LT(f.x, -250); // toward -x, unit length
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.z, 0);
}

// ---- Star field ----

// Star art: frame n a 1 x 1 block of colour n + 1.
Bytes StarArt() {
    // Still stars use frames 32 to 37, so 38 frames cover them. A colour per frame lets a pixel
    // tell which frame was drawn.
    std::vector<ShapePicture> frames;
    for (int n = 0; n < 38; ++n)
        frames.push_back(MakeShapePicture(1, 1, 0, 0, uint8_t(n + 1)));
    return WriteShape(frames);
}

class StarField : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // art_ owns the block and the game's pointer only looks into it, so art_ must outlive
        // every draw.
        art_ = std::make_unique<ShapeBlock>(StarArt());
        pSpaceSpriteArt = reinterpret_cast<uint8_t*>(const_cast<Shape*>(art_->get()));
        // A copy with a narrower clip. Its coordinates stay those of the screen, so a star can be
        // read back through dibViewport at its own x and y.
        view_ = dibViewport;
        SetViewportClip(&view_, 10, 20, 209, 99);
    }
    void TearDown() override {
        // Cleared before the block goes, so the game is not left pointing at freed art.
        pSpaceSpriteArt = nullptr;
        art_.reset();
        ScreenTest::TearDown();
    }
    std::unique_ptr<ShapeBlock> art_;
    Viewport view_{};
};

TEST_F(StarField, CountsMakeStillAndMovingStars) {
    struct Case {
        int count, still, moving;
    };
    // Moving stars stop at 16. The still ones fit five eighths of that capped count, rounded down:
    // 1 gives 0, 8 gives 5, and 40 gives 10, not 25.
    const Case cases[] = {{1, 0, 1}, {8, 5, 8}, {16, 10, 16}, {40, 10, 16}};
    for (const Case& c : cases) {
        StartStarField(&view_, -1, c.count);
        EXPECT_EQ(sStillStarCount, c.still) << c.count;
        EXPECT_EQ(sMovingStarCount, c.moving) << c.count;
        for (int i = 0; i < sStillStarCount; ++i) {
            EXPECT_GE(aStillStar[i].frame, 32);
            EXPECT_LE(aStillStar[i].frame, 37);
        }
        for (int i = 0; i < sMovingStarCount; ++i) {
            EXPECT_GE(aMovingStar[i].x, 10);
            EXPECT_LE(aMovingStar[i].x, 209);
            EXPECT_GE(aMovingStar[i].y, 20);
            EXPECT_LE(aMovingStar[i].y, 99);
            // Direction -1 gives speeds from -1 to -8; a speed of 0 would leave a moving star
            // standing.
            EXPECT_LE(aMovingStar[i].dx, -1);
            EXPECT_GE(aMovingStar[i].dx, -8);
        }
    }
}

TEST_F(StarField, StarsMovingLeftComeBackAtTheRightEdge) {
    StartStarField(&view_, -1, 16);
    int wrapped = 0;
    // The clip is 200 columns wide, so a star at -8 crosses it in 25 frames and one at -2 in 100:
    // enough frames for wraps to happen.
    for (int frame = 0; frame < 120; ++frame) {
        // DrawStarField draws and moves in one call, so the places drawn have to be copied
        // beforehand.
        std::vector<MovingStar> before(aMovingStar, aMovingStar + 16);
        DrawStarField();
        // Each star is drawn where it stood before it moved (the later one of two on a spot).
        std::map<std::pair<int, int>, int> drawn;
        for (const MovingStar& b : before)
            drawn[{b.x, b.y}] = b.frame + 1;
        for (const auto& [spot, colour] : drawn)
            EXPECT_EQ(ReadPixel(&dibViewport, spot.first, spot.second), colour) << frame;
        for (int i = 0; i < 16; ++i) {
            const MovingStar& b = before[size_t(i)];
            const MovingStar& a = aMovingStar[i];
            if (b.x + b.dx >= view_.left) {
                EXPECT_EQ(a.x, b.x + b.dx);
                EXPECT_EQ(a.dx, b.dx);
                // The frame cycles inside its group of four: 5 goes to 6, and 7 goes back to 4.
                EXPECT_EQ(a.frame, (b.frame & ~3) + ((b.frame + 1) & 3));
            } else {
                ++wrapped;
                EXPECT_LE(a.x, view_.right);
                // Measured with the speed after the wrap: at -8 and a right edge of 209 the star
                // comes back between 201 and 209.
                EXPECT_GE(a.x, view_.right + a.dx); // within its speed of the edge
                EXPECT_LT(a.dx, 0);
            }
        }
    }
    // Without this the test could pass with the wrap branch above not reached once.
    EXPECT_GT(wrapped, 0);
}

TEST_F(StarField, StarsMovingRightComeBackAtTheLeftEdge) {
    StartStarField(&view_, 1, 4);
    // Star 0 is put on the edge by hand, so its next move, 209 + 3 = 212, leaves the clip at once
    // and no long run is needed.
    aMovingStar[0].x = view_.right;
    aMovingStar[0].dx = 3;
    DrawStarField();
    EXPECT_GE(aMovingStar[0].x, view_.left);
    EXPECT_LE(aMovingStar[0].x, view_.left + aMovingStar[0].dx);
    EXPECT_GT(aMovingStar[0].dx, 0);
}

} // namespace
