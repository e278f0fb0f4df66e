// Our WAV and AIFF writer read back by sox, an independent reader: the format it reports and
// the samples it decodes are the ones written. The game's own loaders read the same files in
// the audio tests.
#include "tools/writers/sound_writer.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(SoundWriter, SoxReadsOurFilesAsWritten) {
    const std::string sox = FindOnPath("sox");
    if (sox.empty()) GTEST_SKIP() << "sox is not installed; the independent reader is missing";
    // 123 stereo frames, interleaved. The ramp starts at -32768 and climbs by 331; at i = 198 the
    // product 65538 wraps to 2, giving -32766, so values near both ends of the range occur.
    std::vector<int16_t> wide(2 * 123);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = int16_t(int(i * 331 % 65536) - 32768);
    // The high byte of each wide sample, sign kept: -32768 becomes -128 and 32439 becomes 126.
    std::vector<int8_t> narrow(wide.size());
    for (size_t i = 0; i < wide.size(); ++i)
        narrow[i] = int8_t(wide[i] >> 8);
    struct Case {
        const char* name;
        Bytes file;
        int bits;
        uint32_t rate;
    } const cases[] = {
        {"a.wav", wav_file(22050, 16, 2, pcm16_le(wide)), 16, 22050},
        {"b.wav", wav_file(11025, 8, 2, pcm8_unsigned(narrow)), 8, 11025},
        {"c.aiff", aiff_file(44100, 16, 2, pcm16_be(wide)), 16, 44100},
        {"d.aiff", aiff_file_looped(8000, 8, 2, pcm8_signed(narrow), 3, 99), 8, 8000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string in = dir / c.name;
        ASSERT_TRUE(WriteFile(in, std::string(c.file.begin(), c.file.end())));
        // The status is asserted before std::stoul reads the output, since std::stoul throws on
        // text without a number.
        const ProgramRun info = RunProgram({sox, "--i", "-r", in}, dir.path());
        ASSERT_EQ(info.status, 0) << c.name << ": " << info.errors;
        EXPECT_EQ(std::stoul(info.output), c.rate) << c.name;
        const std::string out = dir / (std::string(c.name) + ".raw");
        // Raw output is signed and little-endian at the file's own width, so one expected form per
        // width serves both containers.
        const ProgramRun run = RunProgram(
            {sox, in, "-t", "raw", "-e", "signed-integer", "-b", std::to_string(c.bits), "-L", out},
            dir.path());
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
        const std::string raw = ReadFile(out);
        // Hence b.wav, written unsigned, is compared with signed bytes, and c.aiff, written
        // big-endian, with little-endian ones.
        const Bytes expected = c.bits == 16 ? pcm16_le(wide) : pcm8_signed(narrow);
        EXPECT_EQ(raw, std::string(expected.begin(), expected.end())) << c.name;
    }
}

// Sign and 15-bit exponent biased by 16383, then a 64-bit mantissa. For 22050 the exponent is
// 0x400D - 16383 = 14, and 22050 shifted until its top bit is set starts 0xAC44. Zero has no such
// bit and stays all zeros.
TEST(SoundWriter, ExtendedNumbersHaveTheIntegerBitOnTop) {
    struct Case {
        double value;
        uint8_t bytes[10];
    } const cases[] = {
        {22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes out;
        put_extended80(out, c.value);
        EXPECT_EQ(out, Bytes(c.bytes, c.bytes + 10)) << c.value;
    }
}

} // namespace
