// The demo's sound output on a folder of our own sounds: the table's loading and its errors, the
// four voices (already playing, the fifth, the afterburner's loop and end), the gain and the
// clamp, the volume of a sound at a ship, and the foreground stream with its ticks and the
// mouth markers they time. The device is opened on SDL's disk driver and held paused, so the
// test runs the callback itself and every frame is known.
#include "flight/objects.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_sound.h"
#include "platform/demo_window.h"
#include "platform/clock_state.h"
#include "platform/win32.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_audio_writers.h"
#include "tools/writers/nbl_writers.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOneSamplePerFrame = 48000u << 16;
constexpr int kLoudByte = 228; // +100 from silence
constexpr int kQuietByte = 28; // -100
constexpr int kShot = 8, kEnemyShot = 26, kSine = 7;
constexpr int kBurnLength = NBL_AFTERBURNER_LOOP_END + 5;

std::string Error() {
    return sdl_error_text();
}

Bytes Noise(size_t count, uint32_t seed) {
    Bytes b(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = uint8_t(seed >> 24);
    }
    return b;
}

CmfChunk Sound(uint32_t id, Bytes samples, uint32_t rate = kOneSamplePerFrame) {
    NblSndSpec spec;
    spec.samples = std::move(samples);
    spec.rate = rate;
    return {"snd ", id, nbl_snd_resource_bytes(spec), false};
}

// A 441 Hz sine recorded at 22050 Hz, half a second long.
Bytes Sine() {
    Bytes b(11025);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(std::lround(128 + 100 * std::sin(2 * M_PI * 441 * double(i) / 22050)));
    return b;
}

const Bytes kBurn = Noise(kBurnLength, 12);
const Bytes kBurnEnd = Noise(300, 500);

std::vector<CmfChunk> Sounds() {
    std::vector<CmfChunk> s = {{"SFX ", 1, Bytes(8, 0), false}, Sound(12, kBurn)};
    for (uint32_t id = 1; id <= 5; ++id)
        s.push_back(Sound(id, Bytes(1000, uint8_t(128 + 10 * id))));
    s.push_back(Sound(kSine, Sine(), 22050u << 16));
    s.push_back(Sound(kShot, Bytes(2000, kLoudByte)));
    s.push_back(Sound(kEnemyShot, Bytes(2000, kQuietByte)));
    s.push_back(Sound(500, Bytes(300, 200))); // the fork's takes its place
    return s;
}

Bytes Fork(const std::vector<MacResource>& resources) {
    return mac_resource_fork_bytes(resources);
}

Bytes BurnEndFork() {
    NblSndSpec spec;
    spec.samples = kBurnEnd;
    spec.rate = kOneSamplePerFrame;
    return Fork({{"snd ", 500, nbl_snd_resource_bytes(spec)}});
}

class NblSound : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        Write(Sounds(), BurnEndFork());
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
    }
    void TearDown() override {
        nbl_audio_close();
        in_.reset();
        GameStateTest::TearDown();
    }
    void Write(const std::vector<CmfChunk>& sounds, const Bytes& fork) {
        const Bytes archive = cmf_archive_bytes(sounds);
        ASSERT_TRUE(
            WriteFile(dir_ / "demo/CMFs/Sounds.CMF", std::string(archive.begin(), archive.end())));
        ASSERT_TRUE(
            WriteFile(dir_ / "demo/NebulonDemo.rsrc", std::string(fork.begin(), fork.end())));
    }
    // The output opened with its device paused: only Mix runs the callback.
    void Open() {
        ASSERT_EQ(nbl_audio_open("NebulonDemo.rsrc"), 0) << Error();
        ASSERT_EQ(nbl_audio_device_open(), 1) << "no device: " << Error();
        nbl_audio_pause(1);
    }
    // `frames` frames through the callback: the left channel (the right must match it).
    std::vector<float> Mix(int frames) {
        std::vector<float> stereo(size_t(frames) * 2);
        nbl_audio_callback(stereo.data(), frames);
        std::vector<float> left(static_cast<size_t>(frames));
        int differs = -1; // the first frame whose channels differ
        for (int k = 0; k < frames; ++k) {
            left[size_t(k)] = stereo[size_t(2 * k)];
            if (differs < 0 && stereo[size_t(2 * k + 1)] != left[size_t(k)]) differs = k;
        }
        EXPECT_EQ(differs, -1) << "the right channel is the left";
        return left;
    }

    TempDir dir_;
    ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file_{"SDL_DISKAUDIOFILE", (dir_ / "capture.raw").c_str()};
    std::unique_ptr<ScopedChdir> in_;
};

float Loudest(const std::vector<float>& heard) {
    float loudest = 0;
    for (float x : heard)
        loudest = std::max(loudest, std::fabs(x));
    return loudest;
}

float Gain(int byte, int volume) {
    return float((byte - 128) * volume) / 32768.0f;
}

TEST_F(NblSound, LoadErrorsCloseTheOutputAndSayWhy) {
    struct Case {
        const char* what;
        std::function<void(std::vector<CmfChunk>&, Bytes&)> damage;
        std::string error; // the start of the text
    };
    const Case cases[] = {
        {"a duplicate id", [](auto& s, auto&) { s.push_back(Sound(3, Bytes(10, 1))); },
         "Invalid or duplicate NBL sound ID 3"},
        {"id 0", [](auto& s, auto&) { s.push_back(Sound(0, Bytes(10, 1))); },
         "Invalid or duplicate NBL sound ID 0"},
        {"id 501", [](auto& s, auto&) { s.push_back(Sound(501, Bytes(10, 1))); },
         "Invalid or duplicate NBL sound ID 501"},
        {"a damaged sound",
         [](auto& s, auto&) {
             CmfChunk c = Sound(40, Bytes(10, 1));
             c.bytes[1] = 2;
             s.push_back(c);
         },
         "Unsupported or malformed NBL snd resource (sound 40 in ./CMFs/Sounds.CMF)"},
        {"an afterburner one sample short",
         [](auto& s, auto&) { s[1] = Sound(12, Bytes(NBL_AFTERBURNER_LOOP_END - 1, 1)); },
         "NBL afterburner sample is shorter than its loop"},
        {"no afterburner", [](auto& s, auto&) { s.erase(s.begin() + 1); },
         "NBL afterburner sample is shorter than its loop"},
        {"a damaged afterburner end",
         [](auto&, auto& fork) {
             fork = Fork({{"snd ", 500, Bytes(60, 0)}});
         },
         "Unsupported or malformed NBL snd resource (sound 500 in NebulonDemo.rsrc)"},
        {"no afterburner end",
         [](auto&, auto& fork) {
             fork = Fork({{"snd ", 501, Bytes(60, 0)}});
         },
         ""},
    };
    for (const Case& c : cases) {
        std::vector<CmfChunk> sounds = Sounds();
        Bytes fork = BurnEndFork();
        c.damage(sounds, fork);
        Write(sounds, fork);
        EXPECT_EQ(nbl_audio_open("NebulonDemo.rsrc"), -1) << c.what;
        EXPECT_EQ(Error().rfind(c.error, 0), 0u) << c.what << ": " << Error();
        EXPECT_EQ(nbl_audio_device_open(), 0) << c.what;
        EXPECT_EQ(nbl_play_sound(1, 100), -1) << c.what;
    }
    std::filesystem::remove(dir_ / "demo/CMFs/Sounds.CMF");
    EXPECT_EQ(nbl_audio_open("NebulonDemo.rsrc"), -1);
    EXPECT_NE(Error().find("Sounds.CMF"), std::string::npos) << Error();
}

// The sample folder's sounds fill every number the flight, the cockpit and the radio play, and
// each is heard.
TEST_F(NblSound, TheSampleFolderHasEverySoundTheDemoPlays) {
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir_ / "demo", &error)) << error;
    Open();
    std::vector<int> ids = {12, 21, 22, 23, 24, 25, 26, 32};
    for (int id = 1; id <= 36; ++id)
        ids.push_back(id);
    for (const auto& [first, last] : {std::pair{79, 86}, std::pair{90, 394}, std::pair{483, 494}})
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
    for (int id : ids) {
        ASSERT_EQ(nbl_play_sound(id, 255), 1) << id;
        float loudest = 0; // within a third of a second
        for (int part = 0; part < 8 && loudest <= 0.2f; ++part)
            loudest = std::max(loudest, Loudest(Mix(2000)));
        EXPECT_GT(loudest, 0.2f) << "sound " << id << " is heard";
        nbl_stop_effects();
    }
    ASSERT_EQ(nbl_play_sound(NBL_AFTERBURNER_SOUND, 255), 1);
    nbl_end_afterburner_sound();
    EXPECT_GT(Loudest(Mix(16000)), 0.2f) << "the afterburner's end";
}

// Sample 0 to 13044 once, then 9208..13044 again and again; the end call plays sound 500 (the
// fork's, not the archive's) once from its start.
TEST_F(NblSound, TheAfterburnerLoopsUntilItsEndPlaysOnce) {
    Open();
    ASSERT_EQ(nbl_play_sound(NBL_AFTERBURNER_SOUND, 127), 1);
    const int frames = NBL_AFTERBURNER_LOOP_END + 3 * 3837 + 100;
    const std::vector<float> heard = Mix(frames);
    for (int k = 0; k < frames; ++k) {
        const int index = k < 13045 ? k : 9208 + (k - 13045) % 3837;
        ASSERT_EQ(heard[size_t(k)], Gain(kBurn[size_t(index)], 127)) << "frame " << k;
    }
    nbl_end_afterburner_sound();
    EXPECT_EQ(nbl_sound_playing(NBL_AFTERBURNER_SOUND), 0);
    EXPECT_EQ(nbl_sound_playing(NBL_AFTERBURNER_END_SOUND), 1);
    const std::vector<float> end = Mix(400);
    for (size_t k = 0; k < 400; ++k)
        ASSERT_EQ(end[k], k < kBurnEnd.size() ? Gain(kBurnEnd[k], 127) : 0.0f) << "frame " << k;
    EXPECT_EQ(nbl_sound_playing(NBL_AFTERBURNER_END_SOUND), 0);
}

TEST_F(NblSound, GainIsTheByteTimesTheVolumeAndTheMixClampsAtFullScale) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> plays; // sound, volume
        float expected;
    };
    const Case cases[] = {
        {"loud", {{kShot, 127}}, Gain(kLoudByte, 127)},
        {"below silence", {{kEnemyShot, 255}}, Gain(kQuietByte, 255)},
        {"over 255 is 255", {{kShot, 300}}, Gain(kLoudByte, 255)},
        {"below 0 is 0", {{kShot, -4}}, 0.0f},
        {"two add", {{kShot, 100}, {kEnemyShot, 50}}, Gain(kLoudByte, 100) + Gain(kQuietByte, 50)},
        {"four at full scale clamp at 1", {{kShot, 255}, {3, 255}, {4, 255}, {5, 255}}, 1.0f},
    };
    for (const Case& c : cases) {
        Open();
        for (const auto& [sound, volume] : c.plays)
            ASSERT_EQ(nbl_play_sound(sound, volume), 1) << c.what;
        EXPECT_FLOAT_EQ(Mix(1)[0], c.expected) << c.what;
        nbl_audio_close();
    }
    // The foreground adds its own, 8-bit over 128 and 16-bit over 32768, beside the voices.
    Open();
    const uint8_t narrow[] = {192, 64};
    ASSERT_EQ(nbl_set_foreground(narrow, 2, 48000, NBL_PCM_U8), 0) << Error();
    ASSERT_EQ(nbl_play_sound(kShot, 127), 1);
    EXPECT_EQ(Mix(2),
              (std::vector<float>{0.5f + Gain(kLoudByte, 127), -0.5f + Gain(kLoudByte, 127)}));
    const uint8_t wide[] = {0x40, 0x00, 0xC0, 0x00}; // 16384, -16384, each twice at 24000 Hz
    ASSERT_EQ(nbl_set_foreground(wide, 4, 24000, NBL_PCM_S16MSB), 0) << Error();
    nbl_stop_effects();
    EXPECT_EQ(Mix(5), (std::vector<float>{0.5f, 0.5f, -0.5f, -0.5f, 0.0f}));
}

// Asked again while it plays, a sound neither restarts nor changes its volume.
TEST_F(NblSound, ASoundAlreadyPlayingKeepsItsPlaceAndVolume) {
    Open();
    ASSERT_EQ(nbl_play_sound(kSine, 100), 1);
    std::vector<float> asked_twice = Mix(300);
    ASSERT_EQ(nbl_play_sound(kSine, 200), 1);
    const std::vector<float> more = Mix(300);
    asked_twice.insert(asked_twice.end(), more.begin(), more.end());
    nbl_audio_close();
    Open();
    ASSERT_EQ(nbl_play_sound(kSine, 100), 1);
    EXPECT_EQ(asked_twice, Mix(600));
}

TEST_F(NblSound, AFifthSoundIsRefusedAndNotQueued) {
    Open();
    for (int id = 1; id <= 4; ++id)
        ASSERT_EQ(nbl_play_sound(id, 255), 1) << id;
    EXPECT_EQ(nbl_play_sound(5, 255), 0);
    EXPECT_EQ(nbl_sound_playing(5), 0);
    const std::vector<float> heard = Mix(1200); // the four are 1000 samples long
    const float four = Gain(138, 255) + Gain(148, 255) + Gain(158, 255) + Gain(168, 255);
    EXPECT_FLOAT_EQ(heard[999], std::min(four, 1.0f));
    EXPECT_EQ(heard[1000], 0.0f);
    EXPECT_EQ(heard[1199], 0.0f) << "the fifth was not queued";
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(nbl_sound_playing(id), 0) << id;
    EXPECT_EQ(nbl_play_sound(5, 255), 1) << "the voices are free again";
}

TEST_F(NblSound, StoppingFreesTheVoicesAndRequestsOutsideTheTableFail) {
    Open();
    ASSERT_EQ(nbl_play_sound(1, 100), 1);
    ASSERT_EQ(nbl_play_sound(2, 100), 1);
    nbl_stop_sound(1);
    EXPECT_EQ(nbl_sound_playing(1), 0);
    EXPECT_EQ(nbl_sound_playing(2), 1);
    nbl_stop_effects();
    EXPECT_EQ(nbl_sound_playing(2), 0);
    EXPECT_EQ(Mix(1)[0], 0.0f);
    for (int id : {0, 501, -1, 9})
        EXPECT_EQ(nbl_play_sound(id, 100), -1) << id << ": outside 1..500 or an empty slot";
}

// Played one step of 16.16 per output frame, a 22050 Hz recording keeps its pitch and length.
TEST_F(NblSound, ASoundAtAnotherRateKeepsItsPitch) {
    Open();
    ASSERT_EQ(nbl_play_sound(kSine, 255), 1);
    const std::vector<float> heard = Mix(24100);
    int crossings = 0, last = 0, sign = 0;
    for (size_t k = 0; k < heard.size(); ++k) {
        if (heard[k] == 0) continue;
        const int now = heard[k] < 0 ? -1 : 1;
        if (sign && now != sign) ++crossings;
        sign = now;
        last = int(k);
    }
    EXPECT_NEAR(crossings, 441, 3) << "441 Hz for half a second";
    EXPECT_NEAR(last, 24000, 3) << "half a second at 48000 Hz";
}

TEST_F(NblSound, ASoundAtAShipFallsWithItsDistanceAndFarOnesAreNotHeard) {
    constexpr int32_t U = 256;
    struct Case {
        const char* what;
        int sound, slot;
        int32_t units;   // from the camera
        int owner, side; // of the slot
        int result;
        int heard_sound; // 0: nothing plays
        int volume;
    };
    const Case cases[] = {
        {"unplaced", kShot, -1, 0, -1, 0, 1, kShot, 127},
        {"at the camera", kShot, 5, 0, -1, 0, 1, kShot, 127},
        {"5000 units", kShot, 5, 5000, -1, 0, 1, kShot, 77},
        {"11799 units", kShot, 5, 11799, -1, 0, 1, kShot, 10},
        {"11800 units reports 1 unheard", kShot, 5, 11800, -1, 0, 1, 0, 0},
        {"slot 64", kShot, 64, 0, -1, 0, 0, 0, 0},
        {"slot -2", kShot, -2, 0, -1, 0, 0, 0, 0},
        {"fired by the other side", kShot, 5, 0, 3, 1, 1, kEnemyShot, 127},
        {"fired by our side", kShot, 5, 0, 3, 0, 1, kShot, 127},
        {"an owner past the ships", kShot, 5, 0, 12, 1, 1, kShot, 127},
        {"other sounds keep their number", kEnemyShot, 5, 0, 3, 1, 1, kEnemyShot, 127},
    };
    for (const Case& c : cases) {
        Open();
        aShipPosition[CAMERA_SLOT] = {-1000 * U, 0, 0};
        aShipPosition[5] = {(c.units - 1000) * U, 0, 0};
        acObjectOwner[5] = int8_t(c.owner);
        aeShipSide[3] = c.side;
        EXPECT_EQ(nbl_demo_play_sound_at_ship(c.sound, c.slot), c.result) << c.what;
        EXPECT_EQ(nbl_sound_playing(kShot) + nbl_sound_playing(kEnemyShot), c.heard_sound ? 1 : 0)
            << c.what;
        const int byte = c.heard_sound == kEnemyShot ? kQuietByte : kLoudByte;
        EXPECT_EQ(Mix(1)[0], c.heard_sound ? Gain(byte, c.volume) : 0.0f) << c.what;
        nbl_audio_close();
    }
}

TEST_F(NblSound, TheForegroundRefusesWhatItCannotPlayAndStopsOnZeroLength) {
    Open();
    const uint8_t pcm[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        const uint8_t* data;
        uint32_t length, rate;
        NblPcmFormat format;
    };
    const Case refused[] = {
        {"odd 16-bit", pcm, 3, 11025, NBL_PCM_S16MSB},
        {"rate 0", pcm, 4, 0, NBL_PCM_U8},
        {"rate 192001", pcm, 4, 192001, NBL_PCM_U8},
        {"little-endian", pcm, 4, 11025, NblPcmFormat(0x8010)},
        {"over 64 MiB", pcm, (64u << 20) + 1, 11025, NBL_PCM_U8},
        {"no bytes", nullptr, 4, 11025, NBL_PCM_U8},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(nbl_set_foreground(c.data, c.length, c.rate, c.format), -1) << c.what;
        EXPECT_EQ(Error(), "Unsupported NBL foreground PCM") << c.what;
        EXPECT_EQ(nbl_foreground_playing(), 0) << c.what;
    }
    ASSERT_EQ(nbl_set_foreground(pcm, 4, 192000, NBL_PCM_S16MSB), 0) << Error();
    EXPECT_EQ(nbl_foreground_playing(), 1);
    ASSERT_EQ(nbl_set_foreground(pcm, 0, 11025, NBL_PCM_U8), 0) << Error();
    EXPECT_EQ(nbl_foreground_playing(), 0);
    EXPECT_EQ(Mix(1)[0], 0.0f);
}

TEST_F(NblSound, WithoutADeviceNothingPlays) {
    const uint8_t pcm[2] = {200, 200};
    EXPECT_EQ(nbl_set_foreground(pcm, 2, 11025, NBL_PCM_U8), 0);
    EXPECT_EQ(nbl_foreground_playing(), 0);
    EXPECT_EQ(nbl_foreground_ticks(), 0u);
    EXPECT_EQ(nbl_play_sound(1, 100), -1);
    EXPECT_EQ(nbl_sound_playing(1), 0);
    EXPECT_EQ(nbl_demo_play_sound_at_ship(1, -1), -1);
}

// One callback's worth of frames is not yet heard; then a tick each 800 frames while it plays.
TEST_F(NblSound, ForegroundTicksStartAfterTheFirstCallbackAndStopAtTheEnd) {
    Open();
    const Bytes pcm(4800, 150); // 0.1 s at 48000 Hz
    ASSERT_EQ(nbl_set_foreground(pcm.data(), uint32_t(pcm.size()), 48000, NBL_PCM_U8), 0);
    Mix(512);
    EXPECT_EQ(nbl_foreground_ticks(), 0u);
    Mix(799);
    EXPECT_EQ(nbl_foreground_ticks(), 0u);
    Mix(1);
    EXPECT_EQ(nbl_foreground_ticks(), 1u);
    EXPECT_EQ(nbl_foreground_playing(), 1);
    Mix(4800 - 1312 - 1);
    EXPECT_EQ(nbl_foreground_playing(), 1);
    EXPECT_EQ(nbl_foreground_ticks(), 5u) << "4287 frames heard";
    Mix(1);
    EXPECT_EQ(nbl_foreground_playing(), 0);
    // The count stops with the stream, one callback short of its length.
    EXPECT_EQ(Mix(1000).back(), 0.0f);
    EXPECT_EQ(nbl_foreground_ticks(), 5u);
}

// A spoken line's mouth markers against the ticks of the foreground stream: each word's mouth
// opens within a tick of when its sound is heard.
TEST_F(NblSound, MouthsOpenWhenTheirWordsAreHeard) {
    std::string error;
    ASSERT_TRUE(sample_nebulon_sound_write(dir_ / "demo", &error)) << error;
    const SampleNblSpeech& line = sample_nbl_speech().front();
    NblBlob speech;
    ASSERT_EQ(nbl_read_aiff_speech(line.path.c_str(), &speech), 0) << Error();
    std::vector<NblMouthMarker> mouths;
    ASSERT_EQ(nbl_read_aiff_markers(line.path.c_str(), &mouths), 0) << Error();
    Open();
    ASSERT_EQ(nbl_set_foreground(speech.data, uint32_t(speech.length), 11025, NBL_PCM_S16MSB), 0);
    const int frames = int(speech.length / 2 * 48000 / 11025) + 2000;
    std::vector<float> heard;
    std::vector<uint32_t> ticks;
    for (int k = 0; k < frames; ++k) {
        heard.push_back(Mix(1)[0]);
        ticks.push_back(nbl_foreground_ticks()); // after k + 1 frames
    }
    nbl_blob_free(&speech);
    ASSERT_GE(line.words.size(), 3u);
    for (const auto& [frame, word] : line.words) {
        // The mouth opens at the first letter's entry after the word's marker.
        const uint32_t marked = uint32_t(uint64_t(frame) * 60 / 11025);
        const NblMouthMarker* open = nullptr;
        for (const NblMouthMarker& m : mouths)
            if (!open && m.time > marked) open = &m;
        ASSERT_NE(open, nullptr) << word;
        size_t onset = size_t(uint64_t(frame) * 48000 / 11025);
        while (onset < heard.size() && std::fabs(heard[onset]) < 0.01f)
            ++onset;
        ASSERT_LT(onset + 512, ticks.size()) << word;
        EXPECT_NEAR(double(ticks[onset + 512]), double(open->time), 1.0) << word;
    }
}

// Moves the test clock to `ms`, reading away the events (the device's arrival) that end a wait.
void ClockTo(uint32_t ms) {
    for (int tries = 0; tries < 100 && demo_window_ticks_ms() < ms; ++tries) {
        DemoEvent event;
        while (demo_window_next_event(&event, 0)) {
        }
        demo_window_wait_event(ms);
    }
    ASSERT_EQ(demo_window_ticks_ms(), ms);
}

// On the test clock what plays, ends and has been heard keeps to the game's clock, not to the
// device's: the stream and a voice end when the clock says, and a pause stops their time.
TEST_F(NblSound, OnTheTestClockTheSoundKeepsToTheGamesTime) {
    clock_reset_for_test(1, 1000);
    ASSERT_EQ(nbl_audio_open("NebulonDemo.rsrc"), 0) << Error();
    ASSERT_EQ(nbl_audio_device_open(), 1) << Error();
    const Bytes pcm(4800, 150); // 100 ms at 48000 Hz
    ASSERT_EQ(nbl_set_foreground(pcm.data(), uint32_t(pcm.size()), 48000, NBL_PCM_U8), 0);
    ASSERT_EQ(nbl_play_sound(1, 100), 1); // 1000 samples: about 21 ms
    ClockTo(1010);
    EXPECT_EQ(nbl_foreground_ticks(), 0u) << "one callback's worth not yet heard";
    EXPECT_EQ(nbl_sound_playing(1), 1);
    ClockTo(1030);
    EXPECT_EQ(nbl_sound_playing(1), 0);
    EXPECT_EQ(nbl_foreground_ticks(), 1u) << "1440 frames, 928 of them heard";
    nbl_audio_pause(1);
    ClockTo(5000);
    EXPECT_EQ(nbl_foreground_playing(), 1) << "paused, the stream's time stands";
    EXPECT_EQ(nbl_foreground_ticks(), 1u);
    nbl_audio_pause(0);
    ClockTo(5069);
    EXPECT_EQ(nbl_foreground_playing(), 1);
    ClockTo(5071);
    EXPECT_EQ(nbl_foreground_playing(), 0) << "100 ms of the clock played";
    EXPECT_EQ(nbl_foreground_ticks(), 5u);
}

// The game thread's calls while the callback runs on SDL's thread: every change and query holds
// the device's lock, and a replaced stream is freed only after it (the sanitizers see a freed
// buffer read or an unordered access, whichever way the threads meet).
TEST_F(NblSound, CallsFromTheGameThreadKeepToTheCallbacksLock) {
    ScopedEnv fast{"SDL_DISKAUDIODELAY", "0"};
    ASSERT_EQ(nbl_audio_open("NebulonDemo.rsrc"), 0) << Error();
    ASSERT_EQ(nbl_audio_device_open(), 1) << Error();
    for (int round = 0; round < 20000; ++round) {
        const int id = 1 + round % 5;
        ASSERT_NE(nbl_play_sound(id, 100), -1);
        EXPECT_LE(nbl_sound_playing(id), 1);
        if (round % 3 == 0) nbl_stop_sound(id);
        if (round % 7 == 0) nbl_play_sound(NBL_AFTERBURNER_SOUND, 100);
        if (round % 13 == 0) nbl_end_afterburner_sound();
        if (round % 50 == 0) nbl_stop_effects();
        if (round % 10 == 0) {
            const Bytes pcm(size_t(600 + round % 400), uint8_t(round));
            ASSERT_EQ(nbl_set_foreground(pcm.data(), uint32_t(pcm.size()), 44100, NBL_PCM_U8), 0);
        }
        if (round % 97 == 0) nbl_stop_foreground();
        if (round % 1000 == 0) nbl_audio_pause(round % 2000 == 0);
        EXPECT_LE(nbl_foreground_ticks(), 1u);
        EXPECT_LE(nbl_foreground_playing(), 1);
    }
}

} // namespace
