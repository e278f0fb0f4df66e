/*
 * Runs one table of cases to check that a view gets its window's corner as offset in the cockpit,
 * and zero when it is full screen, external or has no window.
 */
#include "engine/view_window.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewWindowOffset, IsTheWindowsCornerForCockpitViewsOnly) {
    const ViewWindow window{100, 50, 12, 34, nullptr, 0};
    const struct {
        const ViewWindow* window;
        int view_index, external, x, y;
    } cases[] = {
        {&window, 0, 0, 12, 34},
        {&window, VIEW_WINDOW_BAND, 0, 12, 34},
        {&window, VIEW_WINDOW_FULL_SCREEN, 0, 0, 0},
        {&window, 0, 1, 0, 0},
        {nullptr, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an output the call leaves unwritten fails.
        int x = -1, y = -1;
        ViewWindowOffset(c.window, c.view_index, c.external, &x, &y);
        EXPECT_EQ(x, c.x) << c.view_index << " " << c.external;
        EXPECT_EQ(y, c.y) << c.view_index << " " << c.external;
    }
}

} // namespace
