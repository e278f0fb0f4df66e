/*
 * Performs the flight's actions, such as a throttle step, a view key or a comms pick, and ties
 * them to the flight recorder so that a replay repeats them. A live action enters through
 * nbl_flight_act, which notes it as an event when it falls between steps and then hands it to
 * Perform; recorded events reach the same Perform through ApplyEvents. Device work is the
 * exception: it is queued by ApplyEvents and performed when the step polls its devices. The depth
 * and the two flags below decide whether an action is noted, refused or simply run.
 * nbl_flight_events_begin must come before a recorded flight's first step, and
 * nbl_flight_events_step must bracket the steps.
 */
#include "nebulon/nbl_flight_events.h"

#include "coop/coop_services.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "nebulon/nbl_computer.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_navmap.h"
#include "platform/joystick.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMessageColour = 0x81;
constexpr int kLandingRequest = 12; // the comms message that asks for landing clearance
constexpr int kRecipients = 12;     // the slots the VID-COM can call
constexpr int kLastOrder = 12;

// Above zero, a nested nbl_flight_act is performed but not noted: replaying the outer action
// brings the inner one about again.
int s_depth = 0;         // actions being performed
bool s_in_step = false;  // a step is running
bool s_applying = false; // the recording's events are being applied
// A replayed step's device work, applied where the step polls its devices.
StepEvent s_devices[STEP_EVENTS_MAX];
int s_device_count = 0;

// A pick from the open comms menu by the number keys: the message sent, and its line.
void PickComms(int item) {
    if (item >= nCommsMenuItems || item >= COMMS_MENU_ITEMS) return;
    // Only at stage 2 is the item's value taken as a message code; at other stages the pick plays
    // and posts nothing here.
    if (GetCommsMenuStage() != 2) {
        PickCommsMenuItem(item);
        return;
    }
    // Code and recipient are read before the pick, so the lines below work from the menu as it
    // stood when the item was chosen.
    const int code = aCommsMenuItem[item].value;
    const int recipient = cCommsRecipient;
    PickCommsMenuItem(item);
    if (code <= 0) return;
    nbl_play_player_comm_line(code);
    if (code == kLandingRequest) {
        nbl_post_message(bLandingCleared ? "Landing clearance granted" : "Landing clearance denied",
                         kMessageColour, 0, -1);
    } else if (recipient >= 1 && recipient <= 9) {
        nbl_post_message(acShipRadioState[recipient] == 1 ? "Unable to comply" : "Message sent",
                         kMessageColour, 0, -1);
    }
}

// Choosing the view already shown goes back to view 0: 4 while in 4 gives 0, 14 while in 4 gives
// 14, and 0 while in 0 changes nothing.
void SelectView(int view) {
    const int current = nbl_current_view();
    const int target = current == view ? 0 : view;
    if (target != current) nbl_set_view(target);
}

// The autopilot's part in the game; the loop's part (the grab, its clock) stays with the loop.
void Autopilot(int had_focus) {
    // A copy, not a reference, so that it still holds the old place once the autopilot has moved
    // slot 0.
    const FixedVector before = aShipPosition[0];
    EngageAutopilot();
    const NblDemoContext* d = nbl_demo_context();
    if (d && d->end_request != 0) return;
    const FixedVector& after = aShipPosition[0];
    // An unchanged position means no jump took place, and the view is left alone. After a jump the
    // current view is set again directly, since SelectView would turn it into view 0.
    if (before.x != after.x || before.y != after.y || before.z != after.z)
        nbl_set_view(nbl_current_view());
    // The focus flag arrives as the event's value, so a replay follows the focus of the recorded
    // flight and not its own.
    if (had_focus) nbl_centre_pointer();
}

void DeviceAction(int kind, int32_t value) {
    switch (kind) {
    case ACTION_THROTTLE:
        ThrottlePlayer(int16_t(value));
        break;
    case ACTION_SET_SPEED:
        ChangeShipSpeed(0, value);
        break;
    case ACTION_AFTERBURNER:
        AfterburnPlayer();
        break;
    case ACTION_GUNS:
        FirePlayerGuns();
        break;
    default:
        break;
    }
}

void Perform(int action, int32_t value, int arg) {
    switch (action) {
    case NBL_ACT_RESET_INPUT:
        nbl_clear_flight_input();
        break;
    case NBL_ACT_STOP:
        anShipSpeed[0] = 0;
        break;
    case NBL_ACT_FULL_SPEED: {
        // The maximum speed is scaled by 256 to match anShipSpeed, and the difference is what gets
        // applied: a maximum of 300 at speed 64000 gives 76800 - 64000 = 12800. The 64-bit
        // arithmetic keeps the product and difference from overflowing.
        const int64_t delta = int64_t(asShipMaxSpeed[0]) * 256 - int64_t(anShipSpeed[0]);
        ChangeShipSpeed(0, int32_t(delta));
        break;
    }
    case NBL_ACT_THROTTLE:
        ThrottlePlayer(int16_t(value));
        break;
    case NBL_ACT_NEXT_GUN:
        SelectNextGun();
        break;
    case NBL_ACT_TARGET_LOCK:
        ToggleTargetLock();
        break;
    case NBL_ACT_NEXT_NAV:
        SelectNextNavPoint();
        break;
    case NBL_ACT_CYCLE_TARGET:
        CycleTarget();
        break;
    case NBL_ACT_NEXT_MISSILE:
        SelectNextMissile(-1);
        nbl_reset_missile_lock();
        break;
    case NBL_ACT_COMMS_MENU:
        if (IsCommsMenuOpen())
            CloseCommsMenu();
        else
            ToggleCommsMenu();
        break;
    case NBL_ACT_COMMS_CLOSE:
        CloseCommsMenu();
        break;
    case NBL_ACT_COMMS_PICK:
        PickComms(value);
        break;
    case NBL_ACT_VIEW:
        SelectView(value);
        break;
    case NBL_ACT_EJECT:
        nbl_eject_pilot();
        break;
    case NBL_ACT_AUTOPILOT:
        Autopilot(value);
        break;
    case NBL_ACT_SELECT_NAV:
        nbl_select_nav(arg, value);
        break;
    case NBL_ACT_COMM_ORDER:
        nbl_play_player_comm_line(value);
        SendCommsMessage(0, arg, value);
        break;
    case NBL_ACT_DEVICE_AXES:
        // Pitch travels in the argument, yaw in the low half of the value and roll in the high
        // half. The value 0x3FFFE gives yaw 0xFFFE, which is -2 as a signed 16-bit number, and
        // roll 3.
        asPilotInput[PILOT_PITCH] = int16_t(arg);
        asPilotInput[PILOT_YAW] = int16_t(value & 0xFFFF);
        asPilotInput[PILOT_ROLL] = int16_t(value >> 16);
        break;
    case NBL_ACT_DEVICE_ACTION:
        DeviceAction(arg, value);
        break;
    case NBL_ACT_NAV_FOLLOW:
        nbl_follow_nav_ships();
        break;
    default:
        break;
    }
}

void Note(int action, int32_t value, int arg) {
    replay_note_step_event({uint16_t(action), int16_t(arg), value});
}

void ApplyEvents(const StepEvent* events, int count) {
    const bool was = s_applying;
    s_applying = true;
    for (int i = 0; i < count; ++i) {
        const StepEvent& e = events[i];
        // The device work belongs inside the step, where it is polled.
        if (e.code == NBL_ACT_DEVICE_AXES || e.code == NBL_ACT_DEVICE_ACTION) {
            // The queue holds these until nbl_flight_poll_devices runs; entries past its size are
            // dropped.
            if (s_device_count < STEP_EVENTS_MAX) s_devices[s_device_count++] = e;
            continue;
        }
        // The raised depth lets actions started from within this one through nbl_flight_act, which
        // refuses top-level ones during a replay.
        ++s_depth;
        Perform(e.code, e.value, e.arg);
        --s_depth;
    }
    s_applying = was;
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// Why the event can't be applied, or null.
const char* EventFault(const StepEvent& e) {
    const int32_t v = e.value;
    const int a = e.arg;
    switch (e.code) {
    case NBL_ACT_THROTTLE:
        return a == 0 && (v == 1 || v == -1) ? nullptr : "a throttle step other than 1 or -1";
    case NBL_ACT_COMMS_PICK:
        // The bound here is the menu table's size; whether the open menu holds the item at that
        // moment is for PickComms to check.
        return a == 0 && InRange(v, 0, COMMS_MENU_ITEMS - 1) ? nullptr : "no comms menu item";
    case NBL_ACT_VIEW:
        return a == 0 && (v == 0 || v == 4 || v == 14) ? nullptr : "no view key's view";
    case NBL_ACT_AUTOPILOT:
        return a == 0 && InRange(v, 0, 1) ? nullptr : "a focus flag other than 0 or 1";
    case NBL_ACT_SELECT_NAV:
        return (a == 1 || a == -1) && InRange(v, -1, NAV_POINT_ENTRIES - 1) ? nullptr
                                                                            : "no nav choice";
    case NBL_ACT_COMM_ORDER:
        return InRange(a, 0, kRecipients - 1) && InRange(v, 0, kLastOrder) ? nullptr
                                                                           : "no radio order";
    case NBL_ACT_DEVICE_AXES: {
        const int16_t yaw = int16_t(v & 0xFFFF), roll = int16_t(v >> 16);
        for (int axis : {a, int(yaw), int(roll)})
            if (!InRange(axis, -STEP_AXIS_LIMIT, STEP_AXIS_LIMIT)) return "an axis out of range";
        return nullptr;
    }
    case NBL_ACT_DEVICE_ACTION:
        return InRange(a, ACTION_THROTTLE, ACTION_GUNS) &&
                       InRange(v, -STEP_ACTION_VALUE_LIMIT, STEP_ACTION_VALUE_LIMIT)
                   ? nullptr
                   : "no pilot action";
    default:
        if (e.code < NBL_ACT_RESET_INPUT || e.code >= NBL_ACT_END) return "no action";
        // The remaining actions ignore both operands, so a nonzero one marks a malformed event.
        return a == 0 && v == 0 ? nullptr : "a value where the action takes none";
    }
}

// A step run inside an action, recorded as a step of its own kind: 0 when the replay holds none
// of the kind here (it does not run).
int InnerStep(int kind, void (*step)(void*), void* data) {
    // Inside a running step, or when inner steps aren't recorded, the work belongs to its
    // surroundings and runs without a record of its own.
    if (s_in_step || !replay_records_inner_steps()) {
        step(data);
        return 1;
    }
    uint8_t block[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
    if (replay_begin_step(kind, block) < 0) return 0;
    // While this is set, actions started by the step are performed without being noted, and a
    // further inner step runs directly.
    s_in_step = true;
    step(data);
    s_in_step = false;
    replay_end_step();
    return 1;
}

void SimStep(void*) {
    nbl_demo_sim_step();
}

} // namespace

// Returns 0 when a replay refuses a live action, 1 when it was performed.
int nbl_flight_act(int action, int32_t value, int arg) {
    const bool between = s_depth == 0 && !s_in_step && replay_flight_active();
    if (between && !s_applying) {
        if (replay_events_replayed()) return 0;
        // Noted before it is performed, because an action can record an inner step, as the
        // autopilot's does, and the event has to stand ahead of that step.
        Note(action, value, arg);
    }
    ++s_depth;
    Perform(action, value, arg);
    --s_depth;
    return 1;
}

int nbl_flight_replaying() {
    return replay_events_replayed();
}

int nbl_flight_scene_step(void (*step)(void* data), void* data) {
    return InnerStep(STEP_KIND_SCENE, step, data);
}

void nbl_demo_hook_sim_step() {
    // A replay that holds no closing step here had none: the recorded flight ended before it.
    InnerStep(STEP_KIND_AUTOPILOT, SimStep, nullptr);
}

void nbl_flight_poll_devices() {
    if (!replay_records_inner_steps()) {
        joy_poll_flight();
        return;
    }
    // A replayed step leaves the real devices unread and performs the queued work once, at the
    // same point of the step.
    if (replay_step_from_recording()) {
        for (int i = 0; i < s_device_count; ++i)
            Perform(s_devices[i].code, s_devices[i].value, s_devices[i].arg);
        s_device_count = 0;
        return;
    }
    const int16_t pitch = asPilotInput[PILOT_PITCH], yaw = asPilotInput[PILOT_YAW],
                  roll = asPilotInput[PILOT_ROLL];
    // The count before the poll marks where the new actions begin, so those the step already held
    // aren't noted as device work.
    const int before = replay_current_step().action_count;
    joy_poll_flight();
    const StepRecord& step = replay_current_step();
    for (int i = before; i < step.action_count && i < STEP_MAX_ACTIONS; ++i)
        Note(NBL_ACT_DEVICE_ACTION, step.actions[i].value, int(step.actions[i].kind));
    // Axes are noted only when the poll changed them. The unsigned cast of yaw keeps a negative
    // one from filling roll's half with ones.
    if (asPilotInput[PILOT_PITCH] != pitch || asPilotInput[PILOT_YAW] != yaw ||
        asPilotInput[PILOT_ROLL] != roll)
        Note(NBL_ACT_DEVICE_AXES,
             int32_t(uint16_t(asPilotInput[PILOT_YAW])) | int32_t(asPilotInput[PILOT_ROLL]) << 16,
             asPilotInput[PILOT_PITCH]);
}

void nbl_flight_events_step(int running) {
    s_in_step = running != 0;
    // Device events the step never polled are dropped at its end, so they can't leak into the next
    // one.
    if (!running) s_device_count = 0;
}

void nbl_flight_events_begin() {
    // Static, because the recorder is given its address and may use it after this function
    // returns.
    static const StepEventFlight calls{nbl_check_flight_events, ApplyEvents};
    s_depth = 0;
    s_in_step = s_applying = false;
    s_device_count = 0;
    replay_set_step_event_flight(&calls);
}

void nbl_flight_events_end() {
    replay_set_step_event_flight(nullptr);
    s_device_count = 0;
}

// Stops at the first event that can't be applied, describes it in why and returns 1; when all
// pass, or there are none, returns 0 and leaves why untouched.
int nbl_check_flight_events(const StepEvent* events, int count, char* why, size_t size) {
    for (int i = 0; i < count; ++i)
        if (const char* fault = EventFault(events[i])) {
            std::snprintf(why, size, "event %d code %u: %s", i, unsigned(events[i].code), fault);
            return 1;
        }
    return 0;
}
