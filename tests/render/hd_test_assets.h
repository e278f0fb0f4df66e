// What the HD picture tests share: a shape in a tagged block as the game's loaders hand it over,
// and a pack folder of their own that the HD asset search finds.
#pragma once

#include "engine/memory.h"
#include "render/hd_assets.h"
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
