#include "platform/demo_audio.h"

#include <SDL.h>

#include <cstdlib>

struct DemoAudioDevice {
    SDL_AudioDeviceID id = 0;
    DemoAudioMix mix = nullptr;
    int took_subsystem = 0;
};

namespace {

void SDLCALL Fill(void* user, Uint8* buffer, int bytes) {
    auto* device = static_cast<DemoAudioDevice*>(user);
    const int frames = bytes / int(2 * sizeof(float));
    device->mix(reinterpret_cast<float*>(buffer), frames);
}

} // namespace

DemoAudioDevice* demo_audio_open(DemoAudioMix mix) {
    if (!mix) {
        SDL_SetError("No NBL audio mixer");
        return nullptr;
    }
    auto* device = static_cast<DemoAudioDevice*>(std::calloc(1, sizeof(DemoAudioDevice)));
    if (!device) {
        SDL_OutOfMemory();
        return nullptr;
    }
    device->mix = mix;
    // SDL counts the subsystem's users: taking a reference of our own keeps the device alive when
    // another user of SDL's audio quits it first.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::free(device);
        return nullptr;
    }
    device->took_subsystem = 1;
    SDL_AudioSpec want{};
    want.freq = DEMO_AUDIO_RATE_HZ;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = DEMO_AUDIO_FRAMES;
    want.callback = Fill;
    want.userdata = device;
    SDL_AudioSpec have{};
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::free(device);
        return nullptr;
    }
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

void demo_audio_close(DemoAudioDevice* device) {
    if (!device) return;
    SDL_CloseAudioDevice(device->id);
    if (device->took_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::free(device);
}

void demo_audio_pause(DemoAudioDevice* device, int paused) {
    if (device) SDL_PauseAudioDevice(device->id, paused ? 1 : 0);
}

void demo_audio_lock(DemoAudioDevice* device) {
    if (device) SDL_LockAudioDevice(device->id);
}

void demo_audio_unlock(DemoAudioDevice* device) {
    if (device) SDL_UnlockAudioDevice(device->id);
}

int demo_audio_took_subsystem(const DemoAudioDevice* device) {
    return device ? device->took_subsystem : 0;
}
