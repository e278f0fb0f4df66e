// What the tests of the demo's flight share: its context over a window of its own (as the
// flight loop draws in it), and a demo flight's recording read back unit by unit.
#pragma once

#include "coop/flight_recording.h"

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

struct NblDemoContext;

// The window opened with `title` and the context's renderer, sprite layer, font, both archives,
// a blank cockpit picture and a grey palette, from the sample demo folder the test is in
// (failures are the test's); and all of it closed and freed again.
void nbl_test_open_window_context(NblDemoContext* context, const char* title);
void nbl_test_close_window_context(NblDemoContext* context);
// The first game's state as a test of the demo's flight found it: the state the demo kept, the
// frame period, the ship classes, the objects and the mission.
void nbl_test_restore_game_state();

// A plain virtual stick of two axes and four buttons in the joystick layer's active slot (the
// bindings left out); null, with the test failed, when SDL makes none. Its removal shuts the
// joystick layer down and puts the bindings back.
SDL_Joystick* nbl_test_attach_stick(const char* name);
void nbl_test_detach_stick(SDL_Joystick* stick);
// The stick at (x, y) of -32768..32767 with buttons 0..3 down as bits 1, 2, 4, 8.
void nbl_test_hold_stick(SDL_Joystick* stick, int x, int y, int buttons);

// One step of a version 7 flight: the events before it, its record and its input block.
struct RecordedUnit {
    uint32_t at = 0; // the byte of its events block
    StepEventsHeader head{};
    std::vector<StepEvent> events;
    StepRecord record{};
    uint32_t input_step = 0;
    uint8_t input[STEP_INPUT_BLOCK_PAYLOAD_BYTES] = {};
};
struct RecordedFlight {
    RecordingHeader header{};
    std::vector<RecordedUnit> steps;
    bool closed = false; // a closing events block follows the last step
    std::vector<StepEvent> closing;
    std::string fault; // why the walk stopped short; empty when it read the whole file
};
RecordedFlight nbl_test_read_recording(const std::vector<uint8_t>& bytes);
// The codes of the events, in order, over all the steps and the closing block.
std::vector<int> nbl_test_event_codes(const RecordedFlight& flight);
// The same flight as version 6 wrote it: the events blocks left out (the flight must note none
// that the old format would have needed), the version 6.
std::vector<uint8_t> nbl_test_as_version_6(const std::vector<uint8_t>& bytes);
