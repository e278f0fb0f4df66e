/*
 * Shares a limited number of DSP voices among started sounds by priority. From sound_init until it
 * is deleted, a Sound sits in one of three linked queues: idle, playing (holds a voice) or waiting
 * (started but silent). sound_play takes a free voice, else that of a lower-priority holder, else
 * waits; stopping a sound or changing a priority can pass voices on. Setters only mark volume, pan
 * and rate changes, which sound_system_update writes to the voices before it retires sounds that
 * have ended. The state is shared by the whole file without locks, and sound_system_init has to
 * run first, as it reads the voice count.
 */
#include "audio/sound_system.h"

#include "audio/dsp.h"
#include "audio/sound_message.h"

#include <cstdlib>
#include <initializer_list>

namespace {

constexpr const char* kSystem = "sound\\system";
constexpr const char* kSound = "sound\\sound";
constexpr uint32_t kClockHz = 15; // device callbacks a second
constexpr int32_t kMaxRateHz = 44100;
constexpr uint32_t kNever = 0xFFFFFFFFu; // a looping sound's end time

// Whether `now` is past `end`, on a clock that wraps after 2^32 ticks (9 years at 15 Hz).
bool EndPassed(uint32_t end, uint32_t now) {
    // The unsigned difference read as signed gives the distance even across the wrap: end
    // 0xFFFFFFF0 and now 5 give 21, so the end is past. When both are equal the sound still runs.
    return end != kNever && int32_t(now - end) > 0;
}

// Linked through the sounds' own previous and next, so a sound can be in one queue at a time and
// its list field must name that queue.
struct SoundQueue {
    Sound* head = nullptr;
    Sound* tail = nullptr;
};

bool s_initialised = false;
int s_voice_count = 0;
// Apart from resets to 0, only StartOnVoice raises this and only LoseVoice lowers it, together
// with the flag and the owner entry.
int s_voices_held = 0;
SoundQueue s_idle, s_playing, s_waiting;
// Which sound holds each DSP voice: a voice whose one-shot ended keeps its holder until the
// next service, and must not be handed out twice meanwhile.
Sound* s_voice_owner[DSP_MAX_VOICES];

SoundQueue* QueueOf(SoundList list) {
    switch (list) {
    case SoundList::idle:
        return &s_idle;
    case SoundList::playing:
        return &s_playing;
    case SoundList::waiting:
        return &s_waiting;
    default:
        return nullptr;
    }
}

void Unlink(Sound* sound) {
    // The list field alone decides whose head and tail are mended. A sound in no queue is left as
    // it is.
    SoundQueue* queue = QueueOf(sound->list);
    if (!queue) return;
    if (sound->previous)
        sound->previous->next = sound->next;
    else
        queue->head = sound->next;
    if (sound->next)
        sound->next->previous = sound->previous;
    else
        queue->tail = sound->previous;
    sound->previous = sound->next = nullptr;
    sound->list = SoundList::none;
    sound->flags &= ~SOUND_IDLE;
}

// Appends at the tail, so among equal priorities the searches below find the sound that has been
// queued longest. The list must not be none, which has no queue.
void MoveTo(Sound* sound, SoundList list) {
    Unlink(sound);
    SoundQueue* queue = QueueOf(list);
    sound->list = list;
    sound->previous = queue->tail;
    sound->next = nullptr;
    if (queue->tail)
        queue->tail->next = sound;
    else
        queue->head = sound;
    queue->tail = sound;
    if (list == SoundList::idle) sound->flags |= SOUND_IDLE;
}

uint32_t SoundRate(const Sound* sound) {
    // A sum of zero or less becomes 0 instead of wrapping to a huge rate; sound_play tests for
    // that 0 before it divides.
    const int32_t rate = int32_t(sound->sample->rate) + sound->rate_offset;
    return rate > 0 ? uint32_t(rate) : 0;
}

// With base 128, full volume and a rate offset of 22050 this gives 128 + 256 + 128 = 512. Full
// volume is a case of its own because 65535 / 256 would give only 255.
uint32_t PriorityOf(const Sound* sound) {
    const int32_t v = sound->volume == 65535 ? 256 : sound->volume / 256;
    const int32_t r = sound->rate_offset * 256 / kMaxRateHz;
    return uint32_t(int32_t(sound->priority_base) + v + r);
}

// Leaves the sound in its queue and still marked as started, so the caller must move it. The voice
// number is lost here: a caller that passes the voice on reads it first.
void LoseVoice(Sound* sound) {
    if (!(sound->flags & SOUND_HOLDS_VOICE)) return;
    dspv_stop(sound->voice);
    if (sound->voice >= 0 && sound->voice < DSP_MAX_VOICES) s_voice_owner[sound->voice] = nullptr;
    sound->voice = -1;
    sound->flags &= ~SOUND_HOLDS_VOICE;
    --s_voices_held;
}

void StartOnVoice(Sound* sound, int voice) {
    const Sample* sample = sound->sample;
    const uint32_t rate = SoundRate(sound);
    // Ticks become frames at the current rate: 30 ticks at 22050 Hz are 30 * 22050 / 15 = 44100
    // frames. Subtracting in 32 bits keeps the difference right when the clock wraps.
    uint64_t elapsed = uint64_t(uint32_t(dsp_get_time() - sound->start_time)) * rate / kClockHz;
    const uint32_t frame_bytes = sample->frame_bytes;
    uint64_t position;
    if (sound->flags & SOUND_LOOPING) {
        // The voice plays the loop region; a sound that waited joins the loop where it would
        // be by now (before the loop it starts at the loop's start).
        const uint32_t loop_frames = sample->loop_end - sample->loop_start;
        // With a loop from frame 1000 to 5000, 11000 elapsed frames give (11000 - 1000) % 4000 =
        // 2000. That counts from the loop's start, because the voice is given only the loop
        // region. The 1 avoids dividing by zero for an empty loop.
        position = elapsed <= sample->loop_start
                       ? 0
                       : (elapsed - sample->loop_start) % (loop_frames ? loop_frames : 1);
        dspv_set_data(
            voice, sample->data ? sample->data + size_t(sample->loop_start) * frame_bytes : nullptr,
            loop_frames * frame_bytes);
        dspv_set_loop(voice, 1);
    } else {
        position = elapsed;
        dspv_set_data(voice, sample->data, sample->frames * frame_bytes);
        dspv_set_loop(voice, 0);
    }
    // From here on the position is a byte offset, no longer a frame count.
    position = position * frame_bytes * sample->ratio_numerator /
               (sample->ratio_denominator ? sample->ratio_denominator : 1);
    dspv_set_position(voice, position > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(position));
    dspv_set_channels(voice, int(sample->channels));
    dspv_set_bits(voice, int(sample->bits));
    dspv_set_rate(voice, rate);
    dspv_set_pan(voice, uint16_t(sound->pan));
    dspv_set_volume(voice, sound->volume);
    dspv_play(voice);
    sound->voice = voice;
    s_voice_owner[voice] = sound;
    sound->flags |= SOUND_HOLDS_VOICE;
    // The voice has just received the current values, so changes marked while the sound was idle
    // or waiting are settled.
    sound->flags &= ~(SOUND_VOLUME_CHANGED | SOUND_RATE_CHANGED | SOUND_PAN_CHANGED);
    ++s_voices_held;
    MoveTo(sound, SoundList::playing);
}

// The playing sound with the lowest priority below `priority`; the first found on ties.
Sound* LowestPlayingBelow(uint32_t priority) {
    Sound* found = nullptr;
    for (Sound* s = s_playing.head; s; s = s->next)
        if (s->priority < priority && (!found || s->priority < found->priority)) found = s;
    return found;
}

// The waiting sound with the highest priority above `priority`; the first found on ties.
Sound* HighestWaitingAbove(uint32_t priority) {
    Sound* found = nullptr;
    for (Sound* s = s_waiting.head; s; s = s->next)
        if (s->priority > priority && (!found || s->priority > found->priority)) found = s;
    return found;
}

// `from` gives its voice to `to` and waits.
void HandOver(Sound* from, Sound* to) {
    // Read before LoseVoice sets it to -1. The loser keeps its start time, so if it gets a voice
    // again it joins where it would be by then, not where it was cut off.
    const int voice = from->voice;
    LoseVoice(from);
    MoveTo(from, SoundList::waiting);
    StartOnVoice(to, voice);
}

// A holder whose priority drops gives its voice to the best waiting sound above the new value:
// falling from 384 to 200 loses to a waiting 300. A waiting sound that rises takes the voice of
// the lowest holder below it. Equal priorities swap nothing, and an idle sound just gets the new
// number.
void UpdatePriority(Sound* sound) {
    const uint32_t p = PriorityOf(sound);
    const uint32_t old = sound->priority;
    if ((sound->flags & SOUND_HOLDS_VOICE) && p < old) {
        if (Sound* waiting = HighestWaitingAbove(p)) {
            sound->priority = p;
            HandOver(sound, waiting);
        }
    } else if ((sound->flags & SOUND_STARTED) && !(sound->flags & SOUND_HOLDS_VOICE) && p > old) {
        if (Sound* playing = LowestPlayingBelow(p)) {
            sound->priority = p;
            HandOver(playing, sound);
        }
    }
    sound->priority = p;
}

int FreeVoice() {
    const int count = dsp_get_voice_count();
    for (int v = 0; v < count && v < DSP_MAX_VOICES; ++v)
        if (!s_voice_owner[v] && !(dspv_get_flags(v) & DSP_SLOT_PLAYING)) return v;
    return -1;
}

void DeleteSound(Sound* sound) {
    Unlink(sound);
    std::free(sound);
}

} // namespace

// Samples use these to let go of their sounds before their data go.
void sound_forget_sample(Sample* sample) {
    for (SoundQueue* queue : {&s_playing, &s_waiting, &s_idle}) {
        for (Sound* s = queue->head; s;) {
            Sound* next = s->next;
            if (s->sample == sample) {
                // Cleared first because sound_stop would otherwise free the sound, whose sample
                // field is written just after.
                s->flags &= ~SOUND_AUTO_DELETE;
                if (s->flags & SOUND_STARTED) sound_stop(s);
                s->sample = nullptr;
            }
            s = next;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// System

int sound_system_init() {
    // A repeated call must not reach the resets below, which would drop the queues of live sounds.
    if (s_initialised) return 0;
    if (dsp_start() != 0) {
        sound_warning(kSystem, __LINE__, "Failed to init DSP");
        return -1;
    }
    s_voice_count = dsp_get_voice_count();
    s_voices_held = 0;
    s_idle = s_playing = s_waiting = SoundQueue{};
    for (Sound*& owner : s_voice_owner)
        owner = nullptr;
    dsp_set_master_volume(65535);
    s_initialised = true;
    return 0;
}

int sound_system_set_voices(int count) {
    if (s_voices_held > 0)
        sound_warning(kSystem, __LINE__,
                      "Not a good ideal to change the number of voices while some are playing.");
    dsp_set_voice_count(count);
    // Read back, so that the count follows what the DSP reports and not what was asked for.
    s_voice_count = dsp_get_voice_count();
    return s_voice_count;
}

void sound_system_set_master_volume(uint16_t volume) {
    dsp_set_master_volume(volume);
}

uint16_t sound_system_get_master_volume() {
    return dsp_get_master_volume();
}

void sound_system_set_option(int option, uintptr_t value) {
    dsp_set_option(option, value);
}

int sound_system_voice_count() {
    return s_voice_count;
}

int sound_system_voices_held() {
    return s_voices_held;
}

void sound_system_update() {
    const uint32_t now = dsp_get_time();
    // Waiting sounds have no voice to show that they ended, so the clock decides. This comes
    // before the playing queue, so that a voice freed there does not go to a sound whose time is
    // over.
    for (Sound* s = s_waiting.head; s;) {
        Sound* next = s->next;
        if (EndPassed(s->end_time, now)) sound_stop(s);
        s = next;
    }
    for (Sound* s = s_playing.head; s;) {
        Sound* next = s->next;
        if (s->flags & SOUND_HOLDS_VOICE) {
            if (s->flags & SOUND_VOLUME_CHANGED) dspv_set_volume(s->voice, s->volume);
            if (s->flags & SOUND_PAN_CHANGED) dspv_set_pan(s->voice, uint16_t(s->pan));
            if (s->flags & SOUND_RATE_CHANGED) dspv_set_rate(s->voice, SoundRate(s));
            s->flags &= ~(SOUND_VOLUME_CHANGED | SOUND_RATE_CHANGED | SOUND_PAN_CHANGED);
            // The stop may hand the voice to a waiting sound, which joins the list's end; it has
            // just started, so a later look at it this frame finds it playing.
            if (!(dspv_get_flags(s->voice) & DSP_SLOT_PLAYING)) sound_stop(s);
        }
        s = next;
    }
}

// Deletes idle sounds too, so pointers that callers still keep are dead afterwards. Deleting a
// holder can move a waiting sound into the playing queue, hence the head is read afresh until the
// queue is empty.
void sound_system_stop_all() {
    for (SoundQueue* queue : {&s_playing, &s_waiting, &s_idle})
        while (queue->head)
            sound_delete(queue->head);
}

void sound_system_free_samples();

void sound_system_shutdown() {
    sound_system_stop_all();
    sound_system_free_samples();
    dsp_stop();
    s_initialised = false;
}

// ---------------------------------------------------------------------------------------------
// Sounds

Sound* sound_init(Sample* sample, uint8_t priority_base) {
    // The zeroed block matters: SoundList::none is 0, so the Unlink inside MoveTo sees a sound
    // that is in no queue yet.
    auto* sound = static_cast<Sound*>(std::calloc(1, sizeof(Sound)));
    if (!sound) return nullptr;
    sound->sample = sample;
    sound->voice = -1;
    sound->volume = 65535;
    sound->pan = 0;
    sound->priority_base = priority_base;
    sound->priority = PriorityOf(sound);
    MoveTo(sound, SoundList::idle);
    return sound;
}

Sound* sound_new(Sample* sample) {
    return sound_init(sample, 128);
}

// Returns 0 even when the sound only waits; -1 means it was refused.
int sound_play(Sound* sound) {
    if (!sound) return -1;
    if (sound->flags & SOUND_STARTED) {
        sound_warning(kSound, __LINE__, "sound already started!");
        return -1;
    }
    const Sample* sample = sound->sample;
    if (!sample || !(sample->flags & SAMPLE_READY)) {
        sound_warning(kSound, __LINE__, "can't play a sound without a ready sample!");
        return -1;
    }
    sound->flags |= SOUND_STARTED;
    // Time runs from here even if the sound has to wait; StartOnVoice later skips what passed in
    // silence.
    sound->start_time = dsp_get_time();
    if ((sample->flags & SAMPLE_LOOPING) || (sound->flags & SOUND_LOOP_REQUESTED)) {
        sound->flags |= SOUND_LOOPING;
        sound->flags &= ~SOUND_RELEASED;
        sound->end_time = kNever;
    } else {
        sound->flags &= ~SOUND_LOOPING;
        // An empty sample (a file with no chunks) has no rate: it ends at once.
        const uint32_t rate = SoundRate(sound);
        // 44100 frames at 22050 Hz give 44100 * 15 / 22050 = 30 ticks. Only waiting sounds are
        // ended by this time; a holder ends when its voice stops playing.
        sound->end_time =
            sound->start_time + (rate ? uint32_t(uint64_t(sample->frames) * kClockHz / rate) : 0);
        // A one-shot ending on the looping mark would wait for ever: it ends a tick sooner.
        if (sound->end_time == kNever) sound->end_time = kNever - 1;
    }
    if (s_voices_held < s_voice_count) {
        const int voice = FreeVoice();
        if (voice >= 0) {
            StartOnVoice(sound, voice);
            return 0;
        }
    }
    if (Sound* victim = LowestPlayingBelow(sound->priority)) {
        HandOver(victim, sound);
        return 0;
    }
    MoveTo(sound, SoundList::waiting);
    return 0;
}

// An auto-delete sound is freed before this returns, so the caller must not use the pointer
// afterwards.
int sound_stop(Sound* sound) {
    if (!sound) return -1;
    if (!(sound->flags & SOUND_STARTED)) {
        sound_warning(kSound, __LINE__, "can't stop sound that's not playing!");
        return -1;
    }
    sound->flags &= ~SOUND_STARTED;
    if (sound->flags & SOUND_HOLDS_VOICE) {
        const int voice = sound->voice;
        LoseVoice(sound);
        MoveTo(sound, SoundList::idle);
        if (Sound* waiting = HighestWaitingAbove(0)) StartOnVoice(waiting, voice);
    } else {
        MoveTo(sound, SoundList::idle);
    }
    if (sound->flags & SOUND_AUTO_DELETE) DeleteSound(sound);
    return 0;
}

int sound_release(Sound* sound) {
    if (!sound) return -1;
    if (!(sound->flags & SOUND_STARTED)) {
        sound_warning(kSound, __LINE__, "can't release non playing sound!");
        return -1;
    }
    if (!(sound->flags & SOUND_LOOPING)) {
        sound_warning(kSound, __LINE__, "can't release non looping sound!");
        return -1;
    }
    // Without a voice there is nothing to play out, so a waiting sound stops at once. A holder
    // stays started until sound_system_update finds its voice ended.
    if (!(sound->flags & SOUND_HOLDS_VOICE)) return sound_stop(sound);
    dspv_clear_loop(sound->voice);
    sound->flags |= SOUND_RELEASED;
    return 0;
}

void sound_set_volume(Sound* sound, uint16_t volume) {
    if (!sound) return;
    sound->volume = volume;
    sound->flags |= SOUND_VOLUME_CHANGED;
    // Volume is part of the priority: turning a sound down can cost it its voice at once, turning
    // it up can win one.
    UpdatePriority(sound);
}

void sound_set_rate(Sound* sound, int32_t rate_offset) {
    if (!sound) return;
    if (sound->sample) {
        // Keeps the resulting rate at 1 Hz or more: for a 22050 Hz sample the lowest offset is
        // -22049.
        const int32_t lowest = 1 - int32_t(sound->sample->rate);
        if (rate_offset < lowest) rate_offset = lowest;
    }
    if (rate_offset > kMaxRateHz) rate_offset = kMaxRateHz;
    sound->rate_offset = rate_offset;
    sound->flags |= SOUND_RATE_CHANGED;
    UpdatePriority(sound);
}

void sound_set_priority(Sound* sound, uint8_t priority_base) {
    if (!sound) return;
    sound->priority_base = priority_base;
    UpdatePriority(sound);
}

void sound_set_pan(Sound* sound, int16_t pan) {
    if (!sound) return;
    // Pan has no part in the priority, so no voice changes hands here.
    sound->pan = pan;
    sound->flags |= SOUND_PAN_CHANGED;
}

void sound_set_auto_delete(Sound* sound, int on) {
    if (!sound) return;
    if (on)
        sound->flags |= SOUND_AUTO_DELETE;
    else
        sound->flags &= ~SOUND_AUTO_DELETE;
}

void sound_set_looping(Sound* sound, int on) {
    if (!sound) return;
    if (on)
        sound->flags |= SOUND_LOOP_REQUESTED;
    else
        sound->flags &= ~SOUND_LOOP_REQUESTED;
}

int sound_is_playing(const Sound* sound) {
    // Also 1 for a waiting sound, which is started but silent.
    return sound && (sound->flags & SOUND_STARTED) ? 1 : 0;
}

void sound_delete(Sound* sound) {
    if (!sound) return;
    // Stopped without its auto-delete, so that it is freed once, here.
    sound->flags &= ~SOUND_AUTO_DELETE;
    if (sound->flags & SOUND_STARTED) sound_stop(sound);
    DeleteSound(sound);
}

void sound_system_reset_state() {
    sound_system_stop_all();
    sound_system_free_samples();
    dsp_reset_state();
    s_initialised = false;
    s_voice_count = 0;
    s_voices_held = 0;
    for (Sound*& owner : s_voice_owner)
        owner = nullptr;
}
