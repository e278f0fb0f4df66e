// The sound library's one message printer and its warning and fatal-error forms, which every
// module of the library (the Streamer, the DSP layer, the sound system) reports through.
#pragma once

// Formats into a 1024-byte buffer (a longer text is cut; a null format prints "(null)") and
// sends it to the debug monitor and to standard error.
void Message_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Warning [module - line]:\n" and the message.
void sound_warning(const char* module, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// "Fatal [module - line]:\n" and the message, then the process ends with status -1.
[[noreturn]] void sound_fatal(const char* module, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A failure that keeps the game from starting: the same report, then the reason in the game's
// message box where a player can read it, and the process ends with status 1.
[[noreturn]] void sound_startup_fatal(const char* module, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
