// The HD asset folders' search order and the cue files, over folders laid out here as a pack
// beside the program would be.
#include "render/hd_assets.h"
#include "render/render_services.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// <tmp>/pack/bin/ is the program's folder; the pack's folders lie beside it.
class HdAssets : public testing::Test {
  protected:
    // Takes the variable away for the test, so that a setting on the developer's machine cannot
    // steer the search.
    void SetUp() override {
        const char* old = std::getenv("SR1_PRISM_CUTSCENES");
        // Kept apart from the value, because a variable that is set but empty must be restored as
        // such and not removed.
        had_environment_ = old != nullptr;
        // Copied at once: the pointer from getenv may no longer hold after the environment is
        // changed.
        if (old) old_environment_ = old;
        unsetenv("SR1_PRISM_CUTSCENES");
        UseRoot(dir_.path());
    }
    // Points the asset code at a new tree. The base folder ends in a slash, since file and folder
    // names are appended to it directly.
    void UseRoot(const std::string& root) {
        root_ = root;
        base_ = root + "/pack/bin/";
        hd_assets_set_folders(base_.c_str(), (root + "/developer").c_str());
    }
    void TearDown() override {
        // The folders and the remembered misses live in the asset code, not in the fixture, so
        // they would carry over into the next test.
        hd_assets_reset_state();
        if (had_environment_)
            setenv("SR1_PRISM_CUTSCENES", old_environment_.c_str(), 1);
        else
            unsetenv("SR1_PRISM_CUTSCENES");
    }
    // The folder of each search entry.
    std::string Folder(int entry) const {
        // The numbers are the order of the search and also the bit positions in the holds field of
        // the test below.
        switch (entry) {
        case 0:
            return root_ + "/environment";
        case 1:
            return base_ + "../cutscenes";
        case 2:
            return root_ + "/developer";
        default:
            return base_ + "cutscenes";
        }
    }
    std::string Find(const char* file) {
        // Starts with text in the buffer, so a miss that fails to empty it shows as "none:stale"
        // instead of "none:".
        char path[1024] = "stale";
        return cutscene_find_asset(file, path, sizeof path) ? path : std::string("none:") + path;
    }
    TempDir dir_;
    std::string root_, base_;
    bool had_environment_ = false;
    std::string old_environment_;
};

// Puts the same file name in a chosen set of folders and checks which copy is found. The developer
// folder counts only while no pack is installed, and the pack's own folders are searched either
// way.
TEST_F(HdAssets, SearchOrderTakesTheFirstFolderThatHoldsTheFile) {
    struct Case {
        const char* what;
        int holds;        // bit per search entry: environment, ../cutscenes, developer, cutscenes
        bool environment; // SR1_PRISM_CUTSCENES names its folder (else it is set but empty)
        bool installed;   // a pack lies beside the program
        int expected;     // the entry found; -1 none
    } const cases[] = {
        {"the environment folder wins", 0xf, true, false, 0},
        {"an empty variable is skipped", 0xf, false, false, 1},
        {"beside the program next", 0xe, true, false, 1},
        {"the developer folder without a pack", 0xc, true, false, 2},
        {"never the developer folder with a pack", 0xc, true, true, 3},
        {"the pack's own folder last", 0x8, true, true, 3},
        {"nothing but the developer folder, with a pack", 0x4, true, true, -1},
        {"nowhere", 0x0, true, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case keeps the files of one out of the next. Setting the folders
        // also drops the kept answer on whether a pack is installed.
        TempDir fresh;
        UseRoot(fresh.path());
        for (int entry = 0; entry < 4; ++entry)
            if (c.holds & (1 << entry)) {
                // Each copy holds its entry number as its text, so the content tells which folder
                // won. With holds 0xc and a pack, entries 2 and 3 both have the file and "3" is
                // expected.
                ASSERT_TRUE(WriteFile(Folder(entry) + "/launch.mp4", std::to_string(entry)));
            }
        if (c.installed) {
            // This marker file is what makes a pack count as installed; the movie alone does not.
            ASSERT_TRUE(WriteFile(base_ + "../models/nozzles.txt", "n"));
        }
        // Set in either case: to a folder, which need not hold the file, or to an empty string,
        // which must not be searched as a path.
        setenv("SR1_PRISM_CUTSCENES", c.environment ? Folder(0).c_str() : "", 1);
        EXPECT_EQ(hd_assets_installed(), c.installed ? 1 : 0);
        const std::string found = Find("launch.mp4");
        if (c.expected < 0)
            EXPECT_EQ(found, "none:");
        else
            EXPECT_EQ(ReadFile(found), std::to_string(c.expected)) << found;
    }
}

// Walks through turning the memory on, off and on again. The variable moves the first search
// folder between a, b and c, which changes the path that a miss is filed under.
TEST_F(HdAssets, MissesAreRememberedOnlyWhileAskedAndByTheirPath) {
    const std::string root = root_;
    setenv("SR1_PRISM_CUTSCENES", (root + "/a").c_str(), 1);
    // Not remembering: a file that comes is found at once.
    EXPECT_EQ(Find("line.wav"), "none:");
    ASSERT_TRUE(WriteFile(root + "/a/line.wav", "a"));
    EXPECT_EQ(ReadFile(Find("line.wav")), "a");

    hd_assets_remember_misses(1);
    // This search files the miss. The file written next stays hidden while the memory is on.
    EXPECT_EQ(Find("late.wav"), "none:");
    ASSERT_TRUE(WriteFile(root + "/a/late.wav", "a"));
    EXPECT_EQ(Find("late.wav"), "none:");
    // A folder that changes is a new path: a miss elsewhere does not hide a file there.
    ASSERT_TRUE(WriteFile(root + "/b/late.wav", "b"));
    // The name is the same but the path is new, so the miss under a does not count here.
    setenv("SR1_PRISM_CUTSCENES", (root + "/b").c_str(), 1);
    EXPECT_EQ(ReadFile(Find("late.wav")), "b");
    // Found files are not remembered: one that goes is not found.
    ASSERT_EQ(std::remove((root + "/b/late.wav").c_str()), 0);
    EXPECT_EQ(Find("late.wav"), "none:");

    hd_assets_remember_misses(0);
    // Back to the folder whose miss was filed earlier; with the memory off, the file there is
    // found.
    setenv("SR1_PRISM_CUTSCENES", (root + "/a").c_str(), 1);
    EXPECT_EQ(ReadFile(Find("late.wav")), "a");
    // Turned on again, nothing of before is remembered.
    hd_assets_remember_misses(1);
    setenv("SR1_PRISM_CUTSCENES", (root + "/c").c_str(), 1);
    EXPECT_EQ(Find("late.wav"), "none:");
    ASSERT_TRUE(WriteFile(root + "/c/late.wav", "c"));
    // Asking again while the memory is already on also empties it. Without that, the miss filed
    // two lines above would still hide c's file.
    hd_assets_remember_misses(1);
    EXPECT_EQ(ReadFile(Find("late.wav")), "c");
}

TEST_F(HdAssets, PathsThatDoNotFitOrAreNotFilesAreNotFound) {
    ASSERT_TRUE(WriteFile(Folder(3) + "/launch.mp4", "x"));
    // Too short for any path in this tree, though the file itself exists in the last folder
    // searched.
    char small[8] = "stale";
    EXPECT_EQ(cutscene_find_asset("launch.mp4", small, sizeof small), 0);
    // The buffer is emptied, so a caller that ignores the result does not open a path cut short.
    EXPECT_STREQ(small, "");
    // A folder in the file's place does not open.
    ASSERT_TRUE(WriteFile(Folder(1) + "/folder.mp4/inside", "x"));
    EXPECT_EQ(Find("folder.mp4"), "none:");
}

// The name is limited before ".mp4" is added, so the extension survives however long the name is.
TEST_F(HdAssets, MoviesAreTheNameCutTo251CharactersWithMp4) {
    ASSERT_TRUE(WriteFile(Folder(3) + "/launch.mp4", "m"));
    // 251 characters and the 4 of ".mp4" make 255, the usual limit for a file name.
    const std::string longest(251, 'a'); // with ".mp4", the longest file name there is
    ASSERT_TRUE(WriteFile(Folder(3) + "/" + longest + ".mp4", "long"));
    // A decoy: cutting the finished name, extension and all, at 255 characters would give exactly
    // this file, and its text "cut" would give that away.
    ASSERT_TRUE(WriteFile(Folder(3) + "/" + longest + "b.mp", "cut"));
    char path[1024] = "stale";
    ASSERT_EQ(cutscene_find_mp4("launch", path, sizeof path), 1);
    EXPECT_EQ(ReadFile(path), "m");
    ASSERT_EQ(cutscene_find_mp4(longest.c_str(), path, sizeof path), 1);
    EXPECT_EQ(ReadFile(path), "long");
    // A longer name is cut, never its extension.
    for (const std::string& name : {longest + "b", longest + std::string(100, 'c')}) {
        ASSERT_EQ(cutscene_find_mp4(name.c_str(), path, sizeof path), 1);
        EXPECT_EQ(ReadFile(path), "long");
    }
    EXPECT_EQ(cutscene_find_mp4("landing", path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    // An empty name is simply not found; it does not turn into a search for a file called ".mp4".
    EXPECT_EQ(cutscene_find_mp4("", path, sizeof path), 0);
}

// Either marker file is enough, one from the models and one from the cutscenes, so each is tried
// alone in a tree of its own.
TEST_F(HdAssets, InstalledIsFoundOutOnceAndKept) {
    for (const char* marker : {"../models/nozzles.txt", "../cutscenes/room-bar.txt"}) {
        SCOPED_TRACE(marker);
        TempDir fresh;
        const std::string base = fresh / "bin/";
        // There is no developer folder here, which null stands for.
        hd_assets_set_folders(base.c_str(), nullptr);
        EXPECT_EQ(hd_assets_installed(), 0);
        ASSERT_TRUE(WriteFile(base + marker, "x"));
        EXPECT_EQ(hd_assets_installed(), 0); // kept from the first answer
        // Setting the folders drops the kept answer, even when they are the same ones as before.
        hd_assets_set_folders(base.c_str(), nullptr);
        EXPECT_EQ(hd_assets_installed(), 1);
    }
    hd_assets_set_folders("", nullptr); // SDL gave no base folder
    EXPECT_EQ(hd_assets_installed(), 0);
}

// Names read from cue files or the text index stay inside the asset folders.
TEST_F(HdAssets, NamesThatCouldLeaveTheFoldersAreRefused) {
    // Subfolders and single dots within a name are allowed, so these two must still be found.
    ASSERT_TRUE(WriteFile(Folder(3) + "/voices/line1.wav", "x"));
    ASSERT_TRUE(WriteFile(Folder(3) + "/a.b.wav", "x"));
    // This file lies one level above the pack's own cutscenes folder, where "../secret.wav" would
    // lead. It exists, so a miss must come from the name being refused.
    ASSERT_TRUE(WriteFile(base_ + "secret.wav", "x"));
    for (const char* name : {"voices/line1.wav", "a.b.wav"}) {
        char path[1024];
        EXPECT_EQ(cutscene_find_named_asset(name, path, sizeof path), 1) << name;
    }
    // Parent steps at the start or in the middle, absolute paths, backslashes and drive letters:
    // the Windows forms are refused on every platform.
    for (const char* name : {"../secret.wav", "voices/../../secret.wav", "..", "/etc/passwd",
                             "\\secret.wav", "c:secret.wav", "C:\\secret.wav"}) {
        SCOPED_TRACE(name);
        char path[1024] = "stale";
        testing::internal::CaptureStderr();
        EXPECT_EQ(cutscene_find_named_asset(name, path, sizeof path), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(path, "");
        // The message quotes the name, so that a pack's author can find it in the cue file.
        EXPECT_NE(log.find(std::string("cutscene: the asset name \"") + name + "\" is refused"),
                  std::string::npos)
            << log;
    }
    // An empty name returns before the buffer is touched, so a null one of size 0 will do.
    EXPECT_EQ(cutscene_find_named_asset("", nullptr, 0), 0);
}

std::string Cues(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "sfx " + std::to_string(i * 100) + " " + std::to_string(i % 30 + 1) + "\n";
    return text;
}

// Feeds one short text per case and compares the first cue. Where the count is 0, the line has to
// be passed over without yielding a cue.
TEST(CutsceneCues, LinesScanAsKeywordTimeAndText) {
    // Together with "text 5 " this is 147 characters, below the limit of 159 for a line, so it is
    // the limit of 99 for the text that cuts it.
    const std::string long_text(140, 'x');
    struct Case {
        const char* what;
        std::string text;
        int count;
        uint32_t kind, time;
        int32_t value;
        std::string cue_text;
    } const cases[] = {
        {"an effect", "sfx 100 7\n", 1, CUE_SFX, 100, 7, "7"},
        {"a voice", "voice 500 voices/line1.wav\r\n", 1, CUE_VOICE, 500, 0, "voices/line1.wav"},
        {"a caption keeps its blanks", "text 1200 Launch  in three\n", 1, CUE_TEXT, 1200, 0,
         "Launch  in three"},
        {"a title", "title 0 THE END", 1, CUE_TITLE, 0, 0, "THE END"},
        {"a hold has no text", "hold 20000\n", 1, CUE_HOLD, 20000, 0, ""},
        {"a caption is cut at 99 characters", "text 5 " + long_text, 1, CUE_TEXT, 5, 0,
         long_text.substr(0, 99)},
        {"an effect that is no number", "sfx 5 boom\n", 1, CUE_SFX, 5, -1, "boom"},
        {"a commented line", "#sfx 10 5\n", 0, 0, 0, 0, ""},
        {"the time run into the keyword", "sfx1000\n", 0, 0, 0, 0, ""},
        {"no time", "sfx\n", 0, 0, 0, 0, ""},
        {"an unknown keyword (a field-of-view line)", "fov 75\n", 0, 0, 0, 0, ""},
        {"a keyword longer than 15 characters", "abcdefghijklmnopqr 5 x\n", 0, 0, 0, 0, ""},
        {"the tail of an over-long line is no cue", "text 1 " + std::string(160, 'y') + "sfx 2 3\n",
         1, CUE_TEXT, 1, 0, std::string(99, 'y')},
        {"blank lines", "\n\n  \r\n", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutsceneCue cues[kCutsceneMaxCues];
        // The length is passed beside the pointer, so the parser works from the size and needs no
        // terminator.
        ASSERT_EQ(cutscene_parse_cues(c.text.data(), c.text.size(), cues, kCutsceneMaxCues),
                  c.count);
        // Without a cue the array was not filled, and there is nothing in it to compare.
        if (!c.count) continue;
        EXPECT_EQ(cues[0].kind, c.kind);
        EXPECT_EQ(cues[0].time, c.time);
        // Only an effect has a number. One whose text is no number gets -1 and is still kept as a
        // cue.
        if (c.kind == CUE_SFX) {
            EXPECT_EQ(cues[0].value, c.value);
        }
        EXPECT_EQ(std::string(cues[0].text), c.cue_text);
    }
}

TEST(CutsceneCues, AtMostThirtyTwoInFileOrder) {
    // The comment and the field-of-view line come first to show that they take up none of the 32
    // places.
    const std::string text = "# launch\nfov 0 75\n" + Cues(40);
    CutsceneCue cues[kCutsceneMaxCues];
    ASSERT_EQ(cutscene_parse_cues(text.data(), text.size(), cues, kCutsceneMaxCues), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(cues[i].time, uint32_t(i * 100));
    // The caller's own limit holds as well, so a smaller array is not overrun.
    EXPECT_EQ(cutscene_parse_cues(text.data(), text.size(), cues, 5), 5);
}

TEST_F(HdAssets, CueFilesAreReadFromTheAssetFolders) {
    // The reader adds ".txt" to the name and searches the same folders as for movies, here
    // ../cutscenes beside the program.
    ASSERT_TRUE(WriteFile(Folder(1) + "/launch.txt", "text 0 Go\nsfx 300 4\nhold 9000\n"));
    CutsceneCue cues[kCutsceneMaxCues];
    ASSERT_EQ(cutscene_read_cues("launch", cues, kCutsceneMaxCues), 3);
    EXPECT_EQ(cues[2].kind, CUE_HOLD);
    EXPECT_EQ(cues[2].time, 9000u);
    EXPECT_EQ(cutscene_read_cues("missing", cues, kCutsceneMaxCues), 0); // no cue file is fine
}

// What the pack's author reads: one line for each line of a cue file that is not a cue, naming
// the file and the line; comments, blanks and the field of view are no fault.
TEST_F(HdAssets, EachSkippedCueLineIsNamed) {
    // The path is spelled as the search builds it, with the "../" left in, because the messages
    // quote it that way.
    const std::string file = Folder(1) + "/launch.txt";
    ASSERT_TRUE(WriteFile(file, "# the launch\n"
                                "fov 75\n"
                                "text 0 Go\n"
                                "hold -5\n"
                                "sfx1000\n"
                                "tilte 100 OOPS\n"
                                "\n"
                                "text 1 " +
                                    std::string(200, 'x') +
                                    "\n"
                                    "hold\t-2147483648\n"
                                    "hold 2000\n"));
    CutsceneCue cues[kCutsceneMaxCues];
    testing::internal::CaptureStderr();
    ASSERT_EQ(cutscene_read_cues("launch", cues, kCutsceneMaxCues), 3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cues[2].kind, CUE_HOLD);
    EXPECT_EQ(cues[2].time, 2000u);
    const std::string at = "cutscene: " + file + " line ";
    // The whole list is compared, so it also proves that the comment, the field of view and the
    // blank line stay silent. They are counted all the same, which keeps the numbers equal to
    // those in an editor.
    EXPECT_EQ(Lines(log), (std::vector<std::string>{
                              at + "4 is skipped: its time is negative",
                              at + "5 is skipped: it is not a keyword and a time in ms",
                              at + "6 is skipped: its keyword is none of sfx, voice, text, title, "
                                   "hold",
                              at + "8 is cut at 159 characters",
                              at + "9 is skipped: its time is negative",
                          }));
    // Beyond the 32nd cue: one line for all that are dropped.
    ASSERT_TRUE(WriteFile(file, Cues(40)));
    testing::internal::CaptureStderr();
    ASSERT_EQ(cutscene_read_cues("launch", cues, kCutsceneMaxCues), 32);
    EXPECT_EQ(
        Lines(testing::internal::GetCapturedStderr()),
        (std::vector<std::string>{at + "33 and those after it are skipped: 32 cues at most"}));
}

// Reads the same files as the cues but looks only for a line that starts with fov and a number.
// Without one the answer is 90 degrees.
TEST(CutsceneFov, TheFirstFovLineGivesTheFieldOfView) {
    struct Case {
        const char* text;
        double degrees;
    } const cases[] = {
        {"fov 75.5\n", 75.5},
        {"# tube\r\nsfx 0 3\r\nfov 60\r\nfov 100\n", 60}, // the first one counts
        {"", 90},
        {"fovx 30\n fov 30\nFOV 30\nfov\n", 90}, // none of these reads as one
        {"text 0 a fov 30 in the middle\n", 90},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutscene_parse_fov(c.text, std::strlen(c.text)), c.degrees) << c.text;
    // A line past 127 characters keeps only its start, whose rest never reads as a line.
    const std::string long_line = std::string(127, 'x') + "fov 40\n";
    // If the line were split after 127 characters, its rest "fov 40" would look like a line of its
    // own and give 40 instead of 90.
    EXPECT_EQ(cutscene_parse_fov(long_line.data(), long_line.size()), 90);
}

// The field of view stands in the same file as the cues, and the effect line before it is passed
// over. A missing file gives the same 90 as a file without the line.
TEST_F(HdAssets, FovFilesAreReadFromTheAssetFolders) {
    ASSERT_TRUE(WriteFile(Folder(1) + "/launch.txt", "sfx 0 3\nfov 70\n"));
    EXPECT_EQ(cutscene_read_fov("launch"), 70);
    EXPECT_EQ(cutscene_read_fov("missing"), 90);
}

} // namespace
