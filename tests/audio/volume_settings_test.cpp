// The volume settings in the preferences file, through the registry emulation.
#include "audio/audio_services.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the preferences file held after each write: a kill may come between any two.
std::vector<std::string> g_written;
void RecordWrite(const char* path) {
    g_written.push_back(ReadFile(path));
}

// Points SDL's preference folder into a fresh temporary folder for the test's length.
class VolumeSettings : public testing::Test {
  protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
        char* folder = SDL_GetPrefPath("Kestrel Systems", "SR Zhorani Chronicle");
        ASSERT_NE(folder, nullptr) << SDL_GetError();
        file_ = std::string(folder) + "sr1-modern.cfg";
        SDL_free(folder);
        g_written.clear();
        win32_set_prefs_written_hook_for_test(RecordWrite);
    }
    void TearDown() override {
        win32_set_prefs_written_hook_for_test(nullptr);
        if (had_old_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        nMusicVolume = 20;
        nSFXVolume = 20;
    }

    TempDir home_;
    std::string file_;
    std::string old_;
    bool had_old_ = false;
};

TEST_F(VolumeSettings, MissingValuesBecomeFullVolumeAndAreWrittenBack) {
    nMusicVolume = 3;
    nSFXVolume = 4;
    LoadVolumeSettings();
    EXPECT_EQ(nMusicVolume, 20);
    EXPECT_EQ(nSFXVolume, 20);
    EXPECT_EQ(ReadFile(file_), "MusicVolume=20\nSFXVolume=20\nCheater=0\n");
}

// A first start writes the file once, in its final state: no kill can leave a muted volume.
TEST_F(VolumeSettings, FirstStartWritesThePreferencesOnceInTheirFinalState) {
    struct Case {
        const char* before; // null: no file
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {nullptr, {"MusicVolume=20\nSFXVolume=20\nCheater=0\n"}},
        {"MusicVolume=99\nSFXVolume=21\nCheater=1\n",
         {"MusicVolume=20\nSFXVolume=20\nCheater=1\n"}},
        {"MusicVolume=5\nSFXVolume=6\nCheater=0\n", {}},
    };
    for (const Case& c : cases) {
        std::remove(file_.c_str());
        if (c.before) {
            ASSERT_TRUE(WriteFile(file_, c.before));
        }
        g_written.clear();
        LoadVolumeSettings();
        EXPECT_EQ(g_written, c.writes) << (c.before ? c.before : "no file");
    }
    // A save writes both volumes at once.
    nMusicVolume = 3;
    nSFXVolume = 4;
    g_written.clear();
    SaveVolumeSettings();
    EXPECT_EQ(g_written, std::vector<std::string>{"MusicVolume=3\nSFXVolume=4\nCheater=0\n"});
}

TEST_F(VolumeSettings, SavedVolumesLoadBackAndKeepTheCheatSwitch) {
    ASSERT_TRUE(WriteFile(file_, "MusicVolume=20\nSFXVolume=20\nCheater=1\n"));
    nMusicVolume = 7;
    nSFXVolume = 0;
    SaveVolumeSettings();
    EXPECT_EQ(ReadFile(file_), "MusicVolume=7\nSFXVolume=0\nCheater=1\n");
    nMusicVolume = 20;
    nSFXVolume = 20;
    LoadVolumeSettings();
    EXPECT_EQ(nMusicVolume, 7);
    EXPECT_EQ(nSFXVolume, 0);
}

// A volume above 20 would index past the gain table; it counts as unreadable.
TEST_F(VolumeSettings, VolumeOutOfRangeIsReplacedByFullVolume) {
    ASSERT_TRUE(WriteFile(file_, "MusicVolume=99\nSFXVolume=21\nCheater=0\n"));
    LoadVolumeSettings();
    EXPECT_EQ(nMusicVolume, 20);
    EXPECT_EQ(nSFXVolume, 20);
    EXPECT_EQ(ReadFile(file_), "MusicVolume=20\nSFXVolume=20\nCheater=0\n");
    ASSERT_TRUE(WriteFile(file_, "MusicVolume=20\nSFXVolume=12\nCheater=0\n"));
    LoadVolumeSettings();
    EXPECT_EQ(nSFXVolume, 12);
}

} // namespace
