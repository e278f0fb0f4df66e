// The player's side of every flight step: the stick made from keyboard, pointer and joystick,
// the command key of the step, the player ship's turn rates, the guns the pointer and joystick
// buttons fire, and the selection of guns, missiles and mines. The variables here are part of
// the recorded step: the recorder and co-op store and replay them.
#pragma once

#include "coop/flight_recording.h"
#include "platform/xt_keys.h"

#include <cstdint>

// Entries of asPilotInput and asPilotInputExtra.
constexpr int PILOT_PITCH = 0;
constexpr int PILOT_YAW = 1;
constexpr int PILOT_ROLL = 2;
constexpr int16_t PILOT_FULL_DEFLECTION = 8;

// Flight keys (XT scan codes) that the pointer and joystick buttons stand for.
constexpr uint8_t FLIGHT_KEY_GUNS = XT_SPACE;
constexpr uint8_t FLIGHT_KEY_MISSILE = XT_RETURN;
constexpr uint8_t FLIGHT_KEY_AFTERBURNER = XT_TAB;
constexpr uint8_t FLIGHT_KEY_STALE = 0x80; // last frame's key, already seen

// A gun class value meaning every gun mount.
constexpr int32_t GUN_CLASS_ALL = 128;

// A second press within this many ticks is a double press; the initialisation sets it.
constexpr int DOUBLE_PRESS_TICKS = 20;
extern int32_t nDoublePressTicks;

extern int16_t asPilotInput[3];        // pitch, yaw, roll; full deflection 8
extern int16_t asPilotInputExtra[3];   // the stick of the previous frame
extern uint8_t cFlightKey;             // this frame's scan code; bit 7: the previous key, seen
extern uint8_t cLastFlightKey;         // cFlightKey of the previous frame
extern uint16_t nFlightEventModifiers; // modifier word of the frame's first event
extern int32_t bMouseFlight;           // 1 while the pointer steers
extern int32_t nMouseRollMode;         // 1 while the right button turns steering into roll
extern int32_t anJoyFlightInput[3];    // stepped x, y and buttons as last posted
extern int32_t anJoyFlightPrevious[2]; // x and y of the previous frame; x = -1 forces an update
extern uint8_t bRightClickArmed;       // the right-button double-click state
extern int32_t nRightClickTick;

// Reads this frame's keys, pointer and joystick into the stick, the key and the throttle; fires
// guns for held pointer and joystick buttons.
void ReadPilotControls();
// The step's input: the recorded or co-op's shared step when the recorder puts one in place,
// else the live input (ReadPilotControls), handed to the recorder as the step's record.
void ReadStepInput();
// The step record's input fields from the flight's input now, and back (the recorder's).
void FillStepInput(StepRecord* out);
void ApplyStepInput(const StepRecord& step);
// The keyboard stick and the volume keys for the key in cFlightKey; 1 minus the keys not
// handled (callers ignore it).
int16_t ReadKeyboardStick();
// The flight's idle callback: posts joystick events while the stick is off centre.
void FlightJoystickHandler();
// The stick into the player ship's rotation rates.
void ApplyPlayerTurnInput();
// The player's guns, when the ship may fire.
void FirePlayerGuns();
// Puts the pointer back at the view centre and hands steering back to the keyboard.
void RecentreMouseSteering();

// One pointer-motion event of the flight (frame position and modifier word).
void SteerWithPointer(int x, int y, uint32_t modifiers);
// One joystick event of the flight, from anJoyFlightInput; roll_key_held: a keyboard roll key
// is held this frame.
void HandleJoystickFlightEvent(int roll_key_held);

// Weapon selection.
void SelectNextGun();
void SelectNextMissile(int32_t preferred_class); // -1: no preference
int32_t NextGunClass(int slot, int32_t current);
int32_t EnableGunClass(int slot, int32_t gun_class);
int32_t DropMine(int slot);
// Redraws the left display when it shows the weapons page.
void RedrawWeaponsPageIfShown();

// Every global of this module back to its start value (for tests that run one after another).
void ResetPilotControlsState();
