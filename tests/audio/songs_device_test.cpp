// The songs on their real device under SDL's disk driver, which writes what the device plays to
// a file of its own: the decoder thread "songs" feeds it, and the audio teardown ends that
// thread and closes the device.
#include "tests/audio/audio_fixture.h"
#include "tests/audio/songs_fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

int ThreadsNamed(const std::string& name) {
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string comm = ReadFile(task.path().string() + "/comm");
        while (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        count += comm == name;
    }
    return count;
}

TEST_F(SongsTest, ASongPlaysOnItsOwnDeviceFedByTheSongsThread) {
    const std::string capture = root_ / "songs.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv game_file("SDL_DISKAUDIOFILE", root_ / "game.raw");
    ScopedEnv songs_file("SR1_PRISM_SONGS_DISKAUDIOFILE", capture);
    WriteTones("battle.wav", {{440, 3}});
    const int threads_before = ThreadsNamed("songs");
    // The decoder thread speaks too: the log is taken over the whole run.
    testing::internal::CaptureStderr();
    song_request(0);
    EXPECT_EQ(ThreadsNamed("songs"), threads_before + 1);
    // A second and a half of the device's float stereo, the fade-in over; the bound only ends a
    // failing test.
    const uintmax_t wanted_bytes = uintmax_t(1.5 * 48000) * 8;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while ((std::filesystem::file_size(capture, ec) < wanted_bytes || ec) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    songs_shutdown();
    log_ = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ThreadsNamed("songs"), threads_before);
    EXPECT_NE(log_.find("songs: device at 48000 Hz, open at "), std::string::npos) << log_;
    EXPECT_NE(
        log_.find("song: " + Song("battle.wav") + " is playing (8000 Hz, 1 channels; gain 0.80)\n"),
        std::string::npos)
        << log_;
    const std::string raw = ReadFile(capture);
    ASSERT_GE(raw.size(), wanted_bytes);
    std::vector<int16_t> left(raw.size() / 8);
    for (size_t i = 0; i < left.size(); ++i) {
        float v;
        std::memcpy(&v, raw.data() + 8 * i, sizeof v);
        left[i] = int16_t(std::lround(v * 32767));
    }
    const size_t window = 48000 / 5, at = size_t(1.0 * 48000);
    EXPECT_GT(GoertzelPower(left, at, window, 440, 48000),
              100 * GoertzelPower(left, at, window, 660, 48000));
    // The game's mixer device would have written the other file; the songs kept to theirs.
    EXPECT_FALSE(std::filesystem::exists(root_ / "game.raw"));
}

} // namespace
