/*
 * Turns controller button events into a view change, sent as an F key press, or into moves and
 * picks in the comms menu, sent as scan codes. FlightPadButton sorts the events and gives the demo
 * its own path. Both paths share nCommMenuHighlight and read it through joy_comm_menu_selection,
 * which first brings it back into range.
 */
#include "flight/flight_pad.h"

#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/views.h"
#include "platform/joystick.h"

int32_t nCommMenuHighlight = 0;

namespace {

constexpr int kScanEscape = 1;
constexpr int kScanC = 46;
constexpr int kScanDigitOne = 2;
constexpr int kDigitEntries = 7; // the digit keys reach entries 1 to 7
constexpr int kScanF1 = 59;
constexpr int kScanF2 = 60;
constexpr int kScanF3 = 61;
constexpr int kScanF4 = 62;

// The demo's d-pad: the highlight moves without a redraw, the right types the digit, the left
// is the comms key.
int DemoCommsButton(int button, int pressed) {
    const int selection = joy_comm_menu_selection();
    const int count = nCommsMenuItems;
    switch (button) {
    case JOY_BUTTON_DPAD_UP:
    case JOY_BUTTON_DPAD_DOWN:
        // Adding count before taking 1 keeps the sum from going negative: with 4 entries, up from
        // 0 gives 3 and down from 3 gives 0. Testing for -1 also rules out a division by an empty
        // list's zero.
        if (pressed && selection != -1)
            nCommMenuHighlight = button == JOY_BUTTON_DPAD_UP ? (selection + count - 1) % count
                                                              : (selection + 1) % count;
        return JOY_BUTTON_TAKEN;
    case JOY_BUTTON_DPAD_RIGHT:
        // Entry 6 answers with scan code 8; from entry 7 on there is no digit, so the press is
        // swallowed.
        if (!pressed || selection == -1 || selection + 1 > kDigitEntries) return JOY_BUTTON_TAKEN;
        return kScanDigitOne + selection;
    default:
        return kScanC;
    }
}

} // namespace

// The range test needs the d-pad codes to be consecutive, with up first and right last.
int FlightPadButton(int button, int pressed, int demo) {
    const bool dpad = button >= JOY_BUTTON_DPAD_UP && button <= JOY_BUTTON_DPAD_RIGHT;
    if (demo) return dpad && IsCommsMenuOpen() ? DemoCommsButton(button, pressed) : JOY_BUTTON_OWN;
    if (!pressed) return JOY_BUTTON_OWN;
    if (button == JOY_BUTTON_VIEW) {
        joy_cycle_view();
        return JOY_BUTTON_TAKEN;
    }
    return joy_comms_menu_button(button) ? JOY_BUTTON_TAKEN : JOY_BUTTON_OWN;
}

void joy_cycle_view() {
    const int view = eViewMode;
    // front -> right -> rear -> left -> front; the other views go to the front.
    int next;
    switch (view) {
    case VIEW_FRONT:
        next = VIEW_RIGHT;
        break;
    case VIEW_RIGHT:
        next = VIEW_REAR;
        break;
    case VIEW_REAR:
        next = VIEW_LEFT;
        break;
    default:
        next = VIEW_FRONT;
        break;
    }
    joy_debug_line("SDL joystick view %d -> %d\n", view, next);
    // Indexed by the view's value, so the four views must be 0 to 3.
    static const int kViewKey[4] = {kScanF1, kScanF3, kScanF2, kScanF4};
    joy_press_view_key(kViewKey[next]);
}

// Reading can also reset the highlight: a 5 left over when the list shrinks to 3 entries becomes
// 0. A closed menu that still has entries gives 0, not -1.
int joy_comm_menu_selection() {
    const int count = nCommsMenuItems;
    if (count <= 0) {
        nCommMenuHighlight = 0;
        return -1;
    }
    if (IsCommsMenuOpen() && nCommMenuHighlight >= 0 && nCommMenuHighlight < count)
        return nCommMenuHighlight;
    nCommMenuHighlight = 0;
    return 0;
}

int joy_comms_menu_button(int button) {
    if (button < JOY_BUTTON_DPAD_UP || button > JOY_BUTTON_DPAD_RIGHT || !IsCommsMenuOpen())
        return 0;
    const int selection = joy_comm_menu_selection();
    const int count = nCommsMenuItems;
    const int before = nCommMenuHighlight;
    switch (button) {
    case JOY_BUTTON_DPAD_UP:
        if (selection >= 0) nCommMenuHighlight = selection == 0 ? count - 1 : selection - 1;
        break;
    case JOY_BUTTON_DPAD_DOWN:
        if (selection >= 0) nCommMenuHighlight = selection + 1 >= count ? 0 : selection + 1;
        break;
    case JOY_BUTTON_DPAD_LEFT:
        joy_post_key_tap(kScanEscape);
        break;
    default:
        // The digit key of the entry.
        if (selection >= 0) joy_post_key_tap(kScanDigitOne + selection);
        break;
    }
    // With a single entry the wrap lands on the same value, so nothing is redrawn.
    if (nCommMenuHighlight != before) InvalidateVdu(1); // the right VDU
    return 1;
}

void ResetFlightPadState() {
    nCommMenuHighlight = 0;
}
