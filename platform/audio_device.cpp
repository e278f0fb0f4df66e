/*
 * Opens, feeds and closes SDL output devices behind the AudioDevice handle, and reads WAV files
 * into memory. Both open functions check the spec and go through OpenDevice; a callback device is
 * then filled through Trampoline on SDL's audio thread, a queued one by audio_device_queue. A
 * successful open holds one reference on SDL's audio until the device is really closed. Once the
 * process is marked as ending, audio_device_close may just pause a device and put it on
 * s_left_running, from which audio_device_close_left_running can still close it.
 */
#include "platform/audio_device.h"

#include "platform/paths.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Allocated with calloc and released with free, so its fields must stay plain data without
// constructors. SDL holds a pointer to it as the callback's userdata, so it must outlive the SDL
// device.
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

// The default covers s16_little_endian; audio_sample_bytes has the same default, and a new format
// needs a case in both.
SDL_AudioFormat SdlFormat(AudioSampleFormat format) {
    switch (format) {
    case AudioSampleFormat::f32:
        return AUDIO_F32SYS;
    case AudioSampleFormat::u8:
        return AUDIO_U8;
    case AudioSampleFormat::s32_little_endian:
        return AUDIO_S32LSB;
    default:
        return AUDIO_S16LSB;
    }
}

// The upper limits are those of SDL's fields: channels go into a Uint8 and frames into a Uint16.
// Without them 256 channels or 65536 frames would wrap to 0 in OpenDevice.
bool UsableSpec(const AudioDeviceSpec& spec) {
    return spec.rate_hz > 0 && spec.channels > 0 && spec.frames > 0 && spec.frames <= 0xFFFF &&
           spec.channels <= 255;
}

} // namespace

// Bytes of one sample of one channel. A buffer of 1470 stereo frames in 16 bits thus takes 1470 *
// 2 * 2 = 5880 bytes.
int audio_sample_bytes(AudioSampleFormat format) {
    switch (format) {
    case AudioSampleFormat::u8:
        return 1;
    case AudioSampleFormat::f32:
    case AudioSampleFormat::s32_little_endian:
        return 4;
    default:
        return 2;
    }
}

namespace {

// Opens one SDL device for `spec`, with the callback or (null) queued. Under SDL's disk driver a
// spec's own file stands in for SDL_DISKAUDIOFILE: the driver reads the variable as the device
// opens, and opens are serialised by the audio start-up lock, so no other open sees the swap.
AudioDevice* OpenDevice(const AudioDeviceSpec& spec, AudioDeviceCallback callback, void* user) {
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
    want.format = SdlFormat(spec.format);
    want.channels = Uint8(spec.channels);
    want.samples = Uint16(spec.frames);
    // Leaving want.callback null is what makes SDL open the device for queued audio.
    if (callback) {
        want.callback = Trampoline;
        want.userdata = device;
    }
    SDL_AudioSpec have{};
    // A queued device must keep the exact format, since its caller queues bytes already made for
    // that rate.
    const int changes = callback && spec.allow_rate_change ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0;
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool redirect =
        spec.disk_file && spec.disk_file[0] && driver && std::strcmp(driver, "disk") == 0;
    const char* before = redirect ? SDL_getenv("SDL_DISKAUDIOFILE") : nullptr;
    // Copied before the variable is overwritten, because the pointer from SDL_getenv may not
    // survive the change.
    const std::string kept = before ? before : "";
    if (redirect) SDL_setenv("SDL_DISKAUDIOFILE", spec.disk_file, 1);
    device->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, changes);
    if (redirect) {
        // A variable that was not set before is removed again, not left as an empty string.
        if (before)
            SDL_setenv("SDL_DISKAUDIOFILE", kept.c_str(), 1);
        else
            unsetenv("SDL_DISKAUDIOFILE");
    }
    // With a change allowed, a request for 22050 on a 48000 Hz device may give 48000, and the
    // callback must produce sound at that rate. Otherwise SDL converts and the requested rate
    // stands.
    device->rate_hz = changes && have.freq > 0 ? have.freq : spec.rate_hz;
    if (device->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::free(device);
        return nullptr;
    }
    return device;
}

} // namespace

AudioDevice* audio_device_open(const AudioDeviceSpec& spec, AudioDeviceCallback callback,
                               void* user) {
    if (!callback || !UsableSpec(spec)) {
        SDL_SetError("audio device: unusable format or no callback");
        return nullptr;
    }
    return OpenDevice(spec, callback, user);
}

AudioDevice* audio_device_open_queued(const AudioDeviceSpec& spec) {
    if (!UsableSpec(spec)) {
        SDL_SetError("audio device: unusable format");
        return nullptr;
    }
    return OpenDevice(spec, nullptr, nullptr);
}

int audio_device_queue(AudioDevice* device, const void* bytes, uint32_t size_bytes) {
    // Null bytes pass only with a size of 0.
    if (!device || (!bytes && size_bytes)) return 0;
    return SDL_QueueAudio(device->id, bytes, size_bytes) == 0 ? 1 : 0;
}

void audio_device_clear_queue(AudioDevice* device) {
    if (device) SDL_ClearQueuedAudio(device->id);
}

uint32_t audio_device_queued_bytes(AudioDevice* device) {
    return device ? SDL_GetQueuedAudioSize(device->id) : 0;
}

int audio_wav_load(const char* path, uint32_t limit_bytes, AudioWav* wav) {
    if (!wav) return 0;
    *wav = AudioWav{};
    if (!path || !*path) {
        SDL_SetError("no WAV file named");
        return 0;
    }
    // The file is read whole through OpenFileForReading and parsed from memory, so that the size
    // limit applies before SDL sees any of it.
    FILE* file = OpenFileForReading(path, limit_bytes);
    if (!file) {
        SDL_SetError("%s does not open for reading (or is over %u bytes)", path,
                     unsigned(limit_bytes));
        return 0;
    }
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        SDL_SetError("%s: read error", path);
        return 0;
    }
    // SDL reads straight from this memory without copying it, so bytes must live until the load
    // below is done.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return 0;
    SDL_AudioSpec spec{};
    Uint8* samples = nullptr;
    Uint32 size = 0;
    // The 1 makes SDL close rw itself, on failure too. The samples come back in a buffer of SDL's
    // own, which SDL_FreeWAV must release.
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &samples, &size)) return 0;
    AudioSampleFormat format;
    switch (spec.format) {
    case AUDIO_U8:
        format = AudioSampleFormat::u8;
        break;
    case AUDIO_S16LSB:
        format = AudioSampleFormat::s16_little_endian;
        break;
    case AUDIO_S32LSB:
        format = AudioSampleFormat::s32_little_endian;
        break;
    case AUDIO_F32SYS:
        format = AudioSampleFormat::f32;
        break;
    default:
        SDL_FreeWAV(samples);
        SDL_SetError("%s: sample format 0x%04x is not played", path, unsigned(spec.format));
        return 0;
    }
    // wav is filled only from here on, so each failure above leaves it empty and audio_wav_free
    // has nothing to do for it.
    wav->spec.rate_hz = spec.freq;
    wav->spec.channels = spec.channels;
    wav->spec.format = format;
    wav->samples = samples;
    wav->size_bytes = size;
    return 1;
}

void audio_wav_free(AudioWav* wav) {
    if (!wav) return;
    if (wav->samples) SDL_FreeWAV(wav->samples);
    *wav = AudioWav{};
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
        // The device keeps its memory and its reference on SDL's audio, because SDL's thread may
        // still use both.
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
    // The list is emptied before the closes, so the count is already 0 and a second call finds
    // nothing to close twice.
    left.swap(s_left_running);
    for (AudioDevice* device : left) {
        SDL_CloseAudioDevice(device->id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::free(device);
    }
}
