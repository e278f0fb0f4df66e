/*
 * Plays scripted input into the game as SDL events and as the state of virtual joysticks.
 * autoscript_start reads the environment, attaches the devices asked for, and then loads a script
 * or, failing that, arms one repeating key. autoscript_parse turns the text into the step table;
 * StepCallback runs one step per call on SDL's timer thread and returns the wait before the next,
 * while ReleaseCallback lets held keys and buttons go later. The script, the devices and the
 * window mapping each have a lock, and a running step takes the script's lock before either of the
 * others.
 */
#include "platform/autoscript.h"

#include "platform/clock.h"
#include "platform/dib.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "platform/win32.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <iterator>

namespace {

// The fixed description of one virtual joystick, copied into SDL's descriptor by AttachDevice. The
// strings must last as long as the device, as short_name is also handed to the rumble callback.
struct DeviceSpec {
    const char* name;
    const char* short_name; // for the failure line
    SDL_JoystickType type;
    int axes, buttons, hats;
    uint16_t vendor, product;
    uint32_t button_mask, axis_mask;
};

// The masks carry one bit for each input: 21 set bits for the 21 buttons and 6 for the 6 axes.
const DeviceSpec kPad = {"SR1 Prism virtual pad",
                         "pad",
                         SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                         6,
                         21,
                         0,
                         0,
                         0,
                         0x1FFFFF,
                         0x3F};
// The position here is the device number that scripts use: in "jbutton 1.5", 1 is the throttle and
// 5 its button.
const DeviceSpec kHotas[AUTOSCRIPT_HOTAS_DEVICES] = {
    {"SR1 Prism virtual flight stick", "flight stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 12, 1,
     0x1209, 0x7C10, 0, 0},
    {"SR1 Prism virtual throttle", "throttle", SDL_JOYSTICK_TYPE_THROTTLE, 3, 8, 0, 0x1209, 0x7C11,
     0, 0},
    {"SR1 Prism virtual rudder pedals", "rudder pedals", SDL_JOYSTICK_TYPE_UNKNOWN, 3, 0, 0, 0x1209,
     0x7C12, 0, 0},
};

// Atomic because autoscript_start sets it on the game thread while timer callbacks stamp it on
// their events.
std::atomic<uint32_t> s_window_id{0};
int s_started = 0;

// The script; the timer thread reads the table and the position under the lock.
std::mutex s_script_mutex;
char s_text[AUTOSCRIPT_TEXT_SIZE];
AutoscriptStep s_steps[AUTOSCRIPT_MAX_STEPS];
int s_step_count = 0;
int s_current_step = 0;
SDL_TimerID s_step_timer = 0;
// Atomic, so that autoscript_is_running can ask without taking the script lock.
std::atomic<int> s_script_running{0};
int s_input_ended = 0; // standard input has ended: every wait for a line of it is over

SDL_TimerID s_autokey_timer = 0;
SDL_Keycode s_autokey = SDLK_SPACE;

// The virtual devices; the timer thread uses them under the lock.
std::mutex s_device_mutex;
SDL_Joystick* s_pad = nullptr;
SDL_Joystick* s_hotas[AUTOSCRIPT_HOTAS_DEVICES] = {};

// Game thread only.
uint8_t s_key_state[SDL_NUM_SCANCODES];
// While this is 1, the win32 layer has been given s_key_state to read key states from;
// autoscript_stop takes it back.
int s_key_state_in_use = 0;

// Where each frame column and row lies in the window, built on the game thread from the
// presenter's mapping; the timer thread only reads the tables.
std::mutex s_mapping_mutex;
struct {
    int valid;
    int window_width, window_height; // the size the tables were built for
    int column[FRAME_WIDTH];
    int row[FRAME_HEIGHT];
} s_mapping = {};

// Scripts name keys by keycode, and the scancode is looked up from it, so that code reading either
// field of the event sees the same key.
void PushKey(uint32_t type, SDL_Keycode key) {
    SDL_Event event = {};
    event.key.type = type;
    event.key.windowID = s_window_id;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = 0;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// The middle of the game pixel (x, y) in the window, or (x, y) itself without a mapping.
void FrameToWindow(int x, int y, int* wx, int* wy) {
    std::lock_guard<std::mutex> lock(s_mapping_mutex);
    // Happens before a first snapshot and whenever the window gives no mapping; the script's
    // coordinates are then taken as window coordinates.
    if (!s_mapping.valid) {
        *wx = x;
        *wy = y;
        return;
    }
    // Beyond the frame the game clamps the pointer to its edge anyway.
    *wx = s_mapping.column[std::clamp(x, 0, FRAME_WIDTH - 1)];
    *wy = s_mapping.row[std::clamp(y, 0, FRAME_HEIGHT - 1)];
}

// Takes frame coordinates and converts them at the moment of the push, so a step follows the
// mapping last taken. Anything but motion is a left button event.
void PushMouse(uint32_t type, int x, int y) {
    int wx, wy;
    FrameToWindow(x, y, &wx, &wy);
    SDL_Event event = {};
    if (type == SDL_MOUSEMOTION) {
        event.motion.type = type;
        event.motion.windowID = s_window_id;
        event.motion.x = wx;
        event.motion.y = wy;
    } else {
        event.button.type = type;
        event.button.windowID = s_window_id;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = wx;
        event.button.y = wy;
    }
    SDL_PushEvent(&event);
}

// A release is packed into the timer's parameter: kind, device, key or button.
void* PackRelease(char kind, int device, int32_t code) {
    // The parameter is one pointer, so a 64-bit address size is needed and nothing has to be
    // allocated or freed. Button 5 of device 1 with kind 'B' (0x42) packs to 0x0042010000000005.
    // The unsigned casts keep a negative value from spreading its sign over the neighbouring
    // fields, and the code needs all 32 bits since SDL sets bit 30 in many keycodes.
    uint64_t packed =
        uint64_t(uint8_t(kind)) << 48 | uint64_t(uint8_t(device)) << 40 | uint64_t(uint32_t(code));
    return reinterpret_cast<void*>(uintptr_t(packed));
}

// Runs once for each press, since returning 0 ends an SDL timer. Its release may come after
// autoscript_stop, which is why the device pointers are tested under the lock.
Uint32 ReleaseCallback(Uint32, void* param) {
    uint64_t packed = uintptr_t(param);
    char kind = char(packed >> 48);
    int device = int((packed >> 40) & 0xFF);
    int32_t code = int32_t(uint32_t(packed));
    if (kind == 'k') {
        PushKey(SDL_KEYUP, code);
        return 0;
    }
    std::lock_guard<std::mutex> lock(s_device_mutex);
    if (kind == 'p' && s_pad) SDL_JoystickSetVirtualButton(s_pad, code, 0);
    if (kind == 'B' && device < AUTOSCRIPT_HOTAS_DEVICES && s_hotas[device])
        SDL_JoystickSetVirtualButton(s_hotas[device], code, 0);
    clock_wake();
    return 0;
}

// A hold of 0 or less, as in "pad a 0", gets the default length, because a timer of no length is
// no use for a release.
uint32_t HoldMs(int32_t hold) {
    return hold < 1 ? AUTOSCRIPT_RELEASE_MS : uint32_t(hold);
}

// The caller holds s_script_mutex, as step refers into the shared table. Presses that need a
// release start their own timer and return at once, so the script's next step may run while a
// button is still held.
void RunStepLocked(const AutoscriptStep& step) {
    switch (step.kind) {
    case 'B':
    case 'J':
    case 'H': {
        std::lock_guard<std::mutex> lock(s_device_mutex);
        SDL_Joystick* device = (step.device >= 0 && step.device < AUTOSCRIPT_HOTAS_DEVICES)
                                   ? s_hotas[step.device]
                                   : nullptr;
        // A device number out of range and a device that is not attached both end here: the step
        // is reported and skipped, and the script goes on.
        if (!device) {
            std::fputs("autoscript: joystick step without SR1_PRISM_VIRTUAL_HOTAS\n", stderr);
            break;
        }
        if (step.kind == 'H') {
            SDL_JoystickSetVirtualHat(device, step.value1, Uint8(step.value2));
        } else if (step.kind == 'J') {
            SDL_JoystickSetVirtualAxis(device, step.value1, Sint16(step.value2));
        } else {
            SDL_JoystickSetVirtualButton(device, step.value1, 1);
            clock_add_timer(HoldMs(step.value2), ReleaseCallback,
                            PackRelease('B', step.device, step.value1));
        }
        break;
    }
    case 'k':
    case 'K':
        PushKey(SDL_KEYDOWN, step.keycode);
        // key2 sends two presses followed by a single release, all for the same key.
        if (step.kind == 'K') PushKey(SDL_KEYDOWN, step.keycode);
        clock_add_timer(AUTOSCRIPT_RELEASE_MS, ReleaseCallback, PackRelease('k', 0, step.keycode));
        break;
    case 'a':
    case 'p': {
        std::lock_guard<std::mutex> lock(s_device_mutex);
        if (!s_pad) {
            std::fputs("autoscript: pad step without SR1_PRISM_VIRTUAL_PAD\n", stderr);
            break;
        }
        if (step.kind == 'a') {
            SDL_JoystickSetVirtualAxis(s_pad, step.value1, Sint16(step.value2));
        } else {
            SDL_JoystickSetVirtualButton(s_pad, step.value1, 1);
            clock_add_timer(HoldMs(step.value2), ReleaseCallback, PackRelease('p', 0, step.value1));
        }
        break;
    }
    case 't': {
        SDL_Event event = {};
        event.text.type = SDL_TEXTINPUT;
        event.text.windowID = s_window_id;
        // The array is copied whole; ParseStep cleared the step first and checked the length, so
        // the terminator is included.
        std::memcpy(event.text.text, step.text, sizeof step.text);
        SDL_PushEvent(&event);
        break;
    }
    case 'c':
    case 'm':
        // A click moves the pointer to its place first, then presses and releases there without a
        // pause between them.
        PushMouse(SDL_MOUSEMOTION, step.value1, step.value2);
        if (step.kind == 'c') {
            PushMouse(SDL_MOUSEBUTTONDOWN, step.value1, step.value2);
            PushMouse(SDL_MOUSEBUTTONUP, step.value1, step.value2);
        }
        break;
    default:
        break;
    }
}

// At least 1 ms, because a timer callback that returns 0 is not called again: a step with delay 0
// would stop the script.
uint32_t DelayOf(const AutoscriptStep& step) {
    return std::max<uint32_t>(step.delay_ms, 1);
}

// Takes what standard input holds now, without waiting: 1 once a whole line (or its end)
// came. The bytes of a line not yet whole are taken and counted towards it.
int InputLineCame() {
    if (s_input_ended) return 1;
    for (;;) {
        // The timeout of 0 keeps this from blocking, which matters as StepCallback holds the
        // script lock meanwhile.
        pollfd input = {0, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0 || !(input.revents & (POLLIN | POLLHUP | POLLERR))) return 0;
        char c = 0;
        // One byte at a time and without stdio's buffer, so that whatever follows the newline
        // stays in the pipe for the next wait step. If "ab" comes now and "c" with a newline
        // later, the first call answers 0 and a later one 1.
        const ssize_t got = read(0, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        // End of input and a read error are treated alike: this wait and all later ones are over,
        // so a closed input cannot hold the script for good.
        if (got <= 0) {
            s_input_ended = 1;
            return 1;
        }
        if (c == '\n') return 1;
    }
}

// SDL's timer thread: runs the current step and re-arms for the next one.
Uint32 StepCallback(Uint32, void*) {
    std::lock_guard<std::mutex> lock(s_script_mutex);
    // Returning 0 also ends the timer.
    if (s_current_step >= s_step_count) {
        s_script_running = 0;
        return 0;
    }
    const AutoscriptStep& step = s_steps[s_current_step];
    // A wait for input holds the script, looking again every few milliseconds.
    if (step.kind == 'w' && !InputLineCame()) return AUTOSCRIPT_INPUT_POLL_MS;
    std::fprintf(stderr, "autoscript: step %d (%c)\n", s_current_step + 1, step.kind);
    RunStepLocked(step);
    // A virtual device's new state reaches the game only through the pump.
    clock_wake();
    // Advanced only after the step has run. A wait for input returns earlier, so the same step is
    // looked at again on the next call.
    ++s_current_step;
    if (s_current_step >= s_step_count) {
        s_script_running = 0;
        return 0;
    }
    // Each delay counts from the step before it, not from the script's start: delays of 500 and
    // 100 run the steps at about 500 and 600 ms.
    return DelayOf(s_steps[s_current_step]);
}

// Returning the same interval arms the timer again, so the key repeats until autoscript_stop
// removes it. Press and release go out together, with no hold.
Uint32 AutokeyCallback(Uint32 interval, void*) {
    PushKey(SDL_KEYDOWN, s_autokey);
    PushKey(SDL_KEYUP, s_autokey);
    return interval;
}

// A step's argument is one word, but many SDL key names have spaces ("Left Ctrl", "Keypad 8"):
// a name SDL does not know is tried again with its underscores read as spaces.
SDL_Keycode KeyFromScriptName(const char* name) {
    SDL_Keycode key = SDL_GetKeyFromName(name);
    // The name is tried as written first, so a key whose own name has an underscore is still
    // found. "Left_Ctrl" fails here and is found below as "Left Ctrl".
    if (key != SDLK_UNKNOWN || !std::strchr(name, '_')) return key;
    std::string spaced(name);
    for (char& c : spaced)
        if (c == '_') c = ' ';
    return SDL_GetKeyFromName(spaced.c_str());
}

// Fills step from one line's words and returns 1, or 0 when the word or its argument is not
// understood. fields is the number of values sscanf read, so 4 or more means that the optional
// number was really given and is not just the 0 it started with.
int ParseStep(const char* word, const char* arg, int fields, int number, uint32_t delay,
              AutoscriptStep* step) {
    *step = {};
    step->delay_ms = delay;
    if (std::strcmp(word, "key") == 0 || std::strcmp(word, "key2") == 0) {
        SDL_Keycode key = KeyFromScriptName(arg);
        if (key == SDLK_UNKNOWN) return 0;
        // The fourth character is '2' in "key2" and the terminator in "key".
        step->kind = word[3] == '2' ? 'K' : 'k';
        step->keycode = key;
        return 1;
    }
    if (std::strcmp(word, "wait") == 0) {
        if (std::strcmp(arg, "input") != 0) return 0;
        step->kind = 'w';
        return 1;
    }
    if (std::strcmp(word, "text") == 0) {
        // Text that would not fit with its terminator is refused, not cut.
        if (std::strlen(arg) >= sizeof step->text) return 0;
        std::memcpy(step->text, arg, std::strlen(arg) + 1);
        step->kind = 't';
        return 1;
    }
    if (std::strcmp(word, "click") == 0 || std::strcmp(word, "move") == 0) {
        if (std::sscanf(arg, "%d,%d", &step->value1, &step->value2) != 2) return 0;
        step->kind = word[0] == 'c' ? 'c' : 'm';
        return 1;
    }
    if (std::strcmp(word, "pad") == 0) {
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(arg);
        if (button == SDL_CONTROLLER_BUTTON_INVALID) return 0;
        step->kind = 'p';
        step->value1 = button;
        step->value2 = fields >= 4 ? number : int(AUTOSCRIPT_RELEASE_MS);
        return 1;
    }
    if (std::strcmp(word, "axis") == 0) {
        SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(arg);
        // An axis step has no default position, so the number is required here, unlike for a pad
        // button.
        if (axis == SDL_CONTROLLER_AXIS_INVALID || fields < 4) return 0;
        step->kind = 'a';
        step->value1 = axis;
        step->value2 = number;
        return 1;
    }
    char kind = std::strcmp(word, "jbutton") == 0 ? 'B'
                : std::strcmp(word, "jaxis") == 0 ? 'J'
                : std::strcmp(word, "jhat") == 0  ? 'H'
                                                  : 0;
    if (kind == 0) return 0;
    // "0.3" reads as device 0 and input 3. The device number is checked against the attached
    // devices only when the step runs.
    if (std::sscanf(arg, "%d.%d", &step->device, &step->value1) != 2) return 0;
    step->kind = kind;
    // The number is a hold time in milliseconds for a button, but a position for an axis or hat,
    // where leaving it out means 0, the centre.
    if (kind == 'B')
        step->value2 = fields >= 4 ? number : int(AUTOSCRIPT_RELEASE_MS);
    else
        step->value2 = fields >= 4 ? number : 0;
    return 1;
}

// The motors a test can see: each change of strength the game asks for, on standard error.
int LogRumble(void* userdata, Uint16 low, Uint16 high) {
    std::fprintf(stderr, "autoscript: %s rumble %u %u\n", static_cast<const char*>(userdata),
                 unsigned(low), unsigned(high));
    // 0 tells SDL that the rumble was accepted.
    return 0;
}

// Returns the opened joystick, which DetachDevice must later let go, or null with nothing left
// attached. The index is good only until the device list changes, so callers use it at once and do
// not keep it.
SDL_Joystick* AttachDevice(const DeviceSpec& spec, int* index_out) {
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(spec.type);
    desc.naxes = Uint16(spec.axes);
    desc.nbuttons = Uint16(spec.buttons);
    desc.nhats = Uint16(spec.hats);
    desc.vendor_id = spec.vendor;
    desc.product_id = spec.product;
    desc.button_mask = spec.button_mask;
    desc.axis_mask = spec.axis_mask;
    desc.name = spec.name;
    // SDL passes this pointer back to LogRumble, which prints it to tell the devices apart; the
    // cast only fits SDL's non-const field.
    desc.userdata = const_cast<char*>(spec.short_name);
    desc.Rumble = LogRumble;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return nullptr;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        SDL_JoystickDetachVirtual(index);
        return nullptr;
    }
    *index_out = index;
    return joystick;
}

void DetachDevice(SDL_Joystick* joystick) {
    if (!joystick) return;
    // The instance ID is read before the close, as the pointer is no use afterwards. Detaching
    // wants an index, and indexes shift as devices come and go, so the device is found again by
    // its ID.
    SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

void AttachPad() {
    int index = -1;
    SDL_Joystick* pad = AttachDevice(kPad, &index);
    if (!pad) {
        std::fprintf(stderr, "autoscript: no virtual pad: %s\n", SDL_GetError());
        return;
    }
    // The triggers rest fully released.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, Sint16(-32768));
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Sint16(-32768));
    std::fprintf(stderr, "autoscript: virtual pad attached (controller: %s)\n",
                 SDL_IsGameController(index) ? "yes" : "no");
    // The pad is made known to the timer thread only now, with its triggers already at rest.
    std::lock_guard<std::mutex> lock(s_device_mutex);
    s_pad = pad;
}

void AttachHotas() {
    for (int i = 0; i < AUTOSCRIPT_HOTAS_DEVICES; ++i) {
        int index = -1;
        SDL_Joystick* device = AttachDevice(kHotas[i], &index);
        if (!device) {
            std::fprintf(stderr, "autoscript: no virtual %s: %s\n", kHotas[i].short_name,
                         SDL_GetError());
            // A device that fails leaves its slot null and the others keep their numbers, so
            // scripts still address the right ones.
            continue;
        }
        std::fprintf(stderr, "autoscript: %s attached\n", kHotas[i].name);
        std::lock_guard<std::mutex> lock(s_device_mutex);
        s_hotas[i] = device;
    }
}

// Clears the array only on first use: loading another script while one is in place keeps the keys
// already noted as down.
void UseKeyState() {
    if (s_key_state_in_use) return;
    std::memset(s_key_state, 0, sizeof s_key_state);
    s_key_state_in_use = 1;
    win32_set_key_state_array(s_key_state);
}

int ReadScriptFile(const char* path) {
    FILE* file = OpenFileForReading(path, 0);
    if (!file) {
        std::fprintf(stderr, "autoscript: can't open %s\n", path);
        return 0;
    }
    // One byte is kept for the terminator; text beyond the buffer is not read.
    size_t got = std::fread(s_text, 1, sizeof s_text - 1, file);
    s_text[got] = 0;
    std::fclose(file);
    return 1;
}

} // namespace

// Replaces the step table with the steps in text and returns their count; null text gives 0. A
// step is a delay, a word, an argument and sometimes a number, as in "500 key Return; 100 click
// 320,200". Lines that ParseStep refuses are reported and left out, so the rest still runs.
int autoscript_parse(const char* text) {
    std::lock_guard<std::mutex> lock(s_script_mutex);
    s_step_count = 0;
    const char* p = text ? text : "";
    while (*p) {
        // Any one of the three characters ends a step. A line ending in "\r\n" gives an empty step
        // between the two, which the field count below drops.
        size_t length = std::strcspn(p, ";\r\n");
        std::string line(p, length);
        p += length;
        if (*p) ++p;
        unsigned delay = 0;
        char word[16] = "", arg[64] = "";
        int number = 0;
        // The widths are one less than the buffers, leaving room for the terminators. A longer
        // word is split, and its rest is read as the next field.
        int fields = std::sscanf(line.c_str(), "%u %15s %63s %d", &delay, word, arg, &number);
        // Blank lines and lines without an argument are passed over without a message.
        if (fields < 3) continue;
        if (s_step_count == AUTOSCRIPT_MAX_STEPS) {
            std::fprintf(stderr, "autoscript: more than %d steps; the rest was dropped\n",
                         AUTOSCRIPT_MAX_STEPS);
            break;
        }
        AutoscriptStep step;
        if (!ParseStep(word, arg, fields, number, delay, &step)) {
            std::fprintf(stderr, "autoscript: can't read \"%s\"\n", line.c_str());
            continue;
        }
        s_steps[s_step_count++] = step;
    }
    return s_step_count;
}

// Hands out the shared table without the lock; the entries that count are those below the number
// autoscript_parse returned.
const AutoscriptStep* autoscript_steps() {
    return s_steps;
}

// Takes the script itself, or the name of a file after '@'. Returns 1 once the first step's timer
// runs, else 0. A former script is stopped before its text and steps are overwritten, even if the
// new one then fails to load.
int autoscript_load(const char* script) {
    if (!script) return 0;
    if (s_step_timer) {
        clock_remove_timer(s_step_timer);
        s_step_timer = 0;
        s_script_running = 0;
    }
    if (script[0] == '@') {
        if (!ReadScriptFile(script + 1)) return 0;
    } else {
        std::strncpy(s_text, script, sizeof s_text - 1);
        // strncpy writes no terminator when the script fills the buffer.
        s_text[sizeof s_text - 1] = 0;
    }
    int count = autoscript_parse(s_text);
    if (count == 0) return 0;
    uint32_t first_delay;
    {
        std::lock_guard<std::mutex> lock(s_script_mutex);
        s_current_step = 0;
        first_delay = DelayOf(s_steps[0]);
    }
    std::fprintf(stderr, "autoscript: %d steps\n", count);
    autoscript_snapshot_window_mapping();
    UseKeyState();
    // Set before the timer is added: a single step with a short delay may finish and clear the
    // flag before clock_add_timer returns, and setting it afterwards would show an ended script as
    // running.
    s_script_running = 1;
    s_step_timer = clock_add_timer(first_delay, StepCallback, nullptr);
    if (!s_step_timer) {
        s_script_running = 0;
        return 0;
    }
    return 1;
}

void autoscript_start(uint32_t window_id) {
    // Starting again first drops the old timers, devices and mapping, so nothing is attached
    // twice.
    autoscript_stop();
    s_window_id = window_id;
    s_started = 1;
    const char* pad = std::getenv("SR1_PRISM_VIRTUAL_PAD");
    const char* hotas = std::getenv("SR1_PRISM_VIRTUAL_HOTAS");
    // Without this hint SDL drops joystick input while the window has no focus.
    if (pad || hotas) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (pad) AttachPad();
    if (hotas) AttachHotas();
    autoscript_snapshot_window_mapping();

    const char* script = std::getenv("SR1_PRISM_AUTOSCRIPT");
    const char* interval_text = std::getenv("SR1_PRISM_AUTOKEY_MS");
    int interval = interval_text ? std::atoi(interval_text) : 0;
    int loaded = (script && *script) ? autoscript_load(script) : 0;
    // The repeating key is used only when no script was loaded, including when one was given but
    // failed. An interval that is missing, not a number or below 1 leaves it off.
    if (loaded || interval <= 0) return;

    const char* key_name = std::getenv("SR1_PRISM_AUTOKEY_KEY");
    SDL_Keycode key = key_name ? SDL_GetKeyFromName(key_name) : SDLK_UNKNOWN;
    s_autokey = key != SDLK_UNKNOWN ? key : SDLK_SPACE;
    UseKeyState();
    s_autokey_timer = clock_add_timer(uint32_t(interval), AutokeyCallback, nullptr);
}

int autoscript_is_running() {
    return s_script_running || s_autokey_timer != 0;
}

// The timers go first, so that no new step is started while the devices are let go. It can be
// called when nothing was started, as each part is checked or harmless to clear.
void autoscript_stop() {
    if (s_step_timer) clock_remove_timer(s_step_timer);
    if (s_autokey_timer) clock_remove_timer(s_autokey_timer);
    s_step_timer = 0;
    s_autokey_timer = 0;
    s_script_running = 0;
    {
        std::lock_guard<std::mutex> lock(s_device_mutex);
        DetachDevice(s_pad);
        s_pad = nullptr;
        for (SDL_Joystick*& device : s_hotas) {
            DetachDevice(device);
            device = nullptr;
        }
    }
    if (s_key_state_in_use) {
        // The win32 layer is told to drop the array before it counts as unused here.
        win32_set_key_state_array(nullptr);
        s_key_state_in_use = 0;
    }
    std::lock_guard<std::mutex> lock(s_mapping_mutex);
    s_mapping = {};
    s_started = 0;
}

// Records a key's state under its scancode for the array that UseKeyState handed out; ignored
// while that array is not in use.
void autoscript_note_key(int scancode, int down) {
    if (!s_key_state_in_use || scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    s_key_state[scancode] = down ? 1 : 0;
}

const uint8_t* autoscript_key_state() {
    return s_key_state_in_use ? s_key_state : nullptr;
}

// The middle of the window pixels that show frame pixel v on one axis: half-way from v's
// first window pixel to the next pixel's. The mapping back rounds, so at even scales that point
// would read as v + 1; it then moves back until it reads as v.
static int MiddleOfPixel(SDL_Window* window, int v, int vertical) {
    int ax, ay, bx, by;
    display_frame_to_window(window, vertical ? 0 : v, vertical ? v : 0, &ax, &ay);
    display_frame_to_window(window, vertical ? 0 : v + 1, vertical ? v + 1 : 0, &bx, &by);
    int a = vertical ? ay : ax, b = vertical ? by : bx;
    // At a scale of 2, frame pixel 10 starts at window pixel 20 and the next at 22, so the middle
    // is 21. Read back, 21 / 2 = 10.5 rounds to 11, so the loop steps to 20, which reads as 10. It
    // does not go below the pixel's own start.
    int middle = (a + b) / 2;
    for (; middle > a; --middle) {
        int fx = 0, fy = 0;
        display_window_to_frame(window, vertical ? ax : middle, vertical ? middle : ay, &fx, &fy);
        if ((vertical ? fy : fx) <= v) break;
    }
    return middle;
}

// Must run on the game thread, since it asks the presenter and the window. It does nothing before
// autoscript_start, and little when the window size is unchanged.
void autoscript_snapshot_window_mapping() {
    if (!s_started) return;
    SDL_Window* window = SDL_GetWindowFromID(s_window_id);
    int width = 0, height = 0, wx = 0, wy = 0;
    if (window) SDL_GetWindowSize(window, &width, &height);
    int valid = window && display_frame_to_window(window, 0, 0, &wx, &wy);
    {
        std::lock_guard<std::mutex> lock(s_mapping_mutex);
        if (!valid) {
            // From now on FrameToWindow passes coordinates through, as tables for a lost window
            // would mislead.
            s_mapping.valid = 0;
            return;
        }
        if (s_mapping.valid && s_mapping.window_width == width && s_mapping.window_height == height)
            return;
    }
    // Built in local tables without the lock, so that the timer thread is held up only for the
    // copies below and does not see a half-built mapping.
    int column[FRAME_WIDTH], row[FRAME_HEIGHT];
    for (int x = 0; x < FRAME_WIDTH; ++x)
        column[x] = MiddleOfPixel(window, x, 0);
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        row[y] = MiddleOfPixel(window, y, 1);
    std::lock_guard<std::mutex> lock(s_mapping_mutex);
    std::memcpy(s_mapping.column, column, sizeof column);
    std::memcpy(s_mapping.row, row, sizeof row);
    s_mapping.window_width = width;
    s_mapping.window_height = height;
    s_mapping.valid = 1;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void autoscript_reset_state() {
    // Comes before the script lock is taken, as it removes the timer whose callback takes that
    // same lock.
    autoscript_stop(); // removes the timers and lets the devices go
    s_window_id = 0;
    std::lock_guard<std::mutex> lock(s_script_mutex);
    std::fill(std::begin(s_text), std::end(s_text), char{});
    std::fill(std::begin(s_steps), std::end(s_steps), AutoscriptStep{});
    s_step_count = 0;
    s_current_step = 0;
    // Nothing else clears this: after an end of input, a newly loaded script's waits would also
    // pass at once.
    s_input_ended = 0;
    s_autokey = SDLK_SPACE;
    std::fill(std::begin(s_key_state), std::end(s_key_state), uint8_t{});
}
