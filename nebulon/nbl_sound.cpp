// The demo's sound output. The game thread changes the voices and the foreground stream under
// the device's lock, and the callback reads them under the same lock; a replaced foreground
// buffer is freed only after the lock is released, so the callback never allocates or frees.
// On the test clock the sound must keep to the game's time, not the device's: before each call
// the device's layer mixes what the clock says has passed (so what plays, ends or has been heard
// follows the clock alone) and queues it for the device, whose callback only plays the queue.
#include "nebulon/nbl_sound.h"

#include "flight/fixed_math.h"
#include "flight/objects.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_music.h"
#include "platform/demo_audio.h"
#include "platform/standin_log.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kVoices = 4;
constexpr uint32_t kAfterburnerMinSamples = NBL_AFTERBURNER_LOOP_END; // more than 13044
constexpr uint64_t kLoopEnd = uint64_t(NBL_AFTERBURNER_LOOP_END) << 16;
// All voice positions are 16.16 fixed point, so these bounds are sample numbers shifted left by
// 16. The loop covers 13045 - 9208 = 3837 samples.
constexpr uint64_t kLoopStart = uint64_t(NBL_AFTERBURNER_LOOP_START) << 16;
constexpr uint64_t kLoopLength = kLoopEnd - kLoopStart;
constexpr uint32_t kForegroundLimit = 64u << 20;
constexpr uint32_t kForegroundRateLimit = 192000;
constexpr int kFarthestHeard = 117; // in hundreds of units
constexpr int kOwnerSlots = 12;
constexpr int kPlainShot = 8, kEnemyShot = 26;

struct Slot {
    NblSampledSound sound;
    // The division by the output rate in SetSlot leaves the fraction in place: a sound at 24000 Hz
    // steps by 0x8000, half a sample per output frame.
    uint64_t step = 0; // 16.16 samples per output frame
};

struct Voice {
    int32_t sound = 0; // 0: free
    int32_t volume = 0;
    uint64_t position = 0; // 16.16 samples
};

struct Foreground {
    uint8_t* pcm = nullptr;
    uint32_t length = 0;
    uint64_t step = 0;     // 32.32 source samples per output frame
    uint64_t position = 0; // 32.32
    uint32_t bytes_per_sample = 0;
};

Slot s_slots[NBL_SOUND_COUNT + 1];
Voice s_voices[kVoices];
Foreground s_foreground;
DemoAudioDevice* s_device = nullptr;

void CatchUp();

void Lock() {
    demo_audio_lock(s_device);
}
void Unlock() {
    demo_audio_unlock(s_device);
}

void FreeSlots() {
    for (Slot& slot : s_slots) {
        nbl_sampled_sound_free(&slot.sound);
        slot.step = 0;
    }
}

// Takes over the samples: the slot's old ones are freed, and the caller's struct is emptied so
// that the buffer keeps a single owner.
void SetSlot(int id, NblSampledSound* sound) {
    nbl_sampled_sound_free(&s_slots[id].sound);
    s_slots[id].sound = *sound;
    s_slots[id].step = sound->rate / uint64_t(NBL_OUTPUT_RATE_HZ);
    *sound = NblSampledSound{};
}

// A failed decode leaves the slot as it was and adds the sound's number and source to the error
// text. The caller still owns the bytes.
int DecodeInto(int id, const NblBlob& bytes, const char* where) {
    NblSampledSound sound;
    if (nbl_read_snd_resource(bytes.data, bytes.length, &sound) != 0)
        return nbl_fail_add(" (sound %d in %s)", id, where);
    SetSlot(id, &sound);
    return 0;
}

int LoadArchiveSounds() {
    const std::string path = nbl_demo_path(".", "CMFs/Sounds.CMF");
    CmfArchive archive;
    if (cmf_open(path.c_str(), &archive) != 0) return -1;
    int r = 0;
    for (uint64_t i = 0; i < archive.entry_count && r == 0; ++i) {
        const CmfEntry& entry = archive.index[i];
        if (std::memcmp(entry.type, "snd ", 4) != 0) continue;
        // A filled slot counts as a duplicate, so the slots must be empty before loading;
        // nbl_audio_open sees to that through CloseOutput. The range tests come first because the
        // last test indexes s_slots.
        if (entry.id < 1 || entry.id > NBL_SOUND_COUNT || s_slots[entry.id].sound.samples) {
            r = nbl_fail("Invalid or duplicate NBL sound ID %u", unsigned(entry.id));
            break;
        }
        NblBlob chunk;
        r = cmf_load_chunk(&archive, "snd ", entry.id, &chunk);
        if (r == 0) r = DecodeInto(int(entry.id), chunk, path.c_str());
        // The chunk is released whether or not it decoded, and the loop then ends on a nonzero r,
        // so the archive is closed on failure too.
        nbl_blob_free(&chunk);
    }
    cmf_close(&archive);
    return r;
}

int LoadSoundTable(const char* fork_path) {
    if (LoadArchiveSounds() != 0) return -1;
    NblBlob resource;
    if (nbl_read_mac_resource(fork_path, "snd ", NBL_AFTERBURNER_END_SOUND, &resource) != 0)
        return -1;
    // The resource fork's sound goes in after the archive's and replaces whatever the archive put
    // in this slot.
    const int r = DecodeInto(NBL_AFTERBURNER_END_SOUND, resource, fork_path);
    nbl_blob_free(&resource);
    if (r != 0) return -1;
    // MixFrame wraps the afterburner at the loop's end without looking at the sample's real
    // length, so a shorter sample has to be refused here or the mixer would read past it.
    if (s_slots[NBL_AFTERBURNER_SOUND].sound.length < kAfterburnerMinSamples)
        return nbl_fail("NBL afterburner sample is shorter than its loop");
    return 0;
}

// Takes no lock itself: nbl_stop_effects calls it under the lock, CloseOutput after the device is
// closed.
void ClearVoices() {
    for (Voice& v : s_voices)
        v = Voice{};
}

// The voices' and the stream's share of one frame.
float MixFrame() {
    float s = 0;
    for (Voice& v : s_voices) {
        if (v.sound == 0) continue;
        const Slot& slot = s_slots[v.sound];
        if (v.sound == NBL_AFTERBURNER_SOUND) {
            // The wrap keeps the overshoot and its fraction, so the loop does not drift: position
            // 13045.5 becomes 0.5 + 9208 = 9208.5.
            if (v.position >= kLoopEnd)
                v.position = (v.position - kLoopEnd) % kLoopLength + kLoopStart;
        } else if (v.position >= uint64_t(slot.sound.length) << 16) {
            // The end is tested before the read, so a finished voice is freed on the frame after
            // its last sample and adds nothing to it.
            v = Voice{};
            continue;
        }
        const int b = slot.sound.samples[v.position >> 16];
        // Samples are unsigned with 128 as silence. Byte 255 at volume 127 gives 127 * 127 /
        // 32768, about 0.49.
        s += float((b - 128) * v.volume) * (1.0f / 32768.0f);
        v.position += slot.step;
    }
    Foreground& f = s_foreground;
    if (f.pcm) {
        // The whole part of the position counts source samples, so it is scaled to a byte offset.
        // At the end the position stops advancing but the buffer stays, since freeing it here
        // would happen inside the callback.
        const uint64_t at = (f.position >> 32) * f.bytes_per_sample;
        if (at < f.length) {
            if (f.bytes_per_sample == 1) {
                s += float(int(f.pcm[at]) - 128) * (1.0f / 128.0f);
            } else {
                // The high byte comes first, so bytes 80 00 make -32768 and mix as -1.0. Reading
                // at + 1 relies on the even length nbl_set_foreground demands of this format.
                const int16_t sample = int16_t(uint16_t((f.pcm[at] << 8) | f.pcm[at + 1]));
                s += float(sample) * (1.0f / 32768.0f);
            }
            f.position += f.step;
        }
    }
    return s;
}

float Clamp(float x) {
    return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x;
}

// Returns 1 if the sound now plays, 0 if all voices are taken, and -1 for a bad number, an empty
// slot or no device. A sound already playing is neither restarted nor given the new volume.
int StartSound(int sound, int volume) {
    if (sound < 1 || sound > NBL_SOUND_COUNT || !s_device || !s_slots[sound].sound.samples)
        return -1;
    CatchUp();
    int r = 0;
    Lock();
    bool playing = false;
    // All voices are searched before a free one is taken, because a free voice may come ahead of
    // the one already playing this sound.
    for (const Voice& v : s_voices)
        playing = playing || v.sound == sound;
    if (playing) {
        r = 1;
    } else {
        for (Voice& v : s_voices) {
            if (v.sound != 0) continue;
            v.sound = sound;
            // With volume held to 0..255 a single voice peaks at 128 * 255 / 32768, just under
            // full scale.
            v.volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
            v.position = 0;
            r = 1;
            break;
        }
    }
    Unlock();
    return r;
}

// Forgets the stream under the lock; the caller frees what this hands back after unlocking.
uint8_t* TakeForeground() {
    uint8_t* old = s_foreground.pcm;
    s_foreground = Foreground{};
    return old;
}

// On the test clock, the frames the clock has moved on by are mixed before the call changes or
// reads what plays.
void CatchUp() {
    demo_audio_catch_up(s_device);
}

// The device goes first, since its callback reads the music, stream, slots and voices released
// after it. nbl_audio_open also calls this with nothing open, so each step has to cope with empty
// state.
void CloseOutput() {
    demo_audio_close(s_device);
    s_device = nullptr;
    nbl_music_unload();
    std::free(TakeForeground());
    FreeSlots();
    ClearVoices();
}

} // namespace

void nbl_audio_callback(float* buffer, int frames) {
    std::memset(buffer, 0, size_t(frames) * 2 * sizeof(float));
    nbl_music_render(buffer, frames);
    for (int k = 0; k < frames; ++k) {
        // MixFrame advances every voice, so it is called once per frame and its one value goes to
        // both channels. Clamping follows the sum: music at 0.7 plus effects at 0.5 comes out as
        // 1.0.
        const float s = MixFrame();
        buffer[2 * k] = Clamp(buffer[2 * k] + s);
        buffer[2 * k + 1] = Clamp(buffer[2 * k + 1] + s);
    }
}

int nbl_audio_open(const char* fork_path) {
    service_note("nbl_audio_open");
    CloseOutput();
    if (LoadSoundTable(fork_path ? fork_path : "") != 0) {
        CloseOutput();
        return -1;
    }
    // The table is complete before the device opens, so the callback never meets half-loaded
    // slots. A missing device is not a failure: the call still returns 0, and StartSound then
    // returns -1.
    s_device = demo_audio_open(nbl_audio_callback);
    if (!s_device) std::fprintf(stderr, "NBL audio unavailable: %s\n", sdl_error_text());
    return 0;
}

void nbl_audio_close() {
    service_note("nbl_audio_close");
    CloseOutput();
}

void nbl_audio_pause(int paused) {
    service_note(paused ? "nbl_audio_pause 1" : "nbl_audio_pause 0");
    demo_audio_pause(s_device, paused);
}

int nbl_audio_device_open() {
    return s_device ? 1 : 0;
}

void nbl_audio_lock() {
    CatchUp(); // what played before the music changes
    Lock();
}

void nbl_audio_unlock() {
    Unlock();
}

uint64_t nbl_audio_output_frame() {
    return demo_audio_output_frame(s_device);
}

void nbl_stop_effects() {
    CatchUp();
    Lock();
    ClearVoices();
    Unlock();
}

int nbl_play_sound(int sound, int volume) {
    service_note(("nbl_play_sound " + std::to_string(sound)).c_str());
    return StartSound(sound, volume);
}

void nbl_stop_sound(int sound) {
    CatchUp();
    Lock();
    for (Voice& v : s_voices)
        if (v.sound == sound) v = Voice{};
    Unlock();
}

int nbl_sound_playing(int sound) {
    if (!s_device) return 0;
    CatchUp();
    int playing = 0;
    Lock();
    // Free voices carry sound 0, so asking for 0 must not match them.
    for (const Voice& v : s_voices)
        playing = playing || (sound != 0 && v.sound == sound);
    Unlock();
    return playing;
}

void nbl_end_afterburner_sound() {
    CatchUp();
    Lock();
    for (Voice& v : s_voices)
        if (v.sound == NBL_AFTERBURNER_SOUND) {
            // The voice is changed in place, which keeps its volume and needs no free voice, so
            // the ending plays even when all four are busy.
            v.sound = NBL_AFTERBURNER_END_SOUND;
            v.position = 0;
        }
    Unlock();
}

// Returns 0 for a slot out of range and 1 for a ship too far off to hear, as if the sound had
// played; otherwise StartSound's result. Slot -1 stands for no position and plays at volume 127.
int nbl_demo_play_sound_at_ship(int sound, int slot) {
    service_note("nbl_demo_play_sound_at_ship");
    // Below -1 a slot would index the object tables before their start.
    if (slot < -1 || slot >= OBJECT_SLOTS) return 0;
    if (slot == -1) return StartSound(sound, 127);
    FixedVector d;
    VecDelta(aShipPosition[CAMERA_SLOT], aShipPosition[slot], d);
    // One step of distance is 25600 units of vector length, so a length of 256000 gives 10 and
    // plays at volume 117. At the limit of 117 the volume is still 10.
    const int32_t distance = (VecLength(d) / 100) >> 8;
    if (distance > kFarthestHeard) return 1;
    const uint8_t owner = uint8_t(acObjectOwner[slot]);
    // The cast turns a negative owner into 128 or more, so the bound also keeps it from indexing
    // aeShipSide.
    if (sound == kPlainShot && owner < kOwnerSlots && aeShipSide[owner] != 0) sound = kEnemyShot;
    return StartSound(sound, 127 - distance);
}

// Length 0 is handled before the checks, so it may come with a null pointer. The data is copied,
// so the caller keeps its own buffer; on failure the stream already playing goes on.
int nbl_set_foreground(const uint8_t* pcm, uint32_t length, uint32_t rate, NblPcmFormat format) {
    if (length == 0) {
        nbl_stop_foreground();
        return 0;
    }
    const bool wide = format == NBL_PCM_S16MSB;
    if ((format != NBL_PCM_U8 && !wide) || rate < 1 || rate > kForegroundRateLimit ||
        length > kForegroundLimit || (wide && (length & 1)) || !pcm)
        return nbl_fail("Unsupported NBL foreground PCM");
    if (!s_device) return 0;
    auto* copy = static_cast<uint8_t*>(std::malloc(length));
    if (!copy) return nbl_fail("Out of memory");
    std::memcpy(copy, pcm, length);
    CatchUp();
    Lock();
    uint8_t* old = TakeForeground();
    s_foreground.pcm = copy;
    s_foreground.length = length;
    // A rate of 24000 gives a step of 0x80000000, half a source sample per output frame. The
    // position is already 0 because TakeForeground reset the whole struct.
    s_foreground.step = (uint64_t(rate) << 32) / uint64_t(NBL_OUTPUT_RATE_HZ);
    s_foreground.bytes_per_sample = wide ? 2 : 1;
    Unlock();
    std::free(old);
    return 0;
}

void nbl_stop_foreground() {
    CatchUp();
    Lock();
    uint8_t* old = TakeForeground();
    Unlock();
    std::free(old);
}

int nbl_foreground_playing() {
    if (!s_device) return 0;
    CatchUp();
    Lock();
    const Foreground& f = s_foreground;
    const int playing = f.pcm && (f.position >> 32) * f.bytes_per_sample < f.length ? 1 : 0;
    Unlock();
    return playing;
}

uint32_t nbl_foreground_ticks() {
    if (!s_device) return 0;
    CatchUp();
    Lock();
    // Copying the struct lets the arithmetic run after unlocking; its pcm pointer must not be
    // followed, as the buffer may be gone by then.
    const Foreground f = s_foreground;
    Unlock();
    // With no stream the step is 0, which would otherwise be a divisor below.
    if (!f.step || !f.bytes_per_sample) return 0;
    const uint64_t end = uint64_t(f.length / f.bytes_per_sample) << 32;
    const uint64_t frames = (f.position < end ? f.position : end) / f.step;
    // One callback's worth of frames is still on its way to the speaker.
    const uint64_t heard = frames > NBL_OUTPUT_FRAMES ? frames - NBL_OUTPUT_FRAMES : 0;
    // After 48000 mixed frames, 47488 count as heard, which is 59 ticks. The position stops at the
    // stream's end, so the count settles one callback short of the full length.
    return uint32_t(heard * 60 / NBL_OUTPUT_RATE_HZ);
}
