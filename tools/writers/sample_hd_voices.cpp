// The sample HD pack's voices: a few lines of the sample set's own briefings, debriefings and
// radio, found by their place in a script or by their text through talk/text.tsv. espeak-ng
// speaks them where it is installed; elsewhere each is a voiced buzz with a syllable's rhythm,
// so that the pack is whole on every machine.
#include "tools/writers/sample_hd.h"

#include "tools/writers/disc_image.h"
#include "tools/writers/sound_writer.h"
#include "tools/writers/writer_io.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr uint32_t kRateHz = 22050;

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (ec || !out) {
        if (error) *error = path.string() + ": can't write it";
        return false;
    }
    return true;
}

// A stand-in voice: a 140 Hz buzz through two formant-like partials, one syllable every
// 180 ms with a short gap, as long as the text would take to say.
Bytes BuzzVoice(const std::string& text) {
    const size_t syllables = std::max<size_t>(2, text.size() / 3);
    const size_t syllable_frames = kRateHz * 180 / 1000, gap_frames = kRateHz * 40 / 1000;
    Bytes pcm;
    for (size_t s = 0; s < syllables; ++s) {
        const double formant = 500.0 + 300.0 * double((s * 7) % 5);
        for (size_t i = 0; i < syllable_frames; ++i) {
            const double t = double(i) / kRateHz;
            const double envelope = std::sin(M_PI * double(i) / double(syllable_frames));
            const double v = 0.5 * std::sin(2 * M_PI * 140 * t) +
                             0.3 * std::sin(2 * M_PI * formant * t) +
                             0.2 * std::sin(2 * M_PI * 2 * formant * t);
            put_le16(pcm, uint16_t(int16_t(std::lround(v * envelope * 12000))));
        }
        for (size_t i = 0; i < gap_frames; ++i)
            put_le16(pcm, 0);
    }
    return wav_file(kRateHz, 16, 1, pcm);
}

bool Speak(const std::filesystem::path& wav, const std::string& text, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(wav.parent_path(), ec);
    std::string output;
    if (disc_run_tool({"espeak-ng", "-v", "en", "-s", "165", "-w", wav.string(), text}, &output) ==
            0 &&
        std::filesystem::file_size(wav, ec) > 44 && !ec)
        return true;
    const Bytes bytes = BuzzVoice(text);
    return WriteBytes(wav, std::string(bytes.begin(), bytes.end()), error);
}

} // namespace

const std::vector<SampleVoiceLine>& sample_hd_voice_lines() {
    static const std::vector<SampleVoiceLine> lines = {
        // By their place: campaign 0, series 1, mission 0, the scene and the record.
        {"talk/c0_s1m0_briefing_r0",
         "Settle down, pilots. Your first patrol starts at oh six hundred.", "", -1, ""},
        {"talk/c0_s1m0_debriefing_r0", "Welcome back, pilot.", "", -1, ""},
        {"talk/c0_s1m0_debriefing_r0_rk0", "Welcome back, second lieutenant.", "", -1, ""},
        // By their text.
        {"talk/text/briefing-system", "This is the system we patrol.", "this is the * system", -1,
         ""},
        {"talk/text/briefing-sweep", "We jump to the patrol point and sweep it.",
         "we jump to the patrol point and sweep it", -1, ""},
        // The radio's lines begin with the speaker's name, which the wildcard takes.
        {"talk/text/radio-roger", "Roger.", "* roger", -1, ""},
        {"talk/text/radio-copy", "Copy. On your wing.", "* copy * on your wing *", -1, ""},
        {"talk/text/radio-copy-captain", "Copy, Captain. On your wing.", "* copy * on your wing *",
         2, ""},
        {"talk/text/radio-scratch", "Scratch one!", "* scratch one", -1, ""},
        {"talk/text/radio-six", "Watch your six!", "* watch your six", -1, ""},
    };
    return lines;
}

bool sample_hd_write_voices(const std::string& dir, std::string* error) {
    const std::filesystem::path cutscenes = std::filesystem::path(dir) / "cutscenes";
    std::string index;
    for (const SampleVoiceLine& line : sample_hd_voice_lines()) {
        if (!Speak(cutscenes / (line.file + ".wav"), line.spoken, error)) return false;
        if (line.index_text.empty()) continue;
        const std::string name = line.file.substr(std::string("talk/text/").size());
        index += line.index_text + "\t" + name + "\t" + std::to_string(line.rank);
        if (!line.prefix.empty()) index += "\t" + line.prefix;
        index += "\n";
    }
    return WriteBytes(cutscenes / "talk" / "text.tsv", index, error);
}
