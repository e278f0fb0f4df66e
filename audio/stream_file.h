// Stream files ("*.str"): one music score cut into raw PCM packets with the tables that chain
// them, and a directory of named sub-files stored in chunks (optionally LZO1X-packed, each chunk
// kept in several copies along the file). This module loads and checks a file; the Streamer
// (audio/streamer.h) plays it and serves its sub-files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
// Over a minute and a half of 44.1 kHz 16-bit stereo: a larger ring is damage, and clearing a
// ring of gigabytes would hold the game up for as long.
constexpr uint32_t STREAM_MAX_RING_BYTES = 16u << 20;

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
