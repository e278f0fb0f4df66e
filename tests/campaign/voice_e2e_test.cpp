// End to end: the real sr1-prism with the sample HD pack's voiced lines, on SDL's disk audio
// driver: the first briefing's opening line, found by its place in the script, and the wingman's
// radio answer, found by its text, are heard on the voice device, whose sound goes to a file of
// its own (SR1_PRISM_VOICE_DISKFILE) beside the game mixer's. Each capture holds the recording's
// own samples from its start to its length and is silent after it. The device keeps real time,
// while each run has one outcome whatever the machine's speed: the briefing runs on the test
// clock, which waits for the device at the line's end; the flight is flown on the test clock
// first, then replayed from its recorded steps on the real clock while the device is captured.
#include "audio/voice.h"
#include "coop/flight_recording.h"
#include "platform/audio_device.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sample_patrol_mission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A recording's samples, as the game loads it (mono 16-bit from the writer).
struct Recording {
    int rate_hz = 0;
    std::vector<int16_t> samples;
};

std::vector<int16_t> Samples(const uint8_t* bytes, size_t size) {
    std::vector<int16_t> out(size / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

Recording ReadRecording(const std::string& path) {
    Recording r;
    AudioWav wav;
    if (!audio_wav_load(path.c_str(), 1u << 26, &wav)) return r;
    if (wav.spec.channels == 1 && wav.spec.format == AudioSampleFormat::s16_little_endian) {
        r.rate_hz = wav.spec.rate_hz;
        r.samples = Samples(wav.samples, wav.size_bytes);
    }
    audio_wav_free(&wav);
    return r;
}

size_t FirstSound(const std::vector<int16_t>& s) {
    return size_t(std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin());
}

// The device's first file: silence, then the recording sample for sample (the device takes the
// WAV's own format), then silence for at least 850 ms (the line's second after it, in which
// nothing else plays).
void ExpectHeardThenSilent(const std::string& capture_path, const Recording& line) {
    const size_t length = line.samples.size();
    const size_t line_sound = FirstSound(line.samples);
    ASSERT_LT(line_sound, length) << "the recording has sound";
    const std::string raw = ReadFile(capture_path);
    const std::vector<int16_t> heard =
        Samples(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    const size_t heard_sound = FirstSound(heard);
    ASSERT_LT(heard_sound, heard.size()) << capture_path << " is silent";
    ASSERT_GE(heard_sound, line_sound) << "the line's start is heard";
    const size_t start = heard_sound - line_sound;
    const size_t silence = size_t(line.rate_hz) * 850 / 1000;
    ASSERT_GE(heard.size(), start + length + silence) << capture_path << " ends too soon";
    EXPECT_TRUE(std::equal(line.samples.begin(), line.samples.end(), heard.begin() + long(start)))
        << "the line is heard whole from " << start;
    const auto after = heard.begin() + long(start + length);
    EXPECT_TRUE(std::all_of(after, after + long(silence), [](int16_t v) { return v == 0; }))
        << "then silence";
}

class VoiceEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(CopySampleSet(data_.path(), &error)) << error;
        ASSERT_TRUE(sample_hd_write_voices(pack_.path(), &error)) << error;
    }

    // The sound of a run goes to `<capture>-mix.raw` and `<capture>-voice.<n>` in the output.
    std::vector<std::string> Env(const std::string& capture) const {
        return {"SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + (out_ / (capture + "-mix.raw")),
                std::string(kVoiceDiskFileVariable) + "=" + (out_ / (capture + "-voice")),
                "SR1_PRISM_CUTSCENES=" + (pack_ / "cutscenes"),
                "SR1_PRISM_WINDOW=320x200",
                "SR1_PRISM_FLIGHT_SEED=3",
                "XDG_DATA_HOME=" + home_.path()};
    }

    TempDir data_, pack_, out_, home_;
};

TEST_F(VoiceEndToEnd, TheFirstBriefingsOpeningLineIsHeardOnTheVoiceDevice) {
    ScriptedRun run;
    // On the test clock the briefing starts at once, its first line lasts its length and its
    // second after (about 6 s) and a silent stretch follows until the second line (at about
    // 10 s); Escape ends the briefing in that stretch.
    run.script = "8000 key Escape";
    run.dump_dir = "";
    run.env = Env("briefing");
    run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run.env.push_back("SR1_PRISM_DEMO_NOWAIT=1");
    run.timeout_s = 60;
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "Kzfguc", "s1", "m0", "w2"},
                                          data_ / SAMPLE_GAME_FOLDER, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    EXPECT_NE(log.find("Animation demo over."), std::string::npos) << log;
    EXPECT_NE(log.find("voice: talk/c0_s1m0_briefing_r0 at "), std::string::npos) << log;
    EXPECT_EQ(log.find("voice: talk/text/briefing-system at "), std::string::npos)
        << "Escape comes before the second line: " << log;
    ExpectHeardThenSilent(out_ / "briefing-voice.1",
                          ReadRecording(pack_ / "cutscenes/talk/c0_s1m0_briefing_r0.wav"));
}

TEST_F(VoiceEndToEnd, TheWingmansRadioAnswerIsHeardOnTheVoiceDevice) {
    // Only the answer keeps its recording, so nothing else speaks in the second after it.
    for (const char* other : {"radio-roger", "radio-copy-captain", "radio-scratch", "radio-six"})
        std::filesystem::remove(pack_ / ("cutscenes/talk/text/" + std::string(other) + ".wav"));
    const std::vector<std::string> argv = {BuiltProgram("sr1-prism"), "Kzfguc", "l",
                                           "s" + std::to_string(SAMPLE_PATROL_SERIES), "m0"};
    const std::string recording = out_ / "flight.rec";
    ScriptedRun run;
    run.dump_dir = "";
    run.timeout_s = 60;

    // The flight flown on the test clock, each step's input recorded: the comms key and the
    // first item twice (the wingman, then its first order); the ejection ends the flight well
    // after the answer.
    run.script = "4000 key c;300 key 1;300 key 1;3500 key Left_Ctrl;30 key e;" + EjectKeys(7);
    run.env = Env("recorded");
    run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run.env.push_back("SR1_PRISM_FLIGHT_RECORD=" + recording);
    const ProgramRun recorded = RunScripted(argv, data_ / SAMPLE_GAME_FOLDER, run);
    ASSERT_FALSE(recorded.timed_out) << recorded.errors;
    ExpectCleanExit(recorded);
    ASSERT_NE(recorded.errors.find("\"Form on my wing.\""), std::string::npos) << recorded.errors;

    // The same flight replayed from its steps on the real clock, as the device keeps it, and
    // its sound captured. The recording flies it; the script only keeps input coming, its
    // ejection due after the flight's end should the replay fail.
    run.script = "20000 key Left_Ctrl;30 key e;" + EjectKeys();
    run.env = Env("replayed");
    run.env.push_back("SR1_PRISM_FLIGHT_REPLAY=" + recording);
    const ProgramRun result = RunScripted(argv, data_ / SAMPLE_GAME_FOLDER, run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::string& log = result.errors;
    const size_t steps =
        (ReadFile(recording).size() - RECORDING_HEADER_SIZE_BYTES) / STEP_RECORD_SIZE_BYTES;
    EXPECT_NE(log.find("replay: all " + std::to_string(steps) + " steps matched\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("radio: talk/text/radio-copy\n"), std::string::npos) << log;
    EXPECT_NE(log.find("voice: 7 recordings by text from "), std::string::npos) << log;
    EXPECT_NE(log.find("\"Form on my wing.\""), std::string::npos) << log;
    ExpectHeardThenSilent(out_ / "replayed-voice.1",
                          ReadRecording(pack_ / "cutscenes/talk/text/radio-copy.wav"));
}

} // namespace
