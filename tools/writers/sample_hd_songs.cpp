// The sample HD pack's songs.
#include "tools/writers/sample_hd_songs.h"

#include "tools/writers/disc_image.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sound_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct SongShape {
    const char* name;
    const char* file;
    int sections;
    double keynotes[4];
    double beats_per_second; // the melody's pace
};

// Keynotes between G3 and E4 for the loops and F5 for the sting; no keynote is another's
// octave, and the melodies run two octaves above their keynote, above F5.
constexpr SongShape kSongs[SAMPLE_SONG_COUNT] = {
    {"battle", "battle.flac", 4, {220.00, 261.63, 293.66, 329.63}, 8},
    {"cruise", "cruise.wav", 2, {196.00, 246.94}, 3},
    {"sting-kill", "sting-kill.wav", 1, {698.46}, 10},
};

// A major pentatonic over the keynote, two octaves up (the sting's one octave up).
constexpr double kScale[] = {1.0, 9.0 / 8, 5.0 / 4, 3.0 / 2, 5.0 / 3};
constexpr int kPattern[] = {0, 2, 4, 3, 1, 3, 2, 4};
// The sting rises through a major chord an octave above its keynote.
constexpr double kArpeggio[] = {1.0, 5.0 / 4, 3.0 / 2, 2.0};

bool Valid(int song) {
    return song >= 0 && song < SAMPLE_SONG_COUNT;
}

} // namespace

const char* sample_song_name(int song) {
    return Valid(song) ? kSongs[song].name : "";
}

const char* sample_song_file(int song) {
    return Valid(song) ? kSongs[song].file : "";
}

int sample_song_sections(int song) {
    return Valid(song) ? kSongs[song].sections : 0;
}

double sample_song_keynote_hz(int song, int section) {
    if (!Valid(song) || section < 0 || section >= kSongs[song].sections) return 0;
    return kSongs[song].keynotes[section];
}

double sample_song_seconds(int song) {
    return sample_song_sections(song) * SAMPLE_SONG_SECTION_S;
}

std::vector<int16_t> sample_song_pcm(int song) {
    if (!Valid(song)) return {};
    const SongShape& shape = kSongs[song];
    const int section_frames = int(SAMPLE_SONG_SECTION_S * SAMPLE_SONG_RATE_HZ);
    const int frames = section_frames * shape.sections;
    const int beat_frames = int(SAMPLE_SONG_RATE_HZ / shape.beats_per_second);
    const bool sting = song == SAMPLE_SONG_STING;
    std::vector<int16_t> pcm(size_t(frames) * 2);
    double bass_phase = 0, octave_phase = 0;
    for (int i = 0; i < frames; ++i) {
        const int section = i / section_frames;
        const double t = double(i) / SAMPLE_SONG_RATE_HZ;
        const double key = shape.keynotes[section];
        // The bass glides over 20 ms into the next section's keynote: no click at the change.
        const int into = i - section * section_frames;
        const double previous = shape.keynotes[(section + shape.sections - 1) % shape.sections];
        const double glide = std::min(1.0, into / (0.02 * SAMPLE_SONG_RATE_HZ));
        const double bass_hz = section == 0 ? key : previous + (key - previous) * glide;
        bass_phase += 2 * kPi * bass_hz / SAMPLE_SONG_RATE_HZ;
        octave_phase += 2 * kPi * 2 * bass_hz / SAMPLE_SONG_RATE_HZ;
        // The battle's bass pulses with the beat; the cruise breathes slowly.
        const double beat_t = double(i % beat_frames) / SAMPLE_SONG_RATE_HZ;
        const double swell = song == SAMPLE_SONG_BATTLE ? 0.75 + 0.25 * std::exp(-beat_t * 12)
                             : song == SAMPLE_SONG_CRUISE
                                 ? 0.85 + 0.15 * std::sin(2 * kPi * 0.5 * t)
                                 : 1.0;
        double left = 0.36 * swell * std::sin(bass_phase) + 0.07 * std::sin(octave_phase);
        double right = left;
        // The melody: plucked notes of the pentatonic, each decaying over its beat.
        const int beat = i / beat_frames;
        const double note_hz =
            sting ? key * 2 * kArpeggio[beat % 4] : key * 4 * kScale[kPattern[beat % 8]];
        const double pluck = std::exp(-beat_t * (sting ? 6 : 9)) * std::min(1.0, beat_t / 0.004);
        const double note =
            0.11 * pluck *
            (std::sin(2 * kPi * note_hz * beat_t) + 0.3 * std::sin(2 * kPi * 2 * note_hz * beat_t));
        const double pan = 0.5 + 0.3 * std::sin(beat * 1.7);
        left += note * (1 - pan) * 2 * 0.7;
        right += note * pan * 2 * 0.7;
        // 10 ms in and out, so that the loop and the sting start and stop without a click.
        const double edge = std::min({1.0, i / (0.01 * SAMPLE_SONG_RATE_HZ),
                                      (frames - 1 - i) / (0.01 * SAMPLE_SONG_RATE_HZ)});
        pcm[2 * size_t(i)] = int16_t(std::lround(std::clamp(left * edge, -1.0, 1.0) * 32000));
        pcm[2 * size_t(i) + 1] = int16_t(std::lround(std::clamp(right * edge, -1.0, 1.0) * 32000));
    }
    return pcm;
}

bool sample_song_write(int song, const std::string& folder, std::string* written,
                       std::string* error) {
    if (!Valid(song)) {
        if (error) *error = "no such sample song";
        return false;
    }
    const std::filesystem::path file = std::filesystem::path(folder) / kSongs[song].file;
    const Bytes wav = wav_file(SAMPLE_SONG_RATE_HZ, 16, 2, pcm16_le(sample_song_pcm(song)));
    if (file.extension() == ".wav") {
        if (!WriteBytesToFile(file.string(), wav)) {
            if (error) *error = file.string() + ": can't write the song";
            return false;
        }
        if (written) *written = file.string();
        return true;
    }
    // Our WAV, then the other format made from it by ffmpeg (an argument array, no shell).
    std::filesystem::path source = file;
    source.replace_extension(".wav");
    if (!WriteBytesToFile(source.string(), wav)) {
        if (error) *error = source.string() + ": can't write the song";
        return false;
    }
    std::string output;
    const int rc = disc_run_tool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-i", source.string(), file.string()},
                                 &output);
    std::error_code ec;
    if (rc != 0) {
        std::filesystem::remove(file, ec);
        std::fprintf(stderr, "sample songs: ffmpeg made no %s (%s); the song stays %s\n",
                     file.filename().c_str(), output.empty() ? "no output" : output.c_str(),
                     source.filename().c_str());
        if (written) *written = source.string();
        return true;
    }
    std::filesystem::remove(source, ec);
    if (written) *written = file.string();
    return true;
}

bool sample_hd_write_songs(const std::string& dir, std::string* error) {
    const std::string folder = (std::filesystem::path(dir) / "music").string();
    for (int song = 0; song < SAMPLE_SONG_COUNT; ++song)
        if (!sample_song_write(song, folder, nullptr, error)) return false;
    return true;
}
