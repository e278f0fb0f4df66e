// Writes type-0 standard MIDI files: one track of channel messages, tempo changes and the game's
// own marker records (status 0xFE, a type byte, a length byte and that many bytes; type 3 carries
// a cue value in its first byte). Events are given at absolute ticks and written in tick order,
// events at the same tick in the order they were added.
#pragma once

#include "tools/writers/writer_io.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t SMF_DEFAULT_DIVISION = 96; // ticks per quarter note
constexpr uint32_t SMF_DEFAULT_TEMPO_US = 500000;
constexpr uint8_t SMF_GAME_RECORD = 0xFE;
constexpr uint8_t SMF_GAME_MARKER_TYPE = 3;
constexpr uint32_t SMF_MAX_VARLEN = 0x0FFFFFFF;

struct SmfEvent {
    uint32_t tick = 0;
    Bytes bytes; // status byte and data, as they follow the delta
};

struct SmfWriter {
    uint16_t division = SMF_DEFAULT_DIVISION;
    std::vector<SmfEvent> events;
};

struct SmfBuildOptions {
    // Leave out a channel message's status byte when it repeats the previous one. A marker
    // record keeps the running status (the game's reader keeps it); sysex and metas clear it.
    bool running_status = false;
    // The end-of-track meta at the last event's tick, or at `end_tick` when that is later.
    bool end_of_track = true;
    uint32_t end_tick = 0;
};

// Channels 0..15; data bytes are masked to 7 bits.
void smf_note_on(SmfWriter& smf, uint32_t tick, int channel, int note, int velocity);
void smf_note_off(SmfWriter& smf, uint32_t tick, int channel, int note, int velocity = 64);
// A note on at `tick` and its note off `length_ticks` later.
void smf_note(SmfWriter& smf, uint32_t tick, uint32_t length_ticks, int channel, int note,
              int velocity);
void smf_program(SmfWriter& smf, uint32_t tick, int channel, int program);
void smf_controller(SmfWriter& smf, uint32_t tick, int channel, int controller, int value);
// 0..16383, 8192 the centre.
void smf_pitch_bend(SmfWriter& smf, uint32_t tick, int channel, int value);
// Meta 0x51: microseconds per quarter note (24 bits).
void smf_tempo(SmfWriter& smf, uint32_t tick, uint32_t us_per_quarter);
// The game's record 0xFE of any type with its bytes (at most 255).
void smf_game_record(SmfWriter& smf, uint32_t tick, uint8_t type, const Bytes& data);
// The cue marker: record type 3 holding one byte, the value.
void smf_marker(SmfWriter& smf, uint32_t tick, uint8_t value);
// Exactly these bytes after the delta, for broken variants.
void smf_raw(SmfWriter& smf, uint32_t tick, const Bytes& bytes);

// A variable-length quantity: 7 bits a byte, most significant first, bit 7 on all but the last.
// Values above SMF_MAX_VARLEN are cut to 28 bits.
void smf_put_varlen(Bytes& out, uint32_t value);

// The whole file: "MThd" (length 6, format 0, one track, the division) and one "MTrk" chunk.
// False (with the reason) for a division of 0 or above 0x7FFF, or a game record longer than 255.
bool smf_build(const SmfWriter& smf, Bytes* out, std::string* error = nullptr,
               const SmfBuildOptions& options = {});
