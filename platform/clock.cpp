#include "platform/clock.h"
#include "platform/clock_state.h"

#include "platform/win32.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <semaphore.h>

namespace {

std::atomic<int> s_mode{-1}; // -1 unread, 0 SDL's clock, 1 virtual
std::atomic<uint64_t> s_virtual_ms{0};
// Set by every move of the virtual clock; a pump that finds it clear moves the clock itself.
std::atomic<int> s_moved_since_pump{0};
// Holds on the pump's millisecond (clock_hold_virtual).
std::atomic<int> s_virtual_holds{0};

struct VirtualTimer {
    SDL_TimerID id; // 0: free
    uint64_t due_ms;
    uint64_t order; // arming order: timers due together run in it
    SDL_TimerCallback callback;
    void* param;
};
std::mutex s_timer_mutex;
VirtualTimer s_timers[CLOCK_VIRTUAL_TIMERS];
SDL_TimerID s_last_timer_id = 0;
uint64_t s_last_order = 0;
// No armed timer is due before this: a pump that moves the clock a millisecond finds nothing due
// without looking through every slot.
uint64_t s_earliest_due_ms = UINT64_MAX;
SDL_TimerID s_running_id = 0; // the timer whose callback runs
int s_running_removed = 0;    // ... and it was removed meanwhile

// Wakes the waits: posted from other threads and from the signal handler.
sem_t s_wake;
std::once_flag s_wake_once;
volatile sig_atomic_t s_quit_signal = 0;

void InitWake() {
    std::call_once(s_wake_once, [] { sem_init(&s_wake, 0, 0); });
}

void DrainWake() {
    while (sem_trywait(&s_wake) == 0) {
    }
}

// Blocks until a wake or `timeout_ms` (-1: none) passed.
void BlockOnWake(int64_t timeout_ms) {
    InitWake();
    if (timeout_ms < 0) {
        while (sem_wait(&s_wake) != 0 && errno == EINTR && !s_quit_signal) {
        }
    } else {
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += time_t(timeout_ms / 1000);
        until.tv_nsec += long(timeout_ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_nsec -= 1000000000L;
            ++until.tv_sec;
        }
        while (sem_clockwait(&s_wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR &&
               !s_quit_signal) {
        }
    }
    DrainWake();
}

int Virtual() {
    int mode = s_mode.load();
    if (mode < 0) {
        const char* text = std::getenv("SR1_PRISM_TEST_CLOCK");
        mode = text && std::strcmp(text, "1") == 0 ? 1 : 0;
        int expected = -1;
        if (!s_mode.compare_exchange_strong(expected, mode)) mode = expected;
    }
    return mode;
}

// The due timer that runs first, under the lock; null when none is due by `until_ms`.
VirtualTimer* EarliestLocked(uint64_t until_ms) {
    if (s_earliest_due_ms > until_ms) return nullptr;
    VirtualTimer* best = nullptr;
    uint64_t earliest = UINT64_MAX;
    for (VirtualTimer& timer : s_timers) {
        if (timer.id == 0) continue;
        if (timer.due_ms < earliest) earliest = timer.due_ms;
        if (timer.due_ms > until_ms) continue;
        if (!best || timer.due_ms < best->due_ms ||
            (timer.due_ms == best->due_ms && timer.order < best->order))
            best = &timer;
    }
    s_earliest_due_ms = earliest;
    return best;
}

int ArmLocked(SDL_TimerID id, uint64_t due_ms, SDL_TimerCallback callback, void* param) {
    for (VirtualTimer& timer : s_timers) {
        if (timer.id != 0) continue;
        timer = {id, due_ms, ++s_last_order, callback, param};
        if (due_ms < s_earliest_due_ms) s_earliest_due_ms = due_ms;
        return 1;
    }
    return 0;
}

// Runs every timer due by `target_ms` at its own time, then leaves the clock at the target.
void AdvanceTo(uint64_t target_ms) {
    for (;;) {
        std::unique_lock<std::mutex> lock(s_timer_mutex);
        VirtualTimer* timer = EarliestLocked(target_ms);
        if (!timer) break;
        const VirtualTimer fired = *timer;
        timer->id = 0;
        if (fired.due_ms > s_virtual_ms.load()) s_virtual_ms = fired.due_ms;
        s_running_id = fired.id;
        s_running_removed = 0;
        lock.unlock();
        const Uint32 again = fired.callback(0, fired.param);
        lock.lock();
        if (again != 0 && !s_running_removed)
            ArmLocked(fired.id, s_virtual_ms.load() + again, fired.callback, fired.param);
        s_running_id = 0;
    }
    if (target_ms > s_virtual_ms.load()) s_virtual_ms = target_ms;
    s_moved_since_pump = 1;
}

// The next virtual timer's due time; 0 when none is armed.
int NextDue(uint64_t* due_ms) {
    std::lock_guard<std::mutex> lock(s_timer_mutex);
    VirtualTimer* timer = EarliestLocked(UINT64_MAX);
    if (timer) *due_ms = timer->due_ms;
    return timer != nullptr;
}

int EventsPending() {
    return SDL_WasInit(SDL_INIT_EVENTS) &&
           SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

int WakeOnEvent(void*, SDL_Event* event) {
    // SDL's own poll pushes an end-of-poll marker: a wake on it would end every wait that
    // follows a poll at once, and an idle loop would spin.
    if (event->type != SDL_POLLSENTINEL) clock_wake();
    return 1;
}

// Events pushed from other threads wake the waits. SDL forgets its watches when it quits, so the
// watch is laid again before each wait.
void WatchEvents() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_DelEventWatch(WakeOnEvent, nullptr);
    SDL_AddEventWatch(WakeOnEvent, nullptr);
}

// Input the pump must fetch itself: the system's keyboard and mouse at a display, and devices
// that SDL polls.
int NeedsInputSlices() {
    if (!sdl_video_is_headless()) return 1;
    return SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0;
}

void OnQuitSignal(int) {
    s_quit_signal = 1;
    sem_post(&s_wake);
}

} // namespace

int clock_is_virtual() {
    return Virtual();
}

uint64_t clock_now_ms64() {
    return Virtual() ? s_virtual_ms.load() : SDL_GetTicks64();
}

uint32_t clock_now_ms() {
    return uint32_t(clock_now_ms64());
}

double clock_now_fine_ms() {
    if (Virtual()) return double(s_virtual_ms.load());
    // SDL's performance counter, counted from the millisecond clock's reading at the first call.
    static const uint64_t base_count = SDL_GetPerformanceCounter();
    static const double base_ms = double(SDL_GetTicks64());
    static const double ms_per_count = 1000.0 / double(SDL_GetPerformanceFrequency());
    return base_ms + double(SDL_GetPerformanceCounter() - base_count) * ms_per_count;
}

SDL_TimerID clock_add_timer(uint32_t delay_ms, SDL_TimerCallback callback, void* param) {
    if (!callback) return 0;
    if (!Virtual()) return SDL_AddTimer(delay_ms, callback, param);
    std::lock_guard<std::mutex> lock(s_timer_mutex);
    if (++s_last_timer_id <= 0) s_last_timer_id = 1;
    const SDL_TimerID id = s_last_timer_id;
    return ArmLocked(id, s_virtual_ms.load() + delay_ms, callback, param) ? id : 0;
}

void clock_remove_timer(SDL_TimerID id) {
    if (id == 0) return;
    if (!Virtual()) {
        SDL_RemoveTimer(id);
        return;
    }
    std::lock_guard<std::mutex> lock(s_timer_mutex);
    if (id == s_running_id) s_running_removed = 1;
    for (VirtualTimer& timer : s_timers)
        if (timer.id == id) timer.id = 0;
}

void clock_run_due_timers() {
    if (!Virtual()) return;
    // A loop that polls without ever waiting still sees time pass, a millisecond a turn.
    const uint64_t now = s_virtual_ms.load();
    const int moved = s_moved_since_pump.exchange(0);
    AdvanceTo(moved || s_virtual_holds.load() > 0 ? now : now + 1);
    s_moved_since_pump = 0;
}

void clock_sleep_until(uint32_t deadline_ms) {
    if (Virtual()) {
        const uint64_t now = s_virtual_ms.load();
        const int32_t left = int32_t(deadline_ms - uint32_t(now));
        if (left > 0) AdvanceTo(now + uint64_t(left));
        return;
    }
    for (;;) {
        const int32_t left = int32_t(deadline_ms - SDL_GetTicks());
        if (left <= 0 || s_quit_signal) return;
        BlockOnWake(left);
    }
}

int clock_wait_input(uint32_t deadline_ms, int has_deadline) {
    if (s_quit_signal) return 1;
    WatchEvents();
    if (EventsPending()) return 1;
    const uint64_t now = clock_now_ms64();
    const int64_t left = has_deadline ? int64_t(int32_t(deadline_ms - uint32_t(now))) : -1;
    if (has_deadline && left <= 0) return 1;
    if (Virtual()) {
        uint64_t due = 0;
        const int have_timer = NextDue(&due);
        if (!have_timer && !has_deadline) {
            // Nothing can ever come: only a quit signal ends this wait.
            BlockOnWake(-1);
            return 0;
        }
        uint64_t target = has_deadline ? now + uint64_t(left) : due;
        if (have_timer && due < target) target = due;
        AdvanceTo(target);
        return 1;
    }
    int64_t timeout = left;
    if (NeedsInputSlices() && (timeout < 0 || timeout > int64_t(CLOCK_INPUT_SLICE_MS)))
        timeout = CLOCK_INPUT_SLICE_MS;
    BlockOnWake(timeout);
    return 1;
}

uint64_t clock_real_ms64() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec / 1000000L);
}

void clock_real_sleep_ms(uint32_t ms) {
    if (ms == 0 || s_quit_signal) return;
    BlockOnWake(int64_t(ms));
}

void clock_hold_virtual(int hold) {
    if (hold)
        ++s_virtual_holds;
    else if (s_virtual_holds.load() > 0)
        --s_virtual_holds;
}

void clock_wake() {
    InitWake();
    sem_post(&s_wake);
}

void clock_install_quit_signals() {
    InitWake();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnQuitSignal;
    // Reads and writes carry on; the semaphore waits end anyway.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int clock_quit_requested() {
    return s_quit_signal != 0;
}

void clock_reset_for_test(int virtual_clock, uint32_t start_ms) {
    {
        std::lock_guard<std::mutex> lock(s_timer_mutex);
        for (VirtualTimer& timer : s_timers)
            timer.id = 0;
        s_earliest_due_ms = UINT64_MAX;
        s_running_id = 0;
    }
    s_mode = virtual_clock ? 1 : 0;
    s_virtual_ms = start_ms;
    s_moved_since_pump = 0;
    s_virtual_holds = 0;
    s_quit_signal = 0;
    InitWake();
    DrainWake();
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next: no timer, the mode unread again (the next look takes it from the environment).
void ResetClockState() {
    {
        std::lock_guard<std::mutex> lock(s_timer_mutex);
        for (VirtualTimer& timer : s_timers)
            timer = VirtualTimer{};
        s_last_timer_id = 0;
        s_last_order = 0;
        s_earliest_due_ms = UINT64_MAX;
        s_running_id = 0;
        s_running_removed = 0;
    }
    s_mode = -1;
    s_virtual_ms = 0;
    s_moved_since_pump = 0;
    s_virtual_holds = 0;
    s_quit_signal = 0;
    InitWake();
    DrainWake();
}
