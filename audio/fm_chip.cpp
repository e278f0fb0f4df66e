// The two emulation cores behind the chip interface. Their headers declare C functions without
// saying so, hence the extern "C" around them; both headers only ever meet here.
#include "audio/fm_chip.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <adplug/fmopl.h>
#include <adplug/nukedopl.h>
}

namespace {

// The YM3812 core shares its tables among its chips and builds and frees them, counted, in
// create and destroy: instances come and go on more than one thread.
std::mutex ym3812_tables;

class Ym3812Chip final : public FmChip {
  public:
    explicit Ym3812Chip(FM_OPL* opl) : opl_(opl) {}
    ~Ym3812Chip() override {
        std::lock_guard<std::mutex> hold(ym3812_tables);
        OPLDestroy(opl_);
    }
    void reset() override { OPLResetChip(opl_); }
    void write(uint8_t reg, uint8_t value) override {
        OPLWrite(opl_, 0, reg);
        OPLWrite(opl_, 1, value);
    }
    int32_t generate() override {
        INT16 sample = 0;
        YM3812UpdateOne(opl_, &sample, 1);
        return sample;
    }

  private:
    FM_OPL* opl_;
};

// Nuked's chip is an OPL3 that stays in its OPL2-compatible mode: nothing ever sets the OPL3
// enable bit, so both its outputs carry the same mono mix.
class NukedChip final : public FmChip {
  public:
    NukedChip() { reset(); }
    void reset() override { OPL3_Reset(&chip_, FM_CHIP_RATE_HZ); }
    void write(uint8_t reg, uint8_t value) override { OPL3_WriteReg(&chip_, reg, value); }
    int32_t generate() override {
        Bit16s frame[2] = {0, 0};
        OPL3_Generate(&chip_, frame);
        return frame[0];
    }

  private:
    opl3_chip chip_{};
};

} // namespace

FmCore fm_core_from_environment() {
    const char* core = std::getenv("SR1_PRISM_OPL_CORE");
    return core && std::strcmp(core, "nuked") == 0 ? FmCore::nuked : FmCore::ym3812;
}

std::unique_ptr<FmChip> fm_chip_create(FmCore core) {
    if (core == FmCore::nuked) return std::make_unique<NukedChip>();
    FM_OPL* opl = nullptr;
    {
        std::lock_guard<std::mutex> hold(ym3812_tables);
        opl = OPLCreate(OPL_TYPE_YM3812, int(FM_CHIP_CLOCK_HZ), int(FM_CHIP_RATE_HZ));
    }
    if (!opl) return nullptr;
    auto chip = std::make_unique<Ym3812Chip>(opl);
    chip->reset();
    return chip;
}
