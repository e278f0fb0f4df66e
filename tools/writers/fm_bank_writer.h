// Writes the FM timbre bank the DOS music and effects play with: a count byte, then one
// 48-byte record per timbre. Every field of a record is set explicitly; 16-bit fields are
// little-endian. The bank lies in entry 1 of the timbre container ("SKYRLDR.TIM").
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int FM_TIMBRE_RECORD_BYTES = 48;
constexpr int FM_BANK_MAX_TIMBRES = 255;

// Rhythm voices of a drum timbre (0: melodic).
constexpr uint8_t FM_RHYTHM_NONE = 0;
constexpr uint8_t FM_RHYTHM_BASS_DRUM = 6;
constexpr uint8_t FM_RHYTHM_SNARE = 7;
constexpr uint8_t FM_RHYTHM_TOM = 8;
constexpr uint8_t FM_RHYTHM_CYMBAL = 9;
constexpr uint8_t FM_RHYTHM_HI_HAT = 10;

// The values of one operator's registers.
struct FmOperator {
    uint8_t characteristic = 0;  // 0x20: tremolo, vibrato, sustain, key scaling, multiplier
    uint8_t scaling_level = 0;   // 0x40: key-scale level (top 2 bits), total level
    uint8_t attack_decay = 0;    // 0x60
    uint8_t sustain_release = 0; // 0x80
    uint8_t waveform = 0;        // 0xE0
};

struct FmPitchSegment {
    uint16_t rate = 0;  // 1/256 semitone per driver tick
    int16_t target = 0; // 1/256 semitone
};

struct FmTimbre {
    FmOperator modulator;              // bytes 0..4
    FmOperator carrier;                // bytes 5..9
    uint8_t feedback_connection = 0;   // 10: register 0xC0 (bit 0 additive)
    uint8_t rhythm_voice = 0;          // 11
    uint8_t carrier_sensitivity = 0;   // 12: velocity sensitivity, 7 full
    uint8_t modulator_sensitivity = 0; // 13: 0 none
    uint8_t bend_range = 0;            // 14: a full bend moves range / 8 semitones
    uint8_t modulation_factor = 0;     // 15
    uint8_t vibrato_speed = 0;         // 16
    uint8_t vibrato_depth = 0;         // 17
    int16_t envelope_start = 0;        // 18..19
    FmPitchSegment segments[3];        // 20..31
    uint8_t spare_a[4] = {0, 0, 0, 0}; // 32..35, not read
    int16_t fine_tune = 0;             // 36..37
    uint8_t layered = 0;               // 38: the next record plays as well
    int8_t key_follow_shift = 0;       // 39
    uint8_t spare_b[7] = {};           // 40..46, not read
    uint8_t program = 0;               // 47
};

// The 48 bytes of one record.
Bytes fm_timbre_record(const FmTimbre& timbre);
// The bank: the count, then the records in order. False (with the reason) without records or
// with more than 255.
bool fm_bank_bytes(const std::vector<FmTimbre>& timbres, Bytes* out, std::string* error = nullptr);
