// Every test program registers the game's hooks the way sr1_main does, once, before its first
// test, so the code under test calls up the layers as it does in the game. The music and effects
// are only recorded (tests/support/audio_recorder.h). The controls file goes to a folder of the
// program's own instead of beside the test program, where programs running side by side would
// share it.
#include "platform/bindings.h"
#include "platform/event_queue.h"
#include "programs/game_hooks.h"
#include "tests/support/audio_recorder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GameHooksEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        RegisterGameHooks();
        audio_recorder_install();
        // The tests post their input themselves: the screens that wait for it wait.
        SetInputCheckDefaultForTest([] { return 1; });
        controls_folder_ = std::make_unique<TempDir>();
        controls_set_folder_for_test(controls_folder_->path().c_str());
    }
    void TearDown() override {
        SetInputCheckDefaultForTest(nullptr);
        controls_set_folder_for_test(nullptr);
        controls_folder_.reset();
    }

  private:
    std::unique_ptr<TempDir> controls_folder_;
};

const testing::Environment* const kGameHooks =
    testing::AddGlobalTestEnvironment(new GameHooksEnvironment);

} // namespace
