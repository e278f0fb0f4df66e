// Temporary: calls whose modules are being built. Each module removes its entries here.
#include "audio/audio_services.h"
#include "nebulon/nebulon_services.h"
#include "platform/console.h"
#include "platform/dos.h"

#include <cstdarg>
#include <cstdio>

// Answers console, sound, demo and registry calls with fixed results, and keeps no state between
// calls. Log lines, message boxes and debug strings go to stderr, so their text still shows.
TextConsole* pTextConsole = nullptr;
void CreateConsole(const void*, SDL_Window*, int, int) {}
void DestroyConsole() {}
// 27 is the ASCII code of Escape, given at once, so a caller waiting for a key does not block
// here.
int ConsoleGetKey() { return 27; }
int LogPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(stderr, format, args);
    va_end(args);
    return n;
}
void MonoDebug__install() {}

int bStreamerStarted = 0;
int StartDosAudio(int) { return 0; }
void StopDosAudio() {}
void StartSoundSystem(SDL_Window*) {}
void StopSoundSystem() {}
void StartStreamMusic(SDL_Window*) {}
void Streamer_destroy() {}
int nbl_demo_main(const char*, int) {
    // Leaves a reason in SDL's error text for a caller that reads SDL_GetError after the 1.
    SDL_SetError("the Nebulon demo player is not part of this build");
    return 1;
}
int nbl_demo_running() { return 0; }

#include "platform/win32.h"
long win32_reg_open_key(void*, const char*, uint32_t, uint32_t, PrefsKey** key_out) {
    // Clears the caller's handle, so a failed open leaves no stale key behind.
    if (key_out) *key_out = nullptr;
    return WIN32_ERROR_FILE_NOT_FOUND;
}
// The type, data and size outputs stay untouched, so check the result before reading them.
long win32_reg_query_value(PrefsKey*, const char*, uint32_t*, uint32_t*, void*, uint32_t*) {
    return WIN32_ERROR_FILE_NOT_FOUND;
}
long win32_reg_close_key(PrefsKey*) { return 0; }
int win32_message_box(SDL_Window*, const char* text, const char* caption, uint32_t) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return WIN32_IDOK;
}
void StartTickClock() {}
void win32_output_debug_string(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}
