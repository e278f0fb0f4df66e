/*
 * Follows a 320 x 200 indexed frame on its way to the window: the 4:3 fit and the coordinate
 * mapping, the display settings, the EGA conversion, the alpha rules for each pixel, and the SDL
 * renderer end to end. The early groups call single functions with results worked out by hand. The
 * SDL tests start a back end on a hidden window, present, read the output back and compare it with
 * palette colours or with a reference drawn separately. Mode, field of view, EGA look and picture
 * key outlast a call, so they are put back after use, and a back end is stopped before its window
 * goes.
 */
#include "platform/presenter.h"

#include "platform/dib.h"
#include "platform/dumps.h"
#include "tests/platform/frame_test_support.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The window size w x h goes in; x, y, width and height are the rectangle expected back.
struct FitCase {
    int w, h, x, y, width, height;
};

using Letterbox = GameStateTest;

TEST_F(Letterbox, FitsTheLargestCentred4x3Rectangle) {
    // The tighter side sets the scale and the spare space is halved, both rounded down. At 1920 x
    // 1080 the height decides: 1080 * 4 / 3 = 1440, and (1920 - 1440) / 2 = 240 on the left. At
    // 320 x 200 the width 266.67 becomes 266 and the spare 54 gives 27. A zero or negative side
    // gives a 1 x 1 rectangle at the origin, and a 1 x 1 window also keeps a height of 1 where 3/4
    // would round down to 0.
    const FitCase cases[] = {
        {1920, 1080, 240, 0, 1440, 1080},
        {1280, 1024, 0, 32, 1280, 960},
        {960, 600, 80, 0, 800, 600},
        {1000, 751, 0, 0, 1000, 750},
        {320, 200, 27, 0, 266, 200},
        {0, 600, 0, 0, 1, 1},
        {600, 0, 0, 0, 1, 1},
        {-5, 10, 0, 0, 1, 1},
        {1, 1, 0, 0, 1, 1},
        {2, 1, 0, 0, 1, 1},
        {40000, 30000, 0, 0, 40000, 30000},
    };
    for (const FitCase& c : cases) {
        // No case expects -9, so an output that the call leaves unwritten shows up as a mismatch.
        int x = -9, y = -9, w = -9, h = -9;
        display_fit_4x3(c.w, c.h, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.height) << c.w << "x" << c.h;
    }
}

// The result is a * m / d, with halves going away from zero: 319 * 1440 / 320 = 1435.5 gives 1436,
// and -1 / 2 gives -1. A zero divisor gives 0. In the last case the product is 4000000000, too
// large for a signed 32-bit int, so it has to be formed in a wider type.
TEST_F(Letterbox, ScaleRoundsHalfAwayFromZero) {
    struct Case {
        int a, d, m, result;
    } cases[] = {{1, 2, 1, 1},           {-1, 2, 1, -1}, {3, 4, 1, 1},
                 {-3, 4, 1, -1},         {1, 4, 1, 0},   {-1, 4, 1, 0},
                 {319, 320, 1440, 1436}, {5, 0, 9, 0},   {2000000000, 3, 2, 1333333333}};
    for (const Case& c : cases)
        EXPECT_EQ(display_scale_rounded(c.a, c.d, c.m), c.result)
            << c.a << " " << c.d << " " << c.m;
}

// The fit of 1000 x 751 has y = 0, but that offset counts from the bottom. From the top the frame
// starts at 751 - (0 + 750) = 1, which is the value a caller working in window coordinates needs.
TEST_F(Letterbox, OddSpareHeightPutsTheExtraRowOnTop) {
    HiddenWindow window(1000, 751);
    ASSERT_NE(window.get(), nullptr) << SDL_GetError();
    int x, y, w, h;
    ASSERT_TRUE(display_window_frame_rect(window.get(), &x, &y, &w, &h));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 750);
    // A null window or a null output pointer makes these calls return false; the two mapping calls
    // below do the same for one missing coordinate each.
    EXPECT_FALSE(display_window_frame_rect(nullptr, &x, &y, &w, &h));
    EXPECT_FALSE(display_window_frame_rect(window.get(), nullptr, &y, &w, &h));
    int fx, fy;
    EXPECT_FALSE(display_window_to_frame(window.get(), 5, 5, nullptr, &fy));
    EXPECT_FALSE(display_frame_to_window(window.get(), 5, 5, &fx, nullptr));
}

TEST_F(Letterbox, FrameToWindowToFrameIsTheIdentity) {
    // Letterboxes of at least 320 x 200 window pixels.
    const int sizes[][2] = {{320, 240},   {960, 600}, {1000, 751}, {1920, 1080},
                            {1280, 1024}, {427, 267}, {2560, 1080}};
    // The frame is 320 x 200 but the letterbox is 4:3, so the two axes scale differently: a 960 x
    // 600 window has an 800 x 600 letterbox, with 2.5 window pixels to a column and 3 to a row.
    // Below one window pixel per frame pixel, two frame pixels would share a window pixel and the
    // way back could not be exact.
    for (const auto& size : sizes) {
        HiddenWindow window(size[0], size[1]);
        ASSERT_NE(window.get(), nullptr) << SDL_GetError();
        int mismatches = 0;
        for (int y = 0; y < FRAME_HEIGHT; ++y) {
            for (int x = 0; x < FRAME_WIDTH; ++x) {
                int wx, wy, fx, fy;
                ASSERT_TRUE(display_frame_to_window(window.get(), x, y, &wx, &wy));
                ASSERT_TRUE(display_window_to_frame(window.get(), wx, wy, &fx, &fy));
                // Mismatches are added up and judged once for each window size, so a broken
                // mapping gives one message with a count instead of up to 64000.
                mismatches += (fx != x || fy != y);
            }
        }
        EXPECT_EQ(mismatches, 0) << size[0] << "x" << size[1];
        // Corners land inside the letterbox.
        int x0, y0, w, h, wx, wy;
        ASSERT_TRUE(display_window_frame_rect(window.get(), &x0, &y0, &w, &h));
        ASSERT_TRUE(display_frame_to_window(window.get(), 319, 199, &wx, &wy));
        EXPECT_LE(wx, x0 + w);
        EXPECT_LE(wy, y0 + h);
        ASSERT_TRUE(display_frame_to_window(window.get(), 0, 0, &wx, &wy));
        EXPECT_EQ(wx, x0);
        EXPECT_EQ(wy, y0);
    }
}

using PresenterSettings = GameStateTest;

// The range is open: 10 and 170 themselves turn into 90, while 10.5 and 169.9 are kept. A refused
// value sets 90 and does not keep the last good one, as the final case shows by following 169.9.
// NaN needs care in the range check, since every ordered comparison with it is false.
TEST_F(PresenterSettings, FieldOfViewKeepsOnlyValuesInsideTheRange) {
    const double cases[][2] = {{10, 90},     {170, 90},      {5, 90},  {120, 120},
                               {10.5, 10.5}, {169.9, 169.9}, {NAN, 90}};
    for (const auto& c : cases) {
        present_set_fov(c[0]);
        EXPECT_EQ(present_fov(), c[1]) << c[0];
    }
    // The field of view outlives the test, so it is put back for the tests that run later in the
    // same process.
    present_reset();
}

TEST_F(PresenterSettings, RendererModeTakesOnlyKnownModes) {
    // An unknown mode selects mode 0 and does not leave the current one in place: 3 is asked for
    // right after 2 was set, and 0 comes back.
    const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) {
        display_set_renderer_mode(c[0]);
        EXPECT_EQ(display_renderer_mode(), c[1]);
    }
    display_set_renderer_mode(RENDERER_SDL);
    uint32_t flags = 0;
    EXPECT_EQ(display_set_gl_attributes(&flags), 1);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(display_set_gl_attributes(nullptr), 0);
    // Both modes that draw through OpenGL need an OpenGL window.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (int mode : {RENDERER_GL, RENDERER_D3D12}) {
        display_set_renderer_mode(mode);
        // Cleared on each round, so the flag set for the first mode cannot pass for the second
        // one's.
        flags = 0;
        EXPECT_EQ(display_set_gl_attributes(&flags), 1) << mode;
        EXPECT_EQ(flags, uint32_t(SDL_WINDOW_OPENGL)) << mode;
    }
    // SDL counts the starts of a subsystem, so this balances the SDL_InitSubSystem call above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    display_set_renderer_mode(RENDERER_SDL);
}

// Slot 63 is accepted; 64 and -1 lie outside the table, so the write to 64 is not kept and reading
// either returns false. Both stored values are exact in binary, which is why they can be compared
// with plain equality.
TEST_F(PresenterSettings, SubpixelPositionsPerSlot) {
    object_set_subpixel_screen_pos(63, 1.25f, -2.5f);
    object_set_subpixel_screen_pos(64, 9, 9);
    float x = 0, y = 0;
    ASSERT_TRUE(object_get_subpixel_screen_pos(63, &x, &y));
    EXPECT_EQ(x, 1.25f);
    EXPECT_EQ(y, -2.5f);
    EXPECT_FALSE(object_get_subpixel_screen_pos(64, &x, &y));
    EXPECT_FALSE(object_get_subpixel_screen_pos(-1, &x, &y));
}

// ----------------------------------------------------------------------------------------------
// EGA look

using EgaLook = GameStateTest;

TEST_F(EgaLook, PixelParityPicksTheNibble) {
    std::vector<uint8_t> frame = TestFrame(7);
    frame[0] = 3;           // pair 0x80: low 0 at (0,0)
    frame[1] = 3;           // high 8 at (1,0)
    frame[FRAME_WIDTH] = 3; // high 8 at (0,1)
    std::vector<uint8_t> ega(64000);
    present_convert_to_ega(frame.data(), ega.data());
    EXPECT_EQ(ega[0], 0);
    EXPECT_EQ(ega[1], 8);
    EXPECT_EQ(ega[FRAME_WIDTH], 8);
    for (int i = 0; i < 64000; ++i) {
        const int x = i % 320, y = i / 320;
        const uint8_t pair = kEgaPairTable[frame[i]];
        // An even x + y takes the low four bits of the pair and an odd one the high four, so the
        // two colours form a checkerboard. For index 12 the pair is 0xf7: colour 7 on even pixels,
        // 15 on odd ones.
        ASSERT_EQ(ega[i], ((x + y) % 2) ? pair >> 4 : pair & 15) << i;
    }
    // Spot checks of the table and of the palette.
    EXPECT_EQ(kEgaPairTable[12], 0xf7);
    EXPECT_EQ(kEgaPairTable[143], 0x00);
    EXPECT_EQ(kEgaPairTable[233], 0x86);
    EXPECT_EQ(kEgaPairTable[255], 0x66);
    const uint8_t brown[4] = {0x00, 0x55, 0xAA, 0}; // blue, green, red
    // Palette entries are four bytes long, so colour 6 starts at byte 24 and colour 15 at byte 60.
    // The comparison takes in the fourth byte, which has to be 0.
    EXPECT_EQ(std::memcmp(kEgaPalette + 4 * 6, brown, 4), 0);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(std::memcmp(kEgaPalette + 4 * 15, white, 4), 0);
}

// While the EGA look is on, pictures and sprites are turned down with 0. The look stays on until
// present_reset, so a test that leaves it on would change the colours of later frames.
TEST_F(EgaLook, ShowsNoPictureAndQueuesNoSprite) {
    present_use_ega_palette();
    EXPECT_TRUE(present_ega_enabled());
    EXPECT_EQ(present_can_show_picture(), 0);
    const uint8_t pixel[4] = {1, 2, 3, 255};
    EXPECT_EQ(present_show_picture(pixel, 1, 1), 0);
    EXPECT_EQ(present_gl_queue_sprite(nullptr, 0, 0, nullptr, 0, 0, 256, 0), 0);
    present_reset();
    EXPECT_FALSE(present_ega_enabled());
}

// ----------------------------------------------------------------------------------------------
// Alpha rules

uint32_t Alpha(uint32_t argb) {
    // The top byte decides what is seen: 0 lets whatever lies behind the frame show, 255 shows the
    // frame's own pixel.
    return argb >> 24;
}

using PixelRules = GameStateTest;

TEST_F(PixelRules, EveryPixelShowsWithNothingBehind) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(3);
    std::vector<uint32_t> argb(64000);
    // show_behind is not set here, so a pixel of index 7 within the first 150 rows must still come
    // out in its plain palette colour.
    PresentPixelRules rules;
    rules.key = 7;
    rules.key_rows = 150; // a key without a picture behind changes nothing
    present_build_argb(frame.data(), palette.data(), rules, argb.data());
    for (int i = 0; i < 64000; ++i)
        ASSERT_EQ(argb[i], PaletteArgb(palette, frame[i])) << i;
}

// Key rows count from the top and the limit is exclusive: with 150, row 149 is the last one
// cleared and row 150 the first one kept. The key 0x107 is cut to 0x07, so it matches index 7.
TEST_F(PixelRules, PictureKeyClearsItsIndexInTheKeyRowsOnly) {
    const std::vector<uint8_t> palette = TestPalette();
    std::vector<uint8_t> frame(64000, 8);
    frame[149 * 320 + 5] = 7;
    frame[150 * 320 + 5] = 7;
    frame[0] = 7;
    std::vector<uint32_t> argb(64000);
    PresentPixelRules rules;
    rules.show_behind = 1;
    rules.key = 0x107; // only the low byte counts
    rules.key_rows = 150;
    present_build_argb(frame.data(), palette.data(), rules, argb.data());
    EXPECT_EQ(Alpha(argb[0]), 0u);
    EXPECT_EQ(Alpha(argb[149 * 320 + 5]), 0u);
    EXPECT_EQ(Alpha(argb[150 * 320 + 5]), 255u);
    EXPECT_EQ(Alpha(argb[1]), 255u);
    // Clearing changes the alpha alone; the colour bits still hold palette entry 7.
    EXPECT_EQ(argb[0] & 0xFFFFFF, PaletteArgb(palette, 7) & 0xFFFFFF);
}

// Index 191 is the clear colour. A pixel turns see-through when the mask marks it as window (1)
// and it still holds 191, so anything drawn into the window stays visible, and so does cockpit art
// (mask 0) that happens to use 191. A row marked in row_see_through is cleared whatever it holds.
TEST_F(PixelRules, WindowShowsTheViewWhereTheClearColourIs) {
    const std::vector<uint8_t> palette = TestPalette();
    std::vector<uint8_t> frame(64000, 191);
    frame[10] = 190;
    std::vector<uint8_t> mask(64000, 1);
    mask[11] = 0;
    std::vector<uint8_t> rows(200, 0);
    rows[100] = 1;
    std::vector<uint32_t> argb(64000);
    PresentPixelRules rules;
    rules.show_behind = 1;
    rules.cockpit_mask = mask.data();
    rules.row_see_through = rows.data();
    present_build_argb(frame.data(), palette.data(), rules, argb.data());
    EXPECT_EQ(Alpha(argb[0]), 0u);    // window, clear colour
    EXPECT_EQ(Alpha(argb[10]), 255u); // window, drawn pixel
    EXPECT_EQ(Alpha(argb[11]), 255u); // cockpit art in the clear colour
    // Index 5 is not the clear colour, so the mask rule can clear nothing now. Row 100 being
    // see-through while row 99 is not must therefore come from the row flags alone.
    frame.assign(64000, 5);
    present_build_argb(frame.data(), palette.data(), rules, argb.data());
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(Alpha(argb[100 * 320 + x]), 0u);
        ASSERT_EQ(Alpha(argb[99 * 320 + x]), 255u);
    }
    rules.show_behind = 0; // nothing behind: the mask does not apply
    frame.assign(64000, 191);
    // The row flags are dropped as well, which leaves show_behind as the switch under test.
    rules.row_see_through = nullptr;
    present_build_argb(frame.data(), palette.data(), rules, argb.data());
    EXPECT_EQ(Alpha(argb[0]), 255u);
}

// Outside the window a pixel is compared with the plate reference. Pixel 0 holds 20 against 21, so
// something was drawn over the cockpit there and it stays. Pixel 1 equals its reference and gives
// way to the plate. Pixel 2 differs too but is see-through, because the plate mask is 0 there.
TEST_F(PixelRules, PlateReferenceCoverAndAlwaysShownRectangle) {
    const std::vector<uint8_t> palette = TestPalette();
    std::vector<uint8_t> frame(64000, 20);
    std::vector<uint8_t> reference(64000, 21);
    std::vector<uint8_t> plate(64000, 255);
    std::vector<uint8_t> mask(64000, 0);
    // -1 means no cover, so the frame's own index is used; 0 could not serve, being a palette
    // index itself.
    std::vector<int16_t> cover(64000, -1);
    reference[1] = 20; // unchanged cockpit art: the plate shows
    plate[2] = 0;      // the plate covers nothing here
    mask[3] = 1;       // the window: the clear-colour rule applies instead
    frame[3] = 191;
    // The cover is applied before the comparison with the reference. The frame's 20 would differ
    // from the reference 22 and stay visible, but the cover's 22 matches it, so the pixel is
    // cleared. Pixel 5 takes cover 30 against reference 21 and shows colour 30.
    cover[4] = 22; // an HD glyph's cover replaces the pixel
    reference[4] = 22;
    cover[5] = 30;
    PresentPixelRules rules;
    rules.show_behind = 1;
    rules.cockpit_mask = mask.data();
    rules.plate_reference = reference.data();
    rules.plate_mask = plate.data();
    rules.cover = cover.data();
    // All four edges are inclusive: columns 100 and 101 of row 10 are cleared, while column 102
    // and row 11 follow the usual rules.
    rules.always_left = 100;
    rules.always_top = 10;
    rules.always_right = 101;
    rules.always_bottom = 10;
    std::vector<uint32_t> argb(64000);
    present_build_argb(frame.data(), palette.data(), rules, argb.data());
    EXPECT_EQ(Alpha(argb[0]), 255u);
    EXPECT_EQ(Alpha(argb[1]), 0u);
    EXPECT_EQ(Alpha(argb[2]), 0u);
    EXPECT_EQ(Alpha(argb[3]), 0u);
    EXPECT_EQ(Alpha(argb[4]), 0u);
    EXPECT_EQ(argb[5], PaletteArgb(palette, 30));
    EXPECT_EQ(Alpha(argb[10 * 320 + 100]), 0u);
    EXPECT_EQ(Alpha(argb[10 * 320 + 101]), 0u);
    EXPECT_EQ(Alpha(argb[10 * 320 + 102]), 255u);
    EXPECT_EQ(Alpha(argb[11 * 320 + 100]), 255u);
}

// ----------------------------------------------------------------------------------------------
// The SDL renderer, headless

class SdlPresenter : public GameStateTest {
  protected:
    // Assigning window_ destroys the window held before, so a test that starts more than once
    // shuts the back end down first.
    void StartAt(int w, int h) {
        window_ = std::make_unique<HiddenWindow>(w, h);
        ASSERT_NE(window_->get(), nullptr) << SDL_GetError();
        ASSERT_EQ(present_init(window_->get()), 1) << SDL_GetError();
    }
    // The back end goes first because its renderer belongs to the window. The reset and the mode
    // then undo what a test has set, such as a fallback or the EGA look, so the next test starts
    // from the SDL renderer.
    void TearDown() override {
        present_shutdown();
        present_reset();
        display_set_renderer_mode(RENDERER_SDL);
        window_.reset();
        GameStateTest::TearDown();
    }
    std::vector<uint32_t> Output(int* w, int* h) {
        return ReadRendererOutput(window_->get(), w, h);
    }
    std::unique_ptr<HiddenWindow> window_;
};

// What SDL's own software renderer shows for the frame scaled into the letterbox.
std::vector<uint32_t> ReferenceOutput(int w, int h, const std::vector<uint8_t>& frame,
                                      const std::vector<uint8_t>& palette) {
    // The reference is drawn in a window and renderer of its own, so nothing left over in the
    // presenter's renderer can reach it.
    HiddenWindow window(w, h);
    SDL_Renderer* renderer = SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE);
    EXPECT_NE(renderer, nullptr);
    // SDL takes the scale quality from this hint when a texture is created, so it has to be set
    // before the call below.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, 320, 200);
    std::vector<uint32_t> argb(64000);
    for (int i = 0; i < 64000; ++i)
        argb[i] = PaletteArgb(palette, frame[i]);
    // The pitch is in bytes: 320 pixels of 4 bytes make 1280.
    SDL_UpdateTexture(texture, nullptr, argb.data(), 1280);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    int x, y, fw, fh;
    display_fit_4x3(w, h, &x, &y, &fw, &fh);
    // The fit counts its offset from the bottom and SDL from the top, hence the flip. It matters
    // only for an odd spare height: 751 rows with a 750-row frame give y = 1, not 0.
    SDL_Rect rect = {x, h - (y + fh), fw, fh};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &rect);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    return out;
}

TEST_F(SdlPresenter, OutputMatchesTheRenderersOwnNearestScaling) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(11);
    const int sizes[][2] = {{960, 600},   {1920, 1080}, {1000, 751},
                            {1280, 1024}, {641, 479},   {320, 200}};
    for (const auto& size : sizes) {
        StartAt(size[0], size[1]);
        ASSERT_EQ(present_frame(frame.data(), palette.data()), 1) << SDL_GetError();
        int w = 0, h = 0;
        const std::vector<uint32_t> out = Output(&w, &h);
        ASSERT_EQ(w, size[0]);
        ASSERT_EQ(h, size[1]);
        const std::vector<uint32_t> reference = ReferenceOutput(w, h, frame, palette);
        ASSERT_EQ(out.size(), reference.size());
        size_t differ = 0;
        for (size_t i = 0; i < out.size(); ++i)
            differ += out[i] != reference[i];
        EXPECT_EQ(differ, 0u) << w << "x" << h;

        // Black bars, and nearest sampling: each output pixel is a frame pixel near its place.
        SDL_Rect rect;
        ASSERT_TRUE(present_output_rect(&rect));
        // This second check does not rely on SDL's scaler to supply the expected colours. Steps of
        // 7 rows and 3 columns keep it quick at the large sizes.
        for (int y = 0; y < h; y += 7) {
            for (int x = 0; x < w; x += 3) {
                const uint32_t got = out[size_t(y) * w + x];
                if (x < rect.x || x >= rect.x + rect.w || y < rect.y || y >= rect.y + rect.h) {
                    ASSERT_EQ(got, 0xFF000000u) << x << "," << y;
                    continue;
                }
                // Maps the centre of the output pixel back into the frame. With an 800-pixel wide
                // rectangle at x = 80, output column 83 gives 3.5 * 320 / 800 = 1.4, so column 1.
                // One neighbour on each side is accepted as well, since rounding at a pixel border
                // may go either way.
                const double fx = (x - rect.x + 0.5) * 320.0 / rect.w;
                const double fy = (y - rect.y + 0.5) * 200.0 / rect.h;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int sx = int(fx) + dx, sy = int(fy) + dy;
                        near = sx >= 0 && sx < 320 && sy >= 0 && sy < 200 &&
                               PaletteArgb(palette, frame[sy * 320 + sx]) == got;
                    }
                ASSERT_TRUE(near) << x << "," << y;
            }
        }
        // The back end is stopped before its window is destroyed, and the next size starts with a
        // new pair.
        present_shutdown();
        window_.reset();
    }
}

TEST_F(SdlPresenter, IdleShowsTheLastFrameAgainAfterAResize) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(5);
    StartAt(960, 600);
    ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
    SDL_SetWindowSize(window_->get(), 1000, 751);
    // The idle present is given no pixels, so the presenter has to draw from the frame it kept,
    // and fit it to the new window size rather than the one it was first shown at.
    present_idle();
    int w = 0, h = 0;
    const std::vector<uint32_t> out = Output(&w, &h);
    ASSERT_EQ(w, 1000);
    EXPECT_EQ(out, ReferenceOutput(w, h, frame, palette));
}

TEST_F(SdlPresenter, KeyedPictureShowsThroughTheKeyIndex) {
    const std::vector<uint8_t> palette = TestPalette();
    std::vector<uint8_t> frame(64000, 7);
    for (int x = 0; x < 320; ++x)
        frame[160 * 320 + x] = 9;
    StartAt(640, 480);
    std::vector<uint32_t> red(32 * 15, 0xFFFF0000u);
    ASSERT_TRUE(present_can_show_picture());
    ASSERT_EQ(present_show_picture(reinterpret_cast<const uint8_t*>(red.data()), 32, 15), 1);
    // Index 7 is see-through in rows 0 to 149 only. The frame is 7 nearly everywhere, so the same
    // index can be checked on both sides of the limit.
    present_set_picture_key(7, 150);
    ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
    int w, h;
    std::vector<uint32_t> out = Output(&w, &h);
    // 640 x 480: frame pixels are 2 x 2.4; row 10 is in the key rows, row 155 is not.
    EXPECT_EQ(out[size_t(10 * 2.4) * w + 320], 0xFFFF0000u);
    // Row 155 starts at 155 * 2.4 = 372. Below, row 160 spans output rows 384 to 386.4, and the
    // added 1 takes the sample off the border with row 159. Column 320 is frame column 160.
    EXPECT_EQ(out[size_t(155 * 2.4) * w + 320], PaletteArgb(palette, 7));
    EXPECT_EQ(out[size_t(160 * 2.4 + 1) * w + 320], PaletteArgb(palette, 9));
    present_hide_picture();
    ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
    out = Output(&w, &h);
    // The key is still set, but with the picture hidden it clears nothing and the pixel is back in
    // colour 7.
    EXPECT_EQ(out[size_t(10 * 2.4) * w + 320], PaletteArgb(palette, 7));
}

TEST_F(SdlPresenter, OverlayCoversTheOutputAndGoesWithTheRenderer) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(2);
    StartAt(400, 300);
    std::vector<uint32_t> green(4 * 4, 0xFF00FF00u);
    ASSERT_EQ(present_show_overlay(reinterpret_cast<const uint8_t*>(green.data()), 4, 4), 1);
    ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
    int w, h;
    std::vector<uint32_t> out = Output(&w, &h);
    EXPECT_EQ(out[0], 0xFF00FF00u);
    EXPECT_EQ(out[size_t(h / 2) * w + w / 2], 0xFF00FF00u);
    // A restart of the back end drops the overlay with the renderer it belonged to.
    ASSERT_EQ(present_init(window_->get()), 1);
    ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
    out = Output(&w, &h);
    EXPECT_EQ(out[0], PaletteArgb(palette, frame[0]));
    present_hide_overlay();
}

// The frame is scaled straight into the window and the bars are cleared only now and then: no
// sequence of sizes, overlays and pictures may leave a pixel that a full redraw would not show.
TEST_F(SdlPresenter, EveryPresentShowsWhatAFullRedrawWouldAfterResizesOverlaysAndPictures) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frames[2] = {TestFrame(21), TestFrame(22)};
    std::vector<uint32_t> green(8 * 8, 0xFF00FF00u);
    std::vector<uint32_t> picture(16 * 16, 0xFF123456u);
    // Without key rows the frame covers the picture inside the letterbox, so only the bars can
    // keep traces of it.
    present_set_picture_key(-1, 0);
    present_set_fov(150); // the picture spills into the bars
    const struct {
        const char* step;
        int w, h;   // resize first when not 0
        int frame;  // present this frame, or -1 for the idle present
        int before; // 1 show the overlay, 2 show the picture, before presenting
    } steps[] = {
        {"first frame", 0, 0, 0, 0},
        {"same frame again", 0, 0, -1, 0},
        {"under an overlay", 0, 0, 1, 1},
        {"overlay hidden, idle", 0, 0, -1, 0},
        {"over a wide picture", 0, 0, 0, 2},
        {"picture hidden", 0, 0, 0, 0},
        {"narrower, idle", 700, 700, -1, 0},
        {"narrower, new frame", 0, 0, 1, 0},
        {"wider", 1920, 1080, 0, 0},
        {"odd size", 1001, 751, 1, 0},
        {"overlay on resize", 640, 400, -1, 1},
        {"overlay hidden", 0, 0, 0, 0},
    };
    StartAt(960, 600);
    // Index of the frame presented last. Idle steps show that one again, so the expected output is
    // built from it and not from the step's own -1.
    int shown = 0;
    for (const auto& step : steps) {
        if (step.w) SDL_SetWindowSize(window_->get(), step.w, step.h);
        if (step.before == 1) {
            ASSERT_EQ(present_show_overlay(reinterpret_cast<const uint8_t*>(green.data()), 8, 8),
                      1);
        }
        if (step.before == 2) {
            ASSERT_EQ(
                present_show_picture(reinterpret_cast<const uint8_t*>(picture.data()), 16, 16), 1);
        }
        if (step.frame >= 0) {
            shown = step.frame;
            ASSERT_EQ(present_frame(frames[shown].data(), palette.data()), 1) << step.step;
        } else {
            present_idle();
        }
        // The overlay and picture are taken away after the present, then an idle present redraws
        // without them. If the bars were not cleared at that point, the green or the picture's
        // colour would remain there. Steps that showed neither skip the extra redraw, so they test
        // the present itself.
        present_hide_overlay();
        present_hide_picture();
        if (step.before) present_idle();
        int w = 0, h = 0;
        const std::vector<uint32_t> out = Output(&w, &h);
        ASSERT_FALSE(out.empty()) << step.step;
        // The vectors are compared inside EXPECT_TRUE, so a failure names the step and the size
        // and does not print pixel values.
        EXPECT_TRUE(out == ReferenceOutput(w, h, frames[shown], palette))
            << step.step << " at " << w << "x" << h;
    }
}

// Headless, SDL would otherwise make the window surface through a software OpenGL renderer.
TEST_F(SdlPresenter, HeadlessStartTurnsWindowSurfaceAccelerationOff) {
    window_ = std::make_unique<HiddenWindow>(320, 240);
    const char* had = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
    const std::string old = had ? had : "";
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    // SDL_GetHint also looks at the environment variable of the same name, so both have to be
    // cleared before the hint reads as unset.
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    ASSERT_EQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), nullptr);
    const int started = present_init(window_->get());
    const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const std::string value = hint ? hint : "(unset)";
    // The environment is restored before the first ASSERT after the start, because a failing
    // ASSERT leaves the test at once and would skip it.
    if (had) setenv("SDL_FRAMEBUFFER_ACCELERATION", old.c_str(), 1);
    ASSERT_EQ(started, 1) << SDL_GetError();
    EXPECT_EQ(value, "0");
}

TEST(RendererChoice, SoftwareRendererOnlyOverOpenGlOnASoftwareRasteriserAndNoUserChoice) {
    struct Case {
        const char *user, *renderer, *gl;
        int software;
    };
    // A result of 1 takes three things together: no choice by the user, an SDL renderer that is
    // opengl or opengles2 in either case of letters, and a GL renderer string naming a software
    // rasteriser. With direct3d11 over llvmpipe the second is missing, so the answer is 0; a null
    // name for either renderer also gives 0.
    const Case cases[] = {
        {nullptr, "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", 1},
        {"", "opengles2", "softpipe", 1},
        {nullptr, "opengl", "Software Rasterizer", 1},
        {nullptr, "OpenGL", "Mesa swrast", 1},
        {nullptr, "opengl", "D3D12 (Microsoft Basic Render Driver)", 1},
        {nullptr, "opengl", "Apple Software Renderer", 1},
        // A real GPU, or a renderer that is not OpenGL's.
        {nullptr, "opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
        {nullptr, "opengles2", "AMD Radeon RX 580 (radeonsi, polaris10)", 0},
        {nullptr, "direct3d11", "llvmpipe", 0},
        {nullptr, "software", "llvmpipe", 0},
        {nullptr, "opengl", nullptr, 0},
        {nullptr, nullptr, "llvmpipe", 0},
        // The user's choice wins, whatever it is.
        {"opengl", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", 0},
        {"software", "opengl", "llvmpipe", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(present_prefer_software_renderer(c.user, c.renderer, c.gl), c.software)
            << (c.user ? c.user : "(no user choice)") << " / " << (c.renderer ? c.renderer : "-")
            << " / " << (c.gl ? c.gl : "-");
}

// The renderer's name, and the process's thread count, after a start with the renderer driver
// hint as given (null: neither the environment nor a hint names one).
struct RendererStart {
    std::string name;
    // Counted once the start is over, so threads of a renderer that was tried and then given up
    // count only if they are still running.
    int threads_added = 0;
    int started = 0;
};

// Linux keeps one entry in /proc/self/task for each thread of the process, so counting the entries
// counts the threads.
int ThreadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

RendererStart StartWithRendererDriver(const char* driver) {
    RendererStart result;
    HiddenWindow window(320, 240);
    const char* had = std::getenv("SDL_RENDER_DRIVER");
    const std::string old = had ? had : "";
    unsetenv("SDL_RENDER_DRIVER");
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    if (driver) SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver);
    // Taken after the window is made, so threads that the video start brings along are not put
    // down to the renderer.
    const int before = ThreadCount();
    result.started = window.get() ? present_init(window.get()) : 0;
    result.threads_added = ThreadCount() - before;
    SDL_RendererInfo info;
    SDL_Renderer* renderer = window.get() ? SDL_GetRenderer(window.get()) : nullptr;
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0 && info.name) result.name = info.name;
    // The back end has to stop before the local window is destroyed on return. The hint and the
    // environment are then put back for the next start.
    present_shutdown();
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    if (had) setenv("SDL_RENDER_DRIVER", old.c_str(), 1);
    return result;
}

TEST_F(SdlPresenter, NoRendererNamedOnASoftwareRasteriserStartsTheSoftwareRendererAndNoThreads) {
    // Here OpenGL runs on Mesa's software rasteriser, so SDL's first choice is turned down.
    const RendererStart plain = StartWithRendererDriver(nullptr);
    ASSERT_EQ(plain.started, 1) << SDL_GetError();
    EXPECT_EQ(plain.name, "software");
    EXPECT_EQ(plain.threads_added, 0) << "the rasteriser's threads outlived its renderer";

    const RendererStart chosen = StartWithRendererDriver("opengl");
    // A machine may have no OpenGL renderer to offer. That says nothing about whether the user's
    // choice is respected, so the test is skipped and does not fail.
    if (!chosen.started || chosen.name != "opengl")
        GTEST_SKIP() << "no OpenGL renderer here: " << SDL_GetError();
    EXPECT_EQ(chosen.name, "opengl") << "the user's renderer wins";
}

// From StartAt on the back end is running, so the later zeros come from the missing pixels,
// palette or window, and not from a missing start. The interpolated frame is turned down even with
// the SDL renderer running.
TEST_F(SdlPresenter, MissingBackEndOrPixelsFail) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(2);
    EXPECT_EQ(present_frame(frame.data(), palette.data()), 0); // not started
    StartAt(320, 240);
    EXPECT_EQ(present_frame(nullptr, palette.data()), 0);
    EXPECT_EQ(present_frame(frame.data(), nullptr), 0);
    EXPECT_EQ(present_show_picture(nullptr, 4, 4), 0);
    EXPECT_EQ(present_show_overlay(nullptr, 4, 4), 0);
    EXPECT_EQ(present_interpolated_frame(30), 0);
    EXPECT_EQ(present_init(nullptr), 0);
}

TEST_F(SdlPresenter, EgaFramesUseTheEgaColours) {
    std::vector<uint8_t> frame(64000, 3); // pair 0x80: black and dark grey
    const std::vector<uint8_t> palette = TestPalette();
    StartAt(320, 240);
    present_use_ega_palette();
    ASSERT_EQ(present_frame(frame.data(), palette.data()), 1);
    int w, h;
    const std::vector<uint32_t> out = Output(&w, &h);
    // At 320 x 240 each output column is one frame column. Pixel (0,0) is even and takes the low
    // 0, black; (1,0) is odd and takes the high 8, dark grey. Neither colour comes from the
    // palette passed in.
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFF555555u);
}

TEST_F(SdlPresenter, Direct3DModeFallsBackToTheSdlRenderer) {
    const struct {
        int mode;
        const char* line;
    } cases[] = {{RENDERER_D3D12, "Direct3D 12 unavailable; using the SDL renderer.\n"}};
    for (const auto& c : cases) {
        window_ = std::make_unique<HiddenWindow>(320, 240);
        // The mode is set before present_init, which chooses the back end by it. The start still
        // succeeds, and the mode then reads as SDL, so callers can tell which renderer they really
        // got.
        display_set_renderer_mode(c.mode);
        testing::internal::CaptureStderr();
        ASSERT_EQ(present_init(window_->get()), 1);
        const std::string errors = testing::internal::GetCapturedStderr();
        // The line is searched for within the captured text, so other messages around it do not
        // fail the test.
        EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
        EXPECT_EQ(display_renderer_mode(), RENDERER_SDL);
        const std::vector<uint8_t> palette = TestPalette();
        const std::vector<uint8_t> frame = TestFrame(4);
        EXPECT_EQ(present_frame(frame.data(), palette.data()), 1);
        present_shutdown();
    }
}

TEST_F(SdlPresenter, OpenGLModeHasNoFallback) {
    // A window made without OpenGL: the context cannot be made, and the start fails.
    window_ = std::make_unique<HiddenWindow>(320, 240);
    display_set_renderer_mode(RENDERER_GL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(present_init(window_->get()), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the very start, so this is a prefix test; what
    // follows the prefix is left open because it depends on the system.
    EXPECT_EQ(errors.rfind("OpenGL context creation failed: ", 0), 0u) << errors;
    EXPECT_EQ(errors.find("SDL renderer"), std::string::npos) << errors;
    // Unlike the Direct3D case, the failed start leaves the mode as asked, and frames presented
    // afterwards fail too.
    EXPECT_EQ(display_renderer_mode(), RENDERER_GL);
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(4);
    EXPECT_EQ(present_frame(frame.data(), palette.data()), 0);
}

using SpaceFrames = GameStateTest;

TEST_F(SpaceFrames, ViewOffsetIsKeptForTheFrame) {
    present_begin_space_frame(12, 34);
    int x = -1, y = -1;
    present_get_view_offset(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    // A second begin replaces the offset straight away. Going back to 0, 0 shows that zero is
    // stored like any other value and is not taken as a sign to keep the old offset.
    present_begin_space_frame(0, 0);
    present_get_view_offset(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Ends the frame and leaves flight, so that no open space frame is carried into a later test.
    present_end_space_frame();
    present_leave_flight();
}

} // namespace
