// The 320 x 200 frame of palette indices, its palette and the frame pacing ("DIB" layer).
// Game thread only, except nFrameMilliseconds, which the film players read too.
#pragma once

#include <atomic>
#include <cstdint>
struct SDL_Window;

constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 200;
constexpr int FRAME_SIZE_BYTES = FRAME_WIDTH * FRAME_HEIGHT;
constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_BYTES = PALETTE_ENTRIES * 4;
constexpr int DISPLAY_MODE_VGA = 19; // 320 x 200 x 256, the only mode pictures are drawn in

// Flag bytes of DIBpalette entries (no presenter reads them).
constexpr uint8_t PALETTE_FLAG_SINGLE = 1;
constexpr uint8_t PALETTE_FLAG_WHOLE = 4;

constexpr int32_t SCENE_FRAME_MS = 62;
constexpr float FLIGHT_MAX_FPS_DEFAULT = 20.0f;
constexpr float FLIGHT_MAX_FPS_LOW = 8.0f;
constexpr float FLIGHT_MAX_FPS_HIGH = 32.0f;

extern int16_t display_mode;                       // -1 until the game's main sets it
extern uint8_t DIBpalette[PALETTE_BYTES];          // 256 x blue, green, red, flag
extern int16_t asSavedPalette[PALETTE_ENTRIES][3]; // red, green, blue
extern uint8_t cDIBDirty;                       // 1 when the frame changed since the last present
extern std::atomic<int32_t> nFrameMilliseconds; // the frame period
extern float fFlightMaxFps;

// Frame buffer.
void DIBinstall(SDL_Window* window);
void DIBmakeDIB();
void DIBfreeDIB();
void DIBremove();
uint8_t* DIBgetBits();
void DIBmarkDirty();
// The per-frame present (when dirty) followed by the frame wait.
void DIBslamReal();
// Presents at once, unpaced, when the rectangle (inclusive) meets the screen.
void DIBupdate(int32_t left, int32_t top, int32_t right, int32_t bottom);
void DIBramPalette();
// Shuts the presenter down and shrinks the window before a fatal message box.
void DIBleaveForMessage();
// "ERROR: <name> - (<SDL error>)" in an "SDL Video Error" box, then a fatal exit.
[[noreturn]] void DIBvideoError(const char* name);

// Palette. rgb arrays hold red, green, blue; entries out of 0..255 are ignored.
void DIBsetPaletteEntry(int n, const int16_t rgb[3]);
void DIBchangePaletteEntry(int n, const int16_t rgb[3]);
void DIBgetPaletteEntry(int n, int16_t rgb[3]);
inline void SetPaletteColor(int n, const int16_t rgb[3]) {
    DIBchangePaletteEntry(n, rgb);
}
inline void GetPaletteColor(int n, int16_t rgb[3]) {
    DIBgetPaletteEntry(n, rgb);
}
void DIBsetPaletteRGB(const uint8_t rgb[768]);
void DIBsetPaletteRGB16(const int16_t rgb[768]);
void SavePalette();
void RestorePalette();

// Display mode.
int GetDisplayMode();
void DisplayModeFatal(const char* text);

// Pacing.
void SetFlightFramePeriod();
void SetDefaultFramePeriod();
// Moves the flight's rate cap by `delta` within 8..32 frames a second (the flight shows it).
void AdjustFlightMaxFps(float delta);

// The layers above, registered at start-up; an unset hook does nothing. The audio service's
// work around each present (the Streamer's poll before it, the sound system's update after);
// the render service's room video, given the time left in every frame wait; the engine's
// screen viewport, told where the frame buffer now lies (null when it is freed).
void dib_set_audio_hooks(void (*before_present)(), void (*after_present)());
void dib_set_wait_hook(void (*idle)(int ms_left));
void dib_set_frame_hook(void (*frame_moved)(uint8_t* pixels));

// The clock of the frame wait (the tick count and a sleep unless set); null restores either.
void dib_set_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t));
// What presents a frame in place of the presenter (null: the presenter); 0 from it is a failed
// present. For tests and fuzz targets, where nobody sees the frames.
void dib_set_present_hook(int (*present)(const uint8_t* pixels, const uint8_t* palette));
// Presents DIBslamReal, DIBupdate and DIBramPalette made since the program started.
uint32_t dib_present_count();

// Every global of this module back to its start value (for tests that run one after another).
void ResetDibState();
