// The remastered songs driven by hand: no device and no thread, the clock a counter the test
// moves, each decoder pass and callback buffer run when the test says. The songs are WAV tones
// written by our own writer at the songs' own test rate, so no resampling blurs them.
#pragma once

#include "audio/audio_services.h"
#include "audio/songs.h"
#include "audio/streamer.h"
#include "tests/support/test_support.h"
#include "tests/tools/stream_pitch.h"
#include "tools/writers/sound_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class SongsTest : public testing::Test {
  public:
    static constexpr int kRate = 8000;
    static constexpr int kBufferFrames = 80; // 10 ms
    static inline uint32_t now_ms = 0;
    static uint32_t Clock() { return now_ms; }

  protected:
    void SetUp() override {
        songs_reset_state();
        now_ms = 1000;
        Streamer_volume = 65535;
        setenv("SR1_PRISM_MUSIC", music_.c_str(), 1);
        songs_set_folders_for_test(base_.c_str(), "");
    }
    void TearDown() override {
        songs_reset_state();
        songs_set_folders_for_test(nullptr, nullptr);
        unsetenv("SR1_PRISM_MUSIC");
    }

    // A mono WAV of tones: each {hz, seconds} in turn.
    void WriteTones(const std::string& file, const std::vector<std::pair<double, double>>& tones) {
        std::vector<int16_t> samples;
        double phase = 0;
        for (const auto& [hz, seconds] : tones) {
            const int frames = int(seconds * kRate);
            for (int i = 0; i < frames; ++i) {
                phase += 2 * 3.14159265358979323846 * hz / kRate;
                samples.push_back(int16_t(std::lround(12000 * std::sin(phase))));
            }
        }
        ASSERT_TRUE(
            WriteFile(music_ + "/" + file, ToString(wav_file(kRate, 16, 1, pcm16_le(samples)))));
    }
    static std::string ToString(const Bytes& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }
    std::string Song(const std::string& file) const { return music_ + "/" + file; }

    void Start() { ASSERT_EQ(songs_start_for_test(kRate, Clock), 1); }

    // Runs `ms` of the songs: a decoder pass and a callback buffer every 10 ms. The mixed left
    // channel is kept as 16-bit samples for the pitch checks.
    void Pump(int ms) {
        float buffer[kBufferFrames * 2];
        for (int t = 0; t < ms; t += 10) {
            now_ms += 10;
            songs_decoder_pass();
            songs_mix(buffer, kBufferFrames);
            for (int i = 0; i < kBufferFrames; ++i)
                heard_.push_back(int16_t(std::lround(buffer[2 * i] * 32767)));
        }
    }
    // Pumps until `text` is in the log, for at most `limit_ms`; false when it never came.
    bool PumpUntil(const std::string& text, int limit_ms) {
        for (int t = 0; t < limit_ms; t += 10) {
            if (log_.find(text) != std::string::npos) return true;
            testing::internal::CaptureStderr();
            Pump(10);
            log_ += testing::internal::GetCapturedStderr();
        }
        return log_.find(text) != std::string::npos;
    }
    void Logged(void (*run)()) {
        testing::internal::CaptureStderr();
        run();
        log_ += testing::internal::GetCapturedStderr();
    }
    void Request(int track) {
        testing::internal::CaptureStderr();
        song_request(track);
        log_ += testing::internal::GetCapturedStderr();
    }
    void LoggedPump(int ms) {
        testing::internal::CaptureStderr();
        Pump(ms);
        log_ += testing::internal::GetCapturedStderr();
    }
    // The tone that rules the last `ms` heard, of the candidates; 0 when none stands clear.
    double ToneOfLast(int ms, const std::vector<double>& candidates) const {
        const size_t frames = size_t(ms) * kRate / 1000;
        if (heard_.size() < frames) return 0;
        const size_t at = heard_.size() - frames;
        double best = 0, best_power = 0, second = 0;
        for (double hz : candidates) {
            const double p = GoertzelPower(heard_, at, frames, hz, kRate);
            if (p > best_power) {
                second = best_power;
                best_power = p;
                best = hz;
            } else if (p > second) {
                second = p;
            }
        }
        const double floor = 500.0 * double(frames) / 4;
        return best_power > floor * floor && best_power > 4 * second ? best : 0;
    }
    int DeckOf(const std::string& file) const {
        for (int i = 0; i < SONG_DECKS; ++i)
            if (song_deck_view(i).in_use && song_deck_view(i).path == Song(file)) return i;
        return -1;
    }

    TempDir root_;
    const std::string base_ = root_ / "bin/";
    const std::string music_ = root_ / "music";
    std::string log_;
    std::vector<int16_t> heard_;
};
