// Short movies that Debian's ffmpeg encodes (libx264) from frames drawn here: frame i is one
// flat colour that names i, so a read-back pixel tells which frame shows.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

constexpr int kRed = 128; // every frame's red, to check the byte order

// Frame i's blue and green: ones and tens of the index, far enough apart to survive the encode.
inline int BlueOf(int i) {
    return (i % 10) * 25;
}
inline int GreenOf(int i) {
    return (i / 10) * 60;
}

// The index a BGRA pixel names; -1 when its colour is none of ours.
inline int FrameOf(const uint8_t* pixel) {
    if (std::abs(pixel[2] - kRed) > 12) return -1;
    const int ones = (pixel[0] + 12) / 25, tens = (pixel[1] + 30) / 60;
    if (std::abs(pixel[0] - ones * 25) > 12 || std::abs(pixel[1] - tens * 60) > 12) return -1;
    return tens * 10 + ones;
}

// Encodes `frames` flat frames of width x height at `fps`, a key frame every `key_every`.
inline std::string MakeMovie(const TempDir& dir, const std::string& name, int width, int height,
                             int frames, int fps, int key_every, const std::string& extra = "") {
    std::string raw;
    raw.reserve(size_t(width) * height * 4 * frames);
    for (int i = 0; i < frames; ++i) {
        const char pixel[4] = {char(BlueOf(i)), char(GreenOf(i)), char(kRed), char(255)};
        std::string row;
        for (int x = 0; x < width; ++x)
            row.append(pixel, 4);
        for (int y = 0; y < height; ++y)
            raw += row;
    }
    const std::string input = dir / (name + ".bgra"), output = dir / (name + ".mp4");
    EXPECT_TRUE(WriteFile(input, raw));
    const std::string ffmpeg = FindOnPath("ffmpeg");
    EXPECT_NE(ffmpeg, "") << "Debian's ffmpeg is needed to make the test movies";
    std::vector<std::string> argv = {ffmpeg,
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "bgra",
                                     "-s",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "-r",
                                     std::to_string(fps),
                                     "-i",
                                     input,
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-g",
                                     std::to_string(key_every)};
    if (!extra.empty()) {
        argv.push_back("-movflags");
        argv.push_back(extra);
    }
    argv.push_back(output);
    const ProgramRun run = RunProgram(argv, dir.path());
    EXPECT_EQ(run.status, 0) << run.errors;
    std::remove(input.c_str());
    return output;
}

// The movies, each made at its first use and shared by the test program; removed at its exit.
inline const TempDir& MovieDir() {
    static const TempDir dir;
    return dir;
}
// 64x40 (coded 64x48), 10 frames at 10 fps.
inline const std::string& SmallMovie() {
    static const std::string path = MakeMovie(MovieDir(), "small", 64, 40, 10, 10, 10);
    return path;
}
// 64x40, 40 frames at 10 fps, a key frame every 10.
inline const std::string& LongGopMovie() {
    static const std::string path = MakeMovie(MovieDir(), "long", 64, 40, 40, 10, 10);
    return path;
}
// 1920x1080 (coded 1920x1088), 2 frames at 30 fps.
inline const std::string& FullHdMovie() {
    static const std::string path = MakeMovie(MovieDir(), "hd", 1920, 1080, 2, 30, 30);
    return path;
}
// 64x40, 10 seconds: 50 frames at 5 fps.
inline const std::string& TenSecondMovie() {
    static const std::string path = MakeMovie(MovieDir(), "ten", 64, 40, 50, 5, 50);
    return path;
}
// The small movie with its index before its frames.
inline const std::string& FastStartMovie() {
    static const std::string path =
        MakeMovie(MovieDir(), "faststart", 64, 40, 10, 10, 10, "+faststart");
    return path;
}
