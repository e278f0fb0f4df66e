// The screen window of the current space view: its place, its centre and the spans of screen
// pixels through which the view shows. The flight's view set-up writes it; the cockpit copy
// reads it, and the presenter through the view source the engine registers.
#pragma once

#include <cstdint>

// One run of window pixels along a screen row.
struct ViewSpan {
    int16_t x; // -1 ends the list
    int16_t y;
    uint16_t length;
};

// A view window as the cockpit file stores it (int16 width, height, left, top, then spans),
// taken out of the file into this record.
struct ViewWindow {
    int16_t width, height, left, top;
    const ViewSpan* spans; // ended by a span whose x is -1
    int32_t span_count;    // spans stored at `spans`; readers never go past it
};

constexpr int VIEW_WINDOW_BAND = 4;        // the 320 x 128 band from row 24
constexpr int VIEW_WINDOW_FULL_SCREEN = 5; // the whole 320 x 200 screen
constexpr uint8_t VIEW_WINDOW_REBUILD = 255;

extern const ViewWindow* pViewWindow; // the current view's window; null: none
extern uint8_t cViewWindowIndex;      // 0..3 cockpit windows, 4 band, 5 full screen
extern int16_t sViewCentreX;          // screen point straight ahead
extern int16_t sViewCentreY;
extern int32_t nAutopilotView; // nonzero while the autopilot flies the full-screen view

// 64000 bytes: 1 where the 3D view shows through the current view window, 0 elsewhere (all 1
// with no window, the full-screen window or the autopilot's view).
void BuildViewWindowMask(uint8_t* mask);
// The 3D view's offset in the frame: the window's corner for a cockpit view, else 0, 0.
void ViewWindowOffset(const ViewWindow* window, int view_index, int external, int* x, int* y);

// Every global of this module back to its start value (for tests that run one after another).
void ResetViewWindowState();

