// The launch, landing and ejection cinematics around a flight, and the cinema buffer the scenes
// draw into: a 320 x 128 picture shown on screen rows 24..151.
#pragma once

// The launch from the carrier before a flight.
void PlayLaunchScene();

// The cinema buffer and the scenes' text window with its font.
void OpenCinemaBuffer();
void CloseCinemaBuffer();
void PresentCinemaBuffer();
void SetCinemaTextWindow();
void FreeSceneFont();
// The launch-deck line of the funeral (scene shot 17).
void ShowLaunchDeckLine(const char* line, int ticks);
