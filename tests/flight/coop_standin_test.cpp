// The co-op flight's stand-ins: the seed stands, the flight reads and draws its own.
#include "flight/coop.h"
#include "platform/standin_log.h"
#include "tests/support/standin_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CoopFlightStandin, SeedStandsAndKeysPass) {
    const StandinAnswer answers[] = {
        {"coop_input_pass", [] { return coop_input_pass(); }, 0},
        {"coop_start", [] { return int(coop_start(0x1234)); }, 0x1234},
        {"coop_filter_key", [] { return coop_filter_key(25, 0); }, 25},
        {"coop_filter_key", [] { return coop_filter_key(31 | 128, 1); }, 31 | 128},
    };
    ExpectStandinAnswers(answers);
}

} // namespace
