// KestrelFX tests: chips that record every register write instead of sounding, and small timbre
// banks and MIDI files made with our writers.
#pragma once

#include "audio/kestrel_state.h"
#include "tools/writers/fm_bank_writer.h"
#include "tools/writers/smf_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct RegisterWrite {
    int chip; // 1 or 2
    uint8_t reg, value;
    bool operator==(const RegisterWrite&) const = default;
};

struct WriteLog {
    std::vector<RegisterWrite> writes;
    // The chip-1 values written to `reg`, in order.
    std::vector<uint8_t> values(uint8_t reg) const {
        std::vector<uint8_t> out;
        for (const RegisterWrite& w : writes)
            if (w.chip == 1 && w.reg == reg) out.push_back(w.value);
        return out;
    }
};

class FakeChip final : public FmChip {
  public:
    FakeChip(WriteLog* log, int id, int32_t sample) : log_(log), id_(id), sample_(sample) {}
    void reset() override {}
    void write(uint8_t reg, uint8_t value) override { log_->writes.push_back({id_, reg, value}); }
    int32_t generate() override { return sample_; }

  private:
    WriteLog* log_;
    int id_;
    int32_t sample_;
};

// Chips 1 and 2 in creation order, writing to `log`; chip 1 outputs `left`, chip 2 `right`.
inline FmChipFactory FakeChips(WriteLog* log, int32_t left = 0, int32_t right = 0) {
    auto made = std::make_shared<int>(0);
    return [log, made, left, right]() -> std::unique_ptr<FmChip> {
        const int id = ++*made;
        return std::make_unique<FakeChip>(log, id, id == 1 ? left : right);
    };
}

// A melodic timbre that sounds and dies away: quick attack, some sustain, a short release.
inline FmTimbre PlainTimbre(uint8_t program) {
    FmTimbre t;
    t.modulator = {0x01, 0x10, 0xF2, 0x44, 0x00};
    t.carrier = {0x01, 0x00, 0xF2, 0x46, 0x00};
    t.feedback_connection = 0x06;
    t.carrier_sensitivity = 7;
    t.program = program;
    return t;
}

inline Bytes BankOf(const std::vector<FmTimbre>& timbres) {
    Bytes bank;
    EXPECT_TRUE(fm_bank_bytes(timbres, &bank));
    return bank;
}

inline Bytes MidiOf(const SmfWriter& smf, const SmfBuildOptions& options = {}) {
    Bytes midi;
    std::string error;
    EXPECT_TRUE(smf_build(smf, &midi, &error, options)) << error;
    return midi;
}

struct FxDeleter {
    void operator()(FxInstance* fx) const { fx_destroy(fx); }
};
using FxPtr = std::unique_ptr<FxInstance, FxDeleter>;

// An effect instance on recording chips, its set-up writes cleared.
inline FxPtr RecordedEffects(const Bytes& bank, WriteLog* log) {
    FxPtr fx(fx_create_effects(bank.data(), bank.size(), FakeChips(log)));
    EXPECT_TRUE(fx);
    log->writes.clear();
    return fx;
}

inline FxPtr RecordedMusic(const Bytes& midi, const Bytes& bank, WriteLog* log, int32_t left = 0) {
    FxPtr fx(fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(),
                             FakeChips(log, left, 0)));
    EXPECT_TRUE(fx);
    log->writes.clear();
    return fx;
}

inline FxEvent ChannelEvent(uint8_t status, uint8_t data1, uint8_t data2 = 0) {
    FxEvent e;
    e.kind = FX_EVENT_CHANNEL;
    e.status = status;
    e.data1 = data1;
    e.data2 = data2;
    return e;
}
