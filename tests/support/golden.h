// Golden files: what a test expects kept under tests/<folder>/golden/. A mismatch prints the
// new text in full; with PRISM_UPDATE_GOLDEN=1 the kept file is rewritten first, so that whoever
// changed the frames or the simulation on purpose can keep the new ones. Every test that keeps a
// file goes through here, so that the one rule holds for all: CI never rewrites one.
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

// Frame hashes in runs: one "hash count" line per run of equal frames, so a scene that holds a
// picture keeps one line however long it holds it.
class HashRuns {
  public:
    void Add(uint64_t hash) {
        if (repeats_ && hash == last_) {
            ++repeats_;
            return;
        }
        Flush();
        last_ = hash;
        repeats_ = 1;
    }
    // The lines so far, the run still open included.
    std::string Text() const {
        std::string text = text_;
        if (repeats_) text += Line();
        return text;
    }

  private:
    void Flush() {
        if (repeats_) text_ += Line();
    }
    std::string Line() const {
        char line[48];
        std::snprintf(line, sizeof line, "%016llx %d\n", static_cast<unsigned long long>(last_),
                      repeats_);
        return line;
    }
    std::string text_;
    uint64_t last_ = 0;
    int repeats_ = 0;
};

inline std::string GoldenPath(const std::string& folder, const std::string& name) {
    return std::string(PRISM_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name;
}

// True when this run is asked to rewrite the kept files. With CI set (to anything) the ask is
// refused with a failure: a CI run that rewrote what it compares with would pass whatever it found.
inline bool UpdatingGolden() {
    const char* update = std::getenv("PRISM_UPDATE_GOLDEN");
    if (!update || std::string(update) != "1") return false;
    const char* ci = std::getenv("CI");
    if (ci) {
        ADD_FAILURE() << "PRISM_UPDATE_GOLDEN=1 is refused while CI is set (CI=" << ci
                      << "): kept files are rewritten only outside CI";
        return false;
    }
    return true;
}

// Rewrites a kept file with `bytes` (only when UpdatingGolden() said yes).
inline void RewriteGolden(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(WriteFile(path, bytes)) << "cannot rewrite the kept file " << path;
}

// Compares `text` with the kept file at `path`, after rewriting it when asked to.
inline void ExpectGoldenFile(const std::string& path, const std::string& text) {
    if (UpdatingGolden() && text != ReadFile(path)) RewriteGolden(path, text);
    EXPECT_EQ(text, ReadFile(path)) << path << " now reads:\n" << text;
}

// Compares `text` with tests/<folder>/golden/<name>.
inline void ExpectGolden(const std::string& folder, const std::string& name,
                         const std::string& text) {
    ExpectGoldenFile(GoldenPath(folder, name), text);
}
