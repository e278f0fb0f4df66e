// The platform clock: the virtual test clock's timers and waits, the scripted input on it, and
// the waits' ends on SDL's clock (a wake from another thread, a quit signal).
#include "platform/clock.h"

#include "platform/autoscript.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

class VirtualClock : public testing::Test {
  protected:
    void SetUp() override { clock_reset_for_test(1, 1000); }
    void TearDown() override { clock_reset_for_test(0, 0); }
};

struct Firing {
    int tag;
    uint32_t at_ms;
};
std::vector<Firing> g_fired;

Uint32 Record(Uint32, void* param) {
    g_fired.push_back({int(reinterpret_cast<intptr_t>(param)), clock_now_ms()});
    return 0;
}

TEST_F(VirtualClock, TimersRunAtTheirDueTimesInOrderAndTiesInArmingOrder) {
    g_fired.clear();
    clock_add_timer(300, Record, reinterpret_cast<void*>(3));
    clock_add_timer(100, Record, reinterpret_cast<void*>(1));
    clock_add_timer(300, Record, reinterpret_cast<void*>(4));
    const SDL_TimerID removed = clock_add_timer(200, Record, reinterpret_cast<void*>(2));
    clock_remove_timer(removed);
    clock_sleep_until(1250);
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(clock_now_ms(), 1250u);
    clock_sleep_until(1300);
    ASSERT_EQ(g_fired.size(), 3u);
    EXPECT_EQ(g_fired[0].tag, 1);
    EXPECT_EQ(g_fired[0].at_ms, 1100u); // each callback reads its own due time
    EXPECT_EQ(g_fired[1].tag, 3);
    EXPECT_EQ(g_fired[2].tag, 4);
    EXPECT_EQ(g_fired[2].at_ms, 1300u);
}

int g_repeats = 0;
SDL_TimerID g_repeating = 0;
Uint32 RepeatThrice(Uint32, void*) {
    if (++g_repeats == 3) clock_remove_timer(g_repeating);
    return 50;
}

TEST_F(VirtualClock, ATimerReArmsWithItsResultUntilItRemovesItself) {
    g_repeats = 0;
    g_repeating = clock_add_timer(50, RepeatThrice, nullptr);
    clock_sleep_until(1120);
    EXPECT_EQ(g_repeats, 2);
    clock_sleep_until(2000);
    EXPECT_EQ(g_repeats, 3);
}

TEST_F(VirtualClock, AnInputWaitMovesToTheNextTimerOrItsEarlierDeadline) {
    g_fired.clear();
    clock_add_timer(500, Record, reinterpret_cast<void*>(1));
    EXPECT_EQ(clock_wait_input(1200, 1), 1);
    EXPECT_EQ(clock_now_ms(), 1200u);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(clock_wait_input(0, 0), 1);
    EXPECT_EQ(clock_now_ms(), 1500u);
    EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(VirtualClock, APollingLoopSeesTimePassButAWaitIsNotStretched) {
    clock_run_due_timers();
    EXPECT_EQ(clock_now_ms(), 1001u); // stood still since the last pump
    clock_sleep_until(1062);
    clock_run_due_timers();
    EXPECT_EQ(clock_now_ms(), 1062u); // the wait moved it
}

TEST_F(VirtualClock, ScriptStepsComeAtTheirTimesFromTheGameThread) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(autoscript_load("100 key a;200 key b"), 1);
    auto keys = [] {
        std::string seen;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1)
            seen += std::string(event.type == SDL_KEYDOWN ? "+" : "-") + char(event.key.keysym.sym);
        return seen;
    };
    clock_sleep_until(1099);
    EXPECT_EQ(keys(), "");
    clock_sleep_until(1100);
    EXPECT_EQ(keys(), "+a");
    clock_sleep_until(1300);
    EXPECT_EQ(keys(), "-a+b"); // released after 150 ms, then the next step
    clock_sleep_until(1450);
    EXPECT_EQ(keys(), "-b");
    EXPECT_EQ(autoscript_is_running(), 0);
    autoscript_stop();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

class RealClock : public testing::Test {
  protected:
    void SetUp() override { clock_reset_for_test(0, 0); }
    void TearDown() override {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        clock_reset_for_test(0, 0);
    }
};

TEST_F(RealClock, AWakeFromAnotherThreadEndsAWaitWithoutDeadline) {
    std::thread waker([] { clock_wake(); });
    const uint64_t start = SDL_GetTicks64();
    EXPECT_EQ(clock_wait_input(0, 0), 1);
    waker.join();
    EXPECT_LT(SDL_GetTicks64() - start, 20000u);
}

// SDL's poll pushes an end-of-poll marker through the queue each time it is called; a wait after
// a poll that emptied the queue sleeps out its time, or an idle game spins at a whole core.
// (Only a lower bound is checked: a loaded machine can only make the wait longer.)
TEST_F(RealClock, PollingTheQueueDoesNotEndTheNextWait) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    clock_wait_input(0, 1); // lays the watch; the deadline has passed
    for (int pass = 0; pass < 3; ++pass) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        const uint64_t start = SDL_GetTicks64();
        clock_wait_input(clock_now_ms() + 40, 1);
        EXPECT_GE(SDL_GetTicks64() - start, 35u) << "pass " << pass;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(RealClock, AQuitSignalEndsEveryWaitAtOnce) {
    for (int signal : {SIGTERM, SIGINT}) {
        clock_reset_for_test(0, 0);
        clock_install_quit_signals();
        ASSERT_EQ(clock_quit_requested(), 0);
        std::raise(signal);
        EXPECT_EQ(clock_quit_requested(), 1) << signal;
        const uint64_t start = SDL_GetTicks64();
        clock_sleep_until(clock_now_ms() + 600000);
        clock_wait_input(0, 0);
        EXPECT_LT(SDL_GetTicks64() - start, 20000u) << signal;
    }
}

} // namespace
