/*
 * Checks the bitmap dumps at two levels: the bytes of the files, and the settings and clock that
 * decide when one is written. The file tests write a bitmap and read it back with the test reader,
 * which is itself tried on damaged input. The settings tests share a fixture with a fake clock:
 * they set environment variables, call dump_reset so that these take effect, then move the clock
 * and look at the log, the return values or the folder. Frame dumps and output dumps keep separate
 * schedules, and file numbers start again at 0000 after a reset. The last test runs the real
 * presenter on a hidden window.
 */
#include "platform/dumps.h"

#include "platform/dib.h"
#include "platform/presenter.h"
#include "tests/platform/frame_test_support.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bmp8 = GameStateTest;

TEST_F(Bmp8, A320x200FrameIsTheExactFile) {
    TempDir dir;
    const std::vector<uint8_t> frame = TestFrame(9);
    const std::vector<uint8_t> palette = TestPalette();
    const std::string path = dir / "frame.bmp";
    ASSERT_EQ(dump_write_bmp8(path.c_str(), frame.data(), palette.data(), 320, 200), 1);
    // 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes and 320 * 200
    // pixels: 14 + 40 + 1024 + 64000 = 65078. The pixels therefore start at 1078.
    EXPECT_EQ(std::filesystem::file_size(path), 65078u);

    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(path, &image, &error)) << error;
    EXPECT_EQ(image.file_size, 65078u);
    EXPECT_EQ(image.pixel_offset, 1078u);
    EXPECT_EQ(image.header_size, 40u);
    EXPECT_EQ(image.stored_height, 200); // bottom-up
    EXPECT_EQ(image.bits_per_pixel, 8);
    EXPECT_EQ(image.image_size, 64000u);
    EXPECT_EQ(image.colours_used, 256u);
    EXPECT_EQ(image.palette, palette);
    EXPECT_EQ(image.indices, frame);
    // The last row is stored first.
    const std::string bytes = ReadFile(path);
    // Reading the raw byte checks the row order without relying on the reader, which has already
    // turned the rows the right way up.
    EXPECT_EQ(uint8_t(bytes[1078]), frame[199 * 320]);
}

TEST_F(Bmp8, RowsOfOddWidthsArePaddedToFourBytes) {
    TempDir dir;
    const std::vector<uint8_t> palette = TestPalette();
    // The sizes are 1078 plus the height times the width rounded up to 4: 3 x 2 takes 2 rows of 4
    // bytes, 5 x 3 takes 3 rows of 8, and 1 x 1 still takes 4.
    const struct {
        int w, h;
        uintmax_t size;
    } cases[] = {{3, 2, 1078 + 8}, {5, 3, 1078 + 24}, {4, 1, 1078 + 4}, {1, 1, 1078 + 4}};
    for (const auto& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.w * c.h));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 37 + 1);
        const std::string path = dir / ("odd" + std::to_string(c.w) + ".bmp");
        ASSERT_EQ(dump_write_bmp8(path.c_str(), pixels.data(), palette.data(), c.w, c.h), 1);
        EXPECT_EQ(std::filesystem::file_size(path), c.size);
        BmpImage image;
        std::string error;
        ASSERT_TRUE(ReadBmpFile(path, &image, &error)) << error;
        EXPECT_EQ(image.width, c.w);
        EXPECT_EQ(image.indices, pixels);
    }
}

// Each refusal returns 0. Null pixels and a zero width must be caught before the file is opened,
// since no empty file may be left at the path.
TEST_F(Bmp8, UnwritableOrEmptyInputsAreSkipped) {
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(1);
    EXPECT_EQ(dump_write_bmp8("/nonexistent-folder/x.bmp", frame.data(), palette.data(), 320, 200),
              0);
    TempDir dir;
    const std::string path = dir / "none.bmp";
    EXPECT_EQ(dump_write_bmp8(path.c_str(), nullptr, palette.data(), 320, 200), 0);
    EXPECT_EQ(dump_write_bmp8(path.c_str(), frame.data(), palette.data(), 0, 200), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

using BmpReader = GameStateTest;

TEST_F(BmpReader, RefusesDamagedFiles) {
    TempDir dir;
    const std::vector<uint8_t> palette = TestPalette();
    const std::vector<uint8_t> frame = TestFrame(1);
    const std::string path = dir / "f.bmp";
    ASSERT_EQ(dump_write_bmp8(path.c_str(), frame.data(), palette.data(), 320, 200), 1);
    const std::string good = ReadFile(path);
    // Takes the bytes by value and reports only whether they parse, so each case below can damage
    // its own copy of the good file.
    const auto parse = [](std::string bytes) {
        BmpImage image;
        std::string error;
        return ParseBmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image,
                        &error);
    };
    EXPECT_TRUE(parse(good));
    EXPECT_FALSE(parse(good.substr(0, good.size() - 1))); // short
    std::string bad = good;
    bad[0] = 'X';
    EXPECT_FALSE(parse(bad));
    bad = good;
    // The depth field lies 14 bytes into the info header, which itself follows 14 bytes of file
    // header.
    bad[28] = 16; // a depth the reader does not know
    EXPECT_FALSE(parse(bad));
    bad = good;
    // 64000 is 0xFA00, so its lowest byte is 0 and writing 1 there claims 64001 bytes. The reader
    // has to compare the field with the real pixel size to notice.
    bad[34] = 1; // image size field
    EXPECT_FALSE(parse(bad));
    // 20 bytes end inside the info header, so the reader must check the length before it reads the
    // later fields.
    EXPECT_FALSE(parse(good.substr(0, 20)));
}

// ----------------------------------------------------------------------------------------------
// Settings and timing

class DumpSettings : public GameStateTest {
  protected:
    // The variables are cleared first so that settings from the caller's shell can't leak in. The
    // reset comes last because it has to see both the cleared variables and the fake clock.
    void SetUp() override {
        GameStateTest::SetUp();
        for (const char* name : {"SR1_PRISM_DUMP_DIR", "SR1_PRISM_DUMP_MS", "SR1_PRISM_DUMP_BURST",
                                 "SR1_PRISM_DUMP_KINDS", "SR1_PRISM_DUMP_OUT_STEP"})
            unsetenv(name);
        FakeClock::Reset(0);
        dump_set_clock(FakeClock::Now);
        dump_reset();
    }
    // Undoes SetUp before the base class finishes: the variables go, the fake clock is taken out,
    // and the reset drops the state that the test built up.
    void TearDown() override {
        for (const char* name : {"SR1_PRISM_DUMP_DIR", "SR1_PRISM_DUMP_MS", "SR1_PRISM_DUMP_BURST",
                                 "SR1_PRISM_DUMP_KINDS", "SR1_PRISM_DUMP_OUT_STEP"})
            unsetenv(name);
        dump_set_clock(nullptr);
        dump_reset();
        GameStateTest::TearDown();
    }
    // Sets one variable and resets the dump state, as a changed variable needs a reset to count.
    // Tests with several settings call setenv for the others first and Use for the last. The reset
    // also restarts file numbers, present counts and schedules.
    void Use(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        dump_reset();
    }
    int Files() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            (void)entry;
            ++n;
        }
        return n;
    }
    // Presents a frame to the dump hook at `now` and returns what was logged.
    std::string FrameAt(uint32_t now) {
        // The clock has to move before the hook runs, because the hook takes the time from it both
        // for its decision and for the logged line.
        FakeClock::now = now;
        testing::internal::CaptureStderr();
        dump_frame_if_due(frame_.data(), palette_.data(), 320, 200);
        return testing::internal::GetCapturedStderr();
    }
    TempDir dir_;
    std::vector<uint8_t> frame_ = TestFrame(6);
    std::vector<uint8_t> palette_ = TestPalette();
};

TEST_F(DumpSettings, OffWithoutAFolder) {
    EXPECT_EQ(dump_enabled(), 0);
    EXPECT_EQ(dump_frame_due(), 0);
    EXPECT_EQ(FrameAt(0), "");
    Use("SR1_PRISM_DUMP_DIR", "");
    EXPECT_EQ(dump_enabled(), 0);
    // A folder name of 1024 characters leaves dumping off, just as an empty one does.
    Use("SR1_PRISM_DUMP_DIR", std::string(1024, 'd'));
    EXPECT_EQ(dump_enabled(), 0);
    Use("SR1_PRISM_DUMP_DIR", dir_.path());
    EXPECT_EQ(dump_enabled(), 1);
    // Switching dumps on writes nothing by itself; a file needs a present.
    EXPECT_EQ(Files(), 0);
}

// With no interval set, 2000 ms pass between dumps, counted from the last dump and not from zero:
// the first is at 10, so 2009 is too early and 2010 is due. Presents that write nothing still
// count, which is why the second line says 4 presents.
TEST_F(DumpSettings, FrameDumpsOnTheFirstPresentThenEveryInterval) {
    Use("SR1_PRISM_DUMP_DIR", dir_.path());
    const std::string first = FrameAt(10);
    EXPECT_EQ(first, "frame dump " + dir_.path() + "/frame-0000.bmp at 10 ms after 1 presents\n");
    EXPECT_EQ(FrameAt(11), "");
    EXPECT_EQ(FrameAt(2009), "");
    EXPECT_EQ(FrameAt(2010),
              "frame dump " + dir_.path() + "/frame-0001.bmp at 2010 ms after 4 presents\n");
    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(dir_ / "frame-0001.bmp", &image, &error)) << error;
    EXPECT_EQ(image.indices, frame_);
    EXPECT_EQ(image.palette, palette_);
    // No pixels or no palette: not a present.
    dump_frame_if_due(nullptr, palette_.data(), 320, 200);
    EXPECT_EQ(Files(), 2);
}

// 500 is taken as given, while zero, a negative number and text all fall back to 2000 ms.
TEST_F(DumpSettings, IntervalTakesOnlyPositiveValues) {
    const struct {
        const char* value;
        uint32_t second_at;
    } cases[] = {{"500", 500}, {"0", 2000}, {"-5", 2000}, {"x", 2000}};
    for (const auto& c : cases) {
        setenv("SR1_PRISM_DUMP_DIR", dir_.path().c_str(), 1);
        Use("SR1_PRISM_DUMP_MS", c.value);
        FakeClock::now = 0;
        // Asking is not a plain query: an answer of 1 also starts the next interval, so the call
        // at second_at - 1 gets 0.
        EXPECT_EQ(dump_frame_due(), 1) << c.value;
        FakeClock::now = c.second_at - 1;
        EXPECT_EQ(dump_frame_due(), 0) << c.value;
        FakeClock::now = c.second_at;
        EXPECT_EQ(dump_frame_due(), 1) << c.value;
    }
}

// An unset variable picks both kinds but an empty one picks neither, so the null and "" cases must
// stay apart. An unknown name draws a warning and is skipped, and the rest of the list still
// counts.
TEST_F(DumpSettings, KindsPickTheFramesOrTheOutputs) {
    const struct {
        const char* kinds; // null: unset
        bool frame, output;
        const char* warning;
    } cases[] = {
        {nullptr, true, true, ""},
        {"frame", true, false, ""},
        {"out", false, true, ""},
        {"out,frame", true, true, ""},
        {"", false, false, ""},
        {"frames,out", false, true, "SR1_PRISM_DUMP_KINDS: unknown kind \"frames\" (frame, out)\n"},
    };
    for (const auto& c : cases) {
        const std::string label = c.kinds ? c.kinds : "(unset)";
        setenv("SR1_PRISM_DUMP_DIR", dir_.path().c_str(), 1);
        if (c.kinds)
            setenv("SR1_PRISM_DUMP_KINDS", c.kinds, 1);
        else
            unsetenv("SR1_PRISM_DUMP_KINDS");
        // Reset directly here, since Use can set a variable but not unset it.
        dump_reset();
        const std::string log = FrameAt(0);
        const std::string frame_line =
            "frame dump " + dir_.path() + "/frame-0000.bmp at 0 ms after 1 presents\n";
        // The warning is expected inside the log of the first present, so it has to come from that
        // call and not from the reset above.
        EXPECT_EQ(log, c.warning + (c.frame ? frame_line : std::string())) << label;
        // The frame was already handled at this same time, yet the output is still due: the two
        // kinds don't use up each other's turn.
        EXPECT_EQ(dump_frame_due(), c.output ? 1 : 0) << label;
        // An output that is not wanted is not written even when handed over.
        testing::internal::CaptureStderr();
        const std::vector<uint32_t> pixels(4, 0xFF000000u);
        dump_save_output_bmp(pixels.data(), 2, 2, 8);
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("output dump ") != std::string::npos,
                  c.output)
            << label;
        // The folder is emptied for the next case, whose numbering starts at 0000 again.
        std::filesystem::remove_all(dir_.path());
        std::filesystem::create_directory(dir_.path());
    }
}

// An output dump is the file SDL_SaveBMP makes of the same pixels (readers of the dumps outside
// the tests know that file), the rows' padding in memory left out.
TEST_F(DumpSettings, AnOutputDumpIsTheFileSdlWritesOfItsPixels) {
    Use("SR1_PRISM_DUMP_DIR", dir_.path());
    // A row of 16 bytes holds 4 pixels, of which 3 are shown, so one pixel per row is padding.
    const int width = 3, height = 2, pitch_bytes = 16;
    std::vector<uint32_t> pixels(size_t(pitch_bytes / 4 * height));
    // The padding pixels get values too, so copying them would change the file. Alpha varies as
    // well: pixel 0 is 0x80402010, and pixel 1 is cut to 32 bits as 0x00804021.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(0x80402010u * (i + 1) + i);
    testing::internal::CaptureStderr();
    dump_save_output_bmp(pixels.data(), width, height, pitch_bytes);
    testing::internal::GetCapturedStderr();
    // The surface points at the vector's memory and doesn't copy it, so pixels must outlive it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), width, height, 32, pitch_bytes, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    const std::string sdl_path = dir_ / "sdl.bmp";
    ASSERT_EQ(SDL_SaveBMP(surface, sdl_path.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(surface);
    const std::string ours = ReadFile(dir_ / "out-0000.bmp");
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, ReadFile(sdl_path));
}

// SR1_PRISM_DUMP_OUT_STEP keeps the top left pixel of each step square; a step outside 1..16 or
// no number at all keeps every pixel.
TEST_F(DumpSettings, AnOutputStepKeepsOnePixelOfEachSquare) {
    const int width = 7, height = 4, pitch_bytes = 32; // a padded row, a width no step divides
    std::vector<uint32_t> pixels(size_t(pitch_bytes / 4 * height));
    // Each pixel carries its own index in its low bits, so a pixel taken from the wrong place
    // can't match by chance.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | uint32_t(i);
    auto at = [&](int x, int y) { return pixels[size_t(y * pitch_bytes / 4 + x)]; };
    struct Case {
        const char* step;
        // Squares that don't fit whole are dropped: step 3 on 7 x 4 gives 7 / 3 = 2 by 4 / 3 = 1.
        int width, height;
    } cases[] = {{"3", 2, 1}, {"2", 3, 2}, {"1", 7, 4}, {"0", 7, 4}, {"17", 7, 4}, {"x", 7, 4}};
    for (const Case& c : cases) {
        Use("SR1_PRISM_DUMP_DIR", dir_.path());
        Use("SR1_PRISM_DUMP_OUT_STEP", c.step);
        testing::internal::CaptureStderr();
        dump_save_output_bmp(pixels.data(), width, height, pitch_bytes);
        testing::internal::GetCapturedStderr();
        BmpImage image;
        std::string error;
        ASSERT_TRUE(ReadBmpFile(dir_ / "out-0000.bmp", &image, &error)) << c.step << ": " << error;
        ASSERT_EQ(image.width, c.width) << c.step;
        ASSERT_EQ(image.height, c.height) << c.step;
        // Integer division gives the step back from the widths: 7 / 2 = 3, 7 / 3 = 2 and 7 / 7 =
        // 1, the last also for the refused steps.
        const int step = width / c.width;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(image.argb_at(x, y), at(x * step, y * step))
                    << c.step << " " << x << "," << y;
        // Each case writes the same name again, so a leftover could pass for the next case's
        // output.
        std::filesystem::remove(dir_ / "out-0000.bmp");
    }
}

// "5000,3" asks for three dumps in a row from 5000 ms on. They are counted by calls, not by time:
// 5000, 5000 and 5100 use them up and 5200 gets none. The long interval leaves just the regular
// dumps at 0 and 100000.
TEST_F(DumpSettings, BurstAddsConsecutiveOutputDumps) {
    setenv("SR1_PRISM_DUMP_DIR", dir_.path().c_str(), 1);
    setenv("SR1_PRISM_DUMP_MS", "100000", 1);
    Use("SR1_PRISM_DUMP_BURST", "5000,3");
    std::vector<int> due;
    for (uint32_t t : {0u, 4999u, 5000u, 5000u, 5100u, 5200u, 6000u, 100000u})
        due.push_back((FakeClock::now = t, dump_frame_due()));
    EXPECT_EQ(due, (std::vector<int>{1, 0, 1, 1, 1, 0, 0, 1}));

    // A missing count, a count below 1 or a start that is no number drops the whole burst, so 6000
    // ms stays quiet.
    for (const char* bad : {"5000", "5000,0", "5000,-2", "x,3"}) {
        Use("SR1_PRISM_DUMP_BURST", bad);
        FakeClock::now = 0;
        EXPECT_EQ(dump_frame_due(), 1) << bad; // the regular one
        FakeClock::now = 6000;
        EXPECT_EQ(dump_frame_due(), 0) << bad;
    }
}

TEST_F(DumpSettings, TimesCompareAcrossTheCounterWrap) {
    setenv("SR1_PRISM_DUMP_DIR", dir_.path().c_str(), 1);
    setenv("SR1_PRISM_DUMP_MS", "100000", 1);
    // The burst starts 6 ms before the 32-bit counter wraps.
    Use("SR1_PRISM_DUMP_BURST", "4294967290,1");
    std::vector<int> due;
    // 4294967280 lies 10 ms before the burst. Its plain unsigned distance from 1000 is far over
    // the interval, yet 0 is expected: so large a distance has to count as time before the last
    // dump, not after it.
    for (uint32_t t : {1000u, 4294967280u, 4u, 5u})
        due.push_back((FakeClock::now = t, dump_frame_due()));
    // 4 ms after the wrap is 10 ms after the burst's start.
    EXPECT_EQ(due, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(DumpSettings, OutputDumpIsWhatTheWindowShows) {
    setenv("SR1_PRISM_DUMP_DIR", dir_.path().c_str(), 1);
    Use("SR1_PRISM_DUMP_MS", "100000");
    HiddenWindow window(400, 300);
    ASSERT_NE(window.get(), nullptr);
    ASSERT_EQ(present_init(window.get()), 1) << SDL_GetError();
    testing::internal::CaptureStderr();
    const int presented = present_frame(frame_.data(), palette_.data());
    // The capture ends before the first assertion, since a failed ASSERT leaves the test at once
    // and would leave stderr captured.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(presented, 1);
    int w = 0, h = 0;
    // The picture is read back while the presenter is still up.
    const std::vector<uint32_t> shown = ReadRendererOutput(window.get(), &w, &h);
    present_shutdown();
    EXPECT_NE(log.find("output dump " + dir_.path() + "/out-0000.bmp at 0 ms\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("frame dump " + dir_.path() + "/frame-0000.bmp"), std::string::npos) << log;

    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(dir_ / "out-0000.bmp", &image, &error)) << error;
    EXPECT_EQ(image.bits_per_pixel, 32);
    ASSERT_EQ(image.width, 400);
    ASSERT_EQ(image.height, 300);
    EXPECT_EQ(image.argb, shown);
    // The corners of the window show the corners of the frame, 63999 being 320 * 200 - 1, so the
    // picture fills 400 x 300 with no border.
    EXPECT_EQ(image.argb_at(0, 0), PaletteArgb(palette_, frame_[0]));
    EXPECT_EQ(image.argb_at(399, 299), PaletteArgb(palette_, frame_[63999]));

    BmpImage frame;
    ASSERT_TRUE(ReadBmpFile(dir_ / "frame-0000.bmp", &frame, &error)) << error;
    EXPECT_EQ(frame.indices, frame_);
}

} // namespace
