// Audio tests hear the real game mixer device through SDL's disk driver, which writes the
// device's output to a file and, unlike the dummy driver, runs at 15 buffers a second and lets
// a second device open beside the first.
#pragma once

#include "audio/dsp.h"
#include "audio/game_mixer.h"
#include "audio/sound_system.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Sets an environment variable for the scope of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// SDL's disk driver writing to a file of its own, and every sound and DSP state reset around
// the test.
class DiskAudioTest : public testing::Test {
  protected:
    void SetUp() override { sound_system_reset_state(); }
    void TearDown() override { sound_system_reset_state(); }

    TempDir dir_;
    const std::string capture_path_ = dir_ / "capture.raw";
    ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file_{"SDL_DISKAUDIOFILE", capture_path_};
};

// Holds the device's own callback off, so the DSP clock stands still and only Tick moves it, one
// device buffer at a time, the way the callback does. The mixer lock is not held: the test takes
// the Streamer's and the mixer's locks in the order the game does.
class MixerHold {
  public:
    MixerHold() { game_mixer_hold(1); }
    ~MixerHold() { game_mixer_hold(0); }
    MixerHold(const MixerHold&) = delete;
    MixerHold& operator=(const MixerHold&) = delete;

    // Runs the device callback `buffers` times; the mixed frames are kept in `mixed`.
    void Tick(int buffers = 1) {
        for (int i = 0; i < buffers; ++i) {
            std::vector<int16_t> buffer(GAME_MIXER_FRAMES * 2);
            game_mixer_callback(reinterpret_cast<uint8_t*>(buffer.data()),
                                int(buffer.size() * sizeof(int16_t)));
            mixed.insert(mixed.end(), buffer.begin(), buffer.end());
        }
    }

    std::vector<int16_t> mixed;
};
