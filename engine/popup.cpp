/*
 * Draws pop-up boxes that save and restore the screen beneath them, and runs the hot spots and
 * hint line of a room. Open pop-ups form a stack: each keeps the window that was current before it
 * in link, and closing makes that one current again, so they must be closed in reverse order. The
 * message box is a heap-allocated pop-up built on the same calls. For rooms, SetHotSpots installs
 * a list, pointer moves run UpdateHotspotHighlight to choose a frame and a hint, and ShowHint
 * prints that hint.
 */
#include "engine/popup.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/pointer.h"
#include "engine/raster.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/joystick_calibration.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

char szPopupLineBuffer[POPUP_LINE_BUFFER_BYTES];
PopupWindow* pMessageBox = nullptr;

const HotSpot* pHotSpotList = nullptr;
const char* const* ppHotSpotHints = nullptr;
const char* pszHotSpotHint = nullptr;
int16_t nHotSpotDefaultPointer = 0;
TextWindow hintTextWindow = {};
Viewport roomScreenView = {};
Viewport roomBackView = {};

namespace {

char g_hint_copy[POPUP_LINE_BUFFER_BYTES];

// The save area's buffer doubles as the open mark, so a PopupWindow must be zeroed before its
// first use here.
bool IsOpen(const PopupWindow* window) {
    return window && window->save.owned_buffer;
}

} // namespace

// The window must not be open already: the old save area would be overwritten without being freed,
// and link could end up pointing at the window itself.
int OpenPopupWindow(PopupWindow* window, int font, ScreenRect rect, int foreground, int background,
                    int frame_colour) {
    if (!window) return 0;
    window->rect = rect;
    window->link = pCurrentTextWindow;
    pCurrentTextWindow = &window->text;
    window->text = defaultTextWindow;
    SetWindowFont(&window->text, font == -1 ? FONT_MESSAGE_BOX : font, foreground, background);
    pCurrentTextWindow = &window->text;
    window->own = dibViewport;
    SetViewportClip(&window->own, rect.left, rect.top, rect.right, rect.bottom);
    window->save = Viewport{};
    SetViewportClip(&window->save, rect.left, rect.top, rect.right, rect.bottom);
    // Only the box's rectangle was set as the clip above. If the buffer cannot be had, nothing has
    // been drawn yet, so putting the previous window back is all the undoing needed.
    if (!alloc_viewport(&window->save, foreground, 0)) {
        pCurrentTextWindow = window->link;
        return 0;
    }
    // The screen has to be copied before ClearTextWindow and DrawBox paint over it.
    CopyViewport(&window->own, &window->save);
    SetWindowBuffer(&window->text, szPopupLineBuffer, sizeof szPopupLineBuffer);
    window->text.viewport = &window->own;
    ResetWindowText(&window->text);
    ClearTextWindow(&window->text);
    DrawBox(&window->own, rect.left, rect.top, rect.right, rect.bottom, frame_colour);
    return 1;
}

// The cursor is set on the current window but the justification on this pop-up's own, so call it
// while this pop-up is the current one.
void PopupPrintf(PopupWindow* window, int x, int y, int justification, const char* format, ...) {
    if (!window || !format) return;
    char text[POPUP_PRINTF_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text - 2, format, args);
    va_end(args);
    TextWindow* current = pCurrentTextWindow;
    if (!current) return;
    current->x = int16_t(window->rect.left + x);
    current->y = int16_t(window->rect.top + y);
    window->text.justification = uint8_t(justification);
    PrintBuffered("%s%P", text);
}

void ClosePopupWindow(PopupWindow* window) {
    if (!IsOpen(window)) return;
    // The copy back needs the save buffer, so it comes before the release.
    CopyViewport(&window->save, &window->own);
    free_viewport(&window->save);
    pCurrentTextWindow = window->link;
    window->link = nullptr;
}

int ShowMessageBox(int font, const char* format, ...) {
    if (!format) return 0;
    char text[MESSAGE_BOX_TEXT_BYTES];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (IsOpen(pMessageBox)) {
        // Closing a box under another pop-up would paint over that pop-up and cut it out of
        // the window stack.
        if (pCurrentTextWindow != &pMessageBox->text) {
            LogPrintf("%s\n", text);
            return 0;
        }
        ClosePopupWindow(pMessageBox);
    }
    if (!pMessageBox) {
        pMessageBox = static_cast<PopupWindow*>(AllocMem(sizeof(PopupWindow), 0));
        if (!pMessageBox) return 0;
    }
    bool shown = false;
    // MeasureTextWidth takes no window, so a box is first opened with the wanted font to make it
    // current. It is closed again before anything is presented.
    if (OpenPopupWindow(pMessageBox, font, MESSAGE_BOX_MEASURE_RECT, 0, 0, 0)) {
        int w = MeasureTextWidth(text);
        ClosePopupWindow(pMessageBox);
        // Kept on the screen: a text near 320 pixels wide would put the box's edges off it.
        ScreenRect box{int16_t(std::max(0, 159 - w / 2)), MESSAGE_BOX_MEASURE_RECT.top,
                       int16_t(std::min(FRAME_WIDTH - 1, 161 + w / 2)),
                       MESSAGE_BOX_MEASURE_RECT.bottom};
        shown = OpenPopupWindow(pMessageBox, font, box, acColorIndex[MESSAGE_BOX_TEXT_COLOUR],
                                acColorIndex[MESSAGE_BOX_BACKGROUND_COLOUR],
                                acColorIndex[MESSAGE_BOX_FRAME_COLOUR]);
    }
    // Neither failure leaves a box open, so only the record is released; a null pMessageBox again
    // means that no box is up.
    if (!shown) {
        FreeAndClear(&pMessageBox);
        return 0;
    }
    PopupPrintf(pMessageBox, 0, 6, TEXT_CENTRED, "%s", text);
    DIBmarkDirty();
    DIBslamReal();
    return 1;
}

void CloseMessageBox() {
    if (!pMessageBox) return;
    // Closing first moves pCurrentTextWindow off the record, which would otherwise point into
    // freed memory.
    ClosePopupWindow(pMessageBox);
    FreeAndClear(&pMessageBox);
    DIBmarkDirty();
    DIBslamReal();
}

// ---- Hot spots ----

void SetHotSpots(const HotSpot* list, const char* const* hints, Viewport* viewport,
                 char* line_buffer, size_t line_buffer_size, int justification) {
    // The list and the hints are kept by pointer, not copied, so they must stay valid while the
    // room is in use.
    pHotSpotList = list;
    ppHotSpotHints = hints;
    pszHotSpotHint = " ";
    hintTextWindow.viewport = viewport;
    SetWindowBuffer(&hintTextWindow, line_buffer, line_buffer_size);
    hintTextWindow.justification = uint8_t(justification);
    SetWindowFont(&hintTextWindow, 0, acColorIndex[0], TEXT_UNPAINTED);
    nHotSpotDefaultPointer = 0;
}

// Returns the first match, while UpdateHotspotHighlight lets the last one win; where spots overlap
// the two can name different spots.
int FindHotSpot(int x, int y, const HotSpot* list) {
    if (!list) return -1;
    for (int i = 0; list[i].id != -1; ++i) {
        ScreenRect r{list[i].left, list[i].top, list[i].right, list[i].bottom};
        if (PointInRect(x, y, &r)) return i;
    }
    return -1;
}

void ClearHint() {
    pszHotSpotHint = nullptr;
}

// A spot without a hint leaves the current one in place. There is no upper check on n, so it must
// be an index within the installed list.
void SelectSpotHint(int n) {
    if (ppHotSpotHints && n >= 0 && ppHotSpotHints[n]) pszHotSpotHint = ppHotSpotHints[n];
}

void UpdateHotspotHighlight() {
    int x = mouseCursor.x, y = mouseCursor.y;
    int frame = nHotSpotDefaultPointer;
    // Cleared before the pass, so a pointer over no spot ends up with no hint and the default
    // frame.
    ClearHint();
    if (pHotSpotList)
        for (int i = 0; pHotSpotList[i].id != -1; ++i) {
            const HotSpot& spot = pHotSpotList[i];
            ScreenRect r{spot.left, spot.top, spot.right, spot.bottom};
            if (!PointInRect(x, y, &r)) continue;
            // This return skips SetMouseShape, so the pointer keeps the frame it had before the
            // call, even if an earlier spot matched.
            if (i >= HOT_SPOT_HINT_LIMIT) return;
            // Frame and hint are set separately: if spots 2 and 5 both hold the point and 5 has no
            // hint, the frame is that of 5 and the hint that of 2.
            frame = spot.id;
            SelectSpotHint(i);
        }
    SetMouseShape(mouseCursor.shape, frame);
}

// A null text prints as an empty string, and text over 255 characters is cut to fit the copy.
void PrintHintLine(TextWindow* window, const char* text) {
    // A copy of its own: the window's buffer is rewritten while the line is formatted.
    std::snprintf(g_hint_copy, sizeof g_hint_copy, "%s", text ? text : "");
    SetTextWindow(window);
    PrintBuffered("%X%Y%s%P", 0, HINT_LINE_Y, g_hint_copy);
}

void ShowHint() {
    // ClearHint leaves null when no spot is hit; a single space stands in for it, so the hint line
    // is still printed.
    if (!pszHotSpotHint) pszHotSpotHint = " ";
    PrintHintLine(&hintTextWindow, pszHotSpotHint);
}

void SetupRoomMouse() {
    roomScreenView = dibViewport;
    // A buffer left from an earlier room would otherwise stay allocated for good.
    if (sceneViewport.owned_buffer) free_viewport(&sceneViewport);
    SetViewportClip(&sceneViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    // A failed allocation is only logged; the handlers below are installed all the same.
    if (!alloc_viewport(&sceneViewport, 0, 0))
        LogPrintf("SetupRoomMouse: no memory for the room's back buffer\n");
    // Taken after the allocation so that it describes the new buffer. sceneViewport remains the
    // one through which the buffer is released on the next call.
    roomBackView = sceneViewport;
    SetIdleCallback(JoystickMouseCallback);
    SetMouseMoveHandler(UpdateHotspotHighlight);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPopupState() {
    std::fill(std::begin(szPopupLineBuffer), std::end(szPopupLineBuffer), char{});
    pMessageBox = nullptr;
    pHotSpotList = nullptr;
    ppHotSpotHints = nullptr;
    pszHotSpotHint = nullptr;
    nHotSpotDefaultPointer = 0;
    hintTextWindow = {};
    roomScreenView = {};
    roomBackView = {};
    std::fill(std::begin(g_hint_copy), std::end(g_hint_copy), char{});
}
