#include "platform/audio_device.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct AudioDevice {
    SDL_AudioDeviceID id;
    int rate_hz;
    AudioDeviceCallback callback;
    void* user;
};

namespace {

bool s_process_ending = false;
// Devices left to the process's end; kept here so that they stay reachable.
std::vector<AudioDevice*> s_left_running;

void SDLCALL Trampoline(void* user, Uint8* buffer, int bytes) {
    auto* device = static_cast<AudioDevice*>(user);
    device->callback(device->user, buffer, bytes);
}

} // namespace

AudioDevice* audio_device_open(const AudioDeviceSpec& spec, AudioDeviceCallback callback,
                               void* user) {
    if (!callback || spec.rate_hz <= 0 || spec.channels <= 0 || spec.frames <= 0 ||
        spec.frames > 0xFFFF || spec.channels > 255) {
        SDL_SetError("audio device: unusable format or no callback");
        return nullptr;
    }
    auto* device = static_cast<AudioDevice*>(std::calloc(1, sizeof(AudioDevice)));
    if (!device) {
        SDL_SetError("audio device: out of memory");
        return nullptr;
    }
    device->callback = callback;
    device->user = user;
    // Each device holds its own reference on SDL's audio, released in audio_device_close.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::free(device);
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = spec.rate_hz;
    want.format = spec.format == AudioSampleFormat::f32 ? AUDIO_F32SYS : AUDIO_S16LSB;
    want.channels = Uint8(spec.channels);
    want.samples = Uint16(spec.frames);
    want.callback = Trampoline;
    want.userdata = device;
    SDL_AudioSpec have{};
    const int changes = spec.allow_rate_change ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (spec.disk_file && spec.disk_file[0] && driver && std::strcmp(driver, "disk") == 0) {
        // The disk driver reads the variable as the device opens; opens are serialised by the
        // audio start-up lock, so no other open sees the swap.
        const char* before = SDL_getenv("SDL_DISKAUDIOFILE");
        const std::string kept = before ? before : "";
        SDL_setenv("SDL_DISKAUDIOFILE", spec.disk_file, 1);
        device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
        if (before)
            SDL_setenv("SDL_DISKAUDIOFILE", kept.c_str(), 1);
        else
            unsetenv("SDL_DISKAUDIOFILE");
    } else {
        device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    }
    device->rate_hz = spec.allow_rate_change && have.freq > 0 ? have.freq : spec.rate_hz;
    if (device->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::free(device);
        return nullptr;
    }
    return device;
}

void audio_device_pause(AudioDevice* device, int paused) {
    if (device) SDL_PauseAudioDevice(device->id, paused ? 1 : 0);
}

int audio_device_rate_hz(const AudioDevice* device) {
    return device ? device->rate_hz : 0;
}

void audio_device_close(AudioDevice* device) {
    if (!device) return;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (s_process_ending && driver && std::strcmp(driver, "dummy") == 0) {
        // Nothing is heard, and SDL's close would wait out a buffer and then a drain of two
        // more. The pause waits for a running callback and keeps the next from starting.
        SDL_PauseAudioDevice(device->id, 1);
        s_left_running.push_back(device);
        return;
    }
    SDL_CloseAudioDevice(device->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::free(device);
}

uint32_t audio_device_ticks_ms() {
    return SDL_GetTicks();
}

void audio_device_set_process_ending(int ending) {
    s_process_ending = ending != 0;
}

int audio_device_left_running() {
    return int(s_left_running.size());
}

void audio_device_close_left_running() {
    std::vector<AudioDevice*> left;
    left.swap(s_left_running);
    for (AudioDevice* device : left) {
        SDL_CloseAudioDevice(device->id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::free(device);
    }
}
