// Pop-up boxes and hot-spot menus. Pop-ups are boxed text windows drawn over the screen that
// keep what they cover and put it back when closed; they stack on the current text window, and
// the game's one-line message box is one of them. Hot-spot menus are the rooms: a list of
// rectangles, each with a pointer frame and a hint line.
//
// Game thread only: the shared line buffer and the hot-spot state are single static objects.
#pragma once

#include "engine/text.h"
#include "engine/viewport.h"

#include <cstddef>
#include <cstdint>

struct PopupWindow {
    TextWindow text;  // first, so a pop-up can be made the current text window
    Viewport save;    // what the box covers
    Viewport own;     // the screen, clipped to the box
    TextWindow* link; // the window that was current before
    ScreenRect rect;
};

constexpr size_t POPUP_LINE_BUFFER_BYTES = 256;
constexpr size_t POPUP_PRINTF_BYTES = 96;
constexpr size_t MESSAGE_BOX_TEXT_BYTES = 56;
constexpr ScreenRect MESSAGE_BOX_MEASURE_RECT = {24, 40, 296, 60};
// Entries of acColorIndex for the message box's text, background and frame.
constexpr int MESSAGE_BOX_TEXT_COLOUR = 0;
constexpr int MESSAGE_BOX_BACKGROUND_COLOUR = 1;
constexpr int MESSAGE_BOX_FRAME_COLOUR = 3;

// The pending-text buffer every pop-up prints through.
extern char szPopupLineBuffer[POPUP_LINE_BUFFER_BYTES];
// The message box while one is up, else null.
extern PopupWindow* pMessageBox;

// Saves the screen under the box, clears it to the background and draws a one-pixel frame; the
// pop-up becomes the current window. A font of -1 means font 1. 1, or 0 (the window stack as
// it was) when the save area cannot be had. Nothing is presented.
int OpenPopupWindow(PopupWindow* window, int font, ScreenRect rect, int foreground, int background,
                    int frame_colour);
// Formats with printf rules (cut to 93 characters), moves the cursor to the box's corner plus
// (x, y) and prints the text word-wrapped as text: a '%' in it prints as '%'.
void PopupPrintf(PopupWindow* window, int x, int y, int justification, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Puts the saved screen back, releases the save area and makes the linked window current.
void ClosePopupWindow(PopupWindow* window);

// The one-line message box (printf rules, cut to 55 characters), centred on the screen and
// presented; it stays up until CloseMessageBox. A box already up is replaced; when another
// pop-up was opened over it the text goes to the log instead and the result is 0.
int ShowMessageBox(int font, const char* format, ...) __attribute__((format(printf, 2, 3)));
void CloseMessageBox();

struct HotSpot {
    int16_t id; // the pointer frame shown over the spot; -1 ends a list
    int16_t left, top, right, bottom;
};
constexpr int HOT_SPOT_HINT_LIMIT = 20; // a hit at list index 20 or beyond ends the pass
constexpr int HINT_LINE_Y = 188;

extern const HotSpot* pHotSpotList;
extern const char* const* ppHotSpotHints; // one per spot, null for no hint
extern const char* pszHotSpotHint;        // the hint to show; null for none
extern int16_t nHotSpotDefaultPointer;
extern TextWindow hintTextWindow;
extern Viewport roomScreenView;
extern Viewport roomBackView;

// Installs a room; the hint window prints through `line_buffer` and becomes current.
void SetHotSpots(const HotSpot* list, const char* const* hints, Viewport* viewport,
                 char* line_buffer, size_t line_buffer_size, int justification);
// The index of the first spot holding the point (edges included), or -1.
int FindHotSpot(int x, int y, const HotSpot* list);
// The pointer-move handler: the spot under the pointer sets its frame and hint (later spots
// win).
void UpdateHotspotHighlight();
void ClearHint();
void SelectSpotHint(int n);
void ShowHint();
void PrintHintLine(TextWindow* window, const char* text);
// sceneViewport becomes a full-screen back buffer filled with 0; the joystick moves the pointer.
void SetupRoomMouse();

// Every global of this module back to its start value (for tests that run one after another).
void ResetPopupState();
