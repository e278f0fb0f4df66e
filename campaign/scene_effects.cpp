// Scene effects: the camera-script interpreter with the program's scripts, and the star field.
#include "campaign/scene_effects.h"

#include "engine/colors.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/fixed_math.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/space_scene.h"
#include "flight/views.h"

namespace {

// Runs camera scripts made of 16-bit words and animates a field of still and moving stars.
// StartCameraScript puts the camera in a known state and carries out ops at once until the script
// waits or ends; StepCameraScript then tests the wait on each call and, when it is over, runs on
// to the next one. The ops work on the camera's object slot, the view's turn fields and the focus
// slot, which the end of a script clears. The star field is separate: StartStarField scatters the
// stars, and each DrawStarField call draws them and moves them one step.
constexpr uint16_t OP_END = 65535;
constexpr int32_t UNITS = 256; // one whole unit in 8.8
constexpr int16_t CAMERA_NEAR_CLIP = 100;

// The op to carry out next, or the wait being held. The script is not copied, so its words must
// outlive the run.
const uint16_t* pCameraScript = nullptr;

// Words are stored unsigned and read back as signed: -1000 lies in a script as 64536 and returns
// as -1000.
int16_t Operand(int i) {
    return int16_t(pCameraScript[1 + i]);
}

// Words an op takes, itself included; 1 for an op the interpreter does not know.
int OpLength(uint16_t op) {
    switch (op) {
    case 0:
    case 1:
        return 4;
    case 2:
    case 3:
    case 14:
    case 16:
        return 2;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return 3;
    case 9:
        return 5;
    default:
        // Ops 10, 11, 12, 13 and 15 take no operands and end here too. A new op with operands
        // needs its own case above, or its operands would be run as ops.
        return 1;
    }
}

// The focus operations read the slot's arrays: without a valid slot they do nothing.
bool HasFocus() {
    return IsObjectSlot(sCameraFocusSlot);
}

// The order matters, since turns about different axes do not commute: scripts give their angles as
// yaw, pitch, roll.
void TurnSlot(int slot, int16_t yaw, int16_t pitch, int16_t roll) {
    YawShip(yaw, slot);
    PitchShip(pitch, slot);
    RollShip(roll, slot);
}

void CarryOut(uint16_t op) {
    switch (op) {
    case 0:
        aShipPosition[CAMERA_SLOT] = {Operand(0) * UNITS, Operand(1) * UNITS, Operand(2) * UNITS};
        break;
    case 1:
        TurnSlot(CAMERA_SLOT, Operand(0), Operand(1), Operand(2));
        break;
    case 2:
        // Uses the heading of this moment. The intro script sets its speed before it turns the
        // camera, so the flight keeps the first direction while the view looks elsewhere.
        VecScale(aShipForwardVector[CAMERA_SLOT], Operand(0) * UNITS, aShipVelocity[CAMERA_SLOT]);
        break;
    case 3:
        ResetView(Operand(0), int8_t(sCameraFocusSlot));
        break;
    case 4:
        sCameraPitchToTurn = int16_t(-Operand(0));
        sCameraMaxPitch = Operand(1);
        break;
    case 5:
        sCameraPitchToTurn = Operand(0);
        sCameraMaxPitch = Operand(1);
        break;
    case 6:
        sCameraYawToTurn = Operand(0);
        sCameraMaxYaw = Operand(1);
        break;
    case 7:
        sCameraYawToTurn = int16_t(-Operand(0));
        sCameraMaxYaw = Operand(1);
        break;
    case 8:
        sCameraRollToTurn = Operand(0);
        sCameraMaxRoll = Operand(1);
        break;
    case 9: {
        // The turn is made on a copy in the scratch slot, so the push gets its own direction while
        // the camera's view stays put. It is added to the velocity, not stored over it.
        CopyShipOrientation(CAMERA_SLOT, SCRATCH_SLOT);
        TurnSlot(SCRATCH_SLOT, Operand(0), Operand(1), Operand(2));
        FixedVector push;
        VecScale(aShipForwardVector[SCRATCH_SLOT], Operand(3) * UNITS, push);
        VecAdd(aShipVelocity[CAMERA_SLOT], push, aShipVelocity[CAMERA_SLOT]);
        break;
    }
    case 10:
        if (HasFocus()) aShipVelocity[CAMERA_SLOT] = aShipVelocity[sCameraFocusSlot];
        break;
    case 11:
        if (HasFocus()) CopyShipOrientation(sCameraFocusSlot, CAMERA_SLOT);
        break;
    case 12:
        if (HasFocus()) aShipPosition[CAMERA_SLOT] = aShipPosition[sCameraFocusSlot];
        break;
    case 15:
        if (HasFocus()) {
            // The forward axis becomes the line from the camera to the focus, of any length, until
            // the axes are made orthonormal again. The camera's position must therefore be set
            // before this op.
            VecSub(aShipPosition[sCameraFocusSlot], aShipPosition[CAMERA_SLOT],
                   aShipForwardVector[CAMERA_SLOT]);
            OrthonormalizeShipAxes(CAMERA_SLOT);
        }
        break;
    case 16:
        for (int slot = 0; slot < SHIP_SLOTS; ++slot)
            if (aeObjectClass[slot] != CLASS_FREE && asShipMissionShip[slot] == Operand(0)) {
                // The first slot in use that carries the mission ship wins; when none does, the
                // focus stays as it was.
                sCameraFocusSlot = int16_t(slot);
                break;
            }
        break;
    default:
        break;
    }
}

// On ops 13 and 14 the pointer stays on the wait itself, because StepCameraScript looks at it
// there and skips it when it is over.
void RunCameraScript() {
    while (pCameraScript) {
        const uint16_t op = pCameraScript[0];
        if (op == 13) return;
        if (op == 14) {
            asObjectCounter[CAMERA_SLOT] = Operand(0);
            return;
        }
        if (op == OP_END) {
            bCameraScriptRunning = 0;
            sCameraFocusSlot = -1;
            return;
        }
        CarryOut(op);
        pCameraScript += OpLength(op);
    }
}

// ---- Star field ----

constexpr int STAR_KINDS = 16;
constexpr int16_t kStarSpeed[STAR_KINDS] = {8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
constexpr int16_t kStarFirstFrame[STAR_KINDS] = {0,  16, 16, 0,  4,  4,  20, 20,
                                                 24, 8,  8,  24, 28, 12, 12, 28};

const Shape* StarArt() {
    return reinterpret_cast<const Shape*>(pSpaceSpriteArt);
}

} // namespace

// -1 means no focus. A script without op 16 needs this set before it starts if it uses the focus
// ops.
int16_t sCameraFocusSlot = -1;

Viewport* pStarFieldViewport = nullptr;
int16_t sStarFieldDirection = 0;
int16_t sStillStarCount = 0;
int16_t sMovingStarCount = 0;
StillStar aStillStar[STILL_STARS];
MovingStar aMovingStar[MOVING_STARS];

// Words as the table of ops reads: op, then its operands; negative operands as 16-bit words.
#define W(v) uint16_t(int16_t(v))
const uint16_t aIntroCameraScript[] = {0, W(-1000), 0, W(-4263), 2, 15, 1,  0,   30,    0,
                                       3, 15,       4, 30,       1, 13, 14, 400, OP_END};
// Holds no wait, so the whole script runs inside StartCameraScript. The camera takes the focus
// ship's place and heading, turns, and is pushed sideways by op 9.
const uint16_t aLandingCameraScript[] = {12, 11, 1, 90, 90, 0, 9, W(-90), 0, 0, 20, 3, 15, OP_END};
const uint16_t aEjectionCameraScript[] = {3, 11, 14, 70, 3, 10, 14, 80, 3, 4, OP_END};
const uint16_t aEndingCameraScript[] = {16, 38, 0,  1200, 0, 1600, 1, 180, 0,  0,   15,
                                        3,  4,  14, 100,  2, 15,   3, 15,  14, 120, OP_END};
const uint16_t aEndingDriftScript[] = {0, 0, 0, 0, 2, 15, 3, 15, 14, 400, OP_END};
#undef W

void StartCameraScript(const uint16_t* script) {
    bCameraScriptRunning = 1;
    VecZero(aShipVelocity[CAMERA_SLOT]);
    // Velocity and heading are cleared before the script runs, since its ops turn and push from
    // whatever they find.
    ResetShipOrientation(CAMERA_SLOT);
    pCameraScript = script;
    RunCameraScript();
    asObjectRadius[CAMERA_SLOT] = CAMERA_NEAR_CLIP;
}

void StepCameraScript() {
    if (!pCameraScript || !bCameraScriptRunning) return;
    const uint16_t op = pCameraScript[0];
    if (op == 14) {
        const int16_t c = asObjectCounter[CAMERA_SLOT];
        asObjectCounter[CAMERA_SLOT] = int16_t(c - 1);
        // The value before the decrement is tested: with a count of 70, and nothing else changing
        // the counter, 70 steps wait and the 71st goes on.
        if (c > 0) return;
        pCameraScript += 2;
        RunCameraScript();
    } else if (op == 13) {
        // As the game tests it: equal yaw and pitch turns against the roll turn.
        const int16_t t = sCameraYawToTurn == sCameraPitchToTurn ? 1 : 0;
        // With a roll turn of 0 the script waits while the yaw and pitch turns differ and goes on
        // once they are equal.
        if (t == sCameraRollToTurn) return;
        pCameraScript += 1;
        RunCameraScript();
    }
}

void StartStarField(Viewport* viewport, int direction, int count) {
    if (count > MOVING_STARS) count = MOVING_STARS;
    if (count < 0) count = 0;
    pStarFieldViewport = viewport;
    sStarFieldDirection = int16_t(direction);
    // Ten still stars for every sixteen moving ones, rounded down: 40 moving stars give 25.
    sStillStarCount = int16_t(count * 10 / 16);
    sMovingStarCount = int16_t(count);
    if (!viewport) return;
    const int16_t left = viewport->left, top = viewport->top;
    const int16_t right = viewport->right, bottom = viewport->bottom;
    if (count > 1) {
        for (int i = 0; i < sStillStarCount; ++i) {
            StillStar& s = aStillStar[i];
            s.x = RandomBetween(0, int16_t(right - left));
            s.y = RandomBetween(0, int16_t(bottom - top));
            s.frame = int16_t(FAR_STAR_FIRST_FRAME + RandomBetween(0, 5));
        }
    }
    for (int i = 0; i < sMovingStarCount; ++i) {
        MovingStar& s = aMovingStar[i];
        const int k = RandomBetween(0, STAR_KINDS - 1);
        s.x = int16_t(left + RandomBetween(0, int16_t(right - left)));
        s.y = int16_t(top + RandomBetween(0, int16_t(bottom - top)));
        // The kind sets speed and frames together. The sign of the direction sends the star left
        // or right.
        s.dx = int16_t(direction * kStarSpeed[k]);
        s.frame = int16_t(kStarFirstFrame[k] + RandomBetween(0, 3));
    }
}

void DrawStarField() {
    Viewport* v = pStarFieldViewport;
    if (!v) return;
    FillViewport(v, acColorIndex[14]);
    for (int i = 0; i < sStillStarCount; ++i)
        DrawShape(v, aStillStar[i].x, aStillStar[i].y, StarArt(), aStillStar[i].frame);
    for (int i = 0; i < sMovingStarCount; ++i) {
        MovingStar& s = aMovingStar[i];
        DrawShape(v, s.x, s.y, StarArt(), s.frame);
        s.x = int16_t(s.x + s.dx);
        // Steps through the star's own block of four frames: 18 goes to 19, and 19 back to 16.
        // This is why the first frames of the kinds are multiples of four.
        s.frame = int16_t((s.frame & ~3) + ((s.frame + 1) & 3));
        if (sStarFieldDirection < 0 && s.x < v->left) {
            const int k = RandomBetween(0, STAR_KINDS - 1);
            // A star past the left edge returns near the right one as a new random kind. The
            // offset of up to one step keeps returning stars from lining up on the edge.
            s.x = int16_t(v->right - RandomBetween(0, kStarSpeed[k]));
            s.y = int16_t(v->top + RandomBetween(0, int16_t(v->bottom - v->top)));
            s.dx = int16_t(-kStarSpeed[k]);
            s.frame = int16_t(kStarFirstFrame[k] + RandomBetween(0, 3));
        } else if (sStarFieldDirection >= 0 && s.x > v->right) {
            const int k = RandomBetween(0, STAR_KINDS - 1);
            s.x = int16_t(v->left + RandomBetween(0, kStarSpeed[k]));
            s.y = int16_t(v->top + RandomBetween(0, int16_t(v->bottom - v->top)));
            s.dx = kStarSpeed[k];
            s.frame = int16_t(kStarFirstFrame[k] + RandomBetween(0, 3));
        }
    }
}

// The running flag is not touched here; the null script alone makes StepCameraScript do nothing.
void ResetSceneEffectsState() {
    pCameraScript = nullptr;
    sCameraFocusSlot = -1;
    pStarFieldViewport = nullptr;
    sStarFieldDirection = 0;
    sStillStarCount = 0;
    sMovingStarCount = 0;
    for (StillStar& s : aStillStar)
        s = StillStar{};
    for (MovingStar& s : aMovingStar)
        s = MovingStar{};
}
