// Every file the game reads at start-up with a FIFO (no writer), a folder or a link to /dev/zero
// in its place: each reader refuses it with a line naming the file and goes on, and none waits
// for ever.
#include "campaign/game_main.h"
#include "campaign/saved_games.h"
#include "engine/packet.h"
#include "platform/bindings.h"
#include "platform/joystick_calibration.h"
#include "platform/paths.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int StickAtRest(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t) {
    if (stick != 0) return 1;
    *x = *y = 500;
    *buttons = 0;
    return 0;
}

int StickRange(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
    if (stick != 0) return 1;
    *min_x = *min_y = 0;
    *max_x = *max_y = 1000;
    return 0;
}

const JoystickStickSource kStick = {StickAtRest, StickRange};

std::string PrefsPath(const std::string& home) {
    return home + "/Kestrel Systems/SR Zhorani Chronicle/" + PREFS_FILE_NAME;
}

struct Reader {
    const char* name;
    // Where the file lies, given the folder the test runs in.
    std::string (*path)(const std::string& folder);
    void (*read)(const std::string& folder);
};

const Reader kReaders[] = {
    {"controls file", [](const std::string& f) { return f + "/sr1-prism-controls.txt"; },
     [](const std::string& f) {
         controls_set_folder_for_test(f.c_str());
         controls_load();
     }},
    {"joystick calibration", [](const std::string& f) { return f + "/j.cal"; },
     [](const std::string&) {
         joycal_set_stick_source_for_test(&kStick);
         LoadJoystickCalibration(9, 9, 1, 1);
     }},
    {"preferences", [](const std::string& f) { return PrefsPath(f); },
     [](const std::string& f) {
         setenv("XDG_DATA_HOME", f.c_str(), 1);
         PrefsKey* key = nullptr;
         win32_reg_open_key(nullptr, "Software", 0, 0, &key);
         win32_reg_close_key(key);
     }},
    {"option file", [](const std::string& f) { return f + "/SKYREACH.CFG"; },
     [](const std::string&) { ReadOptionWords(0, nullptr); }},
    {"install data", [](const std::string& f) { return f + "/install.dat"; },
     [](const std::string&) {
         std::string problem;
         ReadInstallData(INSTALL_DATA_NAME, &problem);
     }},
    {"saved games", [](const std::string& f) { return f + "/" + SAVE_FILE_NAME; },
     [](const std::string&) { AnySavedGame(); }},
    {"data file", [](const std::string& f) { return f + "/ROOMS.PAK"; },
     [](const std::string&) { PacketSize("ROOMS.PAK", 0); }},
};

std::string EscapeForRegex(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string(".[]{}()*+?^$|\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

enum Kind { FIFO, FOLDER, ZERO };
const char* const kKindNames[] = {"FIFO", "folder", "link to /dev/zero"};

bool PutInPlace(Kind kind, const std::string& path) {
    const std::string parent = path.substr(0, path.rfind('/'));
    std::string made;
    for (size_t at = 1; at != std::string::npos; at = parent.find('/', at + 1)) {
        made = parent.substr(0, parent.find('/', at));
        mkdir(made.c_str(), 0755);
    }
    mkdir(parent.c_str(), 0755);
    switch (kind) {
    case FIFO:
        return mkfifo(path.c_str(), 0644) == 0;
    case FOLDER:
        return mkdir(path.c_str(), 0755) == 0;
    case ZERO:
        return symlink("/dev/zero", path.c_str()) == 0;
    }
    return false;
}

TEST(HostileStartupFiles, EveryReaderRefusesAFifoAFolderAndDevZeroNamingTheFile) {
    for (const Reader& reader : kReaders) {
        for (Kind kind : {FIFO, FOLDER, ZERO}) {
            SCOPED_TRACE(std::string(reader.name) + " as a " + kKindNames[kind]);
            TempDir folder;
            const std::string path = reader.path(folder.path());
            ASSERT_TRUE(PutInPlace(kind, path)) << path;
            const std::string why = kind == FOLDER ? "a folder, not a file" : "not a regular file";
            // The line names the file as the reader opened it: by its path, or by its name in
            // the data folder.
            const std::string name = EscapeForRegex(path.substr(path.rfind('/') + 1));
            // A reader that blocks is ended by the alarm, which fails the case.
            EXPECT_EXIT(
                {
                    alarm(20);
                    ScopedChdir in(folder.path());
                    reader.read(folder.path());
                    std::fprintf(stderr, "reader returned\n");
                    std::exit(0);
                },
                testing::ExitedWithCode(0), name + ": " + why + "; not read\\.\n.*reader returned");
            // What stood there is left as it was: a folder is not taken for a bad file and
            // removed.
            struct stat info;
            EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        }
    }
}

TEST(HostileStartupFiles, ARegularFileOverTheBoundIsRefusedAndOneWithinReads) {
    TempDir folder;
    const std::string path = folder / "file";
    ASSERT_TRUE(WriteFile(path, std::string(100, 'x')));
    FILE* within = OpenFileForReading(path.c_str(), 100);
    ASSERT_NE(within, nullptr);
    char bytes[128];
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, within), 100u);
    std::fclose(within);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenFileForReading(path.c_str(), 99), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + ": larger than such a file can be; not read.\n");
    // A missing file is no news: nothing is logged.
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenFileForReading((folder / "absent").c_str(), 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
