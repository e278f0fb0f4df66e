/*
 * Turns key names into queued SDL events and queued events back into text, and runs one test
 * callback from SDL's timer thread. TestEventsStart and TestEventsStop bracket the use of the
 * queue; s_timer carries the callback from TestStartTimer to RunTick.
 */
#include "tests/support/sdl_keys.h"

#include <SDL.h>

static_assert(TEST_SCANCODE_COUNT == SDL_NUM_SCANCODES, "key-state arrays match SDL's");

int TestScancode(const char* name) {
    return int(SDL_GetScancodeFromName(name));
}

void TestPushKey(const char* name, bool down) {
    SDL_Event event = {};
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SDL_GetKeyFromName(name);
    event.key.keysym.scancode = SDL_GetScancodeFromName(name);
    SDL_PushEvent(&event);
}

namespace {

struct TestTimer {
    void (*tick)(void*) = nullptr;
    void* user = nullptr;
    SDL_TimerID id = 0;
};
TestTimer s_timer;

// Returning the interval rearms the timer; 0 would end it. The callback runs off the main thread.
uint32_t RunTick(uint32_t interval, void* timer) {
    const TestTimer& t = *static_cast<TestTimer*>(timer);
    t.tick(t.user);
    return interval;
}

} // namespace

int TestStartTimer(uint32_t interval_ms, void (*tick)(void* user), void* user) {
    if (s_timer.id || !tick || SDL_InitSubSystem(SDL_INIT_TIMER) != 0) return 0;
    // The callback is stored before SDL_AddTimer, because the first tick may come before that call
    // returns.
    s_timer.tick = tick;
    s_timer.user = user;
    s_timer.id = SDL_AddTimer(interval_ms, RunTick, &s_timer);
    if (s_timer.id) return 1;
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    return 0;
}

void TestStopTimer() {
    if (!s_timer.id) return;
    SDL_RemoveTimer(s_timer.id);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    s_timer = {};
}

void TestEventsStart() {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
}

void TestEventsStop() {
    // Leftover events are dropped so that they don't reach a later reader.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

std::string TestTakeKeys() {
    std::string out;
    SDL_Event event;
    // Only key events are taken; other kinds stay queued.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1)
        out += std::string(event.type == SDL_KEYDOWN ? "down " : "up ") +
               SDL_GetKeyName(event.key.keysym.sym) + ";";
    return out;
}
