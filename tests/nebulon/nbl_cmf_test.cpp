// CMF1 archives: the index, chunk loading, the run-length bound and the archive names taken from
// data, against archives our writer makes.
#include "nebulon/nbl_cmf.h"
#include "platform/byte_order.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Error() {
    return sdl_error_text();
}

// In every 21 bytes the first 7 hold the seed and the other 14 step by 31, so the writer's
// run-length coder meets both repeats and literals. With seed 1, bytes 0 to 6 are 1 and byte 7 is
// 7 * 31 + 1 = 218.
Bytes Pattern(size_t size, int seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t((i / 7 % 3 == 0) ? seed : (i * 31 + seed));
    return b;
}

// Opens a file held in memory under the name t.cmf, which the expected error texts repeat, and
// closes the archive at the end of the scope even when the open failed. The tests declare the
// bytes before it, so they outlive the archive.
struct Opened {
    CmfArchive archive;
    int result;
    explicit Opened(const Bytes& file) {
        result = cmf_open_bytes(file.data(), file.size(), "t.cmf", &archive);
    }
    ~Opened() { cmf_close(&archive); }
};

TEST(NblCmf, RawAndCodedChunksRoundTripAndTheFirstOfTwoEqualEntriesWins) {
    // The two PC00/7 entries differ in size and coding, 5000 coded bytes against 20 raw ones, so a
    // lookup that took the second would show in the bytes as well as in the flags of index[2].
    const std::vector<CmfChunk> chunks = {
        {"MOD0", 0, Pattern(300, 1), false},
        {"PC00", 7, Pattern(5000, 2), true},
        {"MOD0", 1, Pattern(10, 3), true},
        {"PC00", 7, Pattern(20, 4), false},
        {"EMPT", 9, {}, false},
    };
    TempDir dir;
    const Bytes file = cmf_archive_bytes(chunks);
    ASSERT_TRUE(WriteBytesToFile(dir / "CMFs/Data.CMF", file));
    CmfArchive archive;
    ASSERT_EQ(cmf_open((dir / "CMFs/Data.CMF").c_str(), &archive), 0) << Error();
    // Groups in order, entries in order: MOD0 0, MOD0 1, PC00 7, PC00 7, EMPT 9.
    ASSERT_EQ(archive.entry_count, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(archive.index[1].type), 4), "MOD0");
    EXPECT_EQ(archive.index[1].id, 1u);
    EXPECT_EQ(archive.index[2].flags, CMF_FLAG_RLE);
    for (size_t i : {0, 1, 2}) {
        NblBlob blob;
        ASSERT_EQ(cmf_load_chunk(&archive, chunks[i].type.c_str(), chunks[i].id, &blob), 0)
            << Error();
        EXPECT_EQ(Bytes(blob.data, blob.data + blob.length), chunks[i].bytes) << i;
        nbl_blob_free(&blob);
    }
    // A chunk of no bytes still loads as a blob with a non-null pointer and length 0. That keeps
    // it apart from a failed load, which leaves the pointer null as the MOD0/2 lookup below shows.
    NblBlob empty;
    ASSERT_EQ(cmf_load_chunk(&archive, "EMPT", 9, &empty), 0);
    EXPECT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.length, 0u);
    nbl_blob_free(&empty);
    NblBlob none;
    EXPECT_EQ(cmf_load_chunk(&archive, "MOD0", 2, &none), -1);
    EXPECT_EQ(Error(), "CMF chunk MOD0/2 not found in " + (dir / "CMFs/Data.CMF"));
    EXPECT_EQ(none.data, nullptr);
    cmf_close(&archive);
    cmf_close(&archive); // safe on an empty archive
}

TEST(NblCmf, HeaderTableAndGroupsAreCheckedAgainstTheFile) {
    const Bytes good = cmf_archive_bytes({{"MOD0", 0, Pattern(40, 1), false}});
    // The header keeps the table's offset at 12 and its length at 16. In this archive the table's
    // one group starts at table + 12 with its entry count at + 16, and its one entry starts at +
    // 20 with the chunk's offset at + 24 and its size at + 28. The cases below spoil these fields
    // one at a time.
    const uint32_t table = read_le32(good.data() + 12);
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    };
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        write_le32(b.data() + at, v);
        return b;
    };
    // The header takes 28 bytes, so 27 is the longest file that is too short for it. For the same
    // reason a table or chunk offset of 27 is refused, since it would overlap the header's last
    // byte.
    Bytes short_file(good.begin(), good.begin() + 27);
    Bytes bad_magic = good;
    bad_magic[3] = '2';
    const Case cases[] = {
        {"27 bytes", short_file, "Invalid CMF1 header: t.cmf"},
        {"magic", bad_magic, "Invalid CMF1 header: t.cmf"},
        {"table at 27", with(12, 27), "CMF table is outside the file: t.cmf"},
        {"table too long", with(16, uint32_t(good.size() - table + 1)),
         "CMF table is outside the file: t.cmf"},
        {"group list at 7", with(table, 7), "Invalid CMF type table: t.cmf"},
        {"group count", with(table + 8, 4), "Truncated CMF type table: t.cmf"},
        {"entry count", with(table + 16, 2), "Truncated CMF entries: t.cmf"},
        {"chunk at 27", with(table + 24, 27), "CMF chunk MOD0/0 is outside t.cmf"},
        {"chunk past the end", with(table + 28, uint32_t(good.size() - 28 + 1)),
         "CMF chunk MOD0/0 is outside t.cmf"},
    };
    // A refused file must leave the archive empty, with no file and no entries, because Opened
    // closes it all the same.
    for (const Case& c : cases) {
        Opened o(c.file);
        EXPECT_EQ(o.result, -1) << c.what;
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(o.archive.file, nullptr) << c.what;
        EXPECT_EQ(o.archive.entry_count, 0u) << c.what;
    }
    // A table right after the header is accepted.
    Bytes at28(28, 0);
    std::copy_n("CMF1", 4, at28.begin());
    write_le32(at28.data() + 12, 28);
    write_le32(at28.data() + 16, 12);
    // A 12-byte table whose group list starts at 8 and holds 0 groups. The file ends at 28 + 12 =
    // 40, exactly where the table does, so this is the smallest table place the bounds let
    // through.
    for (uint32_t v : {8u, 0u, 0u})
        put_le32(at28, v);
    Opened empty(at28);
    EXPECT_EQ(empty.result, 0) << Error();
    EXPECT_EQ(empty.archive.entry_count, 0u);
}

TEST(NblCmf, CodedChunkSizeIsBoundBySixtyFourTimesItsStream) {
    // A 2-byte stream (one repeat of 128) behind sizes around 64 x 2.
    struct Case {
        uint32_t size;
        bool ok;
    };
    for (const Case c : {Case{0, false}, Case{128, true}, Case{129, false}}) {
        Bytes stored;
        put_be32(stored, c.size);
        put_u8(stored, 0xFF);
        put_u8(stored, 0x5A);
        // The chunk is written as raw and the flag is set in its size field afterwards, so the
        // coded bytes reach the loader just as given here instead of coming from the writer's
        // coder.
        Bytes file = cmf_archive_bytes({{"PLNT", 3, stored, false}});
        const uint32_t table = read_le32(file.data() + 12);
        write_le32(file.data() + table + 20 + 8, uint32_t(stored.size()) | CMF_FLAG_RLE);
        Opened o(file);
        ASSERT_EQ(o.result, 0) << Error();
        NblBlob blob;
        // The limit counts the 2 bytes of the stream without the 4-byte size before them: 2 * 64 =
        // 128 passes and 129 fails. Counting all 6 stored bytes would allow 384.
        EXPECT_EQ(cmf_load_chunk(&o.archive, "PLNT", 3, &blob), c.ok ? 0 : -1) << c.size;
        if (c.ok) {
            EXPECT_EQ(blob.length, 128u);
            EXPECT_EQ(blob.data[127], 0x5A);
        } else {
            EXPECT_EQ(Error(), "Invalid CMF RLE size: PLNT/3 in t.cmf");
            EXPECT_EQ(blob.data, nullptr);
        }
        nbl_blob_free(&blob);
    }
}

// What the user reads of a chunk that cannot load names the chunk and the archive.
TEST(NblCmf, ChunkFailuresNameTheChunkAndTheArchive) {
    struct Case {
        const char* what;
        Bytes stored; // coded
        const char* error;
    };
    // The first two cases fail on the size word, before any decoding. The last two have a size
    // within 64 times their stream, so they reach the decoder, whose own message then gets the
    // chunk and archive added.
    const Case cases[] = {
        {"size cut", {0, 0, 1}, "Truncated CMF RLE size: PLNT/3 in t.cmf"},
        {"size 0", {0, 0, 0, 0, 0xFF, 1}, "Invalid CMF RLE size: PLNT/3 in t.cmf"},
        {"literal cut",
         {0, 0, 0, 3, 0x02, 1, 2},
         "Truncated NBL RLE literal: CMF chunk PLNT/3 in t.cmf"},
        {"a byte left",
         {0, 0, 0, 2, 0x81, 1, 0},
         "Trailing bytes in NBL RLE stream: CMF chunk PLNT/3 in t.cmf"},
    };
    for (const Case& c : cases) {
        Bytes file = cmf_archive_bytes({{"PLNT", 3, c.stored, false}});
        const uint32_t table = read_le32(file.data() + 12);
        write_le32(file.data() + table + 20 + 8, uint32_t(c.stored.size()) | CMF_FLAG_RLE);
        Opened o(file);
        ASSERT_EQ(o.result, 0) << Error();
        NblBlob blob;
        EXPECT_EQ(cmf_load_chunk(&o.archive, "PLNT", 3, &blob), -1) << c.what;
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(blob.data, nullptr) << c.what;
        EXPECT_EQ(cmf_load_chunk(&o.archive, "PLNT", 4, &blob), -1);
        EXPECT_EQ(Error(), "CMF chunk PLNT/4 not found in t.cmf");
    }
}

TEST(NblCmf, RunLengthStreamsDecodeExactlyOrFailWithTheirReason) {
    struct Case {
        Bytes in;
        size_t out;
        const char* error; // null: decodes
    };
    Bytes literal128 = {0x7F};
    for (int i = 0; i < 128; ++i)
        literal128.push_back(uint8_t(i));
    // A command below 0x80 copies that many bytes plus one, and one from 0x80 up repeats the next
    // byte (command & 0x7F) + 1 times: 0x02 wants 3 literals and 0x81 repeats twice. Decoding has
    // to use up the input and fill the output at the same moment, so {0x80, 1} into 2 bytes fails
    // for want of another command.
    const Case cases[] = {
        {{0xFF, 7}, 128, nullptr},
        {literal128, 128, nullptr},
        {{}, 0, nullptr},
        {{0x81, 1, 0}, 2, "Trailing bytes in NBL RLE stream"},
        {{0x02, 1, 2}, 3, "Truncated NBL RLE literal"},
        {{0x81}, 2, "Truncated NBL RLE repeat"},
        {{0x81, 1}, 1, "NBL RLE run exceeds output size"},
        {{0x80, 1}, 2, "Truncated NBL RLE command"},
        {{0x00}, 0, "Trailing bytes in NBL RLE stream"},
    };
    for (const Case& c : cases) {
        // The extra byte past the output keeps 0xEE unless the decoder writes too far, and it is
        // checked for failing streams as well.
        Bytes out(c.out + 1, 0xEE);
        const int r = cmf_rle_decode(c.in.data(), c.in.size(), out.data(), c.out);
        EXPECT_EQ(r, c.error ? -1 : 0) << c.in.size() << " -> " << c.out;
        if (c.error) {
            EXPECT_EQ(Error(), c.error);
        }
        EXPECT_EQ(out[c.out], 0xEE) << "wrote past the output";
    }
    Bytes out(128);
    ASSERT_EQ(cmf_rle_decode(literal128.data(), literal128.size(), out.data(), 128), 0);
    EXPECT_EQ(out[127], 127);
}

TEST(NblCmf, ArchiveNamesFromDataStayInsideTheDemoFolder) {
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "cmfs/carrier.cmf", "x"));
    std::string path;
    // The Mac copy's names differ in case from the data's.
    ASSERT_EQ(nbl_demo_archive_path(dir.path().c_str(), "Carrier.CMF", &path), 0);
    EXPECT_EQ(path, dir / "cmfs/carrier.cmf");
    // The path still holds the carrier's file when the loop starts, so an empty string after the
    // first refusal shows that a failure clears it. The name a..b.CMF is refused too, although it
    // has no separator.
    for (const char* name : {"", "..", "../Data.CMF", "a..b.CMF", "sub/x.CMF", "sub\\x.CMF",
                             "/etc/passwd", "C:x.CMF"}) {
        EXPECT_EQ(nbl_demo_archive_path(dir.path().c_str(), name, &path), -1) << name;
        EXPECT_EQ(path, "") << name;
        EXPECT_NE(Error().find("outside the demo folder"), std::string::npos) << name;
    }
}

} // namespace
