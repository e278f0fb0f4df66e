// The FM driver's fuzz targets run on chips that ignore their writes: the driver's reading and
// state are fuzzed, not the emulation cores.
#pragma once

#include "audio/fm_chip.h"

#include <memory>

class SilentFmChip final : public FmChip {
  public:
    void reset() override {}
    void write(uint8_t, uint8_t) override {}
    int32_t generate() override { return 0; }
};

inline FmChipFactory SilentFmChips() {
    return [] { return std::make_unique<SilentFmChip>(); };
}
