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
    Ym3812Chip(FM_OPL* opl, bool skip_rests) : opl_(opl), skip_rests_(skip_rests) {}
    ~Ym3812Chip() override {
        std::lock_guard<std::mutex> hold(ym3812_tables);
        OPLDestroy(opl_);
    }
    void reset() override {
        OPLResetChip(opl_);
        // A reset leaves every operator's envelope counter at the core's "off" value.
        off_counter_ = opl_->P_CH[0].SLOT[0].evc;
        resting_ = false;
        until_check_ = 0;
    }
    void write(uint8_t reg, uint8_t value) override {
        OPLWrite(opl_, 0, reg);
        OPLWrite(opl_, 1, value);
        resting_ = false;
        until_check_ = 0;
    }
    int32_t generate() override {
        if (resting_) {
            // What a sample of a chip at rest changes: its two LFO counters, nothing else.
            opl_->amsCnt = int32_t(uint32_t(opl_->amsCnt) + uint32_t(opl_->amsIncr));
            opl_->vibCnt = int32_t(uint32_t(opl_->vibCnt) + uint32_t(opl_->vibIncr));
            return 0;
        }
        INT16 sample = 0;
        YM3812UpdateOne(opl_, &sample, 1);
        if (skip_rests_ && --until_check_ <= 0) {
            resting_ = sample == 0 && at_rest();
            until_check_ = kRestCheckPeriod;
        }
        return sample;
    }

  private:
    // Every operator's envelope off and still, no feedback left in any channel and the rhythm
    // section (whose noise draws on rand()) off: the core then skips every operator, so each
    // sample until the next write is exactly zero.
    bool at_rest() const {
        if (opl_->rythm & 0x20) return false;
        for (int c = 0; c < opl_->max_ch; ++c) {
            const OPL_CH& ch = opl_->P_CH[c];
            if (ch.op1_out[0] != 0 || ch.op1_out[1] != 0) return false;
            for (const OPL_SLOT& slot : ch.SLOT)
                if (slot.evs != 0 || slot.evc != off_counter_) return false;
        }
        return true;
    }

    // A chip that falls silent by itself is found at rest within this many samples.
    static constexpr int kRestCheckPeriod = 64;
    FM_OPL* opl_;
    bool skip_rests_;
    bool resting_ = false;
    int until_check_ = 0;
    INT32 off_counter_ = 0;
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

std::unique_ptr<FmChip> fm_chip_create(FmCore core, bool skip_rests) {
    if (core == FmCore::nuked) return std::make_unique<NukedChip>();
    FM_OPL* opl = nullptr;
    {
        std::lock_guard<std::mutex> hold(ym3812_tables);
        opl = OPLCreate(OPL_TYPE_YM3812, int(FM_CHIP_CLOCK_HZ), int(FM_CHIP_RATE_HZ));
    }
    if (!opl) return nullptr;
    auto chip = std::make_unique<Ym3812Chip>(opl, skip_rests);
    chip->reset();
    return chip;
}
