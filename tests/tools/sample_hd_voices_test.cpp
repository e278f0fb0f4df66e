// The sample pack's voiced lines read back as the game reads them: every recording loads as a
// WAV that is heard, and the text index the writer made finds, for the sample set's own
// briefing and radio lines, the recording that says them (the player's rank choosing its
// variant).
#include "audio/voice.h"
#include "platform/audio_device.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_patrol_mission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

TEST(SampleHdVoices, TheIndexFindsTheRecordingsOfTheSampleSetsOwnLines) {
    TempDir pack;
    std::string error;
    ASSERT_TRUE(sample_hd_write_voices(pack.path(), &error)) << error;
    const std::string talk = pack / "cutscenes";

    for (const SampleVoiceLine& line : sample_hd_voice_lines()) {
        AudioWav wav;
        ASSERT_TRUE(audio_wav_load((talk + "/" + line.file + ".wav").c_str(), 1u << 26, &wav))
            << line.file;
        const int16_t* samples = reinterpret_cast<const int16_t*>(wav.samples);
        int peak = 0;
        for (uint32_t i = 0; i < wav.size_bytes / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        EXPECT_GT(wav.size_bytes / 2, uint32_t(wav.spec.rate_hz) / 4) << line.file;
        EXPECT_GT(peak, 2000) << line.file << " is heard";
        audio_wav_free(&wav);
    }

    const std::string index_text = ReadFile(talk + "/talk/text.tsv");
    VoiceIndex index;
    voice_index_parse(index_text.data(), index_text.size(), "text.tsv", &index);
    const std::string briefing = ReadFile(std::string(PRISM_SOURCE_DIR) +
                                          "/tools/data/scenes/series1-mission0-briefing.scene");
    const PilotSpeechTexts speech = sample_pilot_speech();
    const std::string wingman = speech[SAMPLE_PATROL_WINGMAN_FACE][0];
    const struct {
        std::string line; // as the game hands it over
        int rank;
        const char* recording;
    } cases[] = {
        {"This is the $S system.", -1, "briefing-system"},
        {"We jump to the patrol point and sweep it.", -1, "briefing-sweep"},
        {"Hawk: " + speech[0][0], -1, "radio-roger"},
        {"Iron Fist: " + speech[0][5], -1, "radio-scratch"},
        {"Blue Two Leader: " + speech[0][10], -1, "radio-six"},
        {"Vega: " + wingman, 0, "radio-copy"},
        {"Vega: " + wingman, 2, "radio-copy-captain"},
    };
    for (const auto& c : cases) {
        if (c.line.find(':') == std::string::npos) {
            EXPECT_NE(briefing.find("\"" + c.line + "\""), std::string::npos) << c.line;
        }
        const int row = voice_index_find(index, voice_normalise(c.line.c_str()), c.rank);
        ASSERT_GE(row, 0) << c.line;
        EXPECT_EQ(index.rows[size_t(row)].name, c.recording) << c.line;
    }
    EXPECT_EQ(voice_index_find(index, voice_normalise("Vega: Negative, I can't do that."), -1), -1);
}

} // namespace
