// When the data counts as installed, and the setup log's format.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/install.h"
#include "launcher/launcher.h"
#include "launcher/launcher_log.h"
#include "tests/launcher/launcher_test_support.h"

namespace fs = std::filesystem;

namespace {

// Each case builds a data folder by hand and asks launcher_data_installed about it, so both
// conditions are tested without an install. Twenty files is the least that counts, and nineteen is
// tried beside it.
TEST(DataInstalled, NeedsTwentyFilesInGamedatAndTheCompletionMark) {
    struct Case {
        const char* what;
        const char* folder;
        int files;
        int subfolders;
        bool marker;
        int installed;
    };
    // The third case has 24 entries in the folder but only 19 of them are files. The fourth has
    // far more than enough files and fails for the missing mark alone.
    for (const Case& c : std::vector<Case>{
             {"twenty files", "GAMEDAT", 20, 0, true, 1},
             {"nineteen files", "GAMEDAT", 19, 0, true, 0},
             {"folders don't count", "GAMEDAT", 19, 5, true, 0},
             {"no completion mark: an install that stopped", "GAMEDAT", 124, 0, false, 0},
             {"any case", "gamedat", 20, 0, true, 1},
             {"no GAMEDAT", "OTHER", 20, 0, true, 0},
         }) {
        // A new folder for every case, so no files or marks carry over.
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(launcher_set_folder(tmp.path(), &error));
        std::string gamedat = launcher_paths.data + "/" + c.folder;
        for (int i = 0; i < c.files; ++i)
            WriteFile(gamedat + "/F" + std::to_string(i), "x");
        for (int i = 0; i < c.subfolders; ++i)
            fs::create_directories(gamedat + "/D" + std::to_string(i));
        if (c.marker) WriteFile(launcher_paths.data + "/" + INSTALL_DONE_MARKER, "");
        EXPECT_EQ(launcher_data_installed(), c.installed) << c.what;
    }
}

// Opening keeps what the file already holds, and lines logged while the log is closed are dropped
// without harm; three lines must remain.
TEST(SetupLog, AppendsCrLfLinesCutAtCharacterBoundaries) {
    TempDir tmp;
    std::string path = tmp / "setup.log";
    WriteFile(path, "earlier\r\n");
    launcher_log("dropped: %s", "the log is not open");
    ASSERT_TRUE(launcher_log_open(path.c_str()));
    launcher_log("setup: data in %s", "/x/data/SR1");
    // 1019 letters and two characters of two bytes each make 1023 bytes, which is too long for a
    // line. A cut at 1022 bytes would split the second of them, so the line must end after the
    // first, at 1021 bytes.
    std::string long_line(1019, 'a');
    launcher_log("%s\xc3\xa9\xc3\xa9", long_line.c_str()); // 1021 characters
    launcher_log_close();
    launcher_log("dropped again");
    std::vector<std::string> lines = LogLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_EQ(lines[1], "setup: data in /x/data/SR1");
    EXPECT_EQ(lines[2], long_line + "\xc3\xa9");
}

TEST(LauncherPaths, AreBuiltFromTheFolderAndNeverCut) {
    std::string error;
    // Has to be set before launcher_set_folder, which builds the paths. A relative interpreter is
    // put under the folder, an absolute one, as further down, is taken as it is.
    launcher_ships_interpreter = "bin/python/python3";
    ASSERT_TRUE(launcher_set_folder("/opt/prism", &error));
    EXPECT_EQ(launcher_paths.data, "/opt/prism/data/SR1");
    EXPECT_EQ(launcher_paths.setup_log, "/opt/prism/setup.log");
    EXPECT_EQ(launcher_paths.interpreter, "/opt/prism/bin/python/python3");
    EXPECT_EQ(launcher_paths.ships_script, "/opt/prism/tools/install_ships.py");
    EXPECT_EQ(launcher_paths.ship_model, "/opt/prism/models/type00.srm");
    EXPECT_EQ(launcher_paths.ships_marker, "/opt/prism/models/ships-not-now");
    EXPECT_EQ(launcher_paths.game, "/opt/prism/bin/sr1-prism");
    launcher_ships_interpreter = "/usr/bin/python3";
    ASSERT_TRUE(launcher_set_folder("/opt/prism", &error));
    EXPECT_EQ(launcher_paths.interpreter, "/usr/bin/python3");

    // A folder too long for the paths is refused with an error, and the paths of the last good
    // call stay in force.
    std::string deep = "/" + std::string(4000, 'd');
    EXPECT_EQ(launcher_set_folder(deep, &error), 0);
    EXPECT_NE(error.find("too long"), std::string::npos);
    EXPECT_EQ(launcher_paths.folder, "/opt/prism"); // unchanged
}

TEST(LauncherOptions, ReadsEveryOptionAndNeedsAPathAfterSetupFrom) {
    LauncherOptions o;
    std::string error;
    // The last two arguments are unknown to the parser and must not make it fail.
    const char* all[] = {"prog",         "--setup",      "--no-play",
                         "--setup-from", "/d/disc1.iso", "--ships",
                         "--ships-yes",  "--other",      "x"};
    ASSERT_EQ(launcher_parse_options(9, all, &o, &error), 1);
    EXPECT_TRUE(o.setup && o.no_play && o.setup_from && o.ships && o.ships_yes);
    EXPECT_EQ(o.setup_from_path, "/d/disc1.iso");
    const char* bare[] = {"prog", "--no-play", "--setup-from"};
    EXPECT_EQ(launcher_parse_options(3, bare, &o, &error), 0);
    EXPECT_NE(error.find("--setup-from"), std::string::npos);
    // An empty path counts as no path.
    const char* empty[] = {"prog", "--setup-from", ""};
    EXPECT_EQ(launcher_parse_options(3, empty, &o, &error), 0);
}

} // namespace
