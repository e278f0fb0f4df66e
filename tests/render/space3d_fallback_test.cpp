// Without the HD renderer drawing scenes the 3D space hooks hand nothing over and leave every
// sprite to the game, whatever the flight registered.
#include "render/render_services.h"
#include "render/space3d.h"
#include "platform/presenter.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

namespace {

int s3d_gathers = 0;
// Marks each slot as drawn, so whether an object counts as having a model depends only on whether
// this gather was let through.
void S3dCountGather(SpaceScene*, uint8_t drawn[SPACE3D_OBJECT_SLOTS], int, int, uint32_t,
                    const Space3dSettings*) {
    ++s3d_gathers;
    for (int s = 0; s < SPACE3D_OBJECT_SLOTS; ++s)
        drawn[s] = 1;
}
void S3dFarDepth(const SpaceScene*, int, float*, float*, float* depth, int* far) {
    *depth = 0;
    *far = 1;
}
// At namespace scope, so the table outlives each test that registers it by address.
const Space3dFlight kS3dEverythingDrawn = {nullptr, S3dCountGather, S3dFarDepth, nullptr, nullptr};

class Space3dFallback : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        s3d_gathers = 0;
        space3d_set_flight(&kS3dEverythingDrawn);
    }
    void TearDown() override {
        // The flight and the renderer mode outlast a test, so both are put back before the base
        // fixture is taken down.
        space3d_set_flight(nullptr);
        display_set_renderer_mode(0);
        GameStateTest::TearDown();
    }
};

TEST_F(Space3dFallback, NothingIsTakenOverUntilTheRendererDrawsScenes) {
    struct Case {
        const char* what;
        int mode;
        int draws;
        bool taken;
    } cases[] = {
        {"SDL renderer", 0, 1, false},
        {"OpenGL presenter", 1, 1, false},
        {"HD renderer without scene passes", RENDERER_D3D12, 0, false},
        {"HD renderer drawing scenes", RENDERER_D3D12, 1, true},
    };
    // Mode and draw flag are set before the scene begins, and the counter restarts per row, so a
    // count of 1 means one gather for that scene. Only the last row, with both the HD mode and the
    // draw flag, is taken over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        display_set_renderer_mode(c.mode);
        space3d_set_renderer_draws_scene(c.draws);
        s3d_gathers = 0;
        space3d_begin_scene(0, 0);
        EXPECT_EQ(space3d_object_has_model(3), c.taken ? 1 : 0);
        space3d_end_scene();
        EXPECT_EQ(space3d_take_scene() != nullptr, c.taken);
        EXPECT_EQ(s3d_gathers, c.taken ? 1 : 0);
        // The request for a menu scene is answered only in the taken row; it is withdrawn again
        // below so that the next row starts without it.
        space3d_set_menu_scene(1);
        EXPECT_EQ(space3d_menu_scene_active(), c.taken ? 1 : 0);
        space3d_set_menu_scene(0);
        // Compare mode and the logo are expected to be 0 in each row, the taken one included: a
        // registered flight alone turns on neither.
        EXPECT_EQ(space3d_compare_mode(), 0);
        EXPECT_EQ(space3d_place_title_logo(nullptr, 160, 50, 256.f), 0);
    }
}

} // namespace
