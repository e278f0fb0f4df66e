/*
 * Turns joystick axes, buttons and hats into the game's stick, throttle and key input, and keeps
 * the player's assignments in a text file. Button and hat events enter through
 * bindings_handle_event, which finds the open device, matches it against the two binding tables by
 * GUID or name and pushes keyboard events. Axes are polled instead: bindings_frame reads them and
 * passes stick and speed changes on through the flight hooks. The tables, the device list and the
 * remembered GUIDs are shared by all of this without a lock. bindings_ensure_loaded must read the
 * file before it opens devices, because the saved bindings decide which sticks still get defaults.
 */
#include "platform/bindings.h"

#include "platform/controls_menu.h"
#include "platform/joystick.h"
#include "platform/paths.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>

// Each axis and action has two slots, so two controls can serve it at once. A zeroed entry is an
// unbound slot.
Binding aAxisBinding[BINDING_AXIS_COUNT][BINDING_CONTROLS] = {};
Binding aButtonBinding[BINDING_ACTION_COUNT][BINDING_CONTROLS] = {};

// The row position is the action number that ActionIndex, aButtonBinding and the held-key arrays
// use, so rows cannot move alone. The first string is the word stored in the controls file: after
// a rename, lines saved with the old word match no action and are dropped on load. The view-next
// row has key 0 because bindings_set_action handles it without a key.
const BindingAction aBindingAction[BINDING_ACTION_COUNT] = {
    {"guns", "Guns (Space)", SDLK_SPACE},
    {"missile", "Missile (Enter)", SDLK_RETURN},
    {"afterburner", "Afterburner (Tab)", SDLK_TAB},
    {"next-missile", "Select missile (W)", SDLK_w},
    {"next-gun", "Select guns (G)", SDLK_g},
    {"lock", "Lock target (L)", SDLK_l},
    {"target", "Target display (T)", SDLK_t},
    {"faster", "Throttle up (+)", SDLK_EQUALS},
    {"slower", "Throttle down (-)", SDLK_MINUS},
    {"full-speed", "Full speed (\\)", SDLK_BACKSLASH},
    {"full-stop", "Full stop (Backspace)", SDLK_BACKSPACE},
    {"roll-left", "Roll left (,)", SDLK_COMMA},
    {"roll-right", "Roll right (.)", SDLK_PERIOD},
    {"view-next", "Next view", 0},
    {"view-front", "Front view (F1)", SDLK_F1},
    {"view-left", "Left view (F2)", SDLK_F2},
    {"view-right", "Right view (F3)", SDLK_F3},
    {"view-rear", "Rear view (F4)", SDLK_F4},
    {"nav-map", "Nav map (N)", SDLK_n},
    {"autopilot", "Autopilot (A)", SDLK_a},
    {"comms", "Communications (C)", SDLK_c},
    {"pause", "Pause (P)", SDLK_p},
    {"escape", "Escape (Esc)", SDLK_ESCAPE},
};

namespace {

// These words are written to the controls file and compared on load. Their order follows the axis
// numbers, and kKindWords is indexed by a binding's kind.
const char* const kAxisNames[BINDING_AXIS_COUNT] = {"pitch", "yaw", "roll", "throttle"};
const char* const kAxisLabels[BINDING_AXIS_COUNT] = {"Pitch", "Yaw", "Roll", "Throttle"};
const char* const kKindWords[4] = {"none", "axis", "button", "hat"};

// The longest line the file may hold (its line end not counted); longer ones are dropped whole.
constexpr size_t kLineMax = 255;
// Far beyond every binding of every device; a larger file is not ours.
constexpr size_t kControlsFileLimitBytes = 1 << 20;
// Part of the full throttle travel (0 to 1) that a lever must move beyond its stored position
// before the speed is changed, so a jittering lever does not override the speed set by keys.
constexpr float kThrottleHysteresis = 0.02f;

// Row numbers in aBindingAction, for the actions the code names itself. The gaps are rows without
// a constant here: lock is 5 because next-gun takes row 4.
enum ActionIndex {
    ACTION_GUNS = 0,
    ACTION_MISSILE = 1,
    ACTION_AFTERBURNER = 2,
    ACTION_NEXT_MISSILE = 3,
    ACTION_LOCK = 5,
    ACTION_TARGET = 6,
    ACTION_VIEW_NEXT = 13,
    ACTION_VIEW_FRONT = 14,
    ACTION_VIEW_LEFT = 15,
    ACTION_VIEW_RIGHT = 16,
    ACTION_VIEW_REAR = 17,
    ACTION_NAV_MAP = 18,
    ACTION_AUTOPILOT = 19,
    ACTION_COMMS = 20,
};

// Open devices fill the entries 0 to s_device_count - 1 without gaps. Closing one moves another
// into its place, so a pointer into this array holds only until the next refresh or close.
BindingDevice s_devices[BINDING_DEVICE_LIMIT] = {};
int s_device_count = 0;
// GUIDs of devices that have been set up before. A stick listed here gets no automatic defaults,
// even if the player has cleared all its bindings.
char s_remembered[BINDING_REMEMBERED_LIMIT][BINDING_GUID_BYTES] = {};
int s_remembered_count = 0;
bool s_loaded = false;

// Whether each slot holds its action down, and how many slots do so per action. The count must
// equal the set flags of its row, so both change together in bindings_set_action.
uint8_t s_action_down[BINDING_ACTION_COUNT][BINDING_CONTROLS] = {};
int s_action_holders[BINDING_ACTION_COUNT] = {};

// Last stick step sent for pitch, yaw and roll, from -9 to 9.
int16_t s_last_stick[3] = {};
// Last throttle position used per slot, 0 to 1. The value -1 means that no reading has been taken
// yet.
float s_throttle_position[BINDING_CONTROLS] = {-1.0f, -1.0f};
// Slot whose lever last changed the speed, or -1; bindings_axis_input asks it first.
int s_throttle_last_used = -1;

BindingsFlightHooks s_flight = {};

// The path is kept once made. The separate flag is needed because an empty path is also a valid
// result: it means the file is not used.
std::string s_path;
bool s_path_made = false;
std::string s_test_folder;

bool Tracing() {
    return std::getenv("SR1_PRISM_BINDINGS_TRACE") != nullptr;
}

bool VirtualOnly() {
    // It is the presence of either variable that counts, whatever its value. Physical joysticks
    // are then left unopened, so they cannot disturb a scripted run.
    return std::getenv("SR1_PRISM_VIRTUAL_PAD") || std::getenv("SR1_PRISM_VIRTUAL_HOTAS");
}

// A name is the last field of its line in the controls file: a line break or another control
// byte in it would split or garble the record. Control bytes become blanks and the blanks at
// the ends go, as the reader drops them: every name is kept in the one form that a save reads
// back, so a binding and its device still match by name after a reload.
void CopyName(char* out, const char* name) {
    std::snprintf(out, BINDING_NAME_BYTES, "%s", name ? name : "");
    // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative there,
    // compare below 0x20 and be blanked.
    for (char* p = out; *p; ++p)
        if (uint8_t(*p) < 0x20 || uint8_t(*p) == 0x7F) *p = ' ';
    size_t first = 0, end = std::strlen(out);
    while (first < end && out[first] == ' ')
        ++first;
    while (end > first && out[end - 1] == ' ')
        --end;
    // Source and target overlap, which memmove allows and memcpy does not. For "  Pad " first is 2
    // and end is 5, so three bytes move to the front and the terminator goes to index 3.
    std::memmove(out, out + first, end - first);
    out[end - first] = '\0';
}

// A device's name as a binding keeps it; a device without one, or with only blanks and control
// bytes, is "Joystick".
void CopyDeviceName(char* out, const char* name) {
    CopyName(out, name);
    if (!*out) CopyName(out, "Joystick");
}

void CopyGuid(char* out, const char* guid) {
    std::snprintf(out, BINDING_GUID_BYTES, "%s", guid ? guid : "");
}

bool Names(const Binding& binding, const char* guid, const char* name) {
    // Either match is enough, so a binding still finds its device when the GUID has changed but
    // the name has not. It also means that two devices with the same name both answer to one
    // binding.
    if (binding.kind == BINDING_NONE) return false;
    return std::strcmp(binding.guid, guid) == 0 || std::strcmp(binding.name, name) == 0;
}

template <class F> void ForEachBinding(F f) {
    // The bindings are passed by reference, so the same walk serves both for searching and for
    // clearing the tables.
    for (int axis = 0; axis < BINDING_AXIS_COUNT; ++axis)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            f(aAxisBinding[axis][control]);
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            f(aButtonBinding[action][control]);
}

bool AnyBindingNames(const char* guid, const char* name) {
    bool named = false;
    ForEachBinding([&](const Binding& b) { named = named || Names(b, guid, name); });
    return named;
}

BindingDevice* DeviceOfInstance(int instance_id) {
    for (int i = 0; i < s_device_count; ++i)
        if (s_devices[i].instance_id == instance_id) return &s_devices[i];
    return nullptr;
}

// The device of the event when it is open here and a binding names it.
BindingDevice* NamedDevice(int instance_id) {
    BindingDevice* device = DeviceOfInstance(instance_id);
    if (!device || !AnyBindingNames(device->guid, device->name)) return nullptr;
    return device;
}

void GuidString(SDL_JoystickGUID guid, char* out) {
    SDL_JoystickGetGUIDString(guid, out, BINDING_GUID_BYTES);
}

// Still SDL's open joystick: after SDL shut its joysticks down the handle is gone with them.
bool HandleLive(const BindingDevice& device) {
    return device.joystick && SDL_WasInit(SDL_INIT_JOYSTICK) &&
           SDL_JoystickFromInstanceID(device.instance_id) == device.joystick;
}

void CloseDevice(int index) {
    // A handle that SDL has already dropped must not be closed again. The last device then fills
    // the gap, which keeps the list dense but changes its order: a loop over the devices has to
    // look at the same index once more.
    if (HandleLive(s_devices[index])) SDL_JoystickClose(s_devices[index].joystick);
    s_devices[index] = s_devices[s_device_count - 1];
    s_devices[s_device_count - 1] = {};
    --s_device_count;
}

void PushKey(int32_t key, bool down) {
    // The action reaches the game as an ordinary key event through SDL's queue. Pushing an event
    // does not change SDL's own keyboard state, so code that polls that state will not see this
    // key.
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    // Without a focused window the ID stays 0.
    if (SDL_Window* focus = SDL_GetKeyboardFocus()) event.key.windowID = SDL_GetWindowID(focus);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&event);
}

void BindingsButtonEvent(const BindingDevice& device, int button, int pressed) {
    // The search does not stop at the first match: one button may be bound to several actions, and
    // each of them is set.
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        for (int control = 0; control < BINDING_CONTROLS; ++control) {
            const Binding& b = aButtonBinding[action][control];
            if (b.kind == BINDING_BUTTON && b.number == button &&
                Names(b, device.guid, device.name))
                bindings_set_action(action, control, pressed);
        }
}

void BindingsHatEvent(const BindingDevice& device, int hat, int value) {
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        for (int control = 0; control < BINDING_CONTROLS; ++control) {
            // A hat reports its full position as a bit mask, so each bound direction is worked out
            // anew from every event. Moving from up (1) to up and right (3) keeps the up action
            // held and presses the right one; centring (0) releases both.
            const Binding& b = aButtonBinding[action][control];
            if (b.kind == BINDING_HAT && b.number == hat && Names(b, device.guid, device.name))
                bindings_set_action(action, control, (value & b.hat_direction) != 0);
        }
}

// ---- The controls file ----

// One line of at most kLineMax characters, its CR and LF cut; false at the end of the file.
// A longer line is read to its end and reported as too long.
bool ReadLine(FILE* file, char* line, bool* too_long) {
    // The caller's buffer holds kLineMax + 2 bytes: 255 characters, one CR and the terminator. A
    // line of 255 characters plus CR LF therefore passes, while 256 characters without a CR are
    // reported as too long.
    size_t length = 0;
    *too_long = false;
    // An int, since a char could not tell EOF from a data byte.
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Room for one CR beyond the limit, cut below.
        if (length < kLineMax + 1)
            line[length++] = char(c);
        else
            *too_long = true;
    }
    line[length] = '\0';
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    if (length > kLineMax) *too_long = true;
    // True for an empty line and for a last line without a line end; only a read that finds
    // nothing more ends the loop in controls_load.
    return any;
}

bool ValidHatDirection(int direction) {
    // Exactly one direction bit: a binding stands for one direction, and a diagonal is made of two
    // bindings.
    return direction == 1 || direction == 2 || direction == 4 || direction == 8;
}

// The binding after the control number; false for a record the game cannot use.
bool ParseBinding(const char* text, Binding* out) {
    char guid[BINDING_GUID_BYTES] = {};
    char kind[16] = {};
    int number = 0, direction = 0, invert = 0, dead_zone = 0, rest = -1;
    // The field widths leave room for the terminators. %n is not counted in the result, so six
    // fields are a complete record, and rest then gives the offset of the device name, which may
    // contain blanks and so cannot be read with %s.
    if (std::sscanf(text, "%32s %15s %d %d %d %d %n", guid, kind, &number, &direction, &invert,
                    &dead_zone, &rest) < 6)
        return false;
    int kind_value = 0;
    for (int k = BINDING_AXIS; k <= BINDING_HAT; ++k)
        if (std::strcmp(kind, kKindWords[k]) == 0) kind_value = k;
    // Zero covers unknown words and "none" alike. The line is dropped and the slot keeps what it
    // had.
    if (kind_value == 0) return false;
    if (number < 0) return false;
    if (kind_value == BINDING_HAT && !ValidHatDirection(direction)) return false;
    Binding b = {};
    b.kind = kind_value;
    CopyGuid(b.guid, guid);
    b.number = number;
    b.hat_direction = direction;
    // As the controls menu keeps them.
    b.invert = invert != 0 ? 1 : 0;
    // A hand-edited value outside the range is pulled to its nearest end instead of costing the
    // player the whole line.
    b.dead_zone = std::clamp(dead_zone, 0, BINDING_DEAD_ZONE_MAX);
    CopyName(b.name, rest >= 0 ? text + rest : "");
    *out = b;
    return true;
}

void ParseLine(const char* line) {
    char first[16] = {};
    // Blank lines and comment lines end here.
    if (std::sscanf(line, "%15s", first) != 1 || first[0] == '#') return;
    if (std::strcmp(first, "device") == 0) {
        char guid[BINDING_GUID_BYTES] = {};
        if (std::sscanf(line, "device %32s", guid) == 1) bindings_remember_device(guid);
        return;
    }
    char target[32] = {};
    int control = -1, used = -1;
    // used becomes the offset just behind the slot number, where ParseBinding continues. It stays
    // -1 when the scan stops early.
    if (std::sscanf(line, "%15s %31s %d %n", first, target, &control, &used) < 3 || used < 0)
        return;
    if (control != 0 && control != 1) return;
    Binding binding = {};
    if (!ParseBinding(line + used, &binding)) return;
    // A target word that no table knows changes nothing. If two lines name the same slot, the
    // later one wins.
    if (std::strcmp(first, "axis") == 0) {
        for (int axis = 0; axis < BINDING_AXIS_COUNT; ++axis)
            if (std::strcmp(target, kAxisNames[axis]) == 0) aAxisBinding[axis][control] = binding;
    } else if (std::strcmp(first, "button") == 0) {
        for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
            if (std::strcmp(target, aBindingAction[action].name) == 0)
                aButtonBinding[action][control] = binding;
    }
}

void AppendBinding(std::string* out, const char* word, const char* target, int control,
                   const Binding& b) {
    // Unbound slots get no line; on load a missing line simply leaves its slot as it is.
    if (b.kind <= BINDING_NONE || b.kind > BINDING_HAT) return;
    char name[BINDING_NAME_BYTES];
    CopyName(name, b.name);
    char line[512];
    // The field order must match the scans in ParseLine and ParseBinding, with the name last
    // because it may contain blanks. The first button bound to guns in the first slot gives
    // "button guns 0 <guid> button 0 0 0 0 <name>".
    std::snprintf(line, sizeof line, "%s %s %d %s %s %d %d %d %d %s\n", word, target, control,
                  b.guid, kKindWords[b.kind], int(b.number), int(b.hat_direction), int(b.invert),
                  int(b.dead_zone), name);
    *out += line;
}

// ---- Defaults ----

bool AssignDefault(Binding* controls, const BindingDevice& device, int kind, int number,
                   int direction, int dead_zone) {
    // A default for a control that the device does not have is refused, so the tables in
    // bindings_apply_defaults can list more buttons or hats than a simple stick offers.
    const int available = kind == BINDING_AXIS     ? device.axes
                          : kind == BINDING_BUTTON ? device.buttons
                                                   : device.hats;
    if (number < 0 || number >= available) return false;
    // Takes the first free slot and never replaces a binding. With both slots taken, the default
    // is dropped.
    for (int control = 0; control < BINDING_CONTROLS; ++control) {
        if (controls[control].kind != BINDING_NONE) continue;
        Binding b = {};
        b.kind = kind;
        CopyGuid(b.guid, device.guid);
        CopyName(b.name, device.name);
        b.number = number;
        b.hat_direction = direction;
        b.dead_zone = dead_zone;
        controls[control] = b;
        return true;
    }
    return false;
}

void DefaultAxis(const BindingDevice& device, int axis, int number, int dead_zone) {
    AssignDefault(aAxisBinding[axis], device, BINDING_AXIS, number, 0, dead_zone);
}
void DefaultButton(const BindingDevice& device, int action, int number) {
    AssignDefault(aButtonBinding[action], device, BINDING_BUTTON, number, 0, 0);
}
void DefaultHat(const BindingDevice& device, int action, int direction) {
    // Defaults use the device's first hat, number 0.
    AssignDefault(aButtonBinding[action], device, BINDING_HAT, 0, direction, 0);
}

bool NameHas(const char* lower, std::initializer_list<const char*> words) {
    // The comparison is case-sensitive, so both the name and the words must be in lower case.
    for (const char* word : words)
        if (std::strstr(lower, word)) return true;
    return false;
}

int StepsOf(float x) {
    // Maps -1..1 to whole steps from -9 to 9, halves rounding away from zero: 0.5 gives 4.5 and so
    // 5, while 0.05 gives 0.45 and so 0.
    return std::clamp(int(std::lround(x * 9.0f)), -9, 9);
}

} // namespace

void bindings_set_flight_hooks(const BindingsFlightHooks* hooks) {
    // The hooks are copied, so the caller's structure need not outlive the call. Null clears them,
    // and bindings_frame then skips the calls.
    s_flight = hooks ? *hooks : BindingsFlightHooks{};
}

// ---- The controls file ----

const char* controls_path() {
    if (!s_path_made) {
        std::string folder;
        if (!s_test_folder.empty()) {
            folder = s_test_folder;
            // SDL's base path already ends in a separator; a test folder may not. If SDL returns
            // no base path, the folder stays empty and the file name is relative to the working
            // directory.
            if (folder.back() != '/') folder += '/';
        } else if (char* base = SDL_GetBasePath()) {
            folder = base;
            SDL_free(base);
        }
        std::string path = folder + CONTROLS_FILE_NAME;
        // A cut path would name another file.
        if (path.size() > CONTROLS_PATH_MAX) {
            std::fprintf(stderr,
                         "controls: the path %s... is longer than %zu characters; the "
                         "controls file is neither read nor written\n",
                         path.substr(0, 60).c_str(), CONTROLS_PATH_MAX);
            path.clear();
        }
        // An empty result is kept too, so the warning about a long path is printed once rather
        // than at every load and save.
        s_path = path;
        s_path_made = true;
    }
    return s_path.c_str();
}

void controls_set_folder_for_test(const char* folder) {
    s_test_folder = folder ? folder : "";
    // Dropping the cached path makes the next controls_path build it anew. Null or an empty string
    // goes back to SDL's base path.
    s_path_made = false;
    s_path.clear();
}

void controls_load() {
    const char* path = controls_path();
    // The lines are laid over the current tables, which are not cleared first. With no path or no
    // file, the tables stay as they are.
    if (!*path) return;
    FILE* file = OpenFileForReading(path, kControlsFileLimitBytes);
    if (!file) return;
    char line[kLineMax + 2];
    bool too_long = false;
    while (ReadLine(file, line, &too_long))
        if (!too_long) ParseLine(line);
    std::fclose(file);
}

int controls_save() {
    const char* path = controls_path();
    if (!*path) return 0;
    std::string text = "# Skyreach Prism controls: F10 in the game changes them.\n"
                       "# <axis|button> <action> <slot> <device guid> <axis|button|hat> <number> "
                       "<hat direction> <invert> <dead zone %> <device name>\n";
    // Remembered devices are written along with the bindings. Without these lines, a stick whose
    // bindings were all cleared would get its defaults back at the next start.
    for (int i = 0; i < s_remembered_count; ++i)
        text += std::string("device ") + s_remembered[i] + "\n";
    for (int axis = 0; axis < BINDING_AXIS_COUNT; ++axis)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            AppendBinding(&text, "axis", kAxisNames[axis], control, aAxisBinding[axis][control]);
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            AppendBinding(&text, "button", aBindingAction[action].name, control,
                          aButtonBinding[action][control]);
    // Written beside and renamed over the old file, so a failed write never leaves the player
    // with half a file.
    const std::string temporary = std::string(path) + ".tmp" + std::to_string(getpid());
    // The process ID in the temporary name keeps two running copies of the game from writing to
    // the same temporary file.
    if (!ReplaceDataFile(path, temporary.c_str(), text.data(), text.size())) return 0;
    std::fprintf(stderr, "controls: saved %s\n", path);
    return 1;
}

// ---- Devices ----

void bindings_ensure_loaded() {
    if (s_loaded) return;
    s_loaded = true;
    // The order matters: the refresh gives defaults to sticks that no binding and no remembered
    // GUID knows. Run before the load, it would treat a configured stick as new and save defaults
    // over the player's file.
    controls_load();
    bindings_refresh_devices();
}

void bindings_refresh_devices() {
    // The index does not advance after a close, because CloseDevice has moved the last device to
    // this position.
    for (int i = 0; i < s_device_count;) {
        if (!HandleLive(s_devices[i]) || !SDL_JoystickGetAttached(s_devices[i].joystick))
            CloseDevice(i);
        else
            ++i;
    }
    const int count = SDL_NumJoysticks();
    if (count <= 0 || s_device_count >= BINDING_DEVICE_LIMIT) return;
    bool save = false;
    for (int index = 0; index < count && s_device_count < BINDING_DEVICE_LIMIT; ++index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        // Skips devices that SDL gives no valid ID for and those already open here, so repeated
        // calls do not open a joystick twice.
        if (id < 0 || DeviceOfInstance(id)) continue;
        if (VirtualOnly() && !SDL_JoystickIsVirtual(index)) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        if (!joystick) continue;
        BindingDevice& device = s_devices[s_device_count++];
        device = {};
        device.joystick = joystick;
        device.instance_id = id;
        GuidString(SDL_JoystickGetGUID(joystick), device.guid);
        const char* name = SDL_JoystickName(joystick);
        CopyDeviceName(device.name, name);
        device.is_gamepad = SDL_IsGameController(index) ? 1 : 0;
        // SDL reports a failed count as a negative number; it is stored as 0, which makes
        // AssignDefault refuse such controls.
        device.axes = std::max(0, SDL_JoystickNumAxes(joystick));
        device.buttons = std::max(0, SDL_JoystickNumButtons(joystick));
        device.hats = std::max(0, SDL_JoystickNumHats(joystick));
        std::fprintf(stderr, "controls: %s %s (%s; %d axes, %d buttons, %d hats)\n",
                     device.is_gamepad ? "gamepad" : "joystick", device.name, device.guid,
                     int(device.axes), int(device.buttons), int(device.hats));
        // Must be worked out before the defaults are applied, since they would make every new
        // stick look named.
        const bool named = AnyBindingNames(device.guid, device.name);
        if (!device.is_gamepad) {
            // Only a stick that is neither remembered nor named counts as new. A second stick with
            // the same GUID finds the first one remembered and gets no defaults.
            if (!bindings_is_remembered(device.guid) && !named) {
                bindings_apply_defaults(&device);
                save = true;
            }
            bindings_remember_device(device.guid);
        } else if (named) {
            // Pads get no defaults: unbound they keep the joystick layer's controller layout.
            bindings_remember_device(device.guid);
        }
    }
    // One save after the loop covers all the sticks found in this pass.
    if (save) controls_save();
}

void bindings_close_devices() {
    // Closing from the end avoids moving entries. Clearing s_loaded makes the next call that needs
    // bindings read the file and open the devices again.
    while (s_device_count > 0)
        CloseDevice(s_device_count - 1);
    s_loaded = false;
}

void bindings_rescan() {
    bindings_ensure_loaded();
    bindings_refresh_devices();
}

int bindings_remember_device(const char* guid) {
    // Returns 1 when the GUID is in the list afterwards, whether new or old, and 0 for an empty
    // GUID or a full list.
    if (!guid || !*guid) return 0;
    if (bindings_is_remembered(guid)) return 1;
    if (s_remembered_count >= BINDING_REMEMBERED_LIMIT) return 0;
    CopyGuid(s_remembered[s_remembered_count++], guid);
    return 1;
}

int bindings_is_remembered(const char* guid) {
    for (int i = 0; guid && i < s_remembered_count; ++i)
        if (std::strcmp(s_remembered[i], guid) == 0) return 1;
    return 0;
}

const BindingDevice* bindings_find_device(const Binding* binding) {
    if (!binding || binding->kind == BINDING_NONE) return nullptr;
    // All devices are tried by GUID before any is tried by name, so an exact match wins over a
    // device that merely shares the name. Among equals the first in the list is taken.
    for (int i = 0; i < s_device_count; ++i)
        if (std::strcmp(s_devices[i].guid, binding->guid) == 0) return &s_devices[i];
    for (int i = 0; i < s_device_count; ++i)
        if (std::strcmp(s_devices[i].name, binding->name) == 0) return &s_devices[i];
    return nullptr;
}

int bindings_joystick_is_bound(SDL_Joystick* joystick) {
    bindings_ensure_loaded();
    if (!joystick) return 0;
    char guid[BINDING_GUID_BYTES], name[BINDING_NAME_BYTES];
    GuidString(SDL_JoystickGetGUID(joystick), guid);
    const char* raw = SDL_JoystickName(joystick);
    // The name must pass through the same cleaning as a stored one, or a device with padded blanks
    // would fail to match its own binding.
    CopyDeviceName(name, raw);
    return AnyBindingNames(guid, name) ? 1 : 0;
}

int bindings_device_index_is_bound(int device_index) {
    bindings_ensure_loaded();
    if (device_index < 0 || device_index >= SDL_NumJoysticks()) return 0;
    char guid[BINDING_GUID_BYTES], name[BINDING_NAME_BYTES];
    // Asks by device index, so the joystick need not be open.
    GuidString(SDL_JoystickGetDeviceGUID(device_index), guid);
    const char* raw = SDL_JoystickNameForIndex(device_index);
    CopyDeviceName(name, raw);
    return AnyBindingNames(guid, name) ? 1 : 0;
}

void bindings_apply_defaults(const BindingDevice* device) {
    if (!device) return;
    char lower[BINDING_NAME_BYTES] = {};
    for (int i = 0; i < BINDING_NAME_BYTES - 1 && device->name[i]; ++i)
        lower[i] = char(std::tolower(uint8_t(device->name[i])));
    const BindingDevice& d = *device;
    // The name decides the layout, and the first match wins: pedals, then throttles, and anything
    // else counts as a stick. The word "tws " needs something after it in the name, because blanks
    // at the end have been cut.
    if (NameHas(lower, {"rudder", "pedal", "tfrp", "crosswind"})) {
        // With three or more axes the yaw is axis 2, otherwise the last one. A device without axes
        // yields -1, which AssignDefault refuses.
        DefaultAxis(d, BINDING_YAW, d.axes >= 3 ? 2 : d.axes - 1, 3);
    } else if (NameHas(lower, {"throttle", "twcs", "tws "})) {
        DefaultAxis(d, BINDING_THROTTLE, d.axes >= 3 ? 2 : 0, 0);
        DefaultButton(d, ACTION_AFTERBURNER, 0);
        DefaultButton(d, ACTION_TARGET, 1);
        DefaultButton(d, ACTION_COMMS, 2);
        DefaultButton(d, ACTION_AUTOPILOT, 3);
    } else {
        DefaultAxis(d, BINDING_YAW, 0, 5);
        DefaultAxis(d, BINDING_PITCH, 1, 5);
        // With four or more axes, axis 2 is roll and axis 3 the throttle. With exactly three, axis
        // 2 is the throttle and roll gets no default.
        if (d.axes > 3) {
            DefaultAxis(d, BINDING_ROLL, 2, 10);
            DefaultAxis(d, BINDING_THROTTLE, 3, 0);
        } else if (d.axes == 3) {
            DefaultAxis(d, BINDING_THROTTLE, 2, 0);
        }
        DefaultButton(d, ACTION_GUNS, 0);
        DefaultButton(d, ACTION_MISSILE, 1);
        DefaultButton(d, ACTION_AFTERBURNER, 2);
        DefaultButton(d, ACTION_LOCK, 3);
        DefaultButton(d, ACTION_NEXT_MISSILE, 4);
        DefaultButton(d, ACTION_NAV_MAP, 5);
        DefaultHat(d, ACTION_VIEW_FRONT, SDL_HAT_UP);
        DefaultHat(d, ACTION_VIEW_REAR, SDL_HAT_DOWN);
        DefaultHat(d, ACTION_VIEW_LEFT, SDL_HAT_LEFT);
        DefaultHat(d, ACTION_VIEW_RIGHT, SDL_HAT_RIGHT);
    }
    std::fprintf(stderr, "controls: defaults for %s (%d axes, %d buttons, %d hats)\n", d.name,
                 int(d.axes), int(d.buttons), int(d.hats));
}

void bindings_reset_defaults() {
    bindings_ensure_loaded();
    // Held keys must be released while they are still known as held: once the bindings are
    // cleared, the button's release event matches no action and the key would stay down.
    bindings_release_all();
    ForEachBinding([](Binding& b) { b = {}; });
    // Remembered sticks get their defaults here too, and pads stay unbound. Nothing is saved, so
    // the caller has to call controls_save to keep the result.
    for (int i = 0; i < s_device_count; ++i)
        if (!s_devices[i].is_gamepad) bindings_apply_defaults(&s_devices[i]);
}

// ---- Events ----

int bindings_handle_event(const SDL_Event* event) {
    if (!event) return 0;
    bindings_ensure_loaded();
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The result tells the caller whether the event has been used up here: 1 means it has, 0
        // leaves it to the other handlers.
        if (event->key.keysym.sym != SDLK_F10) return 0;
        // Repeats of a held F10 are swallowed without opening the menu again. Keys held by bound
        // controls get their release before the menu runs, whatever is rebound there.
        if (event->type == SDL_KEYDOWN && !event->key.repeat) {
            bindings_release_all();
            controls_menu_run(SDL_GetWindowFromID(event->key.windowID));
        }
        return 1;
    case SDL_JOYAXISMOTION:
        // The motion is only claimed here; bindings_frame reads the position itself. A named
        // device is claimed whole, including axes without a binding.
        return NamedDevice(event->jaxis.which) ? 1 : 0;
    case SDL_CONTROLLERAXISMOTION:
        // SDL reports an opened game controller's input both as joystick and as controller events.
        // The joystick event does the work, and the controller event is claimed so that one press
        // does not act twice.
        return NamedDevice(event->caxis.which) ? 1 : 0;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return NamedDevice(event->cbutton.which) ? 1 : 0;
    case SDL_JOYHATMOTION:
        if (BindingDevice* device = NamedDevice(event->jhat.which)) {
            BindingsHatEvent(*device, event->jhat.hat, event->jhat.value);
            return 1;
        }
        return 0;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (BindingDevice* device = NamedDevice(event->jbutton.which)) {
            BindingsButtonEvent(*device, event->jbutton.button,
                                event->type == SDL_JOYBUTTONDOWN ? 1 : 0);
            return 1;
        }
        return 0;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        // Returns 0 so that other handlers also learn of the device change.
        bindings_refresh_devices();
        return 0;
    default:
        return 0;
    }
}

void bindings_set_action(int action, int control, int down) {
    if (action < 0 || action >= BINDING_ACTION_COUNT || control < 0 || control >= BINDING_CONTROLS)
        return;
    const uint8_t state = down ? 1 : 0;
    // A repeated state must not reach the counter. With two slots on one action, holders runs 1,
    // 2, 1, 0: the key goes down at the first 1 and up at 0.
    if (s_action_down[action][control] == state) return;
    s_action_down[action][control] = state;
    int& holders = s_action_holders[action];
    holders += state ? 1 : -1;
    // Only the first press and the last release act: two controls on one action hold its key
    // down until both let go.
    if (state ? holders != 1 : holders != 0) return;
    if (Tracing())
        std::fprintf(stderr, "bindings: %s %s\n", aBindingAction[action].name,
                     state ? "down" : "up");
    // This action has no key to push. It calls the joystick layer directly, on the press alone.
    if (action == ACTION_VIEW_NEXT) {
        if (state) joy_view_button();
        return;
    }
    PushKey(aBindingAction[action].key, state);
}

int bindings_action_holders(int action) {
    return action >= 0 && action < BINDING_ACTION_COUNT ? s_action_holders[action] : 0;
}

void bindings_release_all() {
    // Going through bindings_set_action sends a key release for each held action; slots that are
    // already up return at once.
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            bindings_set_action(action, control, 0);
}

// ---- Axes and the flight ----

float bindings_axis_value(const Binding* binding) {
    if (!binding || binding->kind != BINDING_AXIS) return 0.0f;
    const BindingDevice* device = bindings_find_device(binding);
    // An unplugged device, or one with fewer axes than the binding expects, reads as centred.
    if (!device || binding->number >= device->axes || !HandleLive(*device)) return 0.0f;
    float v = float(SDL_JoystickGetAxis(device->joystick, binding->number)) / 32767.0f;
    // The raw value can reach -32768, which divided by 32767 lies just below -1.
    if (v < -1.0f) v = -1.0f;
    if (binding->invert) v = -v;
    const float dz = float(binding->dead_zone) / 100.0f;
    // A dead zone of 100 percent would divide by zero below.
    if (dz >= 1.0f) return 0.0f;
    if (std::fabs(v) < dz) return 0.0f;
    // The rest of the travel is stretched, so the value starts from 0 at the edge of the dead zone
    // and still reaches 1. With a 10 percent dead zone, 0.5 becomes 0.4 / 0.9, about 0.44.
    return v > 0 ? (v - dz) / (1.0f - dz) : (v + dz) / (1.0f - dz);
}

float bindings_axis_input(int axis) {
    bindings_ensure_loaded();
    if (axis < 0 || axis >= BINDING_AXIS_COUNT) return 0.0f;
    if (axis != BINDING_THROTTLE) {
        // Both slots act together: opposite deflections cancel, and two in the same direction stop
        // at full deflection.
        float sum = bindings_axis_value(&aAxisBinding[axis][0]) +
                    bindings_axis_value(&aAxisBinding[axis][1]);
        return std::clamp(sum, -1.0f, 1.0f);
    }
    // Levers cannot be added like sticks, so one slot is chosen: the last one moved, then slot 0,
    // then slot 1, skipping those whose device is not connected.
    const int order[3] = {s_throttle_last_used, 0, 1};
    for (int control : order) {
        if (control < 0 || !bindings_find_device(&aAxisBinding[BINDING_THROTTLE][control]))
            continue;
        // Turns -1..1 into 1..0: an axis at -1 is full throttle, the centre 0.5 and +1 is zero.
        return (1.0f - bindings_axis_value(&aAxisBinding[BINDING_THROTTLE][control])) / 2.0f;
    }
    return 0.0f;
}

void bindings_frame() {
    bindings_ensure_loaded();
    const bool trace = Tracing();
    for (int axis = BINDING_PITCH; axis <= BINDING_ROLL; ++axis) {
        // An axis without a connected device is left out, so it cannot centre a stick that the
        // keyboard is moving.
        if (!bindings_find_device(&aAxisBinding[axis][0]) &&
            !bindings_find_device(&aAxisBinding[axis][1]))
            continue;
        float input = bindings_axis_input(axis);
        // The sign of pitch is turned here only; bindings_axis_input returns it unturned.
        if (axis == BINDING_PITCH) input = -input;
        const int s = StepsOf(input);
        // A centred binding lets the stick go once, then leaves the keyboard and the joystick
        // layer alone.
        if ((s != 0 || s_last_stick[axis] != 0) && s_flight.set_stick_input)
            s_flight.set_stick_input(axis, s);
        if (trace && s != s_last_stick[axis])
            std::fprintf(stderr, "bindings: %s %d\n", kAxisNames[axis], s);
        s_last_stick[axis] = int16_t(s);
    }
    for (int control = 0; control < BINDING_CONTROLS; ++control) {
        const Binding& b = aAxisBinding[BINDING_THROTTLE][control];
        if (!bindings_find_device(&b)) continue;
        const float t = (1.0f - bindings_axis_value(&b)) / 2.0f;
        float& stored = s_throttle_position[control];
        // The first reading is stored without acting, so a lever resting anywhere does not change
        // the speed until the player moves it.
        if (stored < 0.0f) {
            stored = t;
            continue;
        }
        // The stored position stays put on small moves, so a slow push adds up until it passes the
        // threshold.
        if (std::fabs(t - stored) <= kThrottleHysteresis) continue;
        const int32_t top = s_flight.player_max_speed ? s_flight.player_max_speed() : 0;
        // The speed is counted in 1/256 units and the hook takes a difference. With a top speed of
        // 400 and t at 0.5, speed is 51200; if the set speed is 25600, the change is +25600.
        const int32_t speed = int32_t(double(top) * 256.0 * double(t));
        const int32_t now = s_flight.player_set_speed ? s_flight.player_set_speed() : 0;
        if (s_flight.change_player_speed) s_flight.change_player_speed(speed - now);
        stored = t;
        s_throttle_last_used = control;
        if (trace)
            std::fprintf(stderr, "bindings: throttle %.2f -> speed %d\n", double(t),
                         int(speed / 256));
    }
}

void bindings_reset_flight() {
    // Zero steps mean no centring call is due, and -1 makes the next frame store the lever
    // positions without changing the speed. The last used throttle slot is kept.
    std::fill(std::begin(s_last_stick), std::end(s_last_stick), int16_t(0));
    s_throttle_position[0] = s_throttle_position[1] = -1.0f;
}

// ---- The menu's accessors ----

int bindings_device_count() {
    bindings_ensure_loaded();
    return s_device_count;
}

const BindingDevice* bindings_device(int index) {
    bindings_ensure_loaded();
    return index >= 0 && index < s_device_count ? &s_devices[index] : nullptr;
}

Binding* bindings_axis_binding(int axis, int control) {
    bindings_ensure_loaded();
    if (axis < 0 || axis >= BINDING_AXIS_COUNT || control < 0 || control >= BINDING_CONTROLS)
        return nullptr;
    // Points into the live table, so a change acts at once but is lost at exit unless
    // controls_save follows.
    return &aAxisBinding[axis][control];
}

Binding* bindings_button_binding(int action, int control) {
    bindings_ensure_loaded();
    if (action < 0 || action >= BINDING_ACTION_COUNT || control < 0 || control >= BINDING_CONTROLS)
        return nullptr;
    return &aButtonBinding[action][control];
}

const char* bindings_axis_label(int axis) {
    return axis >= 0 && axis < BINDING_AXIS_COUNT ? kAxisLabels[axis] : "";
}

const char* bindings_action_label(int action) {
    return action >= 0 && action < BINDING_ACTION_COUNT ? aBindingAction[action].label : "";
}

void bindings_describe(const Binding* binding, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    bindings_ensure_loaded();
    if (!binding || binding->kind <= BINDING_NONE || binding->kind > BINDING_HAT) {
        std::snprintf(buffer, size, "-");
        return;
    }
    // A binding outlives its device, so the text says when the device is absent.
    const char* missing = bindings_find_device(binding) ? "" : " (not connected)";
    switch (binding->kind) {
    case BINDING_BUTTON:
        // Controls are stored from 0 and shown from 1: number 0 reads "Button 1".
        std::snprintf(buffer, size, "Button %d  -  %s%s", int(binding->number) + 1, binding->name,
                      missing);
        break;
    case BINDING_AXIS:
        std::snprintf(buffer, size, "Axis %d%s, dead zone %d%%  -  %s%s", int(binding->number) + 1,
                      binding->invert ? " inverted" : "", int(binding->dead_zone), binding->name,
                      missing);
        break;
    default: {
        const int d = binding->hat_direction;
        const char* word = d == 1 ? "up" : d == 4 ? "down" : d == 8 ? "left" : "right";
        std::snprintf(buffer, size, "Hat %d %s  -  %s%s", int(binding->number) + 1, word,
                      binding->name, missing);
        break;
    }
    }
}

void bindings_set_device(Binding* binding, int instance_id) {
    bindings_ensure_loaded();
    const BindingDevice* device = DeviceOfInstance(instance_id);
    if (!binding || !device) return;
    // Only the device's identity is set; kind, number and the other fields are left to the caller.
    // Remembering the device keeps a later refresh from adding defaults to it.
    CopyGuid(binding->guid, device->guid);
    CopyName(binding->name, device->name);
    bindings_remember_device(device->guid);
}

void ResetBindingsState() {
    // Held actions are cleared below without pushing key releases. The flight hooks and the test
    // folder stay in force.
    bindings_close_devices();
    ForEachBinding([](Binding& b) { b = {}; });
    std::memset(s_remembered, 0, sizeof s_remembered);
    s_remembered_count = 0;
    std::memset(s_action_down, 0, sizeof s_action_down);
    std::fill(std::begin(s_action_holders), std::end(s_action_holders), 0);
    bindings_reset_flight();
    s_throttle_last_used = -1;
    // The path is made again from the folder in force (a test's, when one is set).
    s_path_made = false;
    s_path.clear();
}
