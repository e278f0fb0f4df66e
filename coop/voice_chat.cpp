// Voice chat in a lobby game: push-to-talk, the microphone or the test tone in 20 ms frames of
// IMA ADPCM, the star through the host, a jitter ring per seat mixed into one playback device,
// and the overlay naming who talks in a flight.
#include "coop/voice_chat.h"

#include "coop/coop_services.h"
#include "coop/lobby_draw.h"
#include "platform/voice_audio.h"
#include "platform/win32.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Ring {
    int16_t samples[VCHAT_RING_SAMPLES];
    int read, write, fill;
    int playing;
    uint32_t last_ms; // the last accepted packet; 0 never
    uint32_t window_ms;
    int window_count; // 0: no window started
};

// Guards the rings: the voice handler and the playback callback.
std::mutex g_ring_lock;
Ring g_rings[COOPNET_SEATS];

// Finished packets from the audio thread (or the tone) to the network thread: one producer
// (the capture callback while no tone runs, the tone otherwise), one consumer.
struct SendQueue {
    uint8_t packets[VCHAT_SEND_QUEUE][VCHAT_PACKET_SIZE];
    std::atomic<uint32_t> head{0}; // written by the producer
    std::atomic<uint32_t> tail{0}; // written by the consumer
};
SendQueue g_queue;
std::atomic<int> g_queue_overflow{0};

std::atomic<int> g_open{0};
std::atomic<int> g_talking{0};
std::atomic<int> g_asked{0};      // push-to-talk held
std::atomic<int> g_tone_talks{0}; // the tone is in its sounding half
std::atomic<int> g_microphone{-1};
std::atomic<float> g_level{0.0f};
std::atomic<int> g_tone_set{0};
std::atomic<float> g_gain{VCHAT_DEFAULT_GAIN};
std::atomic<FILE*> g_dump{nullptr};
VoiceAudioDevice* g_playback = nullptr;
std::atomic<VoiceAudioDevice*> g_capture{nullptr};

// The frame being filled and the coder: the capture callback's, or the tone's on the game thread.
int16_t g_frame[VCHAT_FRAME_SAMPLES];
int g_frame_fill = 0;
ImaAdpcmState g_coder;
std::atomic<uint16_t> g_counter{0};

double g_tone_hz = 0.0;
uint32_t g_tone_start_ms = 0;
uint64_t g_tone_generated = 0;
double g_tone_phase = 0.0;

uint32_t g_logged_mask = 0;
uint32_t g_shown_mask = 0;
uint32_t g_shown_ms = 0;
uint32_t g_overflow_line_ms = 0;

std::atomic<int> g_dropped[COOPNET_SEATS + 1];

// Lines about refused packets, one per reason and second at most, with how many went unsaid.
enum DropReason { DROP_LENGTH, DROP_SEAT, DROP_FLOOD, DROP_NO_SEAT, DROP_REASONS };
const char* const kDropText[DROP_REASONS] = {"not a voice packet's length", "wrong seat",
                                             "over 60 a second", "this PC has no seat"};
std::mutex g_drop_lock;
struct DropLine {
    int said = 0;
    uint32_t last_ms = 0;
    int unsaid = 0;
};
DropLine g_drop_lines[DROP_REASONS];

const VchatDevices kSdlDevices = {voice_audio_open_playback, voice_audio_open_capture,
                                  voice_audio_close, voice_audio_capture_devices};
std::atomic<const VchatDevices*> g_devices{&kSdlDevices};

uint32_t Now() {
    return coopnet_ticks();
}

// A number that is 0 switches off; absent or anything else leaves on.
bool SetToZero(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return false;
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    return end != value && *end == '\0' && number == 0.0;
}

bool VoiceOff() {
    return SetToZero("SR1_PRISM_VOICE");
}

void Drop(int sender, DropReason reason) {
    ++g_dropped[sender >= 0 && sender < COOPNET_SEATS ? sender : COOPNET_SEATS];
    std::lock_guard<std::mutex> lock(g_drop_lock);
    DropLine& line = g_drop_lines[reason];
    const uint32_t now = Now();
    if (line.said && now - line.last_ms < 1000) {
        ++line.unsaid;
        return;
    }
    if (line.unsaid)
        std::fprintf(stderr, "voice chat: dropped a packet from seat %d (%s; %d more before)\n",
                     sender, kDropText[reason], line.unsaid);
    else
        std::fprintf(stderr, "voice chat: dropped a packet from seat %d (%s)\n", sender,
                     kDropText[reason]);
    line.said = 1;
    line.last_ms = now;
    line.unsaid = 0;
}

void ClearRings() {
    std::lock_guard<std::mutex> lock(g_ring_lock);
    for (Ring& ring : g_rings) {
        ring.read = ring.write = ring.fill = 0;
        ring.playing = 0;
        ring.last_ms = 0;
        ring.window_ms = 0;
        ring.window_count = 0;
    }
}

// The rate limit of the speaker's ring, under the ring lock: 1 when the packet is taken.
bool Admit(Ring& ring, uint32_t now) {
    if (ring.window_count > 0 && now - ring.window_ms < uint32_t(VCHAT_RATE_WINDOW_MS)) {
        if (ring.window_count >= VCHAT_RATE_LIMIT) return false;
        ++ring.window_count;
        return true;
    }
    ring.window_ms = now;
    ring.window_count = 1;
    return true;
}

// Under the ring lock: the packet's samples onto the ring, the oldest dropped when full.
void Append(Ring& ring, const uint8_t* packet, uint32_t now) {
    int16_t samples[VCHAT_FRAME_SAMPLES];
    vchat_decode_packet(packet, samples);
    for (int16_t sample : samples) {
        if (ring.fill == VCHAT_RING_SAMPLES) {
            ring.read = (ring.read + 1) % VCHAT_RING_SAMPLES;
            --ring.fill;
        }
        ring.samples[ring.write] = sample;
        ring.write = (ring.write + 1) % VCHAT_RING_SAMPLES;
        ++ring.fill;
    }
    ring.last_ms = now ? now : 1;
}

// The seats a packet goes to from here: the host's joiners that are present (a link still
// being made carries its data through the lobby, and so its voice), or the host.
void SendToSeats(const uint8_t* packet, int except) {
    const int own = coopnet_own_seat();
    if (own < 0) return;
    if (own != 0) {
        if (except != 0) coopnet_send(0, packet, VCHAT_PACKET_SIZE);
        return;
    }
    const uint32_t present = coopnet_seat_names(nullptr);
    for (int seat = 1; seat < COOPNET_SEATS; ++seat)
        if (seat != except && (present & (1u << seat))) coopnet_send(seat, packet, VCHAT_PACKET_SIZE);
}

// A finished frame: coded and queued for the network thread (never waits).
void SendFrame(const int16_t* samples) {
    const int own = coopnet_own_seat();
    if (own < 0 || own >= COOPNET_SEATS) return;
    const uint32_t head = g_queue.head.load(std::memory_order_relaxed);
    const uint32_t tail = g_queue.tail.load(std::memory_order_acquire);
    double squares = 0.0;
    for (int i = 0; i < VCHAT_FRAME_SAMPLES; ++i)
        squares += double(samples[i]) * samples[i];
    g_level = float(std::sqrt(squares / VCHAT_FRAME_SAMPLES) / 8000.0);
    const uint16_t counter = g_counter.fetch_add(1);
    uint8_t* packet = g_queue.packets[head % VCHAT_SEND_QUEUE];
    uint8_t spare[VCHAT_PACKET_SIZE];
    const bool full = head - tail >= uint32_t(VCHAT_SEND_QUEUE);
    // A full queue still codes the frame, so the coder's state follows the speech.
    vchat_build_packet(own, counter, &g_coder, samples, full ? spare : packet);
    if (full) {
        ++g_queue_overflow;
        return;
    }
    g_queue.head.store(head + 1, std::memory_order_release);
}

void SetCapture(bool open) {
    if (open == (g_capture.load() != nullptr)) return;
    audio_startup_lock();
    if (open) {
        VoiceAudioDevice* device = g_devices.load()->open_capture(
            VCHAT_RATE_HZ, VCHAT_DEVICE_SAMPLES,
            [](void*, const int16_t* samples, int count) { vchat_capture(samples, count); },
            nullptr);
        g_microphone = device ? 1 : 0;
        if (!device) std::fprintf(stderr, "voice chat: no microphone (%s)\n", sdl_error_text());
        g_capture = device;
    } else {
        VoiceAudioDevice* device = g_capture.exchange(nullptr);
        g_devices.load()->close(device);
    }
    audio_startup_unlock();
}

// Talking follows push-to-talk (or the tone's halves) while open; the microphone is open only
// while it is held.
void UpdateTalking() {
    const bool tone = g_tone_set.load() != 0;
    const bool open = g_open.load() != 0;
    const bool want = open && (tone ? g_tone_talks.load() != 0 : g_asked.load() != 0);
    if (!want) g_talking = 0;
    if (!tone) SetCapture(want);
    const bool talking = want && (tone || g_capture.load() != nullptr);
    if (talking && !g_talking.load()) std::fputs("voice chat: talking\n", stderr);
    g_talking = talking ? 1 : 0;
    if (!talking) g_level = 0.0f;
}

void RunTone() {
    const uint32_t now = Now();
    // The halves run from the moment another pilot is in the game: a sounding half that passed
    // before anyone could hear it would be lost whole, and a short flight might hear none.
    const int own = coopnet_own_seat();
    const uint32_t others = own < 0 ? 0 : coopnet_seat_names(nullptr) & ~(1u << own);
    if (others == 0) {
        g_tone_start_ms = now;
        g_tone_generated = 0;
        g_tone_talks = 0;
        UpdateTalking();
        return;
    }
    g_tone_talks = ((now - g_tone_start_ms) / 1500) % 2 == 0 ? 1 : 0;
    UpdateTalking();
    const uint64_t due = uint64_t(now - g_tone_start_ms) * (VCHAT_RATE_HZ / 1000);
    // After a long stall (a load, a pause), the tone goes on from now rather than in a burst.
    if (due > g_tone_generated + VCHAT_RATE_HZ) g_tone_generated = due - VCHAT_FRAME_SAMPLES;
    const double advance = 2.0 * M_PI * g_tone_hz / VCHAT_RATE_HZ;
    while (g_tone_generated + VCHAT_FRAME_SAMPLES <= due) {
        int16_t frame[VCHAT_FRAME_SAMPLES];
        for (int16_t& sample : frame) {
            sample = int16_t(std::lround(9000.0 * std::sin(g_tone_phase)));
            g_tone_phase = std::fmod(g_tone_phase + advance, 2.0 * M_PI);
        }
        g_tone_generated += VCHAT_FRAME_SAMPLES;
        if (g_talking) SendFrame(frame);
    }
}

void Open() {
    if (const char* gain = std::getenv("SR1_PRISM_VOICE_GAIN")) {
        char* end = nullptr;
        const double value = std::strtod(gain, &end);
        if (end != gain && *end == '\0' && std::isfinite(value) && value >= 0.0)
            g_gain = float(value);
        else
            std::fprintf(stderr,
                         "voice chat: SR1_PRISM_VOICE_GAIN \"%s\" is no gain, playing at %.1f\n",
                         gain, double(g_gain.load()));
    }
    g_tone_hz = 0.0;
    if (const char* tone = std::getenv("SR1_PRISM_VOICE_TONE")) {
        char* end = nullptr;
        const double value = std::strtod(tone, &end);
        if (end != tone && *end == '\0' && std::isfinite(value) && value > 0.0)
            g_tone_hz = value;
        else if (*tone)
            std::fprintf(stderr, "voice chat: SR1_PRISM_VOICE_TONE \"%s\" is no frequency\n", tone);
    }
    g_tone_set = g_tone_hz > 0.0 ? 1 : 0;
    g_tone_start_ms = Now();
    g_tone_generated = 0;
    g_tone_phase = 0.0;
    g_frame_fill = 0;
    const char* dump = std::getenv("SR1_PRISM_VOICE_DUMP");
    if (dump && *dump && !g_dump.load()) {
        FILE* file = std::fopen(dump, "ab");
        if (!file)
            std::fprintf(stderr, "voice chat: the dump %s does not open for appending (%s)\n", dump,
                         std::strerror(errno));
        g_dump = file;
    }
    ClearRings();

    audio_startup_lock();
    g_playback = g_devices.load()->open_playback(
        VCHAT_RATE_HZ, VCHAT_DEVICE_SAMPLES,
        [](void*, int16_t* samples, int count) { vchat_mix(samples, count); }, nullptr);
    if (!g_playback)
        std::fprintf(stderr, "voice chat: no playback device (%s)\n", sdl_error_text());
    // The microphone itself opens only while push-to-talk is held.
    const int microphones = g_devices.load()->capture_devices();
    audio_startup_unlock();
    g_microphone = microphones != 0 ? 1 : 0;
    if (!microphones) std::fputs("voice chat: no microphone (no capture device found)\n", stderr);

    coopnet_set_voice_handler(vchat_handle_packet);
    coopnet_set_turn_hook(vchat_flush_sends);
    g_open = 1;
    std::fprintf(stderr, "voice chat: on (playback %s, microphone %s)\n", g_playback ? "yes" : "no",
                 g_microphone.load() ? "yes" : "no");
    UpdateTalking();
}

void Close() {
    coopnet_set_voice_handler(nullptr);
    coopnet_set_turn_hook(nullptr);
    g_open = 0;
    UpdateTalking();
    SetCapture(false);
    audio_startup_lock();
    if (g_playback) g_devices.load()->close(g_playback);
    g_playback = nullptr;
    audio_startup_unlock();
    if (FILE* dump = g_dump.exchange(nullptr)) std::fclose(dump);
    ClearRings();
    std::fputs("voice chat: off\n", stderr);
}

void ShowOverlay(uint32_t talking) {
    const bool hud = !SetToZero("SR1_PRISM_VOICE_HUD");
    const uint32_t mask = replay_flight_active() && hud ? talking : 0;
    const uint32_t now = Now();
    if (mask == g_shown_mask && (mask == 0 || now - g_shown_ms <= 1000)) return;
    g_shown_mask = mask;
    g_shown_ms = now;
    lobby_draw_voice_overlay(mask);
}

} // namespace

void vchat_build_packet(int speaker, uint16_t counter, ImaAdpcmState* coder,
                        const int16_t samples[VCHAT_FRAME_SAMPLES],
                        uint8_t packet[VCHAT_PACKET_SIZE]) {
    packet[0] = 'V';
    packet[1] = uint8_t(speaker);
    packet[2] = uint8_t(counter & 0xFF);
    packet[3] = uint8_t(counter >> 8);
    const uint16_t predictor = uint16_t(int16_t(coder->predictor));
    packet[4] = uint8_t(predictor & 0xFF);
    packet[5] = uint8_t(predictor >> 8);
    packet[6] = uint8_t(coder->index);
    packet[7] = 0;
    ima_adpcm_encode(coder, samples, VCHAT_FRAME_SAMPLES, packet + VCHAT_PACKET_HEADER);
}

void vchat_decode_packet(const uint8_t packet[VCHAT_PACKET_SIZE],
                         int16_t samples[VCHAT_FRAME_SAMPLES]) {
    ImaAdpcmState state;
    state.predictor = int16_t(uint16_t(packet[4] | (packet[5] << 8)));
    state.index = packet[6];
    ima_adpcm_decode(&state, packet + VCHAT_PACKET_HEADER, VCHAT_FRAME_SAMPLES, samples);
}

void vchat_handle_packet(int sender, const uint8_t* payload, int length) {
    const int own = coopnet_own_seat();
    if (sender < 0 || sender >= COOPNET_SEATS) return Drop(sender, DROP_SEAT);
    if (length != VCHAT_PACKET_SIZE || !payload) return Drop(sender, DROP_LENGTH);
    if (own < 0) return Drop(sender, DROP_NO_SEAT);
    const int speaker = payload[1];
    if (speaker == own || speaker >= COOPNET_SEATS) return Drop(sender, DROP_SEAT);
    // The host takes each joiner's own voice only; a joiner hears the host, which relays the rest.
    if (own == 0 ? speaker != sender : sender != 0) return Drop(sender, DROP_SEAT);
    const uint32_t now = Now();
    bool admitted;
    {
        std::lock_guard<std::mutex> lock(g_ring_lock);
        Ring& ring = g_rings[speaker];
        // Before the relay: a flood from one joiner reaches no other joiner either.
        admitted = Admit(ring, now);
        if (admitted) Append(ring, payload, now);
    }
    if (!admitted) return Drop(sender, DROP_FLOOD);
    if (own == 0) SendToSeats(payload, sender);
}

void vchat_mix(int16_t* out, int count) {
    const float gain = g_gain.load();
    {
        std::lock_guard<std::mutex> lock(g_ring_lock);
        for (int i = 0; i < count; ++i) {
            int sum = 0;
            for (Ring& ring : g_rings) {
                if (!ring.playing && ring.fill > VCHAT_START_ABOVE) ring.playing = 1;
                if (!ring.playing) continue;
                sum += ring.samples[ring.read];
                ring.read = (ring.read + 1) % VCHAT_RING_SAMPLES;
                if (--ring.fill == 0) ring.playing = 0;
            }
            const float mixed = float(sum) * gain;
            out[i] = int16_t(mixed > 32767.0f ? 32767 : mixed < -32768.0f ? -32768 : int(mixed));
        }
    }
    if (FILE* dump = g_dump.load()) std::fwrite(out, sizeof(int16_t), size_t(count), dump);
}

void vchat_capture(const int16_t* samples, int count) {
    if (!g_talking.load() || g_tone_set.load()) {
        g_frame_fill = 0;
        return;
    }
    for (int i = 0; i < count; ++i) {
        g_frame[g_frame_fill++] = samples[i];
        if (g_frame_fill == VCHAT_FRAME_SAMPLES) {
            SendFrame(g_frame);
            g_frame_fill = 0;
        }
    }
}

void vchat_flush_sends() {
    for (;;) {
        const uint32_t tail = g_queue.tail.load(std::memory_order_relaxed);
        if (tail == g_queue.head.load(std::memory_order_acquire)) return;
        if (g_open.load()) SendToSeats(g_queue.packets[tail % VCHAT_SEND_QUEUE], -1);
        g_queue.tail.store(tail + 1, std::memory_order_release);
    }
}

void vchat_update() {
    if (VoiceOff()) return;
    const int state = coopnet_lobby_state();
    const bool in_game = state == COOPNET_IN_GAME || state == COOPNET_LAUNCHED;
    if (in_game && !g_open.load())
        Open();
    else if (!in_game && g_open.load())
        Close();
    uint32_t mask = 0;
    if (g_open.load()) {
        if (g_tone_set.load()) RunTone();
        for (int seat = 0; seat < COOPNET_SEATS; ++seat)
            if (vchat_seat_talking(seat)) mask |= 1u << seat;
    }
    if (mask != g_logged_mask) {
        std::fprintf(stderr, "voice chat: talking now %x\n", unsigned(mask));
        g_logged_mask = mask;
    }
    const uint32_t now = Now();
    if (now - g_overflow_line_ms >= 1000) {
        if (const int lost = g_queue_overflow.exchange(0)) {
            std::fprintf(stderr, "voice chat: %d packets not sent (the network fell behind)\n", lost);
            g_overflow_line_ms = now;
        }
    }
    ShowOverlay(mask);
}

int vchat_handle_push_to_talk(const SDL_Event* event) {
    int down = 0, repeat = 0;
    if (!voice_push_to_talk_event(event, &down, &repeat)) return 0;
    // With voice chat switched off the key is the game's.
    if (VoiceOff()) return 0;
    const int state = coopnet_lobby_state();
    if (state != COOPNET_IN_GAME && state != COOPNET_LAUNCHED) return 0;
    if (!repeat) {
        g_asked = down;
        UpdateTalking();
    }
    return 1;
}

int vchat_seat_talking(int seat) {
    if (seat < 0 || seat >= COOPNET_SEATS) return 0;
    if (seat == coopnet_own_seat()) return g_talking.load();
    uint32_t last;
    {
        std::lock_guard<std::mutex> lock(g_ring_lock);
        last = g_rings[seat].last_ms;
    }
    return last != 0 && Now() - last <= uint32_t(VCHAT_TALKING_MS) ? 1 : 0;
}

float vchat_talk_level() {
    return g_talking.load() ? g_level.load() : 0.0f;
}

int vchat_has_microphone() {
    return g_microphone.load();
}

int vchat_ring_fill(int seat) {
    if (seat < 0 || seat >= COOPNET_SEATS) return 0;
    std::lock_guard<std::mutex> lock(g_ring_lock);
    return g_rings[seat].fill;
}

int vchat_ring_playing(int seat) {
    if (seat < 0 || seat >= COOPNET_SEATS) return 0;
    std::lock_guard<std::mutex> lock(g_ring_lock);
    return g_rings[seat].playing;
}

int vchat_is_open() {
    return g_open.load();
}

int vchat_capture_open() {
    return g_capture.load() != nullptr ? 1 : 0;
}

int vchat_queued_packets() {
    return int(g_queue.head.load() - g_queue.tail.load());
}

uint16_t vchat_packet_counter() {
    return g_counter.load();
}

void vchat_set_packet_counter(uint16_t counter) {
    g_counter = counter;
}

int vchat_dropped_packets(int sender) {
    return g_dropped[sender >= 0 && sender < COOPNET_SEATS ? sender : COOPNET_SEATS].load();
}

void vchat_set_devices(const VchatDevices* devices) {
    g_devices = devices ? devices : &kSdlDevices;
}

void vchat_reset_state() {
    if (g_open.load()) Close();
    g_asked = 0;
    g_tone_talks = 0;
    g_tone_set = 0;
    UpdateTalking();
    g_queue.tail.store(g_queue.head.load());
    g_queue_overflow = 0;
    g_microphone = -1;
    g_gain = VCHAT_DEFAULT_GAIN;
    g_coder = ImaAdpcmState{};
    g_counter = 0;
    g_frame_fill = 0;
    g_tone_hz = 0.0;
    g_logged_mask = g_shown_mask = g_shown_ms = g_overflow_line_ms = 0;
    for (std::atomic<int>& dropped : g_dropped)
        dropped = 0;
    {
        std::lock_guard<std::mutex> lock(g_drop_lock);
        for (DropLine& line : g_drop_lines)
            line = DropLine{};
    }
    ClearRings();
}
