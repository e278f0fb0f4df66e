// The music and effect front end with recording fakes of the Streamer, the songs, the WAV
// player and the FM effects, and a scripted flight answering its questions.
#pragma once

#include "audio/audio_services.h"
#include "audio/music_triggers.h"
#include "audio/sound_effects.h"
#include "platform/startup.h"
#include "tests/support/audio_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Where the fake flight's slots lie from the camera, for the placed effects.
struct FakePlacement {
    // Both arrays are indexed by slot number, 0 to 63, and the placement fake reads them without a
    // range check.
    int32_t distance[64] = {}, right_dot[64] = {};
};

// The fakes are captureless lambdas that become plain function pointers and cannot reach a test
// object, so everything they touch is static. That state outlives each test, which is why SetUp
// puts every static member back to its start value.
class MusicFrontTest : public testing::Test {
  public:
    static FakePlacement place;
    static std::vector<std::string> calls;
    // The play fake sets this to 1 and the stop fake to 0. Nothing ends a stream by itself, so a
    // test writes 0 here to act out a stream that has run out.
    static int playing;
    static int dos_data;  // the DOS edition's data: FM effects
    static int fm_result; // what the FM effect start answers
    static void Note(const std::string& call) { calls.push_back(call); }

  protected:
    void SetUp() override {
        ResetMusicTriggerState();
        ResetSoundEffectState();
        place = FakePlacement{};
        // Cleared after the two resets, so a call noted during them cannot reach the test's lists.
        calls.clear();
        playing = 0;
        dos_data = 0;
        fm_result = 1;
        saved_library_ = nWin95SoundLibrary;
        nWin95SoundLibrary = 1;
        saved_placement_ = audio_sound_placement();
        music_set_back_ends(&kMusic);
        effects_set_back_ends(&kEffects);
        // The lambda reads place when it is called, so a test may fill in distances after SetUp.
        audio_set_sound_placement([](int slot, int32_t* dot) {
            *dot = place.right_dot[slot];
            return place.distance[slot];
        });
    }
    void TearDown() override {
        audio_set_sound_placement(saved_placement_);
        audio_recorder_install();
        nWin95SoundLibrary = saved_library_;
        ResetMusicTriggerState();
        ResetSoundEffectState();
    }
    // Swapping hands over the calls noted since the last Take and leaves the list empty. Tests
    // also call it just to drop the calls of their preparation.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    // The entries are positional and must follow the member order of MusicBackEnds. The plain
    // questions (folder, trigger, volume, playing) note nothing, so asking them does not disturb
    // an expected call list.
    static constexpr MusicBackEnds kMusic = {
        [] { return "streams/"; },
        [] {
            Note("init");
            return 0;
        },
        [] { Note("destroy"); },
        [](const char* path) {
            Note(std::string("open ") + path);
            return 0;
        },
        [] { Note("close"); },
        [] {
            Note("play");
            playing = 1;
        },
        [] {
            Note("stop");
            playing = 0;
        },
        [](int c) { Note("trigger " + std::to_string(c)); },
        [](int c) { Note("jump " + std::to_string(c)); },
        [](int v) { Note("intensity " + std::to_string(v)); },
        [](uint16_t v) { Note("volume " + std::to_string(v)); },
        [] { return 7; },
        [] { return 1234; },
        [](int option, uintptr_t value) {
            Note("option " + std::to_string(option) + " " + std::to_string(value));
        },
        [] { return playing; },
        [](int track) { Note("song " + std::to_string(track)); },
        [] { Note("song_stop"); },
    };
    static constexpr EffectBackEnds kEffects = {
        [](const char* name, int loop, int level, int pan) {
            Note(std::string("wave ") + name + " " + std::to_string(loop) + " " +
                 std::to_string(level) + " " + std::to_string(pan));
        },
        [](int effect, int volume, int pan, int owner, int loop) {
            Note("fm " + std::to_string(effect) + " " + std::to_string(volume) + " " +
                 std::to_string(pan) + " " + std::to_string(owner) + " " + std::to_string(loop));
            return fm_result;
        },
        [] { return dos_data; },
        [] { Note("vdu"); },
    };

  private:
    int32_t saved_library_ = 1;
    SoundPlacement saved_placement_ = nullptr;
};

// Inline, because several test sources may include this header and must share one definition.
inline FakePlacement MusicFrontTest::place;
inline std::vector<std::string> MusicFrontTest::calls;
inline int MusicFrontTest::playing = 0;
inline int MusicFrontTest::dos_data = 0;
inline int MusicFrontTest::fm_result = 1;
