// The game mixer device on SDL's disk driver: who may open it, what its callback runs in which
// order, and that closing it leaves every other audio device running.
#include "tests/audio/audio_fixture.h"

#include "platform/audio_device.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> s_first_mixes{0};
std::atomic<int> s_second_mixes{0};

void FirstMix(uint8_t* buffer, int bytes) {
    std::memset(buffer, 0, size_t(bytes));
    s_first_mixes.fetch_add(1);
}

void SecondMix(uint8_t* buffer, int bytes) {
    std::memset(buffer, 0, size_t(bytes));
    s_second_mixes.fetch_add(1);
}

// Waits (up to a generous bound) until `done` holds; the bound only ends a failing test.
template <typename Condition> bool WaitFor(Condition done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

class GameMixerTest : public DiskAudioTest {
  protected:
    void SetUp() override {
        DiskAudioTest::SetUp();
        win32_init_critical_section(&lock_);
        s_first_mixes = 0;
        s_second_mixes = 0;
    }
    void TearDown() override {
        game_mixer_close();
        game_mixer_set_hooks({});
        win32_delete_critical_section(&lock_);
        DiskAudioTest::TearDown();
    }

    Win32LockSlot lock_ = nullptr;
    std::atomic<uint32_t> counter_{0};
};

TEST_F(GameMixerTest, MissingFunctionOrLockOpensNothing) {
    EXPECT_EQ(game_mixer_open(nullptr, &lock_, &counter_), 0);
    EXPECT_EQ(game_mixer_open(FirstMix, nullptr, &counter_), 0);
    EXPECT_FALSE(game_mixer_is_open());
}

TEST_F(GameMixerTest, RunsTheMixAndCountsBuffers) {
    ASSERT_EQ(game_mixer_open(FirstMix, &lock_, &counter_), 1);
    EXPECT_TRUE(game_mixer_is_open());
    ASSERT_TRUE(WaitFor([&] { return counter_.load() >= 3; }));
    EXPECT_GE(s_first_mixes.load(), 3);
    game_mixer_close();
    EXPECT_FALSE(game_mixer_is_open());
    // 1470 frames of 4 bytes each buffer.
    const std::string capture = ReadFile(capture_path_);
    EXPECT_GE(capture.size(), 3u * 1470 * 4);
    EXPECT_EQ(capture.size() % (1470 * 4), 0u);
}

TEST_F(GameMixerTest, ASecondOpenerKeepsTheFirstFunctionAndIsToldSo) {
    ASSERT_EQ(game_mixer_open(FirstMix, &lock_, &counter_), 1);
    // The same opener again changes nothing.
    EXPECT_EQ(game_mixer_open(FirstMix, &lock_, &counter_), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(game_mixer_open(SecondMix, &lock_, &counter_), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("already open"), std::string::npos) << log;
    const uint32_t seen = counter_.load();
    ASSERT_TRUE(WaitFor([&] { return counter_.load() >= seen + 2; }));
    EXPECT_EQ(s_second_mixes.load(), 0);
    EXPECT_GE(s_first_mixes.load(), 2);
}

std::vector<std::string> s_order;
void SfxTap(const uint8_t* buffer, int frames, int rate_hz) {
    s_order.push_back("sfx " + std::to_string(buffer[0]) + " " + std::to_string(frames) + " " +
                      std::to_string(rate_hz));
}
void DosMusic(uint8_t* buffer, int) {
    s_order.push_back("music");
    buffer[0] = 9;
}
void GameTap(const uint8_t* buffer, int frames, int rate_hz) {
    s_order.push_back("game " + std::to_string(buffer[0]) + " " + std::to_string(frames) + " " +
                      std::to_string(rate_hz));
}
// Only the call made by hand, under the lock, is recorded: the device's own callbacks run
// before the test takes the lock and after it leaves it.
bool s_recording = false;
void MixSevens(uint8_t* buffer, int bytes) {
    std::memset(buffer, 7, size_t(bytes));
    if (s_recording) s_order.push_back("mix");
}

TEST_F(GameMixerTest, CallbackMixesThenTapsTheEffectsThenAddsTheMusicThenTapsTheWhole) {
    s_order.clear();
    GameMixerHooks hooks;
    hooks.record_sfx_audio = SfxTap;
    hooks.mix_dos_music = DosMusic;
    hooks.record_game_audio = GameTap;
    ASSERT_EQ(game_mixer_open(MixSevens, &lock_, &counter_), 1);
    // The device waits on the lock while the test installs its hooks and calls back by hand.
    win32_enter_critical_section(&lock_);
    game_mixer_set_hooks(hooks);
    s_recording = true;
    const uint32_t before = counter_.load();
    std::vector<uint8_t> buffer(1470 * 4);
    game_mixer_callback(buffer.data(), int(buffer.size()));
    EXPECT_EQ(counter_.load(), before + 1);
    s_recording = false;
    game_mixer_set_hooks({});
    win32_leave_critical_section(&lock_);
    const std::vector<std::string> expected = {"mix", "sfx 7 1470 22050", "music",
                                               "game 9 1470 22050"};
    EXPECT_EQ(s_order, expected);
}

std::atomic<int> s_other_device_calls{0};
void OtherDevice(void*, uint8_t* buffer, int bytes) {
    std::memset(buffer, 0, size_t(bytes));
    s_other_device_calls.fetch_add(1);
}

TEST_F(GameMixerTest, ClosingLeavesAnotherDeviceRunning) {
    ASSERT_EQ(game_mixer_open(FirstMix, &lock_, &counter_), 1);
    ScopedEnv other_file("SDL_DISKAUDIOFILE", dir_ / "other.raw");
    AudioDeviceSpec spec;
    spec.rate_hz = 22050;
    spec.frames = 1024;
    AudioDevice* other = audio_device_open(spec, OtherDevice, nullptr);
    ASSERT_NE(other, nullptr) << sdl_error_text();
    audio_device_pause(other, 0);
    game_mixer_close();
    const int seen = s_other_device_calls.load();
    EXPECT_TRUE(WaitFor([&] { return s_other_device_calls.load() >= seen + 3; }))
        << "the other device stopped when the game mixer closed";
    audio_device_close(other);
}

std::atomic<int> s_ending_calls{0};
void EndingDevice(void*, uint8_t* buffer, int bytes) {
    std::memset(buffer, 0, size_t(bytes));
    s_ending_calls.fetch_add(1);
}

// At the process's end a device that plays to nothing is only stopped (SDL would wait out a
// buffer and a drain to close it); one that writes somewhere is closed as ever.
TEST_F(GameMixerTest, AtTheEndOnlyTheSilentDriverIsLeftRunning) {
    const struct {
        const char* driver;
        int left_running;
    } cases[] = {{"dummy", 1}, {"disk", 0}};
    for (const auto& c : cases) {
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        AudioDeviceSpec spec;
        spec.rate_hz = 22050;
        spec.frames = 256;
        s_ending_calls = 0;
        AudioDevice* device = audio_device_open(spec, EndingDevice, nullptr);
        ASSERT_NE(device, nullptr) << c.driver << ": " << sdl_error_text();
        audio_device_pause(device, 0);
        ASSERT_TRUE(WaitFor([] { return s_ending_calls.load() >= 2; })) << c.driver;
        audio_device_set_process_ending(1);
        audio_device_close(device);
        audio_device_set_process_ending(0);
        const int calls = s_ending_calls.load();
        EXPECT_EQ(audio_device_left_running(), c.left_running) << c.driver;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.left_running > 0) << c.driver;
        // Ten buffers' time: a callback still running would have been called again.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * 256 * 1000 / 22050));
        EXPECT_EQ(s_ending_calls.load(), calls) << c.driver << ": the callback ran after the close";
        audio_device_close_left_running();
        EXPECT_EQ(audio_device_left_running(), 0);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << c.driver;
    }
}

TEST_F(GameMixerTest, FailedOpenLeavesNothingBehind) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(game_mixer_open(FirstMix, &lock_, &counter_), 0);
    EXPECT_FALSE(game_mixer_is_open());
    // Nothing of the failed opener is kept: a later open works and runs its own function.
    ScopedEnv disk("SDL_AUDIODRIVER", "disk");
    ASSERT_EQ(game_mixer_open(SecondMix, &lock_, &counter_), 1);
    ASSERT_TRUE(WaitFor([&] { return s_second_mixes.load() >= 1; }));
    EXPECT_EQ(s_first_mixes.load(), 0);
}

} // namespace
