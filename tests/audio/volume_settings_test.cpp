// The volume settings in the preferences file, through the registry emulation.
#include "audio/audio_services.h"
#include "tests/support/test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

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
    }
    void TearDown() override {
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
