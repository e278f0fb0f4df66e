// The Windows services the ported game and sound library call, rebuilt on SDL.
// Results keep the Windows values their callers test: 0 and 258 from waits, 1 from message
// boxes, 0 and 2 from the registry, 0x8000 from the key state.
#pragma once

#include <cstddef>
#include <cstdint>
struct SDL_Window;
struct SDL_mutex;

// Windows result values the callers compare against.
constexpr uint32_t WIN32_WAIT_OBJECT_0 = 0;
constexpr uint32_t WIN32_WAIT_TIMEOUT = 258;
constexpr uint32_t WIN32_INFINITE = 0xFFFFFFFFu;
constexpr long WIN32_ERROR_SUCCESS = 0;
constexpr long WIN32_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t WIN32_REG_DWORD = 4;
constexpr int WIN32_IDOK = 1;
constexpr uint32_t WIN32_MB_ICONERROR = 0x10;
constexpr int16_t WIN32_KEY_HELD = int16_t(0x8000);
constexpr uint32_t WIN32_TIME_PERIODIC = 1;
#define WIN32_INVALID_HANDLE ((Win32Handle*)(intptr_t)-1)

// Preferences location (the registry's stand-in).
constexpr const char* PREFS_ORGANISATION = "Kestrel Systems";
constexpr const char* PREFS_APPLICATION = "SR Zhorani Chronicle";
constexpr const char* PREFS_FILE_NAME = "sr1-modern.cfg";

struct Win32Handle; // an event or a thread
struct PrefsKey;    // an open key of the registry emulation

using Win32ThreadStart = uintptr_t (*)(void* argument);
using Win32TimerCallback = void (*)(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t r1,
                                    uintptr_t r2);

// File system and system queries.
Win32Handle* win32_create_file(const char* name, uint32_t access, uint32_t share, void* security,
                               uint32_t creation, uint32_t flags, void* templ);
int win32_device_io_control(Win32Handle* device, uint32_t code, void* in, uint32_t in_size,
                            void* out, uint32_t out_size, uint32_t* returned, void* overlapped);
int win32_query_performance_counter(uint64_t* out);
uint32_t win32_get_tick_count();
void win32_sleep(uint32_t ms);
void win32_output_debug_string(const char* text);
int win32_text_out(void* dc, int x, int y, const char* text, int length);
Win32Handle* win32_get_current_thread();
// The calling thread's id; nonzero, and the same for every call on one thread.
uint64_t win32_get_current_thread_id();
int win32_set_thread_priority(Win32Handle* thread, int priority);
int copy_string_if_fits(const char* source, char* destination, size_t size);

// Critical sections: the slot holds one SDL mutex or null.
using Win32LockSlot = SDL_mutex*;
void win32_init_critical_section(Win32LockSlot* slot);
void win32_delete_critical_section(Win32LockSlot* slot);
int win32_enter_critical_section(Win32LockSlot* slot);
int win32_leave_critical_section(Win32LockSlot* slot);

// Events and threads.
Win32Handle* win32_create_event(void* security, int manual_reset, int initial_state,
                                const char* name);
Win32Handle* win32_create_thread(void* security, size_t stack_size, Win32ThreadStart start,
                                 void* argument, uint32_t flags, uint32_t* id_out);
// A thread that carries `name` (the name debuggers and crash logs show); waited for and closed
// like any other.
Win32Handle* win32_create_named_thread(const char* name, Win32ThreadStart start, void* argument);
int win32_set_event(Win32Handle* handle);
int win32_reset_event(Win32Handle* handle);
uint32_t win32_wait_for_single_object(Win32Handle* handle, uint32_t ms);
int win32_close_handle(Win32Handle* handle);

// Multimedia timers: 16 slots, ids 1..16; 0 = no timer. Every arming has its own generation:
// a firing that belongs to a killed or re-armed arming is dropped, so a callback only ever runs
// with the user value of the arming it was set with.
constexpr int WIN32_TIMER_SLOTS = 16;
uint32_t win32_time_set_event(uint32_t delay_ms, uint32_t resolution, Win32TimerCallback callback,
                              uintptr_t user, uint32_t flags);
uint32_t win32_time_kill_event(uint32_t id);

// Registry emulation over the preferences file: the three values MusicVolume, SFXVolume and
// Cheater. Every set rewrites the file whole, through a temporary file renamed over it.
long win32_reg_open_key(void* root, const char* subkey, uint32_t options, uint32_t access,
                        PrefsKey** key_out);
long win32_reg_query_value(PrefsKey* key, const char* name, uint32_t* reserved, uint32_t* type_out,
                           void* data, uint32_t* size);
long win32_reg_set_value(PrefsKey* key, const char* name, uint32_t reserved, uint32_t type,
                         const void* data, uint32_t size);
// Sets several DWORD values with one write of the file, so that no state between them is ever
// on the disk.
long win32_reg_set_values(PrefsKey* key, int count, const char* const* names,
                          const uint32_t* values);
long win32_reg_close_key(PrefsKey* key);
// Tests: called with the file's path after each write of the preferences file (null: none).
void win32_set_prefs_written_hook_for_test(void (*written)(const char* path));

// Message box: error icon, one OK button; returns WIN32_IDOK. "caption: text" always goes to
// standard error too, and without a display nothing is shown and nothing waits.
int win32_message_box(SDL_Window* parent, const char* text, const char* caption, uint32_t flags);

// Message boxes and console key waits cannot reach a person under these drivers.
// 1 when SDL's video driver (the one running, else SDL_VIDEODRIVER) is "offscreen" or "dummy".
int sdl_video_is_headless();
// SDL's error text, for the services that report a failure the way SDL's own calls do.
void sdl_set_error_text(const char* text);
const char* sdl_error_text();

// Keyboard state. The source is an array of SDL_NUM_SCANCODES entries indexed by SDL scancode;
// null means SDL's own. The scripted input driver feeds its own array here, since pushed SDL
// events do not change SDL's keyboard state.
void win32_set_key_state_array(const uint8_t* state);
int16_t win32_get_async_key_state(int virtual_key);
int IsShiftDown();
int IsCtrlDown();
// The flight recorder's Ctrl state while it replays (0x8000 down, 0 up, -1 the live key counts);
// the co-op service registers it at start-up.
void win32_set_ctrl_key_hook(int (*recorded_state)());
int GetAltKey();
int ReadKeypadKeys();
// The keypad and modifier states ReadKeypadKeys last read, kept for the Nebulon demo's flight.
struct KeypadState {
    uint8_t home, up, page_up, left, right, end, down, page_down, clear, period, comma, insert, del;
};
extern KeypadState keypadState;

// Cursor: (x, y) in the game's 320 x 200 frame; 1 when warped.
int win32_set_cursor_pos(int x, int y);
inline int WarpMouse(int x, int y) {
    return win32_set_cursor_pos(x, y);
}

// The 60 Hz time-of-day clock.
void StartTickClock();
uint32_t GetGameTicks();
uint32_t GameTicksFrom(uint32_t start_ms, uint32_t now_ms); // the arithmetic, for tests
void DebugPrint(const char* text);

// Serialises the opening and closing of every audio device.
void audio_startup_lock();
void audio_startup_unlock();

// Every global of this module back to its start value (for tests that run one after another).
void win32_reset_state();
