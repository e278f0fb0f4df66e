/*
 * Opens a microphone or a playback device through SDL and passes its samples to the caller's
 * callback, and picks push-to-talk presses out of SDL events. Both public openers refuse a null
 * callback and then share Open, which fills a record, takes a reference on SDL's audio, opens the
 * device and starts it. From then on SDL's audio thread enters a trampoline, which finds the
 * record through the user pointer and forwards the buffer. The record therefore has to outlive the
 * device: closing shuts the device first and frees the record last.
 */
#include "platform/voice_audio.h"

#include <SDL.h>

#include <cstdlib>

// Handed to SDL as the callback's user pointer. Just one of the two callbacks is set, matching the
// direction the device was opened in.
struct VoiceAudioDevice {
    SDL_AudioDeviceID id;
    VoicePlaybackCallback playback;
    VoiceCaptureCallback capture;
    void* user;
};

namespace {

void SDLCALL PlaybackTrampoline(void* user, Uint8* buffer, int bytes) {
    auto* device = static_cast<VoiceAudioDevice*>(user);
    // SDL counts bytes, the callback counts samples: mono 16-bit takes two bytes each, so 1920
    // bytes are 960 samples.
    device->playback(device->user, reinterpret_cast<int16_t*>(buffer), bytes / 2);
}

void SDLCALL CaptureTrampoline(void* user, Uint8* buffer, int bytes) {
    auto* device = static_cast<VoiceAudioDevice*>(user);
    device->capture(device->user, reinterpret_cast<const int16_t*>(buffer), bytes / 2);
}

VoiceAudioDevice* Open(int capture, int rate_hz, int buffer_samples, VoicePlaybackCallback playback,
                       VoiceCaptureCallback captured, void* user) {
    // SDL keeps the buffer size in 16 bits, so 65536 would turn into 0 in the cast below.
    if (rate_hz <= 0 || buffer_samples <= 0 || buffer_samples > 0xFFFF) {
        SDL_SetError("voice audio: unusable format");
        return nullptr;
    }
    auto* device = static_cast<VoiceAudioDevice*>(std::calloc(1, sizeof(VoiceAudioDevice)));
    if (!device) {
        SDL_SetError("voice audio: out of memory");
        return nullptr;
    }
    // Filled in before the device opens, because the trampolines read these fields on another
    // thread.
    device->playback = playback;
    device->capture = captured;
    device->user = user;
    // Each device holds its own reference on SDL's audio, released as it closes.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::free(device);
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = rate_hz;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = Uint16(buffer_samples);
    want.callback = capture ? CaptureTrampoline : PlaybackTrampoline;
    want.userdata = device;
    SDL_AudioSpec have{};
    // The null name picks the default device. The final 0 allows no change of format, so SDL
    // converts whatever the hardware uses and `have` needs no check.
    device->id = SDL_OpenAudioDevice(nullptr, capture, &want, &have, 0);
    if (device->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::free(device);
        return nullptr;
    }
    // SDL opens a device paused; the callbacks begin here.
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

} // namespace

VoiceAudioDevice* voice_audio_open_playback(int rate_hz, int buffer_samples,
                                            VoicePlaybackCallback callback, void* user) {
    if (!callback) {
        SDL_SetError("voice audio: no callback");
        return nullptr;
    }
    return Open(0, rate_hz, buffer_samples, callback, nullptr, user);
}

VoiceAudioDevice* voice_audio_open_capture(int rate_hz, int buffer_samples,
                                           VoiceCaptureCallback callback, void* user) {
    if (!callback) {
        SDL_SetError("voice audio: no callback");
        return nullptr;
    }
    return Open(1, rate_hz, buffer_samples, nullptr, callback, user);
}

void voice_audio_close(VoiceAudioDevice* device) {
    if (!device) return;
    // Closing waits for a running callback to end, so the record can be freed after it.
    SDL_CloseAudioDevice(device->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::free(device);
}

int voice_audio_capture_devices() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    const int count = SDL_GetNumAudioDevices(1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count;
}

// The outputs are optional and are written only when the event matches; a controller button
// reports no repeat.
int voice_push_to_talk_event(const SDL_Event* event, int* down, int* repeat) {
    if (!event) return 0;
    int is_down, is_repeat = 0;
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event->key.keysym.scancode != SDL_SCANCODE_GRAVE) return 0;
        is_down = event->type == SDL_KEYDOWN;
        is_repeat = event->key.repeat != 0;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (event->cbutton.button != SDL_CONTROLLER_BUTTON_MISC1) return 0;
        is_down = event->type == SDL_CONTROLLERBUTTONDOWN;
        break;
    default:
        return 0;
    }
    if (down) *down = is_down;
    if (repeat) *repeat = is_repeat;
    return 1;
}
