// The DOS edition's music and effects heard on the real game mixer device through SDL's disk
// driver, on each FM chip core: the intro music over the idle effect driver is the two rendered
// offline sample for sample, the music hashes to the value kept for its core, the effects are
// heard over it, and everything falls back to the idle level once stopped. Regenerate the kept
// hashes with PRISM_UPDATE_GOLDEN=1.
#include "tests/audio/audio_fixture.h"
#include "tests/support/golden.h"

#include "audio/audio_services.h"
#include "audio/dos_audio.h"
#include "audio/kestrel_fx.h"
#include "engine/packet.h"
#include "tools/writers/sample_dos.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

constexpr int kHashedBuffers = 20; // of the intro music alone, before its drums come in
constexpr int kEffectBuffers = 6;
constexpr int kTailBuffers = 15;
constexpr int kSilentBuffers = 4;
constexpr int kIdleLevel = 16; // an idle chip's output on either core
constexpr size_t kBufferSamples = size_t(GAME_MIXER_FRAMES) * 2;

// Every buffer the device's callback mixed, in order, taken under the device lock; the count is
// read while the callback runs.
std::vector<int16_t> s_mixed;
std::atomic<size_t> s_callbacks{0};

void TapMixed(const uint8_t* buffer, int frames, int) {
    const auto* samples = reinterpret_cast<const int16_t*>(buffer);
    s_mixed.insert(s_mixed.end(), samples, samples + size_t(frames) * 2);
    s_callbacks.fetch_add(1);
}

std::string Hash(const int16_t* samples, size_t count) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t s = uint16_t(samples[i]);
        for (uint8_t byte : {uint8_t(s), uint8_t(s >> 8)}) {
            h ^= byte;
            h *= 1099511628211ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::vector<int16_t> Samples(const std::string& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

int Peak(const int16_t* samples, size_t count) {
    int peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

// Holds the front end's device lock: the device's callback waits until the release.
class DeviceHold {
  public:
    DeviceHold() : lock_(dos_audio_device_lock()) {
        if (lock_) win32_enter_critical_section(lock_);
    }
    ~DeviceHold() {
        if (lock_) win32_leave_critical_section(lock_);
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

  private:
    Win32LockSlot* lock_;
};

struct Core {
    const char* name;
    const char* setting; // SR1_PRISM_OPL_CORE
};

class DosCaptureTest : public DiskAudioTest, public testing::WithParamInterface<Core> {
  protected:
    // The mixer's hooks as the game sets them.
    static GameMixerHooks GameHooks() {
        GameMixerHooks hooks;
        hooks.mix_dos_music = MixDosMusic;
        return hooks;
    }
    void SetUp() override {
        DiskAudioTest::SetUp();
        s_mixed.clear();
        s_callbacks = 0;
        GameMixerHooks hooks = GameHooks();
        hooks.record_sfx_audio = TapMixed;
        game_mixer_set_hooks(hooks);
    }
    void TearDown() override {
        StopDosAudio();
        game_mixer_set_hooks(GameHooks());
        nMusicTrack = -1;
        sMusicDone = 1;
        DiskAudioTest::TearDown();
    }
    // Waits until the device has called back `buffers` more times than `from`. The deadline
    // only keeps a device that stopped from hanging the run: a slow one is waited for.
    static void WaitForCallbacks(size_t from, int buffers) {
        const size_t want = from + size_t(buffers);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (s_callbacks.load() < want && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_GE(s_callbacks.load(), want) << "the device stopped calling back";
    }
    Bytes bank_;
};

TEST_P(DosCaptureTest, IntroMusicAndEffectsAreHeardThenFallSilent) {
    const Core core = GetParam();
    ScopedEnv setting("SR1_PRISM_OPL_CORE", core.setting);
    std::string error;
    ASSERT_TRUE(sample_data_write_dos(dir_.path(), &error)) << error;
    ScopedChdir cd(dir_ / "SR1");
    const std::string music = ReadFile("GAMEDAT/MUSIC.MID");
    const std::string timbres = ReadFile("GAMEDAT/SKYRLDR.TIM");

    testing::internal::CaptureStderr();
    const int started = StartDosAudio(1);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(started, 1) << said;
    // The music starts on a buffer's first frame: requested and built while the device waits,
    // so it starts in the callback after the ones done by then.
    size_t music_buffer = 0;
    {
        DeviceHold hold;
        nMusicTrack = SAMPLE_LOGO_TRACK;
        UpdateDosMusic();
        ASSERT_EQ(dos_audio_playing_track(), SAMPLE_LOGO_TRACK);
        music_buffer = s_callbacks.load();
    }
    WaitForCallbacks(music_buffer, kHashedBuffers + 2);
    size_t at = 0;
    {
        DeviceHold hold;
        EXPECT_NE(StartDosSoundEffect(5, 127, 20, 1, 0), 0);
        EXPECT_NE(StartDosSoundEffect(23, 100, 110, 2, 0), 0);
        at = s_callbacks.load();
    }
    WaitForCallbacks(at, kEffectBuffers);
    {
        DeviceHold hold;
        nMusicTrack = -1;
        UpdateDosMusic();
        StopDosSoundEffects();
        at = s_callbacks.load();
    }
    // The effects' release tails die away within a second.
    WaitForCallbacks(at, kTailBuffers + kSilentBuffers);
    StopDosAudio();
    const std::vector<int16_t> heard = s_mixed;

    // The disk driver writes silence while the device is still paused after its opening (how
    // much depends on the machine's speed), then every mixed buffer; the last may be cut by
    // the close.
    const std::vector<int16_t> captured = Samples(ReadFile(capture_path_));
    ASSERT_GT(heard.size(), kBufferSamples);
    const size_t kept = heard.size() - kBufferSamples;
    ASSERT_GE(captured.size(), kept);
    const auto first_sound =
        std::find_if(captured.begin(), captured.end(), [](int16_t s) { return s != 0; });
    const size_t lead = size_t(first_sound - captured.begin()) / kBufferSamples * kBufferSamples;
    bool in_capture = false;
    for (size_t k = 0; k <= lead && k + kept <= captured.size() && !in_capture; k += kBufferSamples)
        in_capture =
            std::equal(heard.begin(), heard.begin() + long(kept), captured.begin() + long(k));
    EXPECT_TRUE(in_capture) << "the mixed buffers are not what the device wrote";

    // Offline, on new instances of the same core: the track alone at full gain, and the effect
    // driver's idle output from the device's first frame (silence on one core, a faint
    // wobble on the other), mixed as the device mixes them.
    const size_t buffer_samples = kBufferSamples;
    std::vector<int16_t> track(kHashedBuffers * buffer_samples);
    {
        uint8_t *midi = nullptr, *bank = nullptr;
        size_t midi_size = 0, bank_size = 0;
        ASSERT_TRUE(packet_extract_entry(reinterpret_cast<const uint8_t*>(music.data()),
                                         music.size(), SAMPLE_LOGO_TRACK, &midi, &midi_size));
        ASSERT_TRUE(packet_extract_entry(reinterpret_cast<const uint8_t*>(timbres.data()),
                                         timbres.size(), 1, &bank, &bank_size));
        FxInstance* fx = fx_create_music(midi, midi_size, bank, bank_size);
        ASSERT_NE(fx, nullptr);
        for (int b = 0; b < kHashedBuffers; ++b)
            fx_render_music_alone(fx, track.data() + size_t(b) * buffer_samples, GAME_MIXER_FRAMES,
                                  32767);
        fx_destroy(fx);
        std::free(midi);
        bank_.assign(bank, bank + bank_size);
        std::free(bank);
    }
    auto expected_with_music_at = [&](size_t first_buffer) {
        std::vector<int16_t> mix((first_buffer + kHashedBuffers) * buffer_samples, 0);
        std::copy(track.begin(), track.end(), mix.begin() + long(first_buffer * buffer_samples));
        FxInstance* idle = fx_create_effects(bank_.data(), bank_.size());
        for (size_t b = 0; b < first_buffer + kHashedBuffers; ++b)
            fx_render_effects(idle, mix.data() + b * buffer_samples, GAME_MIXER_FRAMES, 32767);
        fx_destroy(idle);
        return mix;
    };
    const std::vector<int16_t> expected = expected_with_music_at(music_buffer);
    ASSERT_GE(heard.size(), expected.size());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()))
        << "the device's output is not the intro music from buffer " << music_buffer
        << " over the idle effects";
    EXPECT_GT(Peak(track.data(), track.size()), 2000) << core.name;

    const std::string hash = Hash(track.data(), track.size());
    ExpectGolden("audio", std::string("dos-intro-") + core.name + ".hash", hash + "\n");

    // The effects sound over the music; once both stop, only the idle level is left.
    const size_t tail = size_t(kSilentBuffers) * buffer_samples;
    ASSERT_GT(heard.size(), expected.size() + tail);
    EXPECT_GT(Peak(heard.data() + expected.size(), heard.size() - expected.size() - tail), 2000);
    EXPECT_LE(Peak(heard.data() + heard.size() - tail, tail), kIdleLevel)
        << "the stop did not fall silent on the " << core.name << " core";
}

INSTANTIATE_TEST_SUITE_P(Cores, DosCaptureTest,
                         testing::Values(Core{"ym3812", "ym3812"}, Core{"nuked", "nuked"}),
                         [](const testing::TestParamInfo<Core>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
