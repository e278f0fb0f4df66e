// A stand-in's answers, each checked with the one call it notes in the stand-in log.
#pragma once

#include "platform/standin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct StandinAnswer {
    const char* call;
    int (*run)();
    int expected;
};

template <size_t N> void ExpectStandinAnswers(const StandinAnswer (&answers)[N]) {
    for (const StandinAnswer& answer : answers) {
        standin_log_begin();
        const int result = answer.run();
        standin_log_end();
        EXPECT_EQ(result, answer.expected) << answer.call;
        EXPECT_EQ(standin_log_calls(), std::vector<std::string>{answer.call});
    }
}
