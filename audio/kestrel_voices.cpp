// KestrelFX's FM half: timbres, notes, controllers and rhythm mode as OPL2 register writes on
// both chips of an instance.
#include "audio/kestrel_state.h"

#include <algorithm>
#include <cstdio>

namespace {

// Indexed by channel - 9: at setup channel 9 gets program 128 and channel 25 gets 139.
constexpr uint8_t kFixedPrograms[FX_CHANNELS - FX_DRUM_CHANNEL] = {
    128, 114, 131, 113, 134, 135, 133, 132, 129, 136, 141, 143, 144, 145, 147, 140, 139};

// Operator offsets added to the register bases. Entries 0 to 8 serve the nine melodic voices;
// entries 9 to 19 serve voices 0 to 10 in rhythm mode. There, voices 7 to 10 have the same offset
// in both tables, being single operators: voice 7 is entry 16, offset 20.
constexpr uint8_t kModulatorOffset[20] = {0, 1, 2, 8, 9,  10, 16, 17, 18, 0,
                                          1, 2, 8, 9, 10, 16, 20, 18, 21, 17};
constexpr uint8_t kCarrierOffset[20] = {3, 4, 5,  11, 12, 13, 19, 20, 21, 3,
                                        4, 5, 11, 12, 13, 19, 20, 18, 21, 17};

// Twelve steps of an octave and a thirteenth, twice the first, so that interpolation from the last
// step has an upper neighbour.
constexpr int kFnumbers[13] = {485, 514, 544, 577, 611, 647, 686, 727, 770, 816, 864, 915, 970};

constexpr int kMiddleC = 60 * 256;

struct DrumNote {
    uint8_t note, channel, played;
};
// Note 38 on the drum channel, for example, is played as note 48 on channel 10. Notes without a
// row are not played.
constexpr DrumNote kDrumMap[] = {
    {35, 9, 48},  {36, 9, 48},  {37, 17, 48}, {38, 10, 48}, {40, 11, 48}, {41, 12, 42},
    {42, 16, 71}, {43, 12, 42}, {44, 15, 71}, {45, 12, 47}, {46, 13, 71}, {47, 12, 47},
    {48, 12, 52}, {49, 14, 79}, {50, 12, 52}, {51, 18, 77}, {56, 20, 71}, {60, 25, 72},
    {61, 25, 79}, {62, 24, 79}, {63, 19, 64}, {64, 19, 58}, {67, 20, 89}, {68, 20, 84},
    {69, 21, 48}, {70, 22, 72}, {73, 23, 36}, {75, 19, 96}};

int16_t Int16At(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
uint16_t Uint16At(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// For a drum record, byte 11 is also the voice it plays on, 6 to 10.
bool IsDrum(const uint8_t* record) {
    return record[11] >= 6 && record[11] <= 10;
}
// Voice 6 gives 0x10 and voice 10 gives 0x01, the drum key bits of register 0xBD.
uint8_t DrumBit(int voice) {
    return uint8_t(0x10 >> (voice - 6));
}
// The chip has nine frequency channels, so voice 9 shares channel 8 and voice 10 shares channel 7.
uint8_t ChannelIndex(int voice) {
    return uint8_t(voice < 9 ? voice : 17 - voice);
}
int OperatorIndex(const FxInstance* fx, int voice) {
    return fx->melodic_voices == 9 ? voice : voice + 9;
}

// Floor division and modulo: the pitch may lie below note 0.
int FloorDiv(int a, int b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}
int FloorMod(int a, int b) {
    return a - FloorDiv(a, b) * b;
}

void ResetVoice(FxVoice* v) {
    *v = FxVoice{};
}

// The records a note plays: the program's record and each layered record after it.
template <typename Visit> void ForEachLayer(const FxInstance* fx, int channel, Visit visit) {
    // Byte 38 of a record, when not zero, adds the next record as a layer. The count stops a chain
    // that would run past the bank.
    const int count = fx->bank[0];
    for (int r = fx_program_record(fx, fx->channels[channel].program); r < count; ++r) {
        visit(r);
        if (fx_record(fx, r)[38] == 0) break;
    }
}

void EnterRhythmMode(FxInstance* fx) {
    if (fx->melodic_voices != 9) return;
    // Channels 7 and 8 get a fixed pitch here because the drums on voices 7 to 10 never write one.
    // The key-on bit is clear in all three 0xB0 writes, so melodic notes on these channels are let
    // go.
    fx_write(fx, 0xA6, 0);
    fx_write(fx, 0xB6, 0);
    fx_write(fx, 0xA7, 0);
    fx_write(fx, 0xB7, 10);
    fx_write(fx, 0xA8, 84);
    fx_write(fx, 0xB8, 9);
    fx->melodic_voices = 6;
    fx->rhythm = 0x20;
    // Voices 6 to 8 change meaning, so what they held is forgotten; a late note-off for such a
    // note finds no voice.
    for (int v = 6; v < FX_VOICES; ++v)
        ResetVoice(&fx->voices[v]);
    fx_write(fx, 0xBD, 0x20);
}

// Call it only when no drum sounds: voices 6 to 8 go back to the melodic pool.
void LeaveRhythmMode(FxInstance* fx) {
    fx->rhythm = 0;
    fx_write(fx, 0xBD, 0);
    fx->melodic_voices = 9;
}

bool DrumSounds(const FxInstance* fx) {
    for (int v = 6; v < FX_VOICES; ++v)
        if (fx->voices[v].active) return true;
    return false;
}

// Computes the pitch in 1/256 of a note, then converts it to block and F-number. Note 69 with no
// offsets and a zero shift gives m = 75, step 3, block 4 and F-number 577, so 0x41 and, with the
// key on, 0x32 are written. The voice must be linked to a record and a channel.
void WriteFrequency(FxInstance* fx, int voice, bool key_on) {
    FxVoice& v = fx->voices[voice];
    const uint8_t* record = fx_record(fx, v.record);
    // The bend range comes from the channel's program, not from the layer's own record, so all
    // layers bend alike.
    const uint8_t* program = fx_record(fx, fx_program_record(fx, fx->channels[v.channel].program));
    const int e = v.note * 256;
    // The bank's shift is any signed byte: counts past the width would be undefined.
    const int k = int8_t(record[39]);
    // Scales the distance from middle C: 0 keeps it whole, 1 halves it, -1 mirrors it and -2
    // mirrors and halves it.
    int p = k >= 0 ? (e - kMiddleC) >> std::min(k, 31) : (kMiddleC - e) >> std::min(-k - 1, 31);
    p += v.envelope_pitch + Int16At(record + 36) + v.vibrato_pitch +
         ((int(fx->channels[v.channel].bend) - 8192) * program[14] >> 8) + kMiddleC;
    const int m = (p >> 8) + 6;
    const int i = FloorMod(m, 12);
    const int block = std::clamp(FloorDiv(m, 12) - 2, 0, 7);
    // Interpolates between neighbouring steps: halfway from 577 to 611 is 577 + 17 = 594.
    int fnum = kFnumbers[i] + (((p & 0xFF) * (kFnumbers[i + 1] - kFnumbers[i])) >> 8);
    fnum = std::min(fnum, 1023);
    // Kept without the key-on bit, so that releasing the note can rewrite the same pitch and let
    // it fade in tune.
    v.block_byte = uint8_t((fnum >> 8) | block << 2);
    fx_write(fx, uint8_t(0xA0 + ChannelIndex(voice)), uint8_t(fnum & 0xFF));
    fx_write(fx, uint8_t(0xB0 + ChannelIndex(voice)), uint8_t(v.block_byte | (key_on ? 0x20 : 0)));
}

uint8_t PanSide(int x, int pan, bool right) {
    // The low six bits are attenuation, 63 being quietest; the top two pass through unchanged. Pan
    // 64 leaves both sides alone, and moving away from it weakens only the far side: with
    // attenuation 0 and pan 32 the right side gets 63 - 63 * 32 / 64 = 32.
    const int level = 63 - (x & 0x3F);
    const int p = std::min(pan, 127);
    int side = x;
    if (right && pan < 64) side = (63 - p * level / 64) | (x & 0xC0);
    if (!right && pan > 64) side = (63 - level * (127 - p) / 63) | (x & 0xC0);
    return uint8_t(side);
}

void WritePanned(FxInstance* fx, uint8_t reg, int value, int pan) {
    fx_write_split(fx, reg, PanSide(value, pan, false), PanSide(value, pan, true));
}

void WriteLevels(FxInstance* fx, int voice) {
    const FxVoice& v = fx->voices[voice];
    const uint8_t* r = fx_record(fx, v.record);
    const FxChannel& c = fx->channels[v.channel];
    const int op = OperatorIndex(fx, voice);
    // Negative for velocities above 63, which raises the level instead of lowering it.
    const int drop = 63 - v.velocity;

    // With byte 6 at 0, byte 12 at 6, velocity 31 and volume 255, the level is 63 - 16 = 47, then
    // 46 after the volume, and the attenuation 17. As volume starts at 128, controller 7 at 0
    // halves the level and does not silence it.
    int level = 63 - (r[6] & 0x3F);
    if (r[12] < 7) level -= drop >> (7 - r[12]);
    level = level * c.volume >> 8;
    const int carrier = std::clamp(63 - level, 0, 63) | (r[6] & 0xC0);
    WritePanned(fx, uint8_t(0x40 + kCarrierOffset[op]), carrier, c.pan);

    const uint8_t mod_reg = uint8_t(0x40 + kModulatorOffset[op]);
    // In additive records both operators are heard, so the modulator is panned too. Otherwise it
    // only shapes the carrier, and both chips must get the same value.
    const bool additive = r[10] & 1;
    if (r[13] > 0) {
        const int add = r[13] >= 7 ? drop : drop >> (7 - r[13]);
        const int modulator = std::clamp((r[1] & 0x3F) + add, 0, 63) | (r[1] & 0xC0);
        if (additive)
            WritePanned(fx, mod_reg, modulator, c.pan);
        else
            fx_write(fx, mod_reg, uint8_t(modulator));
    } else if (fx->effect_driver && additive) {
        WritePanned(fx, mod_reg, r[1], c.pan);
    }
}

void KeyOff(FxInstance* fx, int voice) {
    FxVoice& v = fx->voices[voice];
    if (v.record >= 0 && IsDrum(fx_record(fx, v.record)) && voice >= 6) {
        fx->rhythm = uint8_t(fx->rhythm & ~DrumBit(voice));
        fx_write(fx, 0xBD, fx->rhythm);
    } else {
        // Rewrites the block and high pitch bits without the key-on bit.
        fx_write(fx, uint8_t(0xB0 + ChannelIndex(voice)), v.block_byte);
    }
    v.active = 0;
    v.stage = 0;
    // A released voice takes a fresh age, so the one released longest ago is reused first and
    // recent notes have time to fade.
    v.age = fx->note_counter++;
}

int AllocateVoice(const FxInstance* fx) {
    int best = -1;
    // Looks for the oldest idle voice first, then for the oldest sounding one to take over. Some
    // voice is always found, as at least six are melodic.
    for (int pass = 0; pass < 2 && best < 0; ++pass) {
        const uint32_t wanted = pass == 0 ? 0 : 1;
        for (int v = 0; v < fx->melodic_voices; ++v)
            if (fx->voices[v].active == wanted &&
                (best < 0 || fx->voices[v].age < fx->voices[best].age))
                best = v;
    }
    return best;
}

// The channel's linked melodic voices, with a call per voice.
template <typename Visit> void ForChannelMelodic(FxInstance* fx, int channel, Visit visit) {
    // Includes released voices still linked to the channel, so a fading note follows pan and bend
    // as well.
    for (int v = 0; v < fx->melodic_voices; ++v)
        if (fx->voices[v].channel == channel && fx->voices[v].record >= 0) visit(v);
}

void NoteOnRecord(FxInstance* fx, int channel, int note, int velocity, int record) {
    const uint8_t* r = fx_record(fx, record);
    int voice;
    if (IsDrum(r)) {
        // Must come before the voice is filled in, because entering rhythm mode resets voices 6 to
        // 10.
        EnterRhythmMode(fx);
        voice = r[11];
        // The bit has to fall before it rises again below, or a repeated hit would not restart the
        // drum.
        fx->rhythm = uint8_t(fx->rhythm & ~DrumBit(voice));
        fx_write(fx, 0xBD, fx->rhythm);
    } else {
        voice = AllocateVoice(fx);
        // A voice taken over while sounding is keyed off first, so that the key-on below restarts
        // its envelope.
        if (fx->voices[voice].active) {
            fx_write(fx, uint8_t(0xA0 + ChannelIndex(voice)), 0);
            fx_write(fx, uint8_t(0xB0 + ChannelIndex(voice)), 0);
        }
    }
    FxVoice& v = fx->voices[voice];
    v.record = record;
    v.age = fx->note_counter++;
    v.channel = uint8_t(channel);
    v.note = uint8_t(note);
    v.velocity = uint8_t(velocity);
    // Stage 2 is the first of the three pitch envelope segments that the driver tick runs through.
    v.stage = 2;
    v.envelope_pitch = Int16At(r + 18);
    v.vibrato_pitch = 0;
    v.active = 1;

    const int op = OperatorIndex(fx, voice);
    const uint8_t mod = kModulatorOffset[op];
    fx_write(fx, uint8_t(0x20 + mod), r[0]);
    fx_write(fx, uint8_t(0x40 + mod), r[1]);
    fx_write(fx, uint8_t(0x60 + mod), r[2]);
    fx_write(fx, uint8_t(0x80 + mod), r[3]);
    fx_write(fx, uint8_t(0xE0 + mod), r[4]);
    // In rhythm mode the drums above the bass drum are single operators: no carrier of their
    // own. Every other record, whatever its byte 11, programs its carrier.
    if (fx->melodic_voices == 9 || !(IsDrum(r) && r[11] > 6)) {
        const uint8_t car = kCarrierOffset[op];
        fx_write(fx, uint8_t(0x20 + car), r[5]);
        fx_write(fx, uint8_t(0x40 + car), r[6]);
        fx_write(fx, uint8_t(0x60 + car), r[7]);
        fx_write(fx, uint8_t(0x80 + car), r[8]);
        fx_write(fx, uint8_t(0xE0 + car), r[9]);
        fx_write(fx, uint8_t(0xC0 + ChannelIndex(voice)), r[10]);
    }
    // Replaces the record's raw carrier level with one scaled by velocity, volume and pan before
    // the note is keyed on.
    WriteLevels(fx, voice);

    if (!IsDrum(r)) {
        WriteFrequency(fx, voice, true);
    } else {
        // Only voice 6 takes its pitch from the note. The key stays off here because the drum bit
        // starts it.
        if (voice == 6) WriteFrequency(fx, voice, false);
        fx->rhythm = uint8_t(fx->rhythm | DrumBit(voice));
        fx_write(fx, 0xBD, fx->rhythm);
    }
}

// Rewrites both arguments in place; on false they are unchanged.
bool MapDrum(int* channel, int* note) {
    for (const DrumNote& d : kDrumMap) {
        if (d.note != *note) continue;
        *channel = d.channel;
        *note = d.played;
        return true;
    }
    return false;
}

} // namespace

size_t fx_bank_records(const uint8_t* bank, size_t size, std::string* why) {
    if (!bank || size <= FX_RECORD_BYTES) {
        if (why) *why = "the timbre bank is " + std::to_string(size) + " bytes, too short";
        return 0;
    }
    const size_t count = bank[0];
    // One count byte precedes the 48-byte records: two records need 97 bytes, and 96 are refused.
    // Extra bytes at the end are allowed.
    if (count == 0 || count * FX_RECORD_BYTES >= size) {
        if (why)
            *why = "the timbre bank names " + std::to_string(count) + " records but holds " +
                   std::to_string(size) + " bytes";
        return 0;
    }
    return count;
}

const uint8_t* fx_record(const FxInstance* fx, int record) {
    return fx->bank.data() + 1 + size_t(record) * FX_RECORD_BYTES;
}

int fx_program_record(const FxInstance* fx, int program) {
    const int count = fx->bank[0];
    for (int r = 0; r < count; ++r)
        if (fx_record(fx, r)[47] == program) return r;
    return 0;
}

void fx_write(FxInstance* fx, uint8_t reg, uint8_t value) {
    fx->chip1->write(reg, value);
    fx->chip2->write(reg, value);
}

void fx_write_split(FxInstance* fx, uint8_t reg, uint8_t chip1_value, uint8_t chip2_value) {
    fx->chip1->write(reg, chip1_value);
    fx->chip2->write(reg, chip2_value);
}

bool fx_setup(FxInstance* fx, const uint8_t* bank, size_t size, std::string* why) {
    const size_t count = fx_bank_records(bank, size, why);
    if (count == 0) return false;
    fx->bank.assign(bank, bank + count * FX_RECORD_BYTES + 1);

    fx->chip1->reset();
    fx->chip2->reset();
    fx->melodic_voices = 9;
    // Allows waveform selection, without which the writes to the 0xE0 registers have no effect on
    // an OPL2.
    fx_write(fx, 0x01, 0x20);
    fx_write(fx, 0x08, 0);
    fx_write(fx, 0xBD, 0);
    for (uint8_t c = 0; c < 9; ++c)
        fx_write(fx, uint8_t(0xA0 + c), 0);
    for (uint8_t c = 0; c < 9; ++c)
        fx_write(fx, uint8_t(0xB0 + c), 0);

    // Selecting a program needs the bank in place and the channel freshly reset. A drum record
    // among the fixed programs already switches the chips to rhythm mode here.
    const int first_program = fx_record(fx, 0)[47];
    for (int c = 0; c < FX_CHANNELS; ++c) {
        fx->channels[c] = FxChannel{};
        fx_program(fx, c, first_program);
    }
    for (int c = FX_DRUM_CHANNEL; c < FX_CHANNELS; ++c)
        fx_program(fx, c, kFixedPrograms[c - FX_DRUM_CHANNEL]);
    return true;
}

void fx_note_on(FxInstance* fx, int channel, int note, int velocity) {
    ForEachLayer(fx, channel, [&](int r) { NoteOnRecord(fx, channel, note, velocity, r); });
}

void fx_note_off(FxInstance* fx, int channel, int note) {
    // Releases one voice per layer, so a note struck twice needs two note-offs. The layers are
    // looked up from the channel's current program.
    ForEachLayer(fx, channel, [&](int r) {
        for (int v = 0; v < FX_VOICES; ++v) {
            const FxVoice& voice = fx->voices[v];
            if (voice.active && voice.channel == channel && voice.note == note &&
                voice.record == r) {
                KeyOff(fx, v);
                break;
            }
        }
    });
}

void fx_release_channel(FxInstance* fx, int channel) {
    for (int v = 0; v < FX_VOICES; ++v)
        if (fx->voices[v].active && (channel < 0 || fx->voices[v].channel == channel))
            KeyOff(fx, v);
    // Done after the loop, since keying off a drum needs the rhythm register still in use.
    if (channel < 0 && fx->melodic_voices != 9) LeaveRhythmMode(fx);
}

void fx_program(FxInstance* fx, int channel, int program) {
    // Released before the program changes, because later note-offs would search the new program's
    // records and miss the old notes. Unlinking then keeps bends and pans from touching these
    // voices.
    fx_release_channel(fx, channel);
    for (FxVoice& v : fx->voices) {
        if (v.channel != channel) continue;
        v.record = -1;
        v.channel = 255;
    }
    FxChannel& c = fx->channels[channel];
    c.program = uint8_t(program);
    const uint8_t* r = fx_record(fx, fx_program_record(fx, program));
    c.vibrato_speed = r[16];
    c.vibrato_depth = r[17];
    if (IsDrum(r)) EnterRhythmMode(fx);
}

void fx_controller(FxInstance* fx, int channel, int controller, int value) {
    FxChannel& c = fx->channels[channel];
    const uint8_t* r = fx_record(fx, fx_program_record(fx, c.program));
    switch (controller) {
    case 1:
        // With byte 15 at 40 and byte 17 at 5, a value of 64 gives 64 * 40 / 128 + 5 = 25.
        c.vibrato_depth = uint16_t(value * r[15] / 128 + r[17]);
        break;
    case 7:
        // Only stored: notes pick it up when their levels are next written, at note-on or on a pan
        // change.
        c.volume = uint16_t(value + 128);
        break;
    case 10:
        if (!fx->effect_driver) break;
        c.pan = uint8_t(std::min(value, 127));
        ForChannelMelodic(fx, channel, [&](int v) { WriteLevels(fx, v); });
        break;
    case 121:
        c.vibrato_depth = r[17];
        c.bend = 0x2000;
        c.volume = 255;
        ForChannelMelodic(fx, channel,
                          [&](int v) { WriteFrequency(fx, v, fx->voices[v].active != 0); });
        break;
    case 123:
        fx_release_channel(fx, channel);
        // Drums on other channels may still sound, and leaving rhythm mode would cut them off.
        if (fx->melodic_voices != 9 && !DrumSounds(fx)) LeaveRhythmMode(fx);
        break;
    default:
        break;
    }
}

void fx_dispatch(FxInstance* fx, const FxEvent& event) {
    if (event.kind == FX_EVENT_MARKER) {
        fx->marker = event.data1;
        return;
    }
    if (event.kind != FX_EVENT_CHANNEL || event.status < 0x80 || event.status > 0xEF) return;
    int channel = event.status & 0x0F;
    int note = event.data1;
    switch (event.status & 0xF0) {
    case 0x80:
    case 0x90:
        // Note-on and note-off go through the same mapping, so a release finds the voice its note
        // started.
        if (channel == FX_DRUM_CHANNEL && !MapDrum(&channel, &note)) return;
        // A note-on with velocity 0 is a note-off in MIDI.
        if ((event.status & 0xF0) == 0x90 && event.data2 != 0)
            fx_note_on(fx, channel, note, event.data2);
        else
            fx_note_off(fx, channel, note);
        break;
    case 0xB0:
        // Drum notes play on channels above 9, so the drum channel's controllers are copied to all
        // of them.
        if (channel == FX_DRUM_CHANNEL)
            for (int c = FX_DRUM_CHANNEL + 1; c < FX_CHANNELS; ++c)
                fx_controller(fx, c, event.data1, event.data2);
        fx_controller(fx, channel, event.data1, event.data2);
        break;
    case 0xC0:
        fx_program(fx, channel, event.data1);
        break;
    case 0xE0:
        // Two 7-bit halves: 64 and 0 give 8192, the centre.
        fx->channels[channel].bend = uint16_t(event.data2 * 128 + event.data1);
        ForChannelMelodic(fx, channel,
                          [&](int v) { WriteFrequency(fx, v, fx->voices[v].active != 0); });
        break;
    default:
        break;
    }
}

void fx_tick_voices(FxInstance* fx) {
    for (int voice = 0; voice < fx->melodic_voices; ++voice) {
        FxVoice& v = fx->voices[voice];
        if (!v.active || v.record < 0 || v.channel >= FX_CHANNELS) continue;
        const uint8_t* r = fx_record(fx, v.record);
        const bool enveloping = v.stage >= 2 && v.stage <= 4;
        if (enveloping) {
            // Each segment is four bytes, a rate and a target, chosen by stages 2 to 4; from stage
            // 5 the pitch stays put.
            const uint8_t* segment = r + 20 + (v.stage - 2) * 4;
            const int rate = Uint16At(segment);
            const int target = Int16At(segment + 2);
            // From 0 to 256 at rate 100 the pitch goes 100, 200, then 256 and on to the next
            // stage. A rate of 0 never passes this test, so the envelope holds in that segment.
            if (std::abs(target - v.envelope_pitch) < rate) {
                v.envelope_pitch = target;
                ++v.stage;
            } else {
                v.envelope_pitch += target > v.envelope_pitch ? rate : -rate;
            }
        }
        const FxChannel& c = fx->channels[v.channel];
        if (c.vibrato_speed == 0) {
            // Without vibrato the pitch changes only while the envelope runs.
            if (enveloping) WriteFrequency(fx, voice, true);
            continue;
        }
        v.vibrato_phase = uint8_t(v.vibrato_phase + c.vibrato_speed);
        const int phase = v.vibrato_phase;
        // A triangle wave over 256 phase steps: 64 at phase 64, 0 at 128, -64 at 192. At speed 4 a
        // cycle lasts 64 ticks, and depth 8 swings the pitch by 32/256, an eighth of a note.
        const int t = phase < 64 ? phase : phase >= 192 ? phase - 256 : 128 - phase;
        v.vibrato_pitch = (t * c.vibrato_depth) >> 4;
        WriteFrequency(fx, voice, true);
    }
}
