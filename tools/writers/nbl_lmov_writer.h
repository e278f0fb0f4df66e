// A writer of the demo's LMov films: the header, the record table, the colour table, frames
// coded as scanline runs over the frame before, and 8-bit sound in blocks.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <vector>

constexpr int LMOV_WIDTH = 320;
constexpr int LMOV_HEIGHT = 240;

struct LmovRecord {
    uint32_t kind = 2; // 2 a frame, 1 or 17 a sound block
    Bytes data;
};
struct LmovSpec {
    uint32_t fps = 12;
    uint8_t fill = 0; // the colour the frame buffer starts with
    MacColours colours{};
    bool audio = false;
    uint32_t rate_hz = 11025;
    uint32_t block_size = 0;
    uint32_t audio_total = 0; // the bytes of sound the blocks hold, the last block's rest unused
    std::vector<LmovRecord> records; // in file order
};
Bytes lmov_bytes(const LmovSpec& spec);

// One frame's codes over the frame before it (both 320 x 240 indices): unchanged pixels
// skipped, runs of one colour filled, the rest copied, a row ended at its last change.
Bytes lmov_encode_frame(const uint8_t* previous, const uint8_t* frame);

// A whole film: its frames coded in turn from a buffer of the fill colour, and the sound (8-bit
// unsigned) cut into blocks of `block_size`, each block placed before the frame it starts with.
LmovSpec lmov_film(const std::vector<std::vector<uint8_t>>& frames, uint32_t fps, uint8_t fill,
                   const MacColours& colours, const Bytes& sound = {}, uint32_t rate_hz = 11025,
                   uint32_t block_size = 2048);
