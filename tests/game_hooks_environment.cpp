// Every test program registers the hooks of the layers it links the way sr1_main does, once,
// before its first test, so the code under test calls up those layers as it does in the game.
// A program registers the hooks of the layers it links and none above; a lower layer's test
// that needs an answer from above registers a fake of its own. The music and effects are only
// recorded (tests/support/audio_recorder.h). The controls file goes to a folder of the program's
// own instead of beside the test program, where programs running side by side would share it.
#include "tests/support/test_layer.h"

#if PRISM_TEST_LAYER >= PRISM_LAYER_PLATFORM
#include "platform/bindings.h"
#include "platform/event_queue.h"
#include "tests/support/test_support.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_ENGINE
#include "engine/engine_hooks.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_SERVICES
#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "render/render_services.h"
#include "tests/support/audio_recorder.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_FLIGHT
#include "flight/flight_hooks.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_CAMPAIGN
#include "campaign/campaign_hooks.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_NEBULON
#include "nebulon/nebulon_services.h"
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_PROGRAMS
#include "programs/game_hooks.h"
#endif

#include <gtest/gtest.h>

#include <memory>

namespace {

class GameHooksEnvironment : public testing::Environment {
  public:
    void SetUp() override {
#if PRISM_TEST_LAYER >= PRISM_LAYER_PROGRAMS
        RegisterGameHooks();
#else
#if PRISM_TEST_LAYER >= PRISM_LAYER_ENGINE
        engine_register_hooks();
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_SERVICES
        audio_register_hooks();
        render_register_hooks();
        coop_register_hooks();
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_FLIGHT
        flight_register_hooks();
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_CAMPAIGN
        campaign_register_hooks();
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_NEBULON
        nebulon_register_hooks();
#endif
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_SERVICES
        audio_recorder_install();
#endif
#if PRISM_TEST_LAYER >= PRISM_LAYER_PLATFORM
        // The tests post their input themselves: the screens that wait for it wait.
        SetInputCheckDefaultForTest([] { return 1; });
        controls_folder_ = std::make_unique<TempDir>();
        controls_set_folder_for_test(controls_folder_->path().c_str());
#endif
    }
    void TearDown() override {
#if PRISM_TEST_LAYER >= PRISM_LAYER_PLATFORM
        SetInputCheckDefaultForTest(nullptr);
        controls_set_folder_for_test(nullptr);
        controls_folder_.reset();
#endif
    }

  private:
#if PRISM_TEST_LAYER >= PRISM_LAYER_PLATFORM
    std::unique_ptr<TempDir> controls_folder_;
#endif
};

const testing::Environment* const kGameHooks =
    testing::AddGlobalTestEnvironment(new GameHooksEnvironment);

} // namespace
