// The one-line text editor of the name entries: the simulator's pilot name and call sign, the
// saved game's name. It edits on the current text window, at its cursor.
//
// Game thread only.
#pragma once

#include <cstdint>

// Modes: 0 letters upper case while Shift is held, 1 letters upper case, 2 digits only.
constexpr int EDIT_TEXT_MIXED_CASE = 0;
constexpr int EDIT_TEXT_UPPER_CASE = 1;
constexpr int EDIT_TEXT_DIGITS = 2;
// The longest text the editor takes, whatever the caller asks for.
constexpr int EDIT_TEXT_LIMIT = 80;

// Edits `buffer` (which holds max_length + 1 bytes; its text is the default) until Enter or
// Escape. 1 with the accepted text in `buffer`; 0 for Escape or Enter on an empty line, with
// `buffer` unchanged.
int EditTextLine(char* buffer, int max_length, int mode);
