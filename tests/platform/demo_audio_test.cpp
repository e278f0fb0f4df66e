// The demo's audio device on the test clock, captured by SDL's disk driver: what the device
// writes is what the game mixed, frame for frame, whether the game runs far ahead of the device
// or the clock stands still, with the clock's paused time left out.
#include "platform/clock.h"
#include "platform/demo_audio.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Each mixed frame carries its number (left) and its negative (right), so a frame lost, doubled
// or out of place shows in the capture; frame 0 carries 1 so that the first is not silence.
uint32_t g_next = 0;
void Count(float* buffer, int frames) {
    for (int k = 0; k < frames; ++k) {
        const float v = float(++g_next);
        buffer[2 * k] = v;
        buffer[2 * k + 1] = -v;
    }
}

void MoveClockTo(uint32_t ms) {
    clock_sleep_until(ms);
    ASSERT_EQ(uint32_t(clock_now_fine_ms()), ms);
}

TEST(DemoAudio, OnTheTestClockACaptureHoldsEveryMixedFrameInOrder) {
    TempDir dir;
    const std::string capture = dir / "capture.raw";
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file{"SDL_DISKAUDIOFILE", capture.c_str()};
    ScopedEnv delay{"SDL_DISKAUDIODELAY", "0"};
    clock_reset_for_test(1, 1000);
    g_next = 0;
    DemoAudioDevice* device = demo_audio_open(Count);
    ASSERT_NE(device, nullptr) << SDL_GetError();
    // Ten seconds in steps from a millisecond to five seconds: far more than the device's
    // queue holds, so the game waits for the device rather than drop a frame.
    uint32_t now = 1000;
    for (uint32_t step : {1u, 3u, 7u, 700u, 4500u, 5000u}) {
        now += step;
        MoveClockTo(now);
        demo_audio_catch_up(device);
    }
    EXPECT_EQ(demo_audio_output_frame(device), uint64_t(now - 1000) * 48);
    // Paused, the clock's time is not played; then the sound goes on where it stood.
    demo_audio_pause(device, 1);
    MoveClockTo(now + 3000);
    demo_audio_catch_up(device);
    demo_audio_pause(device, 0);
    MoveClockTo(now + 3000 + 250);
    demo_audio_catch_up(device);
    const uint32_t mixed = g_next;
    EXPECT_EQ(mixed, uint32_t(now - 1000 + 250) * 48);
    demo_audio_close(device);
    clock_reset_for_test(0, 0);

    const std::string raw = ReadFile(capture);
    ASSERT_EQ(raw.size() % (2 * sizeof(float)), 0u);
    std::vector<float> frames(raw.size() / sizeof(float));
    std::memcpy(frames.data(), raw.data(), raw.size());
    // Before its first callback the device may write silence of its own, in whole buffers;
    // after the last frame it pads its buffer with silence.
    size_t lead = 0;
    while (lead < frames.size() / 2 && frames[2 * lead] == 0)
        ++lead;
    EXPECT_EQ(lead % DEMO_AUDIO_FRAMES, 0u);
    ASSERT_GE(frames.size() / 2, lead + mixed) << "frames missing from the capture";
    for (uint32_t k = 0; k < mixed; ++k) {
        const size_t at = 2 * (lead + k);
        ASSERT_EQ(frames[at], float(k + 1)) << "frame " << k;
        ASSERT_EQ(frames[at + 1], -float(k + 1)) << "frame " << k;
    }
    for (size_t at = 2 * (lead + mixed); at < frames.size(); ++at)
        ASSERT_EQ(frames[at], 0.0f) << "after the last frame, at " << at;
}

} // namespace
