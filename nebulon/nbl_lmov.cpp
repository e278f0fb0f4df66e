/*
 * Opens an LMov movie from a path or from memory and decodes its video records one by one. Both
 * ways of opening hand a heap copy of the whole file to one routine, which checks the header, then
 * the record table, and joins the sound blocks into a single buffer. Records keep offsets into the
 * file bytes, so those stay until the movie is closed. Frames are changes over the one before, so
 * they must be decoded in order into the one frame buffer. A failed open frees what was built and
 * leaves the movie empty.
 */
#include "nebulon/nbl_lmov.h"

#include "platform/byte_order.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Header fields, big-endian.
constexpr size_t kVersionAt = 4;
constexpr size_t kClutOffsetAt = 8;
constexpr size_t kRecordCountAt = 12;
constexpr size_t kFpsAt = 16;
constexpr size_t kAudioFlagAt = 20;
constexpr size_t kHeightAt = 24;
constexpr size_t kWidthAt = 26;
constexpr size_t kFillAt = 28;
constexpr size_t kBlockSizeAt = 156;
constexpr size_t kRateAt = 160;
constexpr size_t kSampleSizeAt = 164;
constexpr size_t kAudioTotalAt = 166;
constexpr size_t kAudioKindAt = 170;
constexpr size_t kClutSizeAt = 172;
constexpr uint32_t kSampleBits = 8;
constexpr uint32_t kAudioKind = 2;
constexpr uint32_t kClutEntries = 256;

bool IsAudio(uint32_t kind) {
    return kind == NBL_LMOV_AUDIO || kind == NBL_LMOV_AUDIO_ALT;
}

// Works at any stage of a half-built movie, since free accepts null. The error text is set before
// this is called.
int Fail(NblMovie* m, int result) {
    nbl_lmov_close(m);
    return result;
}

// The header's layout and tables: everything but the records.
int ReadHeader(NblMovie* m, const char* name, bool* has_audio) {
    const uint8_t* f = m->file;
    const uint64_t length = m->file_length;
    // The length test comes first: it makes every fixed header offset used below readable.
    if (length < NBL_LMOV_HEADER_BYTES || length > NBL_LMOV_MAX_FILE || std::memcmp(f, "LMov", 4))
        return nbl_fail("Invalid NBL LMov header: %s", name);
    if (read_be32(f + kVersionAt) != NBL_LMOV_VERSION)
        return nbl_fail("Unsupported NBL LMov version: %s", name);
    const uint64_t count = read_be32(f + kRecordCountAt);
    const uint64_t clut_at = read_be32(f + kClutOffsetAt);
    const uint32_t fps = read_be32(f + kFpsAt), audio = read_be32(f + kAudioFlagAt);
    // Bounding the count by the file's size keeps clut_at within the file, so the length - clut_at
    // below cannot wrap. With 3 records the colour table must start at 184 + 48 = 232.
    if (count < 1 || count > (length - NBL_LMOV_HEADER_BYTES) / NBL_LMOV_RECORD_BYTES ||
        clut_at != NBL_LMOV_HEADER_BYTES + NBL_LMOV_RECORD_BYTES * count || fps < 1 ||
        fps > NBL_LMOV_MAX_FPS || read_be16(f + kWidthAt) != NBL_LMOV_WIDTH ||
        read_be16(f + kHeightAt) != NBL_LMOV_HEIGHT || audio > 1)
        return nbl_fail("Unsupported NBL LMov layout: %s", name);
    if (read_be32(f + kClutSizeAt) != NBL_LMOV_CLUT_BYTES || length - clut_at < NBL_LMOV_CLUT_BYTES)
        return nbl_fail("Invalid NBL LMov color table: %s", name);
    if (audio) {
        // The sound lies unpacked in the file, so a total above the file's length is refused,
        // which also bounds the later allocation. A zero block would be a division by zero in
        // ReadRecords.
        const uint32_t rate = read_be32(f + kRateAt), block = read_be32(f + kBlockSizeAt);
        const uint32_t total = read_be32(f + kAudioTotalAt);
        if (rate < NBL_LMOV_MIN_RATE || rate > NBL_LMOV_MAX_RATE ||
            read_be16(f + kSampleSizeAt) != kSampleBits ||
            read_be16(f + kAudioKindAt) != kAudioKind || block == 0 || total > length)
            return nbl_fail("Unsupported NBL LMov audio: %s", name);
        // Adding half before the shift rounds to the nearest Hz: 22254.55 becomes 22255.
        m->audio_rate = uint32_t((uint64_t(rate) + 0x8000) >> 16);
    }
    const uint8_t* clut = f + clut_at;
    if (read_be16(clut + 6) + 1u != kClutEntries)
        return nbl_fail("NBL LMov needs 256 palette entries: %s", name);
    for (uint32_t k = 0; k < kClutEntries; ++k) {
        // An entry is four 16-bit words: an index, not read here, then red, green and blue, of
        // which the high byte is kept.
        const uint8_t* e = clut + 8 + 8 * k;
        m->palette.rgba[4 * k] = e[2];
        m->palette.rgba[4 * k + 1] = e[4];
        m->palette.rgba[4 * k + 2] = e[6];
        m->palette.rgba[4 * k + 3] = 255;
    }
    m->record_count = uint32_t(count);
    m->fps = fps;
    m->width = NBL_LMOV_WIDTH;
    m->height = NBL_LMOV_HEIGHT;
    *has_audio = audio != 0;
    return 0;
}

// The record table, and the sound joined from its blocks.
int ReadRecords(NblMovie* m, const char* name, bool has_audio) {
    const uint8_t* f = m->file;
    // Records may only point past the tables: with 3 records, from byte 184 + 48 + 2056 = 2288 on.
    const uint64_t data_from = uint64_t(NBL_LMOV_HEADER_BYTES) +
                               uint64_t(NBL_LMOV_RECORD_BYTES) * m->record_count +
                               NBL_LMOV_CLUT_BYTES;
    const uint32_t block = has_audio ? read_be32(f + kBlockSizeAt) : 0;
    const uint64_t total = has_audio ? read_be32(f + kAudioTotalAt) : 0;
    uint64_t blocks = 0;
    for (uint32_t k = 0; k < m->record_count; ++k) {
        const uint8_t* r = f + NBL_LMOV_HEADER_BYTES + NBL_LMOV_RECORD_BYTES * k;
        NblMovieRecord& rec = m->records[k];
        rec.kind = read_be32(r);
        rec.length = read_be32(r + 8);
        rec.offset = read_be32(r + 12);
        const bool known = rec.kind == NBL_LMOV_VIDEO || IsAudio(rec.kind);
        // The sum is made in 64 bits, as a large offset plus length could wrap in 32 and pass.
        if (!known || rec.length == 0 || rec.offset < data_from ||
            uint64_t(rec.offset) + rec.length > m->file_length)
            return nbl_fail("Invalid NBL LMov record %u: %s", k, name);
        if (rec.kind == NBL_LMOV_VIDEO) {
            ++m->video_frames;
        } else {
            if (!has_audio || rec.length != block)
                return nbl_fail("Invalid NBL LMov audio block: %s", name);
            ++blocks;
        }
    }
    // The blocks cover the sound, the last one with the part past the total left over: as many
    // blocks as the total needs, no fewer and no more.
    const uint64_t needed = has_audio ? (total + block - 1) / block : 0;
    // A total of 10000 in blocks of 4096 needs (10000 + 4095) / 4096 = 3. A total of 0 needs none,
    // so a lone audio block is then refused.
    if (m->video_frames == 0 || blocks != needed)
        return nbl_fail("Incomplete NBL LMov streams: %s", name);
    if (total == 0) return 0;
    m->audio = static_cast<uint8_t*>(std::malloc(size_t(total)));
    if (!m->audio) return nbl_fail("Out of memory");
    m->audio_length = total;
    uint64_t at = 0;
    for (uint32_t k = 0; k < m->record_count && at < total; ++k) {
        const NblMovieRecord& rec = m->records[k];
        if (!IsAudio(rec.kind)) continue;
        // In that example the third block gives only 10000 - 8192 = 1808 bytes.
        const uint64_t take = total - at < rec.length ? total - at : rec.length;
        std::memcpy(m->audio + at, f + rec.offset, size_t(take));
        at += take;
    }
    return 0;
}

// Takes the loaded file (owned from here on) and reads it.
int OpenLoaded(NblMovie* m, uint8_t* file, uint64_t length, const char* name) {
    *m = NblMovie{};
    m->file = file;
    m->file_length = length;
    m->path = name;
    bool has_audio = false;
    // The header goes first because its record count and picture size set the allocations below.
    if (ReadHeader(m, name, &has_audio) != 0) return Fail(m, -1);
    m->records = static_cast<NblMovieRecord*>(std::calloc(m->record_count, sizeof(NblMovieRecord)));
    m->frame = static_cast<uint8_t*>(std::malloc(size_t(m->width) * size_t(m->height)));
    if (!m->records || !m->frame) return Fail(m, nbl_fail("Out of memory"));
    // The first frame has no predecessor: pixels it skips show this fill colour.
    std::memset(m->frame, m->file[kFillAt], size_t(m->width) * size_t(m->height));
    if (ReadRecords(m, name, has_audio) != 0) return Fail(m, -1);
    return 0;
}

} // namespace

int nbl_lmov_open(const char* path, NblMovie* movie) {
    *movie = NblMovie{};
    // A file past the limit is a damaged or foreign one, refused by its size before it is read.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // When the size cannot be read, the load below decides the outcome.
    if (!ec && size > NBL_LMOV_MAX_FILE) return nbl_fail("Invalid NBL LMov header: %s", path);
    NblBlob file;
    if (nbl_load_file(path, NBL_LMOV_MAX_FILE, &file) != 0) return -1;
    return OpenLoaded(movie, file.data, file.length, path);
}

int nbl_lmov_open_bytes(const uint8_t* data, size_t size, const char* name, NblMovie* movie) {
    *movie = NblMovie{};
    // malloc(0) may return null, which would look like a lack of memory; one byte lets empty input
    // reach the header check and fail there.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!copy) return nbl_fail("Out of memory");
    if (size) std::memcpy(copy, data, size);
    return OpenLoaded(movie, copy, size, name);
}

void nbl_lmov_close(NblMovie* movie) {
    std::free(movie->file);
    std::free(movie->audio);
    std::free(movie->records);
    std::free(movie->frame);
    *movie = NblMovie{};
}

// Applies the codes row by row, with p running on across rows. A row may end before its full
// width; pixels skipped or not reached keep the previous frame's values.
int nbl_lmov_decode_scanlines(const uint8_t* data, size_t length, uint8_t* frame, int width,
                              int height) {
    size_t p = 0;
    for (int row = 0; row < height; ++row) {
        uint8_t* line = frame + size_t(row) * size_t(width);
        int x = 0;
        for (;;) {
            if (p == length) return nbl_fail("Truncated NBL movie scanline");
            const uint8_t c = data[p++];
            if (c < 32) break; // the row's end
            // These bytes are passed over without effect; the division below would give them op 3.
            if (c >= 224) continue;
            uint32_t d = c & 0x1F;
            // Code 101 gives op 1 and d = 5, a copy of 6 pixels. Code 193 gives op 2 in the long
            // form with d = 1; a next byte of 4 makes 256 + 4, a fill of 261.
            const int op = (c - 32) / 64; // 0 skip, 1 copy, 2 fill
            if ((c - 32) % 64 >= 32) {    // the long form: a second count byte
                if (p == length) return nbl_fail("Truncated NBL movie run length");
                d = (d << 8) + data[p++];
            }
            const uint32_t run = d + 1;
            // This check also keeps x from passing width, so width - x is never negative when
            // cast.
            if (run > uint32_t(width - x)) return nbl_fail("NBL movie run exceeds scanline");
            if (op == 1) {
                if (length - p < run) return nbl_fail("Truncated NBL movie literal");
                std::memcpy(line + x, data + p, run);
                p += run;
            } else if (op == 2) {
                if (p == length) return nbl_fail("Truncated NBL movie repeat");
                std::memset(line + x, data[p++], run);
            }
            x += int(run);
        }
    }
    // By now the whole frame has been written, even though the call fails.
    if (p != length) return nbl_fail("Trailing bytes in NBL movie frame");
    return 0;
}

int nbl_lmov_next_frame(NblMovie* m) {
    while (m->next_record < m->record_count) {
        // The step comes before the decode, so a damaged record is not tried again. Audio records
        // are passed over, their bytes having been joined at opening.
        const NblMovieRecord& rec = m->records[m->next_record++];
        if (rec.kind != NBL_LMOV_VIDEO) continue;
        return nbl_lmov_decode_scanlines(m->file + rec.offset, rec.length, m->frame, m->width,
                                         m->height) == 0
                   ? 1
                   : -1;
    }
    return 0;
}
