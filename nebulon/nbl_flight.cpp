/*
 * Runs one fixed step of the space flight, with its cameras, dust and projection.
 * nbl_flight_input_step packs keys, stick, pointer and requests into a byte block, passes it to
 * the recorder, decodes it and lets RunStep work from the decoded copy. RunStep steers, fires and
 * simulates, then moves the camera, renews dust and projects, in that order: dust and projection
 * read the camera's axes, and the renewal reads the screen places left by the step before.
 * nbl_demo_sim_step is the shorter step without pilot input or projection. The camera and a
 * scratch frame are slots in the same global arrays as the ships.
 */
#include "nebulon/nbl_flight.h"

#include "engine/viewport.h"
#include "coop/coop_services.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/projection.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "flight/weapons.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight_events.h"
#include "platform/byte_order.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/win32.h"
#include "platform/xt_keys.h"

#include <algorithm>
#include <cstring>

// Depth in whole units for the slots drawn in the last projection; 0 means not drawn, because the
// array is cleared before each projection and Project fills it only on success.
int32_t anObjectDrawDepth[64];

namespace {

// Positions, axes and velocities are 8.8 fixed point, so 256 is one whole unit; constants
// multiplied by UNIT are in that scale, while radii are kept in whole units.
constexpr int32_t UNIT = 256;
constexpr int PLAYER = 0;
constexpr int CAMERA = CAMERA_SLOT;
constexpr int SCRATCH = SCRATCH_SLOT;
constexpr int CLASS_SCREEN_PLACED = 7;
constexpr int CLASS_FIELD_MINE = 33; // the first game's, recycled like an empty slot
// Compared with a mount's weapon type, never with a slot's class, although the number equals
// CLASS_FIELD_MINE.
constexpr int MINE_WEAPON_CLASS = 33;
constexpr int SPECIAL_AFTERBURNER = 1;
constexpr int SPECIAL_DYING = 9;
constexpr int AFTERBURNER_SOUND = 12;
constexpr int MISSION_SHIP_LIMIT = 32;
constexpr int32_t FAR_DISTANCE = 15000 * UNIT;
constexpr int32_t DUST_RANGE = 5000 * UNIT;
constexpr int32_t CONE_LIMIT = 148;       // cos 54.7 degrees x 256: z / distance below is outside
constexpr int64_t SCALE_NUMERATOR = 2684354560LL; // 160 pixels x 256 x 65536
constexpr int64_t FOCAL = 40960;                  // 160 pixels in 8.8
constexpr int32_t SCALE_LIMIT = 8192;
constexpr int32_t SCALE_VISIBLE = 5;
constexpr int32_t FAR_STAR_DEPTH = 32766;
constexpr int32_t BACKDROP_DEPTH = 32765;
// Just under 15 units in 8.8. Three squared components of this size sum to about 44 million, which
// fits in 32 bits.
constexpr int32_t SHRINK_LIMIT = 3839;
constexpr int SCANCODE_TABLE_SIZE = NBL_STEP_KEY_COUNT;
constexpr int STICK_STEPS = 9;
// The block's layout (little-endian): the held keys' bits, then the rest at these offsets.
constexpr int AT_BUTTONS = 64;
// The stick's five bytes fill 68 to 72, so the pointer group starts at 73; its eleven bytes (1 + 4
// x 2 + 2) end at 83, right before the requests.
constexpr int AT_STICK = 68; // present, extended, x, y, buttons
constexpr int AT_POINTER = 73; // steering, then x, y, and the platform's x, y, left, right
constexpr int AT_REQUESTS = 84; // gun, missile, double click, joystick steering
constexpr int AT_TIME = 88;     // ms, then the timer's ticks
// The two 32-bit times fill bytes 88 to 95. Moving or adding a field must keep encoder, decoder
// and payload size in step; this check only catches a changed total.
static_assert(AT_TIME + 8 == STEP_INPUT_BLOCK_PAYLOAD_BYTES);

// What the stick and the pointer's button pair did in earlier steps, needed to tell a new press
// from a held one.
NblJoystickInput s_joy;
// The dust's reference offset of this step and of the one before; their difference is what
// nbl_update_space_dust passes on when it respawns a particle.
FixedVector s_dust_reference{};
FixedVector s_dust_previous{};

// Null when there is no demo context, so callers check it before use.
NblFlightInput* Input() {
    NblDemoContext* context = nbl_demo_context();
    return context ? &context->input : nullptr;
}

// A null table or a scancode past its end counts as not held.
bool Held(const uint8_t* keys, int count, int scancode) {
    return keys && scancode < count && keys[scancode] != 0;
}

bool IsZero(const FixedVector& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

bool IsShipClass(int slot) {
    return aeObjectClass[slot] >= CLASS_FIGHTER;
}

// The point `n` whole units along a unit axis.
FixedVector Along(const FixedVector& axis, int32_t units8) {
    FixedVector out;
    VecScale(axis, units8, out);
    return out;
}

// ---- Input ----

struct JoystickStep {
    int present = 0;
    int32_t x = 0, y = 0;
    int fire = 0, throttle = 0;
};

// Step 2: the stick, its fire and throttle buttons, and a missile asked for by both buttons.
JoystickStep ReadJoystick(NblFlightInput& in, const NblStepInput& step) {
    // In extended mode the first button simply fires. Otherwise the second button alone is the
    // throttle, both together ask for a missile, and a quick second press of button two turns the
    // pair into guns and the afterburner.
    JoystickStep j;
    j.present = step.stick_present;
    j.x = step.stick_x;
    j.y = step.stick_y;
    const uint32_t buttons = step.stick_buttons;
    const bool b1 = buttons & 1, b2 = buttons & 2;
    if (step.stick_extended) {
        j.fire = b1;
    } else {
        if (b2 && !(s_joy.previous_buttons & 2)) {
            // Unsigned subtraction keeps the interval right when the millisecond clock wraps.
            // press_seen stops the very first press from being measured against a press time that
            // was never set.
            const uint32_t now = step.now_ms;
            s_joy.double_tap = s_joy.press_seen && now - s_joy.press_ms < NBL_DOUBLE_PRESS_MS;
            s_joy.press_ms = now;
            s_joy.press_seen = 1;
        } else if (!b2) {
            s_joy.double_tap = 0;
        }
        if (b1 && b2) {
            // The request is made only in the step where the pair becomes complete; holding both
            // buttons does not repeat it.
            if (!s_joy.double_tap && (s_joy.previous_buttons & 3) != 3) in.missile = 1;
            j.fire = s_joy.double_tap;
        } else {
            j.fire = b1;
        }
        j.throttle = b2 && !s_joy.double_tap;
    }
    // Stored last, since the edge tests above need the old value. Weapons runs later in the same
    // step and therefore finds this step's buttons here.
    s_joy.previous_buttons = buttons;
    return j;
}

// Zeroes each stick axis none of whose keys is held.
void CentreReleasedAxes() {
    // The four diagonal keys move both pitch and yaw, so holding one keeps both axes from being
    // zeroed.
    const KeypadState& k = keypadState;
    const bool diagonal = k.home || k.page_up || k.end || k.page_down;
    if (!(k.up || k.down || diagonal)) asPilotInput[PILOT_PITCH] = 0;
    if (!(k.left || k.right || diagonal)) asPilotInput[PILOT_YAW] = 0;
    if (!(k.comma || k.insert || k.period || k.del)) asPilotInput[PILOT_ROLL] = 0;
}

// Step 4: the joystick, the keyboard stick or the pointer steers, in that order.
void Steer(NblFlightInput& in, const JoystickStep& j, uint32_t buttons) {
    // A held flight key beats the stick. Once the stick has taken over, joystick_steering lets it
    // keep the controls even when centred, so letting go of it flies straight instead of handing
    // control back to the pointer.
    if (cFlightKey == 0 && j.present && (in.joystick_steering || j.throttle || j.x || j.y)) {
        in.joystick_steering = 1;
        bMouseFlight = 0;
        if (j.throttle) {
            asPilotInput[PILOT_PITCH] = 0;
            asPilotInput[PILOT_YAW] = 0;
            asPilotInput[PILOT_ROLL] = int16_t(j.x);
            // Halving truncates toward zero: a stick at -9 gives +4 throttle, at 9 gives -4, and
            // at 1 or -1 nothing.
            ThrottlePlayer(-(j.y / 2));
        } else {
            asPilotInput[PILOT_PITCH] = int16_t(-j.y);
            asPilotInput[PILOT_YAW] = int16_t(j.x);
            asPilotInput[PILOT_ROLL] = 0;
        }
        nbl_flight_poll_devices();
        return;
    }
    if (cFlightKey != 0 || !bMouseFlight) {
        CentreReleasedAxes();
        // Keypad 5 recentres the pointer and turns pointer steering on; other flight keys feed the
        // keyboard stick. With no key held, only the centring above takes effect.
        if (cFlightKey == XT_KEYPAD_5)
            nbl_centre_pointer();
        else if (cFlightKey != 0)
            ReadKeyboardStick();
        nbl_flight_poll_devices();
        return;
    }
    PostEvent(GAME_EVENT_POINTER_MOTION, mouseCursor.x, mouseCursor.y, 0, 0,
              (buttons & NBL_POINTER_RIGHT) ? 1 : 0);
    ReadPilotControls();
}

// Step 9: the missile asked for, or a mine when the selected mount drops mines.
void FireRequestedMissile(NblFlightInput& in) {
    if (!in.missile) return;
    // The request is cleared before the checks, so one that cannot be met is dropped rather than
    // fired in a later step.
    in.missile = 0;
    const int mount = nSelectedMissile;
    if (mount < 0 || mount >= aShipWeapons[PLAYER].count || mount >= LOADOUT_MOUNTS) return;
    if (aShipWeapons[PLAYER].mounts[mount].type == MINE_WEAPON_CLASS) {
        DropMine(PLAYER);
        return;
    }
    // A new missile is launched only while the player's missile slot is -1; the mines above do not
    // have this limit.
    if (nPlayerMissileSlot == -1) nPlayerMissileSlot = FireMissile(PLAYER);
}

// Steps 5 to 9: throttle, afterburner, missiles and guns.
void Weapons(NblFlightInput& in, const JoystickStep& j, const uint8_t* keys, int count,
             uint32_t buttons, bool extended) {
    // The stop key wins over the throttle keys, and plus with minus held together cancel out.
    if (Held(keys, count, NBL_SCANCODE_BACKSPACE)) {
        anShipSpeed[PLAYER] = 0;
    } else {
        const bool up = Held(keys, count, NBL_SCANCODE_EQUALS) ||
                        Held(keys, count, NBL_SCANCODE_KP_PLUS);
        const bool down = Held(keys, count, NBL_SCANCODE_MINUS) ||
                          Held(keys, count, NBL_SCANCODE_KP_MINUS);
        if (up != down) ThrottlePlayer(up ? 1 : -1);
    }
    const bool left = buttons & NBL_POINTER_LEFT, right = buttons & NBL_POINTER_RIGHT;
    const bool tap = s_joy.double_tap != 0;
    // A double tap of the stick's second button is enough by itself; a pointer double click also
    // needs the right button held.
    if (Held(keys, count, NBL_SCANCODE_TAB) || Held(keys, count, NBL_SCANCODE_KP_MULTIPLY) ||
        (in.double_click && (right || tap)) || tap)
        AfterburnPlayer();

    const bool both = left && right;
    // Like the stick's pair, the two pointer buttons ask once, when the second goes down. After a
    // double click the pair means guns and afterburner instead, so no missile is asked for.
    if (both && !s_joy.both_pointer && !in.double_click) in.missile = 1;
    s_joy.both_pointer = both;

    const bool joystick_both = (s_joy.previous_buttons & 3) == 3;
    // A pair of buttons that means a missile must not fire guns too. Left with right therefore
    // fires only after a double click, and a queued gun request is held off by the pointer's pair,
    // or by the stick's pair outside extended mode and a double tap.
    const bool guns = Held(keys, count, NBL_SCANCODE_SPACE) || j.fire ||
                      (in.gun && !both && (extended || !joystick_both || tap)) ||
                      (left && !(right && !in.double_click));
    if (guns) FirePlayerGuns();
    // The gun request lasts one step, whether or not it fired.
    in.gun = 0;
    FireRequestedMissile(in);
}

// Step 13: the mission's nav points and waves.
void NavUpkeep() {
    UpdateCurrentMissionNavPoint();
    CheckFieldEntry();
    StartNextWaveIfCleared();
    if (cCurrentNavPoint >= 0 && cCurrentNavPoint < cNavPointCount &&
        IsNavPointGroupGone(cCurrentNavPoint))
        SelectNextNavPoint();
    // One nav point is tested per step, in rotation. The unsigned cast keeps the index valid after
    // the frame counter has wrapped: frame -1 counts as 65535, and with 4 points gives index 3
    // instead of -1.
    if (cNavPointCount >= 1) CheckNavPointArrival(int(uint16_t(nSpaceFrame) % cNavPointCount));
}

// Step 15: the comms menu stays open only while someone can be talked to.
void CommsUpkeep() {
    if (!IsCommsMenuOpen()) return;
    bool keep = !bPlayerDied && CanUseComms();
    // Only at stage 2 is a recipient checked: it must be in slots 1 to 9, still a ship and not
    // dying.
    if (keep && GetCommsMenuStage() == 2) {
        const int r = cCommsRecipient;
        keep = r >= 1 && r <= 9 && IsShipClass(r) && aeSpecialManeuver[r] != SPECIAL_DYING;
    }
    if (keep)
        RefreshCommsMenu();
    else
        CloseCommsMenu();
}

// ---- Cameras ----

void ChaseCamera() {
    // Eases the camera toward a point behind the viewed object. If the object's slot is free, the
    // camera just drifts on with its last velocity.
    const int object = cViewObject;
    if (IsObjectSlot(object) && aeObjectClass[object] != CLASS_FREE) {
        FixedVector d;
        VecSub(aShipPosition[object], aShipPosition[CAMERA], d);
        FixedVector behind = aShipForwardVector[PLAYER];
        // The negative length turns the player's forward axis backward: 500 units behind when
        // close, 700 otherwise.
        VecSetLength(behind, bChaseClose ? -500 : -700);
        FixedVector goal, gap;
        VecAdd(aShipPosition[object], behind, goal);
        VecSub(goal, aShipPosition[CAMERA], gap);
        // The velocity is a fraction of the remaining gap, a 7th when close and a 25th otherwise,
        // so it shrinks as the goal nears.
        VecDivScalar(gap, (bChaseClose ? 7 : 25) * UNIT, aShipVelocity[CAMERA]);
        // The camera on the object itself keeps its axes: there is no way to look.
        if (!IsZero(d)) {
            nbl_shrink_vector(d);
            aShipForwardVector[CAMERA] = d;
            OrthonormalizeShipAxes(CAMERA);
        }
        sCameraRollToTurn = GetRelativeRoll(CAMERA, object);
        // A remaining roll of 4 or less is finished at once by copying the player's up axis; a
        // larger one is turned off gradually, with 4 as the limit.
        if (sCameraRollToTurn != 0 && AbsOf(sCameraRollToTurn) <= 4) {
            aShipUpVector[CAMERA] = aShipUpVector[PLAYER];
            sCameraRollToTurn = 0;
        } else if (sCameraRollToTurn != 0) {
            sCameraMaxRoll = 4;
            SmoothCameraTurn();
            ApplyRotationRates(CAMERA);
        }
    }
    VecAdd(aShipPosition[CAMERA], aShipVelocity[CAMERA], aShipPosition[CAMERA]);
}

// Right and up become the same diagonal, which is not a usable frame: the caller must copy an
// orientation or orthonormalize afterwards. AimGroupSlot does one or the other on both its paths.
void TakeUnitAxes(int slot) {
    aShipRightVector[slot] = {255, 255, 255};
    aShipUpVector[slot] = {255, 255, 255};
}

// Whether an up axis and a forward one lie too near one line to make a right axis of: their
// cross product is under a sixteenth of what square axes give (about 3.6 degrees).
bool NearlyAlong(const FixedVector& up, const FixedVector& forward) {
    FixedVector right;
    VecCross(up, forward, right);
    // Multiplied out to avoid a division. With up and forward both 256 long, the test is true for
    // a cross product shorter than 16, as 16 x 16 x 256 = 256 x 256.
    return int64_t(VecLength(right)) * 16 * UNIT <
           int64_t(VecLength(up)) * int64_t(VecLength(forward));
}

// The group view's aim of a slot at a point, from the diagonal up axis (1, 1, 1). Where that
// axis lies along the way to the point (a player on the world's axes looks along it), the
// player's up axis (then its right axis) takes its place; a slot on the point takes the
// player's axes. Whole axes in every case, where the diagonal alone would leave right and up 0.
void AimGroupSlot(int slot, const FixedVector& point) {
    TakeUnitAxes(slot);
    FixedVector d;
    VecSub(point, aShipPosition[slot], d);
    if (IsZero(d)) {
        CopyShipOrientation(PLAYER, slot);
        return;
    }
    nbl_shrink_vector(d);
    // The first usable hint wins. The player's up and right axes are square to each other, so they
    // cannot both lie along the way to the point.
    for (const FixedVector* hint : {&aShipUpVector[slot], &aShipUpVector[PLAYER],
                                    &aShipRightVector[PLAYER]}) {
        if (NearlyAlong(*hint, d)) continue;
        aShipUpVector[slot] = *hint;
        break;
    }
    aShipForwardVector[slot] = d;
    OrthonormalizeShipAxes(slot);
}

// ---- Dust ----

void PlaceFarObject(int slot, int16_t pitch, int16_t yaw, bool pitch_first, int16_t frames) {
    // Turns a copy of the camera's axes in the scratch slot, so the camera itself stays as it is;
    // whatever orientation the scratch slot held is lost.
    CopyShipOrientation(CAMERA, SCRATCH);
    FixedVector& right = aShipRightVector[SCRATCH];
    FixedVector& up = aShipUpVector[SCRATCH];
    FixedVector& forward = aShipForwardVector[SCRATCH];
    if (pitch_first) {
        PitchAxes(pitch, up, forward);
        YawAxes(yaw, right, forward);
    } else {
        YawAxes(yaw, right, forward);
        PitchAxes(pitch, up, forward);
    }
    // This is an offset from the camera, not a place in the world: Project does not subtract the
    // camera's position for far stars, so flying never brings them nearer.
    aShipPosition[slot] = Along(forward, FAR_DISTANCE);
    asObjectSpriteFrame[slot] = int16_t(FAR_STAR_FIRST_FRAME + RandomUpTo(frames));
}

// Puts a particle back where the camera is heading. Ten steps of camera motion, in the camera's
// own frame, shift it sideways and stretch its possible depth.
void RespawnDust(int slot, const FixedVector& delta) {
    FixedVector v;
    VecToShipFrame(aShipVelocity[CAMERA], v, CAMERA);
    VecScale(v, 10 * UNIT, v);
    const int32_t r = asObjectRadius[CAMERA];
    int32_t d;
    if (v.z >= 0) {
        // Whole units, kept in 1 to 32767 so that ahead - 1 is a valid 16-bit random bound. At 50
        // units a step v.z is 500 units; with camera radius 10 the depth is then at most 1249 + 2
        // x (499 + 10) = 2267.
        const int32_t ahead = std::max<int32_t>(std::min<int32_t>(v.z >> 8, 32767), 1);
        const int32_t spread = RandomUpTo(1249);
        d = spread + 2 * (RandomUpTo(int16_t(ahead - 1)) + r);
    } else {
        d = RandomUpTo(141) + r;
    }
    const int16_t h = int16_t(std::min<int32_t>(d / 2, 16383));
    // The sideways spread is up to half the depth when moving forward, and up to the whole depth
    // when standing still or backing.
    const int32_t s = v.z <= 0 ? 9 : 8;
    const int32_t up = v.y + RandomPlusMinus(h) * (1 << s);
    const int32_t right = v.x + RandomPlusMinus(h) * (1 << s);
    SpawnDustParticle(slot, delta, d, right, up);
}

// ---- Projection ----

// One slot's place on the view; false when it is not drawn.
bool Project(int s, int32_t near_plane) {
    // Tests run from cheap to costly, and a slot that fails one leaves its draw depth and distance
    // at the 0 set by nbl_project_objects.
    const int32_t object_class = aeObjectClass[s];
    if (object_class == CLASS_DORMANT) return false;
    FixedVector rel = aShipPosition[s];
    // Far stars and backdrops hold offsets from the camera already.
    if (object_class != CLASS_FAR_STAR && object_class != CLASS_BACKDROP)
        VecSub(aShipPosition[s], aShipPosition[CAMERA], rel);
    const int32_t dist = VecLength(rel);
    // The zero test matters even with a zero near plane, because dist is a divisor below; v.z gets
    // the same guard.
    if (dist < near_plane || dist == 0) return false;
    if (object_class == CLASS_DUST && dist > DUST_RANGE) return false;
    FixedVector v;
    VecToShipFrame(rel, v, CAMERA);
    aObjectViewPosition[s] = v;
    if (v.z < near_plane || v.z == 0) return false;
    if (FixedDiv(v.z, dist) < CONE_LIMIT) return false;

    const int32_t radius = int32_t(asObjectRadius[s]) * UNIT;
    // Keeps m - radius at 1 or more, so a camera inside the object's radius does not divide by
    // zero or turn the scale negative.
    const int32_t m = dist > radius ? dist : radius + 1;
    if (object_class >= 5) {
        // A gap of 1000 units (256000) gives 10485; a draw size of 100 then makes the scale 15,
        // while a size of 10 makes it 1, which is below SCALE_VISIBLE and is not drawn.
        int64_t scale = SCALE_NUMERATOR / (int64_t(m) - radius) *
                        int64_t(asObjectDrawSize[s]) / 65536;
        scale = std::clamp<int64_t>(scale, 0, SCALE_LIMIT);
        asObjectScreenScale[s] = uint16_t(scale);
        if (scale < SCALE_VISIBLE) return false;
    }
    int32_t depth = m >> 8;
    // A point as far aside as ahead lands 160 pixels from the centre. The cone test above limits
    // the offset to about 226 pixels, so the 16-bit cast cannot overflow.
    asObjectScreenX[s] = int16_t((int64_t(v.x) * FOCAL / v.z) >> 8);
    asObjectScreenY[s] = int16_t((int64_t(v.y) * FOCAL / v.z) >> 8);
    switch (object_class) {
    case CLASS_FAR_STAR:
        depth = FAR_STAR_DEPTH;
        break;
    case CLASS_BACKDROP:
        depth = BACKDROP_DEPTH;
        if (asObjectScreenScale[s] == FLAT_BACKDROP_SCALE) OrientFlatSprite(s, rel);
        break;
    case CLASS_DUST: {
        // Nearness picks one of four groups of four frames. With a near plane of 10 units, dust at
        // 100 units gives k = 3 and frames 0 to 3, at 200 units k = 1 and frames 8 to 11, at 400
        // units k = 0 and frames 12 to 15; bit 16 of the roll selects a second set, 16 higher.
        const int32_t k = std::min<int32_t>(3, FixedMul(8448, FixedDiv(near_plane, m)) / 256);
        asObjectSpriteFrame[s] =
            int16_t(12 + (asObjectScreenRoll[s] & 16) - 4 * k +
                    ((int32_t(asObjectCounter[s]) + nSpaceFrame) & 3));
        break;
    }
    case CLASS_MISSILE:
    case CLASS_FIGHTER:
    case CLASS_CAPITAL:
        ChooseShipView(s, rel);
        break;
    default:
        break;
    }
    anObjectDrawDepth[s] = depth;
    anObjectDistance[s] = uint16_t(std::min<int32_t>(depth, 65535));
    return true;
}

} // namespace

const NblJoystickInput& nbl_joystick_input() {
    return s_joy;
}

// With both dust references at zero, the next dust update takes its whole new reference as the
// difference.
void nbl_reset_flight_module() {
    s_joy = NblJoystickInput{};
    s_dust_reference = s_dust_previous = FixedVector{};
    std::fill(std::begin(anObjectDrawDepth), std::end(anObjectDrawDepth), 0);
}

// Sends the reset through the flight's actions; nbl_clear_flight_input is what changes the input
// state directly.
void nbl_reset_flight_input() {
    nbl_flight_act(NBL_ACT_RESET_INPUT);
}

void nbl_clear_flight_input() {
    cFlightKey = 0;
    cLastFlightKey = 0;
    asPilotInput[PILOT_PITCH] = asPilotInput[PILOT_YAW] = asPilotInput[PILOT_ROLL] = 0;
    bMouseFlight = 0;
    if (NblFlightInput* in = Input()) {
        // The time of the last press is carried over the wipe of the other fields.
        const uint32_t press_ms = in->last_press_ms;
        *in = NblFlightInput{};
        in->last_press_ms = press_ms;
    }
    // press_ms may stay stale here, because ReadJoystick ignores it while press_seen is 0.
    s_joy.both_pointer = 0;
    s_joy.double_tap = 0;
    s_joy.press_seen = 0;
    s_joy.previous_buttons = 0;
    joy_reset_flight();
}

void nbl_centre_pointer() {
    nbl_reset_flight_input();
    mouseCursor.x = int16_t((frameViewport.left + frameViewport.right) / 2);
    mouseCursor.y = int16_t((frameViewport.top + frameViewport.bottom) / 2);
    SetMousePosition(mouseCursor.x, mouseCursor.y);
    // Set after the reset, so that pointer steering ends up on whatever the reset did to it.
    bMouseFlight = 1;
}

// Advances the world with no pilot, weapons, dust or projection. Nav points are looked at every
// 32nd frame and field entry every 16th, and neither in the simulator or on autopilot.
void nbl_demo_sim_step() {
    if (!bSimulatorMode && !nAutopilotState) {
        if ((nSpaceFrame & 31) == 0) UpdateCurrentMissionNavPoint();
        if (sMissionFieldCount != 0 && (nSpaceFrame & 15) == 0) CheckFieldEntry();
    }
    UpdateObjectLifecycles();
    SimulateObjects();
    nbl_update_camera();
    if (eViewMode != NBL_VIEW_SCENE) nbl_choose_flight_song();
    // Adding in unsigned arithmetic makes the counter wrap from 32767 to -32768 without signed
    // overflow.
    nSpaceFrame = int16_t(uint16_t(nSpaceFrame) + 1);
}

namespace {

// The step's outside input in the game's and the demo's places.
void TakeStepInput(const NblStepInput& step, NblFlightInput& in) {
    // For a live step this writes back much of what was just read; for a replayed one it puts the
    // recorded values where the game's code looks for them.
    bMouseFlight = step.pointer_steering;
    mouseCursor.x = step.pointer_x;
    mouseCursor.y = step.pointer_y;
    lastPointerState = {step.last_pointer_x, step.last_pointer_y, step.last_pointer_left,
                        step.last_pointer_right};
    in.gun = step.gun;
    in.missile = step.missile;
    in.double_click = step.double_click;
    in.joystick_steering = step.joystick_steering;
    nTimerTicks = step.timer_ticks;
}

// Steps 2 to 16 on the step's input.
void RunStep(NblFlightInput& in, const NblStepInput& step) {
    const JoystickStep j = ReadJoystick(in, step);

    // The key-state emulation reads a whole scancode table.
    static uint8_t table[SCANCODE_TABLE_SIZE];
    // Unpacks one bit per key: scancode 44 is bit 4 of byte 5.
    for (int k = 0; k < SCANCODE_TABLE_SIZE; ++k)
        table[k] = uint8_t(step.held[k / 8] >> (k % 8) & 1);
    win32_set_key_state_array(table);
    // The old key must be saved before ReadKeypadKeys replaces it, and that call needs the key
    // table installed above.
    cLastFlightKey = cFlightKey;
    cFlightKey = uint8_t(ReadKeypadKeys());
    Steer(in, j, step.buttons);
    // The step's input as the recorder's step record holds it, read while the step's keys are
    // the ones the game sees.
    StepRecord record;
    ClearStepRecord(&record);
    FillStepInput(&record);
    // The emulation lets go of the table here; Weapons is handed the same table directly.
    win32_set_key_state_array(nullptr);

    Weapons(in, j, table, SCANCODE_TABLE_SIZE, step.buttons, step.stick_extended != 0);
    // The actions the input took are noted with it until here.
    replay_live_step(record);

    ApplyPlayerTurnInput();
    UpdateObjectLifecycles();
    // Updating the lifecycles can be followed by a landed state; the step then stops without
    // simulating, projecting or advancing the frame counter.
    if (nArcadeState == ARCADE_LANDED) {
        nbl_reset_flight_input();
        return;
    }
    SimulateObjects();
    // The carrier check is made only while the flight is still on, the pilot is flying himself and
    // the home base is one of the mission's 32 ships.
    if (!bPlayerDied && !nArcadeState && !nAutopilotState && nHomeBaseShip >= 0 &&
        nHomeBaseShip < MISSION_SHIP_LIMIT)
        CheckCarrierLost();
    if (aeSpecialManeuver[PLAYER] == SPECIAL_AFTERBURNER)
        nbl_play_sound(AFTERBURNER_SOUND, 127);
    else
        nbl_end_afterburner_sound();
    NavUpkeep();
    // The camera comes first because the dust is placed around it. Dust comes before projection:
    // it reuses slots that were off screen in the previous projection, and the new particles get
    // their screen place in this step.
    nbl_update_camera();
    nbl_update_space_dust();
    nbl_project_objects();
    CommsUpkeep();
    nbl_cockpit_update();
    nbl_choose_flight_song();
    nSpaceFrame = int16_t(uint16_t(nSpaceFrame) + 1);
    ++nDrawnFrames;
}

} // namespace

void nbl_flight_input_step(const uint8_t* keys, int key_count, uint32_t buttons) {
    NblFlightInput* in = Input();
    // Once the flight is over, or without a context, the step only resets the input, still
    // bracketed by the two event calls.
    if (nArcadeState || bPlayerDied || !in) {
        nbl_flight_events_step(1);
        nbl_reset_flight_input();
        nbl_flight_events_step(0);
        return;
    }
    // Live and replayed steps alike run on the input as the recorder keeps it. A replayed step
    // first applies the events recorded before it, which may end the flight.
    uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES];
    nbl_encode_step_input(nbl_live_step_input(keys, key_count, buttons), block);
    const int from = replay_begin_step(STEP_KIND_FLIGHT, block);
    if (from < 0 || nArcadeState || bPlayerDied) {
        nbl_flight_events_step(0);
        return;
    }
    nbl_flight_events_step(1);
    NblStepInput step;
    nbl_decode_step_input(block, &step);
    TakeStepInput(step, *in);
    RunStep(*in, step);
    // The flight's recording may have stopped during the step, so the step is closed only while it
    // is still active.
    if (replay_flight_active()) replay_end_step();
    nbl_flight_events_step(0);
}

// Takes a snapshot and clears nothing: gun and missile requests stay set until Weapons consumes
// them. A null key table gives no held keys, and without a context the requests keep their
// defaults.
NblStepInput nbl_live_step_input(const uint8_t* keys, int key_count, uint32_t buttons) {
    NblStepInput step;
    const int count = std::min(std::max(key_count, 0), NBL_STEP_KEY_COUNT);
    for (int k = 0; keys && k < count; ++k)
        if (keys[k]) step.held[k / 8] |= uint8_t(1u << (k % 8));
    step.buttons = buttons & (NBL_POINTER_LEFT | NBL_POINTER_RIGHT);
    JoystickState stick{};
    step.stick_present = joy_read_demo_stick(&stick) ? 1 : 0;
    step.stick_extended = joy_mode_is_extended() ? 1 : 0;
    // Limited to the same nine steps that the decoder allows, so a live stick reading survives the
    // trip through the block unchanged.
    step.stick_x = int8_t(std::clamp<int32_t>(stick.x, -STICK_STEPS, STICK_STEPS));
    step.stick_y = int8_t(std::clamp<int32_t>(stick.y, -STICK_STEPS, STICK_STEPS));
    step.stick_buttons = uint8_t(stick.buttons & 15);
    step.pointer_steering = bMouseFlight ? 1 : 0;
    step.pointer_x = mouseCursor.x;
    step.pointer_y = mouseCursor.y;
    step.last_pointer_x = int16_t(lastPointerState.x);
    step.last_pointer_y = int16_t(lastPointerState.y);
    step.last_pointer_left = lastPointerState.left ? 1 : 0;
    step.last_pointer_right = lastPointerState.right ? 1 : 0;
    if (const NblFlightInput* in = Input()) {
        step.gun = in->gun ? 1 : 0;
        step.missile = in->missile ? 1 : 0;
        step.double_click = in->double_click ? 1 : 0;
        step.joystick_steering = in->joystick_steering ? 1 : 0;
    }
    step.now_ms = demo_window_ticks_ms();
    step.timer_ticks = nTimerTicks;
    return step;
}

void nbl_encode_step_input(const NblStepInput& in, uint8_t* out) {
    // Bytes that no field covers are zero, so equal input gives equal blocks.
    std::memset(out, 0, STEP_INPUT_BLOCK_PAYLOAD_BYTES);
    std::memcpy(out, in.held, sizeof in.held);
    write_le32(out + AT_BUTTONS, in.buttons);
    out[AT_STICK] = in.stick_present;
    out[AT_STICK + 1] = in.stick_extended;
    out[AT_STICK + 2] = uint8_t(in.stick_x);
    out[AT_STICK + 3] = uint8_t(in.stick_y);
    out[AT_STICK + 4] = in.stick_buttons;
    out[AT_POINTER] = in.pointer_steering;
    write_le16(out + AT_POINTER + 1, uint16_t(in.pointer_x));
    write_le16(out + AT_POINTER + 3, uint16_t(in.pointer_y));
    write_le16(out + AT_POINTER + 5, uint16_t(in.last_pointer_x));
    write_le16(out + AT_POINTER + 7, uint16_t(in.last_pointer_y));
    out[AT_POINTER + 9] = in.last_pointer_left;
    out[AT_POINTER + 10] = in.last_pointer_right;
    out[AT_REQUESTS] = in.gun;
    out[AT_REQUESTS + 1] = in.missile;
    out[AT_REQUESTS + 2] = in.double_click;
    out[AT_REQUESTS + 3] = in.joystick_steering;
    write_le32(out + AT_TIME, in.now_ms);
    write_le32(out + AT_TIME + 4, uint32_t(in.timer_ticks));
}

// Brings the bytes into the ranges the step expects: flags become 0 or 1, a stick byte of 0x80
// (-128) becomes -9, and an old pointer x of 320 becomes 319. Results are gathered in a local and
// stored at the end.
void nbl_decode_step_input(const uint8_t* in, NblStepInput* out) {
    auto flag = [](uint8_t b) { return uint8_t(b != 0); };
    auto stick = [](uint8_t b) { return int8_t(std::clamp<int>(int8_t(b), -STICK_STEPS, STICK_STEPS)); };
    // A pointer is never off the frame's clip (the platform's own state is 320 x 200).
    auto along = [](uint8_t lo, uint8_t hi, int16_t from, int16_t to) {
        return int16_t(std::clamp<int>(int16_t(uint16_t(lo | hi << 8)), from, to));
    };
    NblStepInput s;
    std::memcpy(s.held, in, sizeof s.held);
    s.buttons = read_le32(in + AT_BUTTONS) & (NBL_POINTER_LEFT | NBL_POINTER_RIGHT);
    s.stick_present = flag(in[AT_STICK]);
    s.stick_extended = flag(in[AT_STICK + 1]);
    s.stick_x = stick(in[AT_STICK + 2]);
    s.stick_y = stick(in[AT_STICK + 3]);
    s.stick_buttons = in[AT_STICK + 4] & 15;
    s.pointer_steering = flag(in[AT_POINTER]);
    const uint8_t* p = in + AT_POINTER + 1;
    // Limited by the viewport in force at decoding, which must therefore be set up before a step
    // is decoded.
    s.pointer_x = along(p[0], p[1], frameViewport.left, frameViewport.right);
    s.pointer_y = along(p[2], p[3], frameViewport.top, frameViewport.bottom);
    s.last_pointer_x = along(p[4], p[5], 0, 319);
    s.last_pointer_y = along(p[6], p[7], 0, 199);
    s.last_pointer_left = flag(in[AT_POINTER + 9]);
    s.last_pointer_right = flag(in[AT_POINTER + 10]);
    s.gun = flag(in[AT_REQUESTS]);
    s.missile = flag(in[AT_REQUESTS + 1]);
    s.double_click = flag(in[AT_REQUESTS + 2]);
    s.joystick_steering = flag(in[AT_REQUESTS + 3]);
    s.now_ms = read_le32(in + AT_TIME);
    s.timer_ticks = int32_t(read_le32(in + AT_TIME + 4));
    *out = s;
}

// Step input is switched on before the flight's recording begins; nbl_flight_record_end undoes the
// three calls in reverse order.
void nbl_flight_record_begin() {
    replay_set_step_input_flight(1);
    nbl_flight_events_begin();
    replay_begin_flight();
}

void nbl_flight_record_end() {
    replay_end_flight();
    nbl_flight_events_end();
    replay_set_step_input_flight(0);
}

void nbl_update_camera() {
    if (eViewMode == NBL_VIEW_GROUP)
        nbl_external_camera();
    else if (eViewMode == NBL_VIEW_CHASE)
        ChaseCamera();
    else
        UpdateCamera();
}

int nbl_current_view() {
    return eViewMode;
}

void nbl_set_view(int view) {
    eViewMode = view;
    cViewObject = 0;
    cCockpitType = int8_t(view == NBL_VIEW_FRONT ? 0 : 4);
    // This radius is also the near plane in nbl_project_objects and a minimum depth for respawned
    // dust, so it is never less than 10 units.
    asObjectRadius[CAMERA] = std::max<int16_t>(10, asObjectRadius[PLAYER]);
    if (view == NBL_VIEW_CHASE) {
        // The chase starts 1200 units behind the ship, and ChaseCamera then closes in to its 500
        // or 700.
        const FixedVector back = Along(aShipForwardVector[PLAYER], -1200 * UNIT);
        VecAdd(aShipPosition[PLAYER], back, aShipPosition[CAMERA]);
        aShipUpVector[CAMERA] = aShipUpVector[PLAYER];
        aShipForwardVector[CAMERA] = back;
        OrthonormalizeShipAxes(CAMERA);
    }
    VecZero(aShipVelocity[CAMERA]);
    RemoveNavMarker();
    // The camera must be updated before the dust is placed, since the far stars are laid out
    // around its axes.
    nbl_update_camera();
    nbl_place_space_dust();
}

// Halves at least once, even a vector already within the limit, and keeps the direction roughly:
// (10000, 0, 0) becomes 5000, then 2500, and stops.
void nbl_shrink_vector(FixedVector& v) {
    auto big = [](int32_t c) { return c > SHRINK_LIMIT || c < -SHRINK_LIMIT; };
    do {
        v = {v.x >> 1, v.y >> 1, v.z >> 1};
    } while (big(v.x) || big(v.y) || big(v.z));
}

// Leaves the slot alone when it is invalid or already on the point; otherwise the slot's present
// up axis guides the new frame.
void nbl_point_camera(int slot, const FixedVector& point) {
    if (!IsObjectSlot(slot)) return;
    FixedVector d;
    VecSub(point, aShipPosition[slot], d);
    if (IsZero(d)) return;
    nbl_shrink_vector(d);
    aShipForwardVector[slot] = d;
    OrthonormalizeShipAxes(slot);
}

// Frames the ships as a group: it starts at their centre, goes past the player and looks back.
// With fewer than two ships a point beside the player stands in for the centre.
void nbl_external_camera() {
    int n = 0;
    for (int s = 0; s < SHIP_SLOTS; ++s)
        if (IsShipClass(s)) ++n;
    FixedVector c{}, look{};
    int32_t f;
    if (n < 2) {
        ShipPointToWorld(c, PLAYER, 400, 400, 400);
        f = 2050 * UNIT;
        look = c;
    } else {
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            if (!IsShipClass(s)) continue;
            // Each term is divided before adding, so the sum of many large positions does not
            // overflow; the cost is a few 256ths of a unit.
            c.x += aShipPosition[s].x / n;
            c.y += aShipPosition[s].y / n;
            c.z += aShipPosition[s].z / n;
        }
        int32_t m = 1200 * UNIT;
        for (int s = 0; s < SHIP_SLOTS; ++s) {
            if (!IsShipClass(s)) continue;
            FixedVector d;
            VecSub(aShipPosition[s], c, d);
            m = std::max(m, VecLength(d));
        }
        int32_t o = 1200 * UNIT;
        if (IsShipClass(PLAYER)) {
            FixedVector d;
            VecSub(aShipPosition[PLAYER], c, d);
            o = VecLength(d);
        }
        // An eighth more than the spread plus 700 units: 2400 units give 300 x 9 + 700 = 3400.
        // Past 8000 the player's own distance replaces the spread, so one stray ship does not push
        // the camera far away.
        f = ((m > 8000 * UNIT ? o : m) >> 3) * 9 + 700 * UNIT;
        // When the group is spread 10000 units or more, its centre may be empty space, so the view
        // turns to the player.
        look = m < 10000 * UNIT ? c : aShipPosition[PLAYER];
    }
    aShipPosition[SCRATCH] = c;
    AimGroupSlot(SCRATCH, aShipPosition[PLAYER]);
    FixedVector& p = aShipPosition[SCRATCH];
    VecAdd(p, Along(aShipRightVector[SCRATCH], f / 4), p);
    VecAdd(p, Along(aShipUpVector[SCRATCH], 150 * UNIT), p);
    VecAdd(p, Along(aShipForwardVector[SCRATCH], f), p);
    aShipPosition[CAMERA] = p;
    AimGroupSlot(CAMERA, look);
}

// Drifts after the viewed object with a slow turn and a capped speed. If that object is gone, it
// picks the first ship after the player's slot and leaves the camera still for this step.
void nbl_follow_camera() {
    const int object = cViewObject;
    if (!IsObjectSlot(object) || aeObjectClass[object] == CLASS_FREE) {
        for (int s = 1; s < SHIP_SLOTS; ++s)
            if (IsShipClass(s)) {
                cViewObject = int8_t(s);
                break;
            }
        return;
    }
    FixedVector d;
    VecSub(aShipPosition[object], aShipPosition[CAMERA], d);
    if (!IsZero(d)) {
        FixedVector t = d;
        VecNormalize(t);
        FixedVector& forward = aShipForwardVector[CAMERA];
        // Each axis component turns by at most 3/256 a step, so a difference of 30 takes about ten
        // steps.
        forward.x += std::clamp(t.x - forward.x, -3, 3);
        forward.y += std::clamp(t.y - forward.y, -3, 3);
        forward.z += std::clamp(t.z - forward.z, -3, 3);
        OrthonormalizeShipAxes(CAMERA);
    }
    FixedVector& v = aShipVelocity[CAMERA];
    if (VecLength(d) < 5000 * UNIT) {
        FixedVector loss;
        // Within 5000 units the camera coasts and loses 12/256 of its velocity a step: 80 units a
        // step becomes 76.25.
        VecScale(v, 12, loss);
        VecSub(v, loss, v);
    } else {
        FixedVector pull = d;
        nbl_shrink_vector(pull);
        // Farther off it speeds up toward the object. At 6000 units straight ahead, 1536000 is
        // halved nine times to 3000, about 11.7 units a step, until the cap of 80.
        VecAdd(v, pull, v);
        if (VecLength(v) > 80 * UNIT) VecSetLength(v, 80);
    }
    VecAdd(aShipPosition[CAMERA], v, aShipPosition[CAMERA]);
}

void nbl_place_space_dust() {
    const FixedVector zero{};
    for (int slot = FIRST_DUST_SLOT; slot <= LAST_DUST_SLOT; ++slot) {
        // The sideways offsets are bounded by the same random depth, so particles start within 45
        // degrees of the view axis on either side.
        const int16_t d = RandomUpTo(4999);
        const int32_t u = RandomPlusMinus(d) * UNIT;
        const int32_t r = RandomPlusMinus(d) * UNIT;
        SpawnDustParticle(slot, zero, d, r, u);
    }
    for (int slot = FIRST_FAR_STAR_SLOT; slot <= LAST_FAR_STAR_SLOT; ++slot) {
        aeObjectClass[slot] = CLASS_FAR_STAR;
        // Drawn in separate statements to fix the order of the random numbers; as arguments of one
        // call their order would be unspecified.
        const int16_t p = RandomPlusMinus(45);
        const int16_t y = RandomPlusMinus(45);
        PlaceFarObject(slot, p, y, false, 9);
    }
}

// Reuses dust and star slots that have left the screen, at most one respawn a step because of the
// breaks. Inside a field the dust slots are freed and UpdateField takes over.
void nbl_update_space_dust() {
    s_dust_previous = s_dust_reference;
    VecAdd(Along(aShipForwardVector[CAMERA], 200 * UNIT), Along(aShipVelocity[CAMERA], 20 * UNIT),
           s_dust_reference);
    FixedVector delta;
    VecSub(s_dust_reference, s_dust_previous, delta);
    const bool field = pCurrentField != nullptr;
    for (int slot = FIRST_DUST_SLOT; slot <= LAST_FAR_STAR_SLOT; ++slot) {
        if (asObjectScreenX[slot] != OFF_SCREEN) continue;
        // Drawn for every off-screen slot reached, used or not, so changing the tests below also
        // changes the random sequence.
        int16_t a = RandomUpTo(6);
        const int32_t object_class = aeObjectClass[slot];
        if (field) {
            if (slot <= LAST_DUST_SLOT) FreeDustSlot(slot);
        } else if (object_class == CLASS_FREE || object_class == CLASS_ASTEROID ||
                   object_class == CLASS_FIELD_MINE) {
            // Empty slots and leftovers of a field become dust again, and a = 0 makes the respawn
            // below certain.
            InitObjectSlot(slot, TYPE_DUST, -1);
            a = 0;
        }
        if (aeObjectClass[slot] == CLASS_FAR_STAR && a == 0) {
            // Stars are renewed only while the player turns, and appear at the view's edge on the
            // side given by the turn's sign. Pitch decides when both rates are nonzero.
            const int16_t pitch_rate = anObjectPitchRotation[PLAYER];
            const int16_t yaw_rate = anObjectYawRotation[PLAYER];
            if (pitch_rate == 0 && yaw_rate == 0) continue;
            int16_t p, y;
            if (pitch_rate != 0) {
                p = pitch_rate < 0 ? -45 : 45;
                y = RandomPlusMinus(45);
            } else {
                y = yaw_rate < 0 ? -45 : 45;
                p = RandomPlusMinus(45);
            }
            PlaceFarObject(slot, p, y, true, 4);
            break;
        }
        if (aeObjectClass[slot] == CLASS_DUST && a < 2) {
            RespawnDust(slot, delta);
            break;
        }
    }
    if (field) UpdateField();
}

// Refreshes the screen place, depth and distance of the slots in use. Free slots, slots placed
// directly on the screen and the nav marker keep their screen place, which is why the marker is
// updated first.
void nbl_project_objects() {
    const int32_t near_plane = int32_t(asObjectRadius[CAMERA]) * UNIT;
    UpdateNavMarker();
    std::fill(std::begin(anObjectDrawDepth), std::end(anObjectDrawDepth), 0);
    for (int s = 0; s <= LAST_OBJECT_SLOT; ++s) {
        const int32_t object_class = aeObjectClass[s];
        if (object_class == CLASS_FREE || object_class == CLASS_SCREEN_PLACED ||
            s == nNavMarkerSlot)
            continue;
        // The old distance is saved before it is cleared, so a change between two projections can
        // still be told; 0 stands for not drawn.
        anObjectLastDistance[s] = anObjectDistance[s];
        anObjectDistance[s] = 0;
        asObjectScreenX[s] = OFF_SCREEN;
        if (!Project(s, near_plane)) asObjectScreenX[s] = OFF_SCREEN;
    }
}
