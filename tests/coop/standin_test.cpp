// The recorder and co-op stand-in: co-op off and nothing recorded, while a flight still gets
// its own seeded generator on the game thread.
#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "platform/event_queue.h"
#include "platform/standin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Answer {
    const char* call;
    int (*run)();
    int expected;
};

TEST(CoopStandin, CoopOffAndNothingRecorded) {
    const Answer answers[] = {
        {"coop_is_on", [] { return coop_is_on(); }, 0},
        {"coop_net_role", [] { return coop_net_role(); }, 0},
        {"coop_in_sim_step", [] { return coop_in_sim_step(); }, 0},
        {"coop_input_pass", [] { return coop_input_pass(); }, 0},
        {"coop_step_camera", [] { return coop_step_camera(); }, 0},
        {"coop_filter_key", [] { return coop_filter_key(25, 0); }, 25},
        {"coop_filter_key", [] { return coop_filter_key(31 | 128, 1); }, 31 | 128},
        {"coop_pilot_of_ship", [] { return coop_pilot_of_ship(0); }, 0},
        {"coop_pilot_of_ship", [] { return coop_pilot_of_ship(3); }, -1},
        {"coop_pilot_of_ship", [] { return coop_pilot_of_ship(-1); }, -1},
        {"coop_ai_wings_enabled", [] { return coop_ai_wings_enabled(); }, 0},
        {"coop_sortie_under_way", [] { return coop_sortie_under_way(); }, 0},
        {"lobby_handle_open_key", [] { return lobby_handle_open_key(nullptr); }, 0},
        {"vchat_handle_push_to_talk", [] { return vchat_handle_push_to_talk(nullptr); }, 0},
    };
    for (const Answer& answer : answers) {
        standin_log_begin();
        int result = answer.run();
        standin_log_end();
        EXPECT_EQ(result, answer.expected) << answer.call;
        EXPECT_EQ(standin_log_calls(), std::vector<std::string>{answer.call});
    }
}

// A draw on the bound game thread moves the recorded state; any other draw leaves it alone.
bool DrawsAreRecorded() {
    uint32_t before = GetSimRandomState();
    RandomRaw();
    return GetSimRandomState() != before;
}

TEST(CoopStandin, FlightSeedBindsTheGameThread) {
    ResetSimRandomForTest();
    EXPECT_FALSE(DrawsAreRecorded());
    replay_choose_flight_seed();
    EXPECT_TRUE(DrawsAreRecorded());

    // The seed chosen at mission start stands for the flight's set-up...
    uint32_t chosen = GetSimRandomState();
    replay_begin_flight();
    EXPECT_EQ(GetSimRandomState(), chosen);

    // ...but a flight that had no seed chosen gets a fresh one.
    StartSimRandom(12345);
    replay_begin_flight();
    EXPECT_NE(GetSimRandomState(), 12345u);
    replay_reset_state();
    ResetSimRandomForTest();
}

TEST(CoopStandin, StepInputReadsTheLivePilotControls) {
    FlushEvents();
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 34, 0, 0);
    ReadStepInput();
    EXPECT_EQ(cFlightKey, 34);
    FlushEvents();
}

} // namespace
