// KestrelFX instances: the music sequencer (events pre-timed to output samples), the effect
// slots and their scripts, the 60 Hz driver tick, and the chips resampled to 22050 Hz.
#include "audio/kestrel_state.h"

#include <algorithm>
#include <cstdio>

const FxEffectRow fx_effect_table[FX_EFFECT_COUNT] = {
    {0, 1, 64, 64, 60, 0, 0},
    {FX_EFFECT_SWEEP, 2, 64, 64, 1, 0, 0},
    {0, 39, 64, 64, 60, 0, 0},
    {0, 4, 64, 64, 60, 0, 0},
    {0, 7, 64, 64, 6, 0, 0},
    {0, 8, 64, 64, 30, 0, 0},
    {0, 9, 64, 64, 10, 0, 0},
    {0, 10, 64, 64, 60, 0, 0},
    {0, 11, 64, 64, 6, 0, 0},
    {0, 12, 64, 64, 10, 0, 0},
    {FX_EFFECT_HOLD, 13, 64, 64, 60, 0, 0},
    {FX_EFFECT_HOLD, 14, 64, 64, 60, 0, 0},
    {0, 15, 64, 64, 6, 0, 0},
    {FX_EFFECT_REPEAT, 19, 64, 64, 60, 0, 0},
    {FX_EFFECT_HOLD, 20, 64, 64, 60, 0, 0},
    {0, 21, 64, 64, 60, 0, 0},
    {FX_EFFECT_HOLD, 22, 64, 64, 60, 0, 0},
    {FX_EFFECT_SWEEP, 23, 84, 64, 6, 57, 0},
    {0, 24, 64, 64, 60, 0, 0},
    {FX_EFFECT_SWEEP, 41, 24, 64, 2, 127, 0},
    {0, 42, 64, 64, 40, 0, 0},
    {0, 43, 64, 64, 40, 0, 0},
    {0, 45, 64, 64, 5, 0, 0},
    {0, 46, 64, 64, 5, 0, 0},
    {0, 47, 64, 64, 5, 0, 0},
    {0, 48, 64, 64, 40, 0, 0},
    {0, 64, 64, 64, 40, 0, 0},
    {0, 125, 64, 64, 40, 0, 0},
    {0, 62, 64, 64, 40, 0, 0},
    {0, 63, 64, 64, 40, 0, 0},
    {0, 106, 64, 64, 60, 0, 0},
    {FX_EFFECT_REPEAT, 107, 64, 64, 40, 0, 0},
    {0, 109, 64, 64, 60, 0, 0},
    {0, 110, 64, 64, 80, 0, 0},
    {0, 111, 64, 64, 40, 0, 0},
    {0, 112, 64, 64, 60, 0, 0},
};

namespace {

FxInstance* NewInstance(const FmChipFactory& chips) {
    auto fx = std::make_unique<FxInstance>();
    if (chips) {
        fx->chip1 = chips();
        fx->chip2 = chips();
    } else {
        const FmCore core = fm_core_from_environment();
        fx->chip1 = fm_chip_create(core);
        fx->chip2 = fm_chip_create(core);
    }
    // Both chips are needed even for music, because register writes go to the two of them.
    if (!fx->chip1 || !fx->chip2) {
        std::fputs("KestrelFX: the FM chip emulation could not be created\n", stderr);
        return nullptr;
    }
    return fx.release();
}

// The row's program, controllers and first note; false when the row has no program.
bool StartRow(FxInstance* fx, FxEffectSlot* slot) {
    const FxEffectRow& row = *slot->script;
    if (row.program_plus_one == 0) {
        slot->script = nullptr;
        slot->playing = 0;
        return false;
    }
    // The program comes first because selecting it releases and unlinks the channel's voices.
    // Volume and pan must precede the note, whose levels are computed from them at note-on.
    fx_program(fx, slot->channel, row.program_plus_one - 1);
    fx_controller(fx, slot->channel, 7, slot->volume);
    fx_controller(fx, slot->channel, 10, slot->pan);
    slot->note = row.start_note;
    slot->timer = int16_t(row.duration_ticks);
    fx_note_on(fx, slot->channel, slot->note, row.velocity);
    return true;
}

// Effects go first, so a note started by this tick also gets its first pitch envelope step in it.
void DriverTick(FxInstance* fx) {
    fx_tick_effects(fx);
    fx_tick_voices(fx);
}

int16_t Saturate(int32_t value) {
    return int16_t(std::clamp(value, -32768, 32767));
}

// One output frame of the chips: the average of the chip samples that fall into it, or the last
// outputs again when none does.
void ChipFrame(FxInstance* fx) {
    // The accumulator carries the fraction between the two rates. At a chip rate of 49716, for
    // example, the first frame takes two samples and leaves 5616; the fourth reaches 66564, takes
    // three and leaves 414.
    fx->chip_accumulator += fx->chip_rate;
    if (fx->chip_accumulator <= 22049) return;
    int64_t left = 0, right = 0, count = 0;
    while (fx->chip_accumulator > 22049) {
        left += fx->chip1->generate();
        // A music instance plays chip 1 on both sides; chip 2 need not run.
        if (fx->effect_driver) right += fx->chip2->generate();
        fx->chip_accumulator -= 22050;
        ++count;
    }
    // The early return above guarantees at least one sample here, so count is not zero.
    fx->last_left = int32_t(left / count);
    fx->last_right = fx->effect_driver ? int32_t(right / count) : fx->last_left;
}

// Shared by music and effects: adds to what the buffer already holds. Only music reads the event
// list and can finish; an effect instance runs on without an end.
void RenderFrames(FxInstance* fx, int16_t* buffer, int frames, int gain, bool music) {
    const int32_t scale = std::clamp(gain, 0, 32767);
    for (int f = 0; f < frames; ++f) {
        if (music) {
            // Events due at or before this frame are applied before its sound is made, so an event
            // at sample 100 is already heard in frame 100.
            while (fx->next_event < fx->events.size() &&
                   fx->events[fx->next_event].sample_position <= fx->position)
                fx_dispatch(fx, fx->events[fx->next_event++]);
            // The rest of the buffer is left as it was, which is right for a renderer that only
            // adds.
            if (fx->next_event >= fx->events.size() && fx->position >= fx->end_position) {
                fx_release_channel(fx, -1);
                fx->finished = 1;
                return;
            }
        }
        // A tick falls every 367.5 frames on average: the first after 368 frames, leaving 30 in
        // the accumulator, the next after 367, leaving 0.
        fx->tick_accumulator += 60;
        while (fx->tick_accumulator > 22049) {
            fx->tick_accumulator -= 22050;
            DriverTick(fx);
        }
        ChipFrame(fx);
        // The product is taken in 64 bits to avoid overflow. A scale of 32767 returns the sample
        // unchanged.
        const int32_t left = Saturate(int32_t(int64_t(fx->last_left) * scale / 32767));
        const int32_t right = Saturate(int32_t(int64_t(fx->last_right) * scale / 32767));
        // The sum is formed in 32 bits and then clamped: 30000 + 10000 gives 32767 instead of
        // wrapping to a negative sample.
        buffer[2 * f] = Saturate(buffer[2 * f] + left);
        buffer[2 * f + 1] = Saturate(buffer[2 * f + 1] + right);
        ++fx->position;
    }
    // Catches a track that ends exactly with the buffer, so that it counts as finished now and not
    // only after another render call.
    if (music && fx->next_event >= fx->events.size() && fx->position >= fx->end_position) {
        fx_release_channel(fx, -1);
        fx->finished = 1;
    }
}

} // namespace

FxInstance* fx_create_music(const uint8_t* midi, size_t midi_bytes, const uint8_t* bank,
                            size_t bank_bytes, const FmChipFactory& chips) {
    // The unique_ptr frees the half-built instance on each refusal below; ownership passes to the
    // caller only at release().
    std::unique_ptr<FxInstance> fx(NewInstance(chips));
    if (!fx) return nullptr;
    std::string why;
    if (!fx_setup(fx.get(), bank, bank_bytes, &why)) {
        std::fprintf(stderr, "KestrelFX: %s\n", why.c_str());
        return nullptr;
    }
    FxSong song;
    if (!fx_read_midi(midi, midi_bytes, &song, &why)) {
        std::fprintf(stderr, "KestrelFX: the MIDI track is refused: %s\n", why.c_str());
        return nullptr;
    }
    fx->events = std::move(song.events);
    fx->end_position = song.end_position;
    return fx.release();
}

FxInstance* fx_create_effects(const uint8_t* bank, size_t bank_bytes, const FmChipFactory& chips) {
    std::unique_ptr<FxInstance> fx(NewInstance(chips));
    if (!fx) return nullptr;
    // Makes pan controllers take effect and the right side come from chip 2 instead of repeating
    // chip 1.
    fx->effect_driver = 1;
    std::string why;
    if (!fx_setup(fx.get(), bank, bank_bytes, &why)) {
        std::fprintf(stderr, "KestrelFX: %s\n", why.c_str());
        return nullptr;
    }
    return fx.release();
}

void fx_destroy(FxInstance* fx) {
    delete fx;
}

void fx_render_music(FxInstance* fx, int16_t* buffer, int frames, int gain) {
    if (!fx || !buffer || frames <= 0 || fx->finished) return;
    RenderFrames(fx, buffer, frames, gain, true);
}

void fx_render_music_alone(FxInstance* fx, int16_t* buffer, int frames, int gain) {
    if (!buffer || frames <= 0) return;
    // Cleared before the instance is looked at, so a null or finished one yields silence and not
    // stale samples.
    std::fill(buffer, buffer + 2 * size_t(frames), int16_t(0));
    fx_render_music(fx, buffer, frames, gain);
}

void fx_render_effects(FxInstance* fx, int16_t* buffer, int frames, int gain) {
    if (!fx || !buffer || frames <= 0) return;
    RenderFrames(fx, buffer, frames, gain, false);
}

// A hard stop releases every voice of the channel; a soft one releases just the slot's current
// note. Call it before the slot's channel or note is overwritten, as both are read here. The
// channel stays in the slot for a takeover to reuse.
void fx_stop_effect_slot(FxInstance* fx, FxEffectSlot* slot, bool hard) {
    if (hard)
        fx_controller(fx, slot->channel, 123, 0);
    else
        fx_note_off(fx, slot->channel, slot->note);
    slot->script = nullptr;
    slot->playing = 0;
}

int fx_start_effect(FxInstance* fx, int effect, int volume, int pan, uint32_t owner,
                    int32_t priority) {
    if (!fx || effect < 1 || effect > FX_EFFECT_COUNT) return 0;
    volume = std::clamp(volume, 0, 127);
    pan = std::clamp(pan, 0, 127);

    FxEffectSlot* slot = nullptr;
    FxEffectSlot* idle = nullptr;
    bool takeover = false;
    // An owner has at most one playing effect: a new one replaces it on the same slot and channel.
    for (FxEffectSlot& s : fx->slots) {
        if (s.playing && s.owner == owner) {
            fx_stop_effect_slot(fx, &s, false);
            slot = &s;
            takeover = true;
            break;
        }
        if (!s.playing) idle = &s;
    }
    uint8_t channel = 0;
    if (takeover) {
        channel = slot->channel;
    } else {
        // Effects use channels 1 to 8, so at most eight play at once and some of the 32 slots are
        // always idle. Channel 0 stands for none found.
        bool used[9] = {};
        for (const FxEffectSlot& s : fx->slots)
            if (s.playing) used[s.channel] = true;
        for (uint8_t c = 1; c <= 8 && !channel; ++c)
            if (!used[c]) channel = c;
        if (!channel) {
            FxEffectSlot* oldest = nullptr;
            // Among effects of equal or lower priority the oldest gives way, not the one of lowest
            // priority. With none eligible the new effect is refused.
            for (FxEffectSlot& s : fx->slots)
                if (s.playing && s.priority <= priority && (!oldest || s.age < oldest->age))
                    oldest = &s;
            if (!oldest) return 0;
            channel = oldest->channel;
            fx_stop_effect_slot(fx, oldest, true);
        }
        slot = idle;
    }
    if (!slot) return 0;
    // A takeover keeps the age and priority of the effect it replaces, so restarting does not make
    // an owner's effect younger.
    if (!takeover) {
        slot->age = fx->effect_counter++;
        slot->priority = priority;
    }
    slot->script = &fx_effect_table[effect - 1];
    slot->owner = owner;
    slot->channel = channel;
    slot->volume = uint8_t(volume);
    slot->pan = uint8_t(pan);
    slot->playing = 1;
    return StartRow(fx, slot) ? 1 : 0;
}

void fx_all_effects_off(FxInstance* fx) {
    if (!fx) return;
    for (FxEffectSlot& s : fx->slots)
        if (s.playing) fx_stop_effect_slot(fx, &s, true);
    fx_release_channel(fx, -1);
}

void fx_tick_effects(FxInstance* fx) {
    for (FxEffectSlot& s : fx->slots) {
        if (!s.playing || !s.script || (s.script->flags & FX_EFFECT_HOLD)) continue;
        // A duration of 60 ends the note on the 60th tick after it started. Rows with the hold
        // flag never get here and sound until they are stopped.
        if (--s.timer > 0) continue;
        const FxEffectRow& row = *s.script;
        fx_note_off(fx, s.channel, s.note);
        // The sweep moves one note per duration, up or down, and the target note itself also
        // sounds for a full duration before the row goes on to repeat, chain or end.
        if ((row.flags & FX_EFFECT_SWEEP) && s.note != row.target_note) {
            s.note = uint8_t(s.note < row.target_note ? s.note + 1 : s.note - 1);
            fx_note_on(fx, s.channel, s.note, row.velocity);
            s.timer = int16_t(row.duration_ticks);
            continue;
        }
        s.note = row.start_note;
        if (row.flags & FX_EFFECT_REPEAT) {
            fx_note_on(fx, s.channel, s.note, row.velocity);
            s.timer = int16_t(row.duration_ticks);
        } else if ((row.flags & FX_EFFECT_CHAIN) &&
                   s.script + 1 < fx_effect_table + FX_EFFECT_COUNT) {
            ++s.script;
            StartRow(fx, &s);
        } else {
            fx_controller(fx, s.channel, 123, 0);
            s.script = nullptr;
            s.playing = 0;
        }
    }
}

int fx_is_finished(const FxInstance* fx) {
    return !fx || fx->finished ? 1 : 0;
}

uint32_t fx_marker(const FxInstance* fx) {
    return fx ? fx->marker : 0;
}
