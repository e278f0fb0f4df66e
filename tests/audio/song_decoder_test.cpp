// The songs' decoder: what our writers and Debian's ffmpeg make decodes to stereo float at the
// device's rate with its pitches in place; what is not a song is refused at the open.
#include "audio/song_decoder.h"
#include "tests/support/test_support.h"
#include "tests/tools/stream_pitch.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sample_hd_songs.h"
#include "tools/writers/sound_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

// The whole song, decoded; false when a read failed.
bool DecodeAll(SongDecoder* decoder, std::vector<float>* frames) {
    for (int reads = 0; reads < 1000000; ++reads) {
        std::string why;
        const SongDecodeResult r = song_decoder_step(decoder, frames, &why);
        if (r == SONG_DECODE_END) return true;
        if (r == SONG_DECODE_ERROR) {
            ADD_FAILURE() << why;
            return false;
        }
    }
    return false;
}

std::vector<int16_t> Left(const std::vector<float>& frames) {
    std::vector<int16_t> left(frames.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = int16_t(std::lround(std::clamp(frames[2 * i], -1.0f, 1.0f) * 32767));
    return left;
}

std::string ToString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(SongDecoder, TheSampleSongsDecodeWithEverySectionOnItsKeynote) {
    TempDir dir;
    std::vector<double> keynotes;
    for (int song = 0; song < SAMPLE_SONG_COUNT; ++song)
        for (int s = 0; s < sample_song_sections(song); ++s)
            keynotes.push_back(sample_song_keynote_hz(song, s));
    for (int song = 0; song < SAMPLE_SONG_COUNT; ++song) {
        std::string path, error;
        ASSERT_TRUE(sample_song_write(song, dir.path(), &path, &error)) << error;
        SCOPED_TRACE(path);
        std::string why;
        SongDecoder* decoder = song_decoder_open(path.c_str(), kRate, &why);
        ASSERT_NE(decoder, nullptr) << why;
        EXPECT_EQ(song_decoder_channels(decoder), 2);
        EXPECT_EQ(song_decoder_source_rate(decoder), SAMPLE_SONG_RATE_HZ);
        std::vector<float> frames;
        EXPECT_TRUE(DecodeAll(decoder, &frames));
        song_decoder_close(decoder);
        const double seconds = double(frames.size() / 2) / kRate;
        EXPECT_NEAR(seconds, sample_song_seconds(song), 0.01);
        const std::vector<int16_t> left = Left(frames);
        const size_t window = kRate / 5;
        for (int s = 0; s < sample_song_sections(song); ++s) {
            const size_t at = size_t((s + 0.5) * SAMPLE_SONG_SECTION_S * kRate) - window / 2;
            const double key = sample_song_keynote_hz(song, s);
            const double power = GoertzelPower(left, at, window, key, kRate);
            for (double other : keynotes)
                if (other != key) {
                    EXPECT_GT(power, 4 * GoertzelPower(left, at, window, other, kRate))
                        << "section " << s << " at " << key << " Hz against " << other << " Hz";
                }
        }
    }
}

TEST(SongDecoder, EveryKindOfSongFileDecodes) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "no ffmpeg to make the other kinds";
    TempDir dir;
    // Half a second of 440 Hz, mono at 22050 Hz: the decoder resamples and spreads it.
    std::vector<int16_t> tone(11025);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(std::lround(16000 * std::sin(2 * 3.14159265358979 * 440 * i / 22050)));
    ASSERT_TRUE(WriteFile(dir / "tone.wav", ToString(wav_file(22050, 16, 1, pcm16_le(tone)))));
    struct Kind {
        const char* file;
        std::vector<std::string> codec;
    };
    const Kind kinds[] = {
        {"tone.wav", {}},
        {"tone.flac", {"-c:a", "flac"}},
        {"tone.mp3", {"-c:a", "libmp3lame"}},
        {"tone.m4a", {"-c:a", "aac"}},
        {"tone.aac", {"-c:a", "aac"}},
        {"tone.wma", {"-c:a", "wmav2"}},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        if (!kind.codec.empty()) {
            std::vector<std::string> argv = {ffmpeg, "-nostdin", "-loglevel",     "error",
                                             "-y",   "-i",       dir / "tone.wav"};
            argv.insert(argv.end(), kind.codec.begin(), kind.codec.end());
            argv.push_back(dir / kind.file);
            const ProgramRun made = RunProgram(argv, dir.path());
            if (made.status != 0) {
                // Only WMA may be missing from an FFmpeg build.
                EXPECT_EQ(std::string(kind.file), "tone.wma") << made.errors;
                continue;
            }
        }
        std::string why;
        SongDecoder* decoder = song_decoder_open((dir / kind.file).c_str(), kRate, &why);
        ASSERT_NE(decoder, nullptr) << why;
        std::vector<float> frames;
        EXPECT_TRUE(DecodeAll(decoder, &frames));
        song_decoder_close(decoder);
        // Encoders pad the start and the end by a few thousand frames at most.
        EXPECT_NEAR(double(frames.size() / 2), 0.5 * kRate, 0.1 * kRate);
        const std::vector<int16_t> left = Left(frames);
        ASSERT_GT(left.size(), size_t(kRate / 4));
        const size_t at = left.size() / 2 - kRate / 10;
        const double a = GoertzelPower(left, at, kRate / 5, 440, kRate);
        EXPECT_GT(a, 100 * GoertzelPower(left, at, kRate / 5, 660, kRate));
        // The mono song is on both sides.
        EXPECT_NEAR(frames[2 * size_t(at)], frames[2 * size_t(at) + 1], 1e-6f);
    }
}

TEST(SongDecoder, WhatIsNotASongIsRefusedAtTheOpen) {
    TempDir dir;
    const Bytes wav = wav_file(22050, 16, 1, pcm16_le(std::vector<int16_t>(2205, 1000)));
    std::string flac_path, error;
    ASSERT_TRUE(sample_song_write(SAMPLE_SONG_BATTLE, dir / "pack", &flac_path, &error)) << error;
    const std::string flac = ReadFile(flac_path);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"text.mp3", "This is a note about the songs, not a song.\n"},
        {"empty.wav", ""},
        {"header-cut.wav", ToString(wav).substr(0, 30)},
        {"no-samples.wav", ToString(wav_file(22050, 16, 1, Bytes()))},
        {"noise.flac", std::string(4096, '\x5a')},
        {"frames-cut.flac", flac.substr(0, std::min<size_t>(flac.size(), 60))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(dir / c.name, c.bytes));
        std::string why;
        testing::internal::CaptureStderr();
        SongDecoder* decoder = song_decoder_open((dir / c.name).c_str(), kRate, &why);
        // FFmpeg's own warnings come through ours, with our prefix.
        for (const std::string& line : Lines(testing::internal::GetCapturedStderr()))
            EXPECT_EQ(line.rfind("songs: ", 0), 0u) << line;
        EXPECT_EQ(decoder, nullptr) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        song_decoder_close(decoder);
    }
    // Not a file at all: a folder, a FIFO that would hold the reader for ever, nothing.
    ASSERT_TRUE(WriteFile(dir / "folder.wav/inside", "x"));
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    for (const char* name : {"folder.wav", "fifo.wav", "missing.wav"}) {
        std::string why;
        EXPECT_EQ(song_decoder_open((dir / name).c_str(), kRate, &why), nullptr) << name;
        EXPECT_EQ(why, "not a regular file") << name;
    }
}

TEST(SongDecoder, ARewindPlaysTheSongAgainFromItsFirstFrame) {
    TempDir dir;
    std::string path, error;
    ASSERT_TRUE(sample_song_write(SAMPLE_SONG_STING, dir.path(), &path, &error)) << error;
    std::string why;
    SongDecoder* decoder = song_decoder_open(path.c_str(), kRate, &why);
    ASSERT_NE(decoder, nullptr) << why;
    std::vector<float> first, again;
    // Half-way, then back: the start comes again.
    for (int i = 0; i < 20; ++i)
        song_decoder_step(decoder, &first, &why);
    ASSERT_EQ(song_decoder_rewind(decoder), 1);
    first.clear();
    EXPECT_TRUE(DecodeAll(decoder, &first));
    ASSERT_EQ(song_decoder_rewind(decoder), 1);
    EXPECT_TRUE(DecodeAll(decoder, &again));
    song_decoder_close(decoder);
    ASSERT_EQ(first.size(), again.size());
    EXPECT_EQ(first, again);
}

// The encoders' priming and padding are not part of the song: a song made of whole cycles of
// one tone, played to its end and on from its start, is that tone with no gap and no step at
// the loop point, in every kind the song table takes (WMA in the next test), resampled from 44.1 kHz
// as most songs are.
TEST(SongDecoder, EveryKindLoopsWithoutAGapOrAStep) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty()) << "Debian's ffmpeg is needed to make the songs";
    TempDir dir;
    constexpr double kPi = 3.14159265358979323846, kLevel = 16000, kCycles = 480;
    constexpr int kSourceRate = 44100;
    struct Kind {
        const char* file;
        std::vector<std::string> codec;
        int frames; // the song's length at the source rate
        bool lossy;
    };
    const Kind kinds[] = {
        {"tone.wav", {}, kSourceRate, false},
        {"tone.flac", {"-c:a", "flac"}, kSourceRate, false},
        {"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, kSourceRate, true},
        {"tone.m4a", {"-c:a", "aac", "-b:a", "192k"}, kSourceRate, true},
        // A raw AAC stream cannot say where its last frame's padding begins: a song of whole
        // AAC frames has none.
        {"tone.aac", {"-c:a", "aac", "-b:a", "192k"}, 43 * 1024, true},
        // WMA is below: its encoder spoils its own loop point.
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        const double hz = kCycles * kSourceRate / kind.frames;
        std::vector<int16_t> tone(size_t(kind.frames));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] =
                int16_t(std::lround(kLevel * std::sin(2 * kPi * hz * double(i) / kSourceRate)));
        const std::string source = dir / (std::string(kind.file) + ".source.wav");
        ASSERT_TRUE(WriteFile(source, ToString(wav_file(kSourceRate, 16, 1, pcm16_le(tone)))));
        const std::string song = dir / kind.file;
        std::vector<std::string> argv = {ffmpeg, "-nostdin", "-loglevel", "error",
                                         "-y",   "-i",       source};
        argv.insert(argv.end(), kind.codec.begin(), kind.codec.end());
        if (kind.codec.empty()) argv.insert(argv.end(), {"-c:a", "pcm_s16le"});
        argv.push_back(song);
        const ProgramRun made = RunProgram(argv, dir.path());
        ASSERT_EQ(made.status, 0) << made.errors;

        std::string why;
        SongDecoder* decoder = song_decoder_open(song.c_str(), kRate, &why);
        ASSERT_NE(decoder, nullptr) << why;
        song_decoder_set_loops(decoder, 1);
        // Twice through from the loop point, after a restart half-way through the second time.
        std::vector<float> once, twice;
        EXPECT_TRUE(DecodeAll(decoder, &once));
        ASSERT_EQ(song_decoder_rewind(decoder), 1);
        EXPECT_TRUE(DecodeAll(decoder, &twice));
        song_decoder_close(decoder);
        std::vector<double> left;
        for (size_t i = 0; i < once.size(); i += 2)
            left.push_back(double(once[i]) * 32767);
        const size_t loop = left.size();
        for (size_t i = 0; i < twice.size(); i += 2)
            left.push_back(double(twice[i]) * 32767);
        // The song's own length, less what the resampler keeps for the loop point.
        const double expected = double(kind.frames) * kRate / kSourceRate;
        EXPECT_NEAR(double(loop), expected, 24);
        EXPECT_NEAR(double(left.size()), 2 * expected, 24);
        ASSERT_GT(loop, size_t(kRate / 2));
        // Sample-exact from the start: the song's middle lies where the tone says.
        double off = 0;
        for (size_t n = loop / 4; n < 3 * loop / 4; ++n)
            off = std::max(off,
                           std::abs(left[n] - kLevel * std::sin(2 * kPi * hz * double(n) / kRate)));
        EXPECT_LT(off, (kind.lossy ? 0.05 : 0.02) * kLevel); // one frame late is 0.07
        // A tone obeys x[n+1] = 2 cos(w) x[n] - x[n-1]: a gap or a jump at the loop breaks it
        // far beyond what the codec's own noise does; a lossy codec's error rises towards the
        // song's edges, as its frames there hold the cut the song ends with.
        const double c = 2 * std::cos(2 * kPi * hz / kRate);
        double at_loop = 0;
        for (size_t n = loop - kRate / 10; n < loop + kRate / 10; ++n)
            at_loop = std::max(at_loop, std::abs(left[n + 1] - c * left[n] + left[n - 1]));
        EXPECT_LT(at_loop, (kind.lossy ? 0.08 : 0.005) * kLevel);
        // No quiet stretch: every 2.5 ms around the loop holds the tone at its level.
        for (size_t at = loop - kRate / 10; at < loop + kRate / 10; at += kRate / 400) {
            double peak = 0;
            for (size_t n = at; n < at + kRate / 400; ++n)
                peak = std::max(peak, std::abs(left[n]));
            ASSERT_GT(peak, 0.8 * kLevel) << "quiet at " << int(at) - int(loop) << " frames";
        }
    }
}

// A WMA file says nothing of its encoder's delay or padding, and FFmpeg's own WMA encoder
// (the only one here) never writes the song's first 2048-frame block and fades the last one
// out, so no decoder can loop its files without a dip. What must hold is that we add nothing:
// a looping WMA song is what the file decodes to, frame for frame, played end to start, with
// no block lost, repeated or silenced at the loop or after a restart. The song is at the
// device's rate, so what FFmpeg's own command decodes is the reference, sample for sample.
TEST(SongDecoder, AWmaSongLoopsAsItsFileDecodesEndToStart) {
    const std::string ffmpeg = FindOnPath("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty()) << "Debian's ffmpeg is needed to make the songs";
    TempDir dir;
    constexpr double kPi = 3.14159265358979323846;
    // A rising tone, so that a lost or repeated block shows as a shift.
    std::vector<int16_t> tone(static_cast<size_t>(kRate));
    for (size_t i = 0; i < tone.size(); ++i) {
        const double t = double(i) / kRate;
        tone[i] = int16_t(std::lround(12000 * std::sin(2 * kPi * (200 * t + 900 * t * t))));
    }
    const std::string source = dir / "tone.source.wav";
    ASSERT_TRUE(WriteFile(source, ToString(wav_file(kRate, 16, 1, pcm16_le(tone)))));
    const std::string song = dir / "tone.wma";
    const ProgramRun made = RunProgram({ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-i",
                                        source, "-c:a", "wmav2", "-b:a", "192k", song},
                                       dir.path());
    ASSERT_EQ(made.status, 0) << made.errors;
    const std::string decoded = dir / "tone.decoded.raw";
    const ProgramRun read = RunProgram({ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-i",
                                        song, "-f", "s16le", "-ac", "1", decoded},
                                       dir.path());
    ASSERT_EQ(read.status, 0) << read.errors;
    const std::string raw = ReadFile(decoded);
    std::vector<int16_t> file(raw.size() / 2);
    std::memcpy(file.data(), raw.data(), file.size() * 2);
    ASSERT_GT(file.size(), size_t(kRate / 2));

    std::string why;
    SongDecoder* decoder = song_decoder_open(song.c_str(), kRate, &why);
    ASSERT_NE(decoder, nullptr) << why;
    song_decoder_set_loops(decoder, 1);
    // Through once, on from the loop point, then a restart half-way through the second time.
    std::vector<float> once, twice, again;
    EXPECT_TRUE(DecodeAll(decoder, &once));
    ASSERT_EQ(song_decoder_rewind(decoder), 1);
    EXPECT_TRUE(DecodeAll(decoder, &twice));
    ASSERT_EQ(song_decoder_rewind(decoder), 1);
    for (int i = 0; i < 10; ++i)
        song_decoder_step(decoder, &again, &why);
    ASSERT_EQ(song_decoder_rewind(decoder), 1);
    again.clear();
    EXPECT_TRUE(DecodeAll(decoder, &again));
    song_decoder_close(decoder);
    for (const std::vector<float>* pass : {&once, &twice, &again}) {
        const std::vector<int16_t> left = Left(*pass);
        ASSERT_EQ(left.size(), file.size());
        int worst = 0;
        for (size_t i = 0; i < left.size(); ++i)
            worst = std::max(worst, std::abs(int(left[i]) - int(file[i])));
        EXPECT_LE(worst, 1);
    }
}

} // namespace
