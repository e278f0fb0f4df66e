/*
 * Tests the decisions made between the command line and the first window: parsing and applying
 * launch options, one-letter switches, the option file, window size, and which game data is
 * present. Much of the result lives in process-wide globals such as nCheatMode and
 * nPlayerVulnerable, so tests set these to known values before a call and often put them back
 * after it. File lookups go through the working directory, which is why those tests change into a
 * temporary folder first.
 */
#include "platform/joystick.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What one parse leaves behind. kept holds the words still in argv after the program name, and
// stays empty when the parse fails.
struct Parsed {
    int ok = 0;
    int gui = 0;
    LaunchOptions options;
    std::vector<std::string> kept;
    std::string errors;
};

// Runs the parser on a writable argv like the one main receives. args is taken by value because
// argv points into its strings, and the surviving words are copied into kept before those strings
// die on return.
Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "sr1-prism");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The closing null mirrors main's argv, and the pointers are gathered only after the program
    // name is inserted, since inserting can move the strings.
    argv.push_back(nullptr);
    Parsed parsed;
    InitLaunchOptions(&parsed.options);
    int argc = int(args.size());
    // This flag is a global and not part of LaunchOptions, so without the reset a --dx12 from an
    // earlier parse would still show.
    nUseDirect3D12 = 0;
    testing::internal::CaptureStderr();
    parsed.ok = ParseLaunchOptions(&argc, argv.data(), &parsed.gui, &parsed.options);
    parsed.errors = testing::internal::GetCapturedStderr();
    if (parsed.ok) {
        // The parser removes the options it knows and lowers argc, so the null has to move down to
        // the new end.
        EXPECT_EQ(argv[argc], nullptr);
        for (int i = 1; i < argc; ++i)
            parsed.kept.emplace_back(argv[i]);
    }
    return parsed;
}

using LaunchOptionsTest = GameStateTest;

TEST_F(LaunchOptionsTest, FailuresPrintTheirLine) {
    // The 4096-character directory is one longer than the longest accepted, and gets the same
    // message as a missing one. Mode names must match in case, and an empty axes name is an error
    // too.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--check"}, "The --check runtime mode has been removed.\n"},
        {{"--nbl-demo"}, "--nbl-demo requires a demo directory.\n"},
        {{"--nbl-demo", std::string(4096, 'd')}, "--nbl-demo requires a demo directory.\n"},
        {{"--joystick-mode=hotas"}, "Unknown joystick mode: hotas\n"},
        {{"--joystick-mode=Original"}, "Unknown joystick mode: Original\n"},
        {{"--joystick-axes=rudder"}, "Unknown joystick axes mode: rudder\n"},
        {{"--joystick-axes="}, "Unknown joystick axes mode: \n"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_EQ(p.ok, 0) << c.args[0];
        EXPECT_EQ(p.errors, c.message) << c.args[0];
    }
}

TEST_F(LaunchOptionsTest, RecordsOptionsAndKeepsTheRestInOrder) {
    Parsed p = Parse({"-m", "--enhanced", "mission", "--dx12", "--joystick-mode=original",
                      "--joystick-axes=rudder-roll", "--ega", "--cheats", "$#CHRONICLE.EXE"});
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.errors, "");
    // Recognised options vanish from between the kept words without disturbing their order: seven
    // of the ten arguments are not kept, three remain.
    EXPECT_EQ(p.kept, (std::vector<std::string>{"-m", "mission", "$#CHRONICLE.EXE"}));
    EXPECT_EQ(p.options.enhanced, 1);
    EXPECT_EQ(nUseDirect3D12, 1);
    EXPECT_EQ(p.options.controller_mode, 0);
    EXPECT_EQ(p.options.axes_mode, 6);
    EXPECT_EQ(p.options.ega, 1);
    EXPECT_EQ(p.options.cheats, 1);
    // --cheats is consumed as an option, and none of the three kept words begins with c after its
    // dash, so the cockpit stays on.
    EXPECT_EQ(p.options.cockpit_off, 0);
    EXPECT_EQ(p.options.rumble, 1);
    EXPECT_EQ(p.gui, 0);
}

TEST_F(LaunchOptionsTest, DefaultsAndTheDemoDirectory) {
    Parsed none = Parse({});
    ASSERT_EQ(none.ok, 1);
    EXPECT_TRUE(none.kept.empty());
    EXPECT_EQ(none.options.controller_mode, 2);
    EXPECT_EQ(none.options.axes_mode, 0);
    EXPECT_EQ(none.options.demo_requested, 0);

    // The word after --nbl-demo is the directory, even when it looks like an option.
    Parsed demo = Parse({"--nbl-demo", "--dx12", "--gui"});
    ASSERT_EQ(demo.ok, 1);
    EXPECT_STREQ(demo.options.demo_directory, "--dx12");
    EXPECT_EQ(demo.options.demo_requested, 1);
    // --dx12 was used up as the directory name, so the flag keeps the 0 set by Parse, while --gui
    // after it is still read as an option.
    EXPECT_EQ(nUseDirect3D12, 0);
    EXPECT_EQ(demo.gui, 1);

    // 4095 characters is the longest directory taken, which makes 4096 bytes with the closing NUL.
    Parsed longest = Parse({"--nbl-demo", std::string(4095, 'd')});
    ASSERT_EQ(longest.ok, 1);
    EXPECT_EQ(std::strlen(longest.options.demo_directory), 4095u);
}

// One leading dash is skipped, then the next character must be a lower-case c. "--c" fails because
// a second dash follows the first, and "-" because nothing does. The word is kept either way.
TEST_F(LaunchOptionsTest, CockpitOffFromAnyKeptWordStartingWithC) {
    struct Case {
        const char* word;
        int cockpit_off;
    } cases[] = {{"-c", 1}, {"cockpit", 1}, {"-C", 0}, {"x-c", 0}, {"--c", 0}, {"-", 0}};
    for (const Case& c : cases) {
        Parsed p = Parse({c.word});
        ASSERT_EQ(p.ok, 1);
        EXPECT_EQ(p.options.cockpit_off, c.cockpit_off) << c.word;
        EXPECT_EQ(p.kept, std::vector<std::string>{c.word});
    }
}

TEST_F(LaunchOptionsTest, ApplyChecksModeIndexesAndSetsCheats) {
    LaunchOptions options;
    InitLaunchOptions(&options);
    // The default mode is 2; an index of 3 is out of range and makes the whole call fail.
    options.controller_mode = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ApplyLaunchOptions(&options), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid launcher joystick options.\n");

    InitLaunchOptions(&options);
    options.controller_mode = 1;
    options.axes_mode = 4;
    options.cheats = 1;
    nCheatMode = 0;
    // Both start at 1 so that the zeros expected below can only come from the cheats option, which
    // also turns on nCheatMode.
    nPlayerVulnerable = nPlayerCollisions = 1;
    EXPECT_EQ(ApplyLaunchOptions(&options), 1);
    EXPECT_EQ(nJoystickMode, 1);
    EXPECT_EQ(nJoystickAxesMode, 4);
    EXPECT_EQ(bJoystickRumble, 1);
    EXPECT_EQ(nCheatMode, 1);
    EXPECT_EQ(nPlayerVulnerable, 0);
    EXPECT_EQ(nPlayerCollisions, 0);
    // These globals outlive the test, so they go back to normal play.
    nCheatMode = 0;
    nPlayerVulnerable = nPlayerCollisions = 1;
}

using OneLetterSwitches = GameStateTest;

TEST_F(OneLetterSwitches, LettersAndTheLauncherMarker) {
    struct Case {
        const char* word;
        int32_t* flag;
        int32_t value;
    } cases[] = {
        {"b", &nPlayerCollisions, 0},  {"-b", &nPlayerCollisions, 0},
        {"c", &nCockpitShown, 0},      {"f", &nShowFrameRate, 1},
        {"-k", &nPlayerVulnerable, 0}, {"$#CHRONICLE.EXE", &nStartedByLauncher, 1},
    };
    for (const Case& c : cases) {
        nPlayerCollisions = nCockpitShown = nPlayerVulnerable = 1;
        nShowFrameRate = nStartedByLauncher = 0;
        // The value before the call must differ from the one expected, otherwise a switch that did
        // nothing would pass.
        int32_t before = *c.flag;
        ApplyOneLetterSwitch(c.word);
        EXPECT_EQ(*c.flag, c.value) << c.word;
        EXPECT_NE(before, c.value) << c.word;
    }
    // Upper case and other letters change nothing.
    nPlayerCollisions = nCockpitShown = nPlayerVulnerable = 1;
    nShowFrameRate = nStartedByLauncher = 0;
    for (const char* word : {"B", "K", "-F", "x", "$#chronicle.exe", ""})
        ApplyOneLetterSwitch(word);
    // Each of the three flags was set to 1, so a sum of 3 shows that none was cleared.
    EXPECT_EQ(nPlayerCollisions + nCockpitShown + nPlayerVulnerable, 3);
    EXPECT_EQ(nShowFrameRate + nStartedByLauncher, 0);
}

TEST_F(OneLetterSwitches, OptionFileWordK) {
    TempDir dir;
    // The leading spaces, tab and trailing blanks check that words are separated by any of them
    // and that k is found on the second line.
    ASSERT_TRUE(WriteFile(dir / "SKYREACH.CFG", "  mission\n\tk  \n"));
    ScopedChdir here(dir.path());
    nPlayerVulnerable = 1;
    nCockpitShown = 1;
    ApplyOptionFileSwitches();
    EXPECT_EQ(nPlayerVulnerable, 0);
    EXPECT_EQ(nCockpitShown, 1); // "mission" starts with 'm'
    nPlayerVulnerable = 1;
}

// The Cheater preference turns the developer switches on before the option file is read,
// and the read says so on the debug output.
TEST_F(OneLetterSwitches, CheaterPreferenceComesFirst) {
    TempDir home, dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the text getenv returned. old itself is used later only
    // to tell whether the variable was set.
    const std::string kept = old ? old : "";
    ASSERT_EQ(setenv("XDG_DATA_HOME", home.path().c_str(), 1), 0);
    PrefsKey* key = nullptr;
    ASSERT_EQ(win32_reg_open_key(nullptr, "Software", 0, 0, &key), WIN32_ERROR_SUCCESS);
    // XDG_DATA_HOME is redirected before the key is opened, so that the preference goes to the
    // temporary home and is read back from there.
    uint32_t value = 1;
    ASSERT_EQ(win32_reg_set_value(key, "Cheater", 0, WIN32_REG_DWORD, &value, sizeof value),
              WIN32_ERROR_SUCCESS);
    win32_reg_close_key(key);
    ScopedChdir here(dir.path()); // no option file
    nCheatMode = 0;
    nPlayerVulnerable = 1;
    nPlayerCollisions = 1;
    testing::internal::CaptureStderr();
    ApplyOptionFileSwitches();
    const std::string log = testing::internal::GetCapturedStderr();
    // The whole output is compared, so the absent option file must not add a line of its own.
    EXPECT_EQ(log, "reg cheating\n");
    EXPECT_EQ(nCheatMode, 1);
    EXPECT_EQ(nPlayerVulnerable + nPlayerCollisions, 0);
    nCheatMode = 0;
    nPlayerVulnerable = 1;
    nPlayerCollisions = 1;
    // An unset variable and an empty one are different states, so each is restored in its own way.
    if (old)
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

using WindowSize = GameStateTest;

TEST_F(WindowSize, Decision) {
    // With no size given, the game is fullscreen unless windowed is "1"; "0" and "abc" both count
    // as off. Any size text, even an unreadable one, means a window. A size that is incomplete or
    // below 320 x 200 falls back to 960 x 600, so 320x199 is replaced and 320x200 is kept.
    struct Case {
        const char* window;
        const char* windowed;
        WindowChoice expect;
    } cases[] = {
        {nullptr, nullptr, {960, 600, 1}},     {nullptr, "0", {960, 600, 1}},
        {nullptr, "abc", {960, 600, 1}},       {nullptr, "1", {960, 600, 0}},
        {"1280x800", nullptr, {1280, 800, 0}}, {"300x600", nullptr, {960, 600, 0}},
        {"320x199", nullptr, {960, 600, 0}},   {"320x200", "0", {320, 200, 0}},
        {"wide", nullptr, {960, 600, 0}},      {"1280", nullptr, {960, 600, 0}},
    };
    for (const Case& c : cases) {
        WindowChoice got = ChooseWindowSize(c.window, c.windowed);
        EXPECT_EQ(got.width, c.expect.width) << (c.window ? c.window : "-");
        EXPECT_EQ(got.height, c.expect.height) << (c.window ? c.window : "-");
        EXPECT_EQ(got.fullscreen, c.expect.fullscreen) << (c.window ? c.window : "-");
    }
}

TEST_F(WindowSize, BoundedToWhatIsServed) {
    // Scaling uses one factor for both sides and drops the fraction. 10000 x 4320 on 7680 x 4320
    // shrinks by 0.768, and 4320 * 0.768 = 3317.76 gives 3317. 100000 x 200 would become 3840 x 7,
    // so the height is raised to 200 and the shape is lost. The 2147483647 case needs arithmetic
    // wider than 32 bits, since multiplying that side by 2160 does not fit.
    struct Case {
        WindowChoice asked;
        int display_w, display_h;
        WindowChoice expect;
    } cases[] = {
        // Up to 3840 x 2160 is kept whatever the display.
        {{1920, 1080, 0}, 1024, 768, {1920, 1080, 0}},
        {{3840, 2160, 0}, 0, 0, {3840, 2160, 0}},
        {{320, 200, 0}, 1024, 768, {320, 200, 0}},
        // Larger: scaled down, shape kept, to fit the larger of the two.
        {{16384, 16384, 0}, 1024, 768, {2160, 2160, 0}},
        {{16384, 16384, 0}, 0, 0, {2160, 2160, 0}},
        {{7680, 4320, 0}, 1920, 1080, {3840, 2160, 0}},
        {{7680, 4320, 0}, 7680, 4320, {7680, 4320, 0}},
        {{10000, 4320, 0}, 7680, 4320, {7680, 3317, 0}},
        {{3841, 2160, 0}, 0, 0, {3840, 2159, 0}},
        {{4000, 16384, 0}, 1024, 768, {527, 2160, 0}},
        // Never below the smallest window the game takes.
        {{100000, 200, 0}, 1024, 768, {3840, 200, 0}},
        {{320, 100000, 0}, 1024, 768, {320, 2160, 0}},
        {{2147483647, 2147483647, 0}, 0, 0, {2160, 2160, 0}},
    };
    for (const Case& c : cases) {
        const WindowChoice got = BoundWindowSize(c.asked, c.display_w, c.display_h);
        const std::string label = std::to_string(c.asked.width) + "x" +
                                  std::to_string(c.asked.height) + " on " +
                                  std::to_string(c.display_w) + "x" + std::to_string(c.display_h);
        EXPECT_EQ(got.width, c.expect.width) << label;
        EXPECT_EQ(got.height, c.expect.height) << label;
        EXPECT_EQ(got.fullscreen, 0) << label;
    }
}

using DataEdition = GameStateTest;

TEST_F(DataEdition, EighthByteOfTheFirstModule) {
    // The byte at index 7 decides: 1 means the DOS edition. A 7-byte file has no such byte and
    // answers 0. The lengths are given explicitly because a string built from the literal alone
    // would end at its first NUL.
    struct Case {
        const char* path;
        std::string bytes;
        int dos;
    } cases[] = {
        {"GAMEDAT/MODULE.000", std::string("\0\0\0\0\0\0\0\1", 8), 1},
        {"gamedat/module.000", std::string("\0\0\0\0\0\0\0\1rest", 12), 1},
        {"GAMEDAT/MODULE.000", std::string("\0\0\0\0\0\0\0\0", 8), 0},
        {"GAMEDAT/MODULE.000", std::string("\0\0\0\0\0\0\1", 7), 0},
        {"MODULE.000", std::string("\0\0\0\0\0\0\0\1", 8), 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(WriteFile(dir / c.path, c.bytes));
        ScopedChdir here(dir.path());
        // The answer is cached for the process, so each folder needs a reset or it would repeat
        // the previous case's result.
        ResetDataEditionCache();
        EXPECT_EQ(gamedata_is_dos_edition(), c.dos) << c.path << " " << c.bytes.size();
    }

    // A missing file answers 0 without caching; once found, the answer is cached.
    TempDir dir;
    ScopedChdir here(dir.path());
    ResetDataEditionCache();
    EXPECT_EQ(gamedata_is_dos_edition(), 0);
    ASSERT_TRUE(WriteFile(dir / "GAMEDAT/MODULE.000", std::string("\0\0\0\0\0\0\0\1", 8)));
    EXPECT_EQ(gamedata_is_dos_edition(), 1);
    // The file now says 0, but the cached 1 must still be returned.
    ASSERT_TRUE(WriteFile(dir / "GAMEDAT/MODULE.000", std::string(8, '\0')));
    EXPECT_EQ(gamedata_is_dos_edition(), 1);
    // Drops the cached 1, which would otherwise carry over to whatever asks next.
    ResetDataEditionCache();
}

using NebulonDemoData = GameStateTest;

TEST_F(NebulonDemoData, PresentOnlyWhenThePathFitsAndOpens) {
    TempDir dir;
    ScopedChdir here(dir.path());
    char path[64];
    EXPECT_EQ(nbl_demo_data_present(path, sizeof path), 0);
    ASSERT_TRUE(WriteFile(dir / "CMFs/Data.CMF", "CMF1"));
    EXPECT_EQ(nbl_demo_data_present(path, sizeof path), 1);
    EXPECT_STREQ(path, "CMFs/Data.CMF");
    char small[13]; // "CMFs/Data.CMF" needs 14 with its NUL
    // The file exists by now, so the 0 comes from the buffer alone: the 13 characters fill it and
    // leave no room for the NUL.
    EXPECT_EQ(nbl_demo_data_present(small, sizeof small), 0);
}

} // namespace
