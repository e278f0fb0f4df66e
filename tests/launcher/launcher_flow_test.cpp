// The launcher's flow through a scripted user interface: setup, the ship-model installer with a
// fake script speaking its line protocol, and the start of a fake game.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/install.h"
#include "launcher/launcher.h"
#include "launcher/launcher_log.h"
#include "tests/launcher/launcher_test_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The start of the warning box's text for a refused image. The reason follows it, so the tests
// match this part as a prefix and look for the reason separately.
constexpr const char* kBadImageStart = "That image isn't Skyreach: The Zhorani Chronicle, disc 1";

// Calls launcher_run inside the test's own process, with a ScriptedUi answering the boxes and file
// dialogs from queues that each test fills first. The launcher works on a folder made under the
// test's temporary directory, where the game is a fake that leaves a record of how it was started.
// A test then compares three traces: what the user interface was asked to show, the lines in
// setup.log, and the game's record. Paths come from launcher_paths, so launcher_set_folder has to
// succeed before any helper here is used.
class LauncherFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeLauncherFolder(tmp / "launcher", 1500);
        // Set again for every test because it is a global and one of the ship tests points it
        // elsewhere.
        launcher_ships_interpreter = "/usr/bin/python3";
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with paths
        // left from another folder.
        ASSERT_TRUE(launcher_set_folder(folder.path, &error)) << error;
    }

    // Data that count as installed, without an image.
    void FakeInstalledData() {
        for (int i = 0; i < 20; ++i)
            WriteFile(launcher_paths.data + "/GAMEDAT/F" + std::to_string(i), "x");
        // The marker goes with the files: together they make launcher_data_installed() return 1.
        WriteFile(launcher_paths.data + "/" + INSTALL_DONE_MARKER, "");
    }

    // Takes the arguments without the program's name, which it puts in front as argv[0]. The
    // vector is a copy, so a caller's list stays as it was. No null pointer ends the array: only
    // the count bounds it. The interface is installed for the length of this call.
    int Run(std::vector<const char*> args) {
        args.insert(args.begin(), "Play Skyreach Prism");
        ScopedUi scoped(&ui);
        auto start = Clock::now();
        int status = launcher_run(int(args.size()), args.data());
        run_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // The log must be closed on every way out of launcher_run, since the tests read or delete
        // the file straight afterwards.
        EXPECT_FALSE(launcher_log_is_open());
        return status;
    }

    std::vector<std::string> Log() { return LogLines(launcher_paths.setup_log); }
    // The prefix stays on the lines, so expected values have to include "ships: " too.
    std::vector<std::string> ShipLines() { return LinesStartingWith(Log(), "ships: "); }

    std::string GoodImage() {
        std::string error;
        std::string image = MakeDiscImage(tmp.path(), "good.iso", {}, {}, &error);
        // EXPECT and not ASSERT, because the fatal macros return without a value and don't compile
        // in a function that returns a string.
        EXPECT_FALSE(image.empty()) << error;
        return image;
    }

    TempDir tmp;
    LauncherFolder folder;
    ScriptedUi ui;
    // How long the latest Run took inside launcher_run, in milliseconds.
    long run_ms = 0;
};

TEST_F(LauncherFlowTest, WithTheDataThereItStartsTheGameAtOnceHandingOverNoDescriptor) {
    FakeInstalledData();
    // A descriptor someone left inheritable must not reach the game either.
    int leaked = open("/dev/null", O_RDONLY);
    // Opened without O_CLOEXEC, so a plain exec would pass it on. It has to be 3 or more: a number
    // from 0 to 2 would be hidden among the standard descriptors the game is expected to have.
    ASSERT_GE(leaked, 3);
    EXPECT_EQ(Run({}), 0);
    close(leaked);
    EXPECT_LT(run_ms, 1000); // the game lingers 1.5 s: the launcher didn't wait for it
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.progress_opened, 0);
    EXPECT_TRUE(fs::exists(launcher_paths.setup_log));
    // With the data there, no setup runs, so the log is created but gets no line.
    EXPECT_TRUE(Log().empty());

    // Run has returned while the game is still starting as a separate process, hence the wait of
    // up to 10 seconds for its record.
    GameRecord game = WaitForGameRecord(folder.game_record, 10000);
    ASSERT_TRUE(game.present);
    EXPECT_EQ(game.argv, (std::vector<std::string>{launcher_paths.game, "--dx12"}));
    EXPECT_EQ(game.cwd, launcher_paths.data);
    EXPECT_EQ(game.fds, (std::vector<int>{0, 1, 2}));
}

TEST_F(LauncherFlowTest, ABadImageWarnsAndAsksAgainUntilAGoodOneInstalls) {
    std::string bad = tmp / "holiday.iso";
    WriteFile(bad, std::string(40000, 'x'));
    std::string good = GoodImage();
    // One answer for the opening box and one for the warning. The closing box finds the queue
    // empty, which doesn't matter because nothing is decided there.
    ui.box_answers = {1, 1};
    ui.pick_answers = {{LAUNCHER_PICK_CHOSEN, bad}, {LAUNCHER_PICK_CHOSEN, good}};
    EXPECT_EQ(Run({"--no-play"}), 0);

    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[0].kind, LAUNCHER_BOX_INFORMATION);
    EXPECT_EQ(ui.boxes[1].kind, LAUNCHER_BOX_WARNING);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(ui.boxes[1].text.rfind(kBadImageStart, 0), 0u);
    EXPECT_EQ(ui.boxes[2].kind, LAUNCHER_BOX_INFORMATION);
    // Only the good image got as far as copying, with the window up meanwhile.
    EXPECT_EQ(ui.progress_texts, std::vector<std::string>{INSTALL_PROGRESS_TEXT});
    EXPECT_FALSE(ui.progress_is_open());
    std::vector<std::string> log = Log();
    // The whole log is compared, so the order counts too: each pick is logged before its outcome,
    // and the bad image's reason comes before the second pick.
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "setup: data in " + launcher_paths.data, "picked " + bad,
                  bad + ": not the Zhorani Chronicle's disc 1", "picked " + good,
                  "installed 124 files from " + good + " into " + launcher_paths.data + ": done",
                  "setup done"}));
    EXPECT_EQ(launcher_data_installed(), 1);
    EXPECT_FALSE(WaitForGameRecord(folder.game_record, 0).present);
}

// The warning box says what was wrong with the image.
TEST_F(LauncherFlowTest, TheBadImageBoxNamesTheReason) {
    std::string good = GoodImage();
    std::string cut = tmp / "cut.iso";
    fs::copy_file(good, cut);
    // Drops the last 3 MiB, so the image's directory still describes more than the file holds.
    fs::resize_file(cut, fs::file_size(cut) - 3 * 1048576);
    std::string short_file = tmp / "short.iso";
    fs::copy_file(good, short_file);
    int64_t record = FindRecordOffset(short_file, "SR1", "SR1.EXE;1");
    ASSERT_GT(record, 0);
    // In an ISO 9660 directory record the file's length is at offset 10, four bytes low byte first
    // and then the same number high byte first. Both halves here say 0x0007E9FF, which is 518655,
    // one less than the 518656 bytes of the real SR1.EXE. The explicit length of 8 keeps the zero
    // bytes in the string.
    WriteBytesAt(short_file, uint64_t(record + 10), std::string("\xff\xe9\x07\0\0\x07\xe9\xff", 8));
    ui.box_answers = {1, 1};
    ui.pick_answers = {{LAUNCHER_PICK_CHOSEN, cut}, {LAUNCHER_PICK_CHOSEN, short_file}};
    // The first answer opens the dialog for the cut image, the second opens it again for the short
    // one. The second warning finds no answer left, which counts as cancelling, so the run ends
    // with 1.
    EXPECT_EQ(Run({"--no-play"}), 1);
    // Fatal, because warnings[0] and warnings[1] are read below.
    ASSERT_EQ(ui.BoxesOfKind(LAUNCHER_BOX_WARNING), 2);
    std::vector<std::string> warnings;
    for (const auto& box : ui.boxes)
        if (box.kind == LAUNCHER_BOX_WARNING) warnings.push_back(box.text);
    EXPECT_EQ(warnings[0].rfind(kBadImageStart, 0), 0u);
    EXPECT_NE(warnings[0].find("(is it cut short?)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("image: SR1.EXE missing or another size"), std::string::npos)
        << warnings[1];
}

TEST_F(LauncherFlowTest, CancelOrNoDialogLeavesSetupNotDone) {
    // One way of leaving setup: the answers to boxes, the results of the file dialog, and the
    // kinds of box expected in order. Cancelling the dialog leads back to the opening box, while
    // having no dialog ends in a warning without another try.
    struct Case {
        const char* what;
        std::deque<int> answers;
        std::deque<ScriptedUi::Pick> picks;
        std::vector<LauncherBox> boxes;
    };
    for (const Case& c : std::vector<Case>{
             {"cancel at once", {}, {}, {LAUNCHER_BOX_INFORMATION}},
             {"cancel the dialog, then the box",
              {1, 0},
              {{LAUNCHER_PICK_CANCELLED, ""}},
              {LAUNCHER_BOX_INFORMATION, LAUNCHER_BOX_INFORMATION}},
             {"no dialog to show",
              {1},
              {{LAUNCHER_PICK_UNAVAILABLE, ""}},
              {LAUNCHER_BOX_INFORMATION, LAUNCHER_BOX_WARNING}},
         }) {
        ui = ScriptedUi{};
        ui.box_answers = c.answers;
        ui.pick_answers = c.picks;
        // Runs append to the log, so without this the second case would also see the first one's
        // lines.
        fs::remove(launcher_paths.setup_log);
        EXPECT_EQ(Run({}), 1) << c.what;
        std::vector<LauncherBox> kinds;
        for (const auto& b : ui.boxes)
            kinds.push_back(b.kind);
        EXPECT_EQ(kinds, c.boxes) << c.what;
        EXPECT_EQ(Log(), (std::vector<std::string>{"setup: data in " + launcher_paths.data,
                                                   "setup not done"}))
            << c.what;
        // Giving up must not leave even an empty data folder behind.
        EXPECT_FALSE(fs::exists(launcher_paths.data)) << c.what;
    }
    // ui still holds the last case, the one without a dialog, whose warning has to name the option
    // that works without one.
    EXPECT_NE(ui.boxes.back().text.find("--setup-from"), std::string::npos);
    EXPECT_FALSE(WaitForGameRecord(folder.game_record, 0).present);
}

TEST_F(LauncherFlowTest, SetupFromAFailingImageIsQuietAndEndsWithOne) {
    FakeInstalledData(); // "--setup-from" installs even over data that are there
    std::string missing = tmp / "missing.iso";
    EXPECT_EQ(Run({"--setup-from", missing.c_str()}), 1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.progress_opened, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"setup: data in " + launcher_paths.data,
                                               "can't open " + missing, "setup not done"}));
    EXPECT_EQ(launcher_data_installed(), 1); // what was there is untouched
    // The option without its path fails as well.
    EXPECT_EQ(Run({"--no-play", "--setup-from"}), 1);
    // The first run had no "--no-play" and the data were there, so it is the failed setup alone
    // that kept the game from starting.
    EXPECT_FALSE(WaitForGameRecord(folder.game_record, 0).present);
}

TEST_F(LauncherFlowTest, AGameThatCantStartShowsTheErrorBox) {
    FakeInstalledData();
    // Removed after the folder was accepted, so the failure comes at the start of the game and not
    // in launcher_set_folder.
    fs::remove(folder.path + "/bin/sr1-prism");
    EXPECT_EQ(Run({}), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, LAUNCHER_BOX_ERROR);
    EXPECT_EQ(ui.boxes[0].text.rfind("Skyreach Prism couldn't start bin/sr1-prism.", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// The ship-model installer

class ShipsTest : public LauncherFlowTest {
  protected:
    // With the data in place a run passes over setup and comes to the offer of the ships. The
    // base's SetUp must go first, since it sets the paths that FakeInstalledData writes to.
    void SetUp() override {
        LauncherFlowTest::SetUp();
        FakeInstalledData();
    }
};

TEST_F(ShipsTest, ADeclinedOfferIsRememberedUntilShipsIsGiven) {
    WriteShipsScript(folder, "print('DONE')\n");
    // No answer is scripted, so the question counts as declined and the marker is written.
    // Declining isn't a failure: the status is 0.
    EXPECT_EQ(Run({"--no-play"}), 0);
    ASSERT_EQ(ui.BoxesOfKind(LAUNCHER_BOX_QUESTION), 1);
    EXPECT_NE(ui.boxes[0].text.find("271 MB"), std::string::npos);
    EXPECT_TRUE(fs::exists(launcher_paths.ships_marker));
    EXPECT_EQ(ShipLines(), std::vector<std::string>{"ships: not now"});

    ui = ScriptedUi{};
    EXPECT_EQ(Run({"--no-play"}), 0);
    EXPECT_TRUE(ui.boxes.empty());

    ui = ScriptedUi{};
    ui.box_answers = {1};
    // "--ships" asks again in spite of the marker, and a successful install removes it.
    EXPECT_EQ(Run({"--no-play", "--ships"}), 0);
    EXPECT_EQ(ui.BoxesOfKind(LAUNCHER_BOX_QUESTION), 1);
    EXPECT_FALSE(fs::exists(launcher_paths.ships_marker));
    // The log spans all three runs. The second added nothing, as the marker kept it from asking.
    EXPECT_EQ(ShipLines(),
              (std::vector<std::string>{"ships: not now", "ships: DONE", "ships: installed"}));

    // Built models end the offer.
    WriteFile(launcher_paths.ship_model, "model");
    // The fake script only says DONE and builds nothing, so the model file was written by hand.
    // Once it exists, not even "--ships" brings the question back.
    ui = ScriptedUi{};
    EXPECT_EQ(Run({"--no-play", "--ships"}), 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ShipsTest, TheInstallersLinesDriveTheWindowAndTheLog) {
    // It also reports its arguments, folder and descriptors, and leaves a child of its own
    // holding the pipe: the launcher must not wait for that one.
    WriteShipsScript(folder, "import os, sys, subprocess\n"
                             "print('ARGS ' + ' '.join(sys.argv[1:]) + ' CWD ' + os.getcwd())\n"
                             "fds = []\n"
                             "for n in os.listdir('/proc/self/fd'):\n"
                             "    try:\n"
                             "        os.readlink('/proc/self/fd/' + n); fds.append(n)\n"
                             "    except OSError: pass\n"
                             "print('FDS ' + ' '.join(sorted(fds, key=int)))\n"
                             "sys.stdout.write('STEP Downloading \\u00e9\\r\\n')\n"
                             "print('PROGRESS 3 10')\n"
                             "print('PROGRESS 3 ten')\n"
                             "print('x' * 600)\n"
                             "sys.stdout.flush()\n"
                             "subprocess.Popen(['sleep', '5'])\n"
                             "print('DONE', flush=True)\n");
    ui.box_answers = {1};
    // Taken before the run, so that descriptors the test process itself was given aren't blamed on
    // the launcher.
    std::vector<int> ours = InheritableDescriptors();
    EXPECT_EQ(Run({"--no-play"}), 0);
    // The script's child sleeps for 5 seconds with the pipe open. Waiting for end of file would
    // take longer than this limit.
    EXPECT_LT(run_ms, 4000);

    std::vector<std::string> lines = ShipLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "ships: ARGS " + folder.path + " CWD " + folder.path);
    std::vector<int> fds;
    // Skips "ships: FDS ", which is 7 + 4 = 11 characters, leaving just the numbers.
    std::istringstream in(lines[1].substr(11));
    for (int fd; in >> fd;)
        fds.push_back(fd);
    for (int fd : fds)
        EXPECT_TRUE(fd <= 2 || std::find(ours.begin(), ours.end(), fd) != ours.end())
            << "descriptor " << fd << " reached the installer";
    // The é arrives as two bytes of UTF-8, and the carriage return before the line's end is gone.
    EXPECT_EQ(lines[2], "ships: STEP Downloading \xc3\xa9");
    EXPECT_EQ(lines[3], "ships: PROGRESS 3 10");
    // A long line is split, not dropped: the 600 characters come out as 511 and then 89.
    EXPECT_EQ(lines[5], "ships: " + std::string(511, 'x'));
    EXPECT_EQ(lines[6], "ships: " + std::string(89, 'x'));
    EXPECT_EQ(lines[7], "ships: DONE");
    EXPECT_EQ(lines[8], "ships: installed");
    // The count is added below the latest STEP text. "PROGRESS 3 ten" and the long line are logged
    // but add no text to the window.
    EXPECT_EQ(ui.progress_texts,
              (std::vector<std::string>{"Getting the 3D ships...", "Downloading \xc3\xa9",
                                        "Downloading \xc3\xa9\n3 of 10"}));
    EXPECT_FALSE(ui.progress_is_open());
    EXPECT_GT(ui.pumps, 0);
}

// A failed ship setup is tried once more by itself. Both attempts are logged, the user gets at
// most one warning, and the launcher carries on to the game.
TEST_F(ShipsTest, FailuresAreTriedTwiceAndReportedOnce) {
    struct Case {
        const char* what;
        const char* script;
        std::vector<const char*> args;
        std::string error;
        int warning_boxes;
    };
    // The case with the broken interpreter must stay last: it changes launcher_ships_interpreter,
    // and nothing in the loop sets it back.
    for (const Case& c : std::vector<Case>{
             {"an ERROR line, without asking",
              "print('STEP a')\nprint('ERROR no space left')\n",
              {"--ships-yes"},
              "no space left",
              0},
             {"stopped without a word",
              "print('PROGRESS 1 2')\n",
              {},
              "the ship setup stopped part way (run it again: it carries on)",
              1},
             {"an interpreter that won't start",
              nullptr,
              {},
              "couldn't start bin/python/python3",
              1},
         }) {
        ui = ScriptedUi{};
        ui.box_answers = {1};
        fs::remove(launcher_paths.setup_log);
        // A record left by the previous case's game would satisfy the check at the end of the
        // loop.
        fs::remove(folder.game_record);
        WriteShipsScript(folder, c.script ? c.script : "print('DONE')\n");
        if (!c.script) {
            launcher_ships_interpreter = "bin/python/python3";
            WriteFile(folder.path + "/bin/python/python3", "not a program"); // not executable
        }
        std::string error;
        ASSERT_TRUE(launcher_set_folder(folder.path, &error));
        EXPECT_EQ(Run(c.args), 0) << c.what;
        std::vector<std::string> failed = LinesStartingWith(Log(), "ships: failed: ");
        // Exactly two equal lines, one for each attempt.
        EXPECT_EQ(failed, std::vector<std::string>(2, "ships: failed: " + c.error)) << c.what;
        EXPECT_EQ(ui.BoxesOfKind(LAUNCHER_BOX_WARNING), c.warning_boxes) << c.what;
        if (c.warning_boxes) {
            EXPECT_NE(ui.boxes.back().text.find(c.error + ".\n\n"), std::string::npos) << c.what;
        }
        // No window with --ships-yes; two with the question answered.
        EXPECT_EQ(ui.progress_opened, c.args.empty() ? 2 : 0) << c.what;
        // The game still starts.
        EXPECT_TRUE(WaitForGameRecord(folder.game_record, 10000).present) << c.what;
    }
}

} // namespace
