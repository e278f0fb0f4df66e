#include "platform/demo_audio.h"

#include "platform/clock_state.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr double kFramesPerMs = DEMO_AUDIO_RATE_HZ / 1000.0;
// A longer jump of the clock is not played out: a minute of mixing at once is past any use.
constexpr double kJumpLimitFrames = 60.0 * DEMO_AUDIO_RATE_HZ;
constexpr size_t kPlayerQueueFrames = DEMO_AUDIO_RATE_HZ;      // a second, then the oldest go
constexpr size_t kCaptureQueueFrames = 4 * DEMO_AUDIO_RATE_HZ; // then the game waits
// How long the device waits for the game, and the game for a capturing device, in real time:
// past these the one that waits gives up (silence, or a dropped frame) rather than hang.
constexpr auto kDeviceWait = std::chrono::seconds(2);
constexpr auto kGameWait = std::chrono::seconds(10);
constexpr uint64_t kNoFrame = ~uint64_t(0);

// The test clock's queue between the game thread and the device.
struct ClockedFeed {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<float> ring; // interleaved stereo frames
    size_t capacity = 0;     // frames
    size_t read = 0, count = 0;
    bool closing = false;
    uint64_t starved = 0; // frames of silence the device played while the game fed none
    uint64_t dropped = 0;
    // The game thread's alone.
    bool capture = false;
    int paused = 0;
    double mark_ms = 0, carry_frames = 0;
    uint64_t mixed = 0;
    uint64_t first_sound = kNoFrame;
    float scratch[2 * DEMO_AUDIO_FRAMES] = {};
};

} // namespace

struct DemoAudioDevice {
    SDL_AudioDeviceID id = 0;
    DemoAudioMix mix = nullptr;
    int took_subsystem = 0;
    ClockedFeed* feed = nullptr; // the test clock's; null live
};

namespace {

// The device's side on the test clock: the queue, waiting for the game while it is empty.
void PlayQueue(ClockedFeed& f, float* out, int frames) {
    std::unique_lock<std::mutex> hold(f.lock);
    const auto give_up = std::chrono::steady_clock::now() + kDeviceWait;
    size_t done = 0;
    const size_t wanted = size_t(frames);
    while (done < wanted) {
        if (f.count == 0) {
            if (f.closing) break;
            if (f.changed.wait_until(hold, give_up) == std::cv_status::timeout && f.count == 0) {
                f.starved += wanted - done;
                break;
            }
            continue;
        }
        const size_t n = std::min({f.count, wanted - done, f.capacity - f.read});
        std::memcpy(out + 2 * done, f.ring.data() + 2 * f.read, n * 2 * sizeof(float));
        f.read = (f.read + n) % f.capacity;
        f.count -= n;
        done += n;
        f.changed.notify_all(); // room for the game, or the end of a drain
    }
    std::memset(out + 2 * done, 0, (wanted - done) * 2 * sizeof(float));
}

void SDLCALL Fill(void* user, Uint8* buffer, int bytes) {
    auto* device = static_cast<DemoAudioDevice*>(user);
    const int frames = bytes / int(2 * sizeof(float));
    auto* out = reinterpret_cast<float*>(buffer);
    if (device->feed)
        PlayQueue(*device->feed, out, frames);
    else
        device->mix(out, frames);
}

// The game's side: `frames` mixed frames onto the queue. A capture waits for room; a player's
// device gives up its oldest frames.
void Queue(ClockedFeed& f, const float* frames, size_t n) {
    std::unique_lock<std::mutex> hold(f.lock);
    if (f.capture && f.count + n > f.capacity)
        f.changed.wait_for(hold, kGameWait, [&] { return f.count + n <= f.capacity; });
    if (f.count + n > f.capacity) {
        const size_t drop = f.count + n - f.capacity;
        f.read = (f.read + drop) % f.capacity;
        f.count -= drop;
        if (f.capture) f.dropped += drop;
    }
    for (size_t k = 0; k < n; ++k) {
        const size_t at = (f.read + f.count) % f.capacity;
        f.ring[2 * at] = frames[2 * k];
        f.ring[2 * at + 1] = frames[2 * k + 1];
        ++f.count;
    }
    hold.unlock();
    f.changed.notify_all();
}

// Before the close: a capture plays out what was queued.
void Drain(ClockedFeed& f) {
    std::unique_lock<std::mutex> hold(f.lock);
    if (f.capture) f.changed.wait_for(hold, kGameWait, [&] { return f.count == 0; });
    f.closing = true;
    hold.unlock();
    f.changed.notify_all();
}

// A capture says where the game's sound begins in it (the device may have written silence of
// its own before its first callback) and whether its timeline held.
void ReportCapture(const ClockedFeed& f) {
    if (!f.capture) return;
    if (f.first_sound == kNoFrame)
        std::fprintf(stderr, "demo audio: test clock: %llu frames played, none sounding\n",
                     static_cast<unsigned long long>(f.mixed));
    else
        std::fprintf(stderr,
                     "demo audio: test clock: %llu frames played, the first sounding %llu\n",
                     static_cast<unsigned long long>(f.mixed),
                     static_cast<unsigned long long>(f.first_sound));
    if (f.starved || f.dropped || f.count)
        std::fprintf(stderr,
                     "demo audio: test clock: the capture lost its timeline (%llu frames of "
                     "silence put in, %llu dropped, %llu not played)\n",
                     static_cast<unsigned long long>(f.starved),
                     static_cast<unsigned long long>(f.dropped),
                     static_cast<unsigned long long>(f.count));
}

ClockedFeed* NewFeed() {
    auto* f = new (std::nothrow) ClockedFeed;
    if (!f) return nullptr;
    const char* driver = SDL_GetCurrentAudioDriver();
    f->capture = driver && std::strcmp(driver, "disk") == 0;
    f->capacity = f->capture ? kCaptureQueueFrames : kPlayerQueueFrames;
    try {
        f->ring.assign(2 * f->capacity, 0.0f);
    } catch (const std::bad_alloc&) {
        delete f;
        return nullptr;
    }
    f->mark_ms = clock_now_fine_ms();
    return f;
}

} // namespace

DemoAudioDevice* demo_audio_open(DemoAudioMix mix) {
    if (!mix) {
        SDL_SetError("No NBL audio mixer");
        return nullptr;
    }
    auto* device = new (std::nothrow) DemoAudioDevice;
    if (!device) {
        SDL_OutOfMemory();
        return nullptr;
    }
    device->mix = mix;
    // SDL counts the subsystem's users: taking a reference of our own keeps the device alive when
    // another user of SDL's audio quits it first.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        delete device;
        return nullptr;
    }
    device->took_subsystem = 1;
    if (clock_is_virtual() && !(device->feed = NewFeed())) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete device;
        SDL_OutOfMemory();
        return nullptr;
    }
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
        delete device->feed;
        delete device;
        return nullptr;
    }
    SDL_PauseAudioDevice(device->id, 0);
    return device;
}

void demo_audio_close(DemoAudioDevice* device) {
    if (!device) return;
    // The device's callback may be waiting for the game: it must let go before SDL can stop it.
    if (device->feed) Drain(*device->feed);
    SDL_CloseAudioDevice(device->id);
    if (device->feed) ReportCapture(*device->feed);
    if (device->took_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete device->feed;
    delete device;
}

void demo_audio_pause(DemoAudioDevice* device, int paused) {
    if (!device) return;
    if (device->feed) {
        demo_audio_catch_up(device); // what played before the pause
        device->feed->paused = paused ? 1 : 0;
        return;
    }
    SDL_PauseAudioDevice(device->id, paused ? 1 : 0);
}

// On the test clock the mix runs on the game thread alone, and the device waits inside its
// callback (holding SDL's lock) for the game's frames: taking SDL's lock here would never end.
void demo_audio_lock(DemoAudioDevice* device) {
    if (device && !device->feed) SDL_LockAudioDevice(device->id);
}

void demo_audio_unlock(DemoAudioDevice* device) {
    if (device && !device->feed) SDL_UnlockAudioDevice(device->id);
}

int demo_audio_took_subsystem(const DemoAudioDevice* device) {
    return device ? device->took_subsystem : 0;
}

void demo_audio_catch_up(DemoAudioDevice* device) {
    if (!device || !device->feed) return;
    ClockedFeed& f = *device->feed;
    const double now = clock_now_fine_ms();
    double frames = (now - f.mark_ms) * kFramesPerMs + f.carry_frames;
    f.mark_ms = now;
    f.carry_frames = 0;
    if (f.paused) return;
    if (frames < 1) {
        f.carry_frames = frames;
        return;
    }
    frames = std::min(frames, kJumpLimitFrames);
    int64_t left = int64_t(frames);
    f.carry_frames = frames - double(left);
    while (left > 0) {
        const int n = int(std::min<int64_t>(left, DEMO_AUDIO_FRAMES));
        device->mix(f.scratch, n);
        if (f.first_sound == kNoFrame)
            for (int k = 0; k < 2 * n; ++k)
                if (f.scratch[k] != 0) {
                    f.first_sound = f.mixed + uint64_t(k / 2);
                    break;
                }
        Queue(f, f.scratch, size_t(n));
        f.mixed += uint64_t(n);
        left -= n;
    }
}

uint64_t demo_audio_output_frame(const DemoAudioDevice* device) {
    return device && device->feed ? device->feed->mixed : 0;
}
