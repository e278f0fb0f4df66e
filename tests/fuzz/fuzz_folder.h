// A folder of this process's own under TMPDIR, entered once and removed at exit (the targets
// remove their files after each input), for the fuzz targets whose reader takes its file from
// the working directory.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string& FuzzFolderPath() {
    static std::string folder;
    return folder;
}

inline const std::string& EnterFuzzFolder(const char* stem) {
    std::string& folder = FuzzFolderPath();
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/prism-" + stem + "-fuzz.XXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
        folder = pattern;
        std::atexit([] {
            if (chdir("/") == 0) rmdir(FuzzFolderPath().c_str());
        });
    }
    return folder;
}
