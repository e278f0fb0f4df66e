// The fuzz targets that read through a file: the input written to a file of this process's own,
// under TMPDIR.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The path, made at the first call (one per program): "<TMPDIR or /tmp>/prism-<stem>-<pid><suffix>".
inline const std::string& FuzzInputPath(const char* stem, const char* suffix) {
    static const std::string path = [&] {
        const char* base = std::getenv("TMPDIR");
        return std::string(base && *base ? base : "/tmp") + "/prism-" + stem + "-" +
               std::to_string(getpid()) + suffix;
    }();
    return path;
}

// The input as the whole file; false when it could not be written.
inline bool WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}
