// The voice-chat stand-ins, and the recorder with nothing to record: a flight still gets its own
// seeded generator on the game thread.
#include "coop/coop_services.h"
#include "coop/recorder.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "platform/event_queue.h"
#include "platform/standin_log.h"
#include "tests/support/standin_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CoopStandin, NoVoiceChat) {
    const StandinAnswer answers[] = {
        {"vchat_handle_push_to_talk", [] { return vchat_handle_push_to_talk(nullptr); }, 0},
    };
    ExpectStandinAnswers(answers);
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
