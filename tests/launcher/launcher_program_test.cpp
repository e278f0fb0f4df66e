// The built "Play Skyreach Prism" program, copied into a launcher folder of its own, run
// headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/install.h"
#include "tests/launcher/launcher_test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the real launcher as a child process, from a copy placed in a fresh launcher folder, so
// that its command line, exit status and standard error are tested along with the files it leaves.
// SetUp copies the built program and works out the data and log paths by hand. Each test then
// makes or damages a disc image, starts the program through Run with the display variables
// emptied, and reads the log, the data folder and the fake game's record. The last two tests call
// RunProgram themselves, one to switch user and one to use a folder made by cmake's install step.
class LauncherProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeLauncherFolder(tmp / "launcher");
        program = folder.path + "/Play Skyreach Prism";
        std::string built = BuiltProgram("Play Skyreach Prism");
        // Fails with a clear message when the launcher hasn't been built, before the copy would
        // throw.
        ASSERT_TRUE(fs::exists(built)) << built << " is not built";
        fs::copy_file(built, program);
        chmod(program.c_str(), 0755);
        data = folder.path + "/data/SR1";
        log = folder.path + "/setup.log";
    }

    std::string GoodImage() {
        std::string error;
        std::string image = MakeDiscImage(tmp.path(), "disc1.iso", {}, {}, &error);
        EXPECT_FALSE(image.empty()) << error;
        return image;
    }

    // No desktop at all.
    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), program);
        return RunProgram(args, tmp.path(), {"DISPLAY=", "WAYLAND_DISPLAY="}, args_timeout_s);
    }
    // The time limit in seconds that Run hands to RunProgram. A test may lower it before calling
    // Run.
    int args_timeout_s = 120;

    TempDir tmp;
    LauncherFolder folder;
    std::string program, data, log;
};

TEST_F(LauncherProgramTest, InstallsFromAnImageAndStartsTheGameFromTheDataFolder) {
    std::string image = GoodImage();
    // Without "--no-play" a successful setup goes straight on to the game, so this one run covers
    // both.
    ProgramRun run = Run({"--setup-from", image});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(LogLines(log),
              (std::vector<std::string>{
                  "setup: data in " + data,
                  "installed 124 files from " + image + " into " + data + ": done", "setup done"}));
    GameRecord game = WaitForGameRecord(folder.game_record, 10000);
    ASSERT_TRUE(game.present);
    EXPECT_EQ(game.argv, (std::vector<std::string>{folder.path + "/bin/sr1-prism", "--dx12"}));
    EXPECT_EQ(game.cwd, data);
    EXPECT_EQ(game.fds, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(fs::is_regular_file(data + "/STREAMS/MISSION.STR"));
}

// With no arguments and no data the launcher has to ask. Having nowhere to show the box, it prints
// the text, takes the answer as Cancel and ends with 1 instead of hanging.
TEST_F(LauncherProgramTest, WithoutADisplayTheQuestionGoesToStandardErrorAsCancel) {
    ProgramRun run = Run({});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("Skyreach Prism installs from your own copy"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("taken as Cancel"), std::string::npos);
    EXPECT_EQ(LogLines(log),
              (std::vector<std::string>{"setup: data in " + data, "setup not done"}));
    EXPECT_FALSE(WaitForGameRecord(folder.game_record, 0).present);
}

TEST_F(LauncherProgramTest, SetupFromWithoutAPathIsAnError) {
    ProgramRun run = Run({"--no-play", "--setup-from"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("\"--setup-from\" needs the path of a disc image"), std::string::npos)
        << run.errors;
    // The command line is refused before anything is touched, so neither a log nor a data folder
    // appears.
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(data));
}

// Quiet installs fail with their reason where the command was typed, as well as in the log.
TEST_F(LauncherProgramTest, AFailedSetupFromSaysWhyOnStandardError) {
    std::string image = GoodImage();
    int64_t record = FindRecordOffset(image, "SR1/GAMEDAT", "BB.BAT;1");
    ASSERT_GT(record, 0);
    // Overwrites the length in BB.BAT's directory record with 0x490, or 1168, in both byte orders.
    // The record stays readable and only the size is wrong.
    WriteBytesAt(image, uint64_t(record + 10), std::string("\x90\x04\0\0\0\0\x04\x90", 8));
    ProgramRun run = Run({"--setup-from", image, "--no-play"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("image: GAMEDAT/BB.BAT missing or another size"), std::string::npos)
        << run.errors;
    // The reason is logged exactly once, although it also went to standard error.
    EXPECT_EQ(LinesStartingWith(LogLines(log), "image: "),
              std::vector<std::string>{"image: GAMEDAT/BB.BAT missing or another size"});
}

// A FIFO (or any file that isn't a file or a disc) is refused at once, never waited on.
TEST_F(LauncherProgramTest, AFifoForAnImageIsRefusedAtOnce) {
    std::string fifo = tmp / "disc1.iso";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // shorter limit makes a launcher that hangs fail soon.
    args_timeout_s = 20;
    ProgramRun run = Run({"--setup-from", fifo, "--no-play"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("can't open " + fifo + " (it is not a file or a disc device)"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(data));
}

// Without root's powers, read-only files of an earlier install are still replaced.
TEST_F(LauncherProgramTest, ASecondInstallAsAnOrdinaryUserReplacesReadOnlyFiles) {
    passwd* nobody = getpwnam("nobody");
    // Root ignores permission bits, so the test means something only as another user, and only
    // root can switch to one. Anywhere else it is skipped.
    if (geteuid() != 0 || !nobody || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to become an ordinary user";
    std::string image = GoodImage();
    // The ordinary user must own everything it will read or replace. lchown changes a link itself
    // and not its target.
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        if (lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) FAIL() << e.path();
    // The iterator gives only what lies inside the directory, so the top one is changed
    // separately.
    ASSERT_EQ(chown(tmp.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Switches user and group and drops root's extra groups, so that no leftover right helps the
    // install.
    auto run_as_nobody = [&] {
        return RunProgram({"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                           "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", program,
                           "--setup-from", image, "--no-play"},
                          tmp.path(), {"DISPLAY=", "WAYLAND_DISPLAY="}, 120);
    };
    ProgramRun first = run_as_nobody();
    ASSERT_EQ(first.status, 0) << first.errors;
    // Seven bytes in place of the program: the size check after the second run shows that the file
    // was really replaced.
    WriteFile(data + "/SR1.EXE", "changed");
    // Only files become read-only. The folders stay writable, which is what allows their entries
    // to be removed or replaced.
    for (const std::string& f : FilesUnder(data))
        chmod((data + "/" + f).c_str(), 0444);
    ProgramRun second = run_as_nobody();
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(LogLines(log).back(), "setup done");
    EXPECT_EQ(fs::file_size(data + "/SR1.EXE"), 518656u);
    // The marker is the installer's own and not on the disc, so it would show up as a difference
    // between the trees.
    fs::remove(data + "/" + INSTALL_DONE_MARKER);
    EXPECT_EQ(CompareTrees(data, tmp / "root-disc1.iso/SR1"), "");
}

// What a newcomer does: install the built tree, make the sample disc image with the installed
// tool and install it with the installed launcher, which then starts the installed game.
TEST_F(LauncherProgramTest, AnInstalledFolderInstallsTheSampleDiscAndStartsTheGame) {
    std::string prefix = tmp / "installed", cmake;
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin";
    // Walks PATH and stops at the first executable cmake. For "/a:/b" it tries "/a/cmake", then
    // goes on from position 3 to try "/b/cmake"; the next start, 6, is past the length of 5 and
    // ends the loop. Limiting the end to the length handles the last entry, which has no colon
    // after it.
    for (size_t at = 0; cmake.empty() && at <= path.size();) {
        size_t end = std::min(path.find(':', at), path.size());
        std::string candidate = path.substr(at, end - at) + "/cmake";
        if (access(candidate.c_str(), X_OK) == 0) cmake = candidate;
        at = end + 1;
    }
    ASSERT_FALSE(cmake.empty()) << "cmake is not on PATH";
    // Installs the finished build tree under the temporary prefix, so the steps below use programs
    // from where a user would have them.
    ProgramRun install =
        RunProgram({cmake, "--install", PRISM_BIN_DIR, "--prefix", prefix}, tmp.path(), {}, 120);
    ASSERT_EQ(install.status, 0) << install.output << install.errors;
    std::string launcher = prefix + "/Play Skyreach Prism", game = prefix + "/bin/sr1-prism";
    ASSERT_EQ(access(launcher.c_str(), X_OK), 0);
    ASSERT_EQ(access(game.c_str(), X_OK), 0);

    std::string image = tmp / "sample-disc1.iso";
    ProgramRun make =
        RunProgram({prefix + "/bin/sr1-sample-data", "--iso", image}, tmp.path(), {}, 120);
    // Fatal, like the checks before it: each step needs what the previous one made.
    ASSERT_EQ(make.status, 0) << make.errors;

    std::string installed_data = prefix + "/data/SR1";
    ProgramRun run = RunProgram({launcher, "--setup-from", image}, tmp.path(),
                                {"DISPLAY=", "WAYLAND_DISPLAY="}, 120);
    ASSERT_EQ(run.status, 0) << run.errors;
    // Looks for the failure message itself, so a game that didn't start is reported as that before
    // the title menu is looked for.
    EXPECT_EQ(run.errors.find("couldn't start"), std::string::npos) << run.errors;
    EXPECT_EQ(LogLines(prefix + "/setup.log").back(), "setup done");

    // The game, started on its own with the launcher's standard output, read the installed
    // sample data as far as its title menu (with no input here it quits there).
    EXPECT_NE((run.output + run.errors).find("Title menu reached"), std::string::npos)
        << run.output << run.errors;
}

} // namespace
