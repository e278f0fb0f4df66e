/*
 * Checks file access by name, packet containers and their entries, loading by game file index, and
 * the lookup of disk markers and the stream folder. Tests build a container with the writer, Put
 * it into a temporary folder that is the working directory, and register its name with Install or
 * InstallOne when the load goes by index. The loaders leave their outcome in the global
 * nFileStatus, so it has to be read before the next file call. Failures that end the program are
 * run in a child process.
 */
#include "engine/packet.h"

#include "engine/memory.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "platform/dib.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/install_writer.h"
#include "tools/writers/packet_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

// The terminating zero is not copied, so sizes in the tests are plain character counts.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

Bytes Container(const PacketWriter& packet) {
    Bytes bytes;
    // A helper that returns a value cannot use ASSERT, so a failed build is recorded and the test
    // goes on.
    EXPECT_TRUE(packet_build(packet, &bytes));
    return bytes;
}

std::string AsString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each test runs in a fresh data folder with its own file table.
class PacketTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        cd_ = std::make_unique<ScopedChdir>(dir_.path());
        // These globals outlive a test. A leftover installed flag would make every disk count as
        // present, and a leftover table would name the wrong files.
        nFileStatus = 0;
        bInstalledToDisk = 0;
        pFileTable = nullptr;
    }
    void TearDown() override {
        // The table lives in the fixture object, so the global pointer must not outlast it.
        pFileTable = nullptr;
        // The working directory is put back while the temporary folder still exists.
        cd_.reset();
        GameStateTest::TearDown();
    }

    void Put(const std::string& name, const Bytes& bytes) {
        // ASSERT leaves only this helper; the calling test continues after a failed write.
        ASSERT_TRUE(WriteFile(dir_ / name, AsString(bytes)));
    }
    // Names the files by game file index through INSTALL.DAT's records, as the game does.
    void Install(const std::vector<InstallRecord>& records) {
        Bytes bytes;
        ASSERT_TRUE(install_dat_bytes(records, &bytes));
        pFileTable = BuildFileTable(bytes.data(), bytes.size(), table_);
        ASSERT_NE(pFileTable, nullptr);
    }
    // Writes the record and the marker of its disk. Without the marker a load by index would ask
    // the player for the disk. The data file itself has to be Put by the test.
    void InstallOne(int file, const std::string& name, int disk = 1) {
        Install({install_record_for_file(file, name, disk)});
        Put(disk_marker_name(disk), disk_marker_bytes(disk));
    }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
};

using PacketDeathTest = PacketTest;

// ---- File calls ----

TEST_F(PacketTest, FileCallsKeepTheStatus) {
    EXPECT_EQ(FileOpen("missing.dat"), -1);
    EXPECT_EQ(nFileStatus, ENOENT);
    Put("ten.dat", Text("0123456789"));
    int handle = FileOpen("TEN.DAT"); // found whatever the case
    ASSERT_GE(handle, 0);
    EXPECT_EQ(nFileStatus, 0);

    char buffer[16] = {};
    // Offset 6 of ten bytes leaves four, though ten are asked for. The zeroed buffer ends the
    // string after them.
    EXPECT_EQ(ReadFileAt(handle, 6, 10, buffer), 1); // a short read at the end succeeds
    EXPECT_STREQ(buffer, "6789");
    EXPECT_EQ(SeekFile(handle, 3), 3);
    EXPECT_EQ(CloseFile(handle), 0);
    // No file is opened in between, so the number cannot belong to another open file and stays
    // invalid.
    EXPECT_EQ(ReadFileAt(handle, 0, 1, buffer), 0);
    EXPECT_EQ(nFileStatus, EBADF);
    EXPECT_EQ(CloseFile(handle), FILE_STATUS_CLOSE_FAILED);
    EXPECT_EQ(nFileStatus, -1);
}

TEST_F(PacketTest, CreateFileForWriteTruncatesWhatItRewrites) {
    int handle = CreateFileForWrite("save.wld");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(WriteFileAt(handle, 0, 10, "abcdefghij"), 1);
    CloseFile(handle);
    handle = CreateFileForWrite("save.wld");
    EXPECT_EQ(WriteFileAt(handle, 0, 3, "xyz"), 1);
    CloseFile(handle);
    // Without truncation the old tail would survive and the file would read "xyzdefghij".
    EXPECT_EQ(ReadFile(dir_ / "save.wld"), "xyz");
    struct stat st;
    ASSERT_EQ(stat((dir_ / "save.wld").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- Containers ----

TEST_F(PacketTest, EntriesLoadByKind) {
    PacketWriter packet;
    packet_add_stored(packet, Text("stored bytes"));
    packet_add_lzw(packet, Text("packed packed packed packed"));
    packet_add_stored(packet, Bytes{});
    packet_add_stored(packet, Text("kind 7 is stored too"), 7);
    Put("mixed.vga", Container(packet));

    struct Case {
        int entry;
        const char* text; // null: no block
        int status;
        int32_t size;
    };
    // The size is the unpacked length, so the packed entry reports 27. An empty entry has size 0
    // yet loads as null, and a number outside 0 to 3 has size -1.
    const Case cases[] = {
        {0, "stored bytes", 0, 12},
        {1, "packed packed packed packed", 0, 27},
        {2, nullptr, FILE_STATUS_EMPTY, 0},
        {3, "kind 7 is stored too", 0, 20},
        {4, nullptr, FILE_STATUS_NO_ENTRY, -1},
        {-1, nullptr, FILE_STATUS_NO_ENTRY, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PacketSize("mixed.vga", c.entry), c.size) << c.entry;
        uint8_t* block = static_cast<uint8_t*>(PacketLoad("mixed.vga", c.entry, nullptr, 0));
        EXPECT_EQ(nFileStatus, c.status) << c.entry;
        if (!c.text) {
            EXPECT_EQ(block, nullptr) << c.entry;
            continue;
        }
        ASSERT_NE(block, nullptr) << c.entry;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), std::strlen(c.text)), c.text);
        // Every loaded block carries the tag the shape code checks, packed or not.
        EXPECT_EQ(HasMemTag(block), 1) << c.entry;
        // The block is exactly as long as the text, with no room for a terminator, which is why
        // the text is compared by length.
        EXPECT_EQ(MemBytesAvailable(block), int64_t(std::strlen(c.text)));
        FreeMem(block);
    }
}

TEST_F(PacketTest, LastEntryRunsToTheDeclaredSize) {
    PacketWriter packet;
    packet_add_stored(packet, Text("first"));
    packet_add_stored(packet, Text("second"));
    Bytes bytes = Container(packet);
    // The head is a 4-byte declared size followed by one 4-byte descriptor per entry. The first
    // entry starts right after the table, so its offset gives the count: 12 / 4 - 1 = 2.
    ASSERT_EQ(read_le32(bytes.data() + 4), 12u); // two entries
    Bytes tail = Text(" and a tail past the declared size");
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    Put("two.dat", bytes);

    PacketEntry entry;
    ASSERT_EQ(PacketOpen("two.dat", 1, &entry), 1);
    // "first" takes bytes 12 to 16, so "second" starts at 17. The declared size is 23, and 23 - 17
    // = 6; taking the end from the file length would include the tail.
    EXPECT_EQ(entry.nLength, 6);
    EXPECT_EQ(entry.nStart, 17);
    EXPECT_EQ(entry.nPosition, 0);
    char buffer[64] = {};
    EXPECT_EQ(PacketStreamRead(&entry, buffer, 3), 1);
    EXPECT_EQ(PacketStreamRead(&entry, buffer + 3, -1), 1); // the rest
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(entry.nPosition, 6);
    // Position 6 equals length 6, so not even one byte is left.
    EXPECT_EQ(PacketStreamRead(&entry, nullptr, 1), 0);
    // A successful PacketOpen leaves the file open, and closing it falls to the caller.
    CloseFile(entry.hFile);
}

// Broken containers fail with a status, never with zero-filled or uninitialised data.
TEST_F(PacketTest, DamagedContainersAreRefused) {
    PacketWriter packet;
    packet_add_stored(packet, Text("0123456789"));
    packet_add_lzw(packet, Text("abcabcabcabc"));
    // The table ends at 12, the stored entry fills 12 to 21, and the packed one starts at 22 with
    // its 4-byte unpacked size, followed by the codes from byte 26. The offsets below rest on this
    // layout.
    const Bytes good = Container(packet);

    // Works on a copy, so each case differs from the good container in one change only.
    auto with = [&](auto change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int entry;
        int status;
    };
    // A first offset of 400 claims 99 entries, so number 50 is in range but its descriptor lies
    // past the file. The value 0x01000005 keeps the kind in the top byte and moves the offset to
    // 5, before the first entry's start at 12. Declared sizes of 24 and 26 leave the packed entry
    // 2 and 4 bytes: half a size word, or a size word with no codes. A size of 13 asks for one
    // byte more than the codes yield.
    const Case cases[] = {
        {"shorter than its head", Bytes(good.begin(), good.begin() + 5), 0, FILE_STATUS_TRUNCATED},
        {"empty file", Bytes{}, 0, FILE_STATUS_TRUNCATED},
        {"last entry cut short", Bytes(good.begin(), good.end() - 1), 1, FILE_STATUS_TRUNCATED},
        {"entry cut short", Bytes(good.begin(), good.begin() + 15), 0, FILE_STATUS_TRUNCATED},
        {"table past the file", with([](Bytes& b) { write_le32(b.data() + 4, 400); }), 50,
         FILE_STATUS_TRUNCATED},
        {"end before start", with([](Bytes& b) { write_le32(b.data() + 8, 0x01000005); }), 0,
         FILE_STATUS_TRUNCATED},
        {"declared size before the last start", with([](Bytes& b) { write_le32(b.data(), 14); }), 1,
         FILE_STATUS_TRUNCATED},
        {"short size word", with([](Bytes& b) { write_le32(b.data(), 24); }), 1,
         FILE_STATUS_BAD_PACKED},
        {"size word only", with([](Bytes& b) { write_le32(b.data(), 26); }), 1,
         FILE_STATUS_BAD_PACKED},
        {"size larger than the data can hold",
         with([](Bytes& b) { write_le32(b.data() + 22, 1000000); }), 1, FILE_STATUS_BAD_PACKED},
        {"size past the loaders' limit",
         with([](Bytes& b) { write_le32(b.data() + 22, 0x7FFFFFFF); }), 1, FILE_STATUS_BAD_PACKED},
        {"size one too large", with([](Bytes& b) { write_le32(b.data() + 22, 13); }), 1,
         FILE_STATUS_BAD_PACKED},
        {"data not LZW", with([](Bytes& b) { b[26] ^= 0xFF; }), 1, FILE_STATUS_BAD_PACKED},
    };
    for (const Case& c : cases) {
        Put("broken.dat", c.bytes);
        // A load may allocate before it finds the damage, so the byte count is compared to show
        // that the block was given back.
        int32_t before = nGuardedCurrent;
        EXPECT_EQ(PacketLoad("broken.dat", c.entry, nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(nFileStatus, c.status) << c.what;
        EXPECT_EQ(nGuardedCurrent, before) << c.what; // nothing left behind
    }
    // A file that is missing keeps the open's error.
    EXPECT_EQ(PacketLoad("nothing.dat", 0, nullptr, 0), nullptr);
    EXPECT_EQ(nFileStatus, ENOENT);
    EXPECT_EQ(PacketSize("nothing.dat", 0), -1);
}

TEST_F(PacketTest, DestinationsMustHoldTheEntry) {
    PacketWriter packet;
    packet_add_stored(packet, Text("0123456789"));
    packet_add_lzw(packet, Text("abcabcabcabc"));
    Put("pack.dat", Container(packet));

    uint8_t* small = static_cast<uint8_t*>(AllocMem(8, MEM_TAGGED));
    std::memset(small, '-', 8);
    EXPECT_EQ(PacketLoad("pack.dat", 0, small, 0), nullptr);
    EXPECT_EQ(nFileStatus, FILE_STATUS_NO_BLOCK);
    EXPECT_EQ(PacketLoad("pack.dat", 1, small, 0), nullptr);
    EXPECT_EQ(nFileStatus, FILE_STATUS_NO_BLOCK);
    // Both entries, 10 and 12 bytes, are too long for 8. The refusal has to come before the first
    // write, or some dashes would be gone.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 8), "--------");

    uint8_t* fits = static_cast<uint8_t*>(AllocMem(12, MEM_TAGGED));
    // A larger destination is accepted: 10 bytes go into 12. The next load fits exactly, and both
    // return the pointer they were given.
    EXPECT_EQ(PacketLoad("pack.dat", 0, fits, 0), fits);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fits), 10), "0123456789");
    EXPECT_EQ(PacketLoad("pack.dat", 1, fits, 0), fits);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fits), 12), "abcabcabcabc");
    EXPECT_EQ(nFileStatus, 0);

    // A packed entry may go into an untagged block; memory outside the heap is refused.
    uint8_t* plain = static_cast<uint8_t*>(AllocMem(12, 0));
    EXPECT_EQ(PacketLoad("pack.dat", 1, plain, 0), plain);
    uint8_t on_stack[64];
    // The array is large enough, but the loader can ask only the heap for a destination's size, so
    // it refuses the address.
    EXPECT_EQ(PacketLoad("pack.dat", 1, on_stack, 0), nullptr);
    EXPECT_EQ(nFileStatus, FILE_STATUS_NO_BLOCK);
    FreeMem(small);
    FreeMem(fits);
    FreeMem(plain);
}

TEST_F(PacketDeathTest, StoredEntryIntoAnUntaggedBlockEndsTheProgram) {
    PacketWriter packet;
    packet_add_stored(packet, Text("0123456789"));
    Put("pack.dat", Container(packet));
    // The 16 bytes would hold the 10-byte entry; the missing tag alone ends the program.
    EXPECT_EXIT(PacketLoad("pack.dat", 0, AllocMem(16, 0), 0), testing::ExitedWithCode(1),
                "qq PacketLoad with non-pushed dest");
}

using PacketExtract = GameStateTest;

// Unlike the loaders above, this call works on a container already in memory and reports through
// its return value. The caller owns the output and releases it with free.
TEST_F(PacketExtract, ChecksEveryBound) {
    PacketWriter packet;
    packet_add_stored(packet, Text("stored"));
    packet_add_lzw(packet, Text("lzw lzw lzw"));
    packet_add_stored(packet, Bytes{});
    Bytes good;
    ASSERT_TRUE(packet_build(packet, &good));
    // Offsets: table 16, "stored" 16..22, the packed entry 22.., the empty one at the end.

    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(packet_extract_entry(good.data(), good.size(), 0, &out, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "stored");
    std::free(out);
    ASSERT_EQ(packet_extract_entry(good.data(), good.size(), 1, &out, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "lzw lzw lzw");
    std::free(out);

    auto with = [&](auto change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int entry;
    };
    // With three entries the table ends at 4 + 3 * 4 = 16. An offset of 17 is no multiple of four,
    // 4 leaves no room for a descriptor, and 8 points entry 1 into the table. The size 0x1000001
    // is one byte over 16 MiB, and 12 is one more than the 11 bytes of the text.
    const Case cases[] = {
        {"empty entry", good, 2},
        {"entry number at the count", good, 3},
        {"negative entry", good, -1},
        {"under 8 bytes", Bytes(good.begin(), good.begin() + 7), 0},
        {"declared size past the data", Bytes(good.begin(), good.end() - 1), 0},
        {"first descriptor not word aligned", with([](Bytes& b) { b[4] = 17; }), 0},
        {"table end under 8", with([](Bytes& b) { write_le32(b.data() + 4, 4); }), 0},
        {"entry starting inside the table", with([](Bytes& b) { write_le32(b.data() + 8, 8); }), 1},
        {"unpacked size 0", with([](Bytes& b) { write_le32(b.data() + 22, 0); }), 1},
        {"unpacked size past 16 MiB", with([](Bytes& b) { write_le32(b.data() + 22, 0x1000001); }),
         1},
        {"unpacked size wrong", with([](Bytes& b) { write_le32(b.data() + 22, 12); }), 1},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that no failure should leave, so a path that returns
        // without clearing them is caught.
        out = reinterpret_cast<uint8_t*>(1);
        size = 99;
        EXPECT_EQ(packet_extract_entry(c.bytes.data(), c.bytes.size(), c.entry, &out, &size), 0)
            << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
    }
}

// ---- Loaders by file index ----

TEST_F(PacketTest, GetPacketLoadsByFileIndex) {
    PacketWriter packet;
    packet_add_lzw(packet, Text("a picture"));
    packet_add_stored(packet, Bytes{});
    Put("ART.VGA", Container(packet));
    // The record uses lower case and the file on disk upper case, so the load also depends on the
    // name search ignoring case.
    InstallOne(3, "art.vga");

    uint8_t* block = static_cast<uint8_t*>(GetPacket(3, 0, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 9), "a picture");
    FreeMem(block);
    // The flag turns a failure into a null result; without it this call would end the program with
    // a report.
    EXPECT_EQ(GetPacket(3, 7, PACKET_MAY_FAIL), nullptr);
    EXPECT_EQ(nFileStatus, FILE_STATUS_NO_ENTRY);

    uint8_t* pushed = static_cast<uint8_t*>(LoadPacketPushed(3, 0));
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(IsPushed(pushed), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pushed), 9), "a picture");
    // A pushed block can be loaded again in place, and ReadPacket returns the same pointer.
    EXPECT_EQ(ReadPacket(3, 0, pushed), pushed);
    FreeMem(pushed);
}

TEST_F(PacketTest, FailedOrEmptyLoadsKeepTheScreenBuffers) {
    PacketWriter packet;
    packet_add_stored(packet, Text("x"));
    packet_add_stored(packet, Bytes{});
    Put("ART.VGA", Container(packet));
    InstallOne(3, "ART.VGA");

    int16_t mode = display_mode;
    display_mode = DISPLAY_MODE_MCGA;
    Viewport saved_frame = frameViewport, saved_scene = sceneViewport;
    // Both buffers are filled with 42, so one that was released or overwritten shows in the checks
    // below.
    for (Viewport* v : {&frameViewport, &sceneViewport}) {
        *v = Viewport{};
        SetViewportClip(v, 0, 0, 319, 199);
        ASSERT_EQ(alloc_viewport(v, 42, 0), 1);
    }
    Viewport copy = frameViewport; // a copy of the record shares its buffer

    EXPECT_EQ(GetPacket(3, 1, 0), nullptr); // empty entry: no report
    EXPECT_EQ(nFileStatus, FILE_STATUS_EMPTY);
    EXPECT_EQ(GetPacket(3, 9, PACKET_MAY_FAIL), nullptr);
    // Comparing the pointers shows that the buffer was not replaced, which equal pixel values
    // alone would not prove.
    EXPECT_EQ(frameViewport.pixels, copy.pixels);
    EXPECT_EQ(frameViewport.pixels[123], 42);
    EXPECT_EQ(sceneViewport.pixels[64000 - 1], 42);

    // The buffers have to be freed before the saved records go back, or their pointers would be
    // lost. The copy shares one of them and must not be freed as well.
    free_viewport(&frameViewport);
    free_viewport(&sceneViewport);
    frameViewport = saved_frame;
    sceneViewport = saved_scene;
    display_mode = mode;
}

TEST_F(PacketDeathTest, LoadFailuresEndWithTheReport) {
    PacketWriter packet;
    packet_add_stored(packet, Text("fine"));
    // The size word says 10 and the first code is 65, a literal with no reset before it, so the
    // decoder rejects the data.
    packet_add_raw(packet, PACKET_WRITER_KIND_LZW, Bytes{10, 0, 0, 0, 65, 0, 0, 0, 0, 0});
    // One byte above the 4096000 that the report prints as LB.
    packet_add_lzw(packet, Bytes(4096001, 0));
    packet_add_stored(packet, Text("end"));
    packet_add_stored(packet, Text("five"));
    Put("PICS.VGA", Container(packet));
    InstallOne(5, "PICS.VGA");

    // Five entries are numbered 0 to 4, so 5 does not exist and its size is printed as -1.
    EXPECT_EXIT(GetPacket(5, 5, 0), testing::ExitedWithCode(1),
                "Sorry, an error has occured while allocating memory\\.\nPlease note the "
                "following information:\nPICS\\.VGA #5 \\(ERR 3  PS-1  LB4096000  FL0\\) at "
                "LP4\nCheck your configuration\\.");
    // The status is 0 because the file is sound and only the size is refused. The dot in the
    // pattern also matches the line breaks of the report.
    EXPECT_EXIT(GetPacket(5, 2, 0), testing::ExitedWithCode(1),
                "allocating memory.*PICS\\.VGA #2 \\(ERR 0  PS4096001  LB4096000  FL0\\) at LP1");

    void* block = AllocMem(16, MEM_TAGGED);
    // The 16-byte block would hold the 10 bytes, so the packed data is the cause, and the report
    // speaks of reading instead of allocating.
    EXPECT_EXIT(ReadPacket(5, 1, block), testing::ExitedWithCode(1),
                "reading from disk.*PICS\\.VGA #1 \\(ERR 6  PS10  LB4096000  FL0\\) at RP");
    EXPECT_EQ(ReadPacket(5, 0, block), block);
    FreeMem(block);
}

// A file index the table does not name asks for no disk: the load fails and is reported.
TEST_F(PacketDeathTest, AFileWithoutARecordIsReportedNotPromptedFor) {
    // Only file 3 gets a name, so the records below it are placeholders.
    InstallOne(3, "ART.VGA");
    EXPECT_EXIT(
        {
            alarm(20);
            GetPacket(80, 0, 0); // past the table
        },
        testing::ExitedWithCode(1), "\\? #0 \\(ERR 2 .* at LP4");
    EXPECT_EXIT(
        {
            alarm(20);
            LoadPacketPushed(1, 0); // a placeholder record: no name, no disk
        },
        testing::ExitedWithCode(1), "allocating memory.* #0 \\(ERR 2 .* at LPN");
}

using PacketReport = GameStateTest;

TEST_F(PacketReport, TheWholeText) {
    char text[600];
    // The numbers are, in order, the entry, the status, the size and the flags. LB is not passed
    // in; the formatter supplies it.
    FormatPacketError(text, sizeof text, "reading from disk", "TITLE.VGA", 4, 6, 1234, 16, "RP");
    EXPECT_STREQ(text, "Sorry, an error has occured while reading from disk.\n"
                       "Please note the following information:\n"
                       "TITLE.VGA #4 (ERR 6  PS1234  LB4096000  FL16) at RP\n"
                       "Check your configuration.  If this problem persists, please\n"
                       "call Kestrel Systems' service line.  We are sorry for the inconvenience.");
}

// ---- Install disks ----

TEST_F(PacketTest, DiskMarkers) {
    // IsDiskPresent takes a file index, not a disk number: file 1 lies on disk 2 and needs
    // DISK.002, and file 2 on disk 12 needs DISK.012.
    Install({install_record_for_file(0, "FONTS.FNT", 1), install_record_for_file(1, "A.VGA", 2),
             install_record_for_file(2, "B.VGA", 12)});
    EXPECT_EQ(IsDiskPresent(1), 0);
    Put("disk.002", disk_marker_bytes(2)); // any case
    Put("DISK.012", disk_marker_bytes(12));
    EXPECT_EQ(IsDiskPresent(0), 0);
    EXPECT_EQ(IsDiskPresent(1), 1);
    EXPECT_EQ(IsDiskPresent(2), 1);
    bInstalledToDisk = 1;
    // File 0 still has no marker for disk 1; the installed flag alone makes it count as present.
    EXPECT_EQ(IsDiskPresent(0), 1);
    bInstalledToDisk = 0;
    EnsureDiskPresent(1); // present: returns at once
}

// Data copied from a disc are often read-only; the marker and the containers must still open.
TEST_F(PacketDeathTest, ReadOnlyDataOpen) {
    PacketWriter packet;
    packet_add_stored(packet, Text("read only"));
    Put("RO.VGA", Container(packet));
    InstallOne(4, "RO.VGA");
    ASSERT_EQ(chmod((dir_ / "RO.VGA").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir_ / "DISK.001").c_str(), 0444), 0);
    // The child may change to another user, who has to be able to enter the folder and find the
    // files in it. It changes its group first, since it could no longer do so after giving up
    // root. Its exit codes 3 to 6 tell which step failed.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    // Root opens anything for writing, so the check runs as an ordinary user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(3);
            if (FileOpen("RO.VGA") >= 0) std::exit(4); // really read-only now
            if (IsDiskPresent(4) != 1) std::exit(5);
            void* block = GetPacket(4, 0, 0);
            std::exit(block && std::memcmp(block, "read only", 9) == 0 ? 0 : 6);
        },
        testing::ExitedWithCode(0), "");
}

// ---- The stream folder ----

TEST_F(PacketTest, StreamsBesideTheDataFolder) {
    ASSERT_TRUE(WriteFile(dir_ / "SR1/GAMEDAT/INSTALL.DAT", ""));
    ASSERT_TRUE(WriteFile(dir_ / "SR1/STREAMS/MISSION.STR", ""));
    {
        // The inner scope returns to the fixture's folder before the next case changes directory
        // again.
        ScopedChdir in(dir_ / "SR1/GAMEDAT");
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        const char* path = FindStreamsPath();
        ASSERT_NE(path, nullptr);
        // The path is built from the working directory and keeps the "..". The expected text uses
        // getcwd because the temporary folder's own name may be a link to the real path.
        EXPECT_EQ(std::string(path), std::string(cwd) + "/../STREAMS/");
    }
    {
        ScopedChdir in(dir_ / "SR1");
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        const char* path = FindStreamsPath();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), std::string(cwd) + "/STREAMS/");
    }
    // The file serves only to create the folder. With no STREAMS beside or below it, the search
    // has to give null.
    ASSERT_TRUE(WriteFile(dir_ / "ALONE/GAMEDAT/x", ""));
    ScopedChdir in(dir_ / "ALONE/GAMEDAT");
    EXPECT_EQ(FindStreamsPath(), nullptr);
}

} // namespace
