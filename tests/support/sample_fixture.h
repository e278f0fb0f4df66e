// The sample data set (tests/support/sample_set.h) entered for a test: the game's file table
// built from its INSTALL.DAT and the working directory in its GAMEDAT.
#pragma once

#include "engine/file_table.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

// How a test uses the sample set: in place, for a test that only reads it (a change to it
// fails the test, naming what changed), or as a private copy it may change.
enum class SampleAccess { read_only, private_copy };

// A folder path with the same `/` as TempDir's.
class FolderPath {
  public:
    explicit FolderPath(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

class SampleDataFolder {
  public:
    // Enters the set's GAMEDAT and builds its file table; ok() tells whether both worked.
    explicit SampleDataFolder(SampleAccess access = SampleAccess::read_only) {
        std::string error;
        if (access == SampleAccess::private_copy) {
            copy_ = std::make_unique<TempDir>();
            written_ = CopySampleSet(copy_->path(), &error);
        } else {
            written_ = !SharedSampleSetDir().empty();
            if (!written_) error = "no shared sample set";
        }
        EXPECT_TRUE(written_) << error;
        dir_ = FolderPath(copy_ ? copy_->path() : SharedSampleSetDir());
        if (!written_) return;
        if (!copy_) before_ = TakeSampleSetSnapshot(dir_.path());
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
        if (written_ && !copy_) {
            const std::string changes =
                SampleSetChanges(before_, TakeSampleSetSnapshot(dir_.path()));
            EXPECT_EQ(changes, "") << "a test that reads the shared sample set in " << dir_.path()
                                   << " changed it (use a private copy)";
        }
    }
    SampleDataFolder(const SampleDataFolder&) = delete;
    SampleDataFolder& operator=(const SampleDataFolder&) = delete;
    bool ok() const { return written_ && pFileTable != nullptr; }
    // Points the game at this folder's table again, for a folder kept across tests whose game
    // state is reset in between.
    void Use() {
        if (built_) pFileTable = built_;
    }
    // The folder holding SR1.
    const FolderPath& dir() const { return dir_; }

  private:
    std::unique_ptr<TempDir> copy_; // the private copy, if one was asked for
    FolderPath dir_{""};
    bool written_ = false;
    SampleSetSnapshot before_;
    std::unique_ptr<ScopedChdir> cd_;
    std::string install_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
    FileTableEntry* built_ = nullptr; // what BuildFileTable gave
};

// A fixture whose suite shares one sample data set (in place, or one private copy for a suite
// that changes it), entered before its first test; each test points the game at it again with
// UseSampleData().
template <class Base, SampleAccess access = SampleAccess::read_only>
class SharedSampleData : public Base {
  protected:
    static void SetUpTestSuite() { folder_ = new SampleDataFolder(access); }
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

// A fixture whose suite shares one private copy of the sample data set (`*data_`, holding SR1),
// for runs of the real program on it, which may write beside the data; nothing is entered or
// loaded in this process.
template <class Base> class SharedSampleSet : public Base {
  protected:
    static void SetUpTestSuite() {
        data_ = new TempDir;
        std::string error;
        written_ = CopySampleSet(data_->path(), &error);
        ASSERT_TRUE(written_) << error;
    }
    static void TearDownTestSuite() {
        delete data_;
        data_ = nullptr;
    }
    static inline TempDir* data_ = nullptr;
    static inline bool written_ = false;
};

// The GAMEDAT folder of one private copy of the sample data set for the whole test program, for
// the real program's runs outside a fixture; the copy stays until the program ends.
inline const std::string& ProgramSampleGamedat() {
    static std::unique_ptr<TempDir> dir;
    static std::string gamedat;
    if (!dir) {
        dir = std::make_unique<TempDir>();
        std::string error;
        if (!CopySampleSet(dir->path(), &error)) ADD_FAILURE() << error;
        gamedat = *dir / "SR1/GAMEDAT";
    }
    return gamedat;
}
