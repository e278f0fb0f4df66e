// A folder of this process's own under TMPDIR (else in memory, /dev/shm), entered once and
// removed at exit (the targets remove their files after each input), for the fuzz targets whose
// reader takes its file from the working directory.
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
        // In memory where the system has it: the readers' saves flush to the disk, and a wait
        // for the disk would be most of an input's time.
        const char* base = std::getenv("TMPDIR");
        if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/prism-" + stem + "-fuzz.XXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
        folder = pattern;
        std::atexit([] {
            if (chdir("/") == 0) rmdir(FuzzFolderPath().c_str());
        });
    }
    return folder;
}
