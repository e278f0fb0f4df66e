// The presenter's cockpit mask over the view window: where the flight's frame shows through.
#include "platform/presenter.h"

#include "engine/view_window.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The mask starts filled with 7, a value no test expects, so a byte the builder fails to write
// shows up in the checks.
class CockpitMask : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        pViewWindow = nullptr;
        cViewWindowIndex = 0;
        nAutopilotView = 0;
        mask_.assign(64000, 7);
    }
    void TearDown() override {
        pViewWindow = nullptr;
        cViewWindowIndex = 0;
        nAutopilotView = 0;
        GameStateTest::TearDown();
    }
    // A negative count stands for the number of spans given; a test passes its own count to cut
    // the list short. The window points into spans_, so both are members and outlive the call.
    void Build(std::vector<ViewSpan> spans, int32_t count = -1) {
        spans_ = std::move(spans);
        window_ =
            ViewWindow{100, 50, 10, 20, spans_.data(), count < 0 ? int32_t(spans_.size()) : count};
        pViewWindow = &window_;
        present_build_cockpit_mask(mask_.data());
    }
    // Adding the bytes counts the open pixels as long as each byte is 0 or 1; one leftover 7 would
    // spoil the total.
    int Set() const {
        int n = 0;
        for (uint8_t b : mask_)
            n += b;
        return n;
    }
    std::vector<ViewSpan> spans_;
    ViewWindow window_{};
    std::vector<uint8_t> mask_;
};

TEST_F(CockpitMask, WholeScreenWithoutAWindowTheFullViewOrTheAutopilotView) {
    present_build_cockpit_mask(mask_.data());
    EXPECT_EQ(Set(), 64000);
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
    Build({{0, 0, 10}, {-1, 0, 0}});
    EXPECT_EQ(Set(), 64000);
    cViewWindowIndex = 0;
    nAutopilotView = 1;
    Build({{0, 0, 10}, {-1, 0, 0}});
    EXPECT_EQ(Set(), 64000);
}

TEST_F(CockpitMask, SpansAreClippedToTheMask) {
    // Thirty pixels from column -10 end before column 20, so only bytes 0 to 19 are set.
    Build({{-10, 0, 30}, {-1, 0, 0}});
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(mask_[i], i < 20 ? 1 : 0) << i;

    // 40960 / 320 = 128 rows, so rows 24 to 151 are open.
    Build({{0, 24, 40960}, {-1, 0, 0}}); // the band of view window 4
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(mask_[i], (i / 320 >= 24 && i / 320 < 152)) << i;

    // 199 * 320 + 310 = 63990, which leaves room for 10 of the 50 pixels.
    Build({{0, 200, 10}, {310, 199, 50}, {-1, 0, 0}}); // past the end; cut at the end
    EXPECT_EQ(Set(), 10);
    EXPECT_EQ(mask_[63990], 1);

    Build({{-100, 0, 30}, {-1, 0, 0}}); // wholly before the start
    EXPECT_EQ(Set(), 0);
}

TEST_F(CockpitMask, ListEndsAtTheMarkerThe2048thSpanOrTheStoredCount) {
    Build({{5, 5, 3}, {-1, 0, 0}, {0, 0, 100}});
    EXPECT_EQ(Set(), 3);

    std::vector<ViewSpan> many;
    // Each span covers one pixel of its own, so the sum equals the number of spans read.
    for (int i = 0; i < 2100; ++i)
        many.push_back({int16_t(i % 320), int16_t(i / 320), 1});
    many.push_back({-1, 0, 0});
    Build(many);
    EXPECT_EQ(Set(), 2048);

    Build({{0, 0, 4}, {0, 1, 4}}, 1); // no marker: the count bounds the list
    EXPECT_EQ(Set(), 4);
}

} // namespace
