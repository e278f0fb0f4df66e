// The Streamer: its file layer (the open stream file with its chunk buffers, and the sub-file
// handles whose reads the Streamer thread serves from the nearest copy of each chunk) and its
// playback thread, which feeds the file's packets into DSP stream 0 and branches between them
// by the trigger, the intensity and the return stack.
#pragma once

#include "audio/stream_file.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// The Streamer's flags word, shared with its playback thread.
constexpr uint32_t STREAMER_STARTED = 0x1;
constexpr uint32_t STREAMER_FILE_OPEN = 0x2;
constexpr uint32_t STREAMER_PLAYING = 0x4;
constexpr uint32_t STREAMER_PAUSED = 0x8;
constexpr uint32_t STREAMER_THREAD_RUNNING = 0x10;
constexpr uint32_t STREAMER_DSP_STARTED = 0x20;
constexpr uint32_t STREAMER_PAUSE_HALTED = 0x40;
constexpr uint32_t STREAMER_HAS_AUDIO = 0x80;
constexpr uint32_t STREAMER_DEV_MODE = 0x100;
constexpr uint32_t STREAMER_QUIT = 0x200;
constexpr uint32_t STREAMER_REWIND = 0x400;
constexpr uint32_t STREAMER_END = 0x800;
// Both threads set and clear bits: fetch_or and fetch_and, never a plain store of a copy.
extern std::atomic<uint32_t> Streamer_flags;

// A sub-file handle.
constexpr uint32_t STREAM_HANDLE_OPEN = 0x1;
constexpr uint32_t STREAM_HANDLE_PENDING = 0x2;
struct Win32Handle;
struct StreamHandle {
    uint32_t flags = 0;
    const StreamSubFile* entry = nullptr; // packed mode
    std::FILE* file = nullptr;            // the loose file (dev_mode)
    uint32_t size = 0;
    uint8_t priority = 0;
    uint32_t last_served = 0; // service counter at its last service
    uint32_t position = 0;
    uint32_t remaining = 0; // of the pending read
    uint8_t* destination = nullptr;
    Win32Handle* event = nullptr; // signalled when the pending read completes
    StreamHandle* previous = nullptr;
    StreamHandle* next = nullptr;
};

// Where DSP stream 0 comes from: the DSP layer sets these once it runs. Unset, a file with
// audio opens without a stream (no music plays).
struct StreamerDspCalls {
    int (*alloc_stream)(uint32_t ring_size_bytes, uint32_t rate_hz, int bits, int channels);
    void (*free_stream)();
    void (*set_stream_volume)(uint16_t volume);
    int (*song_mutes_game_music)();
};
void Streamer_set_dsp_calls(const StreamerDspCalls* calls);
StreamerDspCalls Streamer_get_dsp_calls();

// The Streamer's state of the open file.
extern StreamFile Streamer_file;
extern uint8_t* Streamer_stored_buffer;  // a chunk as stored
extern uint8_t* Streamer_decoded_buffer; // the decoded chunk
extern int32_t Streamer_decoded_chunk;   // its index; -1 none
extern uint32_t Streamer_bytes_per_second;
// Written under the state mutex; read by the getters without it.
extern std::atomic<uint32_t> Streamer_current_packet;
extern uint32_t Streamer_return_depth;
extern std::atomic<uint32_t> Streamer_service_counter; // passes of the thread's loop
// Set by the game thread, read by the songs' decoder thread.
extern std::atomic<uint16_t> Streamer_volume;
extern StreamHandle* Streamer_open_handles;
extern StreamHandle* Streamer_pending_handles;
extern std::mutex Streamer_handle_mutex;
extern std::mutex Streamer_state_mutex;
extern Win32Handle* Streamer_event; // wakes the thread; made by the Streamer's start

int Streamer_open(const char* path); // 0, or -1 with a warning (no music)
void Streamer_close();
uint32_t Streamer_set_dev_mode(int on); // the flags
const StreamSubFile* find_file(uint32_t hash);
StreamHandle* open_file(const char* name, uint8_t priority);
// A handle on one record of the open file's table.
StreamHandle* open_file_entry(const StreamSubFile* entry, uint8_t priority);
uint32_t Streamer_read(StreamHandle* handle, void* destination, uint32_t length); // queued
uint32_t Streamer_seek(StreamHandle* handle, uint32_t position);                  // the size
uint32_t Streamer_tell(StreamHandle* handle);
uint32_t Streamer_size(StreamHandle* handle);
int Streamer_read_pending(StreamHandle* handle);
void Streamer_close_file(StreamHandle* handle);
void Streamer_unpack(const uint8_t* stored, uint8_t* decoded, uint32_t decoded_size,
                     uint32_t stored_size);
// One service of a pending read, on the Streamer thread (under the state mutex).
void Streamer_serve_read(StreamHandle* handle);

// The playback thread and its requests.
constexpr uint8_t STREAMER_NO_TRIGGER = 255;
constexpr uint8_t STREAMER_END_BRANCH = '@';    // the music ends after this packet
constexpr uint8_t STREAMER_RETURN_BRANCH = 'A'; // back to the packet on top of the return stack
constexpr uint32_t STREAMER_RETURN_STACK = 32;  // entries, used as a ring
extern std::atomic<uint8_t> Streamer_trigger_character; // pending trigger; 255 none
extern std::atomic<uint8_t> Streamer_intensity_level;   // 0..100, compared with the keys
extern uint32_t Streamer_return_stack[STREAMER_RETURN_STACK];
extern std::mutex Streamer_thread_mutex; // held by the thread for its whole life
extern Win32Handle* Streamer_thread;

int Streamer_init(); // 0, or -1 with a warning
void Streamer_destroy();
void Streamer_play();
void Streamer_stop(); // back to packet 0
void Streamer_pause();
void Streamer_rewind(); // the ring starts again empty
void Streamer_set_position(uint32_t packet);
uint32_t Streamer_get_position();
// The character's low byte: 255 none; any other value above 127 gives 0; at most 64.
void Streamer_trigger(int character);
uint8_t Streamer_get_trigger();
void Streamer_set_intensity(int value); // value mod 256, at most 100
uint8_t Streamer_get_intensity();
void Streamer_jump(int character); // to the first branch of that character, at once
void Streamer_set_volume(uint16_t volume);
uint16_t Streamer_get_volume();
void Streamer_set_option(int option, uintptr_t value); // the DSP layer's option
uintptr_t streamer_thread(void* argument);

// The end of `packet`: the packet that plays next, by its branches (taking the pending trigger,
// pushing or popping the return stack, setting the end bit) or its keys. The thread calls it
// under the state mutex after feeding a packet of the open file.
uint32_t Streamer_next_packet(uint32_t packet);
