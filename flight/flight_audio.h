// The flight's music and placed effects: which track plays as a flight starts, cruises and
// fights, the stings of a kill or a loss, and the asteroid and fly-by sounds of each step. The
// decisions read the flight's state and ask the audio layer's music and effect requests.
#pragma once

#include <cstdint>

// The flight music's state: StartFlightMusic sets all three, StopFlightMusic clears the switch.
extern int32_t nFlightMusicControl;     // the flight chooses its music; nothing while 0
extern int32_t nBattleMusic;            // 0 cruise music by mission type, 1 combat music
extern int32_t nFlightMusicFirstChoice; // 1 at flight start; the first step clears it
extern uint16_t nFlyBySlot;             // the ship that last made a fly-by sound; 0xFFFF none
extern int32_t nNextFlyByFrame;         // no further fly-by sound before this nSpaceFrame

// The cruise track by the player's goal, or the way home's by whether the goal was met.
int GetCruiseTrack();
// The sting of a kill or a loss at the slot; quiet: no kill sting while enemies are left.
void PlayKillSting(int quiet, int slot);
// Once per simulation step: the music's choice, then the placed sounds.
void UpdateFlightAudio();
void ChooseFlightMusic();
void PlacedFlightSounds();

// Where a slot lies from the camera for a placed effect: its distance (8.8) and the dot of the
// unit direction with the camera's right axis through right_dot. Registered with the audio.
int32_t FlightSoundPlacement(int slot, int32_t* right_dot);

// Every global above back to its start value (for tests).
void ResetFlightAudioState();
