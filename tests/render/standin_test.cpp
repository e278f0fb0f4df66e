// The answers of the enhanced-presentation stand-in that the presenters and the game rely on:
// with no renderer and no HD assets, everything falls back to the game's own picture.
#include "render/render_services.h"
#include "platform/standin_log.h"
#include "tests/support/standin_answers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(RenderStandin, HdTextLeavesTheWholeFrameUncovered) {
    // The presenter takes every entry other than -1 in place of the frame's pixel.
    std::vector<int16_t> cover(64000, 7);
    std::vector<uint8_t> frame(64000, 0), palette(1024, 0);
    EXPECT_EQ(hdtext_draw_frame(frame.data(), palette.data(), cover.data()), 0);
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(cover[i], -1) << i;
}

} // namespace
