// The renderer on the GPU layer, in a small hidden OpenGL window: what a present shows, read
// back from the back buffer; resizes, the letterbox, pictures and the overlay; the read-back
// that feeds the dumps; and every start or frame failure, injected through the layer, ending in
// a message and 0 (the presenter's fallback), never a crash.
#include "render/d3d_renderer.h"
#include "render/render_services.h"

#include "platform/dumps.h"
#include "platform/presenter.h"
#include "render/gpu.h"
#include "tests/render/renderer_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Frame pixel (x, y) as a colour that says where it came from: red x's low byte, green y, blue
// x's high bit.
uint32_t coded(int x, int y) {
    return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | uint32_t(x >> 8);
}

std::vector<uint32_t> coded_frame() {
    std::vector<uint32_t> frame(64000);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            frame[size_t(y) * 320 + x] = coded(x, y);
    return frame;
}

const uint8_t* bytes(const std::vector<uint32_t>& pixels) {
    return reinterpret_cast<const uint8_t*>(pixels.data());
}

class D3dRendering : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        window_ = OpenRendererWindow("renderer test", 640, 480);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        d3d_stop();
        d3d_set_gpu_wait_limits(0, 0);
        gpu_inject_fault(GpuFault::none);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        unsetenv("SR1_PRISM_COCKPIT_BOB");
    }
    // Starts the renderer, or skips where no OpenGL 3.3 context can be made here.
    void Start() {
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        log_ = testing::internal::GetCapturedStderr();
        if (!started && log_.find("unsupported") != std::string::npos) GTEST_SKIP() << log_;
        ASSERT_EQ(started, 1) << log_;
    }
    std::vector<uint32_t> BackBuffer(uint32_t* w, uint32_t* h) {
        *w = gpu_texture_width(gpu_back_buffer());
        *h = gpu_texture_height(gpu_back_buffer());
        std::vector<uint32_t> pixels(size_t(*w) * *h);
        EXPECT_EQ(gpu_read_pixels(nullptr, 0, 0, *w, *h, pixels.data(), *w * 4), GpuStatus::ok);
        return pixels;
    }
    int Present(const std::vector<uint32_t>& frame) {
        return d3d_present_frame(bytes(frame), 160, 100);
    }
    SDL_Window* window_ = nullptr;
    std::string log_;
};

// Each window pixel whose centre does not lie within 0.01 of a frame pixel's edge shows that
// frame pixel; the rest of the window is black.
void ExpectPointSampled(const std::vector<uint32_t>& out, int W, int H, const char* what) {
    const D3dFrameRect f = d3d_frame_rect(W, H);
    int wrong = 0, checked = 0;
    for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px) {
            const uint32_t got = out[size_t(py) * W + px] | 0xFF000000u;
            const bool inside = px >= f.x && px < f.x + f.w && py >= f.top && py < f.top + f.h;
            if (!inside) {
                wrong += got != 0xFF000000u;
                continue;
            }
            const double sx = (px + 0.5 - f.x) * 320.0 / f.w, sy = (py + 0.5 - f.top) * 200.0 / f.h;
            const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
            if (fx < 0.01 || fx > 0.99 || fy < 0.01 || fy > 0.99) continue;
            ++checked;
            wrong += got != coded(int(sx), int(sy));
        }
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_GT(checked, W * H / 3) << what;
}

TEST_F(D3dRendering, StartsOnTheOnlyAdapterAndSaysWhichAndWhy) {
    Start();
    EXPECT_NE(log_.find("Direct3D 12 renderer on "), std::string::npos) << log_;
    EXPECT_NE(log_.find("(640x480)"), std::string::npos) << log_;
    EXPECT_NE(log_.find("model images up to 2048"), std::string::npos) << log_;
    if (gpu_device_info().software) {
        EXPECT_NE(log_.find("is a software renderer"), std::string::npos) << log_;
    }
    EXPECT_EQ(g_d3d.model_image_limit, 2048u);
    EXPECT_STREQ(g_d3d.adapter, gpu_device_info().renderer);
    d3d_stop();
    setenv("SR1_PRISM_ADAPTER", "no such card", 1);
    setenv("SR1_PRISM_MAX_TEXTURE", "1024", 1);
    Start();
    unsetenv("SR1_PRISM_ADAPTER");
    unsetenv("SR1_PRISM_MAX_TEXTURE");
    EXPECT_NE(log_.find("no adapter matches SR1_PRISM_ADAPTER \"no such card\""), std::string::npos)
        << log_;
    EXPECT_EQ(g_d3d.model_image_limit, 1024u);
}

TEST_F(D3dRendering, FrameIsPointSampledIntoTheLetterboxAtEverySize) {
    Start();
    const std::vector<uint32_t> frame = coded_frame();
    const struct { int w, h; } sizes[] = {{640, 480}, {1280, 800}, {1000, 801}};
    for (const auto& s : sizes) {
        SDL_SetWindowSize(window_, s.w, s.h);
        ASSERT_EQ(Present(frame), 1) << s.w;
        uint32_t w, h;
        const std::vector<uint32_t> out = BackBuffer(&w, &h);
        ASSERT_EQ(int(w), s.w);
        ASSERT_EQ(int(h), s.h);
        ExpectPointSampled(out, s.w, s.h,
                           (std::to_string(s.w) + "x" + std::to_string(s.h)).c_str());
    }
    // 1000 x 801: 26 black rows above the frame, 25 below.
    uint32_t w, h;
    const std::vector<uint32_t> out = BackBuffer(&w, &h);
    EXPECT_EQ(out[size_t(25) * w + 500] | 0xFF000000u, 0xFF000000u);
    EXPECT_EQ(out[size_t(26) * w + 500] | 0xFF000000u, coded(160, 0));
    EXPECT_EQ(out[size_t(775) * w + 500] | 0xFF000000u, coded(160, 199));
    EXPECT_EQ(out[size_t(776) * w + 500] | 0xFF000000u, 0xFF000000u);
}

TEST_F(D3dRendering, PictureShowsWhereTheFrameIsSeeThroughAndTheOverlayCoversAll) {
    Start();
    std::vector<uint32_t> frame = coded_frame();
    for (int y = 0; y < 100; ++y) // the top half see-through
        for (int x = 0; x < 320; ++x)
            frame[size_t(y) * 320 + x] &= 0x00FFFFFFu;
    const std::vector<uint32_t> picture(64 * 40, 0xFF2040C0u);
    ASSERT_EQ(d3d_show_picture(bytes(picture), 64, 40), 1);
    d3d_set_picture_rows(200);
    ASSERT_EQ(Present(frame), 1);
    uint32_t w, h;
    std::vector<uint32_t> out = BackBuffer(&w, &h);
    EXPECT_EQ(out[size_t(100) * w + 320] | 0xFF000000u, 0xFF2040C0u); // the picture
    EXPECT_EQ(out[size_t(400) * w + 320] | 0xFF000000u, coded(160, 166));

    std::vector<uint32_t> overlay(32 * 24, 0xFF10E010u);
    overlay[0] = 0x00000000u; // see-through in its corner
    ASSERT_EQ(d3d_show_overlay(bytes(overlay), 32, 24), 1);
    ASSERT_EQ(Present(frame), 1);
    out = BackBuffer(&w, &h);
    EXPECT_EQ(out[size_t(400) * w + 320] | 0xFF000000u, 0xFF10E010u);
    EXPECT_EQ(out[size_t(2) * w + 2] | 0xFF000000u, 0xFF2040C0u); // the picture under the corner
    d3d_hide_overlay();
    d3d_hide_picture();
    ASSERT_EQ(Present(frame), 1);
    out = BackBuffer(&w, &h);
    EXPECT_EQ(out[size_t(100) * w + 320] | 0xFF000000u, 0xFF000000u);
}

TEST_F(D3dRendering, DumpsAreWrittenFromTheReadBack) {
    TempDir dumps;
    setenv("SR1_PRISM_DUMP_DIR", dumps.path().c_str(), 1);
    setenv("SR1_PRISM_DUMP_KINDS", "out", 1);
    dump_reset();
    Start();
    ASSERT_EQ(Present(coded_frame()), 1);
    // A failed read-back skips that frame's dump, and the frame is still shown.
    dump_reset();
    gpu_inject_fault(GpuFault::readback);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Present(coded_frame()), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    unsetenv("SR1_PRISM_DUMP_DIR");
    unsetenv("SR1_PRISM_DUMP_KINDS");
    dump_reset();
    EXPECT_NE(errors.find("Direct3D 12: read back failed"), std::string::npos) << errors;
    const std::string path = dumps.path() + "/out-0000.bmp";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dumps.path() + "/out-0001.bmp"));
    EXPECT_GT(std::filesystem::file_size(path), size_t(640 * 480 * 4));
}

// A failed present is said first, in the words of the call that failed; only a lost device adds
// why it went away and counts as a lost device.
TEST_F(D3dRendering, AFailedPresentEndsRenderingForGoodAndSaysWhy) {
    const struct {
        GpuFault fault;
        const char* lines;
        int lost;
    } cases[] = {
        {GpuFault::lost,
         "Direct3D 12: Present failed (SDL_GL_SwapWindow: the device was lost (injected))\n"
         "Direct3D 12: device removed failed (SDL_GL_SwapWindow: the device was lost "
         "(injected))\n",
         D3D_DEVICE_REMOVED},
        {GpuFault::present, "Direct3D 12: Present failed (SDL_GL_SwapWindow: failed (injected))\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Start();
        gpu_inject_fault(c.fault);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Present(coded_frame()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines);
        EXPECT_EQ(d3d_is_lost(), c.lost);
        const std::vector<uint32_t> overlay(4, 0xFFFFFFFFu);
        EXPECT_EQ(d3d_show_overlay(bytes(overlay), 2, 2), 0);
        EXPECT_EQ(d3d_present_again(), 0);
        d3d_stop();
        EXPECT_EQ(d3d_is_lost(), 0);
    }
}

// A resize whose back buffer or targets cannot be made draws nothing and says which; the new
// size stays once the back buffer has it, and the next frame makes what is missing.
TEST_F(D3dRendering, AFailedResizeIsNotPresentedAndTriedAgain) {
    const struct {
        uint32_t creations_before; // creations that succeed before the one that fails
        const char* message;
        bool size_kept;
    } cases[] = {
        {0, "Direct3D 12: ResizeBuffers failed (glTexImage2D (back buffer): failed (injected))",
         false},
        {1, "Direct3D 12: create depth buffer failed (glTexImage2D (create depth buffer)", true},
        {3, "Direct3D 12: create bloom target failed (glTexImage2D (create bloom target)", true},
        {5, "Direct3D 12: create nebula target failed (glTexImage2D (create nebula target)", true},
    };
    int w = 800;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Start();
        ASSERT_EQ(Present(coded_frame()), 1);
        const uint32_t old_w = g_d3d.width, old_h = g_d3d.height;
        w += 8;
        SDL_SetWindowSize(window_, w, 500);
        gpu_inject_fault(GpuFault::create, c.creations_before);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Present(coded_frame()), D3D_FRAME_NOT_DRAWN);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(d3d_is_lost(), 0);
        EXPECT_EQ(g_d3d.width, c.size_kept ? uint32_t(w) : old_w);
        EXPECT_EQ(g_d3d.height, c.size_kept ? 500u : old_h);
        EXPECT_EQ(gpu_texture_width(gpu_back_buffer()), c.size_kept ? uint32_t(w) : old_w);
        // The next frame makes them at the new size and shows the frame.
        EXPECT_EQ(Present(coded_frame()), 1);
        EXPECT_EQ(g_d3d.width, uint32_t(w));
        EXPECT_EQ(g_d3d.height, 500u);
        for (GpuTexture* t : {g_d3d.depth, g_d3d.scene_target, g_d3d.nebula_target}) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(gpu_texture_height(t), t == g_d3d.nebula_target ? 250u : 500u);
        }
        ASSERT_NE(g_d3d.bloom_b, nullptr);
        EXPECT_EQ(gpu_texture_width(g_d3d.bloom_b), uint32_t(w / 4));
        uint32_t bw, bh;
        ExpectPointSampled(BackBuffer(&bw, &bh), w, 500, "after the retry");
        d3d_stop();
        SDL_SetWindowSize(window_, 640, 480);
    }
}

// The 5 s line gives the fence waited for, the last one finished and the device's reset status
// in the layer's words.
TEST_F(D3dRendering, AGpuThatNeverFinishesIsGivenUpAsLost) {
    Start();
    // A slow frame warns and goes on.
    gpu_inject_fault(GpuFault::wait);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Present(coded_frame()), 1);
    std::string errors = testing::internal::GetCapturedStderr();
    const std::string reason = gpu_reset_reason();
    EXPECT_EQ(reason.rfind("glGetGraphicsResetStatus: ", 0), 0u) << reason;
    EXPECT_EQ(errors, "Direct3D 12: the GPU hasn't finished after 5 s (fence " +
                          std::to_string(g_d3d.fence) + ", at " + std::to_string(g_d3d.fence - 1) +
                          "; device " + reason + ")\n");
    EXPECT_EQ(g_d3d.fence_completed, g_d3d.fence);
    EXPECT_EQ(d3d_is_lost(), 0) << errors;
    // One that stays past the second limit ends rendering, as a lost device.
    d3d_set_gpu_wait_limits(5000, 5000);
    gpu_inject_fault(GpuFault::wait);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Present(coded_frame()), 0);
    errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("the device is lost"), std::string::npos) << errors;
    EXPECT_EQ(d3d_is_lost(), D3D_DEVICE_REMOVED);
}

TEST_F(D3dRendering, StartFailuresAreReportedAndLeaveNothingRunning) {
    struct Case {
        const char* what;
        GpuFault fault;
        bool plain_window;
        const char* message;
    } cases[] = {
        {"the device", GpuFault::create, false, "Direct3D 12: D3D12CreateDevice failed"},
        {"a window without OpenGL", GpuFault::none, true, "Direct3D 12: D3D12CreateDevice failed"},
    };
    for (const Case& c : cases) {
        SDL_Window* plain =
            c.plain_window ? SDL_CreateWindow("plain", 0, 0, 64, 48, SDL_WINDOW_HIDDEN) : nullptr;
        gpu_inject_fault(c.fault);
        testing::internal::CaptureStderr();
        EXPECT_EQ(d3d_start(plain ? plain : window_), 0) << c.what;
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
        EXPECT_EQ(g_d3d.ready, 0) << c.what;
        EXPECT_EQ(d3d_present_frame(bytes(coded_frame()), 160, 100), 0) << c.what;
        if (plain) SDL_DestroyWindow(plain);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3d_start(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Direct3D 12: no window\n");
}

} // namespace

namespace {

// Through the presenter: the renderer loses its device mid-run, and the SDL renderer shows the
// game's frames from the same window on.
// "the device was lost" only after a lost device.
TEST_F(D3dRendering, PresenterFallsBackToTheSdlRendererOnALostDevice) {
    const struct {
        GpuFault fault;
        const char* line;
    } cases[] = {
        {GpuFault::lost, "Direct3D 12: the device was lost; using the SDL renderer.\n"},
        {GpuFault::present,
         "Direct3D 12: a frame failed and the renderer cannot go on; using the SDL renderer.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        display_set_renderer_mode(RENDERER_D3D12);
        testing::internal::CaptureStderr();
        const int started = present_init(window_);
        log_ = testing::internal::GetCapturedStderr();
        ASSERT_EQ(started, 1) << log_;
        if (display_renderer_mode() != RENDERER_D3D12) GTEST_SKIP() << log_;
        std::vector<uint8_t> palette(1024, 0), frame(64000, 7);
        palette[4 * 7 + 2] = 200; // index 7 is red
        ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
        gpu_inject_fault(c.fault);
        testing::internal::CaptureStderr();
        EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
        EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
        EXPECT_EQ(errors.find("using the SDL renderer", errors.find("using the SDL renderer") + 1),
                  std::string::npos)
            << "said once: " << errors;
        EXPECT_EQ(display_renderer_mode(), RENDERER_SDL);
        EXPECT_EQ(g_d3d.ready, 0);
        present_shutdown();
    }
}

} // namespace

namespace {

// With a space scene the scene target, cleared to the key colour, shows through the frame's
// see-through pixels after the composite; without one the back buffer's black does.
TEST_F(D3dRendering, SceneTargetShowsThroughTheSeeThroughFrame) {
    Start();
    std::vector<uint32_t> frame = coded_frame();
    for (int x = 0; x < 320; ++x)
        frame[size_t(50) * 320 + x] &= 0x00FFFFFFu; // row 50 see-through
    SpaceScene scene = {};
    d3d_submit_space_scene(&scene, 0x2040C0, nullptr);
    ASSERT_EQ(Present(frame), 1);
    uint32_t w, h;
    std::vector<uint32_t> out = BackBuffer(&w, &h);
    const uint32_t through = out[size_t(50 * 480 / 200 + 1) * w + 320];
    const uint32_t red = through >> 16 & 0xFF, green = through >> 8 & 0xFF, blue = through & 0xFF;
    EXPECT_GT(blue, green) << std::hex << through;
    EXPECT_GT(green, red) << std::hex << through;
    EXPECT_EQ(out[size_t(400) * w + 320] | 0xFF000000u, coded(160, 166)); // the frame stands
    d3d_submit_space_scene(nullptr, 0x2040C0, nullptr);
    ASSERT_EQ(Present(frame), 1);
    out = BackBuffer(&w, &h);
    EXPECT_EQ(out[size_t(50 * 480 / 200 + 1) * w + 320] & 0xFFFFFFu, 0u);
}

// Depth is reversed: the scene's depth starts each frame at 0, the farthest, whatever it held.
TEST_F(D3dRendering, SceneDepthIsClearedToTheFarthest) {
    Start();
    const uint32_t w = gpu_texture_width(g_d3d.depth), h = gpu_texture_height(g_d3d.depth);
    const std::vector<float> half(size_t(w) * h, 0.5f);
    ASSERT_EQ(gpu_write_texture(g_d3d.depth, 0, 0, 0, w, h, half.data(), w * 4), GpuStatus::ok);
    SpaceScene scene = {};
    d3d_submit_space_scene(&scene, 0x2040C0, nullptr);
    ASSERT_EQ(Present(coded_frame()), 1);
    std::vector<float> depth(size_t(w) * h, -1.0f);
    ASSERT_EQ(gpu_read_pixels(g_d3d.depth, 0, 0, w, h, depth.data(), w * 4), GpuStatus::ok)
        << gpu_error();
    EXPECT_EQ(std::count(depth.begin(), depth.end(), 0.0f), std::ptrdiff_t(depth.size()))
        << depth[0];
}

} // namespace

namespace {

// A frame for the faster paths' pictures: blocks of a few colours in steps and diagonals (so the
// pixel-art filter finds edges of every kind), rows without an edge (one colour, and vertical
// stripes), and unless opaque a see-through band (alpha 0) where a scene shows and
// half-transparent pixels along one column.
std::vector<uint32_t> blocky_frame(bool opaque) {
    std::vector<uint32_t> frame(64000);
    const uint32_t colours[4] = {0xFF203040u, 0xFFE0C010u, 0xFF10A0F0u, 0xFF808080u};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            uint32_t c = colours[((x / 7) + (y / 5) + ((x + y) / 11)) % 4];
            if (y >= 100 && y < 130) c = colours[1];
            if (y >= 130 && y < 150) c = colours[(x / 3) % 4];
            if (!opaque && y >= 60 && y < 70) c &= 0x00FFFFFFu;
            if (!opaque && x == 300) c = (c & 0x00FFFFFFu) | 0x80000000u;
            frame[size_t(y) * 320 + x] = c;
        }
    return frame;
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n;
}

// The pixel-art filter draws the frame from an edge map made once per source pixel, the rows
// without an edge through a program that only finds the source pixel, and an opaque frame
// unblended; the window shows what the filter's one program gives, byte for byte, at every
// scale (the one program draws when the map is missing).
TEST_F(D3dRendering, PixelArtFilterFromItsEdgeMapShowsTheOneProgramsPixels) {
    setenv("SR1_PRISM_PIXEL_FILTER", "1", 1);
    const struct {
        int w, h;
        bool opaque;
    } sizes[] = {{640, 480, false},   {1280, 800, false}, {1000, 801, false},
                 {1920, 1080, false}, {640, 480, true},   {1000, 801, true}};
    for (const auto& s : sizes) {
        const std::vector<uint32_t> frame = blocky_frame(s.opaque);
        const std::string size =
            std::to_string(s.w) + "x" + std::to_string(s.h) + (s.opaque ? " opaque" : "");
        SDL_SetWindowSize(window_, s.w, s.h);
        Start();
        SpaceScene scene = {};
        d3d_submit_space_scene(&scene, 0x2040C0, nullptr);
        ASSERT_EQ(Present(frame), 1) << size;
        EXPECT_EQ(g_d3d.frame_edges_valid, 1) << size;
        EXPECT_EQ(g_d3d.frame.opaque, s.opaque ? 1 : 0) << size;
        const uint8_t* flags = g_d3d.frame_rows_flat;
        const int flat_rows = int(std::count(flags, flags + 200, 1));
        EXPECT_GE(flat_rows, 40) << size; // 100 to 149, less the rows beside a change
        EXPECT_LE(flat_rows, 100) << size;
        uint32_t w, h;
        const std::vector<uint32_t> mapped = BackBuffer(&w, &h);
        ASSERT_EQ(int(w), s.w);
        // The next frame changes a patch among the edges and one pixel of a row without any:
        // the map and the rows are brought up to date where that reaches.
        std::vector<uint32_t> next = frame;
        for (int y = 20; y < 22; ++y)
            for (int x = 40; x < 43; ++x)
                next[size_t(y) * 320 + x] = 0xFF00FF00u;
        next[size_t(115) * 320 + 200] = 0xFFFF00FFu;
        ASSERT_EQ(Present(next), 1) << size;
        EXPECT_EQ(g_d3d.frame_rows_flat[115], 0) << size;
        const std::vector<uint32_t> next_mapped = BackBuffer(&w, &h);
        gpu_destroy_texture(g_d3d.frame_edges);
        g_d3d.frame_edges = nullptr;
        ASSERT_EQ(Present(next), 1) << size;
        EXPECT_EQ(g_d3d.frame_edges_valid, 0) << size;
        EXPECT_EQ(differing(next_mapped, BackBuffer(&w, &h)), 0u) << size;
        ASSERT_EQ(Present(frame), 1) << size;
        const std::vector<uint32_t> whole = BackBuffer(&w, &h);
        EXPECT_EQ(differing(mapped, whole), 0u) << size;
        // The filter did its work: the edges are smoothed, not point sampled.
        const D3dFrameRect f = d3d_frame_rect(s.w, s.h);
        size_t smoothed = 0;
        for (int py = f.top; py < f.top + f.h; ++py)
            for (int px = f.x; px < f.x + f.w; ++px) {
                const int sx = int((px + 0.5 - f.x) * 320.0 / f.w);
                const int sy = int((py + 0.5 - f.top) * 200.0 / f.h);
                if (sy >= 55 && sy < 75) continue; // around the see-through band
                if (sy >= 95) continue;            // the rows without an edge, and below
                smoothed += (mapped[size_t(py) * w + px] & 0xFFFFFFu) !=
                            (frame[size_t(sy) * 320 + sx] & 0xFFFFFFu);
            }
        EXPECT_GT(smoothed, size_t(f.w) * f.h / 50) << size;
        d3d_stop();
    }
}

// A point-sampled frame whose every pixel is opaque is drawn without blending; over a scene's
// colour it shows the bytes the blended draw shows.
TEST_F(D3dRendering, AnOpaqueFrameDrawnUnblendedShowsTheBlendedPixels) {
    Start();
    std::vector<uint32_t> frame = coded_frame();
    SpaceScene scene = {};
    d3d_submit_space_scene(&scene, 0x2040C0, nullptr);
    ASSERT_EQ(Present(frame), 1);
    EXPECT_EQ(g_d3d.frame.opaque, 1);
    uint32_t w, h;
    const std::vector<uint32_t> unblended = BackBuffer(&w, &h);
    frame[0] = 0xFE000000u | (frame[0] & 0xFFFFFFu); // one pixel not quite opaque: blended
    d3d_submit_space_scene(&scene, 0x2040C0, nullptr);
    ASSERT_EQ(Present(frame), 1);
    EXPECT_EQ(g_d3d.frame.opaque, 0);
    std::vector<uint32_t> blended = BackBuffer(&w, &h);
    // 640 x 480: frame pixel (0, 0) covers the window's 2.4 x 2.4 pixels at the top left.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            blended[size_t(y) * w + x] = unblended[size_t(y) * w + x];
    EXPECT_EQ(differing(unblended, blended), 0u);
}

// With an empty space scene the composite brings the key colour into the window, one colour
// where its vignette leaves it so (black). Once such a key colour holds, the back buffer is
// cleared to the colour read back from it, and the frames show the same bytes with fewer draws;
// a key colour the vignette shades is composited every time, and shows the same bytes too. The
// scene's depth still starts at the farthest, and a new key colour is composited again.
TEST_F(D3dRendering, AnEmptySceneIsClearedToItsCompositeOnceTheKeyColourHolds) {
    std::vector<uint32_t> frame = coded_frame();
    for (int x = 0; x < 320; ++x)
        for (int y : {50, 51, 52})
            frame[size_t(y) * 320 + x] &= 0x00FFFFFFu; // see-through
    const struct {
        uint32_t key;
        bool one_colour;
    } keys[] = {{0x2040C0, false}, {0x000000, true},  {0xFFFFFF, false},
                {0x7F8081, false}, {0xC8A040, false}};
    const size_t through = size_t(51 * 480 / 200) * 640 + 320;
    for (const auto [key, one_colour] : keys) {
        Start();
        SpaceScene scene = {};
        std::vector<uint32_t> shown[3];
        uint64_t draws[3];
        for (int i = 0; i < 3; ++i) {
            if (i == 2) {
                const std::vector<float> half(size_t(640) * 480, 0.5f);
                ASSERT_EQ(gpu_write_texture(g_d3d.depth, 0, 0, 0, 640, 480, half.data(), 640 * 4),
                          GpuStatus::ok);
            }
            d3d_submit_space_scene(&scene, key, nullptr);
            const uint64_t before = gpu_counters().draws;
            ASSERT_EQ(Present(frame), 1) << std::hex << key;
            draws[i] = gpu_counters().draws - before;
            uint32_t w, h;
            shown[i] = BackBuffer(&w, &h);
        }
        EXPECT_EQ(differing(shown[0], shown[2]), 0u) << std::hex << key;
        EXPECT_EQ(differing(shown[1], shown[2]), 0u) << std::hex << key;
        if (one_colour)
            EXPECT_LT(draws[2], draws[0]) << std::hex << key;
        else
            EXPECT_EQ(draws[2], draws[0]) << std::hex << key;
        std::vector<float> depth(size_t(640) * 480, -1.0f);
        ASSERT_EQ(gpu_read_pixels(g_d3d.depth, 0, 0, 640, 480, depth.data(), 640 * 4),
                  GpuStatus::ok);
        EXPECT_EQ(std::count(depth.begin(), depth.end(), 0.0f), std::ptrdiff_t(depth.size()));
        // Another key colour shows at once, the frame beside it unchanged.
        const uint32_t other = key ^ 0x808080u;
        d3d_submit_space_scene(&scene, other, nullptr);
        ASSERT_EQ(Present(frame), 1);
        uint32_t w, h;
        const std::vector<uint32_t> next = BackBuffer(&w, &h);
        EXPECT_NE(next[through] & 0xFFFFFFu, shown[2][through] & 0xFFFFFFu) << std::hex << key;
        EXPECT_EQ(next[size_t(400) * w + 320], shown[2][size_t(400) * w + 320]);
        d3d_stop();
    }
}

} // namespace
