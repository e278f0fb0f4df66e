// The Nebulon demo's own audio device on SDL: 48000 Hz, 32-bit float, stereo, 512 frames per
// callback, with no format changes allowed. It is opened beside any device of the game and
// holds its own reference on SDL's audio, released when it closes.
//
// On the test clock (SR1_PRISM_TEST_CLOCK=1) the device keeps to the game's time, not its own:
// the game thread mixes, in demo_audio_catch_up, the frames the clock has moved on by since the
// last call and queues them, and the device plays that queue and nothing else, waiting for the
// game when the queue runs dry. So the output is the game's frame for frame: output frame k was
// mixed k / 48000 s of the clock after the open, the clock's paused time left out. A device
// that writes what it plays (SDL's disk driver) loses nothing: the game waits for it when it
// falls seconds behind, and the close waits until it has played the queue. A device that only
// plays drops the oldest frames beyond a second instead, so a fast clock never waits for it.
#pragma once

#include <cstdint>

struct DemoAudioDevice;

constexpr int DEMO_AUDIO_RATE_HZ = 48000;
constexpr int DEMO_AUDIO_FRAMES = 512;

// Fills `frames` interleaved stereo frames: live on SDL's audio thread under the device's lock,
// on the test clock on the game thread inside demo_audio_catch_up.
using DemoAudioMix = void (*)(float* buffer, int frames);

// Opens the default output device and starts it. Null with SDL's error text set.
DemoAudioDevice* demo_audio_open(DemoAudioMix mix);
// Stops and closes the device, then gives back its share of SDL's audio; null is ignored.
void demo_audio_close(DemoAudioDevice* device);
// Live: pauses or resumes the device. On the test clock: what the clock played so far is mixed,
// and while paused its time is not played.
void demo_audio_pause(DemoAudioDevice* device, int paused);
// The lock the mix runs under (none is needed on the test clock); null is ignored.
void demo_audio_lock(DemoAudioDevice* device);
void demo_audio_unlock(DemoAudioDevice* device);
// 1 when the open took SDL's audio subsystem for itself (and its close gives it back).
int demo_audio_took_subsystem(const DemoAudioDevice* device);

// Game thread, on the test clock: mixes and queues the frames the clock has moved on by since
// the last call (the fraction of a frame carried over). Nothing live or for null.
void demo_audio_catch_up(DemoAudioDevice* device);
// On the test clock, the output frame the next mixed frame becomes (the frames mixed since the
// open); 0 live or for null.
uint64_t demo_audio_output_frame(const DemoAudioDevice* device);
