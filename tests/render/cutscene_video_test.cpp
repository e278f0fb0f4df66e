// The MP4 decoder over the test movies, whose frames name their own index.
#include "render/cutscene_video.h"
#include "tests/render/movie_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int ShownFrame(const CutsceneVideo* video) {
    int w = 0, h = 0;
    const uint8_t* pixels = cutscene_video_pixels(video, &w, &h);
    // The centre and the last row's first pixel: both come from the aperture.
    const int centre = FrameOf(pixels + (size_t(h / 2) * w + w / 2) * 4);
    const int corner = FrameOf(pixels + size_t(h - 1) * w * 4);
    return centre == corner ? centre : -2;
}

TEST(CutsceneVideoArithmetic, ApertureCropsTheCodedFrame) {
    struct Case {
        int w, h;
        uint64_t left, top, right, bottom;
        int ok;
        CutsceneAperture expected;
    } const cases[] = {
        {1920, 1088, 0, 0, 0, 8, 1, {0, 0, 1920, 1080}},
        {64, 48, 0, 0, 0, 8, 1, {0, 0, 64, 40}},
        {64, 48, 2, 4, 6, 8, 1, {2, 4, 56, 36}},
        {64, 48, 0, 0, 0, 0, 1, {0, 0, 64, 48}},
        {64, 48, 0, 0, 0, 48, 0, {}},           // nothing left
        {64, 48, 40, 0, 40, 0, 0, {}},          // crops overlap
        {64, 48, ~uint64_t{0}, 0, 1, 0, 0, {}}, // a crop that would wrap
        {0, 48, 0, 0, 0, 0, 0, {}},
        {kCutsceneVideoMaxSide + 1, 16, 0, 0, 0, 0, 0, {}}, // larger than we take
    };
    for (const Case& c : cases) {
        CutsceneAperture got = {-1, -1, -1, -1};
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " crop " << c.left << "," << c.top
                                        << "," << c.right << "," << c.bottom);
        ASSERT_EQ(cutscene_video_aperture(c.w, c.h, c.left, c.top, c.right, c.bottom, &got), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

TEST(CutsceneVideoArithmetic, FrameDurationFallsBackToThirtyFramesASecond) {
    EXPECT_EQ(cutscene_video_frame_duration(30, 1), 333333);
    EXPECT_EQ(cutscene_video_frame_duration(10, 1), 1000000);
    EXPECT_EQ(cutscene_video_frame_duration(24000, 1001), 417083);
    EXPECT_EQ(cutscene_video_frame_duration(0, 1), 333333);
    EXPECT_EQ(cutscene_video_frame_duration(25, 0), 333333);
    EXPECT_EQ(cutscene_video_frame_duration(-25, 1), 333333);
}

TEST(CutsceneVideo, OpensToTheApertureInBgraAndLogsIt) {
    for (const std::string* path : {&SmallMovie(), &FullHdMovie()}) {
        const bool hd = path == &FullHdMovie();
        testing::internal::CaptureStderr();
        CutsceneVideo* video = cutscene_video_open(path->c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(video, nullptr) << log;
        EXPECT_NE(log.find("cutscene: " + *path +
                           (hd ? " 1920x1080 at 30.00 fps" : " 64x40 at 10.00 fps")),
                  std::string::npos)
            << log;
        ASSERT_EQ(cutscene_video_advance(video, 0), 1);
        int w = 0, h = 0;
        const uint8_t* pixels = cutscene_video_pixels(video, &w, &h);
        EXPECT_EQ(w, hd ? 1920 : 64);
        EXPECT_EQ(h, hd ? 1080 : 40);
        EXPECT_NEAR(pixels[2], kRed, 12); // BGRA: red third
        EXPECT_EQ(pixels[3], 255);
        EXPECT_EQ(ShownFrame(video), 0);
        EXPECT_NEAR(double(cutscene_video_duration_ms(video)), hd ? 66.7 : 1000.0, hd ? 34 : 100);
        cutscene_video_close(video);
    }
    cutscene_video_close(nullptr);
}

TEST(CutsceneVideo, FramesComeAtTheirTimesAndTheLastStaysItsDuration) {
    CutsceneVideo* video = cutscene_video_open(SmallMovie().c_str());
    ASSERT_NE(video, nullptr);
    struct Step {
        uint32_t t;
        int result, frame; // frame shown after the call
    } const steps[] = {
        {0, 1, 0},   {50, 0, 0},  {99, 0, 0},  {100, 1, 1},   {350, 1, 3},
        {900, 1, 9}, {950, 0, 9}, {999, 0, 9}, {1000, -1, 9}, {5000, -1, 9},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        EXPECT_EQ(cutscene_video_advance(video, step.t), step.result);
        EXPECT_EQ(ShownFrame(video), step.frame);
    }
    // Rewind and advance(0) show the first frame again, as room videos loop.
    ASSERT_EQ(cutscene_video_rewind(video), 1);
    EXPECT_EQ(cutscene_video_advance(video, 0), 1);
    EXPECT_EQ(ShownFrame(video), 0);
    EXPECT_EQ(cutscene_video_advance(video, 100), 1);
    EXPECT_EQ(ShownFrame(video), 1);
    cutscene_video_close(video);
}

// A stall or a long pause: the frame due is shown, and it alone is converted.
TEST(CutsceneVideo, FallingBehindConvertsOnlyTheDueFrame) {
    struct Case {
        const std::string* movie;
        uint32_t late_t;
        int frame;
    } const cases[] = {
        {&SmallMovie(), 5000, 9},    // past the end: the last frame, once
        {&SmallMovie(), 650, 6},     // dropped on the way
        {&LongGopMovie(), 3550, 35}, // far enough to seek
        {&LongGopMovie(), 1500, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.late_t);
        CutsceneVideo* video = cutscene_video_open(c.movie->c_str());
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(cutscene_video_advance(video, 0), 1);
        EXPECT_EQ(cutscene_video_advance(video, c.late_t), 1);
        EXPECT_EQ(ShownFrame(video), c.frame);
        EXPECT_EQ(cutscene_video_frames_converted(video), 2u);
        // Playing on from there shows the next frame at its time.
        const uint32_t next = uint32_t(c.frame + 1) * 100;
        if (c.movie == &LongGopMovie()) {
            EXPECT_EQ(cutscene_video_advance(video, next), 1);
            EXPECT_EQ(ShownFrame(video), c.frame + 1);
        } else if (c.frame == 9) {
            EXPECT_EQ(cutscene_video_advance(video, c.late_t + 1), -1);
        }
        cutscene_video_close(video);
    }
}

// Broken movies made from a good one: each gives a "cutscene: " line and plays nothing, or
// (damage inside the frames) plays to an end without reading outside its buffers.
TEST(CutsceneVideo, BrokenMoviesPlayNothingOrEndCleanly) {
    const std::string good = ReadFile(SmallMovie()), fast = ReadFile(FastStartMovie());
    ASSERT_GT(good.size(), 2000u);
    std::string flipped = good;
    for (size_t i = 48; i < flipped.size(); i += 37)
        flipped[i] = char(flipped[i] ^ 0x5a);
    std::string text = "This is not a movie.\n";
    // The sample entry's own frame size, which the stream's parameters may contradict.
    auto sized = [&good](uint16_t width, uint16_t height) {
        std::string bytes = good;
        const size_t entry = bytes.find("avc1");
        if (entry == std::string::npos) return std::string();
        const size_t at = entry + 4 + 24;
        bytes[at] = char(width >> 8), bytes[at + 1] = char(width);
        bytes[at + 2] = char(height >> 8), bytes[at + 3] = char(height);
        return bytes;
    };
    ASSERT_NE(sized(0, 0), "");
    struct Case {
        const char* name;
        std::string bytes;
        bool may_open;
    } const cases[] = {
        {"zero.mp4", "", false},
        {"text.mp4", text, false},
        {"head.mp4", good.substr(0, 1000), false},                 // index at the end, cut off
        {"index-only.mp4", fast.substr(0, fast.size() / 3), true}, // frames cut short
        {"flipped.mp4", flipped, true},
        {"tail.mp4", good.substr(good.size() / 2), false},
        {"zero-size.mp4", sized(0, 0), true},
        {"huge-size.mp4", sized(0xFFFF, 0xFFFF), true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(WriteFile(path, c.bytes));
        testing::internal::CaptureStderr();
        CutsceneVideo* video = cutscene_video_open(path.c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        // FFmpeg's own lines come through ours, each with our prefix and the component.
        for (const std::string& line : Lines(log))
            EXPECT_EQ(line.rfind("cutscene: ", 0), 0u) << line;
        if (!video) {
            const bool named =
                log.find("cutscene: cannot open " + path + " (0x") != std::string::npos ||
                log.find("cutscene: " + path + " cannot be decoded to RGB32 (0x") !=
                    std::string::npos;
            EXPECT_TRUE(named) << log;
            continue;
        }
        EXPECT_TRUE(c.may_open) << "a movie that cannot play opened";
        int result = 0;
        for (uint32_t t = 0; t <= 3000 && result >= 0; t += 50)
            result = cutscene_video_advance(video, t);
        EXPECT_EQ(result, -1);
        cutscene_video_close(video);
    }
    // Wider than any movie we take: refused before a frame buffer is made for it.
    const std::string wide = MakeMovie(dir, "wide", kCutsceneVideoMaxSide + 16, 16, 2, 10, 10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_video_open(wide.c_str()), nullptr);
    const std::string wide_log = testing::internal::GetCapturedStderr();
    EXPECT_NE(wide_log.find("cutscene: " + wide + " cannot be decoded to RGB32 (0x"),
              std::string::npos)
        << wide_log;
    // Missing, and a FIFO in the movie's place, which must not block the open.
    const std::string fifo = dir / "fifo.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir / "missing.mp4", fifo}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(cutscene_video_open(path.c_str()), nullptr) << path;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("cutscene: cannot open " + path + " (0x"), std::string::npos) << log;
    }
    // The reason in words, not a code alone.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_video_open((dir / "missing.mp4").c_str()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(": No such file or directory)\n"),
              std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutscene_video_open((dir / "text.mp4").c_str()), nullptr);
    const std::string text_log = testing::internal::GetCapturedStderr();
    EXPECT_NE(text_log.find(": Invalid data found when processing input)\n"), std::string::npos)
        << text_log;
    EXPECT_NE(text_log.find("cutscene: mov,mp4,m4a,3gp,3g2,mj2: "), std::string::npos)
        << "FFmpeg's warning, with the component that gave it: " << text_log;
}

} // namespace
