// Golden files: what a test expects kept under tests/<folder>/golden/. A mismatch prints the
// new text in full; with PRISM_UPDATE_GOLDEN=1 the kept file is rewritten instead, so that whoever
// changed the frames or the simulation on purpose can keep the new ones.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline uint64_t Fnv1a64(const void* data, size_t size) {
    uint64_t h = 14695981039346656037ull;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}
inline uint64_t Fnv1a64(const std::string& bytes) {
    return Fnv1a64(bytes.data(), bytes.size());
}
inline uint64_t Fnv1a64(const std::vector<uint8_t>& bytes) {
    return Fnv1a64(bytes.data(), bytes.size());
}

// One line per file: the hash of its bytes, so the line count is the file count.
inline std::string HashFiles(const std::vector<std::string>& paths) {
    std::string hashes;
    for (const std::string& path : paths) {
        char line[32];
        std::snprintf(line, sizeof line, "%016llx\n",
                      static_cast<unsigned long long>(Fnv1a64(ReadFile(path))));
        hashes += line;
    }
    return hashes;
}

// Compares `text` with tests/<folder>/golden/<name>.
inline void ExpectGolden(const std::string& folder, const std::string& name,
                         const std::string& text) {
    const std::string path = std::string(PRISM_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name;
    const char* update = std::getenv("PRISM_UPDATE_GOLDEN");
    if (update && std::string(update) == "1" && text != ReadFile(path)) {
        ASSERT_TRUE(WriteFile(path, text)) << path;
    }
    EXPECT_EQ(text, ReadFile(path)) << name << " now reads:\n" << text;
}
