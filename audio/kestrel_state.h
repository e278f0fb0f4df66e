// Inside the KestrelFX driver: the instance record and the calls its three parts share (the MIDI
// file reader, the FM voice programming, the sequencer and effect slots). Tests and fuzz
// targets reach the reader and the dispatch through here.
#pragma once

#include "audio/kestrel_fx.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int FX_CHANNELS = 26;
constexpr int FX_VOICES = 11;
constexpr int FX_DRUM_CHANNEL = 9;
constexpr size_t FX_RECORD_BYTES = 48;

enum FxEventKind : uint8_t { FX_EVENT_CHANNEL = 0, FX_EVENT_TEMPO = 1, FX_EVENT_MARKER = 2 };

struct FxEvent {
    uint64_t tick = 0;
    uint64_t sample_position = 0;
    uint32_t order = 0;
    int32_t tempo = 0; // microseconds per quarter note
    uint8_t kind = FX_EVENT_CHANNEL;
    uint8_t status = 0;
    uint8_t data1 = 0; // the value of a marker
    uint8_t data2 = 0;
};

// A track read and timed: its events sorted, without the tempo changes, each at its output
// sample; and the sample at which the track ends.
struct FxSong {
    std::vector<FxEvent> events;
    uint64_t end_position = 0;
};

// Reads a standard MIDI file; false (and `why`) when it is refused.
bool fx_read_midi(const uint8_t* data, size_t size, FxSong* song, std::string* why);

struct FxChannel {
    uint16_t bend = 0x2000;
    uint16_t volume = 255; // 128 + controller 7
    uint16_t vibrato_depth = 0;
    uint8_t program = 0;
    uint8_t vibrato_speed = 0;
    uint8_t pan = 64;
};

struct FxVoice {
    int record = -1; // index of the timbre record, -1 unlinked
    uint64_t age = 0;
    uint8_t channel = 255;
    uint8_t note = 0;
    uint8_t velocity = 0;
    uint8_t block_byte = 0;
    uint8_t stage = 0;
    uint8_t vibrato_phase = 0;
    int32_t envelope_pitch = 0;
    int32_t vibrato_pitch = 0;
    uint32_t active = 0;
};

enum FxEffectFlags : uint8_t {
    FX_EFFECT_CHAIN = 0x01,
    FX_EFFECT_SWEEP = 0x02,
    FX_EFFECT_HOLD = 0x04,
    FX_EFFECT_REPEAT = 0x08,
};

struct FxEffectRow {
    uint8_t flags;
    uint8_t program_plus_one; // 0: no program
    uint8_t start_note;
    uint8_t velocity;
    uint16_t duration_ticks;
    uint8_t target_note;
    uint8_t unused;
};
extern const FxEffectRow fx_effect_table[FX_EFFECT_COUNT];

struct FxEffectSlot {
    const FxEffectRow* script = nullptr;
    uint64_t age = 0;
    uint32_t owner = 0;
    int32_t priority = 0;
    int16_t timer = 0;
    uint8_t channel = 0;
    uint8_t note = 0;
    uint8_t volume = 0;
    uint8_t pan = 0;
    uint32_t playing = 0;
};

struct FxInstance {
    std::unique_ptr<FmChip> chip1, chip2;
    std::vector<FxEvent> events;
    std::vector<uint8_t> bank; // the record count and the records
    uint64_t next_event = 0;
    uint64_t end_position = 0;
    uint64_t position = 0;
    uint64_t note_counter = 1;
    uint64_t effect_counter = 1;
    uint64_t chip_accumulator = 0;
    uint64_t tick_accumulator = 0;
    uint32_t chip_rate = FM_CHIP_RATE_HZ;
    uint32_t marker = 0;
    int32_t last_left = 0, last_right = 0;
    uint8_t melodic_voices = 9;
    uint8_t rhythm = 0; // shadow of register 0xBD
    uint32_t effect_driver = 0;
    uint32_t finished = 0;
    FxChannel channels[FX_CHANNELS];
    FxVoice voices[FX_VOICES];
    FxEffectSlot slots[FX_EFFECT_SLOTS];
};

// The bank's record count when the bank is usable, else 0 (and `why`).
size_t fx_bank_records(const uint8_t* bank, size_t size, std::string* why);

// FM voice programming.
bool fx_setup(FxInstance* fx, const uint8_t* bank, size_t size, std::string* why);
void fx_write(FxInstance* fx, uint8_t reg, uint8_t value);
void fx_write_split(FxInstance* fx, uint8_t reg, uint8_t chip1_value, uint8_t chip2_value);
void fx_dispatch(FxInstance* fx, const FxEvent& event);
void fx_note_on(FxInstance* fx, int channel, int note, int velocity);
void fx_note_off(FxInstance* fx, int channel, int note);
void fx_program(FxInstance* fx, int channel, int program);
void fx_controller(FxInstance* fx, int channel, int controller, int value);
void fx_release_channel(FxInstance* fx, int channel); // -1: every channel
void fx_tick_voices(FxInstance* fx);
// The record a program selects: the first that carries it, else the bank's first.
int fx_program_record(const FxInstance* fx, int program);
const uint8_t* fx_record(const FxInstance* fx, int record);

// Effect slots.
void fx_stop_effect_slot(FxInstance* fx, FxEffectSlot* slot, bool hard);
void fx_tick_effects(FxInstance* fx);
