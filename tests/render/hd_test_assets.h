// What the HD picture tests share: a shape in a tagged block as the game's loaders hand it over,
// a pack folder of their own that the HD asset search finds, and picture calls recorded on a
// clock of their own.
#pragma once

#include "engine/memory.h"
#include "render/hd_assets.h"
#include "render/hd_picture_io.h"
#include "tests/support/test_support.h"
#include "tools/writers/shape_writer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

struct Shape;

class TaggedShape {
  public:
    explicit TaggedShape(const std::vector<ShapePicture>& frames) {
        const Bytes bytes = WriteShape(frames);
        block_ = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
        std::memcpy(block_, bytes.data(), bytes.size());
    }
    ~TaggedShape() { FreeMem(block_); }
    TaggedShape(const TaggedShape&) = delete;
    TaggedShape& operator=(const TaggedShape&) = delete;
    const Shape* get() const { return reinterpret_cast<const Shape*>(block_); }

  private:
    uint8_t* block_;
};

// <dir>/bin/ becomes the program's folder, so <dir>/cutscenes is the pack the search finds, and
// no developer folder or SR1_PRISM_CUTSCENES stands before it.
inline void UseTestPack(const TempDir& dir) {
    hd_assets_reset_state();
    unsetenv("SR1_PRISM_CUTSCENES");
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "cutscenes");
    hd_assets_set_folders((dir / "bin/").c_str(), (dir / "none").c_str());
}

// What the medal case and the room videos asked of the picture layer, and their clock.
struct PictureCalls {
    uint32_t now = 0;
    int shows = 0, hides = 0, idles = 0;
    int key = -2, rows = -2;
    std::vector<uint8_t> shown; // the last picture shown, BGRA
    int width = 0, height = 0;
};
inline PictureCalls g_picture_calls;

inline const HdPictureIo kRecordingPictureIo = {
    [] { return g_picture_calls.now; },
    [] { return 1; },
    [](const uint8_t* pixels, int w, int h) {
        ++g_picture_calls.shows;
        g_picture_calls.shown.assign(pixels, pixels + size_t(w) * h * 4);
        g_picture_calls.width = w;
        g_picture_calls.height = h;
        return 1;
    },
    [] { ++g_picture_calls.hides; },
    [](int key, int rows) {
        g_picture_calls.key = key;
        g_picture_calls.rows = rows;
    },
    [] { ++g_picture_calls.idles; },
};
