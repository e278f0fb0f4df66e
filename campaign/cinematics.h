// The launch, landing and ejection cinematics around a flight, and the cinema buffer the scenes
// draw into: a 320 x 128 picture shown on screen rows 24..151.
#pragma once

// The pilots running to their fighters before a sortie.
void PlayScrambleScene();
// The fighter rolling out of the hangar.
void PlayHangarDeparture();
// The launch from the carrier before a flight.
void PlayLaunchScene();
// The approach to the carrier in slot carrier_slot after a flight that ended landed.
void PlayLandingApproach(int carrier_slot);
// The fighter rolled back into the hangar, showing damage 0..3.
void PlayHangarArrival(int damage);
// The ejection after a flight that ended ejected; the stranded ending when the carrier is lost.
void PlayEjectionScene();
void PlayStrandedScene();

// The cinema buffer and the scenes' text window with its font.
void OpenCinemaBuffer();
void CloseCinemaBuffer();
void PresentCinemaBuffer();
void SetCinemaTextWindow();
void FreeSceneFont();
// 1 while the cinema buffer is open.
int CinemaBufferIsOpen();
// Every global of the cinema buffer back to its start value (for tests).
void ResetCinemaBufferState();
// The launch-deck line of the funeral (scene shot 17).
void ShowLaunchDeckLine(const char* line, int ticks);
