// A thin layer over SDL's audio devices for the services that play sound. Every device opened
// here starts SDL's audio for itself and stops it again when it closes, so one device's close
// never takes another device down with it.
#pragma once

#include <cstdint>

struct AudioDevice; // an open output device

enum class AudioSampleFormat {
    s16_little_endian, // signed 16-bit, little-endian
    f32,               // 32-bit float, native order
    u8,                // unsigned 8-bit
    s32_little_endian, // signed 32-bit, little-endian
};

int audio_sample_bytes(AudioSampleFormat format);

struct AudioDeviceSpec {
    int rate_hz = 22050;
    int channels = 2;
    int frames = 1470; // frames per callback buffer
    AudioSampleFormat format = AudioSampleFormat::s16_little_endian;
    int allow_rate_change = 0; // take the device's own rate when it differs (audio_device_rate_hz)
    // Under SDL's "disk" driver, the file this device writes in place of SDL_DISKAUDIOFILE, so
    // that two devices of one test run do not write one file. Null: SDL's choice.
    const char* disk_file = nullptr;
};

// Called on SDL's audio thread with a buffer of `bytes` to fill completely.
using AudioDeviceCallback = void (*)(void* user, uint8_t* buffer, int bytes);

// Opens the default output device with this format (no changes allowed but the rate, when the
// spec allows it), paused. Null on failure, with SDL's error text left for sdl_error_text().
AudioDevice* audio_device_open(const AudioDeviceSpec& spec, AudioDeviceCallback callback,
                               void* user);
void audio_device_pause(AudioDevice* device, int paused);
// The rate the device runs at: the one asked for, or the device's own where a change was allowed.
int audio_device_rate_hz(const AudioDevice* device);

// A device without a callback that plays what is queued on it and silence when the queue is
// empty; opened paused, with exactly this format (its disk file as above).
AudioDevice* audio_device_open_queued(const AudioDeviceSpec& spec);
int audio_device_queue(AudioDevice* device, const void* bytes, uint32_t size_bytes); // 1: queued
void audio_device_clear_queue(AudioDevice* device);
uint32_t audio_device_queued_bytes(AudioDevice* device); // 0 for null

// A whole WAV file read through SDL's loader: its format and samples. The file opens through
// OpenFileForReading (at most `limit_bytes`). 0 with SDL's error text set when it does not
// load or its sample format is none of the above.
struct AudioWav {
    AudioDeviceSpec spec;
    uint8_t* samples = nullptr; // free with audio_wav_free
    uint32_t size_bytes = 0;
};
int audio_wav_load(const char* path, uint32_t limit_bytes, AudioWav* wav);
void audio_wav_free(AudioWav* wav);
// Stops and closes the device and its share of SDL's audio; a null device is ignored. While
// the process is ending, a device on SDL's "dummy" driver (which plays to nothing) is only
// stopped: its callback never runs again, and SDL's thread is left to the exit.
void audio_device_close(AudioDevice* device);

// The program's last teardown sets this before it stops the audio.
void audio_device_set_process_ending(int ending);
// How many devices a close left running; SDL_Quit would wait for each of them.
int audio_device_left_running();
// Closes the devices left running, for a program that goes on (tests).
void audio_device_close_left_running();

// SDL's milliseconds since its start, for the devices' log lines.
uint32_t audio_device_ticks_ms();
