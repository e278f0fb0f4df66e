// Voice chat's two devices over SDL: the default microphone and a playback device of its own,
// both signed 16-bit mono with their own callbacks, and the push-to-talk controls read from
// SDL's events. The caller holds the audio start-up lock (platform/win32.h) around opening and
// closing.
#pragma once

#include <cstdint>

union SDL_Event;

struct VoiceAudioDevice;

// Called on SDL's audio thread: fill `count` samples, or take the `count` captured.
using VoicePlaybackCallback = void (*)(void* user, int16_t* samples, int count);
using VoiceCaptureCallback = void (*)(void* user, const int16_t* samples, int count);

// Opened and started at exactly this format; null on failure, with SDL's error text set
// (sdl_error_text).
VoiceAudioDevice* voice_audio_open_playback(int rate_hz, int buffer_samples,
                                            VoicePlaybackCallback callback, void* user);
VoiceAudioDevice* voice_audio_open_capture(int rate_hz, int buffer_samples,
                                           VoiceCaptureCallback callback, void* user);
// Stops the device (its callback never runs again once this returns) and closes it; null is
// ignored.
void voice_audio_close(VoiceAudioDevice* device);
// How many capture devices SDL's driver offers, without opening one: 0 none, -1 when the
// driver cannot say (it may still open its default one).
int voice_audio_capture_devices();

// The push-to-talk controls: the grave accent key and the controller's extra button. 1 when
// the event is a press or release of one of them, with `down` and `repeat` (a key's auto-repeat)
// set; 0 for every other event and for null.
int voice_push_to_talk_event(const SDL_Event* event, int* down, int* repeat);
