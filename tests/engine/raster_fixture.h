// Helpers of the raster, shape, text and pop-up tests: the screen up on a hidden window with
// its waits on a fake clock, shapes and fonts in tagged heap blocks, and a test font whose
// glyphs show which character they are.
#pragma once

#include "engine/memory.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "tests/platform/frame_test_support.h"
#include "tests/support/game_state_fixture.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// A copy of `bytes` in a tagged heap block, as the packet loader gives an entry.
inline void* TaggedBlock(const Bytes& bytes) {
    void* block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
    if (block && !bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// A shape entry in its own block for the life of the object.
class ShapeBlock {
  public:
    explicit ShapeBlock(const Bytes& bytes) : block_(TaggedBlock(bytes)) {}
    explicit ShapeBlock(const std::vector<ShapePicture>& frames, const ShapeWriterOptions& o = {})
        : ShapeBlock(WriteShape(frames, o)) {}
    ~ShapeBlock() { FreeMem(block_); }
    ShapeBlock(const ShapeBlock&) = delete;
    ShapeBlock& operator=(const ShapeBlock&) = delete;
    const Shape* get() const { return static_cast<const Shape*>(block_); }
    operator const Shape*() const { return get(); }

  private:
    void* block_;
};

// The screen: the frame layer on a hidden window, display mode 19, dibViewport made the screen,
// every present's wait on a fake clock.
class ScreenTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        FakeClock::Reset(1000);
        dib_set_clock(FakeClock::Now, FakeClock::Sleep);
        window_ = std::make_unique<HiddenWindow>(320, 240);
        ASSERT_NE(window_->get(), nullptr) << TestVideoError();
        DIBinstall(window_->get());
        SetDefaultFramePeriod();
        display_mode = DISPLAY_MODE_MCGA;
        alloc_screen(&dibViewport);
        std::memset(DIBgetBits(), 0, FRAME_SIZE_BYTES);
        surfaces_ = SurfaceCount();
    }
    void TearDown() override {
        EXPECT_EQ(SurfaceCount(), surfaces_) << "a viewport was left allocated";
        DIBremove();
        window_.reset();
        dib_set_clock(nullptr, nullptr);
        display_mode = -1;
        GameStateTest::TearDown();
    }
    uint8_t* Screen() { return DIBgetBits(); }
    uint8_t& At(int x, int y) { return DIBgetBits()[y * FRAME_WIDTH + x]; }
    std::vector<uint8_t> ScreenCopy() {
        return std::vector<uint8_t>(DIBgetBits(), DIBgetBits() + FRAME_SIZE_BYTES);
    }
    // A picture that tells every pixel apart: (x + 3y) mod 250, never 255.
    void FillScreenPattern() {
        for (int y = 0; y < FRAME_HEIGHT; ++y)
            for (int x = 0; x < FRAME_WIDTH; ++x)
                At(x, y) = uint8_t((x + 3 * y) % 250);
    }

    std::unique_ptr<HiddenWindow> window_;
    int surfaces_ = 0;
};

// A font whose glyph for character c is `width` x `height` pixels of value c + shift (drawn
// unchanged: none is one of the keys 1 and 2); the space is transparent.
inline FontPicture BlockFont(int width = 8, int height = 8, int shift = 0) {
    FontPicture font;
    font.height = height;
    for (int c = 32; c < 127; ++c) {
        FontGlyph& g = font.glyphs[size_t(c)];
        g.width = width;
        g.pixels.assign(size_t(width) * size_t(height), c == ' ' ? uint8_t(255) : uint8_t(c + shift));
    }
    return font;
}

// Puts a font block into the cache as font n (as if it had been loaded) for the life of the
// object, and gives the old entry back afterwards.
class CachedFont {
  public:
    CachedFont(int n, const Bytes& bytes) : n_(n), old_(apLoadedFont[n]) {
        block_ = static_cast<uint8_t*>(TaggedBlock(bytes));
        apLoadedFont[n] = block_;
    }
    ~CachedFont() {
        apLoadedFont[n_] = old_;
        FreeMem(block_);
    }
    CachedFont(const CachedFont&) = delete;
    CachedFont& operator=(const CachedFont&) = delete;
    const uint8_t* get() const { return block_; }

  private:
    int n_;
    const uint8_t* old_;
    uint8_t* block_;
};
