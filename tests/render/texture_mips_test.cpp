// Mip chains averaged on the CPU (level counts, the rounded 2 x 2 mean, edges read twice, the
// halving to the model image limit) and the textures texture_create_with_mips makes of them
// through the renderer's staging buffer, in a small hidden OpenGL window.
#include "render/texture_mips.h"

#include "platform/presenter.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/render_services.h"
#include "tests/render/renderer_window.h"
#include "tests/render/texture_fetch.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A chain halves the wider side, rounding down, until it is 1: 5 x 3 goes 5, 2, 1 and has 3
// levels. 65536 would need 17 by that rule, but the count stops at 16.
TEST(MipChain, LevelCountsFollowTheWiderSide) {
    const struct {
        uint32_t w, h, levels;
    } cases[] = {{1, 1, 1}, {2, 1, 2},        {1, 3, 2},      {3, 3, 2},         {4, 4, 3},
                 {5, 3, 3}, {4096, 2048, 13}, {65535, 1, 16}, {65536, 65536, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(mip_level_count(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(MipChain, NextLevelIsTheRoundedMeanWithEdgesReadTwice) {
    std::vector<uint8_t> out;
    // Rounding: (a + b + c + d + 2) / 4 per byte.
    const uint8_t two_by_two[] = {0, 1, 1, 2, 1, 2, 1, 2};
    // The arguments after the picture are width, height and bytes per pixel. With two bytes a
    // pixel the four pixels are (0, 1), (1, 2), (1, 2) and (1, 2), and each byte position is
    // averaged on its own.
    image_half_level(two_by_two, 2, 2, 2, &out);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2})); // (3 + 2) / 4 = 1; (7 + 2) / 4 = 2

    // A 3 x 3 level's next is 1 x 1 from its top-left 2 x 2.
    const uint8_t three[] = {10, 20, 99, 30, 41, 99, 99, 99, 99};
    // The 99s fill the odd last column and row, which halving drops; if one were read, the result
    // would rise well above 25.
    image_half_level(three, 3, 3, 1, &out);
    EXPECT_EQ(out, (std::vector<uint8_t>{25})); // (10 + 20 + 30 + 41 + 2) / 4

    // A single row or column reads itself twice: 3 x 1 gives 1 x 1, 1 x 2 gives 1 x 1.
    const uint8_t row[] = {10, 13, 200};
    image_half_level(row, 3, 1, 1, &out);
    EXPECT_EQ(out, (std::vector<uint8_t>{12})); // (10 + 13 + 10 + 13 + 2) / 4
    // One pixel wide and two high at four bytes each: only the last byte differs from 0, so a
    // mix-up between bytes or between rows and columns would show.
    const uint8_t column[] = {0, 0, 0, 3, 0, 0, 0, 6};
    image_half_level(column, 1, 2, 4, &out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 5})); // (3 + 3 + 6 + 6 + 2) / 4
}

// Halving also stops once a side is 1: 9 x 3 with limit 2 becomes 4 x 1 and stays there although 4
// is above the limit, and 4096 x 1 is not touched. A limit of 0 means no limit.
TEST(MipChain, PicturesAreHalvedOnlyWhileASideExceedsTheLimit) {
    const struct {
        uint32_t w, h, limit, halvings, out_w, out_h;
    } cases[] = {
        {4096, 2048, 2048, 1, 2048, 1024}, {4097, 9, 2048, 1, 2048, 4},
        {2048, 2048, 2048, 0, 2048, 2048}, {4096, 1, 2048, 0, 4096, 1},
        {4096, 4096, 0, 0, 4096, 4096},    {9, 3, 2, 1, 4, 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.w) * c.h * 4, 100);
        uint32_t w = c.w, h = c.h;
        // Pixels, width and height are all changed in place, so the checks below compare the
        // caller's own variables, and the buffer must have shrunk to match the new size.
        EXPECT_EQ(image_halve_to_limit(&pixels, &w, &h, c.limit), int(c.halvings))
            << c.w << "x" << c.h;
        EXPECT_EQ(w, c.out_w);
        EXPECT_EQ(h, c.out_h);
        EXPECT_EQ(pixels.size(), size_t(w) * h * 4);
    }
}

// Starts the renderer on its own window for each test. A test is skipped only when the start
// failed and the log says "unsupported"; any other failed start is an error.
class MipTextures : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = OpenRendererWindow("mip test", 64, 48);
        ASSERT_NE(window_, nullptr);
        // The log is captured around the start because the reason for a failure is given only
        // there, and it decides between skipping and failing.
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        const std::string log = testing::internal::GetCapturedStderr();
        if (!started && log.find("unsupported") != std::string::npos) GTEST_SKIP() << log;
        ASSERT_EQ(started, 1) << log;
    }
    void TearDown() override {
        // The texture goes before the renderer that made it, and the window last. This also runs
        // after a skipped or failed SetUp, so the window may be null.
        gpu_destroy_texture(texture_);
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window_ = nullptr;
    GpuTexture* texture_ = nullptr;
};

// Compares what the GPU holds with levels computed here by image_half_level. The bytes wrap at 256
// (byte 9 is 268, stored as 12), which gives uneven values that a wrong filter or row order would
// not reproduce.
TEST_F(MipTextures, EveryLevelOfTheChainHoldsTheCpuMean) {
    const uint32_t w = 5, h = 3; // levels 5 x 3, 2 x 1, 1 x 1
    std::vector<uint8_t> level(w * h * 4);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = uint8_t(i * 29 + 7);
    ASSERT_EQ(texture_create_with_mips(level.data(), w, h, GpuFormat::bgra8, 4,
                                       d3d_backdrop_slot(1), &texture_, "create test backdrop"),
              1);
    ASSERT_NE(texture_, nullptr);
    uint32_t lw = w, lh = h;
    std::vector<uint8_t> next;
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fetch_level(texture_, i, lw, lh), level) << "level " << i;
        // The next expected level is made from the present one, not from the full picture, and
        // written to a second buffer because the source is still being read.
        image_half_level(level.data(), lw, lh, 4, &next);
        level.swap(next);
        // Sides are kept at 1 or more: 5 x 3 gives 2 x 1, then 1 x 1, where the height would
        // otherwise become 0.
        lw = std::max(1u, lw / 2), lh = std::max(1u, lh / 2);
    }

    // A second picture, one byte a pixel, replaces the first in the same holder.
    std::vector<uint8_t> grey(4 * 4, 0x80);
    ASSERT_EQ(texture_create_with_mips(grey.data(), 4, 4, GpuFormat::r8, 1, D3D_SLOT_HUD_ATLAS,
                                       &texture_, "create test atlas"),
              1);
    // The holder still had the 5 x 3 bgra8 texture when the call was made, so width 4 and format
    // r8 show that it was replaced.
    EXPECT_EQ(gpu_texture_width(texture_), 4u);
    EXPECT_EQ(gpu_texture_format(texture_), GpuFormat::r8);
}

// 2048 x 1024 x 4 is exactly 8388608 bytes, so level 1 already goes over. 1500 x 1300 takes
// 7800000 bytes and its next level 1950000 more, 9750000 together. The last row claims 4 bytes a
// pixel for the one-byte r8 format.
TEST_F(MipTextures, ChainsBeyondTheStagingBufferOrOfTheWrongPixelSizeAreRefusedByName) {
    // 2048 x 1024 BGRA is 8 MiB for level 0 alone; 2047 x 1024 with its mips does not fit either.
    const struct {
        uint32_t w, h, bpp;
        GpuFormat format;
        const char* says;
    } cases[] = {
        {2048, 1024, 4, GpuFormat::bgra8, "more than its 8388608"},
        {1500, 1300, 4, GpuFormat::bgra8, "more than its 8388608"},
        {8, 8, 4, GpuFormat::r8, "4 bytes a pixel"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.w) * c.h * c.bpp, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(texture_create_with_mips(pixels.data(), c.w, c.h, c.format, c.bpp,
                                           D3D_SLOT_TITLE_LOGO, &texture_, "create test logo"),
                  0);
        const std::string log = testing::internal::GetCapturedStderr();
        // The holder starts null and must still be null after each refusal, so a failed call hands
        // out no texture.
        EXPECT_EQ(texture_, nullptr);
        EXPECT_NE(log.find("Direct3D 12: create test logo failed ("), std::string::npos) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
    }
    // The same limit seen from the size calculation: a full 1024 x 1024 chain fits, the refused
    // 1500 x 1300 one does not.
    EXPECT_LE(texture_mip_chain_bytes(GpuFormat::bgra8, 1024, 1024), 8388608u);
    EXPECT_GT(texture_mip_chain_bytes(GpuFormat::bgra8, 1500, 1300), 8388608u);
}

} // namespace
