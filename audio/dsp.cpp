/*
 * Mixes a set of voices and looping streams into one 16-bit stereo output buffer, in software. A
 * dedicated thread opens the device and sleeps until dsp_stop wakes it, while dsp_mix, handed to
 * the device as its callback, walks the slots and adds up those that play. The dspv calls set a
 * voice's data, rate, volume and pan; the dsps calls run a ring buffer whose writer asks for the
 * free space, locks a range, fills it and unlocks it. Streams use the slots directly after the
 * voices, so neither count may change while a stream is allocated. The mixer lock guards the
 * pointers and gains shared with the callback; flags and positions are atomic.
 */
#include "audio/dsp.h"

#include "audio/game_mixer.h"
#include "audio/sound_message.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One record per voice and per stream. The flags and the play position are shared with the
// device callback without the mixer lock, so they are atomic; every other field the mixer
// reads is written under the mixer lock.
struct MixerSlot {
    // Atomic because the mixer clears the playing bit at the end of a sound while the game thread
    // changes other bits; fetch_or and fetch_and keep either side from undoing the other's change.
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> current{0}; // byte offset of the next source frame from loop start
    const uint8_t* loop_start = nullptr;
    uint32_t length = 0; // bytes from loop start to the end
    // The part of a source frame left over between output frames, in 1/256ths; step is the advance
    // per output frame in the same 8.8 form, 256 being one source frame.
    uint16_t fraction = 0;
    uint16_t step = 0;
    uint16_t volume = 0;
    int8_t left_gain8 = 0, right_gain8 = 0;
    int16_t left_gain16 = 0, right_gain16 = 0;
    // pan_position is the last pan asked for, 0..127; pan_index is its place on the 256-entry pan
    // circle, 0..255. dspv_set_pan moves both by the same distance, modulo 128.
    uint16_t pan_position = 0;
    uint16_t pan_index = 0;
};

// A ring buffer's bookkeeping. write_offset is where the writer goes on, read_offset is the mixer
// position last accounted for, and fill is the number of bytes written but not yet counted as
// played. fill is signed because the mixer can run past what was written.
struct StreamRecord {
    std::atomic<uint32_t> flags{0};
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    uint32_t write_offset = 0;
    uint32_t read_offset = 0;
    int32_t fill = 0;
    uint8_t* lock_pointer = nullptr;
    uint32_t lock_length = 0;
    Win32LockSlot lock = nullptr;
};

MixerSlot s_slots[DSP_SLOTS];
StreamRecord s_streams[DSP_MAX_STREAMS];
int16_t s_pan_table[256][2];

// Read by the mixer on the device's thread.
std::atomic<int> s_voice_count{DSP_MAX_VOICES};
std::atomic<int> s_stream_count{DSP_MAX_STREAMS};
// While this is above 0 the voice and stream counts are frozen, because StreamSlot derives a
// stream's slot from the voice count.
int s_streams_allocated = 0;
// Enters only the voices' gains; dsps_set_volume does not use it.
uint16_t s_master_volume = 65535;
std::atomic<uint32_t> s_callbacks{0};
std::atomic<uint32_t> s_flags{0};
uintptr_t s_option_window = 0, s_option_second = 0;
Win32LockSlot s_mixer_lock = nullptr;
Win32Handle* s_mixer_event = nullptr;
Win32Handle* s_mixer_ready = nullptr;
Win32Handle* s_mixer_thread = nullptr;
// Why the mixer thread could not open the device, for the game thread to report; empty when it
// opened.
char s_open_failure[512] = {};
void* HeapAlloc(size_t bytes) {
    return std::malloc(bytes);
}
void HeapFree(void* block) {
    std::free(block);
}
DspAllocFunction s_alloc = HeapAlloc;
DspFreeFunction s_free = HeapFree;

// A null lock is skipped, so the setters can also be called before dsp_start has created it.
void LockMixer() {
    if (s_mixer_lock) win32_enter_critical_section(&s_mixer_lock);
}
void UnlockMixer() {
    if (s_mixer_lock) win32_leave_critical_section(&s_mixer_lock);
}

// Gives 1 byte for 8-bit mono, 2 for 8-bit stereo or 16-bit mono, and 4 for 16-bit stereo.
uint32_t FrameBytes(uint32_t flags) {
    return ((flags & DSP_SLOT_16BIT) ? 2u : 1u) * ((flags & DSP_SLOT_STEREO) ? 2u : 1u);
}

// Fills a closed circle of left and right gains in four quarters of 64 entries. Entry 0 is nearly
// equal on both sides, entry 32 has a right gain of 0 and entry 96 a left gain of 0. Entries 128
// apart are exact negatives, equally loud with the sign turned, so a pan can run on past the end
// of its range without a jump.
void BuildPanTable() {
    for (int n = 0; n < 256; ++n) {
        const int k = n % 64;
        int left, right;
        switch (n / 64) {
        case 0:
            left = 32767, right = 32736 - 1023 * k;
            break;
        case 1:
            left = 32736 - 1023 * k, right = -32767;
            break;
        case 2:
            left = -32767, right = -32736 + 1023 * k;
            break;
        default:
            left = -32736 + 1023 * k, right = 32767;
            break;
        }
        s_pan_table[n][0] = int16_t(left);
        s_pan_table[n][1] = int16_t(right);
    }
}

// Builds the table during static initialisation, so pan gains can be computed before dsp_start.
struct PanTableBuilder {
    PanTableBuilder() { BuildPanTable(); }
} const kPanTableBuilder;

// `line` is the caller's __LINE__, so the message points at the dspv call that got the bad index.
int CheckVoice(int voice, int line) {
    if (voice < 0 || voice >= s_voice_count)
        sound_fatal("dspv", line, "%d Invalid voice index!", voice);
    return voice;
}

int CheckStream(int stream, int line) {
    if (stream < 0 || stream >= s_stream_count) sound_fatal("dsps", line, "invalid stream index");
    return stream;
}

// Streams follow the voices: with a voice count of 16, stream 2 would use slot 18.
MixerSlot& StreamSlot(int stream) {
    return s_slots[s_voice_count + stream];
}

// Multiplies master, voice and pan gains. With the master at 65535, a volume of 32768 and pan
// index 0, e is 32768, the 16-bit left gain 16383 and the 8-bit one 63. The largest product, 32767
// * 65535, still fits in 32 signed bits. All four gains are stored under one lock, so a mix never
// sees a new left with an old right.
void UpdateVoiceGains(MixerSlot& slot) {
    const int32_t e = int32_t(uint32_t(s_master_volume) * slot.volume / 65535u);
    const int32_t left = s_pan_table[slot.pan_index][0];
    const int32_t right = s_pan_table[slot.pan_index][1];
    const int32_t lp = left * e, rp = right * e;
    LockMixer();
    slot.left_gain16 = int16_t(lp >> 16);
    slot.right_gain16 = int16_t(rp >> 16);
    slot.left_gain8 = int8_t(lp >> 24);
    slot.right_gain8 = int8_t(rp >> 24);
    UnlockMixer();
}

// The output rate itself gives 256, half of it 128. The result is cut to 16 bits, so a rate has to
// stay below 256 times the output rate.
uint16_t StepFor(uint32_t rate_hz) {
    return uint16_t(uint64_t(rate_hz) * 256u / DSP_OUTPUT_RATE_HZ);
}

// Called with the mixer lock held: the slot plays nothing and points at nothing.
void ClearSlot(MixerSlot& slot) {
    slot.flags.store(0);
    slot.current.store(0);
    slot.loop_start = nullptr;
    slot.length = 0;
    slot.fraction = 0;
}

uintptr_t MixerThread(void*) {
    win32_set_thread_priority(win32_get_current_thread(), 2);
    if (!game_mixer_open(dsp_mix, &s_mixer_lock, &s_callbacks)) {
        // Reported by the game thread, which owns the window a message box needs.
        std::snprintf(s_open_failure, sizeof s_open_failure, "Failed to init SDL audio: %s",
                      dsp_error_text());
        // The ready event is set on this path too, or dsp_start would wait for ever. The text is
        // written first, since dsp_start reads it as soon as it wakes.
        win32_set_event(s_mixer_ready);
        return 0;
    }
    win32_set_event(s_mixer_ready);
    // The flag is tested after the event is reset, and dsp_stop clears the flag before setting the
    // event, so a stop cannot be lost between the two. Other wake-ups just go round the loop
    // again.
    while (s_flags.load() & DSP_MIXER_RUNNING) {
        win32_wait_for_single_object(s_mixer_event, WIN32_INFINITE);
        win32_reset_event(s_mixer_event);
    }
    // Closed on the thread that opened it; dsp_stop waits for this thread and so for the close.
    game_mixer_close();
    return 0;
}

inline int16_t Saturate(int32_t v) {
    return int16_t(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Mixes one slot into `out`, `frames` stereo frames; returns with the slot's position stored.
template <bool k16, bool kStereo> void MixSlot(MixerSlot& slot, int16_t* out, int frames) {
    constexpr uint32_t kFrame = (k16 ? 2u : 1u) * (kStereo ? 2u : 1u);
    const uint8_t* base = slot.loop_start;
    const uint32_t length = slot.length;
    uint32_t at = slot.current.load(std::memory_order_relaxed);
    uint32_t fraction = slot.fraction;
    const uint32_t step = slot.step;
    const int32_t gl8 = slot.left_gain8, gr8 = slot.right_gain8;
    const int32_t gl16 = slot.left_gain16, gr16 = slot.right_gain16;
    // A frame is read only when all its bytes lie inside the buffer.
    auto at_end = [&](uint32_t offset) { return length < kFrame || offset > length - kFrame; };
    for (int i = 0; i < frames; ++i) {
        // The slot may already be at its end on entry, after dspv_set_position or with empty data,
        // so this test precedes the first read.
        if (at_end(at)) {
            if ((slot.flags.load(std::memory_order_relaxed) & DSP_SLOT_LOOP) && length >= kFrame) {
                at = 0;
            } else {
                slot.flags.fetch_and(~(DSP_SLOT_PLAYING | DSP_SLOT_LOOP));
                break;
            }
        }
        const uint8_t* p = base + at;
        int32_t left, right;
        if (k16) {
            const int32_t sl = int16_t(uint16_t(p[0] | (p[1] << 8)));
            const int32_t sr = kStereo ? int16_t(uint16_t(p[2] | (p[3] << 8))) : sl;
            // A full-scale sample of 32767 at gain 32767 gives 16383, and an 8-bit 127 at gain 127
            // gives 16129. Both formats thus peak near half the output range, leaving room for
            // other slots.
            left = (sl * gl16) >> 16;
            right = (sr * gr16) >> 16;
        } else {
            const int32_t sl = int8_t(p[0]);
            const int32_t sr = kStereo ? int8_t(p[1]) : sl;
            left = gl8 * sl;
            right = gr8 * sr;
        }
        out[2 * i] = Saturate(out[2 * i] + left);
        out[2 * i + 1] = Saturate(out[2 * i + 1] + right);
        // The high byte of the sum is the number of whole frames to advance, the low byte the new
        // fraction. A step of 384 moves 1 frame and keeps 128, then moves 2 frames and keeps 0:
        // three source frames for two output frames.
        const uint32_t a = (step + fraction) & 0xFFFF;
        fraction = a & 0xFF;
        at += (a >> 8) * kFrame;
        if (at_end(at)) {
            // The overshoot past the end is dropped on looping.
            if ((slot.flags.load(std::memory_order_relaxed) & DSP_SLOT_LOOP) && length >= kFrame) {
                at = 0;
            } else {
                // Clearing the playing bit is how a caller learns from dspv_get_flags that the
                // sound has ended.
                slot.flags.fetch_and(~(DSP_SLOT_PLAYING | DSP_SLOT_LOOP));
                break;
            }
        }
    }
    slot.fraction = uint16_t(fraction);
    // Released: a stream's writer that sees this position may overwrite what was read.
    slot.current.store(at, std::memory_order_release);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Module dsp

int dsp_start() {
    if (s_flags.load() & DSP_STARTED) return 0;
    s_voice_count = DSP_MAX_VOICES;
    s_stream_count = DSP_MAX_STREAMS;
    // The lock and both events have to exist before the thread starts, as it uses them at once.
    // The wake event is manual-reset and reset by the thread; the ready event resets itself when
    // the wait below returns.
    win32_init_critical_section(&s_mixer_lock);
    s_mixer_event = win32_create_event(nullptr, 1, 0, nullptr);
    s_mixer_ready = win32_create_event(nullptr, 0, 0, nullptr);
    BuildPanTable();
    // Set before the thread is created, or its loop could find the bit clear and close the device
    // again.
    s_flags.fetch_or(DSP_MIXER_RUNNING);
    // The default stack: the thread only owns the device and sleeps.
    s_mixer_thread = win32_create_thread(nullptr, 0, MixerThread, nullptr, 0, nullptr);
    if (!s_mixer_thread) sound_fatal("dsp", __LINE__, "Failed to start mixer");
    // The device is open once dsp_start returns.
    win32_wait_for_single_object(s_mixer_ready, WIN32_INFINITE);
    if (s_open_failure[0]) {
        // Lets the failed thread finish before the error is reported on this one.
        win32_wait_for_single_object(s_mixer_thread, WIN32_INFINITE);
        sound_startup_fatal("mixer", __LINE__, "%s", s_open_failure);
    }
    s_flags.fetch_or(DSP_STARTED);
    return 0;
}

// Ends the mixer thread and with it the device, and only then deletes the lock the device mixes
// under. Streams and voice settings stay as they are; dsp_reset_state is the call that clears
// those.
void dsp_stop() {
    if (!(s_flags.load() & DSP_STARTED)) return;
    s_flags.fetch_and(~DSP_MIXER_RUNNING);
    win32_set_event(s_mixer_event);
    win32_wait_for_single_object(s_mixer_thread, WIN32_INFINITE);
    win32_close_handle(s_mixer_thread);
    s_mixer_thread = nullptr;
    win32_delete_critical_section(&s_mixer_lock);
    win32_close_handle(s_mixer_event);
    win32_close_handle(s_mixer_ready);
    s_mixer_event = nullptr;
    s_mixer_ready = nullptr;
    s_flags.fetch_and(~DSP_STARTED);
}

void dsp_set_option(int option, uintptr_t value) {
    switch (option) {
    case DSP_OPTION_WINDOW:
        s_option_window = value;
        break;
    case DSP_OPTION_SECOND:
        s_option_second = value;
        break;
    case DSP_OPTION_WAKE_MIXER:
        if (s_flags.load() & DSP_STARTED) win32_set_event(s_mixer_event);
        break;
    case DSP_OPTION_FLAG:
        if (value)
            s_flags.fetch_or(DSP_OPTION_3);
        else
            s_flags.fetch_and(~DSP_OPTION_3);
        break;
    // The allocator and the releaser are set by separate calls but belong together: a block has to
    // go back through the releaser that matches its allocator, so both change while no block is
    // outstanding. With a null allocator dsp_alloc returns null, and with a null releaser dsp_free
    // does nothing.
    case DSP_OPTION_ALLOCATOR:
        s_alloc = reinterpret_cast<DspAllocFunction>(value);
        break;
    case DSP_OPTION_RELEASER:
        s_free = reinterpret_cast<DspFreeFunction>(value);
        break;
    default:
        break;
    }
}

void dsp_reset_allocator() {
    s_alloc = HeapAlloc;
    s_free = HeapFree;
}

void* dsp_alloc(size_t bytes) {
    return s_alloc ? s_alloc(bytes) : nullptr;
}

void dsp_free(void* block) {
    if (block && s_free) s_free(block);
}

void* dsp_copy(void* destination, const void* source, size_t bytes) {
    if (bytes) std::memcpy(destination, source, bytes);
    return destination;
}

// Refused while a stream is allocated, because the stream slots would move with the count.
// Otherwise the count is held to 0..DSP_MAX_VOICES.
void dsp_set_voice_count(int count) {
    if (s_streams_allocated > 0) {
        sound_warning("dsp", __LINE__, "can't change voice count while voices are in use");
        return;
    }
    s_voice_count = count < 0 ? 0 : (count > DSP_MAX_VOICES ? DSP_MAX_VOICES : count);
}

void dsp_set_stream_count(int count) {
    if (s_streams_allocated > 0) {
        sound_warning("dsp", __LINE__, "can't change stream count while voices are in use");
        return;
    }
    s_stream_count = count < 0 ? 0 : (count > DSP_MAX_STREAMS ? DSP_MAX_STREAMS : count);
}

int dsp_get_voice_count() {
    return s_voice_count;
}

int dsp_get_stream_count() {
    return s_stream_count;
}

// Recomputes the voices that are playing. A stopped voice takes up the new master volume at its
// next dspv_set_volume or dspv_set_pan.
void dsp_set_master_volume(uint16_t volume) {
    s_master_volume = volume;
    for (int v = 0; v < s_voice_count; ++v)
        if (s_slots[v].flags.load() & DSP_SLOT_PLAYING) UpdateVoiceGains(s_slots[v]);
}

uint16_t dsp_get_master_volume() {
    return s_master_volume;
}

uint32_t dsp_get_time() {
    return s_callbacks.load(std::memory_order_relaxed);
}

void dsp_set_time(uint32_t callbacks) {
    s_callbacks.store(callbacks, std::memory_order_relaxed);
}

uint32_t dsp_get_flags() {
    return s_flags.load();
}

const char* dsp_error_text() {
    return sdl_error_text();
}

Win32LockSlot* dsp_mixer_lock() {
    return s_mixer_lock ? &s_mixer_lock : nullptr;
}

// Frees a sample block after silencing each voice whose data starts inside it. For a block of 1000
// bytes, a voice starting at offset 400 is cleared and one at offset 1000 is not; a size of 0
// matches only the block's first byte. Clearing and freeing share one lock, so no mix reads the
// freed memory.
void dsp_release_buffer(void* block, size_t bytes) {
    if (!block) return;
    const auto* start = static_cast<const uint8_t*>(block);
    LockMixer();
    for (int v = 0; v < DSP_MAX_VOICES; ++v) {
        MixerSlot& slot = s_slots[v];
        if (slot.loop_start && slot.loop_start >= start &&
            size_t(slot.loop_start - start) < (bytes ? bytes : 1))
            ClearSlot(slot);
    }
    dsp_free(block);
    UnlockMixer();
}

// ---------------------------------------------------------------------------------------------
// Module dspv

void dspv_play(int voice) {
    s_slots[CheckVoice(voice, __LINE__)].flags.fetch_or(DSP_SLOT_PLAYING);
}

void dspv_stop(int voice) {
    s_slots[CheckVoice(voice, __LINE__)].flags.fetch_and(~DSP_SLOT_PLAYING);
}

// A voice that is playing runs on to the end of its data and stops there, instead of being cut
// off.
void dspv_clear_loop(int voice) {
    s_slots[CheckVoice(voice, __LINE__)].flags.fetch_and(~DSP_SLOT_LOOP);
}

void dspv_set_loop(int voice, int on) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    if (on)
        slot.flags.fetch_or(DSP_SLOT_LOOP);
    else
        slot.flags.fetch_and(~DSP_SLOT_LOOP);
}

uint32_t dspv_get_flags(int voice) {
    return s_slots[CheckVoice(voice, __LINE__)].flags.load();
}

// Keeps the pointer without copying, so the data must stay valid until dsp_release_buffer or
// another dspv_set_data detaches it. Null data gets length 0, which makes the mixer stop the voice
// before it reads anything.
void dspv_set_data(int voice, const void* data, uint32_t length_bytes) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    LockMixer();
    slot.loop_start = static_cast<const uint8_t*>(data);
    slot.length = data ? length_bytes : 0;
    slot.current.store(0);
    UnlockMixer();
}

uint32_t dspv_get_position(int voice) {
    return s_slots[CheckVoice(voice, __LINE__)].current.load();
}

void dspv_set_position(int voice, uint32_t bytes) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    // Past the end the mixer stops the voice (or loops it) at its next frame.
    slot.current.store(bytes > slot.length ? slot.length : bytes);
}

void dspv_set_volume(int voice, uint16_t volume) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    slot.volume = volume;
    UpdateVoiceGains(slot);
}

void dspv_set_pan(int voice, uint16_t pan) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    // Keeps the top 7 bits, so pan becomes 0..127.
    const int p = pan >> 9;
    int d = p - int(slot.pan_position);
    // Takes the shorter way round the 128 positions. Going from 120 to 8 gives -112, which becomes
    // 16, so the index moves from 120 to 136 instead of sweeping back across the whole range.
    // Entry 136 is as loud as entry 8, with both signs turned.
    if (d >= 65) d -= 128;
    if (d < -64) d += 128;
    slot.pan_index = uint16_t((int(slot.pan_index) + d) & 0xFF);
    slot.pan_position = uint16_t(p);
    UpdateVoiceGains(slot);
}

void dspv_set_rate(int voice, uint32_t rate_hz) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    LockMixer();
    slot.step = StepFor(rate_hz);
    UnlockMixer();
}

void dspv_set_bits(int voice, int bits) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    if (bits == 16)
        slot.flags.fetch_or(DSP_SLOT_16BIT);
    else if (bits == 8)
        slot.flags.fetch_and(~DSP_SLOT_16BIT);
    else
        sound_fatal("dspv", __LINE__, "%d is an unsupported bps!", bits);
}

void dspv_set_channels(int voice, int channels) {
    MixerSlot& slot = s_slots[CheckVoice(voice, __LINE__)];
    if (channels == 2)
        slot.flags.fetch_or(DSP_SLOT_STEREO);
    else if (channels == 1)
        slot.flags.fetch_and(~DSP_SLOT_STEREO);
    else
        sound_fatal("dspv", __LINE__, "%d is an unsupported number of channels!", channels);
}

// ---------------------------------------------------------------------------------------------
// Module dsps

int dsps_alloc(int stream, uint32_t size_bytes, uint32_t rate_hz, int bits, int channels) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    const uint32_t flags = record.flags.load();
    if (flags & DSP_STREAM_ALLOCATED) sound_fatal("dsps", __LINE__, "stream already allocated!");
    if (flags & DSP_STREAM_PLAYING) sound_fatal("dsps", __LINE__, "stream still playing!");
    uint32_t slot_flags = DSP_SLOT_IN_USE | DSP_SLOT_LOOP;
    if (bits == 16) slot_flags |= DSP_SLOT_16BIT;
    if (channels == 2) slot_flags |= DSP_SLOT_STEREO;
    // The mixer reads whole frames, so the ring holds whole frames only.
    const uint32_t frame = FrameBytes(slot_flags);
    // 1003 bytes of 16-bit stereo become 1000, since a frame takes 4.
    const uint32_t size = size_bytes - size_bytes % frame;
    if (size == 0) {
        sound_warning("dsps", __LINE__, "a stream of %u bytes holds no whole frame!", size_bytes);
        return -1;
    }
    auto* ring = static_cast<uint8_t*>(dsp_alloc(size));
    if (!ring) {
        sound_warning("dsps", __LINE__, "no memory for a stream of %u bytes!", size);
        return -1;
    }
    // Zero is silence in both signed sample formats, so a stream started before its first write
    // plays nothing audible.
    std::memset(ring, 0, size);
    record.buffer = ring;
    record.size = size;
    record.write_offset = record.read_offset = 0;
    record.fill = 0;
    record.lock_pointer = nullptr;
    record.lock_length = 0;
    win32_init_critical_section(&record.lock);
    MixerSlot& slot = StreamSlot(stream);
    LockMixer();
    slot.loop_start = ring;
    slot.length = size;
    slot.current.store(0);
    slot.fraction = 0;
    slot.volume = 32767;
    slot.left_gain8 = slot.right_gain8 = 127;
    slot.left_gain16 = slot.right_gain16 = 32767;
    slot.step = StepFor(rate_hz);
    slot.flags.store(slot_flags);
    UnlockMixer();
    // Set last, because dsps_get_free takes this bit as proof that the ring and the record's lock
    // are there.
    record.flags.store(DSP_STREAM_ALLOCATED);
    ++s_streams_allocated;
    return 0;
}

void dsps_free(int stream) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    if (!(record.flags.load() & DSP_STREAM_ALLOCATED))
        sound_fatal("dsps", __LINE__, "stream is not allocated!");
    // Stopped, detached and freed under the mixer lock: a mix in progress ends first.
    LockMixer();
    ClearSlot(StreamSlot(stream));
    record.flags.store(0);
    dsp_free(record.buffer);
    record.buffer = nullptr;
    UnlockMixer();
    win32_delete_critical_section(&record.lock);
    record.size = record.write_offset = record.read_offset = 0;
    record.fill = 0;
    record.lock_pointer = nullptr;
    record.lock_length = 0;
    --s_streams_allocated;
}

// Empties the stream without freeing or clearing its ring. The slot's position goes back to 0
// together with read_offset; otherwise the next dsps_get_free would count the difference as
// played.
void dsps_reset(int stream) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    const uint32_t flags = record.flags.load();
    if (!(flags & DSP_STREAM_ALLOCATED)) sound_fatal("dsps", __LINE__, "stream is not ready!");
    if (flags & DSP_STREAM_PLAYING) sound_fatal("dsps", __LINE__, "stream is playing!");
    win32_enter_critical_section(&record.lock);
    record.fill = 0;
    record.write_offset = record.read_offset = 0;
    win32_leave_critical_section(&record.lock);
    StreamSlot(stream).current.store(0);
}

void dsps_play(int stream) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    if (record.flags.load() & DSP_STREAM_PLAYING)
        sound_fatal("dsps", __LINE__, "stream is already playing!");
    MixerSlot& slot = StreamSlot(stream);
    // Starts from the position last accounted for, so the mixer and the fill count agree.
    slot.current.store(record.read_offset);
    slot.flags.fetch_or(DSP_SLOT_PLAYING);
    record.flags.fetch_or(DSP_STREAM_PLAYING);
}

void dsps_stop(int stream) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    if (!(record.flags.load() & DSP_STREAM_PLAYING))
        sound_fatal("dsps", __LINE__, "stream isnt playing!");
    StreamSlot(stream).flags.fetch_and(~DSP_SLOT_PLAYING);
    record.flags.fetch_and(~DSP_STREAM_PLAYING);
}

void dsps_set_volume(int stream, uint16_t volume) {
    MixerSlot& slot = StreamSlot(CheckStream(stream, __LINE__));
    // Scales 0..65535 to 0..32767: 32768 gives 16383, and the 8-bit gain is that value's high
    // byte, 63. Both sides get the same gain, as streams have no pan.
    const int16_t gain16 = int16_t(uint32_t(volume) * 32767u / 65535u);
    LockMixer();
    slot.volume = uint16_t(gain16);
    slot.left_gain16 = slot.right_gain16 = gain16;
    slot.left_gain8 = slot.right_gain8 = int8_t(gain16 >> 8);
    UnlockMixer();
}

uint32_t dsps_get_flags(int stream) {
    return s_streams[CheckStream(stream, __LINE__)].flags.load();
}

// Brings the fill up to date with the mixer's position and returns the bytes that may be written.
// It has to be called at least once per lap of the ring, because equal offsets count as nothing
// played.
uint32_t dsps_get_free(int stream) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    if (!(record.flags.load() & DSP_STREAM_ALLOCATED)) return 0;
    win32_enter_critical_section(&record.lock);
    const uint32_t a = StreamSlot(stream).current.load();
    uint32_t result;
    // The mixer had overtaken the writer, so the whole ring counts as free and the accounting
    // restarts from the mixer's present position.
    if (record.fill < 0) {
        record.fill = 0;
        record.read_offset = a;
        result = record.size;
    } else {
        uint32_t played = 0;
        if (record.read_offset < a)
            played = a - record.read_offset;
        else if (record.read_offset > a)
            played = a + record.size - record.read_offset;
        record.fill -= int32_t(played);
        record.read_offset = a;
        result = record.size - uint32_t(record.fill);
    }
    win32_leave_critical_section(&record.lock);
    return result;
}

// Hands out one contiguous range, cut at the end of the ring. With 1000 bytes, a write offset of
// 900 and 300 wanted, it gives 100; after the unlock a second lock gives the other 200 from the
// start. It does not look at the fill, so the caller asks for no more than dsps_get_free reported.
void dsps_lock(int stream, uint32_t wanted_bytes, void** range, uint32_t* range_bytes) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    if (record.flags.load() & DSP_STREAM_LOCKED)
        sound_fatal("dsps", __LINE__, "stream is already locked!");
    const uint32_t left = record.size - record.write_offset;
    const uint32_t length = wanted_bytes < left ? wanted_bytes : left;
    record.lock_pointer = record.buffer ? record.buffer + record.write_offset : nullptr;
    record.lock_length = record.buffer ? length : 0;
    if (range) *range = record.lock_pointer;
    if (range_bytes) *range_bytes = record.lock_length;
    record.flags.fetch_or(DSP_STREAM_LOCKED);
}

void dsps_unlock(int stream) {
    StreamRecord& record = s_streams[CheckStream(stream, __LINE__)];
    if (!(record.flags.load() & DSP_STREAM_LOCKED))
        sound_fatal("dsps", __LINE__, "stream isn't locked!");
    win32_enter_critical_section(&record.lock);
    // The whole locked range counts as written, so the caller has to have filled all of it.
    record.write_offset += record.lock_length;
    if (record.size && record.write_offset >= record.size) record.write_offset -= record.size;
    record.fill += int32_t(record.lock_length);
    win32_leave_critical_section(&record.lock);
    record.lock_pointer = nullptr;
    record.lock_length = 0;
    // This atomic store also publishes the bytes just written: it pairs with the acquiring load in
    // dsp_mix.
    record.flags.fetch_and(~DSP_STREAM_LOCKED);
}

uint32_t dsps_get_size(int stream) {
    return s_streams[CheckStream(stream, __LINE__)].size;
}

// ---------------------------------------------------------------------------------------------
// Mixer

void dsp_mix(uint8_t* buffer, int bytes) {
    if (!buffer || bytes <= 0) return;
    std::memset(buffer, 0, size_t(bytes));
    if (bytes < 4) return;
    const int frames = bytes / 4;
    // The buffer is the device's, aligned for its samples.
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (int n = 0; n < s_voice_count + s_stream_count && n < DSP_SLOTS; ++n) {
        MixerSlot& slot = s_slots[n];
        // One reading of the flags picks the sample format for the whole buffer; the loop bit is
        // read afresh in MixSlot, so a change to it takes effect within the buffer.
        const uint32_t flags = slot.flags.load(std::memory_order_relaxed);
        if (!(flags & DSP_SLOT_PLAYING)) continue;
        // A stream's ring bytes are written before its writer's last unlock: acquired here.
        if (n >= s_voice_count)
            (void)s_streams[n - s_voice_count].flags.load(std::memory_order_acquire);
        switch (flags & (DSP_SLOT_16BIT | DSP_SLOT_STEREO)) {
        case 0:
            MixSlot<false, false>(slot, out, frames);
            break;
        case DSP_SLOT_STEREO:
            MixSlot<false, true>(slot, out, frames);
            break;
        case DSP_SLOT_16BIT:
            MixSlot<true, false>(slot, out, frames);
            break;
        default:
            MixSlot<true, true>(slot, out, frames);
            break;
        }
    }
}

// The index wraps at 256, so -1 reads entry 255; either output pointer may be null.
void dsp_pan_pair(int index, int16_t* left, int16_t* right) {
    const int n = index & 0xFF;
    if (left) *left = s_pan_table[n][0];
    if (right) *right = s_pan_table[n][1];
}

// Copies under the mixer lock, so the gains and position belong to the same moment between two
// mixes. An index out of range gives a view of zeros.
DspSlotView dsp_slot_view(int slot_index) {
    DspSlotView view{};
    if (slot_index < 0 || slot_index >= DSP_SLOTS) return view;
    MixerSlot& slot = s_slots[slot_index];
    LockMixer();
    view.flags = slot.flags.load();
    view.step = slot.step;
    view.fraction = slot.fraction;
    view.volume = slot.volume;
    view.pan_position = slot.pan_position;
    view.pan_index = slot.pan_index;
    view.left_gain8 = slot.left_gain8;
    view.right_gain8 = slot.right_gain8;
    view.left_gain16 = slot.left_gain16;
    view.right_gain16 = slot.right_gain16;
    view.position_bytes = slot.current.load();
    view.length_bytes = slot.length;
    UnlockMixer();
    return view;
}

void dsp_reset_state() {
    // Stopping first means no callback can be reading the rings freed below.
    dsp_stop();
    for (int s = 0; s < DSP_MAX_STREAMS; ++s) {
        StreamRecord& record = s_streams[s];
        if (record.lock) win32_delete_critical_section(&record.lock);
        dsp_free(record.buffer);
        record.buffer = nullptr;
        record.flags.store(0);
        record.size = record.write_offset = record.read_offset = 0;
        record.fill = 0;
        record.lock_pointer = nullptr;
        record.lock_length = 0;
    }
    for (MixerSlot& slot : s_slots) {
        ClearSlot(slot);
        slot.step = slot.volume = 0;
        slot.left_gain8 = slot.right_gain8 = 0;
        slot.left_gain16 = slot.right_gain16 = 0;
        slot.pan_position = slot.pan_index = 0;
    }
    // Comes after the rings are freed, so they go back through the releaser that was installed
    // with their allocator.
    dsp_reset_allocator();
    s_voice_count = DSP_MAX_VOICES;
    s_stream_count = DSP_MAX_STREAMS;
    s_streams_allocated = 0;
    s_master_volume = 65535;
    s_callbacks.store(0);
    s_flags.store(0);
    s_option_window = s_option_second = 0;
    s_open_failure[0] = '\0';
}
