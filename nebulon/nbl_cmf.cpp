/*
 * Opens CMF1 archives and hands out copies of their chunks, together with the file, path and
 * error-text helpers this needs. Both openers place the whole archive in memory and pass it to one
 * shared parser, which walks the table once to size the index and again to fill it and check each
 * chunk's bounds. Chunk loading relies on those checks: it finds an index entry, then copies or
 * run-length decodes its bytes into a block the caller must free. Failures return -1 with the
 * reason in SDL's error text.
 */
#include "nebulon/nbl_cmf.h"

#include "platform/byte_order.h"
#include "platform/paths.h"
#include "platform/win32.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Works on an empty blob too, since free accepts null. Clearing the fields makes a second call
// harmless.
void nbl_blob_free(NblBlob* blob) {
    std::free(blob->data);
    blob->data = nullptr;
    blob->length = 0;
    blob->origin.clear();
}

// Text beyond 511 characters is cut. The fixed -1 lets a caller report and leave in one return
// statement.
int nbl_fail(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sdl_set_error_text(text);
    return -1;
}

int nbl_fail_add(const char* format, ...) {
    char more[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(more, sizeof more, format, args);
    va_end(args);
    // The joined text is built in its own string first, so the old text is fully read before it is
    // replaced.
    const std::string text = std::string(sdl_error_text()) + more;
    sdl_set_error_text(text.c_str());
    return -1;
}

// The block is emptied first and filled in last, so a failure leaves it null and 0. The origin
// stays empty here.
int nbl_load_file(const char* path, uint64_t limit_bytes, NblBlob* out) {
    *out = NblBlob{};
    FILE* file = OpenFileForReading(path, 0);
    if (!file) return nbl_fail("Couldn't open %s: %s", path, std::strerror(errno));
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return nbl_fail("Couldn't read %s", path);
    }
    const long end = std::ftell(file);
    // The limit is inclusive: a file of exactly limit_bytes is still loaded. A negative ftell
    // result is tested first, because the cast would turn it into a huge length.
    if (end < 0 || uint64_t(end) > limit_bytes) {
        std::fclose(file);
        return nbl_fail("%s is too large to read", path);
    }
    std::rewind(file);
    // At least one byte, so an empty file is not a null block.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(end) + 1));
    if (!data) {
        std::fclose(file);
        return nbl_fail("Out of memory");
    }
    const size_t got = std::fread(data, 1, size_t(end), file);
    std::fclose(file);
    if (got != size_t(end)) {
        std::free(data);
        return nbl_fail("Couldn't read %s", path);
    }
    out->data = data;
    out->length = uint64_t(end);
    return 0;
}

std::string nbl_demo_path(const char* demo_dir, const char* relative) {
    std::string joined = demo_dir;
    // An empty folder gets no slash, which would turn a relative name into an absolute one. "demo"
    // and "CMFs/a" give "demo/CMFs/a".
    if (!joined.empty() && joined.back() != '/') joined += '/';
    return ResolveDataPath((joined + relative).c_str());
}

int nbl_demo_archive_path(const char* demo_dir, const char* name, std::string* out) {
    out->clear();
    // The first character is tested first, so an empty name is not read past its terminator.
    const bool drive = name[0] && name[1] == ':';
    if (!name[0] || std::strstr(name, "..") || std::strchr(name, '/') || std::strchr(name, '\\') ||
        drive)
        return nbl_fail("Refused archive name outside the demo folder: %s", name);
    *out = nbl_demo_path(demo_dir, (std::string("CMFs/") + name).c_str());
    return 0;
}

// Frees the index and the file bytes together. It also serves a half-opened archive, where the
// index may still be null.
void cmf_close(CmfArchive* archive) {
    std::free(archive->index);
    std::free(archive->file);
    *archive = CmfArchive{};
}

namespace {

// The groups of the table, walked once to count and once to fill; 0 or -1 with the text set.
int WalkGroups(CmfArchive* a, const char* name, uint64_t table_end, uint64_t groups_at,
               uint64_t* total) {
    // The index pointer selects the pass: while it is null, entries are only counted; once
    // allocated, they are stored as well.
    const uint8_t* f = a->file;
    const uint64_t count = read_le32(f + groups_at);
    // A group needs at least its 8-byte header, so 20 bytes after the count allow at most 2
    // groups. The caller has made sure the count itself lies inside the table.
    if (count > (table_end - (groups_at + 4)) / 8)
        return nbl_fail("Truncated CMF type table: %s", name);
    uint64_t at = groups_at + 4;
    uint64_t filled = 0;
    for (uint64_t g = 0; g < count; ++g) {
        if (table_end - at < 8) return nbl_fail("Truncated CMF group: %s", name);
        const uint8_t* type = f + at;
        const uint64_t entries = read_le32(f + at + 4);
        at += 8;
        // Dividing the space left gives the entries that fit: 40 bytes hold 2, so 3 are refused.
        // This keeps the later advance within table_end, so the unsigned subtractions above cannot
        // wrap.
        if ((table_end - at) / 16 < entries) return nbl_fail("Truncated CMF entries: %s", name);
        if (a->index) {
            for (uint64_t e = 0; e < entries; ++e) {
                const uint8_t* p = f + at + 16 * e;
                CmfEntry& entry = a->index[filled++];
                std::memcpy(entry.type, type, 4);
                entry.id = read_le32(p);
                entry.offset = read_le32(p + 4);
                // One word carries length and flags: 0x10000123 gives a stored length of 0x123 and
                // the flag 0x10000000, which is CMF_FLAG_RLE.
                const uint32_t word = read_le32(p + 8);
                entry.stored_length = word & 0xFFFFFFu;
                entry.flags = word & 0xFF000000u;
                // The offset is compared with the file length before the subtraction, which
                // therefore cannot wrap. A chunk may end exactly at the end of the file.
                if (entry.offset < CMF_HEADER_BYTES || entry.offset > a->file_length ||
                    entry.stored_length > a->file_length - entry.offset)
                    return nbl_fail("CMF chunk %.4s/%u is outside %s",
                                    reinterpret_cast<const char*>(type), entry.id, name);
            }
        }
        at += 16 * entries;
        *total += entries;
    }
    return 0;
}

} // namespace

// Expects the file bytes and length to be set already. On -1 the index may be allocated, so both
// openers call cmf_close.
static int OpenLoaded(CmfArchive* a, const char* name) {
    const uint8_t* f = a->file;
    const uint64_t length = a->file_length;
    if (length < CMF_HEADER_BYTES || length >= (uint64_t(1) << 31) ||
        std::memcmp(f, "CMF1", 4) != 0)
        return nbl_fail("Invalid CMF1 header: %s", name);
    const uint64_t table = read_le32(f + 12);
    const uint64_t table_length = read_le32(f + 16);
    if (table < CMF_HEADER_BYTES || table_length < 12 || table > length ||
        table_length > length - table)
        return nbl_fail("CMF table is outside the file: %s", name);
    // This offset counts from the table's start. Its upper bound leaves room for the 4-byte group
    // count that WalkGroups reads there.
    const uint64_t g = read_le32(f + table);
    if (g < 8 || g > table_length - 4) return nbl_fail("Invalid CMF type table: %s", name);
    const uint64_t table_end = table + table_length;
    uint64_t total = 0;
    if (WalkGroups(a, name, table_end, table + g, &total) != 0) return -1;
    // An archive without entries is valid and keeps a null index; chunk lookups in it simply find
    // nothing.
    if (total == 0) return 0;
    a->index = static_cast<CmfEntry*>(std::calloc(size_t(total), sizeof(CmfEntry)));
    if (!a->index) return nbl_fail("Out of memory");
    a->entry_count = total;
    uint64_t again = 0;
    // The second pass reads the same bytes under the same limits, so it cannot store more entries
    // than the first one counted.
    return WalkGroups(a, name, table_end, table + g, &again);
}

int cmf_open_bytes(const uint8_t* data, size_t size, const char* name, CmfArchive* archive) {
    *archive = CmfArchive{};
    archive->file = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!archive->file) return nbl_fail("Out of memory");
    if (size) std::memcpy(archive->file, data, size);
    archive->file_length = size;
    if (OpenLoaded(archive, name) != 0) {
        cmf_close(archive);
        return -1;
    }
    archive->path = name;
    return 0;
}

int cmf_open(const char* path, CmfArchive* archive) {
    *archive = CmfArchive{};
    NblBlob file;
    // A file of 2^31 bytes or more is refused by the header check; read one byte past the bound.
    if (nbl_load_file(path, uint64_t(1) << 31, &file) != 0) return -1;
    // The archive takes over the loaded block without copying it; from here cmf_close is what
    // frees it.
    archive->file = file.data;
    archive->file_length = file.length;
    if (OpenLoaded(archive, path) != 0) {
        cmf_close(archive);
        return -1;
    }
    archive->path = path;
    return 0;
}

int cmf_rle_decode(const uint8_t* in, size_t length, uint8_t* out, size_t size) {
    size_t p = 0, q = 0;
    while (q < size) {
        if (p == length) return nbl_fail("Truncated NBL RLE command");
        const uint8_t c = in[p];
        // The low seven bits hold the run length less one, giving 1 to 128. With the high bit set
        // the next byte is repeated: 0x82 0x41 writes 0x41 three times, while 0x01 0x10 0x20
        // copies the two bytes 0x10 0x20.
        const size_t run = size_t(c & 0x7F) + 1;
        if (run > size - q) return nbl_fail("NBL RLE run exceeds output size");
        if (c & 0x80) {
            if (p + 1 == length) return nbl_fail("Truncated NBL RLE repeat");
            std::memset(out + q, in[p + 1], run);
            p += 2;
        } else {
            if (length - p - 1 < run) return nbl_fail("Truncated NBL RLE literal");
            std::memcpy(out + q, in + p + 1, run);
            p += 1 + run;
        }
        q += run;
    }
    if (p != length) return nbl_fail("Trailing bytes in NBL RLE stream");
    return 0;
}

namespace {
std::string Origin(const char type[4], uint32_t id, const char* archive) {
    char text[64];
    std::snprintf(text, sizeof text, "CMF chunk %.4s/%u in ", type, unsigned(id));
    return text + std::string(archive);
}
} // namespace

int cmf_load_chunk(const CmfArchive* archive, const char type[4], uint32_t id, NblBlob* out) {
    *out = NblBlob{};
    const CmfEntry* found = nullptr;
    for (uint64_t i = 0; i < archive->entry_count && !found; ++i) {
        const CmfEntry& e = archive->index[i];
        // The search stops at the first match, so of two entries with the same type and id the
        // earlier one wins.
        if (e.id == id && std::memcmp(e.type, type, 4) == 0) found = &e;
    }
    // The chunk's own texts, and the archive they came from.
    const char* in = archive->path.c_str();
    if (!found) return nbl_fail("CMF chunk %.4s/%u not found in %s", type, id, in);
    const uint8_t* stored = archive->file + found->offset;
    if (!(found->flags & CMF_FLAG_RLE)) {
        out->data =
            static_cast<uint8_t*>(std::malloc(found->stored_length ? found->stored_length : 1));
        if (!out->data) return nbl_fail("Out of memory");
        if (found->stored_length) std::memcpy(out->data, stored, found->stored_length);
        out->length = found->stored_length;
        out->origin = Origin(type, id, in);
        return 0;
    }
    if (found->stored_length < 4)
        return nbl_fail("Truncated CMF RLE size: %.4s/%u in %s", type, id, in);
    const uint64_t n = read_be32(stored);
    const uint64_t stream = found->stored_length - 4;
    // A two-byte repeat yields at most 128 bytes, so no stream can give more than 64 per stored
    // byte: 10 bytes can make at most 640. Larger claims are refused before memory is allocated.
    if (n < 1 || n > CMF_RLE_MAX_OUTPUT || n > 64 * stream)
        return nbl_fail("Invalid CMF RLE size: %.4s/%u in %s", type, id, in);
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(n)));
    if (!data) return nbl_fail("Out of memory");
    if (cmf_rle_decode(stored + 4, size_t(stream), data, size_t(n)) != 0) {
        std::free(data);
        // The decoder's message does not say which chunk failed, so the place is added to it here.
        return nbl_fail_add(": CMF chunk %.4s/%u in %s", type, id, in);
    }
    out->data = data;
    out->length = n;
    out->origin = Origin(type, id, in);
    return 0;
}
