// The real sr1-prism, started headless.
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The offscreen and dummy drivers let SDL start on a machine with no display or sound device.
const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Each run gets its own XDG_DATA_HOME, so nothing saved under the user's own data folder can
// change the outcome.
ProgramRun RunGame(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, const TempDir& home) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = kHeadless;
    env.push_back("XDG_DATA_HOME=" + home.path());
    return RunProgram(argv, cwd, env, 60);
}

using StartupRun = GameStateTest;

TEST_F(StartupRun, NoGameDataEndsWithAClearMessage) {
    TempDir home, cwd;
    ProgramRun run = RunGame(BuiltProgram("sr1-prism"), {}, cwd.path(), home);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("Loading INSTALL.DAT\nUnable to open INSTALL.DAT\n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("No game data in " + cwd.path()), std::string::npos) << run.errors;
}

// Headless nobody can answer a prompt, even while scripted input runs: no wait for its key.
TEST_F(StartupRun, NoGameDataDoesNotWaitForScriptedInput) {
    TempDir home, cwd;
    std::vector<std::string> env = kHeadless;
    env.push_back("XDG_DATA_HOME=" + home.path());
    // Return is scripted far later than the limit of 30 given to RunProgram, so a program that
    // waited for the key would come back as timed_out.
    env.push_back("SR1_PRISM_AUTOSCRIPT=600000 key Return");
    ProgramRun run = RunProgram({BuiltProgram("sr1-prism")}, cwd.path(), env, 30);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("No game data in " + cwd.path()), std::string::npos) << run.errors;
}

TEST_F(StartupRun, OptionFailuresExitWithStatusOne) {
    // demo stays empty here, which is what the last case needs: the directory opens but holds no
    // CMFs/Data.CMF.
    TempDir home, cwd, demo;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--check"}, "The --check runtime mode has been removed.\n"},
        {{"--gui"},
         "The graphical launcher is not included in this build.\nBuild it with 'make "
         "modern-gui'.\n"},
        {{"--joystick-mode=hotas"}, "Unknown joystick mode: hotas\n"},
        {{"--nbl-demo"}, "--nbl-demo requires a demo directory.\n"},
        {{"--nbl-demo", cwd / "absent"}, "Cannot open NBL demo directory: " + (cwd / "absent")},
        {{"--nbl-demo", demo.path()}, "The NBL demo needs CMFs/Data.CMF.\n"},
    };
    for (const Case& c : cases) {
        ProgramRun run = RunGame(BuiltProgram("sr1-prism"), c.args, cwd.path(), home);
        EXPECT_EQ(run.status, 1) << c.args[0];
        // rfind with position 0 matches only at the very start, so the message must come first on
        // the error output, while more text may follow it. That is why the "Cannot open" case can
        // leave out its line end.
        EXPECT_EQ(run.errors.rfind(c.message, 0), 0u) << c.args[0] << ": " << run.errors;
    }
}

// The installed layout: bin/sr1-prism beside data/SR1 holding the game.
class InstalledLayout : public GameStateTest {
  protected:
    // The program is copied because these tests depend on where it lies: data/SR1 has to be found
    // from its own bin folder. SR1.EXE and Data.CMF are stubs of a few bytes, enough to be found
    // but not to start a game, so each run still ends with an error that names the folder it
    // searched.
    void SetUp() override {
        GameStateTest::SetUp();
        std::filesystem::create_directories(root.path() + "/bin");
        program = root.path() + "/bin/sr1-prism";
        std::filesystem::copy_file(BuiltProgram("sr1-prism"), program);
        ASSERT_TRUE(WriteFile(root / "data/SR1/SR1.EXE", "MZ"));
        ASSERT_TRUE(WriteFile(demo / "CMFs/Data.CMF", "CMF1"));
    }
    TempDir root, home, elsewhere, demo;
    std::string program;
};

TEST_F(InstalledLayout, MovesIntoTheInstalledData) {
    ProgramRun run = RunGame(program, {}, elsewhere.path(), home);
    EXPECT_EQ(run.status, 1);
    // The message is compared as text, so symbolic links in the temporary path are resolved first;
    // otherwise the same folder could be spelled in two ways.
    std::string data = std::filesystem::canonical(root.path() + "/data/SR1").string();
    EXPECT_NE(run.errors.find("No game data in " + data), std::string::npos) << run.errors;
}

TEST_F(InstalledLayout, DataInTheWorkingFolderStayWhereTheyAre) {
    // A game program in the working folder, here with a lower-case name, takes precedence over the
    // installed data, so the folder named in the error is the one the run started in.
    ASSERT_TRUE(WriteFile(elsewhere / "sr1.exe", "MZ"));
    ProgramRun run = RunGame(program, {}, elsewhere.path(), home);
    EXPECT_NE(run.errors.find("No game data in " + elsewhere.path()), std::string::npos)
        << run.errors;
}

TEST_F(InstalledLayout, TheDemoDirectoryIsKept) {
    // The demo's data must be looked for where --nbl-demo pointed, not in the installed data.
    ProgramRun run = RunGame(program, {"--nbl-demo", demo.path()}, elsewhere.path(), home);
    EXPECT_EQ(run.status, 1);
    // The stub Data.CMF in demo gets the run past the check for the file. If the program had moved
    // to data/SR1 and looked there, this message would appear; instead the run must fail later,
    // with the start error below.
    EXPECT_EQ(run.errors.find("The NBL demo needs CMFs/Data.CMF."), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.rfind("Cannot start NBL Zede 1: ", 0), 0u) << run.errors;
}

} // namespace
