// The Nebulon demo stand-in: the demo never runs, and asking for it fails with a reason.
#include "nebulon/nebulon_services.h"
#include "platform/standin_log.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NebulonStandin, DemoRefusesWithAReasonAndNeverRuns) {
    SDL_ClearError();
    standin_log_begin();
    EXPECT_NE(nbl_demo_main("demo/CMFs/Data.CMF", 0), 0);
    EXPECT_EQ(nbl_demo_running(), 0);
    standin_log_end();
    EXPECT_NE(std::string(SDL_GetError()).find("Nebulon demo"), std::string::npos)
        << SDL_GetError();
    EXPECT_EQ(standin_log_calls(), (std::vector<std::string>{"nbl_demo_main", "nbl_demo_running"}));
}

} // namespace
