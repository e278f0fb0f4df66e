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

TEST(RenderStandin, EverythingFallsBackToTheGame) {
    const StandinAnswer answers[] = {
        {"d3d_present_interpolated", [] { return d3d_present_interpolated(40); }, 0},
        {"cockpit_plate_reference",
         [] { return int(cockpit_plate_reference(nullptr, nullptr, nullptr, nullptr) != nullptr); },
         0},
    };
    ExpectStandinAnswers(answers);
}

TEST(RenderStandin, CockpitMaskLetsTheGameShowEverywhere) {
    const uint8_t* mask = cockpit_plate_mask();
    ASSERT_NE(mask, nullptr);
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(mask[i], 255) << i;
    EXPECT_EQ(cockpit_plate_mask(), mask);
}

} // namespace
