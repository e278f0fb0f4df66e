// The cockpit message line: a text printed centred over the space view for a number of frames.
#include "flight/cockpit.h"

#include "engine/colors.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/flight_loop.h"
#include "flight/nav_map.h"
#include "flight/space_scene.h"

#include <algorithm>
#include <cstring>

// Each row is the x and y for one cockpit type. x serves as the margin on both sides, so x = 18
// leaves (319 - 36) / 6 = 47 characters a line.
const int16_t kMessageLinePosition[5][2] = {{18, 14}, {71, 5}, {80, 29}, {49, 27}, {14, 13}};
// An x of -99 means that this cockpit type shows no message line while its art is off.
const int16_t kMessageLineArtOffPosition[5][2] = {
    {18, 24}, {71, 30}, {80, 79}, {49, 27}, {-99, -99}};

const char* pMessageText = nullptr;
int16_t nMessageColour = 0;
// The text last handed to the drawing code, kept because erasing works by drawing that same text
// again in the clear colour.
const char* pShownMessageText = nullptr;
const char* pDrawnMessageText = nullptr;

namespace {
constexpr int GLYPH_WIDTH = 6;
constexpr int BOX_HEIGHT = 60;
} // namespace

// Radio lines are data and may run long: the text is cut rather than overrun the line's
// buffers.
void LayOutMessageLine(const char* text, int chars_per_line, char* out, int out_size_bytes) {
    if (!out || out_size_bytes <= 0) return;
    out[0] = '\0';
    if (!text) return;
    if (chars_per_line < 1) chars_per_line = 1;
    const int length = int(strnlen(text, MESSAGE_TEXT_LIMIT));
    // One byte is held back for the terminator, so the write after the loop stays inside the
    // buffer even when the text is cut.
    const int room = std::min(out_size_bytes - 1, MESSAGE_LAID_OUT_LIMIT);
    int n = 0;
    int pos = 0;
    auto put = [&](char c) {
        if (n < room) out[n++] = c;
    };
    // With 8 characters a line, "RED ALERT NOW" breaks inside ALERT, so the search goes back to
    // the space at 3 and the lines come out as RED, ALERT and NOW.
    while (pos < length && n < room) {
        if (pos > 0) put('\n');
        int end = pos + chars_per_line;
        int next = end;
        if (end >= length) {
            end = next = length;
        } else if (text[end] != ' ') {
            int space = -1;
            // The search stops short of pos, so a line takes at least one character and the loop
            // moves on. A word longer than the line finds no space and is split at the full width.
            for (int k = end - 1; k > pos; --k)
                if (text[k] == ' ') {
                    space = k;
                    break;
                }
            if (space > 0) end = space;
            next = end;
        }
        while (end > pos && text[end - 1] == ' ')
            --end;
        for (int k = pos; k < end; ++k)
            put(text[k]);
        // Spaces at the break are dropped here, so the next line starts on a letter, and trailing
        // spaces at the end of the text add no empty line.
        pos = next;
        while (pos < length && text[pos] == ' ')
            ++pos;
    }
    out[n] = '\0';
}

void DrawMessageLine(const char* text, int colour) {
    if (!text) return;
    const int type = cCockpitType >= 0 && cCockpitType < COCKPIT_TYPES ? cCockpitType : 0;
    const int16_t* at =
        nCockpitArtOff ? kMessageLineArtOffPosition[type] : kMessageLinePosition[type];
    if (at[0] != -99 && spaceTextWindow.viewport) {
        const int x = at[0], y = at[1];
        char laid[MESSAGE_LAID_OUT_LIMIT + 1];
        LayOutMessageLine(text, (319 - x - x) / GLYPH_WIDTH, laid, int(sizeof laid));
        TextWindow* const was_current = pCurrentTextWindow;
        Viewport* const own_viewport = spaceTextWindow.viewport;
        const uint8_t own_foreground = spaceTextWindow.foreground;
        const uint8_t own_background = spaceTextWindow.background;
        // The window is pointed at a clipped copy on the stack, so its own viewport must be put
        // back before this block ends.
        Viewport box = *own_viewport;
        box.left = int16_t(std::max<int>(box.left, x));
        box.top = int16_t(std::max<int>(box.top, y));
        box.right = int16_t(std::min<int>(box.right, 319 - x));
        box.bottom = int16_t(std::min<int>(box.bottom, y + BOX_HEIGHT));
        if (box.left <= box.right && box.top <= box.bottom) {
            spaceTextWindow.viewport = &box;
            spaceTextWindow.foreground = uint8_t(colour);
            spaceTextWindow.background = TEXT_UNPAINTED;
            PrintWrappedAt(&spaceTextWindow, x, y, laid, TEXT_CENTRED);
            spaceTextWindow.viewport = own_viewport;
            spaceTextWindow.foreground = own_foreground;
            spaceTextWindow.background = own_background;
            SetTextWindow(was_current);
        }
    }
    pShownMessageText = text;
}

void DrawCurrentMessage(const char* text, int colour) {
    pMessageText = text;
    DrawMessageLine(text, colour);
}

// Erasing relies on the layout being the same as when the text was drawn, so that the clear colour
// covers the same glyphs.
void EraseMessageLine(int end_first) {
    if (end_first) EndCockpitMessage();
    DrawMessageLine(pShownMessageText, acColorIndex[COLOR_SPACE_CLEAR]);
    // A null text draws nothing, so the line is known to be clear either way.
    pShownMessageText = pMessageText;
}

void ShowCockpitMessage(const char* text, int colour, int frames) {
    if (bNavMapOpen) return;
    // The old line must go before pMessageText is replaced. Nothing is drawn here: the text,
    // colour and timer are left for later frames.
    if (IsMessageShowing()) EraseMessageLine(1);
    pMessageText = text;
    nMessageColour = int16_t(colour);
    SetMessageTimer(frames);
}

void ResetMessageLineState() {
    pMessageText = nullptr;
    nMessageColour = 0;
    pShownMessageText = nullptr;
    pDrawnMessageText = nullptr;
}
