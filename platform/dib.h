// The 320 x 200 frame of palette indices, its palette and the frame pacing ("DIB" layer).
#pragma once

#include <cstdint>
#include <SDL.h>

constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 200;
constexpr int FRAME_SIZE_BYTES = FRAME_WIDTH * FRAME_HEIGHT;

extern uint8_t cDIBDirty;

void DIBinstall(SDL_Window* window);
void DIBremove();
uint8_t* DIBgetBits();
void DIBmarkDirty();
void DIBslamReal();
// Shuts the presenter down and shrinks the window before a fatal message box.
void DIBleaveForMessage();
