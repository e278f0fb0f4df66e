// The game's event queue, key table, waits, one-shot timer and software mouse pointer: the
// input the ported game reads, as its DOS event manager delivered it. The event pump
// (platform/events.h) feeds it.
#pragma once

#include <cstdint>

struct Viewport;
struct Shape;

// GameEvent types.
constexpr int16_t GAME_EVENT_BUTTON_UP = 1;
constexpr int16_t GAME_EVENT_BUTTON_DOWN = 2;
constexpr int16_t GAME_EVENT_KEY_DOWN = 3;
constexpr int16_t GAME_EVENT_KEY_UP = 4;
constexpr int16_t GAME_EVENT_JOYSTICK = 6;
constexpr int16_t GAME_EVENT_POINTER_MOTION = 13;

// Bits of the modifier word.
constexpr uint32_t GAME_MOD_SHIFT = 0xE0;
constexpr uint32_t GAME_MOD_CTRL = 0x2000;
constexpr uint32_t GAME_MOD_ALT = 0x700;
constexpr uint32_t GAME_MOD_LEFT = 2;
constexpr uint32_t GAME_MOD_RIGHT = 4;

constexpr int GAME_EVENT_POOL_SIZE = 256;
constexpr int KEY_TABLE_SIZE = 128;

// One queue node, from a fixed pool; the queue runs from the oldest to the newest node.
struct GameEvent {
    int16_t type;
    int16_t x, y; // pointer position in the 320 x 200 frame
    int16_t code; // key events: XT code, or virtual-key code in virtual-key mode
    uint32_t modifiers;
    int16_t left, right;
    GameEvent* next;
    GameEvent* previous;
};

// The caller's result of a read (DequeueEvent) or a peek (PeekEventOfType).
struct EventRecord {
    int16_t type;
    int32_t data; // read: key code, or button bits 1 left, 2 right; peek: the modifier word
    uint8_t reserved[4];
    int16_t flags; // read: low 16 bits of the modifiers; peek: 1 button event, +2 left, +4 right
    int16_t x, y;
};

extern uint8_t acKeyDown[KEY_TABLE_SIZE]; // by XT code, 1 while held
extern int8_t cEscapePressed;             // set by every Escape press; scenes clear it
extern int16_t bEventManagerRunning;      // 0: WaitForKey reads the console
extern uint8_t bEventManagerOn;

// Queue.
void PostEvent(int type, int x, int y, int code, int left, int right);
void PostPointerEvent(int type, int left, int right);
// 13 pointer motion, 6 joystick, 2 button down; other kinds post nothing.
void PostInputState(int kind);
int DequeueEvent(EventRecord* record);
int PollEvent(EventRecord* record);
int PeekEventOfType(EventRecord* record, int type);
int IsEventQueued(int type);
void FlushEvents();
int32_t KeyHit();
// The newest queued node, or null; the pump folds pointer motions into it.
GameEvent* NewestQueuedEvent();
int QueuedEventCount();

// Key table.
void SetKeyState(int xt, int down);
void ClearKeyStates();
void ClearKeysKeepModifiers();
void ClearLastKey();

// Whether any input can still come: a window someone may sit at, or scripted input still to
// play. Read it before the pump that may deliver the script's last event.
int InputCanCome();
// Every screen that waits for input ends the program through the quit path when none can come,
// naming itself in the log: "<screen>: no input can come; quitting."
[[noreturn]] void QuitForNoInput(const char* screen);
// Replaces the answer of InputCanCome (null: the default below), for tests.
void SetInputCheckForTest(int (*can_come)());
// The answer when no test replaced it (null: the real one). The test programs post their input
// themselves, which the real check cannot see: they set one that says input can come.
void SetInputCheckDefaultForTest(int (*can_come)());

// Waits. A wait for a key with no input to come quits (QuitForNoInput).
int WaitForKey();
int GetKeyChar();
// The next key typed, as GetKeyChar reads it, but the keys typed after it stay queued: a text
// line takes every key, however fast they come.
int GetTypedKey();
void WaitTicksOrKey(int ticks); // -1 keeps the running timer
// Waits for a key pressed after the call (with events: a release, then a press).
void WaitForFreshKey(int with_events);

// The one-shot timer, in 1/60 s.
void StartTimer(int ticks);
int WaitTimer();
void DelayTicks(int ticks);
int TimerDone();

// The software pointer, drawn into the frame only around presents (engine/pointer.h).
struct MouseCursor {
    int16_t x, y;
    uint8_t left, right; // button states
    const Shape* shape;
    int16_t frame;
    Viewport* viewport; // the surface it is drawn on; its clip bounds event positions
};
struct JoystickCursor {
    int16_t x, y;
};
extern MouseCursor mouseCursor;
extern int32_t nMouseVisible; // ShowMouse minus HideMouse; drawn while not 0
extern JoystickCursor joystickCursor;
extern int16_t sPointerKeyStep; // 1 or 4 pixels (times 2) per keypad move

void ShowMouse();
void HideMouse();
void SetPointerPos(int x, int y);
void SetMousePosition(int x, int y);
void MovePointerByKey(const EventRecord* record);

// The layers above, registered at start-up. The software pointer's drawing is the engine's
// (engine/pointer.h): its viewport's clip bounds event positions (0: no viewport, the whole
// screen does), and the frame layer draws it around presents. The audio service's voice lines
// hold TimerDone while they play and end it when done.
struct PointerDrawing {
    int (*clip)(int* left, int* top, int* right, int* bottom);
    int (*on_frame_buffer)(); // 1 when the pointer's viewport is the frame buffer itself
    void (*save_under)();
    void (*draw)();
    void (*restore_under)();
    void (*refresh)(); // draws it, presents the part it covers and takes it off again
};
void event_queue_set_pointer_drawing(const PointerDrawing* drawing);
const PointerDrawing* event_queue_pointer_drawing(); // null when none is registered
void event_queue_set_voice_hooks(int (*playing)(), int (*done)());

// Every global of this module back to its start value (for tests that run one after another).
void ResetEventQueueState();
