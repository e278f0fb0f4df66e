/*
 * Collects entries in a PacketWriter and lays them out as one container. The add functions append
 * in call order, and that order is kept for both the descriptors and the data. packet_build then
 * works out the offsets and writes the result, leaving the collected entries unchanged.
 */
#include "tools/writers/packet_writer.h"

void packet_add_stored(PacketWriter& packet, const Bytes& data, uint8_t kind) {
    // Kind 1 promises an unpacked size and LZW data, which plain bytes lack, so it becomes 0.
    if (kind == PACKET_WRITER_KIND_LZW) kind = PACKET_WRITER_KIND_STORED;
    packet.entries.push_back(PacketWriterEntry{kind, data});
}

Bytes packet_lzw_entry_bytes(const Bytes& data, const LzwEncodeOptions& options) {
    Bytes stored;
    put_le32(stored, uint32_t(data.size()));
    Bytes packed = lzw_encode(data, options);
    stored.insert(stored.end(), packed.begin(), packed.end());
    return stored;
}

void packet_add_lzw(PacketWriter& packet, const Bytes& data, const LzwEncodeOptions& options) {
    packet.entries.push_back(
        PacketWriterEntry{PACKET_WRITER_KIND_LZW, packet_lzw_entry_bytes(data, options)});
}

void packet_add_raw(PacketWriter& packet, uint8_t kind, const Bytes& stored) {
    packet.entries.push_back(PacketWriterEntry{kind, stored});
}

// Checks all offsets before writing, so on failure `out` keeps what it held.
bool packet_build(const PacketWriter& packet, Bytes* out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (packet.entries.empty()) return fail("a container needs at least one entry");
    // Data starts after the size word and the descriptors: two entries of 10 and 5 bytes start at
    // 12 and 22, and the declared size is 27.
    uint64_t offset = 4 + 4 * uint64_t(packet.entries.size());
    std::vector<uint32_t> starts;
    for (const PacketWriterEntry& entry : packet.entries) {
        if (offset > PACKET_WRITER_MAX_OFFSET) return fail("an entry starts past 24-bit offsets");
        starts.push_back(uint32_t(offset));
        offset += entry.stored.size();
    }
    if (offset > PACKET_WRITER_MAX_OFFSET) return fail("the container ends past 24-bit offsets");

    Bytes bytes;
    bytes.reserve(size_t(offset));
    put_le32(bytes, uint32_t(offset));
    for (size_t i = 0; i < packet.entries.size(); ++i)
        put_le32(bytes, starts[i] | (uint32_t(packet.entries[i].kind) << 24));
    for (const PacketWriterEntry& entry : packet.entries)
        bytes.insert(bytes.end(), entry.stored.begin(), entry.stored.end());
    *out = std::move(bytes);
    return true;
}
