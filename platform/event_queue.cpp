/*
 * Keeps a fixed-size queue of input events and builds blocking key waits, timed waits and a
 * software pointer position on top of it. PumpEvents is called to bring input in, PostEvent
 * appends a node stamped with the modifiers of that moment, and DequeueEvent removes the oldest
 * node and applies its position to mouseCursor. So the pointer follows events as they are read,
 * not as they arrive. The waits share one pattern: poll, test the event, and sleep only when the
 * poll came back empty. Queue, key table and cursor are globals, so a wait that flushes also
 * discards input other callers have not read.
 */
#include "platform/event_queue.h"

#include "platform/autoscript.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/xt_keys.h"
#include "platform/joystick.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <iterator>

uint8_t acKeyDown[KEY_TABLE_SIZE] = {};
int8_t cEscapePressed = 0;
int16_t bEventManagerRunning = 0;
uint8_t bEventManagerOn = 0;

// Position as of the last event read or the last explicit move; motions still queued are not in it
// yet.
MouseCursor mouseCursor = {};
int32_t nMouseVisible = 0;
JoystickCursor joystickCursor = {};
int16_t sPointerKeyStep = 4;

namespace {

const PointerDrawing* s_pointer = nullptr;
int (*s_voice_playing)() = nullptr;
int (*s_voice_done)() = nullptr;

// Slot i of the pool is free when s_in_use[i] is 0. List order comes from the next and previous
// links alone, so neighbours in the queue may sit anywhere in the array.
GameEvent s_pool[GAME_EVENT_POOL_SIZE];
uint8_t s_in_use[GAME_EVENT_POOL_SIZE];
GameEvent* s_oldest = nullptr;
GameEvent* s_newest = nullptr;
int s_count = 0;

// Takes the first free slot by linear search and returns null when all are taken. The slot keeps
// its old contents, so the caller must fill in each field.
GameEvent* TakeNode() {
    for (int i = 0; i < GAME_EVENT_POOL_SIZE; ++i) {
        if (!s_in_use[i]) {
            s_in_use[i] = 1;
            return &s_pool[i];
        }
    }
    return nullptr;
}

// Removes a node from any place in the list and frees its slot. The node must come from s_pool and
// be in use, because its slot index is found by pointer subtraction and s_count drops each time.
void Unlink(GameEvent* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        s_oldest = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        s_newest = node->previous;
    s_in_use[node - s_pool] = 0;
    --s_count;
}

GameEvent* OldestOfType(int type) {
    for (GameEvent* node = s_oldest; node; node = node->next)
        if (node->type == type) return node;
    return nullptr;
}

// Needs low <= high, since std::clamp is undefined otherwise; a clip rectangle passed through here
// must not be inverted.
int16_t Clamp(int value, int low, int high) {
    return int16_t(std::clamp(value, low, high));
}

// The pointer's viewport bounds event positions; before one is set, the whole screen does.
void PointerClip(int* left, int* top, int* right, int* bottom) {
    if (s_pointer && s_pointer->clip && s_pointer->clip(left, top, right, bottom)) {
        return;
    } else {
        *left = 0;
        *top = 0;
        *right = FRAME_WIDTH - 1;
        *bottom = FRAME_HEIGHT - 1;
    }
}

// Reads every queued event, so that each takes effect on the pointer.
void ReadUntilEmpty() {
    EventRecord record;
    while (DequeueEvent(&record) != 0) {
    }
}

} // namespace

// Modifiers are sampled now, at posting, so a key released before the event is read still counts.
// Ctrl held with a left press, for example, gives 0x2000 | 2 = 0x2002.
void PostEvent(int type, int x, int y, int code, int left, int right) {
    GameEvent* node = TakeNode();
    if (!node) {
        // A full pool empties the whole queue and drops the new event as well, so after 256 unread
        // events the reader starts again from nothing.
        FlushEvents();
        return;
    }
    uint32_t modifiers = 0;
    if (IsShiftDown()) modifiers |= GAME_MOD_SHIFT;
    if (IsCtrlDown()) modifiers |= GAME_MOD_CTRL;
    if (GetAltKey()) modifiers |= GAME_MOD_ALT;
    if (left) modifiers |= GAME_MOD_LEFT;
    if (right) modifiers |= GAME_MOD_RIGHT;
    node->type = int16_t(type);
    node->x = int16_t(x);
    node->y = int16_t(y);
    node->code = int16_t(code);
    node->modifiers = modifiers;
    node->left = int16_t(left);
    node->right = int16_t(right);
    node->next = nullptr;
    node->previous = s_newest;
    if (s_newest)
        s_newest->next = node;
    else
        s_oldest = node;
    s_newest = node;
    ++s_count;
}

void PostPointerEvent(int type, int left, int right) {
    PostEvent(type, mouseCursor.x, mouseCursor.y, 0, left, right);
}

void PostInputState(int kind) {
    switch (kind) {
    case GAME_EVENT_POINTER_MOTION:
        PostEvent(kind, lastPointerState.x, lastPointerState.y, 0, 0, 0);
        break;
    case GAME_EVENT_JOYSTICK: {
        int x = 0, y = 0;
        // Without a valid active joystick slot the event is still posted, at 0,0.
        if (sActiveJoystick >= 0 && sActiveJoystick < JOYSTICK_SLOT_COUNT) {
            x = aJoystickState[sActiveJoystick].x;
            y = aJoystickState[sActiveJoystick].y;
        }
        PostEvent(kind, x, y, 0, 0, 0);
        break;
    }
    case GAME_EVENT_BUTTON_DOWN:
        PostEvent(kind, lastPointerState.x, lastPointerState.y, 0, lastPointerState.left,
                  lastPointerState.right);
        break;
    default:
        break;
    }
}

// Returns the event's type, with 0 meaning an empty queue, so an event must never be posted with
// type 0. The record's data is written just for button-down and key-down; for other types it keeps
// what the caller had there.
int DequeueEvent(EventRecord* record) {
    GameEvent* node = s_oldest;
    if (!node) return 0;
    int left, top, right, bottom;
    PointerClip(&left, &top, &right, &bottom);
    // Clamping waits until the read, so the clip in force now applies, even if it changed after
    // the event was posted. Joystick positions are clamped too.
    node->x = Clamp(node->x, left, right);
    node->y = Clamp(node->y, top, bottom);
    record->type = node->type;
    record->flags = int16_t(node->modifiers & 0xFFFF);
    switch (node->type) {
    case GAME_EVENT_BUTTON_UP:
        mouseCursor.x = node->x;
        mouseCursor.y = node->y;
        mouseCursor.left = 0;
        record->x = node->x;
        record->y = node->y;
        break;
    case GAME_EVENT_BUTTON_DOWN:
        mouseCursor.x = node->x;
        mouseCursor.y = node->y;
        mouseCursor.left = uint8_t(node->left);
        record->x = node->x;
        record->y = node->y;
        // Left alone gives 1, right alone 2, both 3, given button values of 0 or 1.
        record->data = node->left | node->right * 2;
        break;
    case GAME_EVENT_KEY_DOWN:
        record->data = node->code;
        record->x = mouseCursor.x;
        record->y = mouseCursor.y;
        break;
    case GAME_EVENT_KEY_UP:
        record->x = mouseCursor.x;
        record->y = mouseCursor.y;
        break;
    case GAME_EVENT_JOYSTICK:
        record->x = node->x;
        record->y = node->y;
        break;
    case GAME_EVENT_POINTER_MOTION:
        mouseCursor.x = node->x;
        mouseCursor.y = node->y;
        record->x = node->x;
        record->y = node->y;
        break;
    default:
        break;
    }
    int type = node->type;
    Unlink(node);
    return type;
}

int PollEvent(EventRecord* record) {
    PumpEvents();
    return DequeueEvent(record);
}

// Leaves the event queued and the pointer unmoved. Unlike a read, it puts the modifier word in
// data and the button bits in flags, and the position is not clamped: a left press gives flags 1 +
// 2 = 3.
int PeekEventOfType(EventRecord* record, int type) {
    GameEvent* node = OldestOfType(type);
    if (!node) return 0;
    record->type = node->type;
    record->data = int32_t(node->modifiers);
    int flags = 0;
    if (node->type == GAME_EVENT_BUTTON_UP || node->type == GAME_EVENT_BUTTON_DOWN) flags |= 1;
    if (node->left) flags |= 2;
    if (node->right) flags |= 4;
    record->flags = int16_t(flags);
    record->x = node->x;
    record->y = node->y;
    return 1;
}

int IsEventQueued(int type) {
    return OldestOfType(type) != nullptr;
}

// Drops events without applying them, so pending motions never reach mouseCursor; callers that
// want them run ReadUntilEmpty first. Node pointers obtained earlier no longer belong to the
// queue.
void FlushEvents() {
    std::memset(s_in_use, 0, sizeof s_in_use);
    s_oldest = s_newest = nullptr;
    s_count = 0;
}

// The node stays owned by the queue and is valid only until it is read or flushed.
GameEvent* NewestQueuedEvent() {
    return s_newest;
}

int QueuedEventCount() {
    return s_count;
}

// Consumes the whole queue when it finds a press, and leaves it alone when it returns 0. A button
// press wins over a key press even if the key came first. The result is the modifier word plus 1,
// not a key code: a plain key gives 1, a left click 2 + 1 = 3.
int32_t KeyHit() {
    PumpEvents();
    EventRecord peeked = {};
    if (IsEventQueued(GAME_EVENT_BUTTON_DOWN)) {
        PeekEventOfType(&peeked, GAME_EVENT_BUTTON_DOWN);
    } else if (IsEventQueued(GAME_EVENT_KEY_DOWN)) {
        PeekEventOfType(&peeked, GAME_EVENT_KEY_DOWN);
        ReadUntilEmpty();
    } else {
        return 0;
    }
    FlushEvents();
    // The modifier word never reaches 0xFFFF in its low half, so the sum is never 0.
    return int32_t(uint32_t(peeked.data) + 1);
}

void SetKeyState(int xt, int down) {
    // The range test comes before the table write; a code outside 0 to 127 is logged, waits for a
    // console key and ends the program.
    if (xt < 0 || xt >= KEY_TABLE_SIZE) {
        LogPrintf("keyboard almost messed up\n");
        ClearLastKey();
        ConsoleGetKey();
        ExitProgram(EXIT_STATUS_FATAL);
    }
    acKeyDown[xt] = uint8_t(down);
}

void ClearLastKey() {
    nConsoleLastKey = 0;
}

void ClearKeyStates() {
    std::memset(acKeyDown, 0, sizeof acKeyDown);
    ClearLastKey();
}

// Ctrl and Alt survive so that one still held across a wait goes on counting as down; the other
// keys read as released until set again.
void ClearKeysKeepModifiers() {
    uint8_t ctrl = acKeyDown[XT_CTRL], alt = acKeyDown[XT_ALT];
    std::memset(acKeyDown, 0, sizeof acKeyDown);
    acKeyDown[XT_CTRL] = ctrl;
    acKeyDown[XT_ALT] = alt;
    ClearLastKey();
}

namespace {

// Sleeps until input, the delay timer's end or, while a voice plays (its end wakes no one), the
// next look at it.
void WaitForTimerOrInput() {
    const bool voice = s_voice_playing && s_voice_playing();
    // A playing voice overrides the timer's deadline because TimerDone ignores the timer until the
    // voice stops, so this wakes in short slices to ask again.
    const uint32_t deadline = !voice && DelayTimerIsRunning()
                                  ? DelayTimerDeadlineMs()
                                  : clock_now_ms() + CLOCK_INPUT_SLICE_MS;
    clock_wait_input(deadline, 1);
}

} // namespace

namespace {

int (*s_input_check)() = nullptr;
int (*s_input_check_default)() = nullptr;

} // namespace

// The per-test check comes first, then the test default, and only then the real answer: no when
// the video is headless and no script is running.
int InputCanCome() {
    if (s_input_check) return s_input_check() != 0;
    if (s_input_check_default) return s_input_check_default() != 0;
    return !sdl_video_is_headless() || autoscript_is_running();
}

void SetInputCheckDefaultForTest(int (*can_come)()) {
    s_input_check_default = can_come;
}

void QuitForNoInput(const char* screen) {
    LogPrintf("%s: no input can come; quitting.\n", screen);
    QuitProgram();
}

void SetInputCheckForTest(int (*can_come)()) {
    s_input_check = can_come;
}

// A mouse click counts as Return. Zero codes and Ctrl alone are passed over, and input queued
// behind the accepted key is thrown away.
int WaitForKey() {
    if (bEventManagerRunning == 0) return ConsoleGetKey();
    uint8_t was_on = bEventManagerOn;
    bEventManagerOn = 1;
    int result = 0;
    EventRecord record;
    for (;;) {
        // Asked before the poll, because the poll may deliver the script's last event; asked
        // afterwards, it could say no while that event's consequences are still to be read.
        const bool can_come = InputCanCome();
        int type = PollEvent(&record);
        if (type == GAME_EVENT_BUTTON_DOWN) {
            ReadUntilEmpty();
            result = XT_RETURN;
            break;
        }
        if (type == GAME_EVENT_KEY_DOWN) {
            int low = record.data & 0xFF;
            if (low != XT_CTRL && low != 0) {
                ReadUntilEmpty();
                result = low;
                break;
            }
        }
        if (type == 0 && !can_come) QuitForNoInput("Waiting for a key");
        if (type == 0) clock_wait_input(0, 0);
    }
    ClearKeysKeepModifiers();
    FlushEvents();
    bEventManagerOn = was_on;
    // The low byte is sign-extended, so codes from 128 up come back negative: 200 returns as -56.
    return int8_t(result);
}

int GetTypedKey() {
    if (bEventManagerRunning == 0) return ConsoleGetKey();
    const int32_t was_virtual = bVirtualKeyMode;
    const uint8_t was_on = bEventManagerOn;
    bVirtualKeyMode = 1;
    bEventManagerOn = 1;
    int result = 0;
    bool no_virtual_key = false; // the key just skipped had no virtual key: its scan code comes
    EventRecord record;
    while (result == 0) {
        const bool can_come = InputCanCome();
        const int type = PollEvent(&record);
        if (type == GAME_EVENT_BUTTON_DOWN) {
            result = XT_RETURN;
        } else if (type == GAME_EVENT_KEY_DOWN) {
            const int low = record.data & 0xFF;
            if (low != XT_CTRL && low != 0) {
                result = low;
                // In virtual-key mode a key posts its scan code right after its virtual key:
                // that twin goes, and the keys typed after it stay queued for the next read.
                if (!no_virtual_key && s_oldest && s_oldest->type == GAME_EVENT_KEY_DOWN)
                    Unlink(s_oldest);
            }
            // A key-down with code 0 means the next key-down is its own scan code, with no twin
            // behind it. Without this flag, accepting that scan code would also remove the next
            // key typed.
            no_virtual_key = low == 0;
        } else if (type == 0) {
            if (!can_come) QuitForNoInput("Waiting for a key");
            clock_wait_input(0, 0);
        }
    }
    ClearKeysKeepModifiers();
    bEventManagerOn = was_on;
    bVirtualKeyMode = was_virtual;
    return int8_t(result);
}

// Repeats while the result is 0, which the console path of WaitForKey may return, and puts the
// previous key mode back afterwards.
int GetKeyChar() {
    int32_t was = bVirtualKeyMode;
    bVirtualKeyMode = 1;
    int code = 0;
    while (code == 0)
        code = WaitForKey();
    bVirtualKeyMode = was;
    return code;
}

void WaitTicksOrKey(int ticks) {
    if (ticks != -1) {
        // Any count but -1 restarts the timer and leaves queued presses to end the wait in the
        // loop below. With -1, a press already waiting is drained and the timer restarted at 0
        // instead.
        StartTimer(ticks);
    } else if (KeyHit()) {
        while (KeyHit()) {
        }
        StartTimer(0);
    }
    if (TimerDone()) return;
    EventRecord record;
    for (;;) {
        int type = PollEvent(&record);
        if (type == GAME_EVENT_BUTTON_DOWN || type == GAME_EVENT_KEY_DOWN) {
            FlushEvents();
            ReadUntilEmpty();
            ClearKeysKeepModifiers();
            return;
        }
        if (TimerDone()) return;
        if (type == 0) WaitForTimerOrInput();
    }
}

void StartTimer(int ticks) {
    StartDelayTimer(ticks);
}

int WaitTimer() {
    // The window stays responsive while waiting, and a timer SDL refused still ends on time.
    while (DelayTimerIsRunning()) {
        PumpEvents();
        // Checked again because the timer may have run out while events were pumped. Those events
        // stay queued for the caller.
        if (DelayTimerIsRunning()) clock_wait_input(DelayTimerDeadlineMs(), 1);
    }
    return 0;
}

// Key codes the console wait passes over.
constexpr int CONSOLE_KEYS_IGNORED[] = {12, 25, 80};

void WaitForFreshKey(int with_events) {
    sdl_suspend_mouse_grab();
    if (with_events) {
        // Waits for the release first, then flushes, so a key already held down cannot pass as the
        // new press. Each stage also ends if no console key can come or the pump returns 0.
        for (int type : {GAME_EVENT_KEY_UP, GAME_EVENT_KEY_DOWN}) {
            while (!IsEventQueued(type) && ConsoleKeyCanCome()) {
                if (!PumpEvents()) break;
                if (!IsEventQueued(type)) clock_wait_input(0, 0);
            }
            FlushEvents();
            ClearLastKey();
        }
    } else {
        FlushEvents();
        ClearLastKey();
        for (;;) {
            int key = ConsoleGetKey();
            bool ignored = false;
            for (int skip : CONSOLE_KEYS_IGNORED)
                ignored = ignored || key == skip;
            if (!ignored) break;
        }
        FlushEvents();
    }
    sdl_resume_mouse_grab();
}

void DelayTicks(int ticks) {
    StartTimer(ticks);
    WaitTimer();
}

// A playing voice holds the answer at 0 even after the timer has run out, and a finished voice
// gives 1 even while it still runs. The timer decides only when neither hook says yes.
int TimerDone() {
    if (s_voice_playing && s_voice_playing()) return 0;
    if (s_voice_done && s_voice_done()) return 1;
    return DelayTimerIsRunning() ? 0 : 1;
}

// The pointer.

void ShowMouse() {
    ++nMouseVisible;
}

void HideMouse() {
    --nMouseVisible;
}

void SetPointerPos(int x, int y) {
    mouseCursor.x = int16_t(x);
    mouseCursor.y = int16_t(y);
    WarpMouse(x, y);
}

// Moves the joystick cursor along with the pointer, so that the two agree afterwards.
void SetMousePosition(int x, int y) {
    joystickCursor.x = int16_t(x);
    joystickCursor.y = int16_t(y);
    SetPointerPos(x, y);
}

// Keypad 5 toggles between fine and coarse steps; the direction keys move by twice the step, 8 or
// 2 pixels. At x = 3 a coarse move left gives -5, which is clamped to 0.
void MovePointerByKey(const EventRecord* record) {
    int code = record->data;
    if (code == XT_KEYPAD_5) {
        sPointerKeyStep = sPointerKeyStep == 1 ? 4 : 1;
        return;
    }
    if (code < XT_HOME || code > XT_PAGE_DOWN) return;
    int dx = 0, dy = 0;
    switch (code) {
    case XT_HOME:
        dx = -1, dy = -1;
        break;
    case XT_UP:
        dy = -1;
        break;
    case XT_PAGE_UP:
        dx = 1, dy = -1;
        break;
    case XT_LEFT:
        dx = -1;
        break;
    case XT_RIGHT:
        dx = 1;
        break;
    case XT_END:
        dx = -1, dy = 1;
        break;
    case XT_DOWN:
        dy = 1;
        break;
    case XT_PAGE_DOWN:
        dx = 1, dy = 1;
        break;
    default:
        break;
    }
    int distance = 2 * sPointerKeyStep;
    mouseCursor.x = Clamp(mouseCursor.x + dx * distance, 0, FRAME_WIDTH - 1);
    mouseCursor.y = Clamp(mouseCursor.y + dy * distance, 0, FRAME_HEIGHT - 1);
    joystickCursor.x = mouseCursor.x;
    joystickCursor.y = mouseCursor.y;
    if (dx == 0 && dy == 0) return;

    // Queued motions and clicks hold older positions that would pull the pointer back when read,
    // so all but key presses are removed. The next link is saved before the node is unlinked.
    for (GameEvent* node = s_oldest; node;) {
        GameEvent* next = node->next;
        if (node->type != GAME_EVENT_KEY_DOWN) Unlink(node);
        node = next;
    }
    PostPointerEvent(GAME_EVENT_POINTER_MOTION, 0, 0);
    // Raised before the warp, so it is already set when a motion caused by the warp is pumped.
    bSkipNextPointerMotion = 1;
    WarpMouse(mouseCursor.x, mouseCursor.y);
}

void event_queue_set_pointer_drawing(const PointerDrawing* drawing) {
    s_pointer = drawing;
}

const PointerDrawing* event_queue_pointer_drawing() {
    return s_pointer;
}

void event_queue_set_voice_hooks(int (*playing)(), int (*done)()) {
    s_voice_playing = playing;
    s_voice_done = done;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetEventQueueState() {
    // Only the per-test check is cleared; the test default stays, and InputCanCome falls back to
    // it.
    s_input_check = nullptr;
    std::fill(std::begin(acKeyDown), std::end(acKeyDown), uint8_t{});
    cEscapePressed = 0;
    bEventManagerRunning = 0;
    bEventManagerOn = 0;
    mouseCursor = {};
    nMouseVisible = 0;
    joystickCursor = {};
    sPointerKeyStep = 4;
    std::fill(std::begin(s_pool), std::end(s_pool), GameEvent{});
    std::fill(std::begin(s_in_use), std::end(s_in_use), uint8_t{});
    s_oldest = nullptr;
    s_newest = nullptr;
    s_count = 0;
}
