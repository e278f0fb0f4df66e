// The sample data set written to a temporary folder, with the game's file table built from its
// INSTALL.DAT and the working directory in its GAMEDAT.
#pragma once

#include "engine/file_table.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class SampleDataFolder {
  public:
    // Writes the set and enters GAMEDAT; ok() tells whether both worked.
    SampleDataFolder() {
        std::string error;
        written_ = sample_data_write(dir_.path(), &error);
        EXPECT_TRUE(written_) << error;
        if (!written_) return;
        cd_ = std::make_unique<ScopedChdir>(dir_ / "SR1/GAMEDAT");
        install_ = ReadFile("INSTALL.DAT");
        pFileTable = BuildFileTable(reinterpret_cast<const uint8_t*>(install_.data()),
                                    install_.size(), table_);
        built_ = pFileTable;
        EXPECT_NE(pFileTable, nullptr);
    }
    // The game must not keep reading a table that is gone.
    ~SampleDataFolder() {
        if (built_ && pFileTable == built_) pFileTable = nullptr;
    }
    SampleDataFolder(const SampleDataFolder&) = delete;
    SampleDataFolder& operator=(const SampleDataFolder&) = delete;
    bool ok() const { return written_ && pFileTable != nullptr; }
    // Points the game at this folder's table again, for a folder kept across tests whose game
    // state is reset in between.
    void Use() {
        if (built_) pFileTable = built_;
    }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    bool written_ = false;
    std::unique_ptr<ScopedChdir> cd_;
    std::string install_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
    FileTableEntry* built_ = nullptr; // what BuildFileTable gave
};

// A fixture whose suite shares one sample data set, written before its first test; each test
// points the game at it again with UseSampleData().
template <class Base> class SharedSampleData : public Base {
  protected:
    static void SetUpTestSuite() { folder_ = new SampleDataFolder(); }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // False when the set could not be written.
    static bool UseSampleData() {
        folder_->Use();
        return folder_->ok();
    }
    // One suite runs at a time, so the suites of one base share the slot in turn.
    static inline SampleDataFolder* folder_ = nullptr;
};

// A fixture whose suite shares one sample data set written to a folder (`*data_`, holding SR1),
// for runs of the real program on it; nothing is entered or loaded in this process.
template <class Base> class SharedSampleSet : public Base {
  protected:
    static void SetUpTestSuite() {
        data_ = new TempDir;
        std::string error;
        written_ = sample_data_write(data_->path(), &error);
        ASSERT_TRUE(written_) << error;
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    static inline TempDir* data_ = nullptr;
    static inline bool written_ = false;
};

// The GAMEDAT folder of one sample data set written for the whole test program, for the real
// program's runs outside a fixture; the set stays until the program ends.
inline const std::string& ProgramSampleGamedat() {
    static std::unique_ptr<TempDir> dir;
    static std::string gamedat;
    if (!dir) {
        dir = std::make_unique<TempDir>();
        std::string error;
        if (!sample_data_write(dir->path(), &error)) ADD_FAILURE() << error;
        gamedat = *dir / "SR1/GAMEDAT";
    }
    return gamedat;
}
