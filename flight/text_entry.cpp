#include "flight/text_entry.h"

#include "engine/colors.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstring>

namespace {

// Virtual-key codes as GetKeyChar returns them.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;

// The cursor: the cell of a space one pixel right of the cursor, in the given colour.
void FillCursorCell(TextWindow* w, int colour) {
    const int width = GlyphWidth(' ');
    const int height = GetFontHeight(w->font);
    if (width <= 0 || height <= 0) return;
    HideMouse();
    FillBox(w->viewport, w->x + 1, w->y, w->x + width, w->y + height - 1, colour);
    ShowMouse();
}

// The whole line again from where editing began, the cursor after it. The window's pending
// text ends where the line does, so that Backspace can erase its last character.
void RedrawLine(TextWindow* w, int start_x, const char* text) {
    w->write_position = w->buffer_start + std::strlen(w->buffer_start);
    const int height = GetFontHeight(w->font);
    HideMouse();
    FillBox(w->viewport, start_x, w->y, w->viewport->right, w->y + std::max(height, 1) - 1,
            w->background);
    ShowMouse();
    w->x = int16_t(start_x);
    for (const char* p = text; *p; ++p)
        PrintChar(uint8_t(*p));
}

// The character the key adds in this mode, or 0 for none.
int AcceptedChar(int key, int mode, size_t length) {
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
    const bool digit = key >= '0' && key <= '9';
    if (mode == EDIT_TEXT_DIGITS) return digit ? key : 0;
    if (digit) return key;
    if (key == ' ') return length > 0 ? key : 0;
    if (!letter) return 0;
    const int upper = key >= 'a' ? key - 'a' + 'A' : key;
    if (mode == EDIT_TEXT_UPPER_CASE || IsShiftDown()) return upper;
    return upper - 'A' + 'a';
}

} // namespace

int EditTextLine(char* buffer, int max_length, int mode) {
    TextWindow* w = pCurrentTextWindow;
    if (!w || !w->viewport || !buffer) return 0;
    max_length = std::clamp(max_length, 0, EDIT_TEXT_LIMIT);

    const TextWindow saved = *w;
    const int32_t saved_virtual_keys = bVirtualKeyMode;
    if (w->background == TEXT_UNPAINTED) w->background = cBackgroundColour;
    // The editor's own pending text and a viewport of one text line from the cursor.
    char text[EDIT_TEXT_LIMIT + 1] = {};
    Viewport line = *w->viewport;
    line.left = std::max<int16_t>(line.left, w->x);
    line.top = std::max<int16_t>(line.top, w->y);
    line.bottom = std::min<int>(line.bottom, w->y + std::max(GetFontHeight(w->font), 1) - 1);
    w->viewport = &line;
    SetWindowBuffer(w, text, sizeof text);
    std::strncpy(text, buffer, size_t(max_length));
    const int start_x = w->x;
    bVirtualKeyMode = 0;

    size_t length = std::strlen(text);
    RedrawLine(w, start_x, text);
    FillCursorCell(w, w->foreground);
    int result = 0;
    for (;;) {
        DIBmarkDirty();
        DIBslamReal();
        const int key = GetTypedKey();
        if (key == KEY_ENTER) {
            if (length == 0) break;
            FillCursorCell(w, w->background);
            result = 1;
            break;
        }
        if (key == KEY_ESCAPE) {
            FillCursorCell(w, w->background);
            text[0] = '\0';
            RedrawLine(w, start_x, text);
            w->x = int16_t(start_x);
            break;
        }
        if (key == KEY_BACKSPACE) {
            if (length == 0) continue;
            // Only the last cell and the cursor change; the rest of the line stays as drawn.
            FillCursorCell(w, w->background);
            EraseLastChar();
            FillCursorCell(w, w->foreground);
            text[--length] = '\0';
            w->write_position = text + length;
            continue;
        }
        if (length >= size_t(max_length)) continue;
        const int c = AcceptedChar(key, mode, length);
        if (c == 0) continue;
        text[length++] = char(c);
        text[length] = '\0';
        RedrawLine(w, start_x, text);
        FillCursorCell(w, w->foreground);
    }

    // The window gets back its own text, viewport and colours; the cursor stays where it is.
    const int16_t x = w->x, y = w->y;
    *w = saved;
    w->x = x;
    w->y = y;
    bVirtualKeyMode = saved_virtual_keys;
    if (result) std::memcpy(buffer, text, length + 1);
    DIBmarkDirty();
    return result;
}
