// Stream files through the Streamer's file layer, against our own writer: the tables, the
// sub-file reads from the nearest chunk copy, packed chunks, and every damaged file refused.
#include "audio/sound_message.h"
#include "audio/streamer.h"
#include "tests/support/test_support.h"
#include "tools/writers/stream_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Noise that the packer cannot shrink, from a linear congruential generator. The top byte is used
// because the low bits of such a generator repeat after short periods. The same size and seed give
// the same bytes, so tests rebuild the expected data instead of keeping it.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return out;
}

// Repeats one line of text, which packs well. The array's closing NUL is left out of the cycle by
// sizeof - 1.
Bytes Text(size_t size) {
    static const char kLine[] = "Ready for launch, Lieutenant. Clear the deck. ";
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(kLine[i % (sizeof kLine - 1)]);
    return out;
}

// Three packets of constant PCM with a branch and keys; a packed text sub-file in three chunks,
// an incompressible one kept stored, and a small one.
StreamWriterSpec SampleSpec() {
    // Packets hold 400, 500 and 600 bytes of 0x11, 0x22 and 0x33, so a mixed-up packet shows in
    // both length and content. Briefing.txt splits into chunks of 4096, 4096 and 1808 bytes,
    // noise.bin into 2048, 2048 and 904. Many tests below rely on these sizes.
    StreamWriterSpec spec;
    spec.packets.resize(3);
    for (size_t i = 0; i < 3; ++i)
        spec.packets[i].pcm.assign(400 + 100 * i, uint8_t(0x11 * (i + 1)));
    spec.packets[0].branches = {{1, 2}, {'@', 0}};
    spec.packets[1].keys = {{10, 0}, {50, 2}};
    spec.subfiles = {{"Briefing.txt", Text(10000), 4096, true},
                     {"noise.bin", Pattern(5000, 7), 2048, true},
                     {"abc", Text(10), 4096, false}};
    return spec;
}

// The file's integers are little-endian. They are put together byte by byte, so any offset works,
// aligned or not.
uint32_t Get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place; the caller keeps `at` + 4 within the buffer. The damage rows use
// it on offsets that are not field starts too.
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Fixture that plays the part of the Streamer thread: it sets the started flag by hand and serves
// reads itself, so each test decides when a pending read moves on. Open writes a file image and
// opens it, and Read and ReadWhole take a sub-file through queueing and serving.
class StreamFileTest : public testing::Test {
  protected:
    void SetUp() override { Streamer_flags = STREAMER_STARTED; }
    void TearDown() override {
        // Closing comes first: a file with audio gives its DSP stream back through the calls that
        // the next line removes, and a close needs the open flag that the last line clears.
        if (Streamer_flags & STREAMER_FILE_OPEN) Streamer_close();
        Streamer_set_dsp_calls(nullptr);
        Streamer_flags = 0;
    }

    std::string Path() const { return dir_ / "music.str"; }

    // Writes `bytes` and opens them; the messages printed go to `messages`.
    int Open(const Bytes& bytes) {
        // The same path is written each time, so the file opened last is the one on disk.
        EXPECT_TRUE(WriteBytesToFile(Path(), bytes));
        testing::internal::CaptureStderr();
        int result = Streamer_open(Path().c_str());
        messages = testing::internal::GetCapturedStderr();
        return result;
    }

    // Queues a read and serves it the way the Streamer thread does, pass after pass.
    uint32_t Read(StreamHandle* h, void* destination, uint32_t length) {
        // Returns the length accepted, which can be less than the one asked for. The limit on
        // passes turns a read that never finishes into a failed check instead of a hang.
        uint32_t queued = Streamer_read(h, destination, length);
        for (int pass = 0; pass < 1000 && Streamer_read_pending(h); ++pass) {
            ++Streamer_service_counter;
            Streamer_serve_read(h);
        }
        EXPECT_FALSE(Streamer_read_pending(h));
        return queued;
    }

    Bytes ReadWhole(const char* name) {
        StreamHandle* h = open_file(name, 0);
        // An unknown name gives an empty result, which then fails the caller's comparison with the
        // data.
        if (!h) return {};
        Bytes out(Streamer_size(h));
        EXPECT_EQ(Read(h, out.data(), uint32_t(out.size())), out.size());
        Streamer_close_file(h);
        return out;
    }

    TempDir dir_;
    std::string messages;
};

// Takes a file from the writer through the reader and compares the header fields, packets,
// branches, keys and sub-files with the spec they came from.
TEST_F(StreamFileTest, RoundTripsHeaderTablesAndSubFiles) {
    StreamWriterSpec spec = SampleSpec();
    spec.option_256 = 77;
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    EXPECT_TRUE(Streamer_flags & STREAMER_FILE_OPEN);
    EXPECT_TRUE(Streamer_flags & STREAMER_HAS_AUDIO);

    const StreamHeader& h = Streamer_file.header;
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.bits, 16);
    EXPECT_EQ(h.rate_hz, 22050);
    EXPECT_EQ(h.option_256, 77u);
    EXPECT_EQ(h.ring_size_bytes, 4096u);
    // 22050 frames of 2 channels at 2 bytes each are 88200 bytes a second.
    EXPECT_EQ(Streamer_bytes_per_second, 88200u);
    ASSERT_EQ(h.packet_count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Larger than the longest packet, 600 bytes, so that a packet read too long would show.
        Bytes pcm(2000);
        long length = stream_file_read_packet(&Streamer_file, i, pcm.data(), pcm.size());
        // A negative length stands for failure here and becomes an empty buffer, which cannot
        // match the packet.
        pcm.resize(size_t(std::max(0L, length)));
        EXPECT_EQ(pcm, spec.packets[i].pcm) << "packet " << i;
    }
    // A packet does not hold its branches or keys; it gives a count and the index of its first one
    // in a table that serves the whole file.
    const StreamPacket& p0 = Streamer_file.packets[0];
    ASSERT_EQ(p0.branch_count, 2u);
    EXPECT_EQ(Streamer_file.branches[p0.first_branch].character, 1);
    EXPECT_EQ(Streamer_file.branches[p0.first_branch].target, 2u);
    EXPECT_EQ(Streamer_file.branches[p0.first_branch + 1].character, '@');
    const StreamPacket& p1 = Streamer_file.packets[1];
    ASSERT_EQ(p1.key_count, 2u);
    EXPECT_EQ(Streamer_file.keys[p1.first_key + 1].value, 50);
    EXPECT_EQ(Streamer_file.keys[p1.first_key + 1].target, 2u);

    // Both kinds of chunk are there, each in two copies.
    bool packed = false, stored = false;
    // A negative stored size marks a packed chunk. The text gives packed ones and the noise stored
    // ones, so the sub-file reads below go through both ways of loading.
    for (uint32_t i = 0; i < h.chunk_count; ++i) {
        (Streamer_file.chunks[i].stored_size < 0 ? packed : stored) = true;
        EXPECT_EQ(Streamer_file.chunks[i].copy_count, 2u);
    }
    EXPECT_TRUE(packed && stored);
    for (const StreamWriterSubFile& s : spec.subfiles)
        EXPECT_EQ(ReadWhole(s.name.c_str()), s.data) << s.name;
}

// The calls are plain function pointers, so their lambdas cannot capture and the test keeps what
// they saw in statics. Opening a file with packets must allocate one stream with the header's
// format, and closing must free it once.
TEST_F(StreamFileTest, AudioFileGetsDspStreamZeroMutedWhileSongsPlay) {
    struct Seen {
        uint32_t ring = 0, rate = 0;
        int bits = 0, channels = 0, frees = 0;
        // Starts at 1, which is neither of the two volumes expected, so a volume that was never
        // set is noticed.
        uint16_t volume = 1;
    };
    static Seen seen;
    static int muted;
    StreamerDspCalls calls{};
    calls.alloc_stream = [](uint32_t ring, uint32_t rate, int bits, int channels) {
        seen.ring = ring, seen.rate = rate, seen.bits = bits, seen.channels = channels;
        return 0;
    };
    calls.free_stream = [] { ++seen.frees; };
    calls.set_stream_volume = [](uint16_t v) { seen.volume = v; };
    calls.song_mutes_game_music = [] { return muted; };
    Streamer_set_dsp_calls(&calls);

    StreamWriterSpec spec = SampleSpec();
    spec.channels = 1, spec.bits = 8, spec.rate_hz = 11025, spec.ring_size_bytes = 8192;
    for (int mute : {0, 1}) {
        // Statics outlive a round, so the record is cleared before each open.
        seen = {};
        muted = mute;
        ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
        EXPECT_EQ(seen.ring, 8192u);
        EXPECT_EQ(seen.rate, 11025u);
        EXPECT_EQ(seen.bits, 8);
        EXPECT_EQ(seen.channels, 1);
        EXPECT_EQ(seen.volume, mute ? 0 : 65535);
        // 11025 frames of one 8-bit channel are 11025 bytes a second.
        EXPECT_EQ(Streamer_bytes_per_second, 11025u);
        Streamer_close();
        EXPECT_EQ(seen.frees, 1);
    }
    // Without packets there is no music and no stream.
    spec.packets.clear();
    // Cleared again, so that a ring of 0 and no frees prove that neither call was made.
    seen = {};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    EXPECT_FALSE(Streamer_flags & STREAMER_HAS_AUDIO);
    EXPECT_EQ(seen.ring, 0u);
    Streamer_close();
    EXPECT_EQ(seen.frees, 0);
}

// Reader and writer each have their own hash function, and a sub-file can be found only if they
// agree. The fixed numbers hold both to the format; comparing them just with each other would miss
// a change made to both.
TEST(StreamNameHash, FoldsCaseAndMatchesTheWriter) {
    const struct {
        const char* name;
        uint32_t hash;
    } cases[] = {{"", 0}, {"a", 16640}, {"ab", 85280}, {"abc", 442391}, {"ABC", 442391}};
    for (const auto& c : cases) {
        EXPECT_EQ(stream_name_hash(c.name), c.hash) << c.name;
        EXPECT_EQ(stream_writer_name_hash(c.name), c.hash) << c.name;
    }
    for (const char* name : {"Briefing.txt", "music/Mission 12.wav", "z~{}"})
        EXPECT_EQ(stream_name_hash(name), stream_writer_name_hash(name)) << name;
    // Only letters fold: '{' is not '['.
    EXPECT_NE(stream_name_hash("a{"), stream_name_hash("a["));
}

// Names are looked up by a hash that folds case, so each spelling must lead to the very same table
// entry, not just to one with equal contents.
TEST_F(StreamFileTest, SubFileIsFoundWhateverTheCase) {
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0) << messages;
    const StreamSubFile* entry = find_file(stream_name_hash("Briefing.txt"));
    ASSERT_NE(entry, nullptr);
    for (const char* name : {"BRIEFING.TXT", "briefing.txt", "Briefing.txt"}) {
        StreamHandle* h = open_file(name, 3);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(h->entry, entry);
        EXPECT_EQ(Streamer_size(h), 10000u);
        EXPECT_EQ(h->priority, 3);
        Streamer_close_file(h);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_file("missing.bin", 0), nullptr);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("Failed to find_file in stream, missing.bin!"),
        std::string::npos);
    // One more than a known hash stands for a hash that the table does not have.
    EXPECT_EQ(find_file(entry->hash + 1), nullptr);
}

// The ID is in bytes 0 to 3 and the version in bytes 4 to 7. Cutting the file to 3 or 6 bytes ends
// it inside one of them, and a short field has to be reported like a wrong one.
TEST_F(StreamFileTest, RefusesWhatIsNoStreamFile) {
    Bytes good = write_stream_file(SampleSpec());
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
    } cases[] = {
        {"magic backwards", [](Bytes& b) { std::memcpy(b.data(), "MRTS", 4); },
         "Invalid stream ID"},
        {"three bytes", [](Bytes& b) { b.resize(3); }, "Invalid stream ID"},
        {"version 2", [](Bytes& b) { Set32(b, 4, 2); }, "Invalid stream version"},
        {"version cut short", [](Bytes& b) { b.resize(6); }, "Invalid stream version"},
    };
    for (const auto& c : cases) {
        // Each row damages its own copy, so damage does not add up from row to row.
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_EQ(Open(bytes), -1) << c.what;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
        EXPECT_NE(messages.find("Warning [Streamer\\streamer - "), std::string::npos) << c.what;
        EXPECT_FALSE(Streamer_flags & STREAMER_FILE_OPEN) << c.what;
        EXPECT_EQ(Streamer_file.file, nullptr) << c.what;
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(Streamer_open((dir_ / "absent.str").c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open stream file."),
              std::string::npos);

    // With the started flag gone, even the undamaged file is refused.
    Streamer_flags = 0;
    EXPECT_EQ(Open(good), -1);
    EXPECT_NE(messages.find("Streamer not ready to open stream file!"), std::string::npos);
}

// One row per check of a damaged file: each refuses the file with a warning and no music.
TEST_F(StreamFileTest, RefusesEveryDamagedTable) {
    // The writer reports where it put each table, so the rows can aim at a field without fixed
    // offsets for the tables. The header's own fields do sit at fixed offsets.
    StreamWriterLayout L;
    const Bytes good = write_stream_file(SampleSpec(), &L);
    const uint32_t length = uint32_t(good.size());
    // Sub-files sorted by hash; find each one's record and first chunk.
    auto subfile = [&](const char* name) {
        // Sub-file records are 16 bytes: the hash at 0, the size at 4 and the index of the first
        // chunk at 12. The search has no end of its own, so the name must be in the file.
        for (uint32_t i = 0;; ++i)
            if (Get32(good, L.subfile_table + 16 * i) == stream_name_hash(name))
                return size_t(L.subfile_table + 16 * i);
    };
    const size_t text = subfile("Briefing.txt"), noise = subfile("noise.bin");
    // Chunk records are 20 bytes: stored size at 0, start at 4, end at 8, number of copies at 12
    // and index of the first copy at 16. `k` counts within the sub-file.
    auto chunk = [&](size_t sub, uint32_t k) {
        return size_t(L.chunk_table + 20 * (Get32(good, sub + 12) + k));
    };
    // Index 2 is the last chunk of the text, as its 10000 bytes make three chunks of up to 4096.
    const size_t packed0 = chunk(text, 0), packed1 = chunk(text, 1), packed_last = chunk(text, 2);
    const size_t stored0 = chunk(noise, 0);
    // Packet records are 24 bytes. Packet 0 is the one with branches and packet 1 the one with
    // keys.
    const size_t packet0 = L.packet_table, packet1 = L.packet_table + 24;
    const uint32_t copies = Get32(good, 68);

    // Several rows sit one step past a limit, or wrap: a first copy of 0xFFFFFFFE plus 3 copies is
    // 1 in 32 bits, which a sum checked after adding would let through. A packed size of INT32_MIN
    // has no positive counterpart to compare. Writing 0xFFFFFFFF at byte 14 fills the upper half
    // of the ring size at byte 12, turning 4096 into 0xFFFF1000.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    } cases[] = {
        {"header cut short", [](Bytes& b) { b.resize(60); }, "header is cut short"},
        {"no channels", [](Bytes& b) { b[8] = 0; }, "channel count"},
        {"no bits", [](Bytes& b) { b[9] = 0; }, "sample size"},
        {"4-bit samples", [](Bytes& b) { b[9] = 4; }, "sample size"},
        {"no rate", [](Bytes& b) { b[10] = b[11] = 0; }, "sample rate"},
        {"packet count", [](Bytes& b) { Set32(b, 24, 0x10000000); }, "packet table runs past"},
        {"packet offset", [&](Bytes& b) { Set32(b, 20, length - 10); }, "packet table runs past"},
        {"key count", [](Bytes& b) { Set32(b, 32, 0x40000000); }, "key table runs past"},
        {"branch offset", [](Bytes& b) { Set32(b, 36, 0xFFFFFFF0); }, "branch table runs past"},
        {"sub-file count", [](Bytes& b) { Set32(b, 52, 1000); }, "sub-file table runs past"},
        {"chunk count", [](Bytes& b) { Set32(b, 60, 0xFFFFFFFF); }, "chunk table runs past"},
        {"copy count", [](Bytes& b) { Set32(b, 68, 0x40000001); }, "copy table runs past"},
        {"packet ends before it starts",
         [&](Bytes& b) { Set32(b, packet0 + 4, Get32(b, packet0) - 1); }, "packet lies outside"},
        {"packet past the end", [&](Bytes& b) { Set32(b, packet0 + 4, length + 1); },
         "packet lies outside"},
        {"branches past the table", [&](Bytes& b) { Set32(b, packet0 + 12, 1); },
         "branches run past"},
        {"branch first plus count wraps",
         [&](Bytes& b) { Set32(b, packet0 + 12, 0xFFFFFFFF), Set32(b, packet0 + 8, 2); },
         "branches run past"},
        {"keys past the table", [&](Bytes& b) { Set32(b, packet1 + 16, 100); }, "keys run past"},
        {"chunks past the table", [&](Bytes& b) { Set32(b, noise + 12, Get32(b, 60) - 1); },
         "chunks run past the chunk table"},
        {"copies past the table", [&](Bytes& b) { Set32(b, packed0 + 16, copies - 1); },
         "copies run past"},
        {"copies first plus count wraps",
         [&](Bytes& b) { Set32(b, packed0 + 16, 0xFFFFFFFE), Set32(b, packed0 + 12, 3); },
         "copies run past"},
        {"stored size short of the positions",
         [&](Bytes& b) { Set32(b, stored0, Get32(b, stored0) - 1); }, "differs from its positions"},
        {"stored size beyond the buffer",
         [&](Bytes& b) { Set32(b, stored0, L.chunk_buffer_bytes + 1); }, "stored chunk is larger"},
        {"packed size beyond the buffer",
         [&](Bytes& b) { Set32(b, packed0, uint32_t(-int32_t(L.chunk_buffer_bytes + 1))); },
         "stored chunk is larger"},
        {"packed size INT32_MIN", [&](Bytes& b) { Set32(b, packed0, 0x80000000u); },
         "out of range"},
        {"decoded size beyond the buffer", [&](Bytes& b) { Set32(b, 44, 4095); },
         "larger than the chunk buffer"},
        {"chunk ends before it starts", [&](Bytes& b) { Set32(b, packed1 + 8, 4095); },
         "ends before it starts"},
        {"chunk past its sub-file", [&](Bytes& b) { Set32(b, packed_last + 8, 10001); },
         "outside its sub-file"},
        {"copy past the end of the file",
         [&](Bytes& b) { Set32(b, L.copy_table + 4 * Get32(b, stored0 + 16), length - 100); },
         "copy lies outside the file"},
        {"chunk without copies", [&](Bytes& b) { Set32(b, packed0 + 12, 0); },
         "has no stored copy"},
        {"gap between chunks", [&](Bytes& b) { Set32(b, packed1 + 4, 4097); },
         "bytes no chunk holds"},
        {"sub-file longer than its chunks", [&](Bytes& b) { Set32(b, text + 4, 10001); },
         "bytes no chunk holds"},
        {"no chunk buffer", [](Bytes& b) { Set32(b, 44, 0); }, "chunk buffer size is 0"},
        {"huge chunk buffer", [](Bytes& b) { Set32(b, 44, 0x7FFFFFFF); }, "too large"},
        // Bytes 14 to 17 run across the ring size and the option: a ring of gigabytes.
        {"bytes 14 to 17 all ones", [](Bytes& b) { Set32(b, 14, 0xFFFFFFFF); },
         "playback ring is too large"},
        {"bytes 14 to 17 0x7FFFFFFF", [](Bytes& b) { Set32(b, 14, 0x7FFFFFFF); },
         "playback ring is too large"},
        {"ring one byte too large", [](Bytes& b) { Set32(b, 12, STREAM_MAX_RING_BYTES + 1); },
         "playback ring is too large"},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        EXPECT_EQ(Open(bytes), -1) << c.what;
        // The warning must name the file as well as the reason, so that a player's log tells which
        // file is bad.
        EXPECT_NE(messages.find("Damaged stream file " + Path() + ": "), std::string::npos)
            << c.what << ": " << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << c.what << ": " << messages;
        // A result of 0 from rfind with start 0 means that the text begins with the prefix, so
        // nothing was printed ahead of the warning.
        EXPECT_EQ(messages.rfind("Warning [Streamer\\", 0), 0u) << c.what << ": " << messages;
        EXPECT_FALSE(Streamer_flags & (STREAMER_FILE_OPEN | STREAMER_HAS_AUDIO)) << c.what;
        EXPECT_EQ(Streamer_file.file, nullptr) << c.what;
    }
    // The undamaged file opens, so each row fails for its own damage alone; so does the largest
    // ring.
    EXPECT_EQ(Open(good), 0) << messages;
    Bytes largest_ring = good;
    // Together with the row one byte above it, this fixes the limit as inclusive.
    Set32(largest_ring, 12, STREAM_MAX_RING_BYTES);
    EXPECT_EQ(Open(largest_ring), 0) << messages;
}

// 4096 bytes whose LZO1X packing is exactly `packed_bytes` long: noise, zeros, and a noise tail
// whose length moves the packed size a byte at a time.
Bytes PacksTo(size_t packed_bytes) {
    // Lengthening the noise at the end by a byte and shortening the zeros adds little to the
    // packed size, so the search can stop on the exact length. If none of the 200 tail lengths
    // fits, the result is empty, which callers catch by checking for 4096 bytes.
    const Bytes head = Pattern(900, 99), tail = Pattern(200, 98);
    for (size_t t = 0; t < tail.size(); ++t) {
        Bytes data(4096, 0);
        std::copy(head.begin(), head.end(), data.begin());
        std::copy(tail.begin(), tail.begin() + long(t), data.end() - long(t));
        if (stream_writer_pack(data.data(), data.size()).size() == packed_bytes) return data;
    }
    return {};
}

// Ties the sign rule to a known size: a chunk stored in 1000 packed bytes is listed as -1000,
// while its start and end count unpacked bytes, 0 to 4096.
TEST_F(StreamFileTest, PackedChunkOf1000BytesDecodesTo4096) {
    const Bytes data = PacksTo(1000);
    ASSERT_EQ(data.size(), 4096u);
    StreamWriterSpec spec;
    spec.subfiles = {{"chunk.bin", data, 4096, true}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    ASSERT_EQ(Streamer_file.header.chunk_count, 1u);
    const StreamChunk& c = Streamer_file.chunks[0];
    EXPECT_EQ(c.stored_size, -1000);
    EXPECT_EQ(c.start, 0u);
    EXPECT_EQ(c.end, 4096u);
    EXPECT_EQ(ReadWhole("chunk.bin"), data);
}

// The unpacker gets the length it should produce and the length of its input, and any mismatch
// ends the program. EXPECT_EXIT runs each fatal call in a child process, so the test goes on with
// its file still open.
TEST_F(StreamFileTest, DecodeShortOfTheChunkIsFatal) {
    const Bytes data = PacksTo(1000);
    ASSERT_EQ(data.size(), 4096u);
    const Bytes packed = stream_writer_pack(data.data(), data.size());
    StreamWriterSpec spec;
    spec.subfiles = {{"chunk.bin", data, 4096, true}};
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    std::vector<uint8_t> decoded(Streamer_file.header.chunk_buffer_bytes);
    Streamer_unpack(packed.data(), decoded.data(), 4096, 1000);
    EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 4096), data);
    // The library itself reports success, 0, but 4096 bytes came out where 4095 were asked for.
    EXPECT_EXIT(Streamer_unpack(packed.data(), decoded.data(), 4095, 1000),
                testing::ExitedWithCode(255), "Fatal: LZO stream decode failed \\(0, 4096/4095\\)");
    // A damaged stream ends the same way, with the library's error.
    Bytes broken = packed;
    broken.resize(500);
    EXPECT_EXIT(Streamer_unpack(broken.data(), decoded.data(), 4096, 500),
                testing::ExitedWithCode(255), "Fatal: LZO stream decode failed \\(-[0-9]+, ");
}

// noise.bin has 5000 bytes. From 4996 a request for 10 is cut to the 4 that are left, and that
// smaller number is both returned and queued.
TEST_F(StreamFileTest, ReadIsClampedToTheSubFile) {
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0) << messages;
    StreamHandle* h = open_file("noise.bin", 0);
    ASSERT_NE(h, nullptr);
    const uint32_t size = Streamer_size(h);
    // The seek returns the sub-file's size, not the new position; Streamer_tell gives the
    // position.
    EXPECT_EQ(Streamer_seek(h, size - 4), size);
    uint8_t out[10] = {};
    EXPECT_EQ(Streamer_read(h, out, 10), 4u);
    EXPECT_TRUE(Streamer_read_pending(h));
    EXPECT_EQ(h->remaining, 4u);
    for (int pass = 0; pass < 10 && Streamer_read_pending(h); ++pass)
        Streamer_serve_read(h);
    EXPECT_FALSE(Streamer_read_pending(h));
    const Bytes whole = Pattern(5000, 7);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(whole.end() - 4, whole.end()));
    // The buffer began as zeros, so this shows that nothing was written after the fourth byte.
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(Streamer_tell(h), size);
    // At the end there is nothing to queue, so the read returns 0 and is not left pending.
    EXPECT_EQ(Streamer_read(h, out, 10), 0u);
    EXPECT_FALSE(Streamer_read_pending(h));
    // A seek past the end stops at it.
    EXPECT_EQ(Streamer_seek(h, size + 100), size);
    EXPECT_EQ(Streamer_tell(h), size);
    Streamer_close_file(h);
}

// A read left pending past the sub-file's end (as an unclamped length would leave it) asks for
// bytes no chunk holds: it ends at the next service with silence and a warning, so that no
// caller waits for them for ever.
TEST_F(StreamFileTest, PendingReadPastTheEndEndsWithSilence) {
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0) << messages;
    StreamHandle* h = open_file("noise.bin", 0);
    ASSERT_NE(h, nullptr);
    const uint32_t size = Streamer_size(h);
    uint8_t out[10];
    // Filled with a value other than 0, so that the zeros found later must have been written by
    // the service.
    std::memset(out, 0xAA, sizeof out);
    ASSERT_EQ(Streamer_seek(h, size - 4), size);
    ASSERT_EQ(Streamer_read(h, out, 4), 4u);
    // Goes around the clamp in Streamer_read: 4 real bytes are left and 6 lie past the end.
    h->remaining = 10; // the length the caller asked for
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 10 && Streamer_read_pending(h); ++pass)
        Streamer_serve_read(h);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(Streamer_read_pending(h));
    const Bytes whole = Pattern(5000, 7);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(whole.end() - 4, whole.end()));
    EXPECT_EQ(Bytes(out + 4, out + 10), Bytes(6, 0));
    // The position stops at the size and does not count the 6 bytes of silence.
    EXPECT_EQ(Streamer_tell(h), size);
    EXPECT_NE(said.find("Warning [Streamer\\streamer - "), std::string::npos) << said;
    EXPECT_NE(said.find("No chunk holds byte 5000 of sub-file"), std::string::npos) << said;
    Streamer_close_file(h);
}

// Shows which copy is taken by giving the two copies different contents and setting the file
// position before each read.
TEST_F(StreamFileTest, ChunkIsReadFromTheCopyNearestTheFilePosition) {
    StreamWriterSpec spec;
    spec.subfiles = {{"noise.bin", Pattern(2048, 3), 2048, true}};
    Bytes bytes = write_stream_file(spec);
    ASSERT_EQ(Open(bytes), 0) << messages;
    ASSERT_EQ(Streamer_file.header.chunk_count, 1u);
    // The copies are overwritten with plain bytes, which works for a stored chunk; a packed one
    // would no longer decode.
    ASSERT_GT(Streamer_file.chunks[0].stored_size, 0);
    // Taken by value, as the tables belong to the file that is closed next.
    const uint32_t copy0 = Streamer_file.copies[0], copy1 = Streamer_file.copies[1];
    Streamer_close();
    // Mark each copy so the bytes read tell which one was taken.
    std::memset(bytes.data() + copy0, 0xC0, 2048);
    std::memset(bytes.data() + copy1, 0xC1, 2048);

    // The choice changes exactly at the start of copy 1: one byte before it copy 0 is still read,
    // although copy 1 is closer ahead. A position before both copies, such as 0, takes copy 0.
    const struct {
        uint32_t position;
        uint8_t copy_read;
    } cases[] = {{0, 0xC0},     {copy0, 0xC0},     {copy0 + 2048, 0xC0},          {copy1 - 1, 0xC0},
                 {copy1, 0xC1}, {copy1 + 1, 0xC1}, {uint32_t(bytes.size()), 0xC1}};
    for (const auto& c : cases) {
        ASSERT_EQ(Open(bytes), 0) << messages;
        // Moved after the open, because opening reads the tables and leaves the position wherever
        // that ended.
        stream_fseek(Streamer_file.file, c.position);
        StreamHandle* h = open_file("noise.bin", 0);
        uint8_t first = 0;
        Read(h, &first, 1);
        EXPECT_EQ(first, c.copy_read) << "at " << c.position;
        Streamer_close_file(h);
        // Closing also forgets the decoded chunk. Without that, a later row could be answered from
        // memory and say nothing about the copies.
        Streamer_close();
    }
}

// The last decoded chunk stays in a buffer, and Streamer_decoded_chunk says which one it is. Reads
// that fall in the same chunk must be served from there and not from the disk.
TEST_F(StreamFileTest, TwoReadsFromOneChunkDecodeItOnce) {
    StreamWriterSpec spec = SampleSpec();
    ASSERT_EQ(Open(write_stream_file(spec)), 0) << messages;
    StreamHandle* h = open_file("briefing.txt", 0);
    ASSERT_NE(h, nullptr);
    const Bytes text = Text(10000);
    Bytes out(100);
    Read(h, out.data(), 100);
    EXPECT_EQ(out, Bytes(text.begin(), text.begin() + 100));
    const int32_t decoded = Streamer_decoded_chunk;
    EXPECT_EQ(Streamer_file.chunks[decoded].start, 0u);

    // Wipe the chunk's copies on disk: the second read must come from the decoded buffer.
    const StreamChunk& c = Streamer_file.chunks[decoded];
    std::FILE* f = std::fopen(Path().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The stored size is negative for a packed chunk, so its sign is turned to get the number of
    // bytes on disk.
    const Bytes zeros(uint32_t(-c.stored_size), 0);
    for (uint32_t k = 0; k < c.copy_count; ++k) {
        std::fseek(f, long(Streamer_file.copies[c.first_copy + k]), SEEK_SET);
        std::fwrite(zeros.data(), 1, zeros.size(), f);
    }
    std::fclose(f);
    Read(h, out.data(), 100);
    EXPECT_EQ(out, Bytes(text.begin() + 100, text.begin() + 200));
    EXPECT_EQ(Streamer_decoded_chunk, decoded);

    // A read across into the next chunk carries on there.
    Streamer_seek(h, 4000);
    Bytes across(200);
    Read(h, across.data(), 200);
    EXPECT_EQ(across, Bytes(text.begin() + 4000, text.begin() + 4200));
    EXPECT_NE(Streamer_decoded_chunk, decoded);
    Streamer_close_file(h);
}

// One service delivers at most the rest of one chunk, so a long read does not hold up other
// handles' reads. The 10000 bytes span three chunks and take three services.
TEST_F(StreamFileTest, ReadServedAcrossChunksTakesOneServicePerChunk) {
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0) << messages;
    StreamHandle* h = open_file("Briefing.txt", 0);
    Bytes out(10000);
    ASSERT_EQ(Streamer_read(h, out.data(), 10000), 10000u);
    int services = 0;
    while (Streamer_read_pending(h)) {
        Streamer_service_counter = 40 + uint32_t(services);
        Streamer_serve_read(h);
        ++services;
    }
    EXPECT_EQ(services, 3);
    // The counter was 40, 41 and 42 at the three services, and the handle keeps the value of its
    // last one.
    EXPECT_EQ(h->last_served, 42u);
    EXPECT_EQ(out, Text(10000));
    Streamer_close_file(h);
}

// In dev mode open_file takes a path on disk, and no stream file has to be open. The clamp holds
// here too: from 1000 in a file of 3000 bytes, a request for 5000 gives 2000.
TEST_F(StreamFileTest, DevModeReadsLooseFiles) {
    const Bytes loose = Pattern(3000, 5);
    ASSERT_TRUE(WriteBytesToFile(dir_ / "loose.bin", loose));
    EXPECT_TRUE(Streamer_set_dev_mode(1) & STREAMER_DEV_MODE);
    StreamHandle* h = open_file((dir_ / "loose.bin").c_str(), 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Streamer_size(h), 3000u);
    Streamer_seek(h, 1000);
    Bytes out(5000, 0xEE);
    EXPECT_EQ(Read(h, out.data(), 5000), 2000u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2000), Bytes(loose.begin() + 1000, loose.end()));
    EXPECT_EQ(out[2000], 0xEE);
    // The handle opened above is what makes this fatal. The exit happens in a child process, so
    // the handle is still open here and is closed next, after which the switch is allowed.
    EXPECT_EXIT(Streamer_set_dev_mode(0), testing::ExitedWithCode(255),
                "Can't change dev_mode while stream files are open!");
    Streamer_close_file(h);
    EXPECT_FALSE(Streamer_set_dev_mode(0) & STREAMER_DEV_MODE);

    testing::internal::CaptureStderr();
    Streamer_set_dev_mode(1);
    EXPECT_EQ(open_file((dir_ / "none.bin").c_str(), 0), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to find_file in stream, "),
              std::string::npos);
}

TEST_F(StreamFileTest, CloseEndsPendingReadsAndFreesHandles) {
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0) << messages;
    StreamHandle* pending = open_file("Briefing.txt", 0);
    StreamHandle* idle = open_file("abc", 0);
    ASSERT_TRUE(pending && idle);
    Bytes out(10000);
    Streamer_read(pending, out.data(), 10000);
    // One service covers the first of three chunks, so the close below meets a read that is partly
    // done.
    Streamer_serve_read(pending);
    ASSERT_TRUE(Streamer_read_pending(pending));
    // Frees both handles along with the file, so `pending` and `idle` must not be used from here
    // on.
    Streamer_close();
    EXPECT_EQ(Streamer_open_handles, nullptr);
    EXPECT_EQ(Streamer_pending_handles, nullptr);
    EXPECT_FALSE(Streamer_flags & STREAMER_FILE_OPEN);
    EXPECT_EQ(Streamer_stored_buffer, nullptr);
    EXPECT_EQ(Streamer_decoded_chunk, -1);

    testing::internal::CaptureStderr();
    Streamer_close();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Stream file not open!"),
              std::string::npos);
    // Opening again over an open file closes the first.
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0);
    ASSERT_EQ(Open(write_stream_file(SampleSpec())), 0);
    EXPECT_TRUE(Streamer_flags & STREAMER_FILE_OPEN);
}

// Mode 2 opens a file for writing and mode 1 for reading.
TEST(StreamFileFunctions, OpenNamesAsGivenAndKeepThePosition) {
    TempDir dir;
    const std::string path = dir / "Loose.BIN";
    std::FILE* out = stream_fopen(path.c_str(), 2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(stream_fwrite(out, "0123456789", 10), 10u);
    stream_fclose(out);

    std::FILE* in = stream_fopen(path.c_str(), 1);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(stream_fseek(in, 6), 0);
    // Finding the length must not move the position, so the next line still finds it at 6.
    EXPECT_EQ(stream_flength(in), 10u);
    EXPECT_EQ(stream_ftell(in), 6u);
    char tail[8] = {};
    // Asks for 8 bytes with 4 left and gets the number actually read. The zeros already in the
    // buffer end the string.
    EXPECT_EQ(stream_fread(in, tail, sizeof tail), 4u);
    EXPECT_STREQ(tail, "6789");
    stream_fclose(in);

    // No case folding or path resolving: the name is the file's own.
    EXPECT_EQ(stream_fopen((dir / "loose.bin").c_str(), 1), nullptr);
    const std::string long_name = dir.path() + "/" + std::string(4096, 'n');
    EXPECT_EQ(stream_fopen(long_name.c_str(), 2), nullptr);
}

// Message_print adds no line end of its own and cuts its text at 1023 characters. A warning puts
// the module and line number on a line ahead of the message, which brings its own line end.
TEST(SoundMessage, PrintsCutsAndFormsWarnings) {
    const std::string long_text(2000, 'x');
    const struct {
        std::function<void()> print;
        std::string expected;
    } cases[] = {
        {[] { Message_print(nullptr); }, "(null)"},
        {[] { Message_print("%d tracks", 3); }, "3 tracks"},
        {[&] { Message_print("%s", long_text.c_str()); }, std::string(1023, 'x')},
        {[] { sound_warning("Streamer\\streamer", 12, "Stream has no audio\n"); },
         "Warning [Streamer\\streamer - 12]:\nStream has no audio\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        c.print();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
    // The expected text is a regular expression: the brackets are escaped, and the dot in Dsp.dsp
    // matches the backslash.
    EXPECT_EXIT(sound_fatal("Dsp\\dsp", 7, "failed to lock stream buffer\n"),
                testing::ExitedWithCode(255), "Fatal \\[Dsp.dsp - 7\\]:\nfailed to lock stream");
}

} // namespace
