// The palette's fades and the palette file, over the frame layer's palette (platform/dib.h).
// Their scratch blocks come from the game heap, like every block of the game.
#pragma once

#include <cstdint>

struct Viewport;

// Fades.
int ListNonBlackColors(const Viewport* viewport, uint8_t* out, int count);
// One step of an even fade of `count` values toward their targets; 1 while steps remain.
int FadeColorsStep(int16_t* values, const int16_t* targets, int count);
void FadePictureToColor(const Viewport* viewport, int colour);
void FadeInViewport(const Viewport* source, const Viewport* destination);

// Reads 768 bytes of red, green, blue from byte 48 of the file. 1 on success, 0 on failure.
int LoadPaletteFile(const char* path);

// Every global of this module back to its start value (for tests that run one after another).
void ResetPaletteState();
