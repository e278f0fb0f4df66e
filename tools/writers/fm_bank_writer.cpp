/*
 * Serialises FM timbres into fixed-size records and joins them into a bank behind a count byte.
 * fm_bank_bytes checks the count, then appends what fm_timbre_record returns for each timbre, in
 * the caller's order.
 */
#include "tools/writers/fm_bank_writer.h"

namespace {

void PutOperator(Bytes& out, const FmOperator& op) {
    put_u8(out, op.characteristic);
    put_u8(out, op.scaling_level);
    put_u8(out, op.attack_decay);
    put_u8(out, op.sustain_release);
    put_u8(out, op.waveform);
}

} // namespace

// The order of the puts is the format, as no offsets are written. The parts add up to 5 + 5 + 8 +
// 2 + 12 + 4 + 2 + 1 + 1 + 7 + 1 = 48 bytes.
Bytes fm_timbre_record(const FmTimbre& t) {
    Bytes out;
    out.reserve(FM_TIMBRE_RECORD_BYTES);
    PutOperator(out, t.modulator);
    PutOperator(out, t.carrier);
    put_u8(out, t.feedback_connection);
    put_u8(out, t.rhythm_voice);
    put_u8(out, t.carrier_sensitivity);
    put_u8(out, t.modulator_sensitivity);
    put_u8(out, t.bend_range);
    put_u8(out, t.modulation_factor);
    put_u8(out, t.vibrato_speed);
    put_u8(out, t.vibrato_depth);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE and goes out as FE FF.
    put_le16(out, uint16_t(t.envelope_start));
    for (const FmPitchSegment& segment : t.segments) {
        put_le16(out, segment.rate);
        put_le16(out, uint16_t(segment.target));
    }
    for (uint8_t b : t.spare_a)
        put_u8(out, b);
    put_le16(out, uint16_t(t.fine_tune));
    put_u8(out, t.layered);
    put_u8(out, uint8_t(t.key_follow_shift));
    for (uint8_t b : t.spare_b)
        put_u8(out, b);
    put_u8(out, t.program);
    return out;
}

bool fm_bank_bytes(const std::vector<FmTimbre>& timbres, Bytes* out, std::string* error) {
    if (timbres.empty() || timbres.size() > size_t(FM_BANK_MAX_TIMBRES)) {
        if (error)
            *error = "a timbre bank holds 1 to 255 records, not " + std::to_string(timbres.size());
        return false;
    }
    // Built apart and moved at the end, so a refused list leaves `*out` untouched. Two timbres
    // give 1 + 2 * 48 = 97 bytes.
    Bytes bank;
    bank.reserve(1 + timbres.size() * FM_TIMBRE_RECORD_BYTES);
    put_u8(bank, uint8_t(timbres.size()));
    for (const FmTimbre& timbre : timbres) {
        const Bytes record = fm_timbre_record(timbre);
        bank.insert(bank.end(), record.begin(), record.end());
    }
    *out = std::move(bank);
    return true;
}
