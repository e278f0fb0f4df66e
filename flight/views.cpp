/*
 * Places and turns the camera object for the current view and builds the screen layout that frames
 * it. SetView records the view in eViewMode and cViewObject, has SetCockpitView draw the surround
 * and size the space buffer, sets a starting pose, then runs one UpdateCamera step. After that
 * UpdateCamera moves the camera each step by view type. The camera is a slot in the ship arrays,
 * so vector and axis helpers work on it as on a ship. Distances are 8.8 fixed point, and velocity
 * is distance per step.
 */
#include "flight/views.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/cockpit.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/space_scene.h"
#include "platform/dib.h"
#include "render/render_services.h"

#include <iterator>

int32_t eViewMode = VIEW_NONE;
int8_t cViewObject = 0;
int32_t bChaseClose = 0;
// 512000 / 256 = 2000 units.
int32_t nCapitalViewDistance = 512000;
// StepMissileCamera halves this to get the fraction of the gap closed per step: 32 gives 1/16, and
// the floor of 8 gives 1/4.
int16_t sMissileCameraDivisor = 32;
int16_t sMissileGoneSteps = 0;
int16_t sCameraPitchToTurn = 0;
int16_t sCameraYawToTurn = 0;
int16_t sCameraRollToTurn = 0;
// The three caps are passed to TurnRateToward, one per axis. The chase camera raises only the roll
// cap, to 4.
int16_t sCameraMaxPitch = 1;
int16_t sCameraMaxYaw = 1;
int16_t sCameraMaxRoll = 1;
// UpdateCamera steps a script only when this is exactly 1, while the chase set-up treats every
// nonzero value as a running script.
int32_t bCameraScriptRunning = 0;
int16_t nViewWidth = 320;
int16_t nViewHeight = 200;
int32_t nSpaceBufferWanted = 0;
int32_t bExternalFramePicture = 1;
uint8_t* apFramePicture[2] = {};
void (*pfnStepCameraScript)() = nullptr;

// The last number of each first entry is the window's pixel count: 320 x 128 = 40960 and 320 x 200
// = 64000.
static const ViewSpan kBandSpans[] = {{0, 24, 40960}, {-1, 0, 0}};
static const ViewSpan kFullScreenSpans[] = {{0, 0, 64000}, {-1, 0, 0}};
const ViewWindow BandViewWindow = {320, 128, 0, 24, kBandSpans, 1};
const ViewWindow FullScreenViewWindow = {320, 200, 0, 0, kFullScreenSpans, 1};

// The cockpit view the screen layout was last built for. The repeat test compares the view
// with the window index, but cockpit view 7 shows window 0: without this the front view after
// the ride-along would keep the ride-along's picture.
static int sBuiltCockpitView = -1;

namespace {

constexpr int CAMERA = CAMERA_SLOT;
constexpr int PLAYER = 0;
constexpr int32_t UNITS = 256; // one whole unit in 8.8

// The view window each cockpit view shows the space through.
constexpr uint8_t kCockpitViewWindow[COCKPIT_VIEWS] = {0, 1, 2, 3, 4, 4, 5, 0};

// Missiles fly in ship slots, whose per-ship arrays are 12 long.
bool IsMissileSlot(int slot) {
    return slot >= 0 && slot < int(std::size(aeShipTactic));
}

// Adds as unsigned so that an overflow wraps round; signed overflow would be undefined behaviour.
int32_t WrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}

FixedVector Negated(const FixedVector& v) {
    FixedVector r = v;
    VecNegate(r);
    return r;
}

// v scaled by s (8.8), added to p.
void AddScaled(FixedVector& p, const FixedVector& v, int32_t s) {
    // With a normalized axis for v, s is simply a distance: 400 * UNITS moves p 400 units along
    // it.
    FixedVector d;
    VecScale(v, s, d);
    VecAdd(p, d, p);
}

void DriftCamera() {
    VecAdd(aShipPosition[CAMERA], aShipVelocity[CAMERA], aShipPosition[CAMERA]);
}

void TakePositionAndVelocity(int slot) {
    aShipVelocity[CAMERA] = aShipVelocity[slot];
    aShipPosition[CAMERA] = aShipPosition[slot];
}

// The camera placed behind and beside the object, looking at it: the same in the set-up and
// when the object has gone 2000 units away.
void PlaceDropCamera(int object) {
    FixedVector d = aShipVelocity[object];
    // An object at rest has no direction of travel to normalize, so its heading stands in.
    if (VecLength(d) == 0)
        d = aShipForwardVector[object];
    else
        VecNormalize(d);
    // An up vector equal to the viewing line could not span a set of axes with it, so the object's
    // right axis is used in that case.
    aShipUpVector[CAMERA] =
        VecEqual(d, aShipUpVector[object]) ? aShipRightVector[object] : aShipUpVector[object];
    // 74800 / 256 is about 292 units behind the object, measured along its travel.
    VecScale(d, -74800, d);
    VecAdd(aShipPosition[object], d, aShipPosition[CAMERA]);
    aShipForwardVector[CAMERA] = d;
    // This first pass only yields right and up axes for the two sideways offsets. The offsets move
    // the camera off the line, so the forward vector is taken afresh below and the axes are
    // squared up a second time.
    OrthonormalizeShipAxes(CAMERA);
    AddScaled(aShipPosition[CAMERA], aShipRightVector[CAMERA], 400 * UNITS);
    AddScaled(aShipPosition[CAMERA], aShipUpVector[CAMERA], 100 * UNITS);
    VecDelta(aShipPosition[CAMERA], aShipPosition[object], aShipForwardVector[CAMERA]);
    OrthonormalizeShipAxes(CAMERA);
}

void DrawPicture(const void* picture) {
    DrawShape(&dibViewport, 0, 0, static_cast<const Shape*>(picture), 0);
}

// A cockpit picture: the loaded one, else loaded for the occasion and freed after drawing.
void DrawCockpitPicture(int view) {
    // A picture found in the table stays owned by the table and must not be freed here; only the
    // packet fetched below is. That packet comes from cCockpitFile, which SetCockpitView sets
    // before it calls this.
    const uint8_t* loaded = view < COCKPIT_PICTURES ? apCockpitViewPicture[view] : nullptr;
    if (loaded) {
        DrawPicture(loaded);
        return;
    }
    void* picture = GetPacket(cCockpitFile, view, 0);
    DrawPicture(picture);
    FreeMem(picture);
}

// Views 6 and 7 give up and return to the front view; with the cockpit art off the front
// view's buffer is made at the view's size for the set-up, then the full-screen one again.
void BackToFrontView(bool from_target_view) {
    if (nCockpitArtOff == 0) {
        SetView(VIEW_FRONT, 0);
        return;
    }
    // The buffer is freed before each change of the clip and allocated after it, here and again at
    // the end.
    FreeSpaceBuffer();
    SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
    AllocSpaceBuffer();
    if (from_target_view) nCockpitArtOff = 0;
    // This runs inside UpdateCamera, and SetView calls UpdateCamera again. The nesting ends there,
    // because eViewMode is already VIEW_FRONT and that case only copies the player's pose. For the
    // target view the art flag is zero during the call, so the cockpit picture is really drawn.
    SetView(VIEW_FRONT, 0);
    if (from_target_view) nCockpitArtOff = 1;
    FreeSpaceBuffer();
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    AllocSpaceBuffer();
}

void StepChaseCamera(int object) {
    // Once the object's slot is free there is nothing to follow, and the camera coasts on with its
    // last velocity.
    if (aeObjectClass[object] == CLASS_FREE) {
        DriftCamera();
        return;
    }
    FixedVector t;
    VecDelta(aShipPosition[CAMERA], aShipPosition[object], t);
    // The offset follows the player's forward axis, whatever the object.
    FixedVector behind = aShipForwardVector[PLAYER];
    VecSetLength(behind, bChaseClose ? -500 : -700);
    FixedVector goal;
    VecAdd(aShipPosition[object], behind, goal);
    FixedVector gap;
    VecDelta(aShipPosition[CAMERA], goal, gap);
    // The divisor is 8.8 too: 1792 is 7 and 6400 is 25. With 700 units to go, the close camera
    // moves 100 units this step and the far one 28. The gap shrinks by a fraction each time, so
    // the camera eases in without overshooting a resting goal.
    VecDivScalar(gap, bChaseClose ? 1792 : 6400, aShipVelocity[CAMERA]);
    aShipForwardVector[CAMERA] = t;
    ShrinkVector(aShipForwardVector[CAMERA]);
    OrthonormalizeShipAxes(CAMERA);
    sCameraRollToTurn = GetRelativeRoll(CAMERA, object);
    if (sCameraRollToTurn != 0) {
        // A remaining roll under 5 is finished at once by taking the player's up vector, which
        // keeps the camera from hunting around zero.
        if (AbsOf(sCameraRollToTurn) < 5) {
            aShipUpVector[CAMERA] = aShipUpVector[PLAYER];
            sCameraRollToTurn = 0;
        } else {
            sCameraMaxRoll = 4;
            // Rates are set first and applied at once, so the new roll already shows in this step.
            SmoothCameraTurn();
            ApplyRotationRates(CAMERA);
        }
    }
    DriftCamera();
}

void StepMissileCamera() {
    const int m = nPlayerMissileSlot;
    if (!IsMissileSlot(m)) { // the missile is gone
        VecZero(aShipVelocity[CAMERA]);
        // The count is tested before the increment: 21 steps hold the camera still on the spot,
        // and the 22nd returns to the front view.
        const int16_t waited = sMissileGoneSteps;
        sMissileGoneSteps = int16_t(waited + 1);
        if (waited < 21) return;
        BackToFrontView(false);
        return;
    }
    FixedVector t;
    VecDelta(aShipPosition[CAMERA], aShipPosition[m], t);
    // With a tactic of zero the velocity is left as it was, so the camera keeps coasting while
    // still turning toward the missile.
    if (aeShipTactic[m] != 0) {
        // Within 250 units the velocity becomes the gap less 250 units along the line of sight. At
        // 200 units that is -50, so the camera backs off; at exactly 250 it stands still.
        if (VecLength(t) < 64001) {
            FixedVector back = t;
            VecNormalize(back);
            VecScale(back, -64000, back);
            VecAdd(t, back, aShipVelocity[CAMERA]);
        } else {
            VecDivScalar(t, (sMissileCameraDivisor >> 1) * UNITS, aShipVelocity[CAMERA]);
            // Each step outside that range tightens the pursuit, from 1/16 of the gap down to 1/4
            // after 24 such steps, so a fast missile is still caught up with.
            sMissileCameraDivisor = int16_t(MaxOf(sMissileCameraDivisor - 1, 8));
        }
    }
    aShipForwardVector[CAMERA] = t;
    OrthonormalizeShipAxes(CAMERA);
    DriftCamera();
}

void StepTargetCamera() {
    const int target = acShipTarget[PLAYER];
    // Also reached from the step SetView makes itself, so asking for this view without a target
    // ends in the front view straight away.
    if (!IsObjectSlot(target)) {
        BackToFrontView(true);
        return;
    }
    aShipPosition[CAMERA] = aShipPosition[PLAYER];
    AddScaled(aShipPosition[CAMERA], aShipRightVector[PLAYER], 300 * UNITS);
    FixedVector d;
    VecDelta(aShipPosition[CAMERA], aShipPosition[target], d);
    VecNormalize(d);
    aShipForwardVector[CAMERA] = d;
    // The camera goes 600 units back from a point 300 units to the player's right, which puts the
    // player beside the line of sight to the target. The pose is rebuilt from the player every
    // step, so velocity plays no part.
    AddScaled(aShipPosition[CAMERA], d, -153600);
    OrthonormalizeShipAxes(CAMERA);
}

// Views that follow or look at cViewObject; with no such slot the camera drifts on.
bool ViewNeedsObject(int32_t type) {
    // The missile and target views are absent because they look up their own slot and handle its
    // loss themselves.
    switch (type) {
    case VIEW_CHASE:
    case VIEW_DROP:
    case VIEW_CAPITAL:
    case VIEW_RIDE_ALONG:
    case VIEW_FIXED:
        return true;
    default:
        return false;
    }
}

} // namespace

void SetView(int32_t type, int8_t object) {
    // Repeating the current view skips the whole set-up. A chase of a capital ship is stored as
    // VIEW_CAPITAL, so asking for the chase again does not match here: it sets up anew and leaves
    // bChaseClose alone.
    if (type == eViewMode) {
        if (type == VIEW_CHASE) bChaseClose = 1 - bChaseClose;
        return;
    }
    // Refused before anything is changed, so the current view stays. The set-up below relies on
    // this when it indexes with the missile slot.
    if (type == VIEW_MISSILE && !IsMissileSlot(nPlayerMissileSlot)) return;
    cViewObject = object;
    // A view of no slot (-1 or beyond the slots) leaves the camera where it stands, held still
    // by the set-ups that would place it, and later steps let it drift.
    const bool has_object = IsObjectSlot(object);
    if (type == VIEW_CHASE && has_object && aeObjectClass[object] == CLASS_CAPITAL)
        type = VIEW_CAPITAL;
    eViewMode = type;
    asObjectRadius[CAMERA] = int16_t(has_object ? MaxOf(10, asObjectRadius[object]) : 10);

    switch (type) {
    case VIEW_FRONT:
    case VIEW_RIGHT:
    case VIEW_LEFT:
    case VIEW_REAR:
        SetCockpitView(type);
        break;
    case VIEW_CHASE:
        SetCockpitView(4);
        // While a script runs, the camera keeps its position, axes and velocity here.
        if (bCameraScriptRunning) break;
        if (has_object) {
            FixedVector d;
            VecScale(aShipForwardVector[object], -307200, d);
            VecAdd(aShipPosition[object], d, aShipPosition[CAMERA]);
            aShipUpVector[CAMERA] = aShipUpVector[object];
            // This points away from the object for now; the camera step at the end of SetView
            // turns it round to face the object.
            aShipForwardVector[CAMERA] = d;
            OrthonormalizeShipAxes(CAMERA);
        }
        VecZero(aShipVelocity[CAMERA]);
        break;
    case VIEW_DROP:
        SetCockpitView(4);
        if (has_object) PlaceDropCamera(object);
        VecZero(aShipVelocity[CAMERA]);
        break;
    case VIEW_MISSILE: {
        SetCockpitView(4);
        const int m = nPlayerMissileSlot;
        aShipPosition[CAMERA] = aShipPosition[m];
        // The camera starts 600 units to the side. If the missile has a nonzero tactic, the
        // closing camera step already covers 1/16 of that, 37.5 units.
        AddScaled(aShipPosition[CAMERA], aShipRightVector[m], 600 * UNITS);
        VecDelta(aShipPosition[CAMERA], aShipPosition[m], aShipForwardVector[CAMERA]);
        aShipUpVector[CAMERA] = aShipUpVector[PLAYER];
        OrthonormalizeShipAxes(CAMERA);
        VecZero(aShipVelocity[CAMERA]);
        sMissileCameraDivisor = 32;
        sMissileGoneSteps = 0;
        break;
    }
    case VIEW_TARGET:
        SetCockpitView(4);
        CopyShipOrientation(PLAYER, CAMERA);
        VecZero(aShipVelocity[CAMERA]);
        break;
    case VIEW_CAPITAL:
        SetCockpitView(4);
        if (has_object) {
            // The camera looks along the ship's up axis with the ship's nose opposite to its own
            // up. These axes are set only here; later steps move the position alone, so the ship
            // is seen turning while the camera does not.
            aShipRightVector[CAMERA] = aShipRightVector[object];
            aShipUpVector[CAMERA] = Negated(aShipForwardVector[object]);
            aShipForwardVector[CAMERA] = aShipUpVector[object];
            OrthonormalizeShipAxes(CAMERA);
        }
        VecZero(aShipVelocity[CAMERA]);
        break;
    case VIEW_REAR_FULL:
        SetCockpitView(6);
        break;
    case VIEW_RIDE_ALONG:
        SetCockpitView(7);
        break;
    case VIEW_FIXED:
    case VIEW_FREE:
        SetCockpitView(4);
        sCameraPitchToTurn = sCameraYawToTurn = sCameraRollToTurn = 0;
        sCameraMaxPitch = sCameraMaxYaw = sCameraMaxRoll = 1;
        break;
    case VIEW_FLY_BY:
        SetCockpitView(4);
        CopyShipOrientation(PLAYER, CAMERA);
        ShipPointToWorld(aShipPosition[CAMERA], PLAYER, 500, 0, 2000);
        VecZero(aShipVelocity[CAMERA]);
        AimCameraAtShip(PLAYER);
        break;
    case VIEW_HOME_BASE: {
        SetCockpitView(4);
        // The approach holds the player (and the wingman) still while the camera pulls away.
        VecZero(aShipVelocity[PLAYER]);
        if (nWingmanSlot >= 0 && nWingmanSlot < OBJECT_SLOTS) VecZero(aShipVelocity[nWingmanSlot]);
        if (has_object) CopyShipOrientation(object, CAMERA);
        // Without a carrier the camera keeps the object's heading.
        const int carrier = FindSlotOfMissionShip(nHomeBaseShip);
        if (IsObjectSlot(carrier)) AimCameraAtShip(carrier);
        // The offset is taken in the camera's own axes, so the aiming above has to come first.
        ShipPointToWorld(aShipPosition[CAMERA], CAMERA, 0, -10, -400);
        // 8960 / 256 = 35 units backwards per step. The velocity is fixed in world space, so the
        // later turns toward the player do not bend the path.
        VecScale(aShipForwardVector[CAMERA], -8960, aShipVelocity[CAMERA]);
        break;
    }
    case VIEW_OVERVIEW:
        UpdateOverviewCamera(1);
        break;
    default:
        break;
    }

    // One camera step so that the first frame is right, without stepping a camera script.
    const int32_t script = bCameraScriptRunning;
    // Without this a script that calls SetView would be entered again from within its own step.
    // Values other than 1 are left untouched.
    if (script == 1) bCameraScriptRunning = 0;
    UpdateCamera();
    if (script == 1) bCameraScriptRunning = 1;
    InitStarDust();
}

void ResetView(int32_t type, int8_t object) {
    // VIEW_NONE defeats the repeat test, so a chase is set up again without toggling its distance.
    // If SetView then refuses a missile view, the mode stays VIEW_NONE and UpdateCamera leaves the
    // camera as it is.
    eViewMode = VIEW_NONE;
    SetView(type, object);
}

void UpdateCamera() {
    if (bCameraScriptRunning == 1) {
        if (pfnStepCameraScript)
            pfnStepCameraScript();
        else
            bCameraScriptRunning = 0;
    }
    // Read only after the script has stepped, so a view the script switches to already counts in
    // this step.
    const int32_t type = eViewMode;
    const int object = cViewObject;
    if (ViewNeedsObject(type) && !IsObjectSlot(object)) {
        DriftCamera();
        return;
    }
    switch (type) {
    case VIEW_FRONT:
        CopyShipOrientation(PLAYER, CAMERA);
        TakePositionAndVelocity(PLAYER);
        break;
    case VIEW_RIGHT:
        // A quarter turn about the up axis: the player's right becomes forward, and the old
        // forward, negated, becomes right. Changing one without the other would mirror the
        // picture.
        aShipRightVector[CAMERA] = Negated(aShipForwardVector[PLAYER]);
        aShipUpVector[CAMERA] = aShipUpVector[PLAYER];
        aShipForwardVector[CAMERA] = aShipRightVector[PLAYER];
        TakePositionAndVelocity(PLAYER);
        break;
    case VIEW_LEFT:
        aShipRightVector[CAMERA] = aShipForwardVector[PLAYER];
        aShipUpVector[CAMERA] = aShipUpVector[PLAYER];
        aShipForwardVector[CAMERA] = Negated(aShipRightVector[PLAYER]);
        TakePositionAndVelocity(PLAYER);
        break;
    case VIEW_REAR:
    case VIEW_REAR_FULL:
        CopyShipOrientation(PLAYER, CAMERA);
        // Negating two axes is a half turn about up; negating forward alone would mirror the
        // picture.
        VecNegate(aShipRightVector[CAMERA]);
        VecNegate(aShipForwardVector[CAMERA]);
        TakePositionAndVelocity(PLAYER);
        break;
    case VIEW_CHASE:
        StepChaseCamera(object);
        break;
    case VIEW_DROP: {
        VecZero(aShipVelocity[CAMERA]);
        FixedVector t;
        VecDelta(aShipPosition[CAMERA], aShipPosition[object], t);
        // The camera stands still and only turns until the object is more than 2000 units off. It
        // then jumps to a new place, and the star dust is laid out anew for it.
        if (VecLength(t) >= 512001) {
            PlaceDropCamera(object);
            InitStarDust();
        } else {
            aShipForwardVector[CAMERA] = t;
            OrthonormalizeShipAxes(CAMERA);
        }
        break;
    }
    case VIEW_MISSILE:
        StepMissileCamera();
        break;
    case VIEW_TARGET:
        StepTargetCamera();
        break;
    case VIEW_CAPITAL: {
        FixedVector back;
        VecScale(aShipForwardVector[CAMERA], nCapitalViewDistance, back);
        VecSub(aShipPosition[object], back, aShipPosition[CAMERA]);
        DriftCamera();
        break;
    }
    case VIEW_RIDE_ALONG:
        CopyShipOrientation(object, CAMERA);
        TakePositionAndVelocity(object);
        break;
    case VIEW_FIXED: {
        FixedVector t;
        VecDelta(aShipPosition[CAMERA], aShipPosition[object], t);
        if (VecLength(t) < 153600) {
            // Stand 600 units from the object on the same line.
            FixedVector u = t;
            VecNormalize(u);
            VecScale(u, -153600, u);
            // Adding t lands on the object, and u then backs off 600 units: from 200 units away
            // the net move is 400 units backwards. The direction does not change, so t still
            // serves as the forward vector below.
            VecAdd(aShipPosition[CAMERA], t, aShipPosition[CAMERA]);
            VecAdd(aShipPosition[CAMERA], u, aShipPosition[CAMERA]);
        }
        aShipForwardVector[CAMERA] = t;
        OrthonormalizeShipAxes(CAMERA);
        DriftCamera();
        break;
    }
    case VIEW_FLY_BY:
        // Slides 10 units per step against the camera's own right axis. Aiming at the player
        // afterwards changes that axis, so the path curves.
        AddScaled(aShipPosition[CAMERA], aShipRightVector[CAMERA], -2560);
        DriftCamera();
        AimCameraAtShip(PLAYER);
        break;
    case VIEW_HOME_BASE:
        DriftCamera();
        AimCameraAtShip(PLAYER);
        break;
    case VIEW_OVERVIEW:
        UpdateOverviewCamera(0);
        break;
    case VIEW_FREE:
        DriftCamera();
        // Here the existing rates are applied before new ones are worked out, so a changed turn
        // takes effect one step later, unlike in the chase.
        ApplyRotationRates(CAMERA);
        SmoothCameraTurn();
        break;
    default:
        break;
    }
}

void SmoothCameraTurn() {
    int16_t& pitch = anObjectPitchRotation[CAMERA];
    int16_t& yaw = anObjectYawRotation[CAMERA];
    int16_t& roll = anObjectRollRotation[CAMERA];
    // The sum must be taken before the first call below changes a rate, because all three axes
    // share it. With rates of 0 and turns of 30, -10 and 20 it is 60.
    const int16_t total =
        int16_t(AbsOf(int16_t(pitch - sCameraPitchToTurn)) +
                AbsOf(int16_t(yaw - sCameraYawToTurn)) + AbsOf(int16_t(roll - sCameraRollToTurn)));
    TurnRateToward(pitch, sCameraPitchToTurn, total, sCameraMaxPitch);
    TurnRateToward(yaw, sCameraYawToTurn, total, sCameraMaxYaw);
    TurnRateToward(roll, sCameraRollToTurn, total, sCameraMaxRoll);
}

void UpdateOverviewCamera(int set_up) {
    if (set_up == 1) {
        // Freed before the memory is measured, so that the old buffer's space counts as available.
        // The full-screen view is chosen from 66000 up, otherwise the band.
        FreeSpaceBuffer();
        SetCockpitView(DosFreeMemory(0) >= 66000 ? 6 : 4);
        VecZero(aShipVelocity[CAMERA]);
    }
    int ships = 0;
    for (int slot = 0; slot < SHIP_SLOTS; ++slot)
        if (aeObjectClass[slot] >= CLASS_FIGHTER) ++ships;

    FixedVector centre;
    FixedVector aim;
    int32_t e;
    if (ships < 2) {
        ShipPointToWorld(centre, PLAYER, 400, 400, 400);
        e = 524800;
        aim = centre;
    } else {
        VecZero(centre);
        for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
            if (aeObjectClass[slot] < CLASS_FIGHTER) continue;
            const FixedVector& p = aShipPosition[slot];
            // Each coordinate is divided before it is added, so that large positions do not
            // overflow the sum. The price is a tiny rounding loss: three ships at raw 100 give 99.
            centre.x = WrapAdd(centre.x, p.x / ships);
            centre.y = WrapAdd(centre.y, p.y / ships);
            centre.z = WrapAdd(centre.z, p.z / ships);
        }
        // The farthest ship's distance from the centre, at least 1200 units so that a tight group
        // is not viewed from too near. The player's slot is left to the block below, which needs
        // its distance separately.
        int32_t m = 307200;
        for (int slot = SHIP_SLOTS - 1; slot >= 1; --slot) {
            if (aeObjectClass[slot] < CLASS_FIGHTER) continue;
            FixedVector d;
            VecSub(aShipPosition[slot], centre, d);
            m = MaxOf(m, VecLength(d));
        }
        int32_t p = 255;
        if (aeObjectClass[PLAYER] >= CLASS_FIGHTER) {
            FixedVector d;
            VecSub(aShipPosition[PLAYER], centre, d);
            p = VecLength(d);
            m = MaxOf(m, p);
        }
        // Once some ship is 8000 units or more from the centre, the player's own distance sets the
        // scale, so a lone straggler cannot push the camera far out.
        const int32_t r = m < 2048001 ? m : p;
        // Nine eighths of the distance plus 700 units. The minimum of 307200 gives 38400 * 9 +
        // 179200 = 524800, the same 2050 units used with fewer than two ships.
        e = int32_t(uint32_t(r >> 3) * 9u + 179200u);
        // From 10000 units of spread the centre may lie in empty space, so the camera looks at the
        // player.
        aim = m < 2560000 ? centre : aShipPosition[PLAYER];
    }

    const FixedVector diagonal = {255, 255, 255};
    aShipPosition[SCRATCH_SLOT] = centre;
    // Both slots get the same starting axes each time, so no roll carries over from the last step.
    aShipRightVector[SCRATCH_SLOT] = aShipUpVector[SCRATCH_SLOT] = diagonal;
    AimShipAt(SCRATCH_SLOT, aShipPosition[PLAYER]);
    AddScaled(aShipPosition[SCRATCH_SLOT], aShipRightVector[SCRATCH_SLOT], e >> 2);
    AddScaled(aShipPosition[SCRATCH_SLOT], aShipUpVector[SCRATCH_SLOT], 150 * UNITS);
    // The scratch slot faces from the centre to the player, so this moves out along that line,
    // after a quarter of the distance sideways and 150 units up. The camera then looks back from
    // there.
    AddScaled(aShipPosition[SCRATCH_SLOT], aShipForwardVector[SCRATCH_SLOT], e);

    aShipPosition[CAMERA] = aShipPosition[SCRATCH_SLOT];
    aShipRightVector[CAMERA] = aShipUpVector[CAMERA] = diagonal;
    AimShipAt(CAMERA, aim);
}

int SetCockpitView(int view) {
    if (view < 0 || view >= COCKPIT_VIEWS) return 0;
    if (IsMessageShowing()) EndCockpitMessage();
    // After a build cViewWindowIndex holds the window, not the view. Views 5, 6 and 7 show windows
    // 4, 5 and 0, so they do not match here and are built again on each call.
    if (nCockpitArtOff == 0 && view == cViewWindowIndex && view == sBuiltCockpitView) {
        if (frameViewport.pixels) {
            FillViewport(&frameViewport, acColorIndex[COLOR_SPACE_CLEAR]);
            return 0;
        }
        return AllocSpaceBuffer();
    }

    FreeSpaceBuffer();
    // Only the clip rectangle is put back at the end; the pixels drawn meanwhile stay.
    const Viewport saved = dibViewport;
    SetViewportClip(&dibViewport, 0, 0, 319, 199);
    FillViewport(&dibViewport, cBackgroundColour);
    cCockpitFile = int8_t(COCKPIT_FILE_BASE + cCockpitType);
    // Holds the view number only while the surround is drawn; SetViewWindow below replaces it with
    // the window number.
    cViewWindowIndex = uint8_t(view);
    sBuiltCockpitView = view;

    switch (view) {
    case 0:
        if (!nCockpitArtOff) {
            DrawCockpitPicture(0);
            // Called before the damage marks, lights, displays and hand are drawn over the
            // picture.
            cockpit_plate_snapshot(0);
        }
        ResetFlightPalette();
        if (!nCockpitArtOff) DrawCockpitDamageMarks();
        ResetCockpitLights();
        InvalidateVdu(VDU_LEFT);
        InvalidateVdu(VDU_RIGHT);
        UpdateVdus();
        EraseRadarMarks();
        if (!nCockpitArtOff) RedrawHand();
        break;
    case 1:
    case 2:
    case 3:
        if (!nCockpitArtOff) {
            DrawCockpitPicture(view);
            cockpit_plate_snapshot(view);
        }
        break;
    case 4:
        if (bExternalFramePicture == 1) {
            void* frame = GetPacket(8, 6, 0);
            DrawPicture(frame);
            // Negative values pass as well as zero; only a positive one skips the two calls.
            if (!(nCockpitArtOff > 0)) {
                DIBmarkDirty();
                DIBslamReal();
            }
            FreeMem(frame);
        }
        break;
    case 7: {
        // Fetched even with the cockpit art off; only the drawing is skipped, and the packet is
        // freed either way.
        void* frame = GetPacket(8, 7, 0);
        if (!nCockpitArtOff) DrawPicture(frame);
        FreeMem(frame);
        break;
    }
    default: // 5 and 6 have no picture
        break;
    }

    // The order matters: this sets nViewWidth and nViewHeight, the clip is made from them, and
    // only then is the buffer allocated.
    SetViewWindow(kCockpitViewWindow[view]);
    nSpaceBufferWanted = 1;
    SetViewportClip(&frameViewport, 0, 0, nViewWidth - 1, nViewHeight - 1);
    const int result = AllocSpaceBuffer();
    cockpit_plate_load(view);
    SetViewportClip(&dibViewport, saved.left, saved.top, saved.right, saved.bottom);
    return result;
}

void SetViewWindow(int index) {
    // A bad index leaves the current window, size and centre as they were.
    if (index < 0 || index > VIEW_WINDOW_FULL_SCREEN) return;
    cViewWindowIndex = uint8_t(index);
    if (index == VIEW_WINDOW_BAND)
        pViewWindow = &BandViewWindow;
    else if (index == VIEW_WINDOW_FULL_SCREEN)
        pViewWindow = &FullScreenViewWindow;
    else {
        // Without a cockpit there is no window of its own: the view fills the screen.
        const ViewWindow* window = GetCockpitViewWindow(index);
        pViewWindow = window ? window : &FullScreenViewWindow;
    }
    const ViewWindow& window = *pViewWindow;
    sViewCentreX = int16_t(window.width / 2);
    sViewCentreY = int16_t(window.height / 2);
    // Besides zero, -2 also keeps the window's own size; other values widen the view to the whole
    // screen.
    if (nCockpitArtOff == 0 || nCockpitArtOff == -2) {
        nViewWidth = window.width;
        nViewHeight = window.height;
        return;
    }
    // The space view fills the screen; the centre moves down to where the cockpit's sight is.
    static constexpr int16_t kArtOffCentreDrop[] = {10, 25, 50};
    // For type 1 in a 200-row window the centre goes from 100 to 125. A type outside the table
    // keeps the middle of the window.
    if (cCockpitType >= 0 && cCockpitType < int(std::size(kArtOffCentreDrop)))
        sViewCentreY = int16_t(sViewCentreY + kArtOffCentreDrop[cCockpitType]);
    nViewWidth = 320;
    nViewHeight = 200;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetViewsState() {
    // The current window, its index and its centre are not touched here; ResetViewWindowState
    // resets those.
    eViewMode = VIEW_NONE;
    cViewObject = 0;
    bChaseClose = 0;
    nCapitalViewDistance = 512000;
    sMissileCameraDivisor = 32;
    sMissileGoneSteps = 0;
    sCameraPitchToTurn = 0;
    sCameraYawToTurn = 0;
    sCameraRollToTurn = 0;
    sCameraMaxPitch = 1;
    sCameraMaxYaw = 1;
    sCameraMaxRoll = 1;
    bCameraScriptRunning = 0;
    nViewWidth = 320;
    nViewHeight = 200;
    nSpaceBufferWanted = 0;
    bExternalFramePicture = 1;
    // Matches no cockpit view, so the next valid SetCockpitView call builds its layout in full.
    sBuiltCockpitView = -1;
}
