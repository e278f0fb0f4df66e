/*
 * Drives the call recorder behind standin_note: notes land in one shared log in call order, but
 * only between standin_log_begin and standin_log_end, and a second begin starts from an empty log.
 * The other test has several threads note at once and counts what arrived after they have joined.
 */
#include "platform/standin_log.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

using StandinLog = GameStateTest;

TEST_F(StandinLog, RecordsInOrderOnlyWhileOpen) {
    standin_note("before");
    standin_log_begin();
    standin_note("first");
    standin_note("second");
    standin_note("first");
    standin_log_end();
    standin_note("after");
    EXPECT_EQ(standin_log_calls(), (Calls{"first", "second", "first"}));

    standin_log_begin();
    EXPECT_TRUE(standin_log_calls().empty());
    standin_log_end();
}

TEST_F(StandinLog, KeepsEveryNoteFromManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kNotes = 2000;
    standin_log_begin();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const char* name = t % 2 ? "odd" : "even";
            for (int i = 0; i < kNotes; ++i)
                standin_note(name);
        });
    for (std::thread& thread : threads)
        thread.join();
    standin_log_end();
    Calls calls = standin_log_calls();
    ASSERT_EQ(calls.size(), size_t(kThreads * kNotes));
    int odd = 0;
    for (const std::string& call : calls) {
        ASSERT_TRUE(call == "odd" || call == "even") << call;
        odd += call == "odd";
    }
    // Threads 1 and 3 note "odd", so 4 / 2 * 2000 = 4000 are expected. Order is not compared, as
    // it differs between runs.
    EXPECT_EQ(odd, kThreads / 2 * kNotes);
}

} // namespace
