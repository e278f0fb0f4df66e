// The ISO 9660 reader and the copy visitor on small images written record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/install.h"
#include "launcher/iso_reader.h"
#include "launcher/launcher.h"
#include "launcher/launcher_log.h"
#include "platform/byte_order.h"
#include "tests/launcher/launcher_test_support.h"

namespace fs = std::filesystem;

namespace {

// One directory record as a test describes it. Nothing is checked here, so tests can describe
// records that a real tool would never write.
struct Rec {
    std::string name; // as on the disc
    uint32_t sector = 0;
    uint32_t length = 0;
    bool folder = false;
    size_t system_use_bytes = 0; // as Rock Ridge adds
    bool more_sections = false;  // the multi-extent flag
};

// Builds the bytes of one record: 33 fixed bytes, the name, a padding byte if the name's length is
// even, then the system use bytes. "A.VGA;1" has 7 characters and gives 40 bytes; a name of 10
// gives 44. The total is stored in one byte, so it must stay at 255 or less.
std::string Record(const Rec& r) {
    size_t length = 33 + r.name.size() + (r.name.size() % 2 == 0 ? 1 : 0) + r.system_use_bytes;
    // Zero-filled, so the fields not set below, the padding and the system use bytes are all zero.
    std::string b(length, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = uint8_t(length);
    write_le32(p + 2, r.sector);
    write_be32(p + 6, r.sector);
    write_le32(p + 10, r.length);
    write_be32(p + 14, r.length);
    // Bit 1 marks a folder and bit 7 says that another section of the same file follows.
    p[25] = uint8_t((r.folder ? 2 : 0) | (r.more_sections ? 0x80 : 0));
    p[32] = uint8_t(r.name.size());
    std::copy(r.name.begin(), r.name.end(), b.begin() + 33);
    return b;
}

// A directory extent: "." and "..", then the records, none crossing a sector boundary.
std::string Extent(const std::vector<Rec>& records, uint32_t self_sector = 0) {
    // The two special records have one-byte names, 0 and 1. Each takes 34 bytes, so the first
    // record of a test starts at byte 68.
    std::vector<Rec> all = {{std::string(1, '\0'), self_sector, 0, true},
                            {std::string(1, '\1'), 0, 0, true}};
    all.insert(all.end(), records.begin(), records.end());
    std::string extent;
    for (const Rec& r : all) {
        std::string rec = Record(r);
        // At a sector boundary this is a full sector, so no padding is added there. A record that
        // doesn't fit leaves zeros behind it and starts in the next sector.
        size_t room = ISO_SECTOR_BYTES - extent.size() % ISO_SECTOR_BYTES;
        if (rec.size() > room) extent.append(room, '\0');
        extent += rec;
    }
    // Fills the last sector: 108 bytes get 1940 more. The outer remainder makes that 0, not a
    // whole sector, when the extent already ends on a boundary.
    extent.append((ISO_SECTOR_BYTES - extent.size() % ISO_SECTOR_BYTES) % ISO_SECTOR_BYTES, '\0');
    return extent;
}

// Rounds up, so 2049 bytes take 2 sectors.
uint32_t Sectors(const std::string& bytes) {
    return uint32_t((bytes.size() + ISO_SECTOR_BYTES - 1) / ISO_SECTOR_BYTES);
}

// Collects what a walk delivers.
struct Seen {
    std::vector<std::string> names;
    std::vector<IsoEntry> entries;
    // The default never stops the walk.
    size_t stop_after = SIZE_MAX;
};
// The walk goes on as long as this returns nonzero. The entry is stored before the count is
// compared, so stop_after = 1 delivers exactly one. The name is copied, since a view may not
// outlive the call.
int Collect(std::string_view name, const IsoEntry& entry, void* context) {
    Seen* seen = static_cast<Seen*>(context);
    seen->names.emplace_back(name);
    seen->entries.push_back(entry);
    return seen->names.size() < seen->stop_after;
}

Seen Walk(const std::string& extent, int* result = nullptr) {
    Seen seen;
    // An exact-size heap copy, so a read past the extent shows under the address sanitizer.
    std::vector<uint8_t> bytes(extent.begin(), extent.end());
    int r = iso_walk_extent(bytes.data(), bytes.size(), Collect, &seen);
    if (result) *result = r;
    return seen;
}

// A version is cut only if digits follow the semicolon, so "semi;colon.txt" stays whole. A dot at
// the end is dropped if it is the only one: "README." becomes README, but "TWO.DOTS." keeps both.
// A name that is not valid UTF-8 is read as Latin-1, so the byte e9 becomes c3 a9.
TEST(IsoWalk, CleansNamesAsTheImageMeansThemAndSkipsTheSpecialRecords) {
    std::string name63(63, 'N'), name64(64, 'L');
    Seen seen = Walk(Extent({{"ARROW.VGA;1", 30, 513},
                             {"README.;1", 31, 8},
                             {"NOVERSION", 32, 1},
                             {"DOTTED.", 33, 1},
                             {"lower.txt;1", 34, 1},
                             {name63, 35, 1},
                             {name64, 36, 1},
                             {"semi;colon.txt", 37, 1},
                             {"TWO.DOTS.", 38, 1},
                             {"caf\xc3\xa9.txt", 39, 1},
                             {"latin\xe9", 41, 1},
                             {"GAMEDAT", 40, 4096, true}}));
    EXPECT_EQ(seen.names,
              (std::vector<std::string>{"ARROW.VGA", "README", "NOVERSION", "DOTTED", "lower.txt",
                                        name63, name64, "semi;colon.txt", "TWO.DOTS.",
                                        "caf\xc3\xa9.txt", "latin\xc3\xa9", "GAMEDAT"}));
    // Fourteen records are in the extent; the two special ones are not delivered.
    ASSERT_EQ(seen.entries.size(), 12u);
    EXPECT_EQ(seen.entries[0].extent_sector, 30u);
    EXPECT_EQ(seen.entries[0].data_length, 513u);
    EXPECT_EQ(seen.entries[0].is_directory, 0);
    EXPECT_EQ(seen.entries[11].is_directory, 1);
}

// Three records with one name become one entry of 4096 + 2048 + 100 = 6244 bytes. The flag is set
// on all but the last, which ends the file, so NEXT.DAT is an entry of its own. The third section
// does not follow on the second, so each must keep its own sector.
TEST(IsoWalk, ReadsAFileStoredInSeveralSectionsAsOne) {
    Seen seen = Walk(Extent({{"BIG.DAT;1", 30, 4096, false, 0, true},
                             {"BIG.DAT;1", 32, 2048, false, 0, true},
                             {"BIG.DAT;1", 40, 100},
                             {"NEXT.DAT;1", 50, 7}}));
    ASSERT_EQ(seen.names, (std::vector<std::string>{"BIG.DAT", "NEXT.DAT"}));
    const IsoEntry& big = seen.entries[0];
    EXPECT_EQ(iso_entry_size(big), 4096u + 2048u + 100u);
    std::vector<IsoSection> sections = iso_sections(big);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[1].sector, 32u);
    EXPECT_EQ(sections[2].sector, 40u);
    EXPECT_EQ(sections[2].length, 100u);
}

// Whatever the reader can't take as the image means it refuses the folder, naming it.
TEST(IsoParse, RefusesFoldersItCantReadAsMeant) {
    std::string good = Extent({{"A.VGA;1", 30, 1}, {"B.VGA;1", 31, 1}});
    // The two special records take 68 bytes and the first file 40, so B starts at byte 108, the
    // number in the messages below.
    size_t b_at = 34 * 2 + Record({"A.VGA;1"}).size();
    std::string short_record = good;
    // 20 is less than the 33 fixed bytes every record has.
    short_record[b_at] = 20;
    std::string past_end = good.substr(0, b_at + 39); // B needs 40
    std::string overrun = good.substr(0, b_at) + Record({"B"});
    // The last record is 34 bytes long, so this is its byte 32, the name's length. A name of 63
    // bytes can't fit in it, although the record itself still ends within the extent.
    overrun[overrun.size() - 34 + 32] = 63;
    struct Case {
        const char* what;
        std::string extent;
        std::string problem;
    };
    // Names are compared without their version and without regard to case, and the message gives
    // the second one as it is written. A file whose records end, or change name, while its last
    // one still promises a section is refused rather than installed short.
    std::vector<Case> cases = {
        {"a record too short", short_record,
         "image: folder SR1/X has a record too short to read (byte 108)"},
        {"a record past the extent", past_end,
         "image: folder SR1/X has a record that runs past its end (byte 108)"},
        {"a name past its record", overrun,
         "image: folder SR1/X has a name that runs past its record (byte 108)"},
        {"a NUL name in mid-folder", Extent({{"A.VGA;1", 30, 1}, {std::string(1, '\0'), 31, 1}}),
         "image: folder SR1/X has a record named \"\\x00\" after its first two (byte 108)"},
        {"a 0x01 name in mid-folder", Extent({{"A.VGA;1", 30, 1}, {"\1", 31, 1}}),
         "image: folder SR1/X has a record named \"\\x01\" after its first two (byte 108)"},
        {"one name twice", Extent({{"A.VGA;1", 30, 1}, {"A.VGA;1", 31, 1}}),
         "image: folder SR1/X names A.VGA twice"},
        {"the same name in another version", Extent({{"A.VGA;1", 30, 1}, {"A.VGA;2", 31, 1}}),
         "image: folder SR1/X names A.VGA twice"},
        {"the same name in another case", Extent({{"A.VGA;1", 30, 1}, {"a.vga", 31, 1}}),
         "image: folder SR1/X names a.vga twice"},
        {"sections of two names",
         Extent({{"A.VGA;1", 30, 2048, false, 0, true}, {"B.VGA;1", 31, 1}}),
         "image: SR1/X/A.VGA ends before its last section"},
        {"a last section missing", Extent({{"A.VGA;1", 30, 2048, false, 0, true}}),
         "image: SR1/X/A.VGA ends before its last section"},
        {"a folder in sections", Extent({{"D", 30, 2048, true, 0, true}, {"D", 31, 2048, true}}),
         "image: folder SR1/X/D claims to be stored in sections"},
    };
    for (const Case& c : cases) {
        // A copy of exactly the extent's size, so reading past a damaged record is caught under
        // the address sanitizer here too.
        std::vector<uint8_t> bytes(c.extent.begin(), c.extent.end());
        std::vector<IsoRecord> records;
        std::string problem;
        EXPECT_EQ(
            iso_parse_folder(nullptr, bytes.data(), bytes.size(), "SR1/X", &records, &problem), 0)
            << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
}

TEST(IsoWalk, CrossesTheZeroPaddingAtSectorEnds) {
    std::vector<Rec> records;
    // Each record takes 33 + 11 + 70 = 114 bytes, so 17 fit in a sector and zeros fill its end.
    // The 120 records need 8 sectors, and the reader has to jump over the padding 7 times to reach
    // the last.
    for (int i = 0; i < 120; ++i)
        records.push_back(
            {"F" + std::to_string(1000 + i) + ".VGA;1", uint32_t(100 + i), 1, false, 70});
    std::string extent = Extent(records);
    ASSERT_GE(Sectors(extent), 5u);
    Seen seen = Walk(extent);
    ASSERT_EQ(seen.names.size(), 120u);
    EXPECT_EQ(seen.names.front(), "F1000.VGA");
    EXPECT_EQ(seen.names.back(), "F1119.VGA");
    EXPECT_EQ(seen.entries.back().extent_sector, 219u);
}

TEST(IsoWalk, StopsWhenTheVisitorSaysSoAndMatchesNamesIgnoringCase) {
    std::string extent =
        Extent({{"ARROW.VGA;1", 30, 513}, {"Back.WLD;1", 31, 6624}, {"BB.BAT;1", 32, 1169}});
    std::vector<uint8_t> bytes(extent.begin(), extent.end());
    Seen seen;
    seen.stop_after = 1;
    iso_walk_extent(bytes.data(), bytes.size(), Collect, &seen);
    EXPECT_EQ(seen.names.size(), 1u);

    IsoEntry found;
    // iso_match_name is a visitor like Collect; its context holds the name looked for, where to
    // put the entry, and whether it was found.
    IsoMatchContext match{"back.wld", &found, 0};
    iso_walk_extent(bytes.data(), bytes.size(), iso_match_name, &match);
    EXPECT_EQ(match.found, 1);
    EXPECT_EQ(found.extent_sector, 31u);
    // The beginning of a name is not a match.
    IsoMatchContext none{"BACK.WL", &found, 0};
    iso_walk_extent(bytes.data(), bytes.size(), iso_match_name, &none);
    EXPECT_EQ(none.found, 0);
}

TEST(IsoNames, OnlyNamesThatStayOneComponentAreSafe) {
    struct Case {
        std::string name;
        int safe;
    };
    // The NUL case gives its length, since the string would otherwise end at the NUL. Dots are
    // refused only when they are the whole name, and a byte above 0x7F is allowed while the
    // control characters and 0x7F are not.
    for (const Case& c : std::vector<Case>{{"ARROW.VGA", 1},
                                           {"...A", 1},
                                           {"caf\xe9", 1},
                                           {"", 0},
                                           {".", 0},
                                           {"..", 0},
                                           {"A/B", 0},
                                           {"A\\B", 0},
                                           {std::string("A\0B", 3), 0},
                                           {"A\x1f", 0},
                                           {"A\x7f", 0}})
        EXPECT_EQ(iso_name_is_safe(c.name), c.safe) << iso_printable_name(c.name);
    EXPECT_EQ(iso_name_to_utf8("caf\xe9"), "caf\xc3\xa9");
}

TEST(IsoVolume, NeedsAPrimaryDescriptor) {
    // Only what the reader looks at is filled in: the type, the identifier and, from byte 156, the
    // root folder's record. The numbers are written in their little-endian half alone, and the
    // folder flag is not set, yet the root must come out as a folder.
    uint8_t sector[ISO_SECTOR_BYTES] = {};
    sector[0] = 1;
    std::memcpy(sector + 1, "CD001", 5);
    write_le32(sector + 156 + 2, 20);
    write_le32(sector + 156 + 10, 2048);
    IsoEntry root;
    ASSERT_EQ(iso_parse_volume_descriptor(sector, &root), 1);
    EXPECT_EQ(root.extent_sector, 20u);
    EXPECT_EQ(root.data_length, 2048u);
    EXPECT_EQ(root.is_directory, 1);
    sector[0] = 2;
    EXPECT_EQ(iso_parse_volume_descriptor(sector, &root), 0);
    sector[0] = 1;
    // Changes the identifier from CD001 to CD002, with the type right again, so each of the two is
    // shown to matter by itself.
    sector[5] = '2';
    EXPECT_EQ(iso_parse_volume_descriptor(sector, &root), 0);
}

// A sparse image file written record by record, and the launcher's paths in a temporary folder.
class SmallImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        fs::create_directories(tmp / "launcher");
        ASSERT_TRUE(launcher_set_folder(tmp / "launcher", &error)) << error;
        ASSERT_TRUE(launcher_log_open(launcher_paths.setup_log.c_str()));
        image_path = tmp / "small.iso";
        // Creates an empty file for Put to write into. Sectors that are never written stay holes
        // that read as zeros, so a large image takes little room on the disk.
        int fd = open(image_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        close(fd);
        out = tmp / "out";
        fs::create_directories(out);
    }
    void TearDown() override {
        launcher_log_close();
        iso_close(&image);
    }

    // The sector is 64 bits wide before it is multiplied, so offsets beyond 4 GiB don't wrap.
    void Put(uint64_t sector, const std::string& bytes) {
        WriteBytesAt(image_path, sector * ISO_SECTOR_BYTES, bytes);
    }
    // Writes a folder's extent and returns the entry that leads to it, as a parent's record would.
    // The length is that of the padded extent, a whole number of sectors.
    IsoEntry Folder(uint32_t sector, const std::vector<Rec>& records) {
        std::string extent = Extent(records, sector);
        Put(sector, extent);
        return IsoEntry{sector, uint32_t(extent.size()), 1, {}};
    }
    void Open() { ASSERT_TRUE(iso_open(image_path.c_str(), &image)); }

    // Installs `folder` into `out` the way an install does: the tree read and checked whole,
    // then copied; a refusal is logged.
    int Copy(const IsoEntry& folder, int* file_count = nullptr) {
        InstallReader reader;
        reader.image = &image;
        InstallNode tree;
        std::string problem;
        // No test here puts anything at sector 99, so this entry clashes with none of their
        // folders or files.
        if (!install_read_tree(&reader, IsoEntry{99, ISO_SECTOR_BYTES, 1, {}}, folder, &tree,
                               &problem)) {
            // Nothing has been written at this point. file_count is left as it was, so it means
            // something only when the tree was accepted.
            launcher_log("%s", problem.c_str());
            return 0;
        }
        std::vector<uint8_t> buffer(INSTALL_COPY_CHUNK_BYTES);
        InstallJournal journal;
        IsoCopyContext ctx;
        ctx.image = &image;
        ctx.folder_fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ctx.folder = out;
        ctx.journal = &journal;
        ctx.buffer = &buffer;
        // Copies what is in the top folder straight into out, which already exists. The first
        // entry that fails ends the copy, and ctx.ok then gives the result.
        for (const InstallNode& node : tree.children)
            if (!iso_copy_entry(node, &ctx)) break;
        close(ctx.folder_fd);
        if (file_count) *file_count = ctx.file_count;
        return ctx.ok;
    }
    // Closes and reopens the log around the reading, and gives an empty string when nothing was
    // logged.
    std::string LastLogLine() {
        launcher_log_close();
        std::vector<std::string> lines = LogLines(launcher_paths.setup_log);
        launcher_log_open(launcher_paths.setup_log.c_str());
        return lines.empty() ? "" : lines.back();
    }

    TempDir tmp;
    std::string image_path, out;
    IsoImage image;
};

TEST_F(SmallImageTest, ReadsExtentsOnlyOfAllowedLengthsAndInsideTheImage) {
    IsoEntry folder = Folder(20, {{"A.TXT;1", 30, 3}});
    Put(30, "abc");
    Open();
    Seen seen;
    EXPECT_EQ(iso_walk_directory(image, folder, Collect, &seen), 1);
    // In turn: no length at all, one byte over the limit, a start past the end of the image, and a
    // start inside it with an end outside. The image ends 3 bytes into sector 30, so 4096 bytes
    // from there are too many.
    for (IsoEntry bad : {IsoEntry{20, 0, 1, {}}, IsoEntry{20, ISO_MAX_DIRECTORY_BYTES + 1, 1, {}},
                         IsoEntry{1000, 2048, 1, {}}, IsoEntry{30, 4096, 1, {}}})
        EXPECT_EQ(iso_walk_directory(image, bad, Collect, &seen), 0)
            << bad.extent_sector << " " << bad.data_length;
}

// Sector numbers past 2^21 lie beyond 4 GiB: their offsets need 64 bits.
TEST_F(SmallImageTest, SectorsBeyondFourGibibytesAreReadWhereTheyAre) {
    // 0x200000 sectors of 2048 bytes are 2^32 bytes, so an offset kept in 32 bits would wrap to
    // sector 16.
    const uint32_t high = 0x200000 + 16; // 4 GiB + 32 KiB
    std::string data = "far away data";
    IsoEntry folder = Folder(high, {{"FAR.DAT;1", high + 1, uint32_t(data.size())}});
    Put(high + 1, data);
    // Lies where the folder's offset would wrap to, so a reader that lost the high bits would find
    // this text and not the folder.
    Put(16, "wrong place!!");
    Open();
    int files = 0;
    ASSERT_EQ(Copy(folder, &files), 1);
    EXPECT_EQ(files, 1);
    EXPECT_EQ(ReadFile(out + "/FAR.DAT"), data);
}

// Names that leave their folder, loops and data read or copied twice install nothing.
TEST_F(SmallImageTest, TheTreeRefusesNamesThatLeaveItsFolderLoopsAndSharedData) {
    struct Case {
        const char* what;
        std::vector<Rec> records;
        std::string line;
    };
    // A.TXT with 8192 bytes covers sectors 30 to 33, so a file at 33 lies inside it. SELF gets its
    // length in the loop below, because that is the size of the very extent it is written in.
    std::vector<Case> cases = {
        {"parent", {{"..;1", 21, 2048, true}}, "image: refused the name \"..\" in SR1"},
        {"separator", {{"../X.TXT;1", 30, 3}}, "image: refused the name \"../X.TXT\" in SR1"},
        {"itself", {{"SELF", 20, 0, true}}, "image: folder SR1/SELF repeats a folder already read"},
        {"one extent for two files",
         {{"A.TXT;1", 30, 3}, {"B.TXT;1", 30, 3}},
         "image: SR1/B.TXT lies on the data of SR1/A.TXT"},
        {"a file inside another's extent",
         {{"A.TXT;1", 30, 8192}, {"B.TXT;1", 33, 3}},
         "image: SR1/B.TXT lies on the data of SR1/A.TXT"},
        {"a file on a folder",
         {{"A.TXT;1", 20, 3}},
         "image: SR1/A.TXT lies on the data of folder SR1"},
    };
    // Makes the image reach past sector 33, so the long A.TXT lies inside it and is not refused
    // for being cut off.
    Put(40, std::string(1, '\0'));
    Put(30, "abc");
    for (Case& c : cases) {
        for (Rec& r : c.records)
            if (r.name == "SELF") r.length = uint32_t(Extent(c.records, 20).size());
        IsoEntry folder = Folder(20, c.records);
        // The folder at sector 20 is rewritten for each case, so the image is opened afresh after
        // the write.
        iso_close(&image);
        Open();
        EXPECT_EQ(Copy(folder), 0) << c.what;
        EXPECT_EQ(LastLogLine(), c.line) << c.what;
        EXPECT_TRUE(FilesUnder(out).empty()) << c.what;
        // Where "../X.TXT" would land if it were joined to the path of out.
        EXPECT_FALSE(fs::exists(tmp / "X.TXT")) << c.what;
    }
}

TEST_F(SmallImageTest, FoldersNestedMoreThanEightDeepInstallNothing) {
    // SR1/D1/.../D10, each folder holding the next.
    for (uint32_t level = 1; level <= 10; ++level) {
        // D1 lies at sector 101 and D10 at 110. D8 is the deepest folder allowed, so D9 is the one
        // refused and D10 is never reached.
        std::vector<Rec> records;
        if (level < 10)
            records.push_back(
                {"D" + std::to_string(level + 1), 100 + level + 1, ISO_SECTOR_BYTES, true});
        Folder(100 + level, records);
    }
    IsoEntry top = Folder(100, {{"D1", 101, ISO_SECTOR_BYTES, true}});
    Open();
    EXPECT_EQ(Copy(top), 0);
    EXPECT_EQ(LastLogLine(),
              "image: folder SR1/D1/D2/D3/D4/D5/D6/D7/D8/D9 lies more than 8 folders deep");
    EXPECT_TRUE(FilesUnder(out).empty());
    // FilesUnder lists files only, so a folder left behind has to be looked for by name.
    EXPECT_FALSE(fs::exists(out + "/D1"));
}

// Empty files may share a place; they take no sector.
TEST_F(SmallImageTest, EmptyFilesAndFilesInSectionsInstall) {
    IsoEntry folder = Folder(20, {{"E1.TXT;1", 0, 0},
                                  {"E2.TXT;1", 0, 0},
                                  {"BIG.DAT;1", 30, 2048, false, 0, true},
                                  {"BIG.DAT;1", 40, 5}});
    Put(30, std::string(2048, 'a'));
    Put(40, "tail!");
    Open();
    int files = 0;
    ASSERT_EQ(Copy(folder, &files), 1) << LastLogLine();
    // BIG.DAT counts once although it has two records, and the two empty files at sector 0 are not
    // taken as sharing data.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(ReadFile(out + "/E1.TXT"), "");
    EXPECT_EQ(ReadFile(out + "/BIG.DAT"), std::string(2048, 'a') + "tail!");
}

// Folders that declare 16 MiB extents over each other are read once at most: the folder bytes
// read stay within the image's size.
TEST_F(SmallImageTest, FolderReadsStayWithinTheImageSize) {
    std::vector<Rec> records;
    // Forty folders start at sectors 200 to 239 and each claims 16 MiB, so reading them all would
    // take 640 MiB from an image of about 17 MiB.
    for (uint32_t i = 0; i < 40; ++i)
        records.push_back({"D" + std::to_string(10 + i), 200 + i, ISO_MAX_DIRECTORY_BYTES, true});
    IsoEntry folder = Folder(20, records);
    Put(200, Extent({}, 200));
    // 16 MiB are 8192 sectors, so this writes at sector 8456. The last folder's claimed extent
    // ends before 8431, so all of them lie inside the image and none is refused for its length.
    Put(200 + ISO_MAX_DIRECTORY_BYTES / ISO_SECTOR_BYTES + 64, "end");
    Open();
    EXPECT_EQ(Copy(folder), 0);
    EXPECT_EQ(LastLogLine(), "image: folder SR1/D11 repeats a folder already read");
    // D10 may be read, but D11 overlaps it and must be refused before its bytes are read.
    EXPECT_LE(image.read_bytes, image.size_bytes);
}

TEST_F(SmallImageTest, AFileWhereTheTargetHasAFolderCantBeWritten) {
    IsoEntry folder = Folder(20, {{"A.TXT;1", 30, 3}});
    Put(30, "abc");
    // The folder in the file's place is not empty, so it can't simply be removed to make room. The
    // tree itself is accepted, and it is the copy that fails.
    fs::create_directories(out + "/A.TXT/inside");
    Open();
    EXPECT_EQ(Copy(folder), 0);
    EXPECT_EQ(LastLogLine(), "can't write " + out + "/A.TXT");
}

} // namespace
