// The sky set loaded by a started renderer in a small hidden OpenGL window, from folders our sky
// writer lays out: which backdrops load and what the log says, the title logo's limits and its
// drawing through the logo pass, and the HUD font atlas with its mips and its failures.
#include "render/hud_atlas.h"
#include "render/sky.h"

#include "platform/presenter.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/render_services.h"
#include "render/texture_mips.h"
#include "tests/render/gpu_fixture.h"
#include "tests/render/renderer_window.h"
#include "tests/render/texture_fetch.h"
#include "tests/support/test_support.h"
#include "tools/writers/sky_writer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds an opaque picture of one colour. Widening w before the product keeps the byte count from
// wrapping in 32 bits, and alpha is 255 throughout so that a drawn pixel shows the plain colour.
SkyPicture solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    SkyPicture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = r;
        p.rgba[i + 1] = g;
        p.rgba[i + 2] = b;
        p.rgba[i + 3] = 255;
    }
    return p;
}

// Gives each test a started renderer and its own folder to write a sky set into. The usual order
// is Write, then Load, then checks on the log and the slots. googletest allows one stderr capture
// at a time, so Load must not be called inside another capture.
class SkyRendering : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both settings go into the environment before d3d_start runs, and TearDown takes them out
        // again so that later tests in the same process do not inherit them.
        setenv("SR1_PRISM_PIXEL_FILTER", "0", 1);
        setenv("SR1_PRISM_COCKPIT_BOB", "0", 1);
        window_ = OpenRendererWindow("sky test", 320, 200);
        ASSERT_NE(window_, nullptr);
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        start_log_ = testing::internal::GetCapturedStderr();
        // A failed start skips the test only if the log says "unsupported"; any other failure
        // falls through to the assertion below. After a skip or a fatal failure here googletest
        // leaves out the test body but still runs TearDown, which therefore checks for a null
        // window.
        if (!started && start_log_.find("unsupported") != std::string::npos)
            GTEST_SKIP() << start_log_;
        ASSERT_EQ(started, 1) << start_log_;
        models_ = dir_.path() + "/models";
    }
    void TearDown() override {
        // The renderer stops while its window still exists. One test has already stopped it by
        // this point, so this may be the second call.
        d3d_stop();
        gpu_inject_fault(GpuFault::none);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("SR1_PRISM_PIXEL_FILTER");
        unsetenv("SR1_PRISM_COCKPIT_BOB");
    }
    // Pictures pair with lines by position, and an empty picture leaves that line without a file.
    // The assertion returns from this helper alone: after a failed write the calling test carries
    // on.
    void Write(const std::vector<SkyFileLine>& lines, const std::vector<SkyPicture>& pictures,
               const SkyPicture& logo = {}) {
        std::string error;
        ASSERT_TRUE(sky_write_set(models_ + "/sky", lines, pictures, logo, &error)) << error;
    }
    // Returns just what this one load wrote to stderr, so an empty string means the load was
    // silent. What the start wrote is in start_log_.
    std::string Load() {
        testing::internal::CaptureStderr();
        sky_load(models_.c_str());
        return testing::internal::GetCapturedStderr();
    }
    SDL_Window* window_ = nullptr;
    std::string start_log_;
    TempDir dir_;
    std::string models_;
};

TEST_F(SkyRendering, ListedBackdropsWithPicturesLoadIntoTheirSlots) {
    // Three listed; 7's picture is missing, and 16's line is no backdrop's.
    Write({{2, 1, 1.5f, 2}, {7, 0, 1, 1}, {15, 0, 0.5f, 1}, {16, 1, 1, 1}},
          {solid(8, 8, 255, 0, 0), {}, solid(4, 2, 0, 255, 0), solid(8, 8, 0, 0, 255)});
    const std::string log = Load();
    // Four lines go in and two count: 7 has no picture and 16 is outside the range.
    EXPECT_NE(log.find("Direct3D 12: 2 space backdrops in HD from " + models_ + "/sky\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("title logo"), std::string::npos) << log; // none there: nothing said
    // Walks the whole range, so a picture put in a wrong slot shows up too. For a number that did
    // not load, the slot and the backdrop's texture must both be null.
    for (int n = 1; n <= SKY_BACKDROP_COUNT; ++n) {
        const bool expected = n == 2 || n == 15;
        EXPECT_EQ(sky_backdrop_loaded(n), int(expected)) << n;
        EXPECT_EQ(d3d_slot_texture(d3d_backdrop_slot(n)), sky_backdrop_texture(n)) << n;
        EXPECT_EQ(sky_backdrop_texture(n) != nullptr, expected) << n;
    }
    EXPECT_TRUE(sky_backdrops[2].bright);
    // The product 1.5 * 2 = 3 takes in both numbers of 2's line. The 0.5 checked for 15 below
    // shows that a line's third value goes to a, since its fourth is 1.
    EXPECT_FLOAT_EQ(sky_backdrops[2].a * sky_backdrops[2].b, 3.0f);
    EXPECT_FALSE(sky_backdrops[15].bright);
    EXPECT_FLOAT_EQ(sky_backdrops[15].a, 0.5f);
    // Every level of the picture's chain is there: 4 x 2, 2 x 1, 1 x 1.
    EXPECT_EQ(gpu_texture_width(sky_backdrop_texture(15)), 4u);
    EXPECT_EQ(gpu_texture_height(sky_backdrop_texture(15)), 2u);
}

TEST_F(SkyRendering, LoadingAgainReplacesTheSetAndStopReleasesIt) {
    Write({{1, 0, 1, 1}, {3, 0, 1, 1}}, {solid(8, 8, 9, 9, 9), solid(8, 8, 9, 9, 9)},
          solid(16, 4, 1, 2, 3));
    Load();
    // The baseline counts the renderer's own objects plus three textures: backdrops 1 and 3 and
    // the logo. Loading the same set again must come back to this number, which it does only if
    // the earlier textures are released.
    const uint64_t live = gpu_counters().live_objects;
    EXPECT_NE(Load().find("2 space backdrops"), std::string::npos);
    EXPECT_EQ(gpu_counters().live_objects, live);
    // A number listed twice takes its last line and makes one texture.
    Write({{3, 0, 1, 1}, {3, 1, 2, 2}}, {solid(8, 8, 9, 9, 9), solid(8, 8, 9, 9, 9)});
    // Deleted by hand so that the next load finds no logo, whatever the earlier Write left in the
    // folder.
    std::filesystem::remove(models_ + "/sky/title-logo.png");
    EXPECT_NE(Load().find("1 space backdrops"), std::string::npos);
    EXPECT_EQ(gpu_counters().live_objects, live - 2); // backdrop 1 and the logo are gone
    // The first line for 3 has 0 here and the second has 1, so true means the later line won.
    EXPECT_TRUE(sky_backdrops[3].bright);
    EXPECT_FALSE(sky_backdrop_loaded(1));
    EXPECT_EQ(d3d_title_logo_aspect(), 0.0f);
    d3d_stop();
    // Zero covers the renderer's own objects as well as the sky's.
    EXPECT_EQ(gpu_counters().live_objects, 0u);
    EXPECT_FALSE(sky_backdrop_loaded(3));
}

TEST_F(SkyRendering, WithoutSkyTxtNothingLoadsNotEvenTheLogo) {
    Write({{1, 0, 1, 1}}, {solid(8, 8, 1, 1, 1)}, solid(40, 10, 1, 1, 1));
    std::filesystem::remove(models_ + "/sky/sky.txt");
    // A missing sky.txt is a normal case and logs nothing, unlike the unreadable one below, which
    // is named.
    EXPECT_EQ(Load(), "");
    EXPECT_FALSE(sky_backdrop_loaded(1));
    EXPECT_EQ(d3d_title_logo_aspect(), 0.0f);
    EXPECT_EQ(d3d_slot_texture(D3D_SLOT_TITLE_LOGO), nullptr);
    // A folder where sky.txt goes is refused by name, and nothing loads either.
    std::filesystem::create_directory(models_ + "/sky/sky.txt");
    const std::string log = Load();
    EXPECT_NE(log.find(models_ + "/sky/sky.txt"), std::string::npos) << log;
    EXPECT_EQ(log.find("space backdrops"), std::string::npos) << log;
    EXPECT_EQ(d3d_title_logo_aspect(), 0.0f);
}

// What decides is the mip chain's footprint in the 8 MiB staging buffer: a logo of 2048 x 1024
// is refused as surely as one of 4096 x 1024, and the line says so rather than blame the width.
TEST_F(SkyRendering, TitleLogoLoadsWhenItsMipChainFitsTheStagingBuffer) {
    const struct {
        uint32_t w, h;
        bool loads;
        const char* bytes; // the footprint the line names
    } cases[] = {
        {4096, 1024, false, "22372868"},
        {2048, 1024, false, "11190276"},
        {1024, 512, true, nullptr},
    };
    for (const auto& c : cases) {
        // No backdrops are listed, which does not keep the logo from loading.
        Write({}, {}, solid(c.w, c.h, 200, 100, 50));
        const std::string log = Load();
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        if (c.loads) {
            EXPECT_NE(log.find("Direct3D 12: title logo in HD (" + size + ")\n"), std::string::npos)
                << log;
            EXPECT_FLOAT_EQ(d3d_title_logo_aspect(), float(c.w) / float(c.h));
            EXPECT_NE(d3d_slot_texture(D3D_SLOT_TITLE_LOGO), nullptr);
            continue;
        }
        const std::string line = "Direct3D 12: title logo " + models_ + "/sky/title-logo.png (" +
                                 size + ") not loaded: its mip chain needs " + c.bytes +
                                 " bytes of staging, at most 8388608\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(d3d_title_logo_aspect(), 0.0f) << size;
        EXPECT_EQ(d3d_slot_texture(D3D_SLOT_TITLE_LOGO), nullptr) << size;
    }
}

TEST_F(SkyRendering, DamagedOrOversizedPicturesAreRefusedByNameAndTheRestLoads) {
    // 6's mip chain does not fit the staging buffer.
    Write({{4, 0, 1, 1}, {5, 0, 1, 1}, {6, 0, 1, 1}},
          {solid(8, 8, 1, 1, 1), solid(8, 8, 1, 1, 1), solid(1500, 1300, 1, 1, 1)});
    // Overwrites a good picture with a valid PNG signature followed by junk, so a check of the
    // signature alone would let it through. The logo's file lacks even the signature.
    ASSERT_TRUE(WriteFile(models_ + "/sky/backdrop-04.png", "\x89PNG\r\n\x1a\nnot a png"));
    ASSERT_TRUE(WriteFile(models_ + "/sky/title-logo.png", "nothing like a picture"));
    const std::string log = Load();
    EXPECT_NE(log.find(models_ + "/sky/backdrop-04.png"), std::string::npos) << log;
    EXPECT_NE(log.find(models_ + "/sky/title-logo.png"), std::string::npos) << log;
    EXPECT_NE(log.find("Direct3D 12: create backdrop texture failed (1500x1300"), std::string::npos)
        << log;
    EXPECT_NE(log.find("1 space backdrops"), std::string::npos) << log;
    EXPECT_FALSE(sky_backdrop_loaded(4));
    EXPECT_FALSE(sky_backdrop_loaded(6));
    EXPECT_TRUE(sky_backdrop_loaded(5));
    EXPECT_EQ(d3d_title_logo_aspect(), 0.0f);
}

// Backdrop 15 and the logo each keep a slot of their own, and the logo pass draws the logo's
// picture where it is placed, over a see-through frame.
TEST_F(SkyRendering, TheLogoPassDrawsTheLoadedLogoWhereItIsPlaced) {
    // The backdrop is blue and the logo red, so sampling the wrong slot cannot pass for the logo.
    // The logo's 64 x 16 has the same 4 to 1 shape as the 160 x 40 rectangle it is placed in.
    Write({{15, 0, 1, 1}}, {solid(8, 8, 0, 0, 255)}, solid(64, 16, 255, 0, 0));
    Load();
    ASSERT_NE(d3d_slot_texture(D3D_SLOT_TITLE_LOGO), nullptr);
    EXPECT_NE(d3d_slot_texture(D3D_SLOT_TITLE_LOGO), d3d_slot_texture(d3d_backdrop_slot(15)));
    const std::vector<uint32_t> frame(64000, 0x00000000u); // see-through everywhere
    const float left = 80, top = 50, right = 240, bottom = 90;
    d3d_place_title_logo(left, top, right, bottom);
    ASSERT_EQ(d3d_present_frame(reinterpret_cast<const uint8_t*>(frame.data()), 160, 100), 1);
    uint32_t w = gpu_texture_width(gpu_back_buffer()), h = gpu_texture_height(gpu_back_buffer());
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 200u);
    std::vector<uint32_t> out(size_t(w) * h);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, w, h, out.data(), w * 4), GpuStatus::ok);
    // Accepts nearly pure red, leaving a few steps for filtering and rounding. Red sits in bits 16
    // to 23 of the pixel.
    const auto red = [&](int x, int y) {
        const uint32_t p = out[size_t(y) * w + size_t(x)];
        return ((p >> 16) & 0xFF) > 240 && ((p >> 8) & 0xFF) < 16 && (p & 0xFF) < 16;
    };
    // The logo's rectangle is in the game frame's coordinates, and the frame is letterboxed.
    const D3dFrameRect f = d3d_frame_rect(int(w), int(h));
    // Scales from 320 x 200 into the letterboxed rectangle. Were that rectangle 240 wide from x =
    // 40, left = 80 would land at 40 + 80 * 240 / 320 = 100.
    const double x0 = f.x + left * f.w / 320, x1 = f.x + right * f.w / 320;
    const double y0 = f.top + top * f.h / 200, y1 = f.top + bottom * f.h / 200;
    // Both count errors: inside the pixels that should be red and are not, outside the red ones
    // that should not be.
    int inside = 0, outside = 0;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            // A band of about a pixel on either side of each edge belongs to neither group, since
            // filtering and rounding may colour it either way.
            const bool in = x >= x0 + 1 && x < x1 - 1 && y >= y0 + 1 && y < y1 - 1;
            const bool out_of = x < x0 - 1 || x >= x1 + 1 || y < y0 - 1 || y >= y1 + 1;
            if (in) inside += !red(x, y);
            if (out_of) outside += red(x, y);
        }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(outside, 0);
    // Not placed for the next frame: not drawn.
    ASSERT_EQ(d3d_present_frame(reinterpret_cast<const uint8_t*>(frame.data()), 160, 100), 1);
    ASSERT_EQ(gpu_read_pixels(nullptr, 0, 0, w, h, out.data(), w * 4), GpuStatus::ok);
    EXPECT_FALSE(red(int(x0 + x1) / 2, int(y0 + y1) / 2));
}

// One level of an r8 texture, texel for texel: the red bytes of its fetch.
std::vector<uint8_t> fetch_r8_level(GpuTexture* texture, uint32_t level, uint32_t w, uint32_t h) {
    // The fetch gives four bytes a texel in blue, green, red, alpha order, so red is at offset 2.
    const std::vector<uint8_t> bgra = fetch_level(texture, level, w, h);
    std::vector<uint8_t> out(size_t(w) * h);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = bgra[i * 4 + 2];
    return out;
}

TEST_F(SkyRendering, HudAtlasIsReadyAtStartWithItsWholeMipChain) {
    D3dRenderer& r = g_d3d;
    ASSERT_NE(r.hud_atlas, nullptr) << start_log_;
    char line[96];
    // Formats the height as the log does, so the comparison follows whichever font the machine
    // has.
    std::snprintf(line, sizeof line, "Direct3D 12: HUD text atlas ready (cap height %.0f of 96)\n",
                  double(r.hud_cap_height));
    EXPECT_NE(start_log_.find(line), std::string::npos) << start_log_;
    EXPECT_EQ(start_log_.find("no HUD text atlas"), std::string::npos) << start_log_;
    EXPECT_GT(r.hud_cap_height, 0.0f);
    EXPECT_LE(r.hud_cap_height, 72.0f);
    EXPECT_EQ(d3d_slot_texture(D3D_SLOT_HUD_ATLAS), r.hud_atlas);
    EXPECT_EQ(gpu_texture_format(r.hud_atlas), GpuFormat::r8);
    EXPECT_EQ(gpu_texture_width(r.hud_atlas), 1024u);
    EXPECT_EQ(gpu_texture_height(r.hud_atlas), 576u);
    ASSERT_NE(r.hud_pipeline, nullptr);
    ASSERT_NE(r.hud_vertices, nullptr);
    EXPECT_EQ(gpu_buffer_size(r.hud_vertices), 688128u);

    // Levels 0 and 1 and the last, 1 x 1 of 11, hold the CPU's rounded means of the drawing.
    std::vector<uint8_t> level;
    std::string error;
    bool drawn = false;
    // Stops at the first face that draws, keeping its image in level. The comparisons below hold
    // only if the renderer settled on the same face.
    for (const char* face : kHudFontFaces)
        if ((drawn = hud_atlas_draw(face, &level, &error))) break;
    ASSERT_TRUE(drawn) << error;
    EXPECT_EQ(hud_atlas_cap_height(level.data()), r.hud_cap_height);
    // 1024 halves ten times to reach 1, which makes 11 levels with the first.
    ASSERT_EQ(mip_level_count(1024, 576), 11u);
    uint32_t w = 1024, h = 576;
    std::vector<uint8_t> next;
    // At the top of each pass level holds the CPU's image for level i. Every level is halved, even
    // those not compared, because each is made from the one before.
    for (uint32_t i = 0; i < 11; ++i) {
        if (i <= 1 || i == 10) {
            EXPECT_EQ(fetch_r8_level(r.hud_atlas, i, w, h), level) << i;
        }
        image_half_level(level.data(), w, h, 1, &next);
        level.swap(next);
        // Sizes shrink only after the halving above has used the old ones. The floor of 1 is
        // needed because 576 gets to 1 before 1024 does: level 9 is 2 x 1 and level 10 is 1 x 1.
        w = std::max(1u, w / 2), h = std::max(1u, h / 2);
    }
}

TEST_F(SkyRendering, AFailedHudAtlasStepIsReportedAndLeavesNothing) {
    // The skip picks which creation fails: with 0 it is the atlas texture, with 4 the later vertex
    // buffer.
    const struct {
        GpuFault fault;
        uint32_t skip;
        const char* says;
    } cases[] = {
        {GpuFault::create, 0, "Direct3D 12: create HUD font atlas failed"},
        {GpuFault::pipeline, 0, "Direct3D 12: CreateGraphicsPipelineState (HUD text)"},
        {GpuFault::create, 4, "Direct3D 12: create HUD text vertices failed"},
    };
    // The atlas made at start goes first, so the baseline below is a renderer without one.
    d3d_release_hud_atlas();
    const uint64_t live = gpu_counters().live_objects;
    for (const auto& c : cases) {
        gpu_inject_fault(c.fault, c.skip);
        testing::internal::CaptureStderr();
        EXPECT_EQ(d3d_create_hud_atlas(), 0) << c.says;
        const std::string log = testing::internal::GetCapturedStderr();
        // Disarmed before the checks, so a fault that did not fire cannot spill into the next
        // case.
        gpu_inject_fault(GpuFault::none);
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        EXPECT_EQ(log.find("atlas ready"), std::string::npos) << log;
        EXPECT_EQ(g_d3d.hud_atlas, nullptr) << c.says;
        EXPECT_EQ(g_d3d.hud_pipeline, nullptr) << c.says;
        EXPECT_EQ(g_d3d.hud_vertices, nullptr) << c.says;
        // An equal count shows that what was created before the failing step was released too, not
        // just that the pointers were cleared.
        EXPECT_EQ(gpu_counters().live_objects, live) << c.says;
    }
    // After three failures a plain attempt still succeeds, so none of them left state that blocks
    // a retry.
    EXPECT_EQ(d3d_create_hud_atlas(), 1);
}

} // namespace
