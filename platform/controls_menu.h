// The controls menu (F10): the bindings edited on a page of their own, drawn at the window's
// resolution and shown over the game as the presenter's overlay, saved when it closes. While it
// is open its own loop is the only one: it keeps the music and the display going.
#pragma once

#include <cstdint>

struct SDL_Window;

constexpr int CONTROLS_MENU_ROWS = 29; // two headers, 4 axes, 23 actions
constexpr int CONTROLS_MENU_AXIS_HEADER = 0;
constexpr int CONTROLS_MENU_ACTION_HEADER = 5;
constexpr int CONTROLS_MENU_STATUS_BYTES = 160;
constexpr uint32_t CONTROLS_MENU_CAPTURE_MS = 10000;
constexpr uint32_t CONTROLS_MENU_STATUS_MS = 6000;
constexpr uint32_t CONTROLS_MENU_BLINK_MS = 400;
constexpr uint32_t CONTROLS_MENU_PASS_MS = 10;
constexpr int CONTROLS_MENU_DUMP_PASSES = 20;
constexpr int CONTROLS_MENU_DEFAULT_WIDTH = 1280; // the page without a window
constexpr int CONTROLS_MENU_DEFAULT_HEIGHT = 720;

// Runs the menu on the window (null: the window with the keyboard focus) until it closes.
void controls_menu_run(SDL_Window* window);

// The menu's state: the selection and the first visible row are kept between openings.
struct ControlsMenuState {
    int32_t selected_row;    // 1 at program start; never a header
    int32_t selected_column; // 0 first control, 1 second
    int32_t first_visible;
    int32_t capturing;
    uint32_t capture_start_ms;
    char status[CONTROLS_MENU_STATUS_BYTES];
    uint32_t status_ms;
    int32_t passes; // passes of this opening
};
const ControlsMenuState* controls_menu_state();
// Tests: selects the cell (a header or a row outside the list is refused).
void controls_menu_select(int row, int column);

// Where the last page put a cell, in page pixels, for the mouse and the tests.
struct ControlsMenuRect {
    int32_t x, y, w, h;
};
// 0 when the row was not drawn last time (or is a header).
int controls_menu_cell_rect(int row, int column, ControlsMenuRect* rect);
// The panel of the last page.
ControlsMenuRect controls_menu_panel_rect();

// The pieces of controls_menu_run, for tests. A pass drains the events, runs the capture, draws
// and shows the page and waits out the rest of its 10 ms; 0 once the menu is to close.
void controls_menu_open();
int controls_menu_pass(SDL_Window* window);
void controls_menu_close();
// Draws the page at the size: 32-bit pixels as the overlay takes them (0xAARRGGBB), row by row
// from the top; null when the page cannot be made.
const uint32_t* controls_menu_draw(int width, int height);
// Writes the last page as a 24-bit BMP, blended over grey; 1 when written.
int controls_menu_write_dump(const char* path);

// Every global of this module back to its start value (for tests that run one after another).
void ResetControlsMenuState();
