// The audio services the platform, flight and campaign code call.
#pragma once

#include <SDL.h>

extern int bStreamerStarted;  // set by StartStreamMusic; the teardown tests it

int StartDosAudio(int full);
void StopDosAudio();
void StartSoundSystem(SDL_Window* window);
void StopSoundSystem();
void StartStreamMusic(SDL_Window* window);
void Streamer_destroy();
