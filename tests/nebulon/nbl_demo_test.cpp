// The demo outside its run: not running, and a folder without its data fails with the reader's
// text before any window opens.
#include "audio/audio_services.h"
#include "flight/demo_flight.h"
#include "flight/objects.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nebulon_services.h"
#include "platform/events.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(NebulonDemo, FailsWithTheReadersTextWhenItsArchiveIsMissing) {
    TempDir dir;
    ScopedChdir in(dir.path());
    EXPECT_EQ(nbl_demo_main("CMFs/Data.CMF", 0), -1);
    EXPECT_EQ(nbl_demo_running(), 0);
    EXPECT_NE(std::string(sdl_error_text()).find("CMFs/Data.CMF"), std::string::npos)
        << sdl_error_text();
}

// Each of the game's hand-overs still standing in reaches the demo's own side, which the demo
// registered (the cockpit's are followed to their effects beside the cockpit's own tests).
TEST(NebulonDemo, EveryHandOverOfTheGameReachesTheDemo) {
    const std::vector<std::pair<std::function<void()>, std::string>> hand_overs = {
        {[] { nbl_play_sound_at_ship(5, 1); }, "nbl_demo_play_sound_at_ship"},
    };
    for (const auto& [call, expected] : hand_overs) {
        standin_log_begin();
        call();
        standin_log_end();
        EXPECT_EQ(standin_log_calls(), std::vector<std::string>{expected});
    }
    // The demo's fly-by, which takes only its own view.
    EXPECT_EQ(nbl_run_autopilot_camera(0, 0, 10), -1);
    EXPECT_STREQ(sdl_error_text(), "NBL autopilot camera is unavailable");
    // The demo's own step, which moves the flight on a frame.
    const int16_t frame = nSpaceFrame;
    nbl_sim_step();
    EXPECT_EQ(nSpaceFrame, int16_t(frame + 1));
}

} // namespace
