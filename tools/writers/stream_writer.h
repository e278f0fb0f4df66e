// Writes stream files: the header, raw PCM packets with their branch and key tables, and named
// sub-files cut into chunks (LZO1X-packed where that is smaller) kept in several copies.
#pragma once

#include "tools/writers/writer_io.h"

#include <string>
#include <vector>

struct StreamWriterBranch {
    uint8_t character = 0; // trigger 0..63, '@' end, 'A' return
    uint32_t target = 0;
};

struct StreamWriterKey {
    uint8_t value = 0;
    uint32_t target = 0;
};

struct StreamWriterPacket {
    Bytes pcm;
    std::vector<StreamWriterBranch> branches;
    std::vector<StreamWriterKey> keys;
};

struct StreamWriterSubFile {
    std::string name;
    Bytes data;
    uint32_t chunk_bytes = 4096; // decoded bytes per chunk
    bool packed = true;          // try LZO1X on each chunk
};

struct StreamWriterSpec {
    uint8_t channels = 2;
    uint8_t bits = 16;
    uint16_t rate_hz = 22050;
    uint32_t ring_size_bytes = 0; // 0: twice the largest packet
    uint32_t option_256 = 0;
    std::vector<StreamWriterPacket> packets;
    std::vector<StreamWriterSubFile> subfiles;
    uint32_t copies = 2; // of every chunk, spread along the file
};

// Where the writer put things, for tests that damage a file on purpose.
struct StreamWriterLayout {
    uint32_t packet_table = 0, key_table = 0, branch_table = 0;
    uint32_t subfile_table = 0, chunk_table = 0, copy_table = 0;
    uint32_t chunk_buffer_bytes = 0;
};

Bytes write_stream_file(const StreamWriterSpec& spec, StreamWriterLayout* layout = nullptr);
// The hash the reader looks sub-file names up by ("abc" and "ABC" give 442391).
uint32_t stream_writer_name_hash(const std::string& name);
// LZO1X-1 packing of one block.
Bytes stream_writer_pack(const uint8_t* data, size_t size);
