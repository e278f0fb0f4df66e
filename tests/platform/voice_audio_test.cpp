// Voice chat's devices on SDL's disk driver (its microphone reads a file, its playback writes
// one) and the push-to-talk controls read from SDL's events.
#include "platform/voice_audio.h"
#include "platform/win32.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Waits on the audio thread's progress, bounded so a device that never calls fails the test.
template <class Done> bool WaitUntil(Done done) {
    // The steady clock is used because a change of the system time must not shorten or stretch the
    // 20 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The device callbacks capture nothing and hand their results to the test through these globals.
// g_lock guards g_captured, which can move in memory as it grows; g_played is a single counter, so
// being atomic is enough.
std::mutex g_lock;
std::vector<int16_t> g_captured;
std::atomic<int> g_played{0};

TEST(VoiceAudio, TheMicrophoneGivesSixteenBitMonoAndPlaybackTakesIt) {
    TempDir dir;
    std::vector<int16_t> speech(4000);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t(int(i * 37 % 20000) - 10000);
    ASSERT_TRUE(WriteFile(dir / "in.raw", std::string(reinterpret_cast<const char*>(speech.data()),
                                                      speech.size() * 2)));
    // The variables must be set before the devices are opened, as SDL's disk driver takes its
    // files and delay from them. The delay of 1 keeps it from pacing the buffers as slowly as real
    // sound.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv in("SDL_DISKAUDIOFILEIN", (dir / "in.raw").c_str());
    ScopedEnv out("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    g_captured.clear();
    g_played = 0;
    // Both opening and closing the devices are done under the audio startup lock, which is
    // released in between so the test does not hold it while waiting.
    audio_startup_lock();
    VoiceAudioDevice* microphone = voice_audio_open_capture(
        16000, 256,
        [](void*, const int16_t* samples, int count) {
            std::lock_guard<std::mutex> lock(g_lock);
            g_captured.insert(g_captured.end(), samples, samples + count);
        },
        nullptr);
    VoiceAudioDevice* speaker = voice_audio_open_playback(
        16000, 256,
        [](void*, int16_t* samples, int count) {
            // Every buffer restarts at 0, so the file written should begin with 0 to 255.
            for (int i = 0; i < count; ++i)
                samples[i] = int16_t(i);
            g_played += count;
        },
        nullptr);
    audio_startup_unlock();
    ASSERT_NE(microphone, nullptr) << sdl_error_text();
    ASSERT_NE(speaker, nullptr) << sdl_error_text();
    EXPECT_TRUE(WaitUntil([] {
        std::lock_guard<std::mutex> lock(g_lock);
        return g_captured.size() >= 4000;
    }));
    // 512 samples are two buffers of 256, which gives the first one time to reach the file.
    EXPECT_TRUE(WaitUntil([] { return g_played.load() >= 512; }));
    audio_startup_lock();
    voice_audio_close(microphone);
    voice_audio_close(speaker);
    audio_startup_unlock();
    // Read without g_lock, which relies on the closes above having ended the callbacks. More than
    // 4000 samples may have arrived, so only the first 4000 are compared.
    ASSERT_GE(g_captured.size(), 4000u);
    EXPECT_EQ(std::vector<int16_t>(g_captured.begin(), g_captured.begin() + 4000), speech);
    const std::string written = ReadFile(dir / "out.raw");
    // 512 bytes are 256 samples of two bytes, one mono buffer. Two interleaved channels would show
    // here as repeated values, such as 0, 0, 1, 1.
    ASSERT_GE(written.size(), 512u);
    int16_t first[256];
    std::memcpy(first, written.data(), sizeof first);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(first[i], i) << "one channel of 256 samples a buffer";
}

TEST(VoiceAudio, PushToTalkIsTheGraveKeyAndThePadsExtraButton) {
    struct Case {
        SDL_Event event;
        int is_push_to_talk, down, repeat;
    };
    // The event is zeroed first and only the scancode is filled in, so the key has to be
    // recognised by its place on the keyboard and not by the character it types.
    auto key = [](Uint32 type, SDL_Scancode code, int repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = Uint8(repeat);
        return e;
    };
    auto pad = [](Uint32 type, int button) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.button = Uint8(button);
        return e;
    };
    // A held key repeats as a further key down with repeat 1 and is still push-to-talk. The last
    // case carries the right button number in a plain joystick event, which must not count: only
    // game controller events do.
    const Case cases[] = {
        {key(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, 0), 1, 1, 0},
        {key(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, 1), 1, 1, 1},
        {key(SDL_KEYUP, SDL_SCANCODE_GRAVE, 0), 1, 0, 0},
        {key(SDL_KEYDOWN, SDL_SCANCODE_1, 0), 0, 0, 0},
        {pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_MISC1), 1, 1, 0},
        {pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_MISC1), 1, 0, 0},
        {pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), 0, 0, 0},
        {pad(SDL_JOYBUTTONDOWN, SDL_CONTROLLER_BUTTON_MISC1), 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // -1 is never an expected value, so an output left unwritten for a push-to-talk event
        // fails the checks below.
        int down = -1, repeat = -1;
        EXPECT_EQ(voice_push_to_talk_event(&cases[i].event, &down, &repeat),
                  cases[i].is_push_to_talk);
        if (!cases[i].is_push_to_talk) continue;
        EXPECT_EQ(down, cases[i].down);
        EXPECT_EQ(repeat, cases[i].repeat);
    }
    // A null event is answered with 0, and the null outputs must then be left alone.
    EXPECT_EQ(voice_push_to_talk_event(nullptr, nullptr, nullptr), 0);
}

} // namespace
