// The in-flight keys of every simulation step: the step's pilot input, the player's turn rates,
// the camera keys of view 8 and the step's command key; the flight messages that confirm a
// setting, the pause and the version box.
#pragma once

#include <cstddef>
#include <cstdint>

// Once per simulation step, first in the step: 0, or -1 when Escape leaves the simulator.
int32_t HandleFlightKeys();
// The keys of view 8 (the external view of a capital ship).
void HandleCameraKeys();
// Moves cViewObject to the next ship; slot 0 ends the search at the latest.
void NextViewObject();
// More or fewer steps per drawn frame, within 1..5.
void ChangeFrameSkip(int delta);
// The next of the five message speeds.
void CycleMessageSpeed();
// withMessage 0: a silent pause; else "GAME PAUSED". Either lasts until a fresh key.
void PauseFlight(int with_message);
// The game's version in a box, until a fresh key.
void ShowVersionBox();

// The game's version text (also logged by the game's main at start).
extern const char* const pszVersion;

// Settings of the whole run, none saved.
extern int8_t cMessageSpeed;   // 0..4: the time factor of flight messages, minus 1
extern int32_t bMissileCamera; // 1: a missile the player fires takes the view along
extern uint8_t bCommVideoOff;  // 1: comm videos are not shown

// A flight message is cut to fit this buffer (terminator included).
constexpr size_t FLIGHT_MESSAGE_BYTES = 64;
// The frames value that shows a message until a fresh key instead of for a time.
constexpr int FLIGHT_MESSAGE_UNTIL_KEY = 9999;
// The text the message line shows for the last flight message; it stays valid while shown.
extern char szFlightMessage[FLIGHT_MESSAGE_BYTES];

// Formats (printf rules) and shows a flight message on the message line for `frames` steps (0:
// as long as its length asks), or, for FLIGHT_MESSAGE_UNTIL_KEY, in a box until a fresh key
// (wait not 0: a release, then a press). Returns the frames it stays up, or 0 after a wait.
int16_t ShowFlightMessage(int wait, int frames, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The steps a flight message stays up at the current message speed.
int16_t MessageFrames(const char* text);

// Every global of this module back to its start value (for tests that run one after another).
void ResetFlightKeysState();
