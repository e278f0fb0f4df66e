// The Nebulon demo's own window: 960 x 720, resizable, its renderer drawing a 320 x 240 logical
// picture with nearest scaling. The demo hands it indexed pictures and a palette; each present
// is dumped like the game's frames (dumps.h) for unattended checks.
#pragma once

#include <cstdint>

constexpr int DEMO_WINDOW_WIDTH = 320;
constexpr int DEMO_WINDOW_HEIGHT = 240;

// Initialises SDL's video and opens the window and its renderer: 0, or -1 with SDL's text.
int demo_window_open(const char* title);
// Destroys the renderer and the window and shuts SDL down; safe when nothing is open.
void demo_window_close();
// Draws 320 x 240 palette indices (palette: 256 entries of red, green, blue, alpha) and presents
// them: 0, or -1 with SDL's text.
int demo_window_present(const uint8_t* pixels, const uint8_t* rgba_palette);
// Drains the window's events: 2 when the window was closed or a quit was asked for, else 0.
int demo_window_pump();
// Whether the window has input focus: the demo's scenes advance only while it has. Headless
// windows never get focus; SR1_PRISM_DEMO_FOCUS=1 or demo_window_set_focus_for_test(1) stands
// in for a person clicking the window (-1 returns to the window's own flag).
int demo_window_has_focus();
void demo_window_set_focus_for_test(int focus);
uint32_t demo_window_ticks_ms();
void demo_window_delay_ms(uint32_t ms);
