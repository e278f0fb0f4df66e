// Controller bindings and the controls file. Any axis of a stick, throttle, pedals or pad can
// drive pitch, yaw, roll or the throttle, and any button or hat direction one of the flight
// actions, two controls each. A device that a binding names is claimed here: opened by this
// module, its events turned into key events before the joystick layer's translation sees them,
// its axes read once a flight frame. The bindings live in "sr1-prism-controls.txt" beside the
// program. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

union SDL_Event;
struct SDL_Window;
struct _SDL_Joystick;
typedef struct _SDL_Joystick SDL_Joystick;

constexpr int BINDING_AXIS_COUNT = 4;
constexpr int BINDING_ACTION_COUNT = 23;
constexpr int BINDING_CONTROLS = 2; // a first and a second control
constexpr int BINDING_DEVICE_LIMIT = 8;
constexpr int BINDING_REMEMBERED_LIMIT = 32;
constexpr int BINDING_GUID_BYTES = 33;
constexpr int BINDING_NAME_BYTES = 64;
constexpr int BINDING_DEAD_ZONE_MAX = 50;
constexpr size_t CONTROLS_PATH_MAX = 1023;
constexpr const char* CONTROLS_FILE_NAME = "sr1-prism-controls.txt";

enum BindingKind : int32_t {
    BINDING_NONE = 0,
    BINDING_AXIS = 1,
    BINDING_BUTTON = 2,
    BINDING_HAT = 3
};
enum BindingAxis : int32_t {
    BINDING_PITCH = 0,
    BINDING_YAW = 1,
    BINDING_ROLL = 2,
    BINDING_THROTTLE = 3
};
// The actions that some code names.
constexpr int BINDING_ACTION_AFTERBURNER = 2;
constexpr int BINDING_ACTION_TARGET = 6;
constexpr int BINDING_ACTION_VIEW_NEXT = 13;

struct Binding {
    int32_t kind;                  // BindingKind
    char guid[BINDING_GUID_BYTES]; // SDL's GUID string of the device
    char name[BINDING_NAME_BYTES]; // the device's name
    int32_t number;                // axis, button or hat number on the device, 0 based
    int32_t hat_direction;         // 1 up, 2 right, 4 down, 8 left
    int32_t invert;                // an axis: 1 = inverted
    int32_t dead_zone;             // an axis: per cent, 0..50
};

struct BindingDevice {
    SDL_Joystick* joystick;
    int32_t instance_id;
    char guid[BINDING_GUID_BYTES];
    char name[BINDING_NAME_BYTES]; // "Joystick" when the device gives none
    int32_t is_gamepad;            // SDL has a controller mapping for it
    int32_t axes, buttons, hats;
};

struct BindingAction {
    const char* name;  // in the controls file
    const char* label; // in the controls menu
    int32_t key;       // the SDL key code it presses; 0 for the view cycle
};

extern Binding aAxisBinding[BINDING_AXIS_COUNT][BINDING_CONTROLS];
extern Binding aButtonBinding[BINDING_ACTION_COUNT][BINDING_CONTROLS];
extern const BindingAction aBindingAction[BINDING_ACTION_COUNT];

// What the bindings ask of the flight, registered by the flight at start-up. Unset, the axes
// steer nothing and the throttle changes no speed.
struct BindingsFlightHooks {
    void (*set_stick_input)(int axis, int value); // pitch 0, yaw 1, roll 2; -9..9
    int32_t (*player_max_speed)();                // whole units
    int32_t (*player_set_speed)();                // 8.8 fixed point
    void (*change_player_speed)(int32_t delta);   // 8.8 fixed point
};
void bindings_set_flight_hooks(const BindingsFlightHooks* hooks);

// The controls file's path: the program's folder and CONTROLS_FILE_NAME, made once; "" when it
// would be longer than CONTROLS_PATH_MAX (then nothing is loaded or saved).
const char* controls_path();
// Tests: the folder the controls file lives in instead of the program's ("" or null: the
// program's folder again).
void controls_set_folder_for_test(const char* folder);
void controls_load();
// 1, or 0 when the file cannot be written.
int controls_save();

void bindings_ensure_loaded();
void bindings_refresh_devices();
// Closes every device, empties the list and makes the next use load the file again.
void bindings_close_devices();
void bindings_rescan();

// Offered every SDL event by the game's event pump; 1 = consumed.
int bindings_handle_event(const SDL_Event* event);
// The per-frame flight work: the bound axes into the stick inputs and the throttle.
void bindings_frame();
void bindings_reset_flight();
// Every held action released (its key-up sent).
void bindings_release_all();
// Whether a binding names the device (the joystick layer leaves such devices alone).
int bindings_joystick_is_bound(SDL_Joystick* joystick);
int bindings_device_index_is_bound(int device_index);

// For the controls menu.
int bindings_device_count();
const BindingDevice* bindings_device(int index); // null outside the list
Binding* bindings_axis_binding(int axis, int control);
Binding* bindings_button_binding(int action, int control);
const char* bindings_axis_label(int axis);     // "" beyond the last
const char* bindings_action_label(int action); // "" beyond the last
void bindings_describe(const Binding* binding, char* buffer, size_t size);
// Copies the device's GUID and name into the binding and remembers the device.
void bindings_set_device(Binding* binding, int instance_id);
// The live value: -1..1 for pitch, yaw and roll; 0..1 for the throttle (0 at its positive end).
float bindings_axis_input(int axis);
void bindings_reset_defaults();

// The pieces the tests check one by one.
float bindings_axis_value(const Binding* binding);
int bindings_remember_device(const char* guid);
int bindings_is_remembered(const char* guid);
void bindings_apply_defaults(const BindingDevice* device);
const BindingDevice* bindings_find_device(const Binding* binding);
void bindings_set_action(int action, int control, int down);
int bindings_action_holders(int action);

// Every global of this module back to its start value (for tests that run one after another);
// open devices are closed.
void ResetBindingsState();
