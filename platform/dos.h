// The retired DOS run-time services, kept as named calls with fixed results so the ported code
// keeps its calls and its tests of their results; the ported code's string and memory
// wrappers; the old joystick driver's queries; the monochrome debug monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ScreenRect;

using DosInterruptHandler = void (*)();

// Start-up and exit of the DOS run-time.
int DosStartupInit(void* startup_record);                   // 0
void DosStartupHook();                                      // nothing
void DosSetErrorHandler(void (*handler)());                 // nothing: the handler is never called
void DosErrorReturn();                                      // nothing
DosInterruptHandler DosGetVector(int vector);               // null
void DosSetVector(int vector, DosInterruptHandler handler); // nothing
void DosVectorHandler();                                    // nothing
int DosGetCurrentDrive();             // 0: no drive letter, never a floppy, never C: or above
int DosServiceInit(int service);      // 1
void DosServiceShutdown(int service); // nothing
void DosLoopHook(int value);          // nothing
int DosInitHook();                    // 0
void DosExitHook();                   // nothing
void DosTitleHook();                  // nothing
void SetVideoMode(int mode);          // nothing: the frame stays 320 x 200 in 256 colours
// The disk check's drive and console services.
int DosResetDrive();                           // 0
void DosClearConsole();                        // nothing
void DosSetConsoleCursor(int column, int row); // nothing

// The event manager: only its running flag (bEventManagerRunning) is left.
using EMInitialiser = void (*)(int argument);
int EMStartUp(int argument, EMInitialiser initialiser, int unused); // 1
void EMShutDown();
void EMSetExitRoutine(void (*routine)());      // nothing
int EMSetCursor(const void* shape, int frame); // 0: the pointer is drawn by the event queue
void SetMouseMoveHandler(void (*handler)());   // nothing: rooms call their hover handlers
void SetIdleCallback(void (*callback)());      // sets pfnIdleCallback

// The old joystick driver's queries over the joystick layer. Position: x and y 0..65535
// (centre 32768), buttons bit 0 first and bit 1 second; 0, or 1 with `default_value` in all
// three outputs when the stick cannot be read.
int JoystickPosition(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t default_value);
// All four 0 first; a present stick gives 0, 65535, 0, 65535 and 0; otherwise it logs and
// returns 1.
int JoystickRange(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y);

// The monochrome debug monitor. It never opens on this platform, so its text is dropped.
constexpr size_t MONO_DEBUG_BUFFER_SIZE = 528;
void MonoDebug__install();
// Formats into a 528-byte buffer (a longer text is cut) and hands it to MonoDebug::print.
void MonoDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
namespace MonoDebug {
void print(const char* text);
} // namespace MonoDebug

// Every global of this module back to its start value (for tests that run one after another).
void ResetDosState();
