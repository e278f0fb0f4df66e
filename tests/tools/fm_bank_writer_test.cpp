// Our timbre bank writer against the record layout: each field at its offset, 16-bit fields
// little-endian, signed fields in two's complement, and the count byte's limits.
#include "tools/writers/fm_bank_writer.h"

#include <gtest/gtest.h>

namespace {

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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bank[size_t(1 + i * FM_TIMBRE_RECORD_BYTES + 47)], 40 + i) << i;
}

TEST(FmBankWriter, RefusesCountsTheByteCannotHold) {
    for (size_t count : {size_t(0), size_t(256)}) {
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

} // namespace
