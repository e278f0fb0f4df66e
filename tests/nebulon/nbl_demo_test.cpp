// The demo outside its run: not running, and a folder without its data fails with the reader's
// text before any window opens.
#include "engine/demo_hooks.h"
#include "nebulon/nebulon_services.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NebulonDemo, FailsWithTheReadersTextWhenItsArchiveIsMissing) {
    TempDir dir;
    ScopedChdir in(dir.path());
    EXPECT_EQ(nbl_demo_main("CMFs/Data.CMF", 0), -1);
    EXPECT_EQ(nbl_demo_running(), 0);
    EXPECT_NE(std::string(sdl_error_text()).find("CMFs/Data.CMF"), std::string::npos)
        << sdl_error_text();
}

} // namespace
