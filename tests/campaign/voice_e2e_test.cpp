// End to end: the real sr1-prism with the sample HD pack's voiced lines, on SDL's disk audio
// driver and the real clock (the capture keeps real time): the first briefing's opening line,
// found by its place in the script, and the wingman's radio answer, found by its text, are
// heard on the voice device, whose sound goes to a file of its own (SR1_PRISM_VOICE_DISKFILE)
// beside the game mixer's. Each capture sounds from the line's start to its length and is
// silent after it.
#include "audio/voice.h"
#include "platform/audio_device.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sample_patrol_mission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Recording {
    int rate_hz = 0;
    size_t frames = 0;
};

// The recording's rate and length, as the game loads it (mono 16-bit from the writer).
Recording ReadRecording(const std::string& path) {
    Recording r;
    AudioWav wav;
    if (!audio_wav_load(path.c_str(), 1u << 26, &wav)) return r;
    if (wav.spec.channels == 1 && wav.spec.format == AudioSampleFormat::s16_little_endian) {
        r.rate_hz = wav.spec.rate_hz;
        r.frames = wav.size_bytes / 2;
    }
    audio_wav_free(&wav);
    return r;
}

std::vector<int16_t> Samples(const std::string& raw) {
    std::vector<int16_t> out(raw.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    return out;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

// The device's first file: loud over the recording's length, silent from 150 ms after it for
// 700 ms (the line's second after the drain, in which nothing else plays).
void ExpectHeardThenSilent(const std::string& capture_path, const Recording& line) {
    ASSERT_GT(line.frames, 0u);
    const std::vector<int16_t> heard = Samples(ReadFile(capture_path));
    const size_t ms = size_t(line.rate_hz) / 1000;
    ASSERT_GE(heard.size(), line.frames + 850 * ms) << capture_path << " ends too soon";
    EXPECT_GT(Rms(heard, 0, line.frames), 500.0) << "the line is heard";
    EXPECT_GT(Peak(heard, 0, line.frames), 4000);
    EXPECT_EQ(Peak(heard, line.frames + 150 * ms, line.frames + 850 * ms), 0) << "then silence";
}

class VoiceEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(CopySampleSet(data_.path(), &error)) << error;
        ASSERT_TRUE(sample_hd_write_voices(pack_.path(), &error)) << error;
    }

    std::vector<std::string> Env() const {
        return {"SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + (out_ / "mix.raw"),
                std::string(kVoiceDiskFileVariable) + "=" + (out_ / "voice"),
                "SR1_PRISM_CUTSCENES=" + (pack_ / "cutscenes"),
                "SR1_PRISM_WINDOW=320x200",
                "SR1_PRISM_FLIGHT_SEED=3",
                "XDG_DATA_HOME=" + home_.path()};
    }

    TempDir data_, pack_, out_, home_;
};

TEST_F(VoiceEndToEnd, TheFirstBriefingsOpeningLineIsHeardOnTheVoiceDevice) {
    ScriptedRun run;
    // The briefing starts at once; Escape ends it well after its first line (about 5 s, then
    // its second after the drain).
    run.script = "12000 key Escape";
    run.dump_dir = "";
    run.env = Env();
    run.env.push_back("SR1_PRISM_DEMO_NOWAIT=1");
    run.timeout_s = 180;
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "s1", "m0", "w2"},
                                          data_ / SAMPLE_GAME_FOLDER, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    EXPECT_NE(log.find("Animation demo over."), std::string::npos) << log;
    EXPECT_NE(log.find("voice: talk/c0_s1m0_briefing_r0 at "), std::string::npos) << log;
    ExpectHeardThenSilent(out_ / "voice.1",
                          ReadRecording(pack_ / "cutscenes/talk/c0_s1m0_briefing_r0.wav"));
}

TEST_F(VoiceEndToEnd, TheWingmansRadioAnswerIsHeardOnTheVoiceDevice) {
    // Only the answer keeps its recording, so nothing else speaks in the second after it.
    for (const char* other : {"radio-roger", "radio-copy-captain", "radio-scratch", "radio-six"})
        std::filesystem::remove(pack_ / ("cutscenes/talk/text/" + std::string(other) + ".wav"));
    ScriptedRun run;
    run.dump_dir = "";
    run.env = Env();
    run.timeout_s = 180;
    // After the launch tube, the comms key and the first item twice (the wingman, then its
    // first order); then the ejection ends the flight.
    run.script = "8000 key c;300 key 1;300 key 1;4000 key t;" + EjectKeys();
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "l",
                                           "s" + std::to_string(SAMPLE_PATROL_SERIES), "m0"},
                                          data_ / SAMPLE_GAME_FOLDER, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    const size_t answered = log.find("radio: talk/text/radio-copy\n");
    ASSERT_NE(answered, std::string::npos) << log;
    EXPECT_NE(log.find("voice: 7 recordings by text from "), std::string::npos) << log;
    EXPECT_NE(log.find("\"Form on my wing.\""), std::string::npos) << log;
    ExpectHeardThenSilent(out_ / "voice.1",
                          ReadRecording(pack_ / "cutscenes/talk/text/radio-copy.wav"));
}

} // namespace
