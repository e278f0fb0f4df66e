// The disc-image installer end to end: images made by xorriso and genisoimage, installed and
// compared byte for byte with an independent extraction; the check's cases; hostile images.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/install.h"
#include "launcher/launcher.h"
#include "launcher/launcher_log.h"
#include "platform/byte_order.h"
#include "tests/launcher/launcher_test_support.h"
#include "tools/writers/sample_data.h"

namespace fs = std::filesystem;

namespace {

const std::string kLongName(70, 'q'); // 70 bytes: kept at ISO level 4

// Every test gets its own temporary folder with a launcher folder inside it. The launcher's paths
// and log are process-wide, so SetUp points them at that folder and each test starts with no data
// installed.
class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        launcher_dir = tmp / "launcher";
        fs::create_directories(launcher_dir);
        std::string error;
        ASSERT_TRUE(launcher_set_folder(launcher_dir, &error)) << error;
        // launcher_set_folder fills in launcher_paths, so the log's path can only be taken after
        // it has succeeded.
        log_path = launcher_paths.setup_log;
        ASSERT_TRUE(launcher_log_open(log_path.c_str()));
    }
    // Runs before the members are destroyed, so the log is closed while the temporary folder still
    // exists.
    void TearDown() override { launcher_log_close(); }

    // The usual layout: the table's files plus an extensionless file (trailing dot on the disc)
    // and a nested folder, none of which the check looks at but all of which are copied.
    DiscLayoutOptions Layout() {
        // These two files come on top of the 124 that the disc check's table asks for, which is
        // where the count of 126 installed files comes from. The empty folder adds nothing to that
        // count.
        DiscLayoutOptions layout;
        layout.extra_files = {{"README", "read me\n"}, {"EXTRA/NOTES/A.TXT", "nested\n"}};
        layout.extra_folders = {"EXTRA/EMPTY"};
        return layout;
    }

    // Returns an empty string when the tool fails. A function that returns a value can't use
    // ASSERT, so the failure is only recorded here and callers that must not go on assert that the
    // result isn't empty. The tree the image is made from stays beside it in "root-" plus the
    // image's name, and tests compare against it.
    std::string Image(const DiscLayoutOptions& layout, const DiscIsoOptions& iso,
                      const std::string& name = "disc1.iso") {
        std::string error;
        std::string image = MakeDiscImage(tmp.path(), name, layout, iso, &error);
        EXPECT_FALSE(image.empty()) << error;
        return image;
    }

    // Closes the log, reads it whole and opens it again. Opening appends, so earlier lines stay
    // and later installs add to them. The result therefore covers the test from its start, and
    // callers look at the last lines or skip those they counted before.
    std::vector<std::string> Log() {
        launcher_log_close();
        std::vector<std::string> lines = LogLines(log_path);
        launcher_log_open(log_path.c_str());
        return lines;
    }

    TempDir tmp;
    std::string launcher_dir;
    std::string log_path;
};

// ---------------------------------------------------------------------------------------------
// The images the tools make, installed and compared with the tool's own extraction.

struct Variant {
    // Also the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    DiscIsoOptions iso;
    bool lower_case = false; // the table's names in lower case (kept by ISO level 4)
};

// GoogleTest finds this by argument-dependent lookup and prints the variant's name in its
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.name;
}

class InstallVariantTest : public InstallTest, public ::testing::WithParamInterface<Variant> {};

// Installs one image and compares the result twice: with what xorriso extracts from the same
// image, and with the tree the image was made from. An error in reading the image can't hide
// behind an error in making it, or the other way round.
TEST_P(InstallVariantTest, InstallsTheWholeTreeByteForByte) {
    const Variant& v = GetParam();
    if (!disc_iso_tool_available(v.iso.tool)) GTEST_SKIP() << "tool missing";
    DiscLayoutOptions layout = Layout();
    // ISO level 4 keeps a 70-byte name as it is, so only that variant carries this extra file, the
    // 127th.
    if (v.iso.iso_level_4) layout.extra_files.push_back({"GAMEDAT/" + kLongName, "long\n"});
    std::string root = tmp / "root-disc1.iso";
    std::string image = Image(layout, v.iso);
    ASSERT_FALSE(image.empty());
    if (v.lower_case) {
        // Rebuild from a lower-case copy of the tree: names that differ from the table only in
        // case match.
        std::string lower = tmp / "lower";
        // The iterator delivers a folder before what it holds, so each target folder exists by the
        // time a file is copied into it.
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            // Only the path below the root is lowered; the temporary folder's own path may hold
            // capitals and must stay as it is.
            std::string rel = fs::relative(e.path(), root).string();
            std::string low = rel;
            // The cast matters for bytes above 0x7F: tolower is undefined for a negative char.
            for (char& c : low)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (e.is_directory())
                fs::create_directories(lower + "/" + low);
            else
                fs::copy_file(e.path(), lower + "/" + low);
        }
        // The lower-case tree takes the place of the first one under the same path, so the
        // comparison with the source further down needs no second case.
        fs::remove_all(root);
        fs::rename(lower, root);
        std::string error;
        fs::remove(image);
        ASSERT_TRUE(disc_build_iso(root, image, v.iso, &error)) << error;
    }

    ASSERT_EQ(install_from_image(image.c_str(), 1), 1);
    std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    // 124 files of the table plus README and A.TXT make 126, and the long name makes 127. The
    // completion marker and the folders are not counted.
    const int files = v.iso.iso_level_4 ? 127 : 126;
    EXPECT_EQ(log.back(), "installed " + std::to_string(files) + " files from " + image + " into " +
                              launcher_paths.data + ": done");
    EXPECT_EQ(launcher_data_installed(), 1);

    // An independent extraction of the game folder.
    std::string extracted = tmp / "extracted";
    std::string output;
    // An assertion rather than an expectation, because without the extracted tree the comparison
    // below would say nothing. The tool's output is shown when it fails.
    ASSERT_EQ(disc_run_tool({"xorriso", "-osirrox", "on", "-indev", image, "-extract",
                             v.lower_case ? "/sr1" : "/SR1", extracted},
                            &output),
              0)
        << output;

    std::string data = launcher_paths.data;
    // The marker is the installer's own file and is in neither of the trees compared below, so it
    // is checked first and then taken away. From here on the data no longer counts as installed.
    ASSERT_TRUE(fs::is_regular_file(data + "/" + INSTALL_DONE_MARKER));
    fs::remove(data + "/" + INSTALL_DONE_MARKER);
    // CompareTrees returns the difference as text; an empty string means the trees match.
    EXPECT_EQ(CompareTrees(data, extracted), "");
    std::string source = root + "/" + (v.lower_case ? "sr1" : "SR1");
    EXPECT_EQ(CompareTrees(data, source), "");
    // An empty folder has no file to show that it was copied, so it is looked for by name. The
    // lower-case variant also shows that the installed names keep the case of the image, not that
    // of the table.
    EXPECT_TRUE(fs::is_directory(data + (v.lower_case ? "/extra/empty" : "/EXTRA/EMPTY")));
}

// The helpers from here to WithLevel4 each change one or two options; one that takes no tool
// leaves the tool at its default.
DiscIsoOptions Iso(DiscIsoTool tool) {
    DiscIsoOptions o;
    o.tool = tool;
    return o;
}
DiscIsoOptions WithVersionsOff() {
    DiscIsoOptions o;
    o.no_versions = true;
    return o;
}
DiscIsoOptions WithJoliet(DiscIsoTool tool) {
    DiscIsoOptions o;
    o.tool = tool;
    o.joliet = true;
    return o;
}
DiscIsoOptions WithRockRidge() {
    DiscIsoOptions o;
    o.rock_ridge = true;
    return o;
}
DiscIsoOptions WithLevel4() {
    DiscIsoOptions o;
    o.iso_level_4 = true;
    return o;
}

// The lambda turns the variant's name into the end of the test's name, as in
// Tools/InstallVariantTest.InstallsTheWholeTreeByteForByte/xorriso; the default would be a bare
// index. Only the level 4 variant sets lower_case.
INSTANTIATE_TEST_SUITE_P(
    Tools, InstallVariantTest,
    ::testing::Values(Variant{"genisoimage", Iso(DISC_ISO_GENISOIMAGE)},
                      Variant{"genisoimage_no_versions", WithVersionsOff()},
                      Variant{"genisoimage_joliet", WithJoliet(DISC_ISO_GENISOIMAGE)},
                      Variant{"genisoimage_rock_ridge", WithRockRidge()},
                      Variant{"genisoimage_level4_lower_case", WithLevel4(), true},
                      Variant{"xorriso", Iso(DISC_ISO_XORRISO)},
                      Variant{"xorriso_joliet", WithJoliet(DISC_ISO_XORRISO)}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ISO 9660 stores such numbers twice, little-endian and then big-endian, in eight bytes. 513
// (0x201) becomes 01 02 00 00 00 00 02 01. Both halves are patched together so that a case changes
// the value and does not also make the halves disagree.
std::string Both32(uint32_t v) {
    std::string s(8, '\0');
    write_le32(reinterpret_cast<uint8_t*>(s.data()), v);
    write_be32(reinterpret_cast<uint8_t*>(s.data()) + 4, v);
    return s;
}

// One image for every case below: each patches a few bytes, checks the install's log lines and
// that nothing was installed, and puts the bytes back.
class ImageCaseTest : public InstallTest {
  protected:
    // Adds the records that the cases patch. A000.VGA is renamed or moved, A001.VGA follows it in
    // the same folder, and LOOP is an empty folder to point elsewhere. ARROW.VGB has the 513 bytes
    // of ARROW.VGA, so once renamed to it, it can't be told apart by size.
    void SetUp() override {
        InstallTest::SetUp();
        DiscLayoutOptions layout = Layout();
        layout.extra_files.push_back({"XTRA/A000.VGA", "a file to rename\n"});
        layout.extra_files.push_back({"XTRA/A001.VGA", "its neighbour\n"});
        layout.extra_files.push_back({"GAMEDAT/ARROW.VGB", std::string(513, 'w')});
        layout.extra_folders.push_back("XTRA/LOOP");
        image = Image(layout, Iso(DISC_ISO_GENISOIMAGE));
        ASSERT_FALSE(image.empty());
    }

    // The bytes replace as many bytes at an offset counted from the start of the image. Nothing is
    // inserted, so all other offsets stay valid.
    struct Patch {
        uint64_t offset;
        std::string bytes;
    };

    // Finds where a directory record starts in the image; the name is given as stored, with its
    // version, and "" is the root folder. The cases add field offsets to the result: 2 for the
    // sector, 10 for the length, 25 for the flags, 32 for the name's length and 33 for the name. A
    // miss is only recorded here, so callers assert that the offset is positive before they cast
    // it to unsigned.
    int64_t Record(const std::string& folder, const std::string& name) {
        int64_t at = FindRecordOffset(image, folder, name);
        EXPECT_GE(at, 0) << folder << " " << name;
        return at;
    }

    // Applies the patches, installs, restores; returns the log lines of that install.
    std::vector<std::string> InstallPatched(const std::vector<Patch>& patches) {
        // The old bytes are read before each write and put back in reverse order. If two patches
        // overlapped, the second would have saved bytes of the first, and only undoing it first
        // brings the original back.
        std::vector<Patch> saved;
        for (const Patch& p : patches) {
            saved.push_back({p.offset, ReadBytesAt(image, p.offset, p.bytes.size())});
            WriteBytesAt(image, p.offset, p.bytes);
        }
        // The line count has to be taken before the install; the lines after it are the ones
        // returned.
        size_t before = Log().size();
        int result = install_from_image(image.c_str(), 1);
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            WriteBytesAt(image, it->offset, it->bytes);
        // Checked after the bytes are back, and without leaving the function, so that one case
        // that goes wrong does not spoil the image for the next.
        EXPECT_EQ(result, 0);
        std::vector<std::string> log = Log();
        return std::vector<std::string>(log.begin() + long(before), log.end());
    }

    // The last line when the check does not recognise the disc. TreeRefused is the last line when
    // the check passed but reading the folders did not, so the two tell which stage stopped the
    // install.
    std::string NotTheDisc() { return image + ": not the Zhorani Chronicle's disc 1"; }
    std::string TreeRefused() {
        return image + ": not installed: its SR1 folder's tree is damaged or unsafe (see the line "
                       "before)";
    }

    std::string image;
};

TEST_F(ImageCaseTest, TheCheckFindsEveryWrongDiscAndInstallsNothing) {
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        std::vector<std::string> lines;
    };
    // Writes size - 1 into the record's length field, where size is the one the table wants: 513
    // becomes 512. The file's data stays untouched.
    auto short_by_one = [&](const std::string& folder, const std::string& name, uint32_t size) {
        return std::vector<Patch>{{uint64_t(Record(folder, name) + 10), Both32(size - 1)}};
    };
    int64_t missing = Record("SR1/GAMEDAT", "SFX20.WAV;1");
    int64_t folder_instead = Record("SR1/GAMEDAT", "TM.DRV;1");
    int64_t sr1 = Record("", "SR1");
    // A missing record gives a negative offset, which would turn into a huge one in the casts
    // below, so the test stops here.
    ASSERT_TRUE(missing > 0 && folder_instead > 0 && sr1 > 0);
    // A wrong file gives two lines, its name and the refusal; a missing SR1 folder or a bad volume
    // descriptor gives the refusal alone. The one-byte patches turn SFX20.WAV into SFX2X.WAV, SR1
    // into SR2 and CD001 into CDX01. Writing 2 into the flags byte marks TM.DRV as a folder, and
    // writing 2 into the first byte of the descriptor changes its type from 1.
    std::vector<Case> cases = {
        {"first row a byte short",
         short_by_one("SR1/GAMEDAT", "ARROW.VGA;1", 513),
         {"image: GAMEDAT/ARROW.VGA missing or another size", NotTheDisc()}},
        {"middle row a byte short",
         short_by_one("SR1/GAMEDAT", "MODULE.001;1", 235164),
         {"image: GAMEDAT/MODULE.001 missing or another size", NotTheDisc()}},
        {"a stream a byte short",
         short_by_one("SR1/STREAMS", "POSFLITE.STR;1", 31591142),
         {"image: STREAMS/POSFLITE.STR missing or another size", NotTheDisc()}},
        {"the program a byte short",
         short_by_one("SR1", "SR1.EXE;1", 518656),
         {"image: SR1.EXE missing or another size", NotTheDisc()}},
        {"a row missing",
         {{uint64_t(missing + 33 + 4), "X"}},
         {"image: GAMEDAT/SFX20.WAV missing or another size", NotTheDisc()}},
        {"a folder in a row's place",
         {{uint64_t(folder_instead + 25), std::string(1, '\2')}},
         {"image: GAMEDAT/TM.DRV missing or another size", NotTheDisc()}},
        {"no SR1 folder", {{uint64_t(sr1 + 33 + 2), "2"}}, {NotTheDisc()}},
        {"volume descriptor of another type",
         {{ISO_VOLUME_DESCRIPTOR_OFFSET, std::string(1, '\2')}},
         {NotTheDisc()}},
        {"volume descriptor without CD001",
         {{ISO_VOLUME_DESCRIPTOR_OFFSET + 3, "X"}},
         {NotTheDisc()}},
    };
    for (const Case& c : cases) {
        // The whole list is compared, so a line too many fails as well as a line missing.
        EXPECT_EQ(InstallPatched(c.patches), c.lines) << c.what;
        // The data folder must not even have been created: the check comes before anything is
        // written.
        EXPECT_FALSE(fs::exists(launcher_paths.data)) << c.what;
    }
    // The untouched image still installs: every patch was put back.
    EXPECT_EQ(install_from_image(image.c_str(), 1), 1);
}

// Every patch here leaves the table's files in place, so the check passes and it is the reading of
// the whole tree that has to refuse. Each case expects one line with the reason, then TreeRefused.
TEST_F(ImageCaseTest, HostileImagesInstallNothing) {
    int64_t file = Record("SR1/XTRA", "A000.VGA;1");
    int64_t loop = Record("SR1/XTRA", "LOOP");
    IsoEntry sr1, xtra, root;
    ASSERT_TRUE(FindImageEntry(image, "SR1", &sr1) && FindImageEntry(image, "SR1/XTRA", &xtra) &&
                FindImageEntry(image, "", &root));
    int64_t arrow_b = Record("SR1/GAMEDAT", "ARROW.VGB;1");
    IsoEntry mission;
    ASSERT_TRUE(FindImageEntry(image, "SR1/STREAMS/MISSION.STR", &mission));
    ASSERT_TRUE(file > 0 && loop > 0 && arrow_b > 0);
    // The first byte of a record is its length. The name starts at byte 33, so a name of
    // record_length - 32 bytes runs exactly one byte past the record.
    uint8_t record_length = uint8_t(ReadBytesAt(image, uint64_t(file), 1)[0]);
    // The record keeps its length, so a new name must not be longer than the 10 bytes of
    // "A000.VGA;1". The names below have 10 or fewer.
    auto rename = [&](const std::string& name) {
        // Same record, new name and name length.
        return std::vector<Patch>{{uint64_t(file + 32), std::string(1, char(name.size())) + name}};
    };
    // Gives LOOP the sector and length of another folder, so a reader that followed it would read
    // that folder again, and for a parent would never come to an end.
    auto point_loop_at = [&](const IsoEntry& target) {
        return std::vector<Patch>{{uint64_t(loop + 2), Both32(target.extent_sector)},
                                  {uint64_t(loop + 10), Both32(target.data_length)}};
    };
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        std::string line;
    };
    // The split literals keep the "0" of "0.VGA" out of the escape before it. The NUL name is cut
    // to 8 bytes and ends in a bare ";", which is no version and so stays in the message, while
    // ";1" is cut to nothing. Sector 0x7FFFFFF0 lies near 4 TiB, far past the end. The byte in the
    // message about a name past its record counts from the start of the folder, so the folder's
    // offset is subtracted.
    std::vector<Case> cases = {
        {"a separator", rename("../0.VGA;1"), "image: refused the name \"../0.VGA\" in SR1/XTRA"},
        {"a backslash", rename("..\\0.VGA;1"), "image: refused the name \"..\\0.VGA\" in SR1/XTRA"},
        {"two dots and a version", rename("..;1"), "image: refused the name \"..\" in SR1/XTRA"},
        {"two dots", rename(".."), "image: refused the name \"..\" in SR1/XTRA"},
        {"only a version", rename(";1"), "image: refused the name \"\" in SR1/XTRA"},
        {"a control character",
         rename(std::string("A\x01"
                            "0.VGA;1")),
         "image: refused the name \"A\\x010.VGA\" in SR1/XTRA"},
        {"a NUL",
         rename(std::string("A\0"
                            "0.VGA;1",
                            8)),
         "image: refused the name \"A\\x000.VGA;\" in SR1/XTRA"},
        {"a name past its record",
         {{uint64_t(file + 32), std::string(1, char(record_length - 32))}},
         "image: folder SR1/XTRA has a name that runs past its record (byte " +
             std::to_string(uint64_t(file) - iso_extent_offset(xtra)) + ")"},
        {"a folder that is the game folder", point_loop_at(sr1),
         "image: folder SR1/XTRA/LOOP repeats a folder already read"},
        {"a folder that is its parent", point_loop_at(xtra),
         "image: folder SR1/XTRA/LOOP repeats a folder already read"},
        {"a folder that is the root", point_loop_at(root),
         "image: folder SR1/XTRA/LOOP repeats a folder already read"},
        {"a file past the end of the image",
         {{uint64_t(file + 2), Both32(0x7FFFFFF0)}},
         "image: SR1/XTRA/A000.VGA lies past the end of the image (is it cut short?)"},
        {"a second record of a checked name",
         {{uint64_t(arrow_b + 33), "ARROW.VGA;2"}},
         "image: folder SR1/GAMEDAT names ARROW.VGA twice"},
        {"a second record of a checked name and version",
         {{uint64_t(arrow_b + 33), "ARROW.VGA;1"}},
         "image: folder SR1/GAMEDAT names ARROW.VGA twice"},
        {"a file on a stream's data",
         {{uint64_t(file + 2), Both32(mission.extent_sector)},
          {uint64_t(file + 10), Both32(mission.data_length)}},
         "image: SR1/XTRA/A000.VGA lies on the data of SR1/STREAMS/MISSION.STR"},
        {"a folder of 16 MiB over the files' data",
         {{uint64_t(loop + 10), Both32(ISO_MAX_DIRECTORY_BYTES)}},
         "image: folder SR1/XTRA/LOOP lies on the data of SR1/*"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = InstallPatched(c.patches);
        // Which file the enlarged folder meets first depends on how the tool laid out the image,
        // so that case ends in "*" and only the text before it is compared. On a match the real
        // line is replaced by the pattern, and the comparison below then works for all cases. The
        // size test keeps lines[0] from being read when nothing was logged.
        if (c.line.ends_with("*") && lines.size() == 2 &&
            lines[0].rfind(c.line.substr(0, c.line.size() - 1), 0) == 0)
            lines[0] = c.line;
        EXPECT_EQ(lines, (std::vector<std::string>{c.line, TreeRefused()})) << c.what;
        EXPECT_FALSE(fs::exists(launcher_paths.data)) << c.what;
    }
    // launcher_paths.data is the SR1 folder inside data, so its absence alone does not show that a
    // "../" name wrote nothing higher up.
    EXPECT_FALSE(fs::exists(tmp / "0.VGA"));
    EXPECT_FALSE(fs::exists(launcher_dir + "/data/0.VGA"));
}

// The records of the table's files are still readable and give the right sizes, so the check
// passes although 3 MiB of the image are gone. The tree reader finds the cut by comparing where
// each file's data ends with the size of the image.
TEST_F(ImageCaseTest, ACutShortImageInstallsNothing) {
    uint64_t size = fs::file_size(image);
    fs::resize_file(image, size - 3 * 1048576);
    EXPECT_EQ(install_from_image(image.c_str(), 1), 0);
    std::vector<std::string> log = Log();
    // Guards the index two lines back; here and below the reason stands in the line before the
    // last.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "image: SR1/EXTRA/NOTES/A.TXT lies past the end of the image (is it cut short?)");
    EXPECT_EQ(log.back(), TreeRefused());
    EXPECT_FALSE(fs::exists(launcher_paths.data));
}

TEST_F(ImageCaseTest, ImagesThatCantBeOpenedInstallNothing) {
    std::string nowhere = tmp / "no-such.iso";
    EXPECT_EQ(install_from_image(nowhere.c_str(), 1), 0);
    // A folder is there to be found, unlike the first path, so its line also says why it can't be
    // used.
    EXPECT_EQ(install_from_image(tmp.path().c_str(), 1), 0); // a folder
    std::vector<std::string> log = Log();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"can't open " + nowhere,
                                        "can't open " + tmp.path() +
                                            " (it is not a file or a disc device)"}));
    EXPECT_FALSE(fs::exists(launcher_paths.data));
}

// The second install must replace what it finds instead of writing through it: files that can't be
// opened for writing, a link in a file's place and a link in a folder's place.
TEST_F(ImageCaseTest, ASecondInstallOverwritesReadOnlyFilesAndPlantedLinks) {
    ASSERT_EQ(install_from_image(image.c_str(), 1), 1);
    const std::string data = launcher_paths.data;
    // A read-only file with other content, a link to a file outside, and a folder replaced by a
    // link to a folder outside.
    WriteFile(data + "/GAMEDAT/BB.BAT", "changed");
    // Comes after the change to BB.BAT, which could not be written once it is read-only. The
    // marker is made read-only too.
    for (const std::string& f : FilesUnder(data))
        chmod((data + "/" + f).c_str(), 0444);
    std::string outside_file = tmp / "outside.txt", outside_dir = tmp / "outside";
    WriteFile(outside_file, "keep me");
    fs::create_directories(outside_dir);
    // Removing a read-only file needs write permission on its folder only, so this works after the
    // chmod.
    fs::remove(data + "/GAMEDAT/ARROW.VGA");
    fs::create_symlink(outside_file, data + "/GAMEDAT/ARROW.VGA");
    fs::remove_all(data + "/STREAMS");
    fs::create_directory_symlink(outside_dir, data + "/STREAMS");

    ASSERT_EQ(install_from_image(image.c_str(), 1), 1);
    // Had the copy followed the links, this text would be overwritten and the folder outside would
    // hold the streams.
    EXPECT_EQ(ReadFile(outside_file), "keep me");
    EXPECT_TRUE(FilesUnder(outside_dir).empty());
    EXPECT_FALSE(fs::is_symlink(data + "/GAMEDAT/ARROW.VGA"));
    EXPECT_FALSE(fs::is_symlink(data + "/STREAMS"));
    // The keyword is needed because a function has the same name as the struct.
    struct stat st;
    ASSERT_EQ(stat((data + "/GAMEDAT/BB.BAT").c_str(), &st), 0);
    // The file was left at 0444, so 0644 shows that the install set the mode afresh. The mask
    // drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The source tree has no marker, so it goes before the trees are compared.
    fs::remove(data + "/" + INSTALL_DONE_MARKER);
    EXPECT_EQ(CompareTrees(data, tmp / "root-disc1.iso/SR1"), "");
}

// A copy that fails part way (here the file-size limit makes a write fail with EFBIG) leaves
// nothing it wrote behind, and the data never counts as installed.
TEST_F(ImageCaseTest, AFailedCopyTakesBackWhatItWrote) {
    ASSERT_EQ(install_from_image(image.c_str(), 1), 1);
    ASSERT_EQ(launcher_data_installed(), 1);
    const std::string data = launcher_paths.data;

    // Runs an install during which no file can grow past the limit. The limit holds for the whole
    // process, the test's own files included, so it is put back before anything is checked.
    auto install_with_size_limit = [&](rlim_t limit_bytes) {
        struct sigaction ignore {
        }, old{};
        // The default action of SIGXFSZ ends the process; with the signal ignored, write returns
        // EFBIG and the installer has to deal with it.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered. An ordinary process may raise that again up to the hard
        // limit, but could not raise a lowered hard limit.
        small.rlim_cur = limit_bytes;
        setrlimit(RLIMIT_FSIZE, &small);
        int result = install_from_image(image.c_str(), 1);
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);
        return result;
    };
    // Over the earlier install: the marker goes first, the new files are taken back.
    EXPECT_EQ(install_with_size_limit(40 * 1048576), 0);
    std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 2u);
    // The limit is for each file, not for their sum. 40 MiB is 41943040 bytes, which MISSION.STR
    // exceeds; POSFLITE.STR with its 31591142 bytes would have fitted, so the copy stops at this
    // file.
    EXPECT_EQ(log[log.size() - 2], "copy failed at " + data + "/STREAMS/MISSION.STR");
    // Only the start and the end of the line are compared, because a count and paths stand between
    // them.
    EXPECT_TRUE(log.back().rfind("installed ", 0) == 0 && log.back().ends_with(": FAILED"))
        << log.back();
    // The marker of the earlier install is gone, so the rest of its files can't pass for a
    // complete set. Files already replaced when the copy failed are removed too, and their earlier
    // content does not come back.
    EXPECT_EQ(launcher_data_installed(), 0);
    // Left: only the earlier install's files that the copy never reached.
    EXPECT_EQ(FilesUnder(data),
              (std::vector<std::string>{"STREAMS/POSFLITE.STR", "STREAMS/PREFLITE.STR",
                                        "XTRA/A000.VGA", "XTRA/A001.VGA"}));

    // Into a fresh folder: the folders it made go too.
    fs::remove_all(launcher_dir + "/data");
    EXPECT_EQ(install_with_size_limit(40 * 1048576), 0);
    // The parent folder data is checked, not only SR1 inside it, as the install had to make both.
    EXPECT_FALSE(fs::exists(launcher_dir + "/data"));
}

} // namespace

namespace {

// The sample data set, laid out as disc 1, installs with its own bytes in place.
TEST_F(InstallTest, TheSampleDataSetInstallsFromItsDiscImage) {
    // Uses the plain fixture, as the sample set brings a whole disc folder of its own: composed in
    // memory, written out as the root folder, then made into an image with the default options.
    std::string root = tmp / "sample-root", error;
    SampleData set;
    ASSERT_TRUE(sample_compose(set, &error)) << error;
    ASSERT_TRUE(disc_write_sample_folder(set, root, &error)) << error;
    std::string image = tmp / "sample.iso";
    ASSERT_TRUE(disc_build_iso(root, image, {}, &error)) << error;
    ASSERT_EQ(install_from_image(image.c_str(), 1), 1);
    for (const auto& [path, bytes] : set.files) {
        std::string installed = ReadFile(launcher_paths.data + "/" + path);
        // An installed file may be longer than the bytes the set gives for it, so only that many
        // are compared. The size is asserted first, so a shorter file is reported as such.
        ASSERT_GE(installed.size(), bytes.size()) << path;
        EXPECT_EQ(installed.compare(0, bytes.size(), std::string(bytes.begin(), bytes.end())), 0)
            << path;
    }
    EXPECT_EQ(launcher_data_installed(), 1);
}

} // namespace

namespace {

// Records patched so that A000.VGA is stored in two sections: its own data, then A001.VGA's.
TEST_F(ImageCaseTest, AFileInSeveralSectionsInstallsWhole) {
    // The two records stand next to each other in the folder, which is what lets the second become
    // the continuation of the first.
    int64_t first = Record("SR1/XTRA", "A000.VGA;1");
    int64_t second = Record("SR1/XTRA", "A001.VGA;1");
    ASSERT_TRUE(first > 0 && second > 0);
    // The flag for "more sections follow" is added to the flags already there. The last section
    // must not have it, so the second record's flags stay as they are.
    uint8_t flags = uint8_t(ReadBytesAt(image, uint64_t(first + 25), 1)[0]);
    WriteBytesAt(image, uint64_t(first + 25), std::string(1, char(flags | 0x80)));
    // The new name is as long as the old one, so the name's length byte still holds. The image
    // belongs to this test alone and is not restored.
    WriteBytesAt(image, uint64_t(second + 33), "A000.VGA;1");
    ASSERT_EQ(install_from_image(image.c_str(), 1), 1) << Log().back();
    // The 17 bytes of the first section are followed directly by the 14 of the second. The
    // sections are joined by their data lengths, without the rest of the sector between them.
    EXPECT_EQ(ReadFile(launcher_paths.data + "/XTRA/A000.VGA"),
              "a file to rename\nits neighbour\n");
    EXPECT_FALSE(fs::exists(launcher_paths.data + "/XTRA/A001.VGA"));
}

// A link where the data folder or its parent should be is refused, never followed.
TEST_F(ImageCaseTest, ALinkAtTheDataFolderIsNotFollowed) {
    struct Case {
        const char* what;
        std::string link;
    };
    // The link stands once at the data folder itself and once at its parent, where the last part
    // of the path would look like an ordinary folder.
    for (const Case& c : std::vector<Case>{{"data/SR1", launcher_dir + "/data/SR1"},
                                           {"data", launcher_dir + "/data"}}) {
        // Removes the link of the previous round and not what it points to, which is why the
        // target is cleared for itself below.
        fs::remove_all(launcher_dir + "/data");
        std::string elsewhere = tmp / "elsewhere";
        fs::remove_all(elsewhere);
        // The target exists in both cases, so an install that followed the link would succeed and
        // this test would notice.
        fs::create_directories(elsewhere + "/SR1");
        fs::create_directories(fs::path(c.link).parent_path());
        // The comparison goes through std::string because two const char pointers would be
        // compared by address. Either way data/SR1 ends up leading to elsewhere/SR1.
        fs::create_directory_symlink(c.what == std::string("data") ? elsewhere : elsewhere + "/SR1",
                                     c.link);
        EXPECT_EQ(install_from_image(image.c_str(), 1), 0) << c.what;
        std::vector<std::string> log = Log();
        ASSERT_GE(log.size(), 2u);
        // The line names the data folder and, in brackets, the part of its path that is the link.
        EXPECT_EQ(log[log.size() - 2], "can't write " + launcher_paths.data + " (" + c.link +
                                           " is a link or a file, not a folder)")
            << c.what;
        EXPECT_TRUE(FilesUnder(elsewhere).empty()) << c.what;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
    }
}

// Names that the primary tree can't hold, as each tool writes them: Rock Ridge names (with
// folders moved to keep the tree shallow), Joliet names and ISO level 4 names.
TEST_F(InstallTest, NamesAndFoldersInstallAsTheImageMeansThem) {
    // The long name has 74 characters with its extension, more than the 64 of a Joliet name. The
    // deep path has eight folders below SR1, the most the installer accepts and more than a plain
    // ISO 9660 tree allows.
    const std::string semi = "NAMES/semi;colon.txt", utf8 = "NAMES/caf\xc3\xa9.txt",
                      longer = "NAMES/" + std::string(70, 'q') + ".txt",
                      deep = "D1/D2/D3/D4/D5/D6/D7/D8/deep.txt";
    DiscIsoOptions rr, level4, joliet;
    rr.rock_ridge = true;
    level4.iso_level_4 = true;
    joliet.joliet = true;
    struct Case {
        const char* what;
        DiscIsoOptions iso;
        std::vector<std::string> files;     // written into the tree
        std::vector<std::string> installed; // what they become
    };
    // files and installed go together by index. They differ only for Joliet, which has no
    // semicolon in names, so the tool writes an underscore. A case leaves out what its format
    // can't hold.
    std::vector<Case> cases = {
        {"rock ridge", rr, {semi, utf8, longer, deep}, {semi, utf8, longer, deep}},
        {"xorriso", Iso(DISC_ISO_XORRISO), {semi, utf8, longer, deep}, {semi, utf8, longer, deep}},
        {"level 4", level4, {semi, utf8, longer}, {semi, utf8, longer}},
        {"joliet", joliet, {semi, utf8}, {"NAMES/semi_colon.txt", utf8}},
    };
    for (const Case& c : cases) {
        DiscLayoutOptions layout;
        for (const std::string& f : c.files)
            layout.extra_files.push_back({f, "content of " + f + "\n"});
        std::string image = Image(layout, c.iso, std::string("names-") + c.what + ".iso");
        // Clears the previous case's files, which would otherwise add to the count below.
        fs::remove_all(launcher_dir + "/data");
        ASSERT_EQ(install_from_image(image.c_str(), 1), 1) << c.what << ": " << Log().back();
        std::vector<std::string> files = FilesUnder(launcher_paths.data);
        // 125 is the table's 124 files plus the completion marker; this layout has no README or
        // A.TXT.
        EXPECT_EQ(files.size(), 125 + c.installed.size()) << c.what;
        // The content was made from the name in files, so it also shows that a changed name got
        // the right file's data.
        for (size_t i = 0; i < c.installed.size(); ++i)
            EXPECT_EQ(ReadFile(launcher_paths.data + "/" + c.installed[i]),
                      "content of " + c.files[i] + "\n")
                << c.what << ": " << c.installed[i];
    }
}

} // namespace
