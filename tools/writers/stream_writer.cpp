/*
 * Packs named sub-files and PCM packets into one STRM file. write_stream_file first cuts the
 * sub-files into chunks, compressed with LZO on request, and sorts them; then it appends data and
 * tables in turn, noting where each begins, and patches the chunk offsets and the header in last.
 * The tables refer to one another by running index, so the loops over packets, sub-files and
 * chunks must all keep the same order.
 */
#include "tools/writers/stream_writer.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// stored holds the bytes as they go into the file. start and end give the chunk's place in the
// uncompressed sub-file, end being one past the last byte.
struct Chunk {
    Bytes stored;
    bool packed = false;
    uint32_t start = 0, end = 0;
};

struct SubFile {
    uint32_t hash = 0;
    uint32_t size = 0;
    std::vector<Chunk> chunks;
};

// Overwrites four bytes in place, so the buffer must already reach at + 4.
void PatchLe32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

// Folding to upper case makes names that differ only in case hash alike. For "AB" h starts as 65
// << 8 = 16640, and B adds 66 * (16640 >> 4) + 0 = 68640, which gives 85280. Longer names wrap at
// 32 bits.
uint32_t stream_writer_name_hash(const std::string& name) {
    if (name.empty()) return 0;
    // The inner cast matters, because toupper is not defined for a negative char.
    auto fold = [](char c) { return uint32_t(uint8_t(std::toupper(uint8_t(c)))); };
    uint32_t h = fold(name[0]) << 8;
    for (size_t k = 1; k < name.size(); ++k)
        h += fold(name[k]) * (h >> 4) + uint32_t(k - 1);
    return h;
}

Bytes stream_writer_pack(const uint8_t* data, size_t size) {
    // The library must be initialised before it compresses; the static does this once, on the
    // first call.
    static const int ready = lzo_init();
    (void)ready;
    // LZO1X's worst case grows the input by size / 16 + 64 + 3 bytes.
    Bytes out(size + size / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packed = 0;
    lzo1x_1_compress(data, size, out.data(), &packed, work.data());
    // The buffer was sized for the worst case; packed now holds the real length.
    out.resize(packed);
    return out;
}

Bytes write_stream_file(const StreamWriterSpec& spec, StreamWriterLayout* layout) {
    // Sub-files cut into chunks, sorted by hash as the reader's binary search needs.
    std::vector<SubFile> subfiles;
    uint32_t buffer_bytes = 0;
    for (const StreamWriterSubFile& in : spec.subfiles) {
        SubFile s;
        s.hash = stream_writer_name_hash(in.name);
        s.size = uint32_t(in.data.size());
        // A chunk size of 0 is taken as 1, or the loop below would never move on. Ten bytes in
        // steps of 4 give 0..4, 4..8 and 8..10; an empty sub-file gets no chunks.
        const uint32_t step = std::max<uint32_t>(1, in.chunk_bytes);
        for (uint32_t at = 0; at < s.size; at += step) {
            Chunk c;
            c.start = at;
            c.end = std::min(s.size, at + step);
            const uint8_t* bytes = in.data.data() + at;
            const size_t n = c.end - c.start;
            if (in.packed) c.stored = stream_writer_pack(bytes, n);
            // A chunk that LZO does not make smaller is stored as it is, so packed and plain
            // chunks can stand side by side in one sub-file.
            if (in.packed && c.stored.size() < n) {
                c.packed = true;
            } else {
                c.stored.assign(bytes, bytes + n);
            }
            // Stored bytes never outnumber the chunk's own, so this ends up as the size of the
            // largest uncompressed chunk.
            buffer_bytes = std::max({buffer_bytes, uint32_t(c.stored.size()), uint32_t(n)});
            s.chunks.push_back(std::move(c));
        }
        subfiles.push_back(std::move(s));
    }
    // Must come before chunks are numbered and written. Sub-files with equal hashes keep the order
    // of the spec.
    std::stable_sort(subfiles.begin(), subfiles.end(),
                     [](const SubFile& a, const SubFile& b) { return a.hash < b.hash; });

    uint32_t chunk_count = 0, key_count = 0, branch_count = 0;
    for (const SubFile& s : subfiles)
        chunk_count += uint32_t(s.chunks.size());
    size_t largest_packet = 0;
    for (const StreamWriterPacket& p : spec.packets) {
        key_count += uint32_t(p.keys.size());
        branch_count += uint32_t(p.branches.size());
        largest_packet = std::max(largest_packet, p.pcm.size());
    }
    const uint32_t copies = std::max<uint32_t>(1, spec.copies);

    // Layout: header, the first copy of every chunk, the PCM, the tables, the other copies.
    Bytes out(104, 0);
    std::memcpy(out.data(), "STRM", 4);
    // One list for each chunk, numbered across all sub-files in sorted order, with the file offset
    // of each of its copies.
    std::vector<std::vector<uint32_t>> copy_offsets(chunk_count);
    // Appends one full set of chunks and notes the offsets. It runs once for each copy, so the
    // k-th call fills entry k of every list.
    auto put_copies = [&] {
        uint32_t index = 0;
        for (const SubFile& s : subfiles)
            for (const Chunk& c : s.chunks) {
                copy_offsets[index++].push_back(uint32_t(out.size()));
                put_bytes(out, c.stored.data(), c.stored.size());
            }
    };
    put_copies();
    std::vector<uint32_t> packet_start;
    for (const StreamWriterPacket& p : spec.packets) {
        packet_start.push_back(uint32_t(out.size()));
        put_bytes(out, p.pcm.data(), p.pcm.size());
    }

    StreamWriterLayout where;
    where.chunk_buffer_bytes = buffer_bytes;
    where.packet_table = uint32_t(out.size());
    // Running sums: when the first packet has 2 keys, the second packet's keys begin at index 2.
    // This holds only because the key and branch tables below are written packet by packet in the
    // same order.
    uint32_t first_key = 0, first_branch = 0;
    for (size_t i = 0; i < spec.packets.size(); ++i) {
        const StreamWriterPacket& p = spec.packets[i];
        put_le32(out, packet_start[i]);
        // The end is one past the last byte, so an empty packet has equal start and end.
        put_le32(out, packet_start[i] + uint32_t(p.pcm.size()));
        put_le32(out, uint32_t(p.branches.size()));
        put_le32(out, first_branch);
        put_le32(out, uint32_t(p.keys.size()));
        put_le32(out, first_key);
        first_branch += uint32_t(p.branches.size());
        first_key += uint32_t(p.keys.size());
    }
    where.key_table = uint32_t(out.size());
    for (const StreamWriterPacket& p : spec.packets)
        for (const StreamWriterKey& k : p.keys) {
            // Key and branch records take 5 bytes each, with no padding after the first byte.
            put_u8(out, k.value);
            put_le32(out, k.target);
        }
    where.branch_table = uint32_t(out.size());
    for (const StreamWriterPacket& p : spec.packets)
        for (const StreamWriterBranch& b : p.branches) {
            put_u8(out, b.character);
            put_le32(out, b.target);
        }
    where.subfile_table = uint32_t(out.size());
    uint32_t first_chunk = 0;
    for (const SubFile& s : subfiles) {
        put_le32(out, s.hash);
        put_le32(out, s.size);
        put_le32(out, uint32_t(s.chunks.size()));
        put_le32(out, first_chunk);
        first_chunk += uint32_t(s.chunks.size());
    }
    where.chunk_table = uint32_t(out.size());
    uint32_t first_copy = 0;
    for (const SubFile& s : subfiles)
        for (const Chunk& c : s.chunks) {
            const int32_t stored = int32_t(c.stored.size());
            // The sign tells the form: a chunk packed into 300 bytes is entered as -300, a plain
            // one of 300 as 300.
            put_le32(out, uint32_t(c.packed ? -stored : stored));
            put_le32(out, c.start);
            put_le32(out, c.end);
            put_le32(out, copies);
            // Each chunk owns a block of entries in the copy table: with 3 copies the blocks start
            // at 0, 3 and 6.
            put_le32(out, first_copy);
            first_copy += copies;
        }
    where.copy_table = uint32_t(out.size());
    // The table is reserved as zeros, because the other copies come after it and their offsets are
    // not known yet.
    const size_t copy_records = out.size();
    out.resize(out.size() + size_t(chunk_count) * copies * 4, 0);
    // Starts at 1, as the first copy already stands before the PCM.
    for (uint32_t k = 1; k < copies; ++k)
        put_copies();
    // Entries go chunk by chunk, then copy by copy: with 3 copies, chunk 2's copy 1 is entry 2 * 3
    // + 1 = 7, at byte 28 of the table.
    for (uint32_t i = 0; i < chunk_count; ++i)
        for (uint32_t k = 0; k < copies; ++k)
            PatchLe32(out, copy_records + (size_t(i) * copies + k) * 4, copy_offsets[i][k]);

    // The header can be filled only now that the table positions are known. Its bytes from 72 to
    // 103 stay zero.
    PatchLe32(out, 4, 1);
    out[8] = spec.channels;
    out[9] = spec.bits;
    out[10] = uint8_t(spec.rate_hz);
    out[11] = uint8_t(spec.rate_hz >> 8);
    // A size of 0 in the spec asks for a default of twice the largest packet, but at least 4096: a
    // largest packet of 1000 bytes gives 4096, one of 5000 gives 10000.
    const uint32_t ring = spec.ring_size_bytes
                              ? spec.ring_size_bytes
                              : uint32_t(std::max<size_t>(2 * largest_packet, 4096));
    PatchLe32(out, 12, ring);
    PatchLe32(out, 16, spec.option_256);
    PatchLe32(out, 20, where.packet_table);
    PatchLe32(out, 24, uint32_t(spec.packets.size()));
    PatchLe32(out, 28, where.key_table);
    PatchLe32(out, 32, key_count);
    PatchLe32(out, 36, where.branch_table);
    PatchLe32(out, 40, branch_count);
    PatchLe32(out, 44, buffer_bytes);
    PatchLe32(out, 48, where.subfile_table);
    PatchLe32(out, 52, uint32_t(subfiles.size()));
    PatchLe32(out, 56, where.chunk_table);
    PatchLe32(out, 60, chunk_count);
    PatchLe32(out, 64, where.copy_table);
    PatchLe32(out, 68, chunk_count * copies);
    if (layout) *layout = where;
    return out;
}
