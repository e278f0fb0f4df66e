// Voice chat's insides, for its tests and benchmark: the voice packet, the per-seat jitter
// rings, the audio threads' work and the network thread's, each callable without devices or
// sockets. The game calls only the vchat_ operations of coop/coop_services.h.
//
// Threads: the game thread opens, closes and runs push-to-talk and the test tone; the capture
// callback and the tone queue finished packets on a lock-free queue that the network thread
// empties (vchat_flush_sends, on each of its turns), so the audio thread never waits on the
// network layer; the voice handler (network or lobby thread) and the playback callback share
// the rings under one mutex.
#pragma once

#include "coop/ima_adpcm.h"
#include "platform/voice_audio.h"

#include <cstdint>

constexpr int VCHAT_RATE_HZ = 16000;
constexpr int VCHAT_DEVICE_SAMPLES = 256;
constexpr int VCHAT_FRAME_SAMPLES = 320; // 20 ms
constexpr int VCHAT_PACKET_SIZE = 168;
constexpr int VCHAT_PACKET_HEADER = 8;
constexpr int VCHAT_RING_SAMPLES = 32000; // 2 s
constexpr int VCHAT_START_ABOVE = 959;    // a ring starts playing with more than this buffered
constexpr int VCHAT_RATE_WINDOW_MS = 1000;
constexpr int VCHAT_RATE_LIMIT = 60; // packets a seat may bring in one window
constexpr int VCHAT_TALKING_MS = 500;
constexpr int VCHAT_SEND_QUEUE = 32; // packets waiting for the network thread at most
constexpr float VCHAT_DEFAULT_GAIN = 1.4f;

// One frame as a voice packet of `speaker`: the counter, the coder's state before the first
// sample (then moved on), the codes low nibble first.
void vchat_build_packet(int speaker, uint16_t counter, ImaAdpcmState* coder,
                        const int16_t samples[VCHAT_FRAME_SAMPLES],
                        uint8_t packet[VCHAT_PACKET_SIZE]);
// The packet's 320 samples, decoded from the state it carries.
void vchat_decode_packet(const uint8_t packet[VCHAT_PACKET_SIZE],
                         int16_t samples[VCHAT_FRAME_SAMPLES]);

// The voice handler the network layer calls with a verified payload from `sender`.
void vchat_handle_packet(int sender, const uint8_t* payload, int length);
// The playback callback's work: `count` mixed samples out of the rings (and into the dump).
void vchat_mix(int16_t* out, int count);
// The capture callback's work: microphone samples in, finished frames queued while talking.
void vchat_capture(const int16_t* samples, int count);
// The network thread's share: every queued packet sent to the seats it goes to.
void vchat_flush_sends();

// What the tests look at.
int vchat_ring_fill(int seat);
int vchat_ring_playing(int seat);
int vchat_is_open();
int vchat_capture_open(); // the microphone is open now
int vchat_queued_packets();
uint16_t vchat_packet_counter();
void vchat_set_packet_counter(uint16_t counter);
// Packets refused since the start, by seat of the sender (bad form, wrong seat, flood).
int vchat_dropped_packets(int sender);

// The devices voice chat opens: SDL's (platform/voice_audio.h) unless a test puts its own in
// place, set while voice chat is closed; null puts SDL's back.
struct VchatDevices {
    VoiceAudioDevice* (*open_playback)(int rate_hz, int buffer_samples,
                                       VoicePlaybackCallback callback, void* user);
    VoiceAudioDevice* (*open_capture)(int rate_hz, int buffer_samples,
                                      VoiceCaptureCallback callback, void* user);
    void (*close)(VoiceAudioDevice* device);
    int (*capture_devices)();
};
void vchat_set_devices(const VchatDevices* devices);

// Every global back to its start value, with any device closed (for tests run one after
// another).
void vchat_reset_state();
