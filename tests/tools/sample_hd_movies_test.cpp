// The sample HD pack's movies read back through the game's own decoder and cue reader: each
// movie at its size (the 200-row one cropped from its coded 208), every frame's centre light
// naming that frame in order, the cues and field of view as written, and the voice cue's
// recording beside the movies.
#include "render/cutscene_video.h"
#include "render/hd_assets.h"
#include "render/render_services.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes the movies on the first call only; later calls share the folder, which lasts until the
// program exits. After a failure the path is empty, so SetUp stops each test before its body runs.
const std::string& Pack() {
    static const TempDir dir;
    static const bool written = [] {
        std::string error;
        const bool ok = sample_hd_write_movies(dir.path(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    // Returned by reference, so the empty string has to outlive the call as the folder's path
    // does.
    static const std::string none;
    return written ? dir.path() : none;
}

// Points the asset search at the pack's movie folder.
class SampleHdMovies : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Pack(), "");
        hd_assets_set_folders((Pack() + "/no-program/").c_str(), "");
        setenv("SR1_PRISM_CUTSCENES", (Pack() + "/cutscenes").c_str(), 1);
    }
    void TearDown() override {
        // The variable and the asset folders belong to the whole process, so they are put back for
        // the tests that follow.
        unsetenv("SR1_PRISM_CUTSCENES");
        hd_assets_reset_state();
    }
};

TEST_F(SampleHdMovies, EveryFrameDecodesInOrderAtTheMoviesSize) {
    for (int m = 0; m < kSampleHdMovieCount; ++m) {
        const SampleHdMovie& movie = kSampleHdMovies[m];
        SCOPED_TRACE(movie.name);
        char path[4096];
        ASSERT_TRUE(cutscene_find_mp4(movie.name, path, sizeof path));
        // Keeps what is printed during opening out of the test's output. The capture has to end
        // before the next pass of the loop, as only one may be active at a time.
        testing::internal::CaptureStderr();
        CutsceneVideo* video = cutscene_video_open(path);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(video, nullptr);
        // One frame's length of leeway: 30 frames at 10 a second may last 2900 to 3100 ms.
        EXPECT_NEAR(double(cutscene_video_duration_ms(video)), movie.frames * 1000.0 / movie.fps,
                    1000.0 / movie.fps);
        std::vector<int> seen;
        // Two steps past the last frame, so a movie with surplus frames gives a longer list than
        // expected.
        for (int i = 0; i < movie.frames + 2; ++i) {
            // The start of frame i in milliseconds, rounded up so that it never falls just before
            // the frame. At 24 frames a second frame 1 starts at 41.67 ms: (1000 + 23) / 24 gives
            // 42, where rounding down would give 41 and still show frame 0.
            const int result =
                cutscene_video_advance(video, uint32_t((i * 1000 + movie.fps - 1) / movie.fps));
            if (result < 0) break;
            // No new picture at this time. Skipping it keeps one entry per picture shown, so a
            // dropped or repeated frame makes the list differ from 0, 1, 2 and so on.
            if (result == 0) continue;
            int w = 0, h = 0;
            const uint8_t* pixels = cutscene_video_pixels(video, &w, &h);
            ASSERT_EQ(w, movie.width);
            ASSERT_EQ(h, movie.height);
            // Four bytes a pixel: in a 320 x 200 picture the centre is at (100 * 320 + 160) * 4 =
            // 128640.
            seen.push_back(sample_hd_marker_frame(pixels + (size_t(h / 2) * w + w / 2) * 4, movie));
        }
        cutscene_video_close(video);
        std::vector<int> expected;
        for (int i = 0; i < movie.frames; ++i)
            expected.push_back(i);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(SampleHdMovies, CuesFieldOfViewAndTheFilmVoiceReadAsTheGameReadsThem) {
    EXPECT_EQ(cutscene_read_fov("launch"), 75);
    struct Expected {
        const char* file;
        std::vector<std::pair<uint32_t, uint32_t>> kinds_and_times;
    } const files[] = {
        {"launch-exit-vuzeda",
         {{CUE_SFX, 100}, {CUE_VOICE, 250}, {CUE_TEXT, 500}, {CUE_HOLD, 2500}}},
        {"landing-damage0", {{CUE_SFX, 300}, {CUE_TEXT, 800}, {CUE_SFX, 2200}}},
        {"landing-damage1", {{CUE_SFX, 300}, {CUE_TEXT, 800}, {CUE_SFX, 2200}}},
    };
    for (const Expected& e : files) {
        SCOPED_TRACE(e.file);
        CutsceneCue cues[kCutsceneMaxCues];
        const int count = cutscene_read_cues(e.file, cues, kCutsceneMaxCues);
        // Stops here on a different count, since the loop indexes the expected list by cue.
        ASSERT_EQ(count, int(e.kinds_and_times.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(cues[i].kind, e.kinds_and_times[size_t(i)].first) << i;
            EXPECT_EQ(cues[i].time, e.kinds_and_times[size_t(i)].second) << i;
            if (cues[i].kind == CUE_SFX) {
                // Effects count from 1 and the sample set has 36, so 0 or 37 would name no sound.
                EXPECT_GE(cues[i].value, 1);
                EXPECT_LE(cues[i].value, 36);
            }
            if (cues[i].kind == CUE_TEXT) {
                EXPECT_GT(std::string(cues[i].text).size(), 10u);
            }
            if (cues[i].kind == CUE_VOICE) {
                EXPECT_STREQ(cues[i].text, SAMPLE_HD_FILM_VOICE);
                // The cue holds the recording's bare name; the extension is added for the search.
                char path[4096];
                ASSERT_TRUE(cutscene_find_named_asset((std::string(cues[i].text) + ".wav").c_str(),
                                                      path, sizeof path));
                const std::string wav = ReadFile(path);
                ASSERT_GT(wav.size(), 44u + 22050u); // more than half a second of speech
                EXPECT_EQ(wav.substr(0, 4), "RIFF");
                // Bytes 4 to 7 hold the RIFF length, which varies with the recording and is passed
                // over.
                EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
            }
        }
    }
}

TEST(SampleHdMoviesWriter, FailuresNameWhatIsWrong) {
    TempDir dir;
    // A plain file stands where the writer needs a folder, so it cannot make cutscenes beneath it.
    ASSERT_TRUE(WriteFile(dir / "file", "not a folder"));
    std::string error;
    EXPECT_FALSE(sample_hd_write_movies(dir / "file", &error));
    EXPECT_NE(error.find(dir / "file/cutscenes"), std::string::npos) << error;

    // Copied into a string, because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir / "empty").c_str(), 1);
    error.clear();
    // The result is kept and PATH restored before anything is checked, so a failed check cannot
    // leave the process without its PATH.
    const bool written = sample_hd_write_movies(dir.path(), &error);
    setenv("PATH", path.c_str(), 1);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("launch.mp4: ffmpeg (Debian's, with libx264) could not make the movie"),
              std::string::npos)
        << error;
}

} // namespace
