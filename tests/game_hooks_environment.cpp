// Every test program registers the game's hooks the way sr1_main does, once, before its first
// test, so the code under test calls up the layers as it does in the game. The music and effects
// are only recorded (tests/support/audio_recorder.h).
#include "programs/game_hooks.h"
#include "tests/support/audio_recorder.h"

#include <gtest/gtest.h>

namespace {

class GameHooksEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        RegisterGameHooks();
        audio_recorder_install();
    }
};

const testing::Environment* const kGameHooks =
    testing::AddGlobalTestEnvironment(new GameHooksEnvironment);

} // namespace
