// Our timbre bank writer against the record layout: each field at its offset, 16-bit fields
// little-endian, signed fields in two's complement, and the count byte's limits.
#include "tools/writers/fm_bank_writer.h"

#include "audio/kestrel_fx.h"
#include "tools/writers/smf_writer.h"

#include <array>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The values expose a shifted or swapped field: from byte 12 of the record on, the unsigned ones
// equal their own offset, so spare_a starts with 0x20 at byte 32 and program puts 0x2F in byte 47,
// the last.
TEST(FmBankWriter, EveryFieldAtItsOffset) {
    FmTimbre t;
    t.modulator = {0x01, 0x02, 0x03, 0x04, 0x05};
    t.carrier = {0x06, 0x07, 0x08, 0x09, 0x0A};
    t.feedback_connection = 0x0B;
    t.rhythm_voice = FM_RHYTHM_HI_HAT;
    t.carrier_sensitivity = 0x0C;
    t.modulator_sensitivity = 0x0D;
    t.bend_range = 0x0E;
    t.modulation_factor = 0x0F;
    t.vibrato_speed = 0x10;
    t.vibrato_depth = 0x11;
    t.envelope_start = -2; // 0xFFFE
    t.segments[0] = {0x1514, 0x1716};
    // -0x100 is 0xFF00, stored as 00 FF at bytes 26 and 27; a high byte written first would give
    // FF 00.
    t.segments[1] = {0x1918, -0x100};
    t.segments[2] = {0x1D1C, 0x1F1E};
    const uint8_t spare_a[4] = {0x20, 0x21, 0x22, 0x23};
    std::copy(spare_a, spare_a + 4, t.spare_a);
    t.fine_tune = 0x2524;
    t.layered = 0x26;
    t.key_follow_shift = -3;
    for (int i = 0; i < 7; ++i)
        t.spare_b[i] = uint8_t(0x28 + i);
    t.program = 0x2F;
    const Bytes expected = {
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 10,
        0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0xFE, 0xFF, 0x14, 0x15, 0x16, 0x17,
        0x18, 0x19, 0x00, 0xFF, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23,
        0x24, 0x25, 0x26, 0xFD, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    };
    EXPECT_EQ(fm_timbre_record(t), expected);
}

TEST(FmBankWriter, CountThenRecordsInOrder) {
    std::vector<FmTimbre> timbres(3);
    for (size_t i = 0; i < timbres.size(); ++i)
        timbres[i].program = uint8_t(40 + i);
    Bytes bank;
    ASSERT_TRUE(fm_bank_bytes(timbres, &bank));
    ASSERT_EQ(bank.size(), 1u + 3 * FM_TIMBRE_RECORD_BYTES);
    EXPECT_EQ(bank[0], 3);
    // Record i starts at 1 + 48 * i, after the count byte, and its program is its last byte, 47
    // in: for i = 2 that is byte 144, which must hold 42.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bank[size_t(1 + i * FM_TIMBRE_RECORD_BYTES + 47)], 40 + i) << i;
}

TEST(FmBankWriter, RefusesCountsTheByteCannotHold) {
    // Zero records and 256 are both refused; 256 cut to one byte would read as a count of 0.
    for (size_t count : {size_t(0), size_t(256)}) {
        // Preset so that a refused call can be seen to leave the caller's buffer as it was.
        Bytes bank = {7};
        std::string error;
        EXPECT_FALSE(fm_bank_bytes(std::vector<FmTimbre>(count), &bank, &error)) << count;
        EXPECT_NE(error.find(std::to_string(count)), std::string::npos) << error;
        EXPECT_EQ(bank, Bytes{7});
    }
    Bytes bank;
    ASSERT_TRUE(fm_bank_bytes(std::vector<FmTimbre>(255), &bank));
    EXPECT_EQ(bank[0], 255);
}

// Read back by the FM driver: a note on a program of the bank writes that record's operator
// bytes to the voice's registers and tunes by its signed pitch fields.
class LastValueChip final : public FmChip {
  public:
    // The register table is shared because the chip is handed over in a unique_ptr, while the test
    // still reads the values after fx_destroy.
    explicit LastValueChip(std::shared_ptr<std::array<int, 256>> regs) : regs_(std::move(regs)) {}
    void reset() override {}
    void write(uint8_t reg, uint8_t value) override { (*regs_)[reg] = value; }
    int32_t generate() override { return 0; }

  private:
    std::shared_ptr<std::array<int, 256>> regs_;
};

TEST(FmBankWriterReadBack, TheDriverPlaysTheRecordAsWritten) {
    struct Case {
        // Both fields shift the pitch by 256 to a semitone: 686 * 2^(1/12) is about 727, and an
        // envelope_start of 512 gives two semitones, 686 * 2^(2/12), about 770.
        int16_t fine_tune, envelope_start;
        int fnum; // of note 60, block 3
    } const cases[] = {{0, 0, 686}, {256, 0, 727}, {-256, 0, 647}, {0, 512, 770}};
    for (const Case& c : cases) {
        FmTimbre first; // program 0: what a missing program would play
        first.modulator = {0x11, 0x3F, 0x11, 0x11, 0x01};
        FmTimbre t;
        t.program = 42;
        t.modulator = {0x21, 0x1A, 0xF4, 0x56, 0x02};
        t.carrier = {0x31, 0x05, 0xE3, 0x47, 0x03};
        t.feedback_connection = 0x0C;
        t.fine_tune = c.fine_tune;
        t.envelope_start = c.envelope_start;
        Bytes bank;
        ASSERT_TRUE(fm_bank_bytes({first, t}, &bank));
        SmfWriter smf;
        smf_program(smf, 0, 0, 42);
        smf_note(smf, 0, 96, 0, 60, 127);
        Bytes midi;
        ASSERT_TRUE(smf_build(smf, &midi));

        auto regs = std::make_shared<std::array<int, 256>>();
        // -1 marks a register never written. It has bit 0x20 set too, so the voice search below
        // needs its >= 0 test to skip such registers.
        regs->fill(-1);
        FxInstance* fx = fx_create_music(midi.data(), midi.size(), bank.data(), bank.size(),
                                         [regs] { return std::make_unique<LastValueChip>(regs); });
        ASSERT_NE(fx, nullptr);
        int16_t frame[2];
        fx_render_music_alone(fx, frame, 1, 32767);
        fx_destroy(fx);

        int voice = -1;
        // Finds the voice by its key-on bit, 0x20 in registers 0xB0 to 0xB8, whichever one the
        // driver picked.
        for (int v = 0; v < 9; ++v)
            if ((*regs)[0xB0 + v] >= 0 && ((*regs)[0xB0 + v] & 0x20)) voice = v;
        ASSERT_GE(voice, 0) << "no voice keyed on";
        // The chip numbers its operator registers in groups of three modulators and then their
        // carriers: voice 3 has its modulator at 8 and its carrier at 11.
        static const int kModulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
        const int mod = kModulator[voice], car = mod + 3;
        EXPECT_EQ((*regs)[0x20 + mod], 0x21);
        EXPECT_EQ((*regs)[0x60 + mod], 0xF4);
        EXPECT_EQ((*regs)[0x80 + mod], 0x56);
        EXPECT_EQ((*regs)[0xE0 + mod], 0x02);
        EXPECT_EQ((*regs)[0x20 + car], 0x31);
        EXPECT_EQ((*regs)[0x60 + car], 0xE3);
        EXPECT_EQ((*regs)[0x80 + car], 0x47);
        EXPECT_EQ((*regs)[0xE0 + car], 0x03);
        EXPECT_EQ((*regs)[0xC0 + voice], 0x0C);
        EXPECT_EQ((*regs)[0xA0 + voice], c.fnum & 0xFF) << c.fine_tune << " " << c.envelope_start;
        // Key-on, block 3 and the top two bits of the F-number: 686 is 0x2AE, so 0xA0 takes 0xAE
        // and 0xB0 takes 0x20 | 0x0C | 0x02 = 0x2E.
        EXPECT_EQ((*regs)[0xB0 + voice], 0x20 | 3 << 2 | c.fnum >> 8)
            << c.fine_tune << " " << c.envelope_start;
    }
}

} // namespace
