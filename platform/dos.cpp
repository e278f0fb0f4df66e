/*
 * Answers the old DOS calls with constants or nothing, and carries the few that still act: the
 * event manager's flag, the idle callback, the joystick queries and the debug monitor's text. The
 * joystick queries turn the joystick layer's nonzero success into the old driver's 0.
 * MonoDebugPrintf formats its text and passes it to MonoDebug::print, which drops it unless
 * MonoDebug__install obtained a device handle.
 */
#include "platform/dos.h"

#include "platform/console.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/win32.h"

#include <cstdarg>
#include <cstdio>

int DosStartupInit(void*) {
    return 0;
}
void DosStartupHook() {}
void DosSetErrorHandler(void (*)()) {}
void DosErrorReturn() {}
DosInterruptHandler DosGetVector(int) {
    return nullptr;
}
void DosSetVector(int, DosInterruptHandler) {}
void DosVectorHandler() {}
int DosGetCurrentDrive() {
    return 0;
}
int DosServiceInit(int) {
    return 1;
}
void DosServiceShutdown(int) {}
void DosLoopHook(int) {}
int DosInitHook() {
    return 0;
}
void DosExitHook() {}
void DosTitleHook() {}
void SetVideoMode(int) {}
int DosResetDrive() {
    return 0;
}
void DosClearConsole() {}
void DosSetConsoleCursor(int, int) {}

int EMStartUp(int argument, EMInitialiser initialiser, int) {
    // Set before the initialiser runs, so that code already sees the manager as running.
    bEventManagerRunning = 1;
    if (initialiser) initialiser(argument);
    return 1;
}

void EMShutDown() {
    bEventManagerRunning = 0;
}
void EMSetExitRoutine(void (*)()) {}
int EMSetCursor(const void*, int) {
    return 0;
}
void SetMouseMoveHandler(void (*)()) {}
void SetIdleCallback(void (*callback)()) {
    pfnIdleCallback = callback;
}

int JoystickPosition(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t default_value) {
    JoystickReading reading = {};
    // Any stick but 0 and 1 is refused before the layer is asked, which also keeps the shift below
    // in range. For stick 1, buttons of 8 become (8 >> 2) & 3 = 2, its second button.
    const int ok = (stick == 0 || stick == 1) && joy_read_stick(stick, &reading);
    if (x) *x = ok ? int32_t(reading.x) : default_value;
    if (y) *y = ok ? int32_t(reading.y) : default_value;
    // The layer keeps stick 1's buttons at bits 2 and 3; each stick reports its own two.
    if (buttons) *buttons = ok ? int32_t((reading.buttons >> (2 * stick)) & 3) : default_value;
    return ok ? 0 : 1;
}

int JoystickRange(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
    int32_t range[4] = {0, 0, 0, 0};
    const int present = joy_stick_range(stick, &range[0], &range[1], &range[2], &range[3]);
    if (!present) {
        // Cleared again in case the failed query wrote some of the values, so the caller gets four
        // zeros.
        range[0] = range[1] = range[2] = range[3] = 0;
        LogPrintf("Joystick: !joyGetDevCaps\n");
    }
    if (min_x) *min_x = range[0];
    if (max_x) *max_x = range[1];
    if (min_y) *min_y = range[2];
    if (max_y) *max_y = range[3];
    return present ? 0 : 1;
}

// The monitor's device never exists here; the handle stays invalid and every text is dropped.
static Win32Handle* s_mono_device = WIN32_INVALID_HANDLE;

void MonoDebug__install() {
    s_mono_device = win32_create_file("\\\\.\\MONODEBG.VXD", 0, 0, nullptr, 0, 0, nullptr);
}

void MonoDebug::print(const char* text) {
    // Both null and the invalid handle count as no device, and a null text returns before its
    // length is taken.
    if (!text || !s_mono_device || s_mono_device == WIN32_INVALID_HANDLE) return;
    uint32_t returned = 0;
    win32_device_io_control(s_mono_device, 0, const_cast<char*>(text), uint32_t(std::strlen(text)),
                            nullptr, 0, &returned, nullptr);
}

void MonoDebugPrintf(const char* format, ...) {
    char buffer[MONO_DEBUG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    MonoDebug::print(buffer);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetDosState() {
    // Closed before the handle is overwritten, since no other copy of it is kept here.
    if (s_mono_device && s_mono_device != WIN32_INVALID_HANDLE) win32_close_handle(s_mono_device);
    s_mono_device = WIN32_INVALID_HANDLE;
}
