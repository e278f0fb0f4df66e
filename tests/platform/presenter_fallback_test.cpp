// The presenter's side of the HD renderer: a frame the renderer could not draw this time keeps
// the game going, and a lost device hands the window to the SDL renderer for the rest of the
// run, with one line saying so.
#include "platform/presenter.h"

#include "tests/platform/frame_test_support.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/hidden_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct FakeRenderer {
    int presents = 0, agains = 0, stops = 0;
    int answer = 1;
    int lost = 0;
};
FakeRenderer g_fake;

// The renderer that is not there, but for what the presenter's fallback looks at.
PresentHdRenderer MakeFake() {
    PresentHdRenderer fake = present_no_hd_renderer();
    fake.start = [](SDL_Window*) { return 1; };
    fake.stop = [] { ++g_fake.stops; };
    fake.present_frame = [](const uint8_t*, int, int) {
        ++g_fake.presents;
        return g_fake.answer;
    };
    fake.present_again = [] {
        ++g_fake.agains;
        return g_fake.answer;
    };
    fake.lost = [] { return g_fake.lost; };
    fake.show_picture = [](const uint8_t*, int, int) { return 1; };
    fake.show_overlay = [](const uint8_t*, int, int) { return 1; };
    return fake;
}
const PresentHdRenderer& Fake() {
    static const PresentHdRenderer fake = MakeFake();
    return fake;
}

class HdPresenter : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        g_fake = FakeRenderer();
        present_set_hd_renderer(&Fake());
        window_ = std::make_unique<HiddenWindow>(320, 240);
        display_set_renderer_mode(RENDERER_D3D12);
        ASSERT_EQ(present_init(window_->get()), 1);
        g_fake.stops = 0;
    }
    void TearDown() override {
        present_shutdown();
        present_reset();
        display_set_renderer_mode(RENDERER_SDL);
        present_set_hd_renderer(nullptr);
        window_.reset();
        GameStateTest::TearDown();
    }
    std::unique_ptr<HiddenWindow> window_;
};

TEST_F(HdPresenter, AFrameNotDrawnKeepsTheGameAndTheRenderer) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(4);
    g_fake.answer = PRESENT_HD_NOT_DRAWN;
    testing::internal::CaptureStderr();
    EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
    present_idle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(display_renderer_mode(), RENDERER_D3D12);
    g_fake.answer = 1;
    EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
    EXPECT_EQ(g_fake.presents, 2);
    EXPECT_EQ(g_fake.stops, 0);
}

TEST_F(HdPresenter, AFailureThatIsNotALostDeviceStaysAFailure) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(4);
    g_fake.answer = 0;
    EXPECT_EQ(present_frame(frame.data(), palette.data()), 0);
    EXPECT_EQ(display_renderer_mode(), RENDERER_D3D12);
}

// A lost device, or a frame that failed for good otherwise: each is named for what it was.
TEST_F(HdPresenter, ALostDeviceHandsTheWindowToTheSdlRenderer) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(4);
    const struct {
        bool from_idle;
        int lost;
        const char* line;
    } cases[] = {
        {false, PRESENT_HD_DEVICE_LOST,
         "Direct3D 12: the device was lost; using the SDL renderer.\n"},
        {true, PRESENT_HD_DEVICE_LOST,
         "Direct3D 12: the device was lost; using the SDL renderer.\n"},
        {false, 1,
         "Direct3D 12: a frame failed and the renderer cannot go on; using the SDL renderer.\n"},
    };
    bool first = true;
    for (const auto& c : cases) {
        const bool from_idle = c.from_idle;
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        g_fake.answer = 0;
        g_fake.lost = c.lost;
        testing::internal::CaptureStderr();
        if (from_idle)
            present_idle();
        else
            EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(display_renderer_mode(), RENDERER_SDL);
        EXPECT_EQ(g_fake.stops, 1);
        // From now on the SDL renderer shows every frame; the HD renderer is not asked again.
        const int asked = g_fake.presents + g_fake.agains;
        testing::internal::CaptureStderr();
        EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
        present_idle();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(g_fake.presents + g_fake.agains, asked);
        int w = 0, h = 0;
        const std::vector<uint32_t> out = ReadRendererOutput(window_->get(), &w, &h);
        ASSERT_EQ(w, 320);
        ASSERT_EQ(h, 240);
        // The frame's middle pixel, scaled into the 320 x 240 letterbox.
        EXPECT_EQ(out[size_t(120) * 320 + 160] | 0xFF000000u,
                  PaletteArgb(palette, frame[100 * 320 + 160]) | 0xFF000000u)
            << (from_idle ? "idle" : "frame");
    }
}

} // namespace
