// A folder of this process's own under TMPDIR, entered once and removed at exit, for the fuzz
// targets whose reader takes its file from the working directory.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline const std::string& EnterFuzzFolder(const char* stem) {
    static const std::string folder = [stem] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/prism-" + stem + "-fuzz.XXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
        return pattern;
    }();
    return folder;
}
