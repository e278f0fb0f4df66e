/*
 * Tests the frame layer against a hidden SDL window: when a frame is presented, how long a slam
 * waits, and how the palette, the fades and the drawn pointer behave. Most tests run a call inside
 * PresentsIn and compare the number of presents, or read FakeClock, which moves forward by the
 * time slept instead of really waiting. The frame buffer, the palette, the dirty flag and the
 * display mode are globals, so the fixtures install and reset them around each test. The last
 * tests shut the presenter down inside a child process and check how the program ends.
 */
#include "platform/dib.h"

#include "engine/memory.h"
#include "engine/palette.h"
#include "engine/pointer.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/event_queue.h"
#include "platform/presenter.h"
#include "platform/standin_log.h"
#include "platform/startup.h"
#include "tests/platform/frame_test_support.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/palette_writer.h"
#include "tools/writers/sample_art.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The frame layer up on a hidden window, its waits on the fake clock.
class FrameLayer : public GameStateTest {
  protected:
    // The fake clock goes in before the layer is installed, so no wait runs on real time. Setting
    // the period also clears the deadline, so the first slam of a test does not wait. The fades
    // present their steps only in the VGA mode set here.
    void SetUp() override {
        GameStateTest::SetUp();
        FakeClock::Reset(1000);
        dib_set_clock(FakeClock::Now, FakeClock::Sleep);
        window_ = std::make_unique<HiddenWindow>(320, 240);
        ASSERT_NE(window_->get(), nullptr) << SDL_GetError();
        DIBinstall(window_->get());
        SetDefaultFramePeriod();
        display_mode = DISPLAY_MODE_VGA;
    }
    // The layer is removed while its window still exists, and the real clock comes back only after
    // that.
    void TearDown() override {
        DIBremove();
        window_.reset();
        dib_set_clock(nullptr, nullptr);
        SetDefaultFramePeriod();
        display_mode = -1;
        standin_log_end();
        GameStateTest::TearDown();
    }
    // Presents counted while running `body`.
    template <class F> uint32_t PresentsIn(F body) {
        const uint32_t before = dib_present_count();
        body();
        return dib_present_count() - before;
    }
    std::unique_ptr<HiddenWindow> window_;
};

// The dirty flag set here is what makes the first slam after an install present without any
// drawing.
TEST_F(FrameLayer, InstallGivesABlackPaletteAZeroFrameAndADirtyFlag) {
    ASSERT_NE(DIBgetBits(), nullptr);
    EXPECT_EQ(cDIBDirty, 1);
    EXPECT_EQ(dibViewport.pixels, DIBgetBits());
    EXPECT_EQ(dibViewport.owned_buffer, DIBgetBits());
    EXPECT_TRUE(std::all_of(DIBgetBits(), DIBgetBits() + FRAME_SIZE_BYTES,
                            [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(
        std::all_of(DIBpalette, DIBpalette + PALETTE_BYTES, [](uint8_t b) { return b == 0; }));
}

TEST_F(FrameLayer, FrameSurvivesAFreeAndARecreation) {
    // A marker byte written before the free has to come back in the new buffer, so the pixels must
    // be kept somewhere while no buffer exists.
    DIBgetBits()[123] = 45;
    DIBfreeDIB();
    EXPECT_EQ(DIBgetBits(), nullptr);
    EXPECT_EQ(dibViewport.pixels, nullptr);
    EXPECT_EQ(dibViewport.owned_buffer, nullptr);
    DIBmakeDIB();
    ASSERT_NE(DIBgetBits(), nullptr);
    EXPECT_EQ(DIBgetBits()[123], 45);
    EXPECT_EQ(dibViewport.pixels, DIBgetBits());
}

// Counters at namespace scope can be reached by hooks that are lambdas without captures.
int g_polls = 0, g_updates = 0;

TEST_F(FrameLayer, SlamPresentsOnlyADirtyFrameButAlwaysWaitsAndServicesSound) {
    g_polls = g_updates = 0;
    dib_set_audio_hooks([] { ++g_polls; }, [] { ++g_updates; });
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u); // dirty from the install
    EXPECT_EQ(cDIBDirty, 0);
    EXPECT_EQ(FakeClock::now, 1000u); // the first frame after a period switch does not wait
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 0u);
    // The frame was clean, yet the slam still waited one full period: 1000 + 62 = 1062.
    EXPECT_EQ(FakeClock::now, 1062u);
    DIBmarkDirty();
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u);
    EXPECT_EQ(FakeClock::now, 1124u);
    dib_set_audio_hooks(nullptr, nullptr); // no audio in this program
    // Three slams ran, one of them with a clean frame, and each called both hooks once.
    EXPECT_EQ(g_updates, 3);
    EXPECT_EQ(g_polls, 3);
}

TEST_F(FrameLayer, PeriodRunsFromTheEndOfOneWaitToTheEndOfTheNext) {
    DIBslamReal();
    FakeClock::now += 20; // the game's own work
    // The first slam ended at 1000, so the deadline is 1062. After 20 ms of work the clock reads
    // 1020 and only 42 ms are slept.
    DIBslamReal();
    EXPECT_EQ(FakeClock::now, 1062u);
    FakeClock::now += 100; // a frame longer than the period is not made up for
    // The deadline was 1124 but the clock already reads 1162, so there is no wait. The next period
    // counts from 1162 and ends at 1224, not at 1186 as a fixed grid would give.
    DIBslamReal();
    EXPECT_EQ(FakeClock::now, 1162u);
    DIBslamReal();
    EXPECT_EQ(FakeClock::now, 1224u);

    // A change of period drops the old deadline, so the next slam returns at once and the one
    // after it waits the new 50 ms.
    SetFlightFramePeriod();
    EXPECT_EQ(nFrameMilliseconds.load(), 50);
    const uint32_t start = FakeClock::now;
    DIBslamReal();
    EXPECT_EQ(FakeClock::now, start);
    DIBslamReal();
    EXPECT_EQ(FakeClock::now, start + 50);
    SetDefaultFramePeriod();
    EXPECT_EQ(nFrameMilliseconds.load(), 62);
    // The switch back drops the deadline as well, so the clock stays where the last flight frame
    // left it.
    DIBslamReal();
    EXPECT_EQ(FakeClock::now, start + 50);
}

// A deadline past the 32-bit clock's wrap is still waited for, and one just behind it is not.
TEST_F(FrameLayer, WaitHoldsAcrossTheClockWrap) {
    // The first and last starts wrap past zero within one period: 0xFFFFFFF0 + 62 gives 46. The
    // middle one crosses 0x80000000, where a signed reading of the time changes sign.
    for (const uint32_t start : {0xFFFFFFF0u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
        FakeClock::Reset(start);
        // Clears the deadline left by the previous start value, which means nothing on the reset
        // clock.
        SetDefaultFramePeriod();
        DIBslamReal(); // no deadline yet
        EXPECT_EQ(FakeClock::now, start);
        DIBslamReal();
        EXPECT_EQ(FakeClock::now, start + 62u) << start;
        EXPECT_EQ(FakeClock::sleeps, 1u) << start;
        // The deadline is start + 124 and the clock reads start + 162, so it lies 38 ms behind
        // even where the raw numbers have wrapped.
        FakeClock::now += 100; // past the deadline: no wait
        DIBslamReal();
        EXPECT_EQ(FakeClock::now, start + 162u) << start;
    }
}

TEST_F(FrameLayer, WaitSleepsOnceToTheDeadline) {
    DIBslamReal();
    // Resetting to the current time clears the sleep counters without moving the clock, so the
    // deadline from the first slam still holds.
    FakeClock::Reset(FakeClock::now);
    DIBslamReal();
    EXPECT_EQ(FakeClock::zero_sleeps, 0u);
    EXPECT_EQ(FakeClock::longest_sleep, 62u);
    EXPECT_EQ(FakeClock::sleeps, 1u);
}

TEST_F(FrameLayer, RealWaitLeavesTheCoreFree) {
    dib_set_clock(nullptr, nullptr);
    // This slam has no deadline yet; it only sets the start of the first measured period.
    DIBslamReal();
    const auto wall_start = std::chrono::steady_clock::now();
    timespec cpu_start, cpu_end;
    // Processor time is read for this thread alone, so work on other threads does not count
    // against the wait.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_start);
    for (int i = 0; i < 3; ++i)
        DIBslamReal();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_end);
    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start)
            .count();
    const double cpu_ms =
        (cpu_end.tv_sec - cpu_start.tv_sec) * 1e3 + (cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e6;
    // Three periods take 186 ms. The lower bound allows 2 ms for rounding, and the upper one
    // leaves 150 ms for a busy machine.
    EXPECT_GE(wall_ms, 3 * 62 - 2);
    EXPECT_LT(wall_ms, 3 * 62 + 150);
    EXPECT_LT(cpu_ms, wall_ms / 2) << "the wait spins";
}

// The sample pointer drawn on the screen viewport.
class PointerOnScreen : public FrameLayer {
  protected:
    // Puts the sample pointer at 100, 80 over a background whose pixels run from 0 to 6. The final
    // assertion makes sure the pointer really is drawn on the frame buffer, since the tests below
    // would prove nothing otherwise.
    void SetUp() override {
        FrameLayer::SetUp();
        alloc_screen(&dibViewport);
        const Bytes art = SamplePointerShape();
        block_ = AllocMem(uint32_t(art.size()), MEM_TAGGED);
        ASSERT_NE(block_, nullptr);
        std::memcpy(block_, art.data(), art.size());
        SetMouseShape(static_cast<const Shape*>(block_), 0);
        mouseCursor.viewport = &dibViewport;
        mouseCursor.x = 100;
        mouseCursor.y = 80;
        nMouseVisible = 1;
        for (int i = 0; i < FRAME_SIZE_BYTES; ++i)
            DIBgetBits()[i] = uint8_t(i % 7);
        ASSERT_TRUE(PointerDrawsOnFrameBuffer());
    }
    // The pointer is hidden, detached and given no shape before the block that held its shape is
    // freed.
    void TearDown() override {
        nMouseVisible = 0;
        mouseCursor.viewport = nullptr;
        SetMouseShape(nullptr, 0);
        FreeMem(block_);
        FrameLayer::TearDown();
    }
    void* block_ = nullptr;
};

TEST_F(PointerOnScreen, WaitRedrawsThePointerOnlyWhenItOrWhatIsUnderItChanged) {
    // Writing to the frame buffer directly does not mark it dirty, so the fill in SetUp and the
    // pixel writes below cause a present only through what the pointer covers.
    const std::vector<uint8_t> before(DIBgetBits(), DIBgetBits() + FRAME_SIZE_BYTES);
    DIBmarkDirty();
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u); // the frame with the pointer
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 0u); // 62 ms of waiting: nothing to redraw
    EXPECT_EQ(std::vector<uint8_t>(DIBgetBits(), DIBgetBits() + FRAME_SIZE_BYTES), before)
        << "the frame keeps the pointer";

    // Moving the pointer is enough for one present, even though the frame itself is clean.
    mouseCursor.x = 130;
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u);
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 0u);

    // Column 131 of row 80 is one pixel right of the pointer's new position at 130, 80.
    DIBgetBits()[80 * 320 + 131] = 200; // under the pointer, drawn without marking the frame
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u);
    DIBgetBits()[10 * 320 + 10] = 200; // far from it
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 0u);

    // That present left the window without a pointer, so the next slam has to present again to
    // bring it back.
    DIBramPalette(); // a present without the pointer
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u);

    // Hiding the pointer causes no present by itself; the next dirty frame is shown as usual.
    nMouseVisible = 0;
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 0u);
    DIBmarkDirty();
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 1u);
    EXPECT_EQ(PresentsIn([] { DIBslamReal(); }), 0u);
}

TEST_F(PointerOnScreen, WindowShowsThePointerWhileTheFrameDoesNot) {
    // Entries are stored as blue, green, red and flag. Giving entry n the red value n makes every
    // index visible in the window, while the installed palette would show only black.
    DIBpalette[4 * 255 + 0] = 255; // make every colour distinct from the frame's 0..6
    for (int n = 0; n < 256; ++n)
        DIBpalette[4 * n + 2] = uint8_t(n);
    DIBmarkDirty();
    DIBslamReal();
    int w, h;
    const std::vector<uint32_t> shown = ReadRendererOutput(window_->get(), &w, &h);
    ASSERT_EQ(w, 320);
    // The letterbox of 320 x 240 is the whole window; rows are 1.2 window rows.
    int differ = 0;
    // The box surrounds the pointer at 100, 80. Frame row y is read from window row y * 240 / 200,
    // so row 70 comes from row 84. A pixel without the pointer shows its own index as red.
    for (int y = 70; y < 100; ++y)
        for (int x = 90; x < 120; ++x) {
            const uint8_t index = DIBgetBits()[y * 320 + x];
            differ +=
                shown[size_t(y * 240 / 200) * 320 + x] != (0xFF000000u | uint32_t(index) << 16);
        }
    EXPECT_GT(differ, 0) << "no pointer on screen";
}

TEST_F(FrameLayer, UpdatePresentsOnlyRectanglesThatMeetTheScreen) {
    // The edges are inclusive: 319, 199 to 319, 199 is a single pixel and presents. A rectangle
    // partly off the screen still presents, but one wholly outside it, or with its right or bottom
    // edge before the opposite one, does not.
    const struct {
        int l, t, r, b;
        uint32_t presents;
    } cases[] = {{-5, -5, 3, 3, 1},       {320, 0, 400, 10, 0}, {0, 200, 10, 300, 0},
                 {10, 10, 5, 20, 0},      {0, 0, 319, 199, 1},  {-10, 0, -1, 5, 0},
                 {300, 190, 900, 900, 1}, {0, -10, 10, -1, 0},  {5, -3, 4, 2, 0},
                 {319, 199, 319, 199, 1}, {0, 10, 10, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PresentsIn([&] { DIBupdate(c.l, c.t, c.r, c.b); }), c.presents)
            << c.l << "," << c.t << "," << c.r << "," << c.b;
}

TEST_F(FrameLayer, PaletteEntriesAndTheSavedPalette) {
    // The palette keeps only the low byte, so 0x112 becomes 0x12, while the saved table keeps the
    // full value. Entry 7 starts at byte 28, blue first.
    const int16_t colour[3] = {0x112, 0x34, 0x56}; // low bytes taken
    DIBsetPaletteEntry(7, colour);
    EXPECT_EQ(DIBpalette[28], 0x56);
    EXPECT_EQ(DIBpalette[29], 0x34);
    EXPECT_EQ(DIBpalette[30], 0x12);
    EXPECT_EQ(DIBpalette[31], PALETTE_FLAG_SINGLE);
    EXPECT_EQ(asSavedPalette[7][0], 0x112);
    int16_t got[3];
    GetPaletteColor(7, got);
    EXPECT_EQ(got[0], 0x12);
    EXPECT_EQ(got[1], 0x34);
    EXPECT_EQ(got[2], 0x56);

    // A whole-palette load leaves the saved palette alone.
    uint8_t rgb[768];
    for (int i = 0; i < 768; ++i)
        rgb[i] = uint8_t(i);
    EXPECT_EQ(PresentsIn([&] { DIBsetPaletteRGB(rgb); }), 1u);
    EXPECT_EQ(DIBpalette[4 * 9 + 2], 27);
    EXPECT_EQ(DIBpalette[4 * 9 + 3], PALETTE_FLAG_WHOLE);
    EXPECT_EQ(asSavedPalette[7][0], 0x112);

    // SetPaletteColor with the colour the entry has changes nothing, not even the saved table.
    const int16_t same[3] = {27, 28, 29};
    // 99 is not the entry's red value, so any write to the saved table would replace it.
    asSavedPalette[9][0] = 99;
    SetPaletteColor(9, same);
    EXPECT_EQ(DIBpalette[4 * 9 + 3], PALETTE_FLAG_WHOLE);
    EXPECT_EQ(asSavedPalette[9][0], 99);
    // With another colour it changes the saved table too, so a restore keeps it.
    SavePalette();
    const int16_t other[3] = {200, 100, 50};
    SetPaletteColor(9, other);
    EXPECT_EQ(asSavedPalette[9][0], 200);
    // Loading the whole palette puts 27 back as the red of entry 9, so the 200 read after the
    // restore can only have come from the saved table.
    DIBsetPaletteRGB(rgb);
    RestorePalette();
    GetPaletteColor(9, got);
    EXPECT_EQ(got[0], 200);
    EXPECT_EQ(got[2], 50);
    GetPaletteColor(10, got);
    EXPECT_EQ(got[0], 30);

    // Entries out of range are ignored.
    DIBsetPaletteEntry(256, colour);
    DIBsetPaletteEntry(-1, colour);
    // The -7 values show that a read past the last entry leaves the caller's array as it was.
    int16_t untouched[3] = {-7, -7, -7};
    GetPaletteColor(300, untouched);
    EXPECT_EQ(untouched[0], -7);
}

TEST_F(FrameLayer, PaletteFileLoadsFromByte48) {
    TempDir dir;
    PaletteRgb palette;
    for (int n = 0; n < 256; ++n)
        palette.set(n, uint8_t(n), uint8_t(n ^ 0x55), uint8_t(255 - n));
    const Bytes bytes = palette_file_bytes(palette);
    // 48 bytes come before the 256 colours of three bytes each; reading from any other offset
    // would shift the colours checked below.
    ASSERT_EQ(bytes.size(), 48u + 768u);
    ASSERT_TRUE(WriteFile(dir / "GAME.PAL", std::string(bytes.begin(), bytes.end())));
    // The resolver finds the file whatever the case the game asks with.
    EXPECT_EQ(LoadPaletteFile((dir / "game.pal").c_str()), 1);
    int16_t got[3];
    GetPaletteColor(200, got);
    EXPECT_EQ(got[0], 200);
    EXPECT_EQ(got[1], 200 ^ 0x55);
    EXPECT_EQ(got[2], 55);

    // A missing file and an overlong path both return 0 and leave the palette as it was.
    const std::vector<uint8_t> before(DIBpalette, DIBpalette + PALETTE_BYTES);
    EXPECT_EQ(LoadPaletteFile((dir / "missing.pal").c_str()), 0);
    EXPECT_EQ(LoadPaletteFile(std::string(4096, 'a').c_str()), 0);
    EXPECT_EQ(std::vector<uint8_t>(DIBpalette, DIBpalette + PALETTE_BYTES), before);
}

TEST_F(FrameLayer, ListNonBlackColorsInAscendingOrder) {
    // Three entries get one non-zero channel each, so a check that skipped blue, green or red
    // would miss one of them.
    std::memset(DIBpalette, 0, PALETTE_BYTES);
    DIBpalette[4 * 3 + 0] = 1;   // blue
    DIBpalette[4 * 200 + 2] = 9; // red
    DIBpalette[4 * 255 + 1] = 1; // green
    DIBpalette[4 * 5 + 3] = 4;   // the flag byte alone is no colour
    uint8_t out[256] = {};
    ASSERT_EQ(ListNonBlackColors(nullptr, out, 256), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(ListNonBlackColors(nullptr, out, 100), 1); // only the entries its array holds
    EXPECT_EQ(ListNonBlackColors(nullptr, out, 0), 0);
}

// Counts the calls that report a step; the last call, which returns zero, is not counted. The
// limit of 1000 stops a fade that never settles from hanging the test.
int FadeSteps(std::vector<int16_t>* values, const std::vector<int16_t>& targets) {
    int steps = 0;
    while (FadeColorsStep(values->data(), targets.data(), int(values->size())) && steps < 1000)
        ++steps;
    return steps;
}

using FadeColorsStep = GameStateTest;

TEST_F(FadeColorsStep, MovesInFoursSpreadEvenlyOverDmaxOverFourSteps) {
    // The number of steps is the largest distance divided by 4, rounded down: 255 / 4 = 63 steps
    // move the first value by 252 and leave 3. Smaller distances share the same steps and may end
    // one move short, as the 100 that stops at 4 does. A largest distance below 4 gives no step at
    // all.
    const struct {
        std::vector<int16_t> from, to, end;
        int steps;
    } cases[] = {
        {{255, 3, 100}, {0, 0, 0}, {3, 3, 4}, 63},
        {{8, 4}, {0, 0}, {0, 0}, 2},
        {{0, 0, 0}, {40, 20, 0}, {40, 20, 0}, 10},
        {{5, 5}, {5, 5}, {5, 5}, 0},
        {{3, 1}, {0, 0}, {3, 1}, 0},
        {{}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> values = c.from;
        EXPECT_EQ(FadeSteps(&values, c.to), c.steps);
        EXPECT_EQ(values, c.end);
    }
    // The fade has to run until it returns zero, because the check is that the guarded memory
    // count is then back where it began.
    const size_t before = size_t(nGuardedCurrent);
    std::vector<int16_t> values = {100};
    FadeSteps(&values, {0});
    EXPECT_EQ(size_t(nGuardedCurrent), before) << "scratch blocks freed when a fade ends";
}

TEST_F(FrameLayer, FadeToBlackPresentsEachStepAndLeavesThePaletteFaded) {
    uint8_t rgb[768] = {};
    // Entry 4 has the largest distance to black and so sets the length of the fade; entry 9 checks
    // that green and blue fade along with it.
    rgb[3 * 4 + 0] = 200;
    rgb[3 * 9 + 1] = 40;
    rgb[3 * 9 + 2] = 12;
    DIBsetPaletteRGB(rgb);
    FadePictureToColor(&dibViewport, 0); // 200 / 4 = 50 steps, then the final present
    int16_t got[3];
    GetPaletteColor(4, got);
    EXPECT_LE(got[0], 4);
    GetPaletteColor(9, got);
    EXPECT_LE(got[1], 4);
    EXPECT_LE(got[2], 12);

    // The first fade left the palette faded, so the colours are loaded again before the presents
    // are counted.
    DIBsetPaletteRGB(rgb);
    EXPECT_EQ(PresentsIn([] { FadePictureToColor(&dibViewport, 0); }), 50u + 1u);
    // With the mode at -1 the fade presents nothing.
    display_mode = -1;
    DIBsetPaletteRGB(rgb);
    EXPECT_EQ(PresentsIn([] { FadePictureToColor(&dibViewport, 0); }), 0u);
}

TEST_F(FrameLayer, FadeInShowsTheNewPictureInOneColourThenFadesItsColoursIn) {
    alloc_screen(&dibViewport);
    // The source has its own pixels, separate from the screen's. They are filled with eight bands
    // 40 pixels wide, in colours 1 to 8 from left to right.
    Viewport source = {};
    SetViewportClip(&source, 0, 0, 319, 199);
    ASSERT_EQ(alloc_viewport(&source, -1, 0), 1);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            PlotPixel(&source, x, y, (x / 40) + 1);
    uint8_t rgb[768] = {};
    for (int n = 1; n <= 8; ++n)
        rgb[3 * n] = uint8_t(n * 30); // reds 30..240
    rgb[3 * 9 + 2] = 77;              // the start colour, blue
    DIBsetPaletteRGB(rgb);
    // This pixel picks the single colour the picture starts in: index 9, whose only channel is
    // blue 77.
    DIBgetBits()[0] = 9; // the destination's top-left pixel

    // Steps: the largest distance is 240 - 0 in red or 77 in blue: 240 / 4 = 60.
    const uint32_t presents = PresentsIn([&] { FadeInViewport(&source, &dibViewport); });
    // The 60 fade steps come with three further presents around them.
    EXPECT_EQ(presents, 1u + 1u + 60u + 1u);
    // The picture is copied whole, including the top-left pixel that held 9.
    for (int i = 0; i < FRAME_SIZE_BYTES; ++i)
        ASSERT_EQ(DIBgetBits()[i], (i % 320) / 40 + 1) << i;
    for (int n = 1; n <= 8; ++n) {
        int16_t got[3];
        GetPaletteColor(n, got);
        // Moves of four rarely land exactly on the target: seven of them bring red from 0 to 28,
        // not 30. A value may also end a move short, so a small difference is accepted.
        EXPECT_LE(std::abs(got[0] - n * 30), 6) << n;
        EXPECT_LE(got[2], 6) << n;
    }

    // Outside the 256-colour mode the picture is copied and presented, without a fade.
    display_mode = 13;
    // Clearing a pixel of the first band shows that the copy really ran, because it must become 1
    // again.
    DIBgetBits()[5] = 0;
    EXPECT_EQ(PresentsIn([&] { FadeInViewport(&source, &dibViewport); }), 1u);
    EXPECT_EQ(DIBgetBits()[5], 1);
    display_mode = DISPLAY_MODE_VGA;
    free_viewport(&source);
}

TEST_F(FrameLayer, DisplayModeReadsMinusOneAsVga) {
    display_mode = -1;
    EXPECT_EQ(GetDisplayMode(), 19);
    display_mode = 13;
    EXPECT_EQ(GetDisplayMode(), 13);
}

TEST_F(FrameLayer, FlightRateCapStaysWithinItsRange) {
    SetFlightFramePeriod();
    // The argument is a change to the cap, which is then held between 8 and 32. The period is 1000
    // divided by the cap, rounded down: 1000 / 32 gives 31 ms and 1000 / 8 gives 125 ms.
    AdjustFlightMaxFps(100.0f);
    EXPECT_EQ(fFlightMaxFps, 32.0f);
    EXPECT_EQ(nFrameMilliseconds.load(), 31);
    AdjustFlightMaxFps(-100.0f);
    EXPECT_EQ(fFlightMaxFps, 8.0f);
    EXPECT_EQ(nFrameMilliseconds.load(), 125);
    SetDefaultFramePeriod();
    AdjustFlightMaxFps(12.0f);
    EXPECT_EQ(nFrameMilliseconds.load(), 62); // not in flight: the period stays
    // The cap is a global that the fixture does not reset, so the default is put back here for
    // later tests.
    fFlightMaxFps = FLIGHT_MAX_FPS_DEFAULT;
}

// ----------------------------------------------------------------------------------------------
// Fatal paths

class FrameLayerDeathTest : public FrameLayer {
  protected:
    // In the threadsafe style the child process runs the test again from its start instead of
    // carrying on from a fork, which matters once SDL may have started threads.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FrameLayer::SetUp();
    }
};

TEST_F(FrameLayerDeathTest, PresentFailuresEndTheProgramWithTheErrorBox) {
    const struct {
        const char* name;
        void (*run)();
    } cases[] = {
        {"DIBupdate", [] { DIBupdate(0, 0, 10, 10); }},
        {"DIBslamReal",
         [] {
             // A slam presents only a dirty frame, so without this mark it could return without
             // ever reaching the failing present.
             DIBmarkDirty();
             DIBslamReal();
         }},
        {"DIBramPalette", [] { DIBramPalette(); }},
    };
    for (const auto& c : cases) {
        // The shutdown happens in the child only, so the parent's presenter stays up for the next
        // case. The pattern checks that the error text names the call that failed.
        EXPECT_EXIT(
            {
                present_shutdown(); // the next present fails
                c.run();
            },
            testing::ExitedWithCode(EXIT_STATUS_FATAL), std::string("ERROR: ") + c.name + " - \\(")
            << c.name;
    }
    // Checks the error box's title apart from its message, since each expectation matches one
    // pattern against the child's error output.
    EXPECT_EXIT(
        {
            present_shutdown();
            DIBupdate(0, 0, 10, 10);
        },
        testing::ExitedWithCode(EXIT_STATUS_FATAL), "SDL Video Error");
}

TEST_F(FrameLayerDeathTest, DisplayModeFatalLogsAndExitsAsAFailure) {
    EXPECT_EXIT(DisplayModeFatal("not MCGA"), testing::ExitedWithCode(EXIT_STATUS_FATAL),
                "display_mode == 'not MCGA'");
}

} // namespace
