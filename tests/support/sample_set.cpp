/*
 * Gives a test program one shared sample set, copies it on request, and finds changes by comparing
 * two listings of a folder. CopySampleSet takes its source from SharedSampleSetDir, so the first
 * call of either may have to run the writer program. The listings hold sizes and times, not
 * contents.
 */
#include "tests/support/sample_set.h"

#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

const std::string& SharedSampleSetDir() {
    // The lambda runs once, on the first call; later calls return the same string.
    static const std::string dir = [] {
        const std::string built = PRISM_SAMPLE_SET_DIR;
        std::error_code ec;
        if (fs::is_regular_file(built + "/written", ec)) return built;
        // The writer program rather than the writers themselves: a test program links only its
        // own layer, and the writers draw over tables of layers above the lowest.
        static std::unique_ptr<TempDir> own = std::make_unique<TempDir>();
        const ProgramRun run =
            RunProgram({BuiltProgram("sr1-sample-data"), own->path()}, own->path(), {}, 600);
        if (run.status != 0)
            ADD_FAILURE() << "the build's sample set " << built
                          << " is missing and writing one failed: " << run.errors;
        return own->path();
    }();
    return dir;
}

bool CopySampleSet(const std::string& dir, std::string* error) {
    const fs::path from = fs::path(SharedSampleSetDir()) / SAMPLE_GAME_FOLDER;
    std::error_code ec;
    if (!fs::is_directory(from, ec)) {
        if (error) *error = from.string() + ": no sample set there";
        return false;
    }
    const fs::path to = fs::path(dir) / SAMPLE_GAME_FOLDER;
    // An existing target is no error: files of the same name are overwritten, while extra files
    // already there stay.
    fs::create_directories(to, ec);
    if (!ec)
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        if (error) *error = "copying " + from.string() + " to " + to.string() + ": " + ec.message();
        return false;
    }
    return true;
}

SampleSetSnapshot TakeSampleSetSnapshot(const std::string& dir) {
    SampleSetSnapshot snapshot;
    std::error_code ec;
    // With the error code, a missing folder gives an empty snapshot instead of an exception.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = fs::relative(it->path(), dir, ec).string();
        SampleSetSnapshot::File file;
        std::error_code stat_ec;
        // Folders are recorded too, with size 0 and their own time. A file added in SR1 can
        // therefore report both "SR1 changed" and "SR1/name added".
        if (it->is_regular_file(stat_ec)) file.size_bytes = it->file_size(stat_ec);
        file.modified_ns = it->last_write_time(stat_ec).time_since_epoch().count();
        snapshot.files[path] = file;
    }
    return snapshot;
}

std::string SampleSetChanges(const SampleSetSnapshot& before, const SampleSetSnapshot& after) {
    std::string changes;
    for (const auto& [path, file] : before.files) {
        const auto now = after.files.find(path);
        if (now == after.files.end())
            changes += path + " removed\n";
        else if (!(now->second == file))
            changes += path + " changed\n";
    }
    // The first pass cannot see paths that are new in `after`. Renaming a to b directly under the
    // folder gives "a removed" and then "b added".
    for (const auto& [path, file] : after.files)
        if (!before.files.count(path)) changes += path + " added\n";
    return changes;
}
