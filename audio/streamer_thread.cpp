// The Streamer's playback thread: whole packets of the open stream file go into DSP stream 0,
// and at the end of each one its branches and keys choose the next. The game thread only sets
// requests (flags, trigger, intensity, position) and wakes the thread.
#include "audio/dsp.h"
#include "audio/sound_message.h"
#include "audio/streamer.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::atomic<uint8_t> Streamer_trigger_character{STREAMER_NO_TRIGGER};
std::atomic<uint8_t> Streamer_intensity_level{0};
uint32_t Streamer_return_stack[STREAMER_RETURN_STACK];
std::mutex Streamer_thread_mutex;
Win32Handle* Streamer_thread = nullptr;

namespace {

constexpr const char* kModule = "Streamer\\streamer";
constexpr int kStream = 0;
// One mixer buffer of 16-bit stereo: the thread wakes when a packet fits with this to spare.
constexpr uint64_t kMixerBufferBytes = 5880;
constexpr uint32_t kIdleWaitMs = 1000;

// What Streamer_init replaced in the DSP seam, put back by Streamer_destroy.
StreamerDspCalls s_calls_before_init{};

bool HasAudio() {
    return (Streamer_flags & STREAMER_HAS_AUDIO) != 0;
}

void WakeThread() {
    if (Streamer_event) win32_set_event(Streamer_event);
}

// Stream 0 exists only while a file with audio is open and the DSP layer gave it.
bool StreamReady() {
    return HasAudio() && (dsps_get_flags(kStream) & DSP_STREAM_ALLOCATED);
}

void StopStream() {
    if (dsps_get_flags(kStream) & DSP_STREAM_PLAYING) dsps_stop(kStream);
}

void PlayStream() {
    if (!(dsps_get_flags(kStream) & DSP_STREAM_PLAYING)) dsps_play(kStream);
}

// Under the state mutex: stream 0 stops and the next pass starts it again with an empty ring.
void HaltStream(uint32_t also_clear) {
    if (Streamer_flags & STREAMER_DSP_STARTED) {
        if (StreamReady()) StopStream();
        Streamer_flags.fetch_and(~(STREAMER_DSP_STARTED | also_clear));
    }
}

uint32_t SuccessorInTable(uint32_t packet) {
    const uint32_t count = Streamer_file.header.packet_count;
    return packet + 1 < count - 1 ? packet + 1 : 0;
}

uint32_t PacketLength(uint32_t packet) {
    const StreamPacket& p = Streamer_file.packets[packet];
    return p.end - p.start;
}

// Copies the packet's PCM into the ring, wrapping at its end.
void FeedPacket(uint32_t packet) {
    const StreamPacket& p = Streamer_file.packets[packet];
    uint32_t offset = p.start;
    uint32_t remaining = p.end - p.start;
    while (remaining > 0) {
        void* range = nullptr;
        uint32_t range_bytes = 0;
        dsps_lock(kStream, remaining, &range, &range_bytes);
        if (!range || range_bytes == 0)
            sound_fatal(kModule, __LINE__, "failed to lock stream buffer");
        stream_fseek(Streamer_file.file, offset);
        const size_t got = stream_fread(Streamer_file.file, range, range_bytes);
        // A file cut short plays silence rather than what the ring held before.
        if (got < range_bytes)
            std::memset(static_cast<uint8_t*>(range) + got, 0, range_bytes - got);
        dsps_unlock(kStream);
        offset += range_bytes;
        remaining -= range_bytes;
    }
}

// Feeds whole packets while the next one fits. One pass of the table at most, and none after
// the end of the music, which only drains.
void FeedPackets() {
    const uint32_t count = Streamer_file.header.packet_count;
    for (uint32_t fed = 0; fed < count && !(Streamer_flags & STREAMER_END); ++fed) {
        const uint32_t packet = Streamer_current_packet;
        if (PacketLength(packet) >= dsps_get_free(kStream)) break;
        FeedPacket(packet);
        Streamer_current_packet = Streamer_next_packet(packet);
    }
}

// Serves one pending sub-file read; true while reads are still pending.
bool ServeOneRead() {
    StreamHandle* chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
        for (StreamHandle* h = Streamer_pending_handles; h; h = h->next)
            if (!chosen || h->priority > chosen->priority || h->last_served < chosen->last_served)
                chosen = h;
    }
    // A pending handle cannot be closed: its close waits for the read.
    if (chosen) Streamer_serve_read(chosen);
    std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
    return Streamer_pending_handles != nullptr;
}

uint32_t ServiceStep() {
    if (ServeOneRead()) return 0;
    const uint32_t flags = Streamer_flags;
    if (!(flags & STREAMER_PLAYING) || (flags & STREAMER_PAUSED) || !StreamReady() ||
        Streamer_bytes_per_second == 0)
        return kIdleWaitMs;
    const uint64_t a = PacketLength(Streamer_current_packet);
    const uint64_t b = dsps_get_free(kStream);
    // A packet fits only below the free space; one exactly as long waits too, or the thread
    // would spin until the mixer next takes from the ring.
    if (a < b) return 0;
    return uint32_t(((a - b) * 1000 + kMixerBufferBytes * 1000) / Streamer_bytes_per_second);
}

// The end of the music: the ring plays out, then the stream stops. The thread waits on its
// event between looks, without the state mutex, so requests meanwhile are not held up.
uint32_t DrainStep() {
    const uint32_t size = dsps_get_size(kStream);
    const uint32_t free_bytes = dsps_get_free(kStream);
    const uint64_t left = size > free_bytes ? size - free_bytes : 0;
    // A stream stopped meanwhile (a stop or a jump) has nothing left to play out.
    if (left == 0 || !(Streamer_flags & STREAMER_DSP_STARTED)) {
        Streamer_flags.fetch_and(~(STREAMER_END | STREAMER_PLAYING | STREAMER_DSP_STARTED));
        StopStream();
        return ServiceStep();
    }
    if (ServeOneRead()) return 0;
    // Paused, the ring does not drain.
    if (Streamer_flags & STREAMER_PAUSED) return kIdleWaitMs;
    const uint64_t bps = std::max<uint32_t>(Streamer_bytes_per_second, 1);
    return uint32_t(std::max<uint64_t>(1, (left * 1000 + bps - 1) / bps));
}

uint32_t PlayingStep() {
    if (Streamer_flags & STREAMER_END) return DrainStep();
    if (Streamer_flags & STREAMER_DSP_STARTED) {
        FeedPackets();
    } else {
        // A start or a jump: the ring starts empty with the current packet.
        Streamer_flags.fetch_or(STREAMER_DSP_STARTED);
        dsps_reset(kStream);
        FeedPackets();
        if (Streamer_flags & STREAMER_PAUSED)
            Streamer_flags.fetch_or(STREAMER_PAUSE_HALTED);
        else
            PlayStream();
    }
    return ServiceStep();
}

// One pass of the thread's loop, under the state mutex; the wait before the next.
uint32_t ThreadPass() {
    std::lock_guard<std::mutex> state(Streamer_state_mutex);
    if (!(Streamer_flags & STREAMER_FILE_OPEN)) {
        HaltStream(STREAMER_PAUSE_HALTED);
        return WIN32_INFINITE;
    }
    if (Streamer_flags & STREAMER_REWIND) {
        HaltStream(0);
        if (StreamReady()) dsps_reset(kStream);
        Streamer_flags.fetch_and(~(STREAMER_REWIND | STREAMER_END));
    }
    const uint32_t flags = Streamer_flags;
    if (!(flags & STREAMER_PLAYING) || !StreamReady()) {
        const uint32_t wait = ServiceStep();
        HaltStream(STREAMER_PAUSE_HALTED);
        return wait;
    }
    const uint32_t wait = PlayingStep();
    const uint32_t now = Streamer_flags;
    if ((now & STREAMER_PAUSED) && !(now & STREAMER_PAUSE_HALTED)) {
        StopStream();
        Streamer_flags.fetch_or(STREAMER_PAUSE_HALTED);
    } else if (!(now & STREAMER_PAUSED) && (now & STREAMER_PAUSE_HALTED)) {
        if (now & STREAMER_DSP_STARTED) PlayStream();
        Streamer_flags.fetch_and(~STREAMER_PAUSE_HALTED);
    }
    return wait;
}

// The requests that need a file with audio.
bool AudioOrWarn(int line) {
    if (HasAudio()) return true;
    sound_warning(kModule, line, "Stream has no audio\n");
    return false;
}

} // namespace

uint32_t Streamer_next_packet(uint32_t packet) {
    const StreamPacket& p = Streamer_file.packets[packet];
    const uint8_t trigger = Streamer_trigger_character;
    for (uint32_t i = 0; i < p.branch_count; ++i) {
        const StreamBranch& b = Streamer_file.branches[p.first_branch + i];
        if (b.character == STREAMER_END_BRANCH) {
            Streamer_flags.fetch_or(STREAMER_END);
        } else if (b.character == STREAMER_RETURN_BRANCH) {
            Streamer_return_depth = (Streamer_return_depth - 1) % STREAMER_RETURN_STACK;
            return Streamer_return_stack[Streamer_return_depth];
        } else if (b.character == trigger) {
            Streamer_return_stack[Streamer_return_depth] = packet;
            Streamer_return_depth = (Streamer_return_depth + 1) % STREAMER_RETURN_STACK;
            // A trigger sent meanwhile stays pending for the next branch point.
            uint8_t expected = trigger;
            Streamer_trigger_character.compare_exchange_strong(expected, STREAMER_NO_TRIGGER);
            return b.target;
        }
    }
    if (p.key_count == 0) return SuccessorInTable(packet);
    const int intensity = Streamer_intensity_level;
    const StreamKey* best = &Streamer_file.keys[p.first_key];
    for (uint32_t i = 1; i < p.key_count; ++i) {
        const StreamKey& k = Streamer_file.keys[p.first_key + i];
        if (std::abs(k.value - intensity) < std::abs(best->value - intensity)) best = &k;
    }
    return best->target;
}

uintptr_t streamer_thread(void*) {
    std::lock_guard<std::mutex> life(Streamer_thread_mutex);
    Streamer_flags.fetch_or(STREAMER_THREAD_RUNNING);
    while (!(Streamer_flags & STREAMER_QUIT)) {
        ++Streamer_service_counter;
        const uint32_t wait_ms = ThreadPass();
        win32_wait_for_single_object(Streamer_event, wait_ms);
        win32_reset_event(Streamer_event);
    }
    Streamer_flags.fetch_and(~STREAMER_THREAD_RUNNING);
    return 0;
}

int Streamer_init() {
    if (Streamer_flags & STREAMER_STARTED) {
        sound_warning(kModule, __LINE__, "Streamer already inited!\n");
        return -1;
    }
    if (dsp_start() != 0) {
        sound_warning(kModule, __LINE__, "Failed to init DSP\n");
        return -1;
    }
    // DSP stream 0 is the music's; the songs' mute stays whatever it was set to.
    s_calls_before_init = Streamer_get_dsp_calls();
    StreamerDspCalls calls = s_calls_before_init;
    calls.alloc_stream = [](uint32_t ring_size_bytes, uint32_t rate_hz, int bits, int channels) {
        return dsps_alloc(kStream, ring_size_bytes, rate_hz, bits, channels);
    };
    calls.free_stream = [] { dsps_free(kStream); };
    calls.set_stream_volume = [](uint16_t volume) { dsps_set_volume(kStream, volume); };
    Streamer_set_dsp_calls(&calls);

    Streamer_event = win32_create_event(nullptr, 1, 0, nullptr);
    if (!Streamer_event) sound_fatal(kModule, __LINE__, "Failed to start streamer_thread!\n");
    // The default stack: the thread's reads and branch walks need more than a page or two.
    Streamer_thread = win32_create_thread(nullptr, 0, streamer_thread, nullptr, 0, nullptr);
    if (!Streamer_thread) sound_fatal(kModule, __LINE__, "Failed to start streamer_thread!\n");
    Streamer_flags.fetch_or(STREAMER_STARTED | STREAMER_DEV_MODE);
    return 0;
}

void Streamer_destroy() {
    if (!(Streamer_flags & STREAMER_STARTED)) {
        sound_warning(kModule, __LINE__, "Streamer not ready for destroy\n");
        return;
    }
    if (Streamer_flags & STREAMER_FILE_OPEN) Streamer_close();
    Streamer_flags.fetch_or(STREAMER_QUIT);
    WakeThread();
    win32_wait_for_single_object(Streamer_thread, WIN32_INFINITE);
    win32_close_handle(Streamer_thread);
    Streamer_thread = nullptr;
    win32_close_handle(Streamer_event);
    Streamer_event = nullptr;
    dsp_stop();
    StreamerDspCalls calls = s_calls_before_init;
    calls.song_mutes_game_music = Streamer_get_dsp_calls().song_mutes_game_music;
    Streamer_set_dsp_calls(&calls);
    Streamer_flags.fetch_and(~(STREAMER_STARTED | STREAMER_THREAD_RUNNING | STREAMER_QUIT));
}

void Streamer_play() {
    if (!AudioOrWarn(__LINE__)) return;
    Streamer_flags.fetch_and(~STREAMER_PAUSED);
    Streamer_flags.fetch_or(STREAMER_PLAYING);
    WakeThread();
}

void Streamer_stop() {
    if (!AudioOrWarn(__LINE__)) return;
    Streamer_flags.fetch_and(~STREAMER_PLAYING);
    {
        std::lock_guard<std::mutex> state(Streamer_state_mutex);
        Streamer_current_packet = 0;
    }
    WakeThread();
}

void Streamer_pause() {
    if (!AudioOrWarn(__LINE__)) return;
    Streamer_flags.fetch_or(STREAMER_PAUSED);
    WakeThread();
}

void Streamer_rewind() {
    if (!AudioOrWarn(__LINE__)) return;
    Streamer_flags.fetch_or(STREAMER_REWIND);
    WakeThread();
}

void Streamer_set_position(uint32_t packet) {
    std::lock_guard<std::mutex> state(Streamer_state_mutex);
    const uint32_t count = Streamer_file.header.packet_count;
    if (!(Streamer_flags & STREAMER_FILE_OPEN) || count == 0) return;
    Streamer_current_packet = std::min(packet, count - 1);
}

uint32_t Streamer_get_position() {
    return Streamer_current_packet;
}

void Streamer_trigger(int character) {
    const uint8_t c = uint8_t(character);
    if (c == STREAMER_NO_TRIGGER)
        Streamer_trigger_character = STREAMER_NO_TRIGGER;
    else if (c & 0x80)
        Streamer_trigger_character = 0;
    else
        Streamer_trigger_character = std::min<uint8_t>(c, 64);
}

uint8_t Streamer_get_trigger() {
    return Streamer_trigger_character;
}

void Streamer_set_intensity(int value) {
    Streamer_intensity_level = uint8_t(std::min<uint32_t>(uint32_t(value) % 256, 100));
}

uint8_t Streamer_get_intensity() {
    return Streamer_intensity_level;
}

void Streamer_jump(int character) {
    if (!AudioOrWarn(__LINE__)) return;
    {
        std::lock_guard<std::mutex> state(Streamer_state_mutex);
        const uint32_t count = Streamer_file.header.packet_count;
        if ((Streamer_flags & STREAMER_FILE_OPEN) && count > 0 && character >= 0 &&
            character <= 127) {
            // '@' and 'A' are plain characters here.
            uint32_t q = std::min<uint32_t>(Streamer_current_packet, count - 1);
            bool found = false;
            for (uint32_t n = 0; n < count && !found; ++n, q = SuccessorInTable(q)) {
                const StreamPacket& p = Streamer_file.packets[q];
                for (uint32_t i = 0; i < p.branch_count; ++i) {
                    const StreamBranch& b = Streamer_file.branches[p.first_branch + i];
                    if (b.character != character) continue;
                    Streamer_return_stack[Streamer_return_depth] = Streamer_current_packet;
                    Streamer_return_depth = (Streamer_return_depth + 1) % STREAMER_RETURN_STACK;
                    Streamer_current_packet = b.target;
                    found = true;
                    break;
                }
            }
        }
        // The buffered music goes: the next pass starts the ring with the new packet.
        HaltStream(0);
    }
    WakeThread();
}

void Streamer_set_volume(uint16_t volume) {
    Streamer_volume = volume;
    if (!(Streamer_flags & STREAMER_FILE_OPEN)) return;
    const StreamerDspCalls calls = Streamer_get_dsp_calls();
    std::lock_guard<std::mutex> state(Streamer_state_mutex);
    if (!HasAudio() || !calls.set_stream_volume) return;
    const bool muted = calls.song_mutes_game_music && calls.song_mutes_game_music();
    calls.set_stream_volume(muted ? 0 : volume);
}

uint16_t Streamer_get_volume() {
    return Streamer_volume.load();
}

void Streamer_set_option(int option, uintptr_t value) {
    dsp_set_option(option, value);
}
