// The two emulation cores behind the chip interface. Their headers declare C functions without
// saying so, hence the extern "C" around them; both headers only ever meet here.
#include "audio/fm_chip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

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
//
// The core runs every operator every sample, sounding or not. A chip at rest (OPL2 mode, rhythm
// off, every envelope off at full attenuation) can only ever put out 0 or -1 per operator: the
// sign of its wave at the running phase. Until the next write such a chip is stepped here, doing
// only what the core's sample would change: phases by their increments, feedback, those signs,
// the mix, the LFO positions, the timer and the noise register.
class NukedChip final : public FmChip {
  public:
    explicit NukedChip(bool skip_rests) : skip_rests_(skip_rests) { reset(); }
    void reset() override {
        OPL3_Reset(&chip_, FM_CHIP_RATE_HZ);
        resting_ = false;
        until_check_ = 0;
    }
    void write(uint8_t reg, uint8_t value) override {
        if (resting_) settle();
        OPL3_WriteReg(&chip_, reg, value);
        resting_ = false;
        until_check_ = 0;
    }
    int32_t generate() override {
        if (!resting_ && skip_rests_ && --until_check_ <= 0) {
            resting_ = enter_rest();
            until_check_ = kRestCheckPeriod;
        }
        if (resting_) return rest_sample();
        Bit16s frame[2] = {0, 0};
        OPL3_Generate(&chip_, frame);
        return frame[0];
    }

    // The core's state as the core itself would hold it now.
    const opl3_chip& state() {
        if (resting_) {
            settle();
            resting_ = false;
            until_check_ = 0;
        }
        return chip_;
    }
    bool resting() const { return resting_; }

  private:
    static constexpr int kSlots = 36, kChannels = 18;
    // The core's order within a sample: slots 0..14, the first mix, 15..32, the second mix, 33..35.
    static constexpr int kFirstMixAfter = 15, kSecondMixAfter = 33;
    static constexpr uint16_t kEnvelopeOff = 0, kFullAttenuation = 0x1ff;

    // An operator at rest puts out -1 where its wave is negative and 0 elsewhere; of the four
    // OPL2 waves only the full sine has a negative half.
    static Bit16s RestOutput(const opl3_slot& slot, Bit16s mod) {
        const uint16_t phase = uint16_t(uint16_t(slot.pg_phase >> 9) + mod);
        return slot.reg_wf == 0 && (phase & 0x200) ? Bit16s(-1) : Bit16s(0);
    }

    bool at_rest() const {
        if (chip_.newm != 0 || (chip_.rhy & 0x20) != 0) return false;
        for (const opl3_slot& slot : chip_.slot) {
            if (slot.eg_gen != kEnvelopeOff || slot.eg_rout != kFullAttenuation || slot.key != 0 ||
                slot.reg_wf > 3)
                return false;
            // Tremolo from the chip's LFO or none: the two wirings settle() knows.
            if (slot.trem != &chip_.tremolo &&
                slot.trem != reinterpret_cast<const Bit8u*>(&chip_.zeromod))
                return false;
        }
        for (const opl3_channel& channel : chip_.channel) {
            if ((channel.cha != 0 && channel.cha != 0xffff) ||
                (channel.chb != 0 && channel.chb != 0xffff))
                return false;
        }
        return true;
    }

    // A channel that never changes while the chip rests: no pitch, no feedback and both operators
    // already at their resting output, taking their modulation from the channel or from nothing.
    bool still(const opl3_channel& channel) const {
        if (channel.f_num != 0 || channel.fb != 0) return false;
        for (const opl3_slot* slot : channel.slots) {
            const Bit16s* mod = slot->mod;
            const bool own = mod == &chip_.zeromod || mod == &channel.slots[0]->fbmod ||
                             mod == &channel.slots[0]->out || mod == &channel.slots[1]->fbmod ||
                             mod == &channel.slots[1]->out;
            if (!own || *mod != 0 || slot->out != 0 || slot->prout != 0 || slot->fbmod != 0 ||
                RestOutput(*slot, 0) != 0)
                return false;
        }
        return true;
    }

    // Phase increment of one operator at the current vibrato position, as the core steps it.
    uint32_t increment(const opl3_slot& slot) const {
        static constexpr uint8_t kMultipliersTimesTwo[16] = {1,  2,  4,  6,  8,  10, 12, 14,
                                                             16, 18, 20, 20, 24, 24, 30, 30};
        uint16_t f_num = slot.channel->f_num;
        if (slot.reg_vib) {
            int range = (f_num >> 7) & 7;
            const uint8_t position = chip_.vibpos;
            if ((position & 3) == 0)
                range = 0;
            else if (position & 1)
                range >>= 1;
            range >>= chip_.vibshift;
            if (position & 4) range = -range;
            f_num = uint16_t(f_num + range);
        }
        const uint32_t base = (uint32_t(f_num) << slot.channel->block) >> 1;
        return (base * kMultipliersTimesTwo[slot.reg_mult & 15]) >> 1;
    }

    void update_increments() {
        for (int i = 0; i < moving_count_; ++i)
            increments_[i] = increment(chip_.slot[moving_[i]]);
    }

    bool enter_rest() {
        if (!at_rest()) return false;
        bool still_slot[kSlots] = {};
        for (const opl3_channel& channel : chip_.channel) {
            if (!still(channel)) continue;
            for (const opl3_slot* slot : channel.slots)
                still_slot[slot - chip_.slot] = true;
        }
        moving_count_ = 0;
        first_mix_at_ = second_mix_at_ = 0;
        for (int i = 0; i < kSlots; ++i) {
            if (i == kFirstMixAfter) first_mix_at_ = moving_count_;
            if (i == kSecondMixAfter) second_mix_at_ = moving_count_;
            if (!still_slot[i]) moving_[moving_count_++] = uint8_t(i);
        }
        update_increments();
        // What each mix adds up: the channels' outputs that can be other than zero.
        first_mix_count_ = second_mix_count_ = 0;
        for (const opl3_channel& channel : chip_.channel) {
            for (const Bit16s* out : channel.out) {
                if (out == &chip_.zeromod) continue;
                const opl3_slot* owner = nullptr;
                for (const opl3_slot& slot : chip_.slot) {
                    if (out == &slot.out) {
                        owner = &slot;
                        break;
                    }
                }
                if (owner && still_slot[owner - chip_.slot]) continue;
                if (!owner) return false; // wired to something this stepping does not model
                if (channel.cha) first_mix_[first_mix_count_++] = out;
                if (channel.chb) second_mix_[second_mix_count_++] = out;
            }
        }
        return true;
    }

    void step_slots(int from, int to) {
        for (int i = from; i < to; ++i) {
            opl3_slot& slot = chip_.slot[moving_[i]];
            const uint8_t fb = slot.channel->fb;
            slot.fbmod = fb ? Bit16s((slot.prout + slot.out) >> (9 - fb)) : Bit16s(0);
            slot.prout = slot.out;
            slot.pg_phase += increments_[i];
            slot.out = RestOutput(slot, *slot.mod);
        }
    }

    static Bit32s Mix(const Bit16s* const* outs, int count) {
        Bit32s sum = 0;
        for (int i = 0; i < count; ++i)
            sum += *outs[i];
        return sum;
    }

    int32_t rest_sample() {
        step_slots(0, first_mix_at_);
        chip_.mixbuff[0] = Mix(first_mix_, first_mix_count_);
        step_slots(first_mix_at_, second_mix_at_);
        chip_.mixbuff[1] = Mix(second_mix_, second_mix_count_);
        step_slots(second_mix_at_, moving_count_);

        const uint16_t timer = chip_.timer;
        last_tremolo_ = chip_.tremolo;
        if ((timer & 0x3f) == 0x3f) chip_.tremolopos = uint8_t((chip_.tremolopos + 1) % 210);
        chip_.tremolo =
            uint8_t((chip_.tremolopos < 105 ? chip_.tremolopos : 210 - chip_.tremolopos) >>
                    chip_.tremoloshift);
        if ((timer & 0x3ff) == 0x3ff) {
            chip_.vibpos = uint8_t((chip_.vibpos + 1) & 7);
            update_increments();
        }
        chip_.timer = uint16_t(timer + 1);
        if (chip_.noise & 1) chip_.noise ^= 0x800302;
        chip_.noise >>= 1;
        ++chip_.writebuf_samplecnt;
        return std::clamp(chip_.mixbuff[0], -32768, 32767);
    }

    // What stepping leaves behind: each operator's envelope step and attenuation, which the
    // core recomputes every sample from the operator's registers, the timer and the tremolo
    // (and reads only after recomputing). A spare chip at rest works out what the last sample
    // would have left.
    void settle() {
        if (!spare_) {
            spare_ = std::make_unique<opl3_chip>();
            OPL3_Reset(spare_.get(), FM_CHIP_RATE_HZ);
        }
        spare_->timer = uint16_t(chip_.timer - 1);
        spare_->tremolo = last_tremolo_;
        for (int i = 0; i < kSlots; ++i) {
            const opl3_slot& slot = chip_.slot[i];
            opl3_slot& spare = spare_->slot[i];
            spare.eg_rate = slot.eg_rate;
            spare.reg_tl = slot.reg_tl;
            spare.reg_ksl = slot.reg_ksl;
            spare.eg_ksl = slot.eg_ksl;
            spare.trem = slot.trem == &chip_.tremolo ? &spare_->tremolo
                                                     : reinterpret_cast<Bit8u*>(&spare_->zeromod);
        }
        Bit16s frame[2];
        OPL3_Generate(spare_.get(), frame);
        for (int i = 0; i < kSlots; ++i) {
            chip_.slot[i].eg_inc = spare_->slot[i].eg_inc;
            chip_.slot[i].eg_out = spare_->slot[i].eg_out;
        }
    }

    // A chip that falls silent by itself is found at rest within this many samples.
    static constexpr int kRestCheckPeriod = 64;
    opl3_chip chip_{};
    bool skip_rests_;
    bool resting_ = false;
    int until_check_ = 0;
    std::unique_ptr<opl3_chip> spare_;
    Bit8u last_tremolo_ = 0; // the tremolo the last resting sample ran with
    // While resting: the operators that move, in the core's order, and their increments.
    uint8_t moving_[kSlots] = {};
    uint32_t increments_[kSlots] = {};
    int moving_count_ = 0, first_mix_at_ = 0, second_mix_at_ = 0;
    const Bit16s* first_mix_[kChannels * 4] = {};
    const Bit16s* second_mix_[kChannels * 4] = {};
    int first_mix_count_ = 0, second_mix_count_ = 0;
};

} // namespace

FmCore fm_core_from_environment() {
    const char* core = std::getenv("SR1_PRISM_OPL_CORE");
    return core && std::strcmp(core, "nuked") == 0 ? FmCore::nuked : FmCore::ym3812;
}

FmChipState fm_chip_nuked_state(FmChip& chip) {
    FmChipState out;
    auto* nuked = dynamic_cast<NukedChip*>(&chip);
    if (!nuked) return out;
    out.resting = nuked->resting();
    const opl3_chip& live = nuked->state();
    auto copy = std::make_unique<opl3_chip>(live);
    const auto* base = reinterpret_cast<const char*>(&live);
    // Pointers into the chip itself become offsets, null stays null.
    auto offset = [base](auto*& pointer) {
        if (pointer)
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
                uintptr_t(reinterpret_cast<const char*>(pointer) - base + 1));
    };
    for (opl3_slot& slot : copy->slot) {
        offset(slot.channel);
        offset(slot.chip);
        offset(slot.mod);
        offset(slot.trem);
    }
    for (opl3_channel& channel : copy->channel) {
        for (opl3_slot*& slot : channel.slots)
            offset(slot);
        offset(channel.pair);
        offset(channel.chip);
        for (Bit16s*& target : channel.out)
            offset(target);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy.get());
    out.bytes.assign(bytes, bytes + sizeof(opl3_chip));
    return out;
}

std::unique_ptr<FmChip> fm_chip_create(FmCore core, bool skip_rests) {
    if (core == FmCore::nuked) return std::make_unique<NukedChip>(skip_rests);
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
