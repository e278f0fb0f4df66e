// The demo's speech and sound readers: AIFF speech (ours and sox's, each read by the other),
// the mouth shapes of its marker names, and 'snd ' resources of format 1, with the damaged
// forms each refuses and the one defect it tolerates.
#include "nebulon/nbl_aiff.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_audio_writers.h"
#include "tools/writers/sample_nebulon_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// GoogleTest finds this by the argument's type, so it stays outside the unnamed namespace below. A
// failed comparison then shows markers as (5,-1) instead of raw bytes.
void PrintTo(const NblMouthMarker& m, std::ostream* out) {
    *out << "(" << m.time << "," << m.shape << ")";
}

namespace {

std::string Error() {
    return sdl_error_text();
}

// Repeatable noise: the same seed gives the same samples. The product wraps at 32 bits and the
// upper half is kept as a signed sample. Seed 7 becomes 3429651764, whose upper half is 52332, so
// the first sample is -13204.
std::vector<int16_t> Samples(size_t count, uint32_t seed) {
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = int16_t(seed >> 16);
    }
    return s;
}

// The order of the arguments differs from aiff_comm_chunk's. All of them are integers, so a
// swapped pair would compile without an error.
Bytes Comm(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate_hz) {
    return aiff_comm_chunk(rate_hz, bits, channels, frames);
}

// The body is the offset, a second 32-bit field left at 0, `offset` filler bytes and then the
// samples. The filler isn't zero, so a reader that ignored the offset would return visibly wrong
// samples. An offset of 6 with 8 bytes of samples makes a body of 22 bytes.
Bytes Ssnd(const Bytes& pcm, uint32_t offset = 0) {
    Bytes body;
    put_be32(body, offset);
    put_be32(body, 0);
    body.resize(body.size() + offset, 0xEE); // what the offset skips
    put_bytes(body, pcm.data(), pcm.size());
    return iff_chunk("SSND", body);
}

// Overwrites four bytes, highest first, and leaves the size alone, so `at` + 4 must lie within
// `b`. The tests use it at 4 for a file's form size and at 8 for the offset field of an SSND
// chunk.
void SetBe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
}

// The name "line.aif" is there for the messages, and the expected errors below end with it. The
// caller releases `out` with nbl_blob_free.
int ReadSpeech(const Bytes& file, NblBlob* out) {
    return nbl_aiff_speech_from_bytes(file.data(), file.size(), "line.aif", out);
}

std::vector<NblMouthMarker> ReadMarkers(const Bytes& file, int* result) {
    std::vector<NblMouthMarker> markers;
    *result = nbl_aiff_markers_from_bytes(file.data(), file.size(), "line.aif", &markers);
    return markers;
}

// Our speech file comes back sample for sample, markers and all, and so does the sample folder's.
TEST(NblAiffSpeech, OurFilesComeBackAsWritten) {
    const std::vector<int16_t> samples = Samples(1001, 7);
    // The two names cover both paddings: with its length byte "odd" takes 4 bytes and needs none,
    // while "even" takes 5 and needs a pad byte.
    const Bytes file = nbl_speech_aiff_bytes(samples, {{1, 0, "odd"}, {2, 500, "even"}});
    NblBlob pcm;
    ASSERT_EQ(ReadSpeech(file, &pcm), 0) << Error();
    // The blob keeps the file's big-endian byte order and its length counts bytes: 1001 samples
    // give 2002.
    EXPECT_EQ(Bytes(pcm.data, pcm.data + pcm.length), pcm16_be(samples));
    nbl_blob_free(&pcm);

    TempDir dir;
    std::string error;
    ASSERT_TRUE(sample_nebulon_sound_write(dir.path(), &error)) << error;
    ASSERT_FALSE(sample_nbl_speech().empty());
    for (const SampleNblSpeech& line : sample_nbl_speech()) {
        const std::string path = dir / line.path;
        ASSERT_EQ(nbl_read_aiff_speech(path.c_str(), &pcm), 0) << Error();
        // `length` is in bytes. At 2 bytes a sample and 11025 samples a second, 11025 bytes are
        // half a second.
        EXPECT_GT(pcm.length, 11025u) << line.path << ": over half a second of speech";
        nbl_blob_free(&pcm);
        std::vector<NblMouthMarker> markers;
        ASSERT_EQ(nbl_read_aiff_markers(path.c_str(), &markers), 0) << Error();
        // Each word opens the mouth five ticks after its marker and closes it after its letters.
        size_t letters = 0;
        // A word gives one marker a letter and one that closes the mouth, less one for a "th" or
        // "ch", which share a shape: "the" gives 3 - 1 + 1 = 3. The sum holds only while neither
        // pair occurs twice in a word.
        for (const auto& [frame, word] : line.words)
            letters += word.size() - (word.find("th") != std::string::npos) -
                       (word.find("ch") != std::string::npos) + 1;
        EXPECT_EQ(markers.size(), letters) << line.path;
        ASSERT_FALSE(markers.empty());
        // Frames become ticks of a sixtieth of a second, rounded down: frame 11025 is tick 60, and
        // its first shape comes at 65.
        EXPECT_EQ(markers.front().time, line.words.front().first * 60 / 11025 + 5) << line.path;
        EXPECT_EQ(markers.back().shape, NBL_MOUTH_CLOSED) << line.path;
    }
}

// sox, an independent reader and writer of AIFF, agrees with ours both ways.
TEST(NblAiffSpeech, SoxReadsOursAndWeReadSoxs) {
    const std::string sox = FindOnPath("sox");
    // A machine without sox fails this test; it isn't skipped.
    ASSERT_FALSE(sox.empty()) << "sox, the independent AIFF reader, is not installed";
    TempDir dir;
    const std::vector<int16_t> samples = Samples(777, 3);
    const Bytes ours = nbl_speech_aiff_bytes(samples, {{1, 10, "hello"}});
    ASSERT_TRUE(WriteFile(dir / "ours.aif", std::string(ours.begin(), ours.end())));
    // Raw output in big-endian order has no header and can be compared with pcm16_be byte for
    // byte.
    ProgramRun run = RunProgram({sox, dir / "ours.aif", "-t", "raw", "-e", "signed-integer", "-b",
                                 "16", "-B", dir / "out.raw"},
                                dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const Bytes expected = pcm16_be(samples);
    EXPECT_EQ(ReadFile(dir / "out.raw"), std::string(expected.begin(), expected.end()));
    run = RunProgram({sox, "--i", "-r", dir / "ours.aif"}, dir.path());
    EXPECT_EQ(run.output, "11025\n") << run.errors;

    // Raw data says nothing about itself, so the rate, sample size, channels and byte order must
    // all be given to sox below.
    ASSERT_TRUE(WriteFile(dir / "in.raw", std::string(expected.begin(), expected.end())));
    // Both files are well formed and hold the same samples. Only the rate differs, so the refusal
    // of 22050 Hz can't come from the layout.
    for (const char* rate : {"11025", "22050"}) {
        const std::string theirs = dir / (std::string("sox") + rate + ".aiff");
        run = RunProgram({sox, "-t", "raw", "-r", rate, "-e", "signed-integer", "-b", "16", "-c",
                          "1", "-B", dir / "in.raw", theirs},
                         dir.path());
        ASSERT_EQ(run.status, 0) << run.errors;
        NblBlob pcm;
        const int r = nbl_read_aiff_speech(theirs.c_str(), &pcm);
        if (std::string(rate) == "11025") {
            ASSERT_EQ(r, 0) << Error();
            EXPECT_EQ(Bytes(pcm.data, pcm.data + pcm.length), expected);
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(Error(), "Unsupported NBL speech format: " + theirs);
        }
        nbl_blob_free(&pcm);
    }
}

TEST(NblAiffSpeech, DamagedFilesAreRefusedWithTheirReason) {
    // Four samples, 8 bytes. The counts in the cases below are chosen against this size.
    const Bytes pcm = pcm16_be({1, 2, 3, 4});
    const Bytes comm = Comm(1, 4, 16, 11025);
    const std::string header = "Invalid NBL AIFF header: line.aif";
    const std::string chunks = "Truncated or invalid NBL AIFF chunks: line.aif";
    const std::string format = "Unsupported NBL speech format: line.aif";
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        std::string error; // empty: read, its samples `pcm`
    };
    // Each case starts from a sound file and spoils one thing. The plain file has 62 bytes: 12 of
    // form header, 26 of COMM and 24 of SSND, and so a form size of 54. The functions hold
    // references to the locals above and run in the loop below, while those still exist.
    const Case cases[] = {
        {"plain",
         [&] {
             return iff_form("AIFF", {comm, Ssnd(pcm)});
         },
         ""},
        {"samples behind an offset, other chunks skipped, odd ones padded",
         [&] {
             // The NAME chunk has 3 bytes and one of padding; a reader that forgot the padding
             // would look for COMM one byte early.
             return iff_form("AIFF", {iff_chunk("NAME", Bytes(3, 'x')), comm, Ssnd(pcm, 6)});
         },
         ""},
        {"form size 4 short, SSND last",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm)});
             // The one defect that is tolerated: the size says 50 instead of 54, so the form seems
             // to end within the last SSND.
             SetBe32(f, 4, uint32_t(f.size() - 12));
             return f;
         },
         ""},
        {"form size 4 short, COMM last",
         [&] {
             Bytes f = iff_form("AIFF", {Ssnd(pcm), comm});
             // The same 4 missing bytes are refused when the chunk they cut is COMM.
             SetBe32(f, 4, uint32_t(f.size() - 12));
             return f;
         },
         chunks},
        {"form size 5 short, SSND last",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm)});
             // One byte less again, 49, is refused even with SSND last.
             SetBe32(f, 4, uint32_t(f.size() - 13));
             return f;
         },
         chunks},
        {"11 bytes", [] { return Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 3, 'A', 'I', 'F'}; }, header},
        {"not FORM",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm)});
             f[0] = 'R';
             return f;
         },
         header},
        {"not AIFF",
         [&] {
             return iff_form("AIFC", {comm, Ssnd(pcm)});
         },
         header},
        {"form size 4",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm)});
             // A size of 4 covers only the word "AIFF", which leaves both chunks outside the form.
             SetBe32(f, 4, 4);
             return f;
         },
         chunks},
        {"form size past the file",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm)});
             // The right value is the file's size less 8, so this one reaches a single byte past
             // the end.
             SetBe32(f, 4, uint32_t(f.size() - 7));
             return f;
         },
         chunks},
        {"three stray bytes at the form's end",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm)});
             f.insert(f.end(), {0, 0, 0});
             // The size is made to include the three bytes, so the only fault is that they are too
             // few for an 8-byte chunk header.
             SetBe32(f, 4, uint32_t(f.size() - 8));
             return f;
         },
         chunks},
        {"a chunk past the form",
         [&] {
             Bytes f = iff_form("AIFF", {comm, Ssnd(pcm), iff_chunk("APPL", Bytes(8, 0))});
             // The last chunk still claims 8 bytes but has 6. The form size is set to match the
             // shortened file, so the chunk's own size is what must be caught.
             f.resize(f.size() - 2);
             SetBe32(f, 4, uint32_t(f.size() - 8));
             return f;
         },
         chunks},
        {"a second COMM",
         [&] {
             return iff_form("AIFF", {comm, comm, Ssnd(pcm)});
         },
         chunks},
        {"a second SSND",
         [&] {
             return iff_form("AIFF", {comm, Ssnd(pcm), Ssnd(pcm)});
         },
         chunks},
        {"COMM of 20 bytes",
         [&] {
             // Drops the chunk's 8-byte header and lengthens its 18-byte body by two.
             Bytes body(comm.begin() + 8, comm.end());
             body.insert(body.end(), {0, 0});
             return iff_form("AIFF", {iff_chunk("COMM", body), Ssnd(pcm)});
         },
         chunks},
        {"no COMM", [&] { return iff_form("AIFF", {Ssnd(pcm)}); }, chunks},
        {"no SSND", [&] { return iff_form("AIFF", {comm}); }, chunks},
        {"SSND of 7 bytes",
         [&] {
             // One byte too few for the two 32-bit fields that come before the samples.
             return iff_form("AIFF", {comm, iff_chunk("SSND", Bytes(7, 0))});
         },
         chunks},
        {"SSND offset past its data",
         [&] {
             Bytes s = Ssnd(pcm);
             // Position 8 is just behind the chunk's id and size. An offset of 9 passes the 8
             // bytes of samples by one.
             SetBe32(s, 8, uint32_t(pcm.size() + 1));
             return iff_form("AIFF", {comm, s});
         },
         chunks},
        {"no frames",
         [&] {
             return iff_form("AIFF", {Comm(1, 0, 16, 11025), Ssnd(pcm)});
         },
         chunks},
        {"more frames than samples",
         [&] {
             // Five frames need 10 bytes and only 8 are there.
             return iff_form("AIFF", {Comm(1, 5, 16, 11025), Ssnd(pcm)});
         },
         chunks},
        {"22050 Hz",
         [&] {
             return iff_form("AIFF", {Comm(1, 4, 16, 22050), Ssnd(pcm)});
         },
         format},
        {"stereo",
         [&] {
             // Two frames of two channels fill the 8 bytes exactly, so the sizes agree and the
             // channel count alone is refused, with the format message.
             return iff_form("AIFF", {Comm(2, 2, 16, 11025), Ssnd(pcm)});
         },
         format},
        {"8-bit",
         [&] {
             // Eight frames of one byte also fill the 8 bytes, which leaves the sample size as the
             // only reason.
             return iff_form("AIFF", {Comm(1, 8, 8, 11025), Ssnd(pcm)});
         },
         format},
    };
    for (const Case& c : cases) {
        NblBlob out;
        const int r = ReadSpeech(c.file(), &out);
        if (c.error.empty()) {
            ASSERT_EQ(r, 0) << c.what << ": " << Error();
            EXPECT_EQ(Bytes(out.data, out.data + out.length), pcm) << c.what;
        } else {
            EXPECT_EQ(r, -1) << c.what;
            EXPECT_EQ(Error(), c.error) << c.what;
            // A refusal must leave no data behind. The blob is freed after either result, so
            // nbl_blob_free must accept one with a null pointer.
            EXPECT_EQ(out.data, nullptr) << c.what;
        }
        nbl_blob_free(&out);
    }
}

TEST(NblAiffSpeech, AMissingFileReportsTheFileLayersError) {
    NblBlob out;
    EXPECT_EQ(nbl_read_aiff_speech("no/such/line.aif", &out), -1);
    // Only the path is looked for, as the rest of the wording belongs to the file layer.
    EXPECT_NE(Error().find("no/such/line.aif"), std::string::npos) << Error();
    std::vector<NblMouthMarker> markers;
    EXPECT_EQ(nbl_read_aiff_markers("no/such/line.aif", &markers), -1);
    EXPECT_NE(Error().find("no/such/line.aif"), std::string::npos) << Error();
}

// A complete file with a single silent frame. Markers may lie far beyond it, as the case at frame
// 11025 does, and are still read.
Bytes WithMarkers(const std::vector<AiffMarker>& markers) {
    return iff_form("AIFF", {Comm(1, 1, 16, 11025), aiff_mark_chunk(markers), Ssnd(pcm16_be({0}))});
}

// A marker's frame becomes frame * 60 / 11025 ticks, rounded down. Each shape of its name follows
// 5 ticks after the one before, and a closing -1 comes 5 ticks after the last. "the" at frame
// 11025 starts from tick 60: "th" at 65, "e" at 70, closed at 75.
TEST(NblAiffMarkers, NamesSpellMouthShapesFiveTicksALetter) {
    using M = std::vector<NblMouthMarker>;
    struct Case {
        const char* what;
        std::vector<AiffMarker> markers;
        M expected;
    };
    // An h outside "th" and "ch" repeats the last letter's shape, or -1 if there was none. The
    // closing -1 doesn't reset that shape: "o" sets 2 and closes at 10, yet the "h" of the next
    // marker is 2 again. That marker's frame, 1837, gives 9.997 ticks, rounded down to 9, so its
    // shape comes at 14.
    const Case cases[] = {
        {"th is one shape", {{1, 11025, "the"}}, M{{65, 9}, {70, 1}, {75, -1}}},
        {"h first repeats none", {{1, 0, "Hi"}}, M{{5, -1}, {10, 0}, {15, -1}}},
        {"an empty name only closes", {{1, 110250, ""}}, M{{605, -1}}},
        {"CH in capitals", {{1, 0, "CHa"}}, M{{5, 4}, {10, 0}, {15, -1}}},
        {"a lone c and t", {{1, 0, "ct"}}, M{{5, 8}, {10, 1}, {15, -1}}},
        {"digits and h repeat the shape before",
         {{1, 0, "m2h"}},
         M{{5, 6}, {10, 6}, {15, 6}, {20, -1}}},
        {"the shape carries to the next marker",
         {{1, 0, "o"}, {2, 1837, "h"}},
         M{{5, 2}, {10, -1}, {14, 2}, {19, -1}}},
        {"every letter",
         {{1, 0, "abcdefgijklmnopqrsuvwxyz"}},
         [] {
             // One shape for each letter of the name above, in the same order. The name leaves out
             // h and t, which have cases of their own, so there are 24 entries; an added letter
             // needs an entry here and a new loop limit.
             const int shapes[] = {0, 1, 8, 7, 1, 5, 8, 0, 8, 0, 9, 6,
                                   7, 2, 6, 2, 1, 7, 3, 5, 3, 7, 1, 1};
             M m;
             for (int k = 0; k < 24; ++k)
                 m.push_back({uint32_t(5 * (k + 1)), shapes[k]});
             // The closing marker takes the 25th step of 5 ticks.
             m.push_back({125, -1});
             return m;
         }()},
        // 0xFFFFFFFF x 60 passes 32 bits.
        {"the last frame", {{1, 0xFFFFFFFFu, "a"}}, M{{23373971 + 5, 0}, {23373971 + 10, -1}}},
        {"no markers", {}, M{}},
    };
    for (const Case& c : cases) {
        int r = 0;
        const M got = ReadMarkers(WithMarkers(c.markers), &r);
        ASSERT_EQ(r, 0) << c.what << ": " << Error();
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(NblAiffMarkers, OnlyTheFirstMarkChunkCountsAndAFileWithoutOneHasNone) {
    int r = -1;
    // Neither file here has COMM or SSND, so the marker reader must work without both.
    const Bytes two =
        iff_form("AIFF", {aiff_mark_chunk({{1, 0, "a"}}), aiff_mark_chunk({{1, 0, "o"}})});
    EXPECT_EQ(ReadMarkers(two, &r), (std::vector<NblMouthMarker>{{5, 0}, {10, -1}}));
    EXPECT_EQ(r, 0) << Error();
    // A form without chunks counts as a success with no markers, not as damage.
    EXPECT_TRUE(ReadMarkers(iff_form("AIFF", {}), &r).empty());
    EXPECT_EQ(r, 0) << Error() << ": a bare 12-byte file";
    EXPECT_TRUE(
        ReadMarkers(iff_form("AIFF", {Comm(1, 1, 16, 11025), Ssnd(pcm16_be({0}))}), &r).empty());
    EXPECT_EQ(r, 0) << Error();
}

TEST(NblAiffMarkers, DamagedMarkersAreRefused) {
    auto mark = [](const Bytes& body) { return iff_form("AIFF", {iff_chunk("MARK", body)}); };
    // Builds a MARK body with one marker, whose stated count and name length needn't agree with
    // the bytes present. (1, 1, 1) would be sound. (2, 1, 1) promises a second marker, and (1, 5,
    // 3) a name longer than what is left. (1, 2, 2) lacks the pad byte, since length byte and name
    // make 3, and (1, 1, 3) leaves two bytes over.
    auto marker = [](uint16_t count, uint8_t name_length, size_t name_bytes) {
        Bytes b;
        put_be16(b, count);
        put_be16(b, 1);
        put_be32(b, 0);
        put_u8(b, name_length);
        b.resize(b.size() + name_bytes, 'a');
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
    };
    // The large MARK chunk has 1048577 bytes, one more than 1 MiB. All cases share one message, so
    // the label in `what` is what tells them apart in a failure.
    const Case cases[] = {
        {"not AIFF", iff_form("AIFC", {aiff_mark_chunk({{1, 0, "a"}})})},
        {"MARK of 1 byte", mark(Bytes{0})},
        {"MARK over 1 MiB", mark(Bytes(1048577, 0))},
        {"a count past the markers", marker(2, 1, 1)},
        {"a name past the chunk", marker(1, 5, 3)},
        {"the pad byte missing", marker(1, 2, 2)},
        {"bytes after the markers", marker(1, 1, 3)},
        {"a chunk past the file",
         [] {
             Bytes f = iff_form("AIFF", {aiff_mark_chunk({{1, 0, "a"}})});
             // The sizes in the file stay as they were, so the chunk now reaches one byte past the
             // end.
             f.pop_back();
             return f;
         }()},
    };
    for (const Case& c : cases) {
        int r = 0;
        const std::vector<NblMouthMarker> got = ReadMarkers(c.file, &r);
        EXPECT_EQ(r, -1) << c.what;
        // A refused file must give no markers at all, not those read before the damage.
        EXPECT_TRUE(got.empty()) << c.what;
        EXPECT_EQ(Error(), "Malformed NBL AIFF mouth markers: line.aif") << c.what;
    }
}

TEST(NblSndResource, OurResourceComesBackAsWritten) {
    NblSndSpec spec;
    // Unsigned 8-bit samples: the midpoint 128, both extremes, and an odd count.
    spec.samples = {128, 0, 255, 7, 9};
    // The rate is 16.16 fixed point, with whole hertz in the upper half.
    spec.rate = 11025u << 16;
    // Moves the sound header away from its usual place at 20, so the reader must follow the offset
    // in the command.
    spec.header_offset = 40;
    const Bytes r = nbl_snd_resource_bytes(spec);
    NblSampledSound sound;
    ASSERT_EQ(nbl_read_snd_resource(r.data(), r.size(), &sound), 0) << Error();
    EXPECT_EQ(Bytes(sound.samples, sound.samples + sound.length), spec.samples);
    EXPECT_EQ(sound.rate, spec.rate);
    nbl_sampled_sound_free(&sound);
    // Freeing also clears the pointer.
    EXPECT_EQ(sound.samples, nullptr);
}

TEST(NblSndResource, OnlyFormatOneWithAStandardHeaderIsTaken) {
    const std::string refused = "Unsupported or malformed NBL snd resource";
    const std::string truncated = "Truncated NBL sound resource";
    auto spec = [](uint32_t rate) {
        NblSndSpec s;
        s.samples = Bytes(20, 0x90);
        s.rate = rate;
        return s;
    };
    // Overwrites bytes of a valid resource from `at` on, and with a nonzero `keep` cuts it to that
    // length. The patch must fit inside the resource, since nothing here makes it longer.
    auto with = [&](size_t at, std::vector<uint8_t> bytes, size_t keep = 0) {
        Bytes r = nbl_snd_resource_bytes(spec(22050u << 16));
        for (size_t i = 0; i < bytes.size(); ++i)
            r[at + i] = bytes[i];
        if (keep) r.resize(keep);
        return r;
    };
    struct Case {
        const char* what;
        Bytes resource;
        std::string error; // empty: taken
    };
    // The positions follow the layout: format at 0, data type count at 2, type at 4, options at 6,
    // command count at 10, command at 12, its parameters at 14 and 16. The 22-byte sound header
    // starts at 20 with the sample pointer, then the sample count at 24; 20 samples bring the
    // total to 62. A header at 41 would end at 63, one byte too far, and 41 bytes in all are one
    // short of the two headers.
    const Case cases[] = {
        {"4000 Hz", nbl_snd_resource_bytes(spec(4000u << 16)), ""},
        {"48000 Hz", nbl_snd_resource_bytes(spec(48000u << 16)), ""},
        {"3999 Hz", nbl_snd_resource_bytes(spec(3999u << 16)), refused},
        {"a fraction under 4000 Hz", nbl_snd_resource_bytes(spec((4000u << 16) - 1)), refused},
        {"48001 Hz", nbl_snd_resource_bytes(spec(48001u << 16)), refused},
        {"a fraction over 48000 Hz", nbl_snd_resource_bytes(spec((48000u << 16) + 1)), refused},
        {"extended header",
         [&] {
             // Only the encoding byte changes; the rate is one that the other cases show to be
             // accepted.
             NblSndSpec s = spec(22050u << 16);
             s.encoding = 0xFE;
             return nbl_snd_resource_bytes(s);
         }(),
         refused},
        {"format 2", with(0, {0, 2}), refused},
        {"two data types", with(2, {0, 2}), refused},
        {"not sampled sound", with(4, {0, 1}), refused},
        {"other options", with(6, {0, 0, 0, 0x80}), refused},
        {"two commands", with(10, {0, 2}), refused},
        {"buffer command without offset", with(12, {0, 0x51}), refused},
        {"parameter 1 set", with(14, {0, 1}), refused},
        {"header at 19", with(16, {0, 0, 0, 19}), refused},
        {"header past the end", with(16, {0, 0, 0, 41}), refused},
        {"a sample pointer", with(20, {0, 0, 0, 1}), refused},
        {"no samples", with(24, {0, 0, 0, 0}), refused},
        {"one sample past the end", with(24, {0, 0, 0, 21}), refused},
        {"41 bytes", with(0, {}, 41), truncated},
    };
    for (const Case& c : cases) {
        NblSampledSound sound;
        const int r = nbl_read_snd_resource(c.resource.data(), c.resource.size(), &sound);
        // The rate limits belong to the accepted range: exactly 4000 and 48000 Hz pass, and one
        // step of 1/65536 Hz outside either is refused.
        if (c.error.empty()) {
            EXPECT_EQ(r, 0) << c.what << ": " << Error();
            EXPECT_EQ(sound.length, 20u) << c.what;
        } else {
            EXPECT_EQ(r, -1) << c.what;
            EXPECT_EQ(Error(), c.error) << c.what;
            // As with speech, a refusal leaves no samples, and the sound is freed after either
            // result.
            EXPECT_EQ(sound.samples, nullptr) << c.what;
        }
        nbl_sampled_sound_free(&sound);
    }
}

} // namespace
