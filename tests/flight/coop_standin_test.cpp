// The co-op flight stand-in: co-op is off and the player flies alone in slot 0.
#include "flight/coop.h"
#include "platform/standin_log.h"
#include "tests/support/standin_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CoopFlightStandin, CoopIsOff) {
    const StandinAnswer answers[] = {
        {"coop_is_on", [] { return coop_is_on(); }, 0},
        {"coop_net_role", [] { return coop_net_role(); }, 0},
        {"coop_in_sim_step", [] { return coop_in_sim_step(); }, 0},
        {"coop_input_pass", [] { return coop_input_pass(); }, 0},
        {"coop_step_camera", [] { return coop_step_camera(); }, 0},
        {"coop_start", [] { return int(coop_start(0x1234)); }, 0x1234},
        {"coop_filter_key", [] { return coop_filter_key(25, 0); }, 25},
        {"coop_filter_key", [] { return coop_filter_key(31 | 128, 1); }, 31 | 128},
        {"coop_pilot_of_ship", [] { return coop_pilot_of_ship(0); }, 0},
        {"coop_pilot_of_ship", [] { return coop_pilot_of_ship(3); }, -1},
        {"coop_pilot_of_ship", [] { return coop_pilot_of_ship(-1); }, -1},
        {"coop_ai_wings_enabled", [] { return coop_ai_wings_enabled(); }, 0},
    };
    ExpectStandinAnswers(answers);
}

} // namespace
