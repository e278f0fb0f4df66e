// The sample Nebulon demo folder for a test, copied from one written once per test program: the
// writer draws and synthesises every picture, film and sound of the folder afresh, a second or
// two each time under the sanitizers. What a test changes in its copy stays in its copy.
#pragma once

#include "tests/support/test_support.h"
#include "tools/writers/sample_nebulon.h"

#include <filesystem>
#include <string>
#include <system_error>

// Fills `dir` (made when missing) with the sample folder: false with `error` set.
inline bool WriteSampleNebulonFolder(const std::string& dir, std::string* error) {
    static TempDir written;
    static std::string written_error;
    static const bool ok = sample_nebulon_write(written / "demo", &written_error);
    if (!ok) {
        *error = written_error;
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec)
        std::filesystem::copy(written / "demo", dir,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              ec);
    if (ec) {
        *error = "can't copy the sample demo folder into " + dir + ": " + ec.message();
        return false;
    }
    return true;
}
