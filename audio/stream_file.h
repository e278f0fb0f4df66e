// Stream files ("*.str"): one music score cut into raw PCM packets with the tables that chain
// them, and a directory of named sub-files stored in chunks (optionally LZO1X-packed, each chunk
// kept in several copies along the file). This module loads and checks a file, and runs the
// Streamer's file layer: open and close, and the sub-file handles whose reads the Streamer
// thread serves from the nearest copy of each chunk.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

// The file's own layout: all integers little-endian, records unaligned.
constexpr size_t STREAM_HEADER_BYTES = 104;
constexpr size_t STREAM_PACKET_BYTES = 24;
constexpr size_t STREAM_KEY_BYTES = 5;
constexpr size_t STREAM_BRANCH_BYTES = 5;
constexpr size_t STREAM_SUBFILE_BYTES = 16;
constexpr size_t STREAM_CHUNK_BYTES = 20;
constexpr size_t STREAM_COPY_BYTES = 4;
constexpr uint32_t STREAM_VERSION = 1;
// No chunk of a music file comes near this; a larger chunk buffer size is damage.
constexpr uint32_t STREAM_MAX_CHUNK_BUFFER_BYTES = 64u << 20;

struct StreamHeader {
    uint32_t version = 0;
    uint8_t channels = 0; // 1 or 2
    uint8_t bits = 0;     // 8 (signed) or 16
    uint16_t rate_hz = 0;
    uint32_t ring_size_bytes = 0; // the DSP stream's ring
    uint32_t option_256 = 0;      // handed to the sound library, which ignores it
    uint32_t packet_offset = 0, packet_count = 0;
    uint32_t key_offset = 0, key_count = 0;
    uint32_t branch_offset = 0, branch_count = 0;
    uint32_t chunk_buffer_bytes = 0; // the largest stored or decoded chunk
    uint32_t subfile_offset = 0, subfile_count = 0;
    uint32_t chunk_offset = 0, chunk_count = 0;
    uint32_t copy_offset = 0, copy_count = 0;
};

struct StreamPacket {
    uint32_t start = 0; // file offset of the first audio byte
    uint32_t end = 0;   // file offset after the last
    uint32_t branch_count = 0, first_branch = 0;
    uint32_t key_count = 0, first_key = 0;
};

// A trigger character 0..63, '@' end of music or 'A' return, and the packet it leads to.
struct StreamBranch {
    uint8_t character = 0;
    uint32_t target = 0;
};

// Chosen by the intensity 0..100 nearest to `value`.
struct StreamKey {
    uint8_t value = 0;
    uint32_t target = 0;
};

struct StreamSubFile {
    uint32_t hash = 0; // the table is sorted by it
    uint32_t size = 0;
    uint32_t chunk_count = 0, first_chunk = 0;
};

struct StreamChunk {
    int32_t stored_size = 0; // negative: LZO1X-packed, its negation bytes stored
    uint32_t start = 0;      // sub-file positions: decoded size = end - start
    uint32_t end = 0;
    uint32_t copy_count = 0, first_copy = 0;
};

// One loaded and checked stream file: the open file and its tables, owned until freed.
struct StreamFile {
    std::FILE* file = nullptr;
    uint32_t length_bytes = 0;
    StreamHeader header;
    StreamPacket* packets = nullptr;
    StreamKey* keys = nullptr;
    StreamBranch* branches = nullptr;
    StreamSubFile* subfiles = nullptr;
    StreamChunk* chunks = nullptr;
    uint32_t* copies = nullptr; // file offsets of the chunk copies, ascending per chunk
};

// Opens and checks the stream file at `path`. On a refusal (unreadable, not a stream file, a
// table or record that does not fit the file or the others) it prints a warning naming the file
// and what is wrong and returns -1 with `out` left empty; 0 otherwise.
int stream_file_load(const char* path, StreamFile* out);
void stream_file_free(StreamFile* file);
// Copies packet `index`'s PCM into `destination` (at least its length); its length, or -1.
long stream_file_read_packet(const StreamFile* file, uint32_t index, void* destination,
                             size_t capacity_bytes);

// The sub-file name hash: letter case folded, 32-bit unsigned. "abc" gives 442391.
uint32_t stream_name_hash(const char* name);

// LZO1X safe decoding of one chunk into at most `capacity_bytes`. The liblzo2 result (0 success)
// and the bytes produced.
int stream_unpack_chunk(const void* stored, uint32_t stored_size, void* decoded,
                        uint32_t capacity_bytes, uint32_t* produced_bytes);

// The Streamer's small file functions. Names are used as given (never resolved); names longer
// than 4095 bytes fail. Mode bits: 1 read, 2 write.
std::FILE* stream_fopen(const char* name, int mode);
void stream_fclose(std::FILE* file);
int stream_fseek(std::FILE* file, uint32_t position); // from the start; 0 when done
uint32_t stream_ftell(std::FILE* file);
size_t stream_fread(std::FILE* file, void* destination, size_t length);
size_t stream_fwrite(std::FILE* file, const void* source, size_t length);
uint32_t stream_flength(std::FILE* file); // keeps the position
// Its memory: failure is fatal.
void* stream_malloc(size_t size_bytes);
void stream_mfree(void* block);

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

// The Streamer's state of the open file.
extern StreamFile Streamer_file;
extern uint8_t* Streamer_stored_buffer;  // a chunk as stored
extern uint8_t* Streamer_decoded_buffer; // the decoded chunk
extern int32_t Streamer_decoded_chunk;   // its index; -1 none
extern uint32_t Streamer_bytes_per_second;
extern uint32_t Streamer_current_packet;
extern uint32_t Streamer_return_depth;
extern uint32_t Streamer_service_counter;
extern uint16_t Streamer_volume;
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
