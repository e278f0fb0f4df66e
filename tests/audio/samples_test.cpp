// The sample loaders against our own writer and against sox, and the files they refuse.
#include "audio/sound_system.h"
#include "platform/byte_order.h"
#include "tests/support/test_support.h"
#include "tools/writers/sound_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

// Resetting before and after keeps the sound system's state from passing between tests, also when
// an assertion ends a test early.
class SamplesTest : public testing::Test {
  protected:
    void SetUp() override { sound_system_reset_state(); }
    void TearDown() override { sound_system_reset_state(); }
};

// A repeatable pattern from -scale to +scale, without random numbers. The remainder lies in 0 to
// 2000; for scale 30000 and i = 1 it is 1916, giving 57480 - 30000 = 27480. The scale must stay
// within 32767 to fit the 16-bit result.
std::vector<int16_t> Wave(size_t count, int scale) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(int(i * 7919 % 2001) * scale / 1000 - scale);
    return out;
}

// The frames as the loader keeps them: little-endian signed.
std::vector<int16_t> Samples16(const Sample* sample) {
    // One entry per channel value, interleaved, so a stereo sample gives twice as many entries as
    // frames.
    std::vector<int16_t> out(size_t(sample->frames) * sample->channels);
    // Each value is put together from its two bytes, which makes the reading independent of the
    // host's byte order and of alignment.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(sample->data[2 * i] | (sample->data[2 * i + 1] << 8)));
    return out;
}

// The loader keeps 8-bit sound signed, also when it came from a WAV, whose 8-bit data are
// unsigned.
std::vector<int8_t> Samples8(const Sample* sample) {
    std::vector<int8_t> out(size_t(sample->frames) * sample->channels);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int8_t(sample->data[i]);
    return out;
}

struct Format {
    uint32_t rate;
    int bits, channels;
};
// Both widths with one and two channels, and the lowest and highest rates that load, 4000 and
// 44100. The damaged files below try 3999 and 44101.
const Format kFormats[] = {{22050, 8, 1}, {11025, 8, 2}, {44100, 16, 1},
                           {8000, 16, 2}, {4000, 16, 1}, {32000, 8, 1}};

TEST_F(SamplesTest, WavAndAiffFromOurWriterLoadSampleForSample) {
    for (const Format& f : kFormats) {
        for (bool aiff : {false, true}) {
            // Counts single values, not frames. 301 is odd on purpose of the check: 8-bit mono
            // data then fill an odd number of bytes, which RIFF and IFF chunks follow with a pad
            // byte that must not become a frame.
            const size_t count = 301 * size_t(f.channels);
            Sample* sample = sample_new();
            Bytes file;
            std::vector<int16_t> wide = Wave(count, 30000);
            std::vector<int8_t> narrow(count);
            // The 8-bit sound is the high byte of the 16-bit one, rounded down: 27480 becomes 107
            // and -30000 becomes -118.
            for (size_t i = 0; i < count; ++i)
                narrow[i] = int8_t(wide[i] >> 8);
            if (f.bits == 16)
                file = aiff ? aiff_file(f.rate, 16, f.channels, pcm16_be(wide))
                            : wav_file(f.rate, 16, f.channels, pcm16_le(wide));
            else
                file = aiff ? aiff_file(f.rate, 8, f.channels, pcm8_signed(narrow))
                            : wav_file(f.rate, 8, f.channels, pcm8_unsigned(narrow));
            const int result = aiff ? sample_load_aiff(sample, file.data(), file.size())
                                    : sample_load_wav(sample, file.data(), file.size());
            const std::string what = std::string(aiff ? "AIFF " : "WAV ") + std::to_string(f.rate) +
                                     " Hz " + std::to_string(f.bits) + "-bit x" +
                                     std::to_string(f.channels);
            ASSERT_EQ(result, 0) << what;
            // Compared exactly, so the looping flag must be off, although loop_start and loop_end
            // below span the whole sample.
            EXPECT_EQ(sample->flags, SAMPLE_READY) << what;
            EXPECT_EQ(sample->rate, f.rate) << what;
            EXPECT_EQ(sample->bits, uint32_t(f.bits)) << what;
            EXPECT_EQ(sample->channels, uint32_t(f.channels)) << what;
            // The bytes of one frame over all channels: 16-bit stereo gives 16 / 8 * 2 = 4.
            EXPECT_EQ(sample->frame_bytes, uint32_t(f.bits / 8 * f.channels)) << what;
            EXPECT_EQ(sample->frames, 301u) << what;
            EXPECT_EQ(sample->loop_start, 0u) << what;
            EXPECT_EQ(sample->loop_end, 301u) << what;
            if (f.bits == 16)
                EXPECT_EQ(Samples16(sample), wide) << what;
            else
                EXPECT_EQ(Samples8(sample), narrow) << what;
            sample_delete(sample);
        }
    }
}

TEST_F(SamplesTest, EightBitWavMidpointIsSilence) {
    // Loading takes 128 from each unsigned byte: 0x80 becomes 0, 0x00 becomes -128, 0xFF becomes
    // 127 and 0x7F becomes -1.
    const Bytes file = wav_file(22050, 8, 1, Bytes{0x80, 0x00, 0xFF, 0x7F});
    Sample* sample = sample_new();
    ASSERT_EQ(sample_load_wav(sample, file.data(), file.size()), 0);
    const std::vector<int8_t> expected = {0, -128, 127, -1};
    EXPECT_EQ(Samples8(sample), expected);
}

TEST_F(SamplesTest, AiffMarkersMakeALoop) {
    // The 200 values are 100 stereo frames, and the markers 10 and 90 count frames, neither bytes
    // nor single values.
    const Bytes file = aiff_file_looped(22050, 16, 2, pcm16_be(Wave(200, 1000)), 10, 90);
    Sample* sample = sample_new();
    ASSERT_EQ(sample_load_aiff(sample, file.data(), file.size()), 0);
    EXPECT_EQ(sample->flags, SAMPLE_READY | SAMPLE_LOOPING);
    EXPECT_EQ(sample->loop_start, 10u);
    EXPECT_EQ(sample->loop_end, 90u);
    EXPECT_EQ(sample->frames, 100u);
    // A marker name of odd length has no pad byte; the second marker is found all the same.
    const Bytes odd = iff_form("AIFF", {aiff_comm_chunk(22050, 8, 1, 50),
                                        aiff_mark_chunk({{1, 5, "a"}, {2, 40, "xyz"}}),
                                        aiff_ssnd_chunk(Bytes(50, 1))});
    Sample* other = sample_new();
    ASSERT_EQ(sample_load_aiff(other, odd.data(), odd.size()), 0);
    EXPECT_EQ(other->loop_start, 5u);
    EXPECT_EQ(other->loop_end, 40u);
}

// AIFF keeps its rate as an 80-bit extended number: a sign and exponent biased by 16383, then a
// 64-bit mantissa with its leading one written out. In the first case the exponent 0x400D is 14
// above the bias, and 0xAC44 is 44100, so the value is 44100 / 2^15 * 2^14 = 22050.
TEST_F(SamplesTest, ExtendedRatesTruncateToIntegers) {
    struct Case {
        uint8_t bytes[10];
        // -1 stands for a number that is negative, infinite or too large, while one below 1 gives
        // 0. Neither lies in the range of rates the loader takes.
        int64_t value;
    } const cases[] = {
        {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050},
        {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
        {{0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 8000},
        {{0x40, 0x0D, 0xAC, 0x44, 0xFF, 0, 0, 0, 0, 0}, 22050}, // a fraction is dropped
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, -1},                      // infinite
        {{0xC0, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -1},                   // negative
        {{0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1}, // far too large
        {{0x00, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},                       // far too small
    };
    for (const Case& c : cases)
        EXPECT_EQ(sample_extended_to_integer(c.bytes), c.value) << c.value;
    Bytes written;
    // The writer's own conversion must come back unchanged, or the AIFF files of the other tests
    // would carry a wrong rate.
    put_extended80(written, 22050);
    EXPECT_EQ(sample_extended_to_integer(written.data()), 22050);
}

TEST_F(SamplesTest, ShortFilesAreEmptyReadySamplesAndReadyOnesRefuseAnotherLoad) {
    Sample* sample = sample_new();
    // Just the header of a form without any chunk. The loader answers success with no frames, so
    // callers must be ready for an empty sample.
    const uint8_t twelve[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    ASSERT_EQ(sample_load_wav(sample, twelve, sizeof twelve), 0);
    EXPECT_EQ(sample->flags, SAMPLE_READY);
    EXPECT_EQ(sample->frames, 0u);
    // Each capture has to be ended by GetCapturedStderr before the next one starts, as GoogleTest
    // allows one at a time.
    testing::internal::CaptureStderr();
    // The warning text shows that this is refused for the ready flag and not for the five bytes of
    // the file.
    EXPECT_EQ(sample_load_aiff(sample, twelve, 5), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("sample already ready!"),
              std::string::npos);
    // Junk of 12 bytes is empty too: the ids are not looked at before the length.
    Sample* junk = sample_new();
    EXPECT_EQ(sample_load_aiff(junk, twelve, sizeof twelve), 0);
}

TEST_F(SamplesTest, RawDataAreCopiedAsTheyAre) {
    const std::vector<int16_t> pcm = Wave(41, 20000);
    Sample* sample = sample_new();
    // 41 * 2 + 1 = 83 bytes make 41 whole 16-bit frames; the odd byte at the end is dropped.
    ASSERT_EQ(sample_load_raw(sample, reinterpret_cast<const uint8_t*>(pcm.data()), 41 * 2 + 1,
                              11025, 16, 1),
              0);
    EXPECT_EQ(sample->frames, 41u);
    EXPECT_EQ(sample->loop_end, 41u);
    EXPECT_EQ(Samples16(sample), pcm);
    testing::internal::CaptureStderr();
    // A new sample, because the one above is ready and would be refused for that before its 12
    // bits counted.
    EXPECT_EQ(sample_load_raw(sample_new(), reinterpret_cast<const uint8_t*>(pcm.data()), 82, 11025,
                              12, 1),
              -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unsupported raw sample format!"),
              std::string::npos);
}

// Damaged files, one per check: each leaves the sample not ready with its warning.
struct Damaged {
    // Names the case in a failure message. WAV and AIFF rows may share a name, as with "3
    // channels", so the warning tells them apart.
    const char* what;
    bool aiff;
    // A function and not finished bytes, so the file is built only when the test runs and not
    // while the static table is set up.
    std::function<Bytes()> make;
    // Only a part of the logged text, without the prefix that the test looks for separately.
    const char* warning;
};

// The length field lies at 12 bytes of RIFF header, 24 of fmt chunk and 4 of chunk id, so at
// offset 40. The true length is 20, which makes 21 the smallest wrong one. With 0xFFFFFFF0 an end
// computed in 32 bits would wrap: 44 + 0xFFFFFFF0 gives 28, inside the 64-byte file, so the loader
// has to compare without overflow.
Bytes WavWithLength(uint32_t length) {
    Bytes file = wav_file(22050, 16, 1, pcm16_le(Wave(10, 100)));
    write_le32(file.data() + 12 + 24 + 4, length); // the data chunk's length
    return file;
}

// Declares 10 frames whatever sound data the row puts beside it.
Bytes Comm(uint32_t rate, int bits, int channels) {
    return aiff_comm_chunk(rate, bits, channels, 10);
}

// The rate follows the 8-byte chunk header and 8 bytes of channels, frame count and bits, so the
// ten bytes are written at offset 16.
Bytes CommWithRate(const uint8_t* rate) {
    Bytes chunk = Comm(22050, 16, 1);
    std::memcpy(chunk.data() + 8 + 8, rate, 10);
    return chunk;
}

// The same bytes as the infinite case of the rate test, where the conversion answers -1; kHugeRate
// likewise repeats the case that is far too large.
const uint8_t kInfiniteRate[10] = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kHugeRate[10] = {0x7F, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Each row spoils one thing in a file that otherwise gets as far as the check it is meant for. The
// loop rows hold 20 bytes of 16-bit mono, which are 10 frames, so a marker at 11 is outside, 8 to
// 2 runs backwards and 4 to 4 is empty.
const Damaged kDamaged[] = {
    {"no RIFF", false,
     [] {
         Bytes f = wav_file(22050, 8, 1, Bytes(20, 0x80));
         f[0] = 'X';
         return f;
     },
     "RIFF id not found!"},
    {"no WAVE", false,
     [] {
         Bytes f = wav_file(22050, 8, 1, Bytes(20, 0x80));
         f[8] = 'X';
         return f;
     },
     "WAVE id not found!"},
    {"3 channels", false,
     [] {
         return riff_form("WAVE", {wav_fmt_chunk(22050, 16, 3), wav_data_chunk(Bytes(12))});
     },
     "Unsupported number of channels in WAV!"},
    {"not PCM", false,
     [] {
         // The last argument is the format tag. PCM is 1, and 3 is floating point in the WAVE
         // format.
         return riff_form("WAVE", {wav_fmt_chunk(22050, 16, 1, 3), wav_data_chunk(Bytes(4))});
     },
     "Unsupported WAV format!"},
    {"rate 3999", false,
     [] {
         // One below the lowest rate that loads.
         return riff_form("WAVE", {wav_fmt_chunk(3999, 16, 1), wav_data_chunk(Bytes(4))});
     },
     "Unsupported WAV sample rate!"},
    {"rate 44101", false,
     [] {
         // One above the highest rate that loads.
         return riff_form("WAVE", {wav_fmt_chunk(44101, 16, 1), wav_data_chunk(Bytes(4))});
     },
     "Unsupported WAV sample rate!"},
    {"24 bits", false,
     [] {
         return riff_form("WAVE", {wav_fmt_chunk(22050, 24, 1), wav_data_chunk(Bytes(6))});
     },
     "Unsupported WAV bits per sample!"},
    {"data before fmt", false,
     [] {
         // Without the fmt chunk the loader cannot know how many bytes make a frame, so the order
         // of the two is a rule and not a matter of taste.
         return riff_form("WAVE", {wav_data_chunk(Bytes(8)), wav_fmt_chunk(22050, 16, 1)});
     },
     "WAV data chunk before its fmt chunk!"},
    {"fmt after data", false,
     [] {
         // A second fmt would change the format under data already taken: the 9 frames of 8-bit
         // mono would be read as 4-byte frames, running far past the buffer.
         return riff_form("WAVE", {wav_fmt_chunk(22050, 8, 1), wav_data_chunk(Bytes(9)),
                                   wav_fmt_chunk(22050, 16, 2)});
     },
     "WAV fmt chunk after its data chunk!"},
    {"short fmt", false,
     [] {
         // A PCM fmt chunk needs 16 bytes, so its last fields are missing here.
         return riff_form("WAVE", {riff_chunk("fmt ", Bytes(10)), wav_data_chunk(Bytes(8))});
     },
     "WAV fmt chunk too short!"},
    {"data past the end", false, [] { return WavWithLength(21); },
     "runs past the end of the file!"},
    {"data length 4 GB", false, [] { return WavWithLength(0xFFFFFFF0u); },
     "runs past the end of the file!"},
    {"no FORM", true,
     [] {
         Bytes f = aiff_file(22050, 8, 1, Bytes(20));
         f[0] = 'X';
         return f;
     },
     "FORM id not found!"},
    {"no AIFF", true,
     [] {
         Bytes f = aiff_file(22050, 8, 1, Bytes(20));
         f[8] = 'X';
         return f;
     },
     "AIFF id not found!"},
    {"3 channels", true,
     [] {
         return iff_form("AIFF", {Comm(22050, 16, 3), aiff_ssnd_chunk(Bytes(12))});
     },
     "Unsupported number of channels in AIFF!"},
    {"12 bits", true,
     [] {
         return iff_form("AIFF", {Comm(22050, 12, 1), aiff_ssnd_chunk(Bytes(12))});
     },
     "Unsupported AIFF bits per sample!"},
    {"rate 50000", true,
     [] {
         return iff_form("AIFF", {Comm(50000, 16, 1), aiff_ssnd_chunk(Bytes(4))});
     },
     "Unsupported AIFF sample rate!"},
    {"infinite rate", true,
     [] {
         return iff_form("AIFF", {CommWithRate(kInfiniteRate), aiff_ssnd_chunk(Bytes(4))});
     },
     "Unsupported AIFF sample rate!"},
    {"huge rate", true,
     [] {
         return iff_form("AIFF", {CommWithRate(kHugeRate), aiff_ssnd_chunk(Bytes(4))});
     },
     "Unsupported AIFF sample rate!"},
    {"no COMM", true, [] { return iff_form("AIFF", {aiff_ssnd_chunk(Bytes(8))}); },
     "AIFF SSND chunk before its COMM chunk!"},
    {"short COMM", true,
     [] {
         // A COMM chunk needs 18 bytes; with 10 the rate is cut off.
         return iff_form("AIFF", {iff_chunk("COMM", Bytes(10)), aiff_ssnd_chunk(Bytes(8))});
     },
     "AIFF COMM chunk too short!"},
    {"COMM after SSND", true,
     [] {
         return iff_form("AIFF",
                         {Comm(22050, 8, 1), aiff_ssnd_chunk(Bytes(9)), Comm(22050, 16, 2)});
     },
     "AIFF COMM chunk after its SSND chunk!"},
    {"SSND shorter than 8", true,
     [] {
         // The sound in an SSND chunk follows 8 bytes of offset and block size. With only 6,
         // taking 8 from the length would go below zero.
         return iff_form("AIFF", {Comm(22050, 16, 1), iff_chunk("SSND", Bytes(6))});
     },
     "AIFF SSND chunk too short!"},
    {"SSND past the end", true,
     [] {
         Bytes f = aiff_file(22050, 16, 1, Bytes(20));
         // The length field lies after 12 bytes of FORM header, 26 of COMM chunk and 4 of chunk
         // id. The true length is 8 + 20 = 28, so 29 claims one byte too many.
         write_be32(f.data() + 12 + 26 + 4, 29);
         return f;
     },
     "runs past the end of the file!"},
    {"loop past the data", true, [] { return aiff_file_looped(22050, 16, 1, Bytes(20), 2, 11); },
     "AIFF loop markers outside the sound data!"},
    {"loop backwards", true, [] { return aiff_file_looped(22050, 16, 1, Bytes(20), 8, 2); },
     "AIFF loop markers outside the sound data!"},
    {"loop of no length", true, [] { return aiff_file_looped(22050, 16, 1, Bytes(20), 4, 4); },
     "AIFF loop of no length!"},
    {"loop without data", true,
     [] {
         // There is no SSND chunk, so there are no sound frames for the loop to lie in, although
         // COMM declares 10.
         return iff_form("AIFF",
                         {Comm(22050, 16, 1), aiff_mark_chunk({{1, 0, "a"}, {2, 100, "b"}})});
     },
     "AIFF loop markers outside the sound data!"},
    {"one marker", true,
     [] {
         Bytes mark = aiff_mark_chunk({{1, 0, "a"}, {2, 4, "b"}});
         // The marker count is the first field after the 8-byte chunk header. The bytes of both
         // markers remain, so it is the count that gets the file refused.
         write_be16(mark.data() + 8, 1);
         return iff_form("AIFF", {Comm(22050, 16, 1), mark, aiff_ssnd_chunk(Bytes(20))});
     },
     "AIFF MARK chunk without two markers!"},
    {"cut MARK", true,
     [] {
         // The count promises two markers, but the chunk ends in the middle of the first one's
         // position.
         return iff_form("AIFF", {Comm(22050, 16, 1), iff_chunk("MARK", Bytes{0, 2, 0, 1, 0, 0}),
                                  aiff_ssnd_chunk(Bytes(20))});
     },
     "AIFF MARK chunk too short!"},
};

TEST_F(SamplesTest, DamagedFilesAreRefusedWithTheirWarning) {
    for (const Damaged& d : kDamaged) {
        const Bytes file = d.make();
        // An exact copy on the heap, so that any read past the file is seen by the sanitizer.
        std::vector<uint8_t> exact(file.begin(), file.end());
        Sample* sample = sample_new();
        testing::internal::CaptureStderr();
        // The size is passed apart from the bytes, and the loader may not read beyond it whatever
        // lengths the file itself claims.
        const int result = d.aiff ? sample_load_aiff(sample, exact.data(), exact.size())
                                  : sample_load_wav(sample, exact.data(), exact.size());
        const std::string log = testing::internal::GetCapturedStderr();
        // A refusal must leave nothing half loaded: no flag set and no data held. Otherwise the
        // good load at the end of the loop would be refused as already ready.
        EXPECT_EQ(result, -1) << d.what;
        EXPECT_EQ(sample->flags, 0u) << d.what;
        EXPECT_EQ(sample->data, nullptr) << d.what;
        // The doubled backslash is a single one in the log.
        EXPECT_NE(log.find("Warning [sound\\sample - "), std::string::npos)
            << d.what << ": " << log;
        EXPECT_NE(log.find(d.warning), std::string::npos) << d.what << ": " << log;
        // The record is kept and takes a good file afterwards.
        const Bytes good = wav_file(22050, 16, 1, pcm16_le({1, 2, 3}));
        EXPECT_EQ(sample_load_wav(sample, good.data(), good.size()), 0) << d.what;
    }
}

// sox writes the same sound as WAV and AIFF, independently of our writer.
TEST_F(SamplesTest, FilesWrittenBySoxLoadAsTheirRawSamples) {
    const std::string sox = FindOnPath("sox");
    // A skip and not a failure, so the suite also passes on machines without sox; the tests with
    // our own writer still run there.
    if (sox.empty()) GTEST_SKIP() << "sox is not installed; the independent writer is missing";
    TempDir dir;
    for (const Format& f : kFormats) {
        const size_t count = 257 * size_t(f.channels);
        const std::vector<int16_t> wide = Wave(count, 25000);
        std::vector<int8_t> narrow(count);
        for (size_t i = 0; i < count; ++i)
            narrow[i] = int8_t(wide[i] >> 8);
        // sox is told to expect signed little-endian input, so both widths are written that way.
        // For an 8-bit WAV it turns the values unsigned itself, which tests the loader's
        // conversion against a foreign writer.
        const Bytes raw = f.bits == 16 ? pcm16_le(wide) : pcm8_signed(narrow);
        const std::string raw_path = dir / "in.raw";
        ASSERT_TRUE(WriteFile(raw_path, std::string(raw.begin(), raw.end())));
        for (const char* type : {"wav", "aiff"}) {
            const std::string out = dir / (std::string("out.") + type);
            // The options before the input path describe the headerless raw file; sox picks the
            // output format from the extension of the last path.
            const ProgramRun run = RunProgram({sox, "-t", "raw", "-r", std::to_string(f.rate), "-e",
                                               "signed-integer", "-b", std::to_string(f.bits), "-c",
                                               std::to_string(f.channels), "-L", raw_path, out},
                                              dir.path());
            ASSERT_EQ(run.status, 0) << run.errors;
            const std::string bytes = ReadFile(out);
            Sample* sample = sample_new();
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
            const int result = std::string(type) == "wav"
                                   ? sample_load_wav(sample, data, bytes.size())
                                   : sample_load_aiff(sample, data, bytes.size());
            const std::string what = std::string(type) + " " + std::to_string(f.rate) + " Hz " +
                                     std::to_string(f.bits) + "-bit x" + std::to_string(f.channels);
            ASSERT_EQ(result, 0) << what;
            EXPECT_EQ(sample->rate, f.rate) << what;
            // 257 is odd like the 301 above, so sox's pad byte after 8-bit mono data must not be
            // counted as a frame.
            EXPECT_EQ(sample->frames, 257u) << what;
            if (f.bits == 16)
                EXPECT_EQ(Samples16(sample), wide) << what;
            else
                EXPECT_EQ(Samples8(sample), narrow) << what;
            sample_delete(sample);
        }
    }
}

} // namespace
