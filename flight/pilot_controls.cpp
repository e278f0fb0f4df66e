/*
 * Turns keyboard, pointer and joystick input into the player's stick, command key and throttle,
 * and cycles the player's guns and missiles. ReadStepInput uses a replayed step when there is one,
 * else it runs ReadPilotControls and hands the result to the recorder; ApplyPlayerTurnInput scales
 * the stick into rotation rates. The devices share asPilotInput and cFlightKey, so a later event
 * of a frame can overwrite an earlier one, and bMouseFlight tells whether the pointer steers.
 * FlightJoystickHandler stores stick values and posts the event that ReadPilotControls handles
 * later. Weapon selection works through the mounts' ready field, where 0 marks a chosen mount.
 */
#include "flight/pilot_controls.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/demo_flight.h"
#include "flight/flight_keys.h"
#include "flight/flight_loop.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/space_scene.h"
#include "flight/weapons.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/joystick_calibration.h"
#include "platform/win32.h"

#include <algorithm>
#include <iterator>

// nDoublePressTicks lives with the joystick calibration, which reads it too.
int16_t asPilotInput[3] = {};
int16_t asPilotInputExtra[3] = {};
uint8_t cFlightKey = 0;
uint8_t cLastFlightKey = 0;
uint16_t nFlightEventModifiers = 0;
int32_t bMouseFlight = 0;
int32_t nMouseRollMode = 0;
int32_t anJoyFlightInput[3] = {};
int32_t anJoyFlightPrevious[2] = {};
uint8_t bRightClickArmed = 0;
int32_t nRightClickTick = 0;

namespace {

// Key events of the flight: the key-down, and a type the old event manager also delivered
// keys as (nothing posts it today).
constexpr int16_t FLIGHT_EVENT_KEY_ALT = 5;

// Two steps beyond full deflection, so the keyboard can push a turn rate past the class maximum: a
// maximum of 40 at input 10 gives 40 * 10 / 8 = 50.
constexpr int16_t KEYBOARD_STICK_LIMIT = 10;
// Volumes are kept in half steps. The level table and the message use volume / 2, so 20 stands for
// level 10, and a step from 4 to 5 is saved but still plays and shows as level 2.
constexpr int32_t VOLUME_MAX = 20;
constexpr int32_t DEMO_PANEL_REFRESH = 15;
constexpr int32_t PILOT_AFTERBURNER = 1; // the special manoeuvre of the afterburner
constexpr int32_t PILOT_TUMBLING = 8;
constexpr int32_t LIFE_OF_DROPPED_MINE = 20;

// Takes an int so that the value is limited before it is narrowed to 16 bits.
int16_t Clamp16(int value, int low, int high) {
    return int16_t(value < low ? low : value > high ? high : value);
}

int IsRollKey(int key) {
    return key == XT_COMMA || key == XT_PERIOD || key == XT_INSERT || key == XT_DELETE;
}

// Column of the view centre that the pointer steers around.
int SteeringCentreX() {
    return (frameViewport.right - frameViewport.left) / 2 + 1;
}

void PutPointerAtClipCentre() {
    SetMousePosition((frameViewport.left + frameViewport.right) / 2,
                     (frameViewport.top + frameViewport.bottom) / 2);
}

// One keyboard step of an input toward dir (+1 or -1): the key first centres a stick that
// points the other way; Shift jumps to full deflection; past full deflection the input
// alternates around 9 (or climbs while the previous key was already seen).
void StepToward(int16_t& input, int dir, int shift) {
    int v = input;
    if (v * dir < 0) {
        input = 0;
        return;
    }
    if (shift)
        v = 9 * dir;
    else if (v * dir <= PILOT_FULL_DEFLECTION) {
        input = Clamp16(v + dir, -KEYBOARD_STICK_LIMIT, KEYBOARD_STICK_LIMIT);
        return;
    }
    // Reached with the input at 9 or 10, or set to 9 by Shift. Without the seen bit, 9 falls to 8
    // and the next press brings it back to 9; with the bit, 9 becomes 10 and the clamp holds it
    // there. Shift therefore lands on 8 without the bit and on 10 with it.
    v += (cLastFlightKey & FLIGHT_KEY_STALE) ? dir : -dir;
    input = Clamp16(v, -KEYBOARD_STICK_LIMIT, KEYBOARD_STICK_LIMIT);
}

void ChangeSfxVolume(int delta) {
    int32_t volume = nSFXVolume + delta;
    nSFXVolume = volume < 0 ? 0 : volume > VOLUME_MAX ? VOLUME_MAX : volume;
    SaveVolumeSettings();
    SetSfxVolume(anVolumeLevel[nSFXVolume / 2]);
    ShowFlightMessage(0, 0, "SFX VOLUME: %d.", int(nSFXVolume / 2));
}

void ChangeMusicVolume(int delta) {
    int32_t volume = nMusicVolume + delta;
    nMusicVolume = volume < 0 ? 0 : volume > VOLUME_MAX ? VOLUME_MAX : volume;
    SaveVolumeSettings();
    SetMusicVolume(uint16_t(anVolumeLevel[nMusicVolume / 2] & 0xFFFF));
    ShowFlightMessage(0, 0, "MUSIC VOLUME: %d.", int(nMusicVolume / 2));
}

// Steps of a pointer offset: how many of the thresholds it reaches, with its sign.
int PointerSteps(int offset, const int (&thresholds)[6]) {
    int magnitude = offset < 0 ? -offset : offset;
    int steps = 0;
    for (int t : thresholds)
        if (magnitude >= t) ++steps;
    if (steps > PILOT_FULL_DEFLECTION) steps = PILOT_FULL_DEFLECTION;
    return offset < 0 ? -steps : steps;
}

// The player's loadout, or null when the slot has none. The count is kept within the mounts.
WeaponLoadout* LoadoutOf(int slot, int* count) {
    // The count is not written on this path, so callers start theirs at 0 and test the pointer
    // before using the mounts.
    if (slot < 0 || slot >= SHIP_SLOTS) return nullptr;
    WeaponLoadout& loadout = aShipWeapons[slot];
    int n = loadout.count;
    *count = n < 0 ? 0 : n > LOADOUT_MOUNTS ? LOADOUT_MOUNTS : n;
    return &loadout;
}

// The object class of a mount's class row; -1 for a row outside the table.
int32_t MountClass(const WeaponMount& mount) {
    if (mount.type < 0 || mount.type >= SHIP_CLASS_ROWS) return -1;
    return aShipClass[mount.type].object_class;
}

int IsGunMount(const WeaponMount& mount) {
    return MountClass(mount) == CLASS_GUN_SHOT;
}

// A mount that missile selection may pick: a valid row that is not a gun.
int IsMissileChoice(const WeaponMount& mount) {
    // Works by exclusion: any object class other than a gun shot passes, so a new kind of launched
    // weapon becomes selectable without a change here.
    int32_t object_class = MountClass(mount);
    return object_class != -1 && object_class != CLASS_GUN_SHOT;
}

bool s_joystick_handler_running = false;

} // namespace

// ---- Pilot controls ----

void ReadPilotControls() {
    // The previous frame's key and stick are saved before anything below writes the new ones. The
    // key is copied before the seen bit is added, so the comparisons with FLIGHT_KEY_AFTERBURNER
    // further down can still match it exactly.
    cLastFlightKey = cFlightKey;
    for (int i = 0; i < 3; ++i)
        asPilotInputExtra[i] = asPilotInput[i];

    EventRecord record = {};
    int type = PollEvent(&record);
    nFlightEventModifiers = uint16_t(record.flags);
    // Pointer, joystick and button events come back as the device's state now. The poll takes
    // the oldest event of the queue, so a key press taken here is handled with the others
    // below rather than lost.
    EventRecord polled_key = {};
    bool key_polled = false;
    if (type == GAME_EVENT_POINTER_MOTION || type == GAME_EVENT_JOYSTICK ||
        type == GAME_EVENT_BUTTON_DOWN) {
        PostInputState(type);
    } else if (type == GAME_EVENT_KEY_DOWN || type == FLIGHT_EVENT_KEY_ALT) {
        polled_key = record;
        key_polled = true;
    }

    // Asked before the loop below empties the queue. When a press is waiting, the held-button
    // switch is skipped and the press itself decides the key.
    int button_waiting = IsEventQueued(GAME_EVENT_BUTTON_DOWN);
    cFlightKey |= FLIGHT_KEY_STALE;

    int roll_key_held = 0;
    // Held keys are sampled only while the pointer is not steering. A stick key arriving as an
    // event clears bMouseFlight in ReadKeyboardStick, so sampling takes over from the next frame.
    if (!bMouseFlight) {
        int key = ReadKeypadKeys();
        cFlightKey = uint8_t(key);
        if (key != 0) {
            nMouseRollMode = 0;
            ReadKeyboardStick();
            roll_key_held = IsRollKey(key);
        } else {
            // With no key held the stick springs back to centre. A joystick held off centre has
            // its values written again by its event in the loop below.
            asPilotInput[PILOT_PITCH] = 0;
            asPilotInput[PILOT_YAW] = 0;
            asPilotInput[PILOT_ROLL] = 0;
        }
    }

    if (!button_waiting) {
        int buttons = 2 * (lastPointerState.right ? 1 : 0) + (lastPointerState.left ? 1 : 0);
        switch (buttons) {
        case 0:
            // Seeing both buttons up is what allows the next double press of the right button to
            // count.
            bRightClickArmed = 0;
            break;
        case 1:
            cFlightKey = FLIGHT_KEY_GUNS;
            FirePlayerGuns();
            cLastFlightKey = 0; // the gun key acts again next frame
            break;
        case 2:
            // Holding the right button carries the afterburner from frame to frame: the key is set
            // again only if the last frame ended with it, so a plain hold does not start it.
            if (cLastFlightKey == FLIGHT_KEY_AFTERBURNER) cFlightKey = FLIGHT_KEY_AFTERBURNER;
            break;
        case 3:
            cFlightKey = FLIGHT_KEY_MISSILE;
            break;
        }
    }

    // The key taken by the poll goes first because it was the oldest event, then the queue is
    // drained until DequeueEvent returns 0. Several events may set cFlightKey, and the last one to
    // do so decides the key of the frame.
    for (;;) {
        if (key_polled) {
            record = polled_key;
            type = record.type;
            key_polled = false;
        } else if ((type = DequeueEvent(&record)) == 0) {
            break;
        }
        uint32_t modifiers = uint16_t(record.flags);
        switch (type) {
        case GAME_EVENT_KEY_DOWN:
        case FLIGHT_EVENT_KEY_ALT:
            nMouseRollMode = 0;
            cFlightKey = uint8_t(record.data);
            // Reads cFlightKey, so the key has to be stored first.
            ReadKeyboardStick();
            break;
        case GAME_EVENT_BUTTON_DOWN:
            switch (record.data) {
            case 1:
                cFlightKey = FLIGHT_KEY_GUNS;
                // A left press with the right button down counts as both buttons. During the
                // afterburner that fires the guns, since the right button is then holding the
                // burn; otherwise it selects the missile key.
                if (modifiers & GAME_MOD_RIGHT) {
                    if (aeSpecialManeuver[0] == PILOT_AFTERBURNER)
                        FirePlayerGuns();
                    else
                        cFlightKey = FLIGHT_KEY_MISSILE;
                }
                break;
            case 2: {
                // Taken as unsigned so the gap stays right when the clock wraps.
                int32_t since = int32_t(uint32_t(nTimerTicks) - uint32_t(nRightClickTick));
                // With nDoublePressTicks at 20, presses at ticks 100 and 115 are 15 apart and
                // start the afterburner. The armed flag keeps a further press from counting as
                // another double press until the buttons are seen released.
                if (!bRightClickArmed && since <= nDoublePressTicks) {
                    cFlightKey = FLIGHT_KEY_AFTERBURNER;
                    bRightClickArmed = 1;
                }
                if (cLastFlightKey == FLIGHT_KEY_AFTERBURNER) cFlightKey = FLIGHT_KEY_AFTERBURNER;
                break;
            }
            case 3:
                cFlightKey = FLIGHT_KEY_MISSILE;
                break;
            }
            // Stored after the switch, so the gap above is measured from the press before this
            // one.
            nRightClickTick = nTimerTicks;
            break;
        case GAME_EVENT_JOYSTICK:
            HandleJoystickFlightEvent(roll_key_held);
            break;
        case GAME_EVENT_POINTER_MOTION:
            SteerWithPointer(record.x, record.y, modifiers);
            break;
        default:
            break;
        }
    }

    joy_poll_flight();
    // Copied after the events are handled, because HandleJoystickFlightEvent compares the current
    // stick with the values of the frame before.
    anJoyFlightPrevious[0] = anJoyFlightInput[0];
    anJoyFlightPrevious[1] = anJoyFlightInput[1];
}

int16_t ReadKeyboardStick() {
    // The corner keys are split into a pitch key and a yaw key, so a diagonal goes through the
    // same steps as two single keys: Home acts as Up, then Left.
    int keys[2] = {cFlightKey, 0};
    int key_count = 1;
    switch (cFlightKey) {
    case XT_HOME:
        keys[0] = XT_UP, keys[1] = XT_LEFT, key_count = 2;
        break;
    case XT_PAGE_UP:
        keys[0] = XT_UP, keys[1] = XT_RIGHT, key_count = 2;
        break;
    case XT_END:
        keys[0] = XT_DOWN, keys[1] = XT_LEFT, key_count = 2;
        break;
    case XT_PAGE_DOWN:
        keys[0] = XT_DOWN, keys[1] = XT_RIGHT, key_count = 2;
        break;
    }
    int shift = IsShiftDown();
    int ctrl = IsCtrlDown();

    int unhandled = 0;
    for (int i = 0; i < key_count; ++i) {
        int16_t& pitch = asPilotInput[PILOT_PITCH];
        int16_t& yaw = asPilotInput[PILOT_YAW];
        int16_t& roll = asPilotInput[PILOT_ROLL];
        switch (keys[i]) {
        case XT_UP: {
            bMouseFlight = 0;
            // Sampled before StepToward changes the pitch. A press that only centres a stick
            // pointing the other way leaves the volume alone.
            bool along = pitch >= 0;
            StepToward(pitch, 1, shift);
            if (ctrl && along) ChangeSfxVolume(1);
            break;
        }
        case XT_DOWN: {
            bMouseFlight = 0;
            bool along = pitch <= 0;
            StepToward(pitch, -1, shift);
            if (ctrl && along) ChangeSfxVolume(-1);
            break;
        }
        case XT_LEFT:
            bMouseFlight = 0;
            StepToward(yaw, -1, shift);
            if (ctrl) {
                ChangeMusicVolume(-1);
                unhandled += key_count - 1 - i; // the rest of the list is left alone
                i = key_count;
            }
            break;
        case XT_RIGHT:
            bMouseFlight = 0;
            StepToward(yaw, 1, shift);
            if (ctrl) ChangeMusicVolume(1);
            break;
        case XT_COMMA:
        case XT_INSERT:
            bMouseFlight = 0;
            StepToward(roll, -1, shift);
            break;
        case XT_PERIOD:
        case XT_DELETE:
            bMouseFlight = 0;
            StepToward(roll, 1, shift);
            break;
        case XT_KEYPAD_5:
            bMouseFlight = 0;
            PutPointerAtClipCentre();
            pitch = yaw = roll = 0;
            RecentreMouseSteering();
            break;
        default:
            ++unhandled;
            break;
        }
    }
    return int16_t(1 - unhandled);
}

void SteerWithPointer(int x, int y, uint32_t modifiers) {
    if (!bMouseFlight) {
        bMouseFlight = 1;
        mouseCursor.frame = 2; // the steering cross
    }
    const Viewport& clip = frameViewport;
    int steer_y = y;
    int dy;
    // Without cockpit art the pointer row is shifted by cockpit type and measured from
    // sViewCentreY: with type 1, row 100 becomes 75 for both the steering offset and the drawn
    // cursor. The edge tests further down use the unshifted row.
    if (nCockpitArtOff) {
        if (cCockpitType == 0)
            steer_y -= 10;
        else if (cCockpitType == 1)
            steer_y -= 25;
        dy = steer_y - sViewCentreY;
    } else {
        dy = steer_y - (clip.bottom - clip.top) / 2;
    }
    int dx = x - SteeringCentreX();
    mouseCursor.x = int16_t(x);
    mouseCursor.y = int16_t(steer_y);

    // An offset of 40 columns reaches 10 and 37 and so gives 2 steps; 62 columns give 5. The small
    // first threshold leaves a dead zone around the centre, within 9 columns or 4 rows.
    static const int kStepX[6] = {10, 37, 52, 57, 62, 1070};
    static const int kStepY[6] = {5, 18, 27, 35, 38, 1040};
    int sx = PointerSteps(dx, kStepX);
    int sy = PointerSteps(dy, kStepY);
    // At the clip's edges the pointer cannot move further: full deflection.
    if (x - 4 <= clip.left) sx = -PILOT_FULL_DEFLECTION;
    if (x + 4 >= clip.right) sx = PILOT_FULL_DEFLECTION;
    if (y - 4 <= clip.top) sy = -PILOT_FULL_DEFLECTION;
    if (y + 4 >= clip.bottom) sy = PILOT_FULL_DEFLECTION;

    // Roll mode leaves yaw and pitch as they were and sends the vertical offset to the throttle
    // instead. Halving drops the remainder: sy = -5 passes 2, and sy = 1 passes 0. During the
    // afterburner the right button does not switch modes.
    if ((modifiers & GAME_MOD_RIGHT) && aeSpecialManeuver[0] != PILOT_AFTERBURNER) {
        nMouseRollMode = 1;
        asPilotInput[PILOT_ROLL] = int16_t(sx);
        ThrottlePlayer(-(sy / 2));
        return;
    }
    asPilotInput[PILOT_ROLL] = 0;
    // On the first motion after roll mode the pointer still stands where the roll left it. Taking
    // that offset as yaw and pitch would jerk the ship, so both are zeroed and the pointer is
    // centred first.
    if (nMouseRollMode == 1) {
        nMouseRollMode = 0;
        asPilotInput[PILOT_YAW] = 0;
        asPilotInput[PILOT_PITCH] = 0;
        PutPointerAtClipCentre();
    } else {
        asPilotInput[PILOT_YAW] = int16_t(sx);
        asPilotInput[PILOT_PITCH] = int16_t(sy);
    }
}

void HandleJoystickFlightEvent(int roll_key_held) {
    nMouseRollMode = 0;
    bMouseFlight = 0;
    // The calibrated stick reads -9..9; the flight's stick ends at full deflection.
    int x = Clamp16(anJoyFlightInput[0], -PILOT_FULL_DEFLECTION, PILOT_FULL_DEFLECTION);
    int y = Clamp16(anJoyFlightInput[1], -PILOT_FULL_DEFLECTION, PILOT_FULL_DEFLECTION);
    int32_t buttons = anJoyFlightInput[2];
    int afterburning = aeSpecialManeuver[0] == PILOT_AFTERBURNER;

    if ((buttons & 3) == 3) {
        if (afterburning)
            FirePlayerGuns();
        else
            cFlightKey = FLIGHT_KEY_MISSILE;
    } else if (buttons & 1) {
        FirePlayerGuns();
    }

    // The second button turns the x axis into roll and the y axis into throttle, as the right
    // pointer button does; yaw and pitch keep their values.
    if ((buttons & 2) && !afterburning) {
        asPilotInput[PILOT_ROLL] = int16_t(x);
        ThrottlePlayer(-(y / 2));
    } else {
        if (!roll_key_held && asPilotInput[PILOT_ROLL] != 0) {
            asPilotInput[PILOT_ROLL] = 0;
            // A previous x of -1 makes the resting test below fail, so yaw and pitch are written
            // once more as the roll ends.
            anJoyFlightPrevious[0] = -1;
        }
        // A stick at centre now and in the previous frame writes nothing, so it does not wipe out
        // what the keyboard put into yaw and pitch.
        bool resting =
            x == anJoyFlightPrevious[0] && x == 0 && y == 0 && anJoyFlightPrevious[1] == 0;
        if (!resting) {
            asPilotInput[PILOT_YAW] = int16_t(x);
            asPilotInput[PILOT_PITCH] = int16_t(-y);
        }
    }

    if (sActiveJoystick >= 0 && sActiveJoystick < JOYSTICK_SLOT_COUNT &&
        JoystickDoublePressed(sActiveJoystick))
        cFlightKey = FLIGHT_KEY_AFTERBURNER;
    // Needs the previous frame's key to be exactly the afterburner, so the second button prolongs
    // a burn but does not begin one.
    if (cLastFlightKey == FLIGHT_KEY_AFTERBURNER && (buttons & 2))
        cFlightKey = FLIGHT_KEY_AFTERBURNER;
}

void FlightJoystickHandler() {
    if (sActiveJoystick < 0 || sActiveJoystick >= JOYSTICK_SLOT_COUNT) return;
    // A call that arrives while an earlier one is still running returns at once. Any exit added
    // below must clear the flag, or the joystick stays silent.
    if (s_joystick_handler_running) return;
    s_joystick_handler_running = true;
    ReadJoystickButtons(0);
    // The read finds a stick that went away.
    if (sActiveJoystick >= 0 && sActiveJoystick < JOYSTICK_SLOT_COUNT) {
        const JoystickState& stick = aJoystickState[sActiveJoystick];
        // The last stored values count too: when the stick returns to centre with no buttons, one
        // more event is posted so that the zeros are delivered.
        bool was_off = anJoyFlightInput[0] || anJoyFlightInput[1] || anJoyFlightInput[2];
        if (stick.x || stick.y || stick.buttons || was_off) {
            PostInputState(GAME_EVENT_JOYSTICK);
            anJoyFlightInput[0] = stick.x;
            anJoyFlightInput[1] = stick.y;
            anJoyFlightInput[2] = stick.buttons;
        }
    }
    s_joystick_handler_running = false;
}

void ReadStepInput() {
    if (replay_step_input()) return;
    ReadPilotControls();
    StepRecord live;
    // FillStepInput writes only the input fields, so the rest of the record has to be cleared
    // first.
    ClearStepRecord(&live);
    FillStepInput(&live);
    replay_live_step(live);
}

// ApplyStepInput is the counterpart for the sticks, keys and modifiers, and a change to those
// fields has to be made in both. The ctrl and f1 states go into the record but are not put back
// there.
void FillStepInput(StepRecord* out) {
    out->yaw = asPilotInput[PILOT_YAW];
    out->pitch = asPilotInput[PILOT_PITCH];
    out->roll = asPilotInput[PILOT_ROLL];
    out->last_yaw = asPilotInputExtra[PILOT_YAW];
    out->last_pitch = asPilotInputExtra[PILOT_PITCH];
    out->last_roll = asPilotInputExtra[PILOT_ROLL];
    out->key = cFlightKey;
    out->last_key = cLastFlightKey;
    out->modifiers = int16_t(nFlightEventModifiers);
    out->ctrl = IsCtrlDown() != 0 ? 1 : 0;
    out->f1 = IsF1Down() != 0 ? 1 : 0;
}

void ApplyStepInput(const StepRecord& step) {
    cLastFlightKey = step.last_key;
    asPilotInputExtra[PILOT_PITCH] = step.last_pitch;
    asPilotInputExtra[PILOT_YAW] = step.last_yaw;
    asPilotInputExtra[PILOT_ROLL] = step.last_roll;
    asPilotInput[PILOT_PITCH] = step.pitch;
    asPilotInput[PILOT_YAW] = step.yaw;
    asPilotInput[PILOT_ROLL] = step.roll;
    nFlightEventModifiers = uint16_t(step.modifiers);
    cFlightKey = step.key;
}

void ApplyPlayerTurnInput() {
    if (ePlayerShipType < 0 || ePlayerShipType >= SHIP_CLASS_ROWS) return;
    const ShipClass& row = aShipClass[ePlayerShipType];
    int yaw_rate = row.max_yaw, pitch_rate = row.max_pitch, roll_rate = row.max_roll;
    int pitch = asPilotInput[PILOT_PITCH], yaw = asPilotInput[PILOT_YAW];
    int roll = asPilotInput[PILOT_ROLL];

    // While the ship tumbles, the stick does not set the rates. Nothing happens until the object
    // counter is -1; then yaw and pitch input is subtracted at each call, so a yaw rate of 60 with
    // input 5 becomes 55. The tumble ends once the three rates are below the class maximums.
    if (aeSpecialManeuver[0] == PILOT_TUMBLING) {
        if (asObjectCounter[0] != -1) return;
        if (anObjectYawRotation[0] < yaw_rate && anObjectPitchRotation[0] < pitch_rate &&
            anObjectRollRotation[0] < roll_rate) {
            aeSpecialManeuver[0] = -1; // the tumble is over
        } else {
            // The pilot fights the spin.
            anObjectYawRotation[0] = int16_t(anObjectYawRotation[0] - yaw);
            anObjectPitchRotation[0] = int16_t(anObjectPitchRotation[0] - pitch);
        }
        return;
    }
    // Multiplying before dividing keeps small inputs alive: a maximum of 20 at input 3 gives 60 /
    // 8 = 7, where 3 / 8 alone would be 0. Input 8 gives the full class rate.
    anObjectPitchRotation[0] = int16_t(pitch_rate * pitch / 8);
    anObjectYawRotation[0] = int16_t(-(yaw_rate * yaw / 8));
    anObjectRollRotation[0] = int16_t(-(roll_rate * roll / 8));
}

void FirePlayerGuns() {
    // The recorder is asked before the ship's state is looked at; a nonzero answer means the shot
    // is not fired from here.
    if (replay_note_pilot_action(ACTION_GUNS, 0)) return;
    if (asObjectCounter[0] != -1 || asShipWeaponEnergy[0] <= 0) return;
    FireGuns(0);
    if (acShipTarget[0] != -1 && GetVduMode(VDU_RIGHT) == VDU_MODE_NAV_COMPUTER)
        SelectVduMode(VDU_RIGHT, VDU_MODE_TARGET);
}

void RecentreMouseSteering() {
    WarpMouse(SteeringCentreX(), sViewCentreY);
    ClearLastKey();
    bMouseFlight = 0;
}

// ---- Weapon selection ----

void RedrawWeaponsPageIfShown() {
    if (GetVduMode(VDU_LEFT) == VDU_MODE_WEAPONS) InvalidateVdu(VDU_LEFT);
}

// Cycles through the gun classes and then all guns. With gun mounts of types 3, 3, 5, a current 3
// gives 5, 5 gives GUN_CLASS_ALL, and that matches no mount, so the next call starts again at 3. A
// single class returns itself, and no guns gives -1.
int32_t NextGunClass(int slot, int32_t current) {
    int count = 0;
    const WeaponLoadout* loadout = LoadoutOf(slot, &count);
    if (!loadout || count == 0) return -1;
    int32_t first = -1;
    bool passed = false;
    for (int i = 0; i < count; ++i) {
        const WeaponMount& mount = loadout->mounts[i];
        if (!IsGunMount(mount)) continue;
        if (first == -1) first = mount.type;
        if (passed && mount.type != current) return mount.type;
        if (mount.type == current) passed = true;
    }
    if (!passed) return first;
    if (first == current) return first;
    return GUN_CLASS_ALL;
}

// Guns outside the chosen class get ready = 1. Passing a class that no gun has, such as the -1
// from NextGunClass, therefore switches every gun off and returns -1.
int32_t EnableGunClass(int slot, int32_t gun_class) {
    int count = 0;
    WeaponLoadout* loadout = LoadoutOf(slot, &count);
    if (!loadout) return -1;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        WeaponMount& mount = loadout->mounts[i];
        if (!IsGunMount(mount)) continue;
        if (gun_class == GUN_CLASS_ALL) {
            mount.ready = 0;
            found = true;
        } else {
            mount.ready = mount.type == gun_class ? 0 : 1;
            if (mount.type == gun_class) found = true;
        }
    }
    return found ? gun_class : -1;
}

void SelectNextGun() {
    nSelectedGunClass = EnableGunClass(0, NextGunClass(0, nSelectedGunClass));
    if (nbl_demo_running()) nNblGunPanelTimer = DEMO_PANEL_REFRESH;
    RedrawWeaponsPageIfShown();
}

void SelectNextMissile(int32_t preferred_class) {
    int count = 0;
    WeaponLoadout* loadout = LoadoutOf(0, &count);
    WeaponMount* mounts = loadout->mounts;
    int s = nSelectedMissile;
    // A selection past the mounts (one was removed in front of it) counts as none.
    if (s < -1 || s >= count) s = -1;
    nSelectedMissile = s;

    // With nothing selected, the preferred class wins if a mount has it, else the first missile is
    // taken. If neither exists, the selection stays -1.
    if (s == -1) {
        int chosen = -1;
        if (preferred_class != -1) {
            for (int i = 0; i < count && chosen == -1; ++i)
                if (mounts[i].type == preferred_class) chosen = i;
        }
        for (int i = 0; i < count && chosen == -1; ++i)
            if (IsMissileChoice(mounts[i])) chosen = i;
        if (chosen != -1) {
            mounts[chosen].ready = 0;
            nSelectedMissile = chosen;
        }
    } else {
        int32_t selected_type = mounts[s].type;
        // The search wraps round the mounts and stops back at the selected one: with 4 mounts and
        // s = 2 it tries 3, 0, 1. A mount of the same type is passed over, and without another
        // type the selection stays. The check above guarantees s < count, so count is not 0 here.
        int start = (s + 1) % count;
        int i = start;
        while (i != s) {
            if (IsMissileChoice(mounts[i]) && mounts[i].type != selected_type) {
                mounts[s].ready = 1;
                mounts[i].ready = 0;
                nSelectedMissile = i;
                break;
            }
            i = (i + 1) % count;
            if (i == start) break;
        }
    }
    if (nbl_demo_running()) nNblMissilePanelTimer = DEMO_PANEL_REFRESH;
    RedrawWeaponsPageIfShown();
}

// Launches from the first mine mount whose ready field is 0 and returns what LaunchMount gives, or
// -1 when there is none.
int32_t DropMine(int slot) {
    int count = 0;
    const WeaponLoadout* loadout = LoadoutOf(slot, &count);
    if (!loadout) return -1;
    for (int i = 0; i < count; ++i) {
        const WeaponMount& mount = loadout->mounts[i];
        if (MountClass(mount) == CLASS_MINE && mount.ready == 0)
            return LaunchMount(slot, i, mount.type, LIFE_OF_DROPPED_MINE);
    }
    return -1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPilotControlsState() {
    // At 0, only two presses on the same tick count as a double press, so code that needs a wider
    // gap has to set this again after the reset.
    nDoublePressTicks = 0;
    std::fill(std::begin(asPilotInput), std::end(asPilotInput), int16_t{});
    std::fill(std::begin(asPilotInputExtra), std::end(asPilotInputExtra), int16_t{});
    cFlightKey = 0;
    cLastFlightKey = 0;
    nFlightEventModifiers = 0;
    bMouseFlight = 0;
    nMouseRollMode = 0;
    std::fill(std::begin(anJoyFlightInput), std::end(anJoyFlightInput), int32_t{});
    std::fill(std::begin(anJoyFlightPrevious), std::end(anJoyFlightPrevious), int32_t{});
    bRightClickArmed = 0;
    nRightClickTick = 0;
    s_joystick_handler_running = false;
}
