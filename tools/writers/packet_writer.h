// Writes the game's packet containers: word 0 the declared size, one descriptor per entry
// (24-bit start offset, 8-bit kind), then the entries. Entries are stored as given or packed
// with our LZW encoder (kind 1: the unpacked size, then the LZW data).
#pragma once

#include "tools/writers/lzw_encoder.h"
#include "tools/writers/writer_io.h"

#include <string>
#include <vector>

constexpr uint8_t PACKET_WRITER_KIND_STORED = 0;
constexpr uint8_t PACKET_WRITER_KIND_LZW = 1;
constexpr uint32_t PACKET_WRITER_MAX_OFFSET = 0xFFFFFF;

// One entry as it lies in the file: its kind and its stored bytes.
struct PacketWriterEntry {
    uint8_t kind = PACKET_WRITER_KIND_STORED;
    Bytes stored;
};

struct PacketWriter {
    std::vector<PacketWriterEntry> entries;
};

// Appends a stored entry (kind 0 unless given: every kind but 1 is stored).
void packet_add_stored(PacketWriter& packet, const Bytes& data,
                       uint8_t kind = PACKET_WRITER_KIND_STORED);
// Appends a kind-1 entry holding `data` packed with LZW.
void packet_add_lzw(PacketWriter& packet, const Bytes& data, const LzwEncodeOptions& options = {});
// Appends an entry with exactly these stored bytes and kind, for broken variants.
void packet_add_raw(PacketWriter& packet, uint8_t kind, const Bytes& stored);

// The container's bytes. False (with the reason) when it has no entries or an offset would not
// fit in 24 bits.
bool packet_build(const PacketWriter& packet, Bytes* out, std::string* error = nullptr);

// The stored bytes of a kind-1 entry for `data`.
Bytes packet_lzw_entry_bytes(const Bytes& data, const LzwEncodeOptions& options = {});
