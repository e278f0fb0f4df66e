// The Nebulon demo's own audio device on SDL: 48000 Hz, 32-bit float, stereo, 512 frames per
// callback, with no format changes allowed. It is opened beside any device of the game and
// holds its own reference on SDL's audio, released when it closes.
#pragma once

struct DemoAudioDevice;

constexpr int DEMO_AUDIO_RATE_HZ = 48000;
constexpr int DEMO_AUDIO_FRAMES = 512;

// Fills `frames` interleaved stereo frames; called on SDL's audio thread under the device's lock.
using DemoAudioMix = void (*)(float* buffer, int frames);

// Opens the default output device and starts it. Null with SDL's error text set.
DemoAudioDevice* demo_audio_open(DemoAudioMix mix);
// Stops and closes the device, then gives back its share of SDL's audio; null is ignored.
void demo_audio_close(DemoAudioDevice* device);
void demo_audio_pause(DemoAudioDevice* device, int paused);
// The device's lock, which the callback runs under; null is ignored.
void demo_audio_lock(DemoAudioDevice* device);
void demo_audio_unlock(DemoAudioDevice* device);
// 1 when the open took SDL's audio subsystem for itself (and its close gives it back).
int demo_audio_took_subsystem(const DemoAudioDevice* device);
