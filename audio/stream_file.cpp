/*
 * Loads the header and tables of a STRM stream file into memory, refuses a file whose tables do
 * not hold together, and reads packets from it on demand. stream_file_load checks the magic and
 * version, LoadTables reads and decodes the tables, and CheckTables tests the offsets, indexes and
 * sizes that later reads rely on. After a successful load the file stays open, because packet
 * audio is still read from disk; stream_file_free closes it and frees the tables. The remaining
 * functions are small file and memory helpers, a name hash and an LZO unpacker for chunks.
 */
#include "audio/stream_file.h"

#include "audio/sound_message.h"
#include "platform/byte_order.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr const char* kModule = "Streamer\\streamer";
constexpr size_t kMaxNameBytes = 4095;

template <class T> T* AllocTable(uint32_t count) {
    // An empty table stays null; loops bounded by its count then never touch it.
    return count ? static_cast<T*>(stream_malloc(sizeof(T) * count)) : nullptr;
}

// Reads `count` records of `record_bytes` at `offset`, or false on a short read.
bool ReadTable(std::FILE* file, uint32_t offset, uint32_t count, size_t record_bytes,
               std::vector<uint8_t>* raw) {
    raw->assign(size_t(count) * record_bytes, 0);
    // An empty table succeeds without a seek, so its offset does not matter.
    if (raw->empty()) return true;
    return stream_fseek(file, offset) == 0 &&
           stream_fread(file, raw->data(), raw->size()) == raw->size();
}

// `first + count` within `total`, without wrapping.
bool RangeFits(uint32_t first, uint32_t count, uint32_t total) {
    // With first 0xFFFFFFFF and count 2, a 32-bit sum would wrap to 1 and seem to fit; the 64-bit
    // sum does not.
    return uint64_t(first) + count <= total;
}

// Whether packets of no audio can follow one another round a loop: the player would feed them
// for ever without filling its ring. Every way on from a packet counts: its trigger branches,
// its keys or the next packet of the table, and a return to any packet at all. Targets are in
// the table.
bool HasEmptyCycle(const StreamFile& f) {
    // Builds a graph of the empty packets alone and looks for a cycle in it. With three packets,
    // no keys or branches and audio only in packet 2, packet 0 leads to 1 and 1 leads back to 0,
    // so the file is refused.
    const uint32_t count = f.header.packet_count;
    auto empty = [&](uint32_t i) { return f.packets[i].end == f.packets[i].start; };
    // Node `count` stands for "any packet", where a return may lead.
    const uint32_t any = count;
    std::vector<std::vector<uint32_t>> next(size_t(count) + 1);
    for (uint32_t i = 0; i < count; ++i) {
        if (!empty(i)) continue;
        next[any].push_back(i);
        const StreamPacket& p = f.packets[i];
        auto add = [&](uint32_t to) {
            // A packet with audio ends a run of empty ones, so an edge to it can be left out.
            if (to == any || empty(to)) next[i].push_back(to);
        };
        for (uint32_t k = 0; k < p.branch_count; ++k) {
            // An 'A' branch may lead to any packet, whatever its target says. As the extra node
            // leads to every empty packet, an empty packet with such a branch always closes a
            // cycle with itself. An '@' branch adds no edge.
            const StreamBranch& b = f.branches[p.first_branch + k];
            if (b.character == 'A')
                add(any);
            else if (b.character != '@')
                add(b.target);
        }
        // With 4 packets and no keys, 0 leads to 1, 1 to 2, and both 2 and 3 to 0. The loop only
        // runs with at least one packet, so count - 1 cannot wrap.
        if (p.key_count == 0) add(i + 1 < count - 1 ? i + 1 : 0);
        for (uint32_t k = 0; k < p.key_count; ++k)
            add(f.keys[p.first_key + k].target);
    }
    // Depth-first with an explicit stack: 0 not seen, 1 on the path, 2 done.
    std::vector<uint8_t> state(size_t(count) + 1, 0);
    // Kept on the heap because a path can be as long as the packet table, too deep for recursion
    // on a large file.
    std::vector<std::pair<uint32_t, size_t>> path; // node, successors tried
    for (uint32_t start = 0; start <= count; ++start) {
        // A node without successors cannot be part of a cycle.
        if (state[start] != 0 || next[start].empty()) continue;
        path.emplace_back(start, 0);
        state[start] = 1;
        while (!path.empty()) {
            const uint32_t node = path.back().first;
            size_t& tried = path.back().second;
            if (tried == next[node].size()) {
                state[node] = 2;
                path.pop_back();
                continue;
            }
            // The counter is advanced before the push below: tried refers into path, and
            // emplace_back may move its elements.
            const uint32_t to = next[node][tried++];
            // Meeting a node that is still on the current path closes a cycle; a finished node (2)
            // is only a second way to something already cleared.
            if (state[to] == 1) return true;
            if (state[to] == 0) {
                state[to] = 1;
                path.emplace_back(to, 0);
            }
        }
    }
    return false;
}

// Why a loaded file cannot be used, or null. Every check is done before anything is used.
const char* CheckTables(const StreamFile& f) {
    // The order of the checks matters: each table is indexed only after the ranges that lead into
    // it have been tested, and the first failure ends the check.
    const StreamHeader& h = f.header;
    const uint64_t length = f.length_bytes;
    const uint32_t buffer = h.chunk_buffer_bytes;

    for (uint32_t i = 0; i < h.packet_count; ++i) {
        const StreamPacket& p = f.packets[i];
        if (p.end < p.start || p.end > length) return "a packet lies outside the file";
        if (!RangeFits(p.first_branch, p.branch_count, h.branch_count))
            return "a packet's branches run past the branch table";
        if (!RangeFits(p.first_key, p.key_count, h.key_count))
            return "a packet's keys run past the key table";
    }
    // A second pass, since the branch and key ranges are now known to fit. HasEmptyCycle indexes
    // by these targets without testing them again.
    for (uint32_t i = 0; i < h.packet_count; ++i) {
        const StreamPacket& p = f.packets[i];
        for (uint32_t k = 0; k < p.branch_count; ++k)
            if (f.branches[p.first_branch + k].target >= h.packet_count)
                return "a branch leads past the packet table";
        for (uint32_t k = 0; k < p.key_count; ++k)
            if (f.keys[p.first_key + k].target >= h.packet_count)
                return "a key leads past the packet table";
    }
    if (HasEmptyCycle(f)) return "packets without audio can follow each other for ever";
    if (h.packet_count && h.ring_size_bytes > STREAM_MAX_RING_BYTES)
        return "the playback ring is too large";
    if (h.chunk_count && buffer == 0) return "the chunk buffer size is 0";
    if (buffer > STREAM_MAX_CHUNK_BUFFER_BYTES) return "the chunk buffer size is too large";
    for (uint32_t i = 0; i < h.chunk_count; ++i) {
        const StreamChunk& c = f.chunks[i];
        if (c.end < c.start) return "a chunk ends before it starts";
        const uint32_t decoded = c.end - c.start;
        if (decoded > buffer) return "a chunk is larger than the chunk buffer";
        // Refused before the sign is dropped, because negating INT32_MIN overflows.
        if (c.stored_size == INT32_MIN) return "a chunk's stored size is out of range";
        // The magnitude is the number of bytes in the file. A size of -300 for a chunk of 1000
        // decoded bytes passes if the buffer holds 1000; a size of +300 for it is refused below,
        // since only negative sizes may differ from the decoded length.
        const uint32_t stored = uint32_t(c.stored_size < 0 ? -c.stored_size : c.stored_size);
        if (stored > buffer) return "a stored chunk is larger than the chunk buffer";
        // Stored bytes are read straight into the decoded buffer: they must be all of it.
        if (c.stored_size >= 0 && stored != decoded)
            return "a stored chunk's size differs from its positions";
        // A chunk that decodes to nothing may do without a copy.
        if (decoded && c.copy_count == 0) return "a chunk has no stored copy";
        if (!RangeFits(c.first_copy, c.copy_count, h.copy_count))
            return "a chunk's copies run past the copy table";
        for (uint32_t k = 0; k < c.copy_count; ++k)
            if (uint64_t(f.copies[c.first_copy + k]) + stored > length)
                return "a chunk copy lies outside the file";
    }
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (uint32_t i = 0; i < h.subfile_count; ++i) {
        const StreamSubFile& s = f.subfiles[i];
        if (!RangeFits(s.first_chunk, s.chunk_count, h.chunk_count))
            return "a sub-file's chunks run past the chunk table";
        // A byte no chunk holds would leave a read pending for ever.
        spans.clear();
        for (uint32_t k = 0; k < s.chunk_count; ++k) {
            const StreamChunk& c = f.chunks[s.first_chunk + k];
            if (c.end > s.size) return "a chunk lies outside its sub-file";
            if (c.end > c.start) spans.emplace_back(c.start, c.end);
        }
        // Sorted by start, one sweep finds a gap. For a sub-file of 1000 bytes, 0-400 and 300-1000
        // cover it all, overlap included. With 0-400 and 500-1000 the sweep stops at 400, and the
        // file is refused.
        std::sort(spans.begin(), spans.end());
        uint32_t covered = 0;
        for (const auto& span : spans) {
            if (span.first > covered) break;
            covered = std::max(covered, span.second);
        }
        if (covered < s.size) return "a sub-file has bytes no chunk holds";
    }
    return nullptr;
}

// Reads up to offset 71, so b must hold at least 72 bytes. The first four are the magic, which
// stream_file_load has already compared.
void DecodeHeader(const uint8_t* b, StreamHeader* h) {
    h->version = read_le32(b + 4);
    h->channels = b[8];
    h->bits = b[9];
    h->rate_hz = read_le16(b + 10);
    h->ring_size_bytes = read_le32(b + 12);
    h->option_256 = read_le32(b + 16);
    h->packet_offset = read_le32(b + 20);
    h->packet_count = read_le32(b + 24);
    h->key_offset = read_le32(b + 28);
    h->key_count = read_le32(b + 32);
    h->branch_offset = read_le32(b + 36);
    h->branch_count = read_le32(b + 40);
    h->chunk_buffer_bytes = read_le32(b + 44);
    h->subfile_offset = read_le32(b + 48);
    h->subfile_count = read_le32(b + 52);
    h->chunk_offset = read_le32(b + 56);
    h->chunk_count = read_le32(b + 60);
    h->copy_offset = read_le32(b + 64);
    h->copy_count = read_le32(b + 68);
}

// Loads everything from the open file into `f`; the reason for a refusal, or null.
const char* LoadTables(StreamFile* f) {
    uint8_t raw_header[STREAM_HEADER_BYTES];
    if (stream_fread(f->file, raw_header, sizeof raw_header) != sizeof raw_header)
        return "the header is cut short";
    // From here on a refusal can leave the header and some tables filled in; the caller cleans up
    // with stream_file_free.
    StreamHeader& h = f->header;
    DecodeHeader(raw_header, &h);
    if (h.channels != 1 && h.channels != 2) return "the channel count is not 1 or 2";
    if (h.bits != 8 && h.bits != 16) return "the sample size is not 8 or 16 bits";
    if (h.rate_hz == 0) return "the sample rate is 0";

    struct Table {
        uint32_t offset, count;
        size_t record_bytes;
        const char* what;
    };
    const Table tables[] = {
        {h.packet_offset, h.packet_count, STREAM_PACKET_BYTES, "the packet table"},
        {h.key_offset, h.key_count, STREAM_KEY_BYTES, "the key table"},
        {h.branch_offset, h.branch_count, STREAM_BRANCH_BYTES, "the branch table"},
        {h.subfile_offset, h.subfile_count, STREAM_SUBFILE_BYTES, "the sub-file table"},
        {h.chunk_offset, h.chunk_count, STREAM_CHUNK_BYTES, "the chunk table"},
        {h.copy_offset, h.copy_count, STREAM_COPY_BYTES, "the copy table"},
    };
    // Outlives the return, so the pointer stays usable, but the next such refusal on the same
    // thread overwrites the text.
    thread_local char reason[96];
    for (const Table& t : tables) {
        // Done before any table is read, so that a damaged count cannot ask for more memory than
        // the file's length justifies. An empty table may have any offset.
        if (t.count && uint64_t(t.offset) + uint64_t(t.count) * t.record_bytes > f->length_bytes) {
            std::snprintf(reason, sizeof reason, "%s runs past the end of the file", t.what);
            return reason;
        }
    }

    std::vector<uint8_t> raw;
    if (!ReadTable(f->file, h.packet_offset, h.packet_count, STREAM_PACKET_BYTES, &raw))
        return "the packet table is cut short";
    f->packets = AllocTable<StreamPacket>(h.packet_count);
    for (uint32_t i = 0; i < h.packet_count; ++i) {
        const uint8_t* r = raw.data() + size_t(i) * STREAM_PACKET_BYTES;
        // The values are matched to fields by position, here and for the tables below, so the
        // order of the struct's members must stay in step with the record layout.
        f->packets[i] = {read_le32(r),      read_le32(r + 4),  read_le32(r + 8),
                         read_le32(r + 12), read_le32(r + 16), read_le32(r + 20)};
    }
    if (!ReadTable(f->file, h.key_offset, h.key_count, STREAM_KEY_BYTES, &raw))
        return "the key table is cut short";
    f->keys = AllocTable<StreamKey>(h.key_count);
    for (uint32_t i = 0; i < h.key_count; ++i) {
        const uint8_t* r = raw.data() + size_t(i) * STREAM_KEY_BYTES;
        // One byte followed directly by a 32-bit value: the record is packed, so it is decoded
        // bytewise and not copied over the struct.
        f->keys[i] = {r[0], read_le32(r + 1)};
    }
    if (!ReadTable(f->file, h.branch_offset, h.branch_count, STREAM_BRANCH_BYTES, &raw))
        return "the branch table is cut short";
    f->branches = AllocTable<StreamBranch>(h.branch_count);
    for (uint32_t i = 0; i < h.branch_count; ++i) {
        const uint8_t* r = raw.data() + size_t(i) * STREAM_BRANCH_BYTES;
        f->branches[i] = {r[0], read_le32(r + 1)};
    }
    if (!ReadTable(f->file, h.subfile_offset, h.subfile_count, STREAM_SUBFILE_BYTES, &raw))
        return "the sub-file table is cut short";
    f->subfiles = AllocTable<StreamSubFile>(h.subfile_count);
    for (uint32_t i = 0; i < h.subfile_count; ++i) {
        const uint8_t* r = raw.data() + size_t(i) * STREAM_SUBFILE_BYTES;
        f->subfiles[i] = {read_le32(r), read_le32(r + 4), read_le32(r + 8), read_le32(r + 12)};
    }
    if (!ReadTable(f->file, h.chunk_offset, h.chunk_count, STREAM_CHUNK_BYTES, &raw))
        return "the chunk table is cut short";
    f->chunks = AllocTable<StreamChunk>(h.chunk_count);
    for (uint32_t i = 0; i < h.chunk_count; ++i) {
        const uint8_t* r = raw.data() + size_t(i) * STREAM_CHUNK_BYTES;
        f->chunks[i] = {read_le32s(r), read_le32(r + 4), read_le32(r + 8), read_le32(r + 12),
                        read_le32(r + 16)};
    }
    if (!ReadTable(f->file, h.copy_offset, h.copy_count, STREAM_COPY_BYTES, &raw))
        return "the copy table is cut short";
    f->copies = AllocTable<uint32_t>(h.copy_count);
    for (uint32_t i = 0; i < h.copy_count; ++i)
        f->copies[i] = read_le32(raw.data() + size_t(i) * 4);

    return CheckTables(*f);
}

} // namespace

// Overwrites out without freeing what it held, so a loaded StreamFile must go through
// stream_file_free first. On failure out is left empty with nothing to free.
int stream_file_load(const char* path, StreamFile* out) {
    *out = StreamFile{};
    out->file = stream_fopen(path, 1);
    if (!out->file) {
        sound_warning(kModule, __LINE__, "Failed to open stream file.\n");
        return -1;
    }
    // Must be set before LoadTables, which measures every table and packet against it.
    out->length_bytes = stream_flength(out->file);
    char magic[4] = {};
    if (stream_fread(out->file, magic, 4) != 4 || std::memcmp(magic, "STRM", 4) != 0) {
        sound_warning(kModule, __LINE__, "Invalid stream ID\n");
        stream_file_free(out);
        return -1;
    }
    uint8_t version[4] = {};
    if (stream_fread(out->file, version, 4) != 4 || read_le32(version) != STREAM_VERSION) {
        sound_warning(kModule, __LINE__, "Invalid stream version\n");
        stream_file_free(out);
        return -1;
    }
    // Back to the start, because LoadTables reads the whole header again, magic and version
    // included.
    stream_fseek(out->file, 0);
    if (const char* reason = LoadTables(out)) {
        sound_warning(kModule, __LINE__, "Damaged stream file %s: %s\n", path, reason);
        stream_file_free(out);
        return -1;
    }
    return 0;
}

// Also cleans up after a load that stopped halfway: tables not yet allocated are null, which free
// ignores. Resetting the struct makes a second call do nothing.
void stream_file_free(StreamFile* file) {
    if (file->file) stream_fclose(file->file);
    stream_mfree(file->packets);
    stream_mfree(file->keys);
    stream_mfree(file->branches);
    stream_mfree(file->subfiles);
    stream_mfree(file->chunks);
    stream_mfree(file->copies);
    *file = StreamFile{};
}

// Returns the bytes read, 0 for an empty packet, or -1. A packet larger than the capacity is
// refused before anything is read, but a short read may leave part of the data in destination. The
// call moves the position of the shared file handle, despite the const.
long stream_file_read_packet(const StreamFile* file, uint32_t index, void* destination,
                             size_t capacity_bytes) {
    if (!file->file || index >= file->header.packet_count) return -1;
    const StreamPacket& p = file->packets[index];
    // Cannot wrap, since CheckTables refused packets that end before they start.
    const size_t length = p.end - p.start;
    if (length > capacity_bytes) return -1;
    if (stream_fseek(file->file, p.start) != 0) return -1;
    if (stream_fread(file->file, destination, length) != length) return -1;
    return long(length);
}

// Case does not matter for ASCII letters: "ab" and "AB" both start at 65 * 256 = 16640 and then
// add 66 * (16640 >> 4) + 0, giving 85280. Longer names wrap modulo 2^32. Null and empty names
// give 0.
uint32_t stream_name_hash(const char* name) {
    if (!name || !name[0]) return 0;
    auto upper = [](char c) {
        uint8_t u = uint8_t(c);
        return uint32_t(u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u);
    };
    uint32_t h = upper(name[0]) * 256u;
    for (uint32_t k = 1; name[k]; ++k)
        h = h + upper(name[k]) * (h >> 4) + (k - 1);
    return h;
}

int stream_unpack_chunk(const void* stored, uint32_t stored_size, void* decoded,
                        uint32_t capacity_bytes, uint32_t* produced_bytes) {
    // A static local, so LZO is set up once, on the first call; a failed setup is returned by
    // every later call too.
    static const int ready = lzo_init();
    if (ready != LZO_E_OK) {
        *produced_bytes = 0;
        return ready;
    }
    // Goes in as the room in decoded and comes out as the bytes written; the _safe variant checks
    // against it and fails instead of writing past the end.
    lzo_uint produced = capacity_bytes;
    int result = lzo1x_decompress_safe(static_cast<const unsigned char*>(stored), stored_size,
                                       static_cast<unsigned char*>(decoded), &produced, nullptr);
    *produced_bytes = uint32_t(produced);
    return result;
}

std::FILE* stream_fopen(const char* name, int mode) {
    if (!name || std::strlen(name) > kMaxNameBytes) return nullptr;
    // Only the low two bits count: 3 opens an existing file for reading and writing, 2 creates or
    // empties one, and 0 or 1 reads. A mode of 5 therefore reads.
    const char* how = (mode & 3) == 3 ? "r+b" : (mode & 2) ? "wb" : "rb";
    return std::fopen(name, how);
}

void stream_fclose(std::FILE* file) {
    if (file) std::fclose(file);
}

int stream_fseek(std::FILE* file, uint32_t position) {
    return std::fseek(file, long(position), SEEK_SET) == 0 ? 0 : -1;
}

uint32_t stream_ftell(std::FILE* file) {
    long at = std::ftell(file);
    // A failed query reads as position 0.
    return at < 0 ? 0 : uint32_t(at);
}

size_t stream_fread(std::FILE* file, void* destination, size_t length) {
    return length ? std::fread(destination, 1, length, file) : 0;
}

size_t stream_fwrite(std::FILE* file, const void* source, size_t length) {
    return length ? std::fwrite(source, 1, length, file) : 0;
}

uint32_t stream_flength(std::FILE* file) {
    // Remembered so that the caller's position is restored after the seek to the end. A failure
    // gives 0, with which LoadTables refuses any table that has entries.
    long at = std::ftell(file);
    if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    // Offsets in the file are 32-bit: a longer file is only usable up to there.
    return end < 0 ? 0 : uint32_t(std::min<long>(end, long(UINT32_MAX)));
}

void* stream_malloc(size_t size_bytes) {
    // Asks for at least one byte, because calloc may return null for a size of 0 and that would
    // pass for a failure. The block is zeroed.
    void* block = std::calloc(1, size_bytes ? size_bytes : 1);
    if (!block) sound_fatal(kModule, __LINE__, "Streamer failed to allocate.\n");
    return block;
}

void stream_mfree(void* block) {
    std::free(block);
}
