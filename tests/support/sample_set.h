// The sample data set the build writes once (tests/CMakeLists.txt) and every test program
// shares: a test that only reads it uses it in place; a test whose run may change it (the real
// program saves, a test writes beside it) takes a private copy, which costs far less than
// writing the set again.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The folder holding the shared set's SR1. When the build's set is missing (a test program
// run from elsewhere), the set is written once into a folder of this program's own,
// by the build's sr1-sample-data.
const std::string& SharedSampleSetDir();

// Copies the shared set into `dir` (dir/SR1/...), for a test that may change it. False, with
// the reason in `error`, when the set is missing or the copy fails.
bool CopySampleSet(const std::string& dir, std::string* error);

// What a folder holds: every file's size and modification time by its path under the folder.
struct SampleSetSnapshot {
    struct File {
        uintmax_t size_bytes = 0;
        int64_t modified_ns = 0;
        bool operator==(const File&) const = default;
    };
    std::map<std::string, File> files;
};
SampleSetSnapshot TakeSampleSetSnapshot(const std::string& dir);
// The paths added, removed or changed from `before` to `after`, one per line; "" when none.
std::string SampleSetChanges(const SampleSetSnapshot& before, const SampleSetSnapshot& after);
