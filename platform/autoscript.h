// The scripted input driver for unattended runs: timed key, mouse and controller steps pushed as
// SDL events and virtual joysticks, configured by SR1_PRISM_AUTOSCRIPT, SR1_PRISM_AUTOKEY_MS,
// SR1_PRISM_AUTOKEY_KEY, SR1_PRISM_VIRTUAL_PAD and SR1_PRISM_VIRTUAL_HOTAS.
#pragma once

#include <cstdint>

constexpr int AUTOSCRIPT_MAX_STEPS = 256;
constexpr int AUTOSCRIPT_TEXT_SIZE = 16384;
constexpr uint32_t AUTOSCRIPT_RELEASE_MS = 150;
constexpr uint32_t AUTOSCRIPT_INPUT_POLL_MS = 10; // how often a wait for input looks
constexpr int AUTOSCRIPT_HOTAS_DEVICES = 3; // 0 stick, 1 throttle, 2 rudder pedals

struct AutoscriptStep {
    uint32_t delay_ms; // counted from the previous step
    // k key, K key2, t text, c click, m move, p pad, a axis, B jbutton, J jaxis, H jhat,
    // w wait for a line of standard input ("wait input": the script goes on once another
    // program says so; for runs on the real clock)
    char kind;
    int32_t keycode;
    int32_t value1; // x, button, axis or hat
    int32_t value2; // y, hold time or value
    int32_t device; // HOTAS device index
    char text[16] = {}; // typed text (t), as a keyboard's text input gives it
};

// Reads the SR1_PRISM_AUTO* and virtual-device variables and starts what they ask for.
void autoscript_start(uint32_t window_id);
// 1 while a script or the automatic key feeds input.
int autoscript_is_running();
// The script text, or '@' and a file path: 1 when steps were read and their timer started.
int autoscript_load(const char* script);
// Parses the text into the step table; the number of steps read.
int autoscript_parse(const char* text);
const AutoscriptStep* autoscript_steps();
// Stops the timers and detaches the virtual devices.
void autoscript_stop();

// Game thread: the key state the scripted keys feed (handed to win32_set_key_state_array),
// kept from the key events as the pump takes them.
void autoscript_note_key(int scancode, int down);
// That key state (SDL_NUM_SCANCODES entries) while a script or the automatic key feeds input,
// else null: the keys a script pushes as events never reach SDL's own key state.
const uint8_t* autoscript_key_state();
// Game thread: remembers where the frame lies in the window, for the timer thread's mouse steps.
void autoscript_snapshot_window_mapping();

// Every global of this module back to its start value (for tests that run one after another).
void autoscript_reset_state();
