// The screens that wait for input, run where no input can come (a headless display whose
// scripted input is over): each ends the program through the quit path, naming itself, instead
// of waiting for ever. The bar and the name entry, which need a campaign's data, are run end to
// end (no_input_e2e_test.cpp).
#include "campaign/barracks.h"
#include "campaign/scene_shots.h"
#include "flight/nav_map.h"
#include "flight/simulator.h"
#include "platform/startup.h"
#include "tests/campaign/room_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace {

int NoInputCanCome() {
    return 0;
}

void NoScript() {}

class NoInputEnd : public RoomTest {
  protected:
    void SetUp() override {
        RoomTest::SetUp();
        // Not even the fixture's overrun keys: nothing comes at all.
        events_set_audio_hook(NoScript);
        SetInputCheckForTest(NoInputCanCome);
    }
    void TearDown() override {
        SetInputCheckForTest(nullptr);
        RoomTest::TearDown();
    }
};

struct WaitingScreen {
    const char* name;
    void (*run)();
    const char* line;
};

const WaitingScreen kScreens[] = {
    {"barracks", [] { RunBarracks(); }, "Barracks: no input can come; quitting.\n"},
    {"high-score board", ShowHighScores, "High-score board: no input can come; quitting.\n"},
    {"enemy choice",
     [] {
         int16_t enemy = 0;
         SelectEnemy(&enemy);
     },
     "Enemy choice: no input can come; quitting.\n"},
    {"service record", ShowServiceRecord, "Medal case: no input can come; quitting.\n"},
    {"nav scan", RunNavScan, "no input can come; quitting.\n"},
    {"key wait",
     [] {
         bEventManagerRunning = 1;
         WaitForKey();
     },
     "Waiting for a key: no input can come; quitting.\n"},
};

TEST_F(NoInputEnd, EveryWaitingScreenQuitsWhenNoInputCanCome) {
    for (const WaitingScreen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        // A wait that never ends is killed by the alarm, which fails the case.
        EXPECT_EXIT(
            {
                alarm(30);
                screen.run();
                std::fprintf(stderr, "returned without input\n");
                std::exit(3);
            },
            testing::ExitedWithCode(EXIT_STATUS_OK), screen.line);
    }
}

} // namespace
