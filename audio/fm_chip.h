// The FM chips the DOS music driver plays on: an emulated OPL2 behind a small interface, so the
// driver never sees which emulation core runs and tests can record the register writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Master clock of the DOS sound cards' OPL2, and its sample rate (clock / 72).
constexpr uint32_t FM_CHIP_CLOCK_HZ = 3579545;
constexpr uint32_t FM_CHIP_RATE_HZ = 49715;

class FmChip {
  public:
    virtual ~FmChip() = default;
    virtual void reset() = 0;
    // One register write: the address port, then the data port.
    virtual void write(uint8_t reg, uint8_t value) = 0;
    // The next output sample at FM_CHIP_RATE_HZ (mono, the chip's 16-bit range).
    virtual int32_t generate() = 0;
};

enum class FmCore { ym3812, nuked };

// The core chosen by SR1_PRISM_OPL_CORE: "nuked" selects the Nuked OPL3 core run as an OPL2,
// anything else (or unset) the YM3812 core.
FmCore fm_core_from_environment();

// A reset chip on `core`; none when the core could not be created. A chip whose operators are
// all at rest renders its silence without running the core, to the same samples and the same
// later sound; `skip_rests` false runs the core every sample (the tests' reference).
std::unique_ptr<FmChip> fm_chip_create(FmCore core, bool skip_rests = true);

// For tests: a Nuked chip's whole state as bytes, its pointers into itself written as offsets,
// so two chips that will sound alike from here on compare equal, and whether it was resting.
// Empty bytes for the YM3812 core.
struct FmChipState {
    std::vector<uint8_t> bytes;
    bool resting = false;
};
FmChipState fm_chip_nuked_state(FmChip& chip);

// Makes the chips of one driver instance; an empty factory means the configured core.
using FmChipFactory = std::function<std::unique_ptr<FmChip>()>;
