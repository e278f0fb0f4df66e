/*
 * Finds a resource by type and number in a Mac resource fork, bare or inside an AppleDouble file,
 * and turns splash pictures and colour tables into palette indices and RGBA palettes. The readers
 * that take a path load the fork, copy the resource out, decode the copy and free it; the work
 * itself is done by functions over bytes in memory. The frame functions are separate: they walk a
 * set of pictures stored one after another and unpack one into the caller's buffer. Multi-byte
 * fields are read as big-endian, and lengths are tested against the bytes left before the data is
 * used.
 */
#include "nebulon/nbl_mac.h"

#include "platform/byte_order.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint64_t kForkFileLimit = 0x7FFFFFFFu;

int Malformed(const char* name) {
    return nbl_fail("Malformed Mac resource fork: %s", name);
}

// The fork's bytes inside the file: the file itself, or an AppleDouble file's resource entry.
int FindFork(const uint8_t* f, uint64_t length, const char* name, const uint8_t** fork,
             uint64_t* fork_length) {
    // Sixteen bytes are the fork's own header, four 32-bit words that the caller reads without a
    // further check; the AppleDouble entry below must meet the same minimum.
    if (length < 16 || length > kForkFileLimit) return Malformed(name);
    if (read_be32(f) != NBL_APPLEDOUBLE_MAGIC) {
        *fork = f;
        *fork_length = length;
        return 0;
    }
    if (length < 26 || read_be32(f + 4) != NBL_APPLEDOUBLE_VERSION) return Malformed(name);
    const uint64_t count = read_be16(f + 24);
    // Dividing the space left by the 12-byte entry size shows that the whole entry table lies in
    // the file before it is walked.
    if ((length - 26) / 12 < count) return Malformed(name);
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* e = f + 26 + 12 * k;
        // Entry id 2 is the resource fork in AppleDouble. The first such entry settles the result,
        // and a file without one counts as malformed.
        if (read_be32(e) != 2) continue;
        const uint64_t at = read_be32(e + 4), size = read_be32(e + 8);
        if (at > length || size > length - at || size < 16) return Malformed(name);
        *fork = f + at;
        *fork_length = size;
        return 0;
    }
    return Malformed(name);
}

} // namespace

// Goes from the map's type list to that type's reference list and on to the data area, and takes
// the first match. The result is a heap copy the caller must free, so it does not depend on the
// file bytes. A missing resource and a damaged fork give different messages.
int nbl_mac_resource_from_bytes(const uint8_t* file, uint64_t length, const char* name,
                                const char type[4], int16_t id, NblBlob* out) {
    *out = NblBlob{};
    const uint8_t* r = nullptr;
    uint64_t n = 0;
    if (FindFork(file, length, name, &r, &n) != 0) return -1;
    const uint64_t data_at = read_be32(r), map_at = read_be32(r + 4);
    const uint64_t data_length = read_be32(r + 8), map_length = read_be32(r + 12);
    // The minimum of 28 makes the word at map + 24 readable and keeps map_length - 2 below from
    // wrapping.
    if (data_at > n || data_length > n - data_at || map_at > n || map_length > n - map_at ||
        map_length < 28)
        return Malformed(name);
    const uint8_t* map = r + map_at;
    const uint64_t types_at = read_be16(map + 24);
    if (types_at < 28 || types_at > map_length - 2) return Malformed(name);
    const uint8_t* types = map + types_at;
    const uint16_t types_word = read_be16(types);
    // The list stores its number of types less one, so 0xFFFF means an empty list and leads to the
    // not-found message.
    if (types_word != 0xFFFF) {
        const uint64_t type_count = uint64_t(types_word) + 1;
        if ((map_length - types_at - 2) / 8 < type_count) return Malformed(name);
        for (uint64_t t = 0; t < type_count; ++t) {
            const uint8_t* entry = types + 2 + 8 * t;
            const uint64_t refs_minus_one = read_be16(entry + 4);
            const uint64_t refs_at = read_be16(entry + 6);
            // Reference lists are checked before the type is compared, so damage in an earlier
            // type's entry stops the search too.
            if (refs_at > map_length - types_at) return Malformed(name);
            const uint64_t refs_left = map_length - types_at - refs_at;
            // The count is again stored less one: 3 references store 2 and need 36 bytes. With 36
            // left, 36 / 12 = 3 passes; with 35 the quotient is 2 and the fork is refused.
            if (refs_left / 12 <= refs_minus_one) return Malformed(name);
            if (std::memcmp(entry, type, 4) != 0) continue;
            for (uint64_t k = 0; k <= refs_minus_one; ++k) {
                const uint8_t* ref = types + refs_at + 12 * k;
                if (int16_t(read_be16(ref)) != id) continue;
                // The low 24 bits are the offset into the data area; the high byte holds
                // attributes and is masked off.
                const uint64_t at = read_be32(ref + 4) & 0xFFFFFFu;
                // Room for the 4-byte length in front of the data is checked first, so data_length
                // - at - 4 below cannot wrap. With 104 data bytes and offset 0 the size may be at
                // most 100.
                if (at + 4 > data_length) return Malformed(name);
                const uint64_t size = read_be32(r + data_at + at);
                if (size < 1 || size > data_length - at - 4) return Malformed(name);
                out->data = static_cast<uint8_t*>(std::malloc(size_t(size)));
                if (!out->data) return nbl_fail("Out of memory");
                std::memcpy(out->data, r + data_at + at + 4, size_t(size));
                out->length = size;
                return 0;
            }
        }
    }
    // The type has four characters and no terminator, hence the %.4s.
    return nbl_fail("Resource %.4s/%d not found in %s", type, int(id), name);
}

int nbl_read_mac_resource(const char* fork_path, const char type[4], int16_t id, NblBlob* out) {
    *out = NblBlob{};
    NblBlob file;
    if (nbl_load_file(fork_path, kForkFileLimit + 1, &file) != 0) return -1;
    const int result =
        nbl_mac_resource_from_bytes(file.data, file.length, fork_path, type, id, out);
    // The file is freed on success and failure alike; the resource in out is a copy of its own.
    nbl_blob_free(&file);
    return result;
}

namespace {

// The fixed fields of the splash: offset and BE16 value.
struct PictField {
    uint16_t at;
    uint16_t value;
};
// Only a picture with exactly these values is accepted, which lets the decoder use fixed offsets.
// The 255 at 108 means 256 colours, so the colour table from 110 ends at 110 + 8 * 256 = 2158,
// where the next fields begin.
constexpr PictField kSplashFields[] = {
    {2, 0},         {4, 0},       {6, 240},      {8, 320},     {10, 0x0011}, {12, 0x02FF},
    {14, 0x0C00},   {40, 0x001E}, {42, 0x0001},  {44, 10},     {46, 0},      {48, 0},
    {50, 240},      {52, 320},    {54, 0x0098},  {56, 0x8140}, {58, 0},      {60, 0},
    {62, 240},      {64, 320},    {66, 0},       {68, 0},      {82, 0},      {84, 8},
    {86, 1},        {88, 8},      {106, 0x8000}, {108, 255},   {2158, 0},    {2160, 0},
    {2162, 240},    {2164, 320},  {2166, 0},     {2168, 0},    {2170, 240},  {2172, 320},
    {2174, 0x0040},
};

// Unpacks one PackBits row. A control byte below 0x80 copies the next f + 1 bytes, so 0x02 copies
// 3; one above it repeats the next byte 257 - f times, so 0xFD repeats it 4 times; 0x80 does
// nothing.
bool UnpackRow(const uint8_t* row, uint64_t n, uint8_t* out) {
    uint64_t p = 0;
    int x = 0;
    while (p < n) {
        const uint8_t f = row[p++];
        if (f == 0x80) continue;
        if (f & 0x80) {
            const int run = 257 - f;
            if (p >= n || run > NBL_SPLASH_WIDTH - x) return false;
            std::memset(out + x, row[p++], size_t(run));
            x += run;
        } else {
            const int run = f + 1;
            if (n - p < uint64_t(run) || run > NBL_SPLASH_WIDTH - x) return false;
            std::memcpy(out + x, row + p, size_t(run));
            p += uint64_t(run);
            x += run;
        }
    }
    // A short row fails as well: the output buffer is not cleared, so its unwritten pixels would
    // be garbage.
    return x == NBL_SPLASH_WIDTH;
}

} // namespace

// On success the caller owns the pixels, one index a byte. On failure pixels stays empty, but the
// palette may already have been overwritten, since it is read before the rows.
int nbl_decode_splash_pict(const uint8_t* pict, uint64_t length, NblBlob* pixels,
                           NblPalette* palette) {
    *pixels = NblBlob{};
    auto unsupported = [] { return nbl_fail("Unsupported or malformed NBL splash PICT/129"); };
    if (length < NBL_SPLASH_PIXELS_AT) return unsupported();
    for (const PictField& field : kSplashFields)
        if (read_be16(pict + field.at) != field.value) return unsupported();
    for (int k = 0; k < 256; ++k) {
        const uint8_t* e = pict + 110 + 8 * k;
        palette->rgba[4 * k] = e[2];
        palette->rgba[4 * k + 1] = e[4];
        palette->rgba[4 * k + 2] = e[6];
        palette->rgba[4 * k + 3] = 255;
    }
    const uint64_t size = uint64_t(NBL_SPLASH_WIDTH) * NBL_SPLASH_HEIGHT;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!out) return nbl_fail("Out of memory");
    uint64_t p = NBL_SPLASH_PIXELS_AT;
    bool ok = true;
    for (int y = 0; y < NBL_SPLASH_HEIGHT && ok; ++y) {
        if (length - p < 2) {
            ok = false;
            break;
        }
        // Each row is preceded by its packed length as a 16-bit word, which must not reach past
        // the picture's end.
        const uint64_t n = read_be16(pict + p);
        p += 2;
        if (n > length - p || !UnpackRow(pict + p, n, out + uint64_t(y) * NBL_SPLASH_WIDTH)) {
            ok = false;
            break;
        }
        p += n;
    }
    if (ok) {
        // The closing opcode 0x00FF sits on an even offset, so 4001 is rounded up to 4002, and
        // nothing may follow it. The rounding can step past the end, so p <= length is tested
        // before the subtraction.
        p = (p + 1) & ~uint64_t(1);
        ok = p <= length && length - p == 2 && pict[p] == 0x00 && pict[p + 1] == 0xFF;
    }
    if (!ok) {
        std::free(out);
        return unsupported();
    }
    pixels->data = out;
    pixels->length = size;
    return 0;
}

int nbl_read_splash_pict(const char* fork_path, NblBlob* pixels, NblPalette* palette) {
    *pixels = NblBlob{};
    NblBlob pict;
    if (nbl_read_mac_resource(fork_path, "PICT", NBL_SPLASH_PICT_ID, &pict) != 0) return -1;
    int result = nbl_decode_splash_pict(pict.data, pict.length, pixels, palette);
    // The picture's text names no file; the fork it came from is the one to look at.
    if (result != 0) result = nbl_fail_add(" in %s", fork_path);
    nbl_blob_free(&pict);
    return result;
}

// Reads a colour table of up to 256 entries. A failed size check leaves the palette untouched; an
// index out of range is found midway and leaves it partly filled.
int nbl_clut_from_bytes(const uint8_t* clut, uint64_t length, int16_t id, const char* name,
                        NblPalette* palette) {
    auto malformed = [&] { return nbl_fail("Malformed Mac palette clut/%d: %s", int(id), name); };
    if (length < 8) return malformed();
    // With this flag set an entry's place in the table is its index; otherwise the entry's first
    // word names it.
    const bool in_order = read_be16(clut + 4) & 0x8000;
    const uint64_t entries = uint64_t(read_be16(clut + 6)) + 1;
    if (entries > 256 || length - 8 < 8 * entries) return malformed();
    // Indices the table does not name stay opaque black. When two entries name the same index, the
    // later one wins.
    for (int k = 0; k < 256; ++k) {
        palette->rgba[4 * k] = palette->rgba[4 * k + 1] = palette->rgba[4 * k + 2] = 0;
        palette->rgba[4 * k + 3] = 255;
    }
    for (uint64_t k = 0; k < entries; ++k) {
        const uint8_t* e = clut + 8 + 8 * k;
        const uint64_t index = in_order ? k : read_be16(e);
        if (index >= 256) return malformed();
        palette->rgba[4 * index] = e[2];
        palette->rgba[4 * index + 1] = e[4];
        palette->rgba[4 * index + 2] = e[6];
    }
    return 0;
}

int nbl_read_clut(const char* fork_path, int16_t id, NblPalette* palette) {
    NblBlob clut;
    if (nbl_read_mac_resource(fork_path, "clut", id, &clut) != 0) return -1;
    const int result = nbl_clut_from_bytes(clut.data, clut.length, id, fork_path, palette);
    nbl_blob_free(&clut);
    return result;
}

int nbl_frame_count(const NblBlob* set, uint32_t* count) {
    *count = 0;
    if (set->length < 4) return nbl_fail("Truncated NBL frame count");
    const uint32_t n = read_be32(set->data);
    // Every frame needs at least its 14-byte header, so a set of 32 bytes can hold 2 at most.
    // Payloads are not looked at here; nbl_frame_get checks them on its walk.
    if (n > (set->length - 4) / 14) return nbl_fail("NBL frame count exceeds set size");
    *count = n;
    return 0;
}

// The set has no offset table, so the walk starts at the first frame each time, and a damaged
// frame on the way makes all later ones unreachable. The payload returned points into the set,
// which must outlive the frame.
int nbl_frame_get(const NblBlob* set, uint32_t index, NblFrame* frame) {
    *frame = NblFrame{};
    uint32_t count = 0;
    if (nbl_frame_count(set, &count) != 0) return -1;
    if (index >= count) return nbl_fail("NBL frame %u is outside set of %u", index, count);
    uint64_t at = 4;
    for (uint32_t i = 0;; ++i) {
        if (set->length - at < 14) return nbl_fail("Truncated NBL frame header");
        const uint8_t* h = set->data + at;
        const uint16_t encoding = read_be16(h), width = read_be16(h + 6), height = read_be16(h + 8);
        const uint64_t payload = read_be32(h + 10);
        // Payloads are padded to a multiple of 4: 5 bytes take up 8. In 64 bits a length near the
        // 32-bit limit cannot wrap to 0. The last frame's padding must be present too.
        const uint64_t padded = (payload + 3) & ~uint64_t(3);
        at += 14;
        if (padded > set->length - at) return nbl_fail("Truncated NBL frame payload/padding");
        if ((width & 0x8000) || (height & 0x8000) || (encoding != 1 && encoding != 2))
            return nbl_fail("Unsupported NBL frame format");
        if (i == index) {
            // Callers size the picture from the header before decoding it: it may not claim
            // more than its payload can make (raw: a byte a pixel; packed: 64 a byte, as the
            // archives' own rule), nor more than any picture of the demo's screen needs.
            const uint64_t pixels = uint64_t(width) * height;
            const std::string in = set->origin.empty() ? "" : " (" + set->origin + ")";
            // A raw payload longer than the picture passes here, but nbl_frame_decode refuses it,
            // as it wants the exact length.
            if (encoding == 1 && pixels > payload)
                return nbl_fail("Invalid NBL raw frame length or encoding");
            // A packed payload of 10 bytes may claim 640 pixels at most, such as 32 x 20.
            if (encoding == 2 && pixels > 64 * payload)
                return nbl_fail("NBL frame %u claims %u x %u pixels, more than its %u-byte "
                                "packed payload can hold%s",
                                index, unsigned(width), unsigned(height), unsigned(payload),
                                in.c_str());
            if (width > NBL_FRAME_MAX_SIDE || height > NBL_FRAME_MAX_SIDE)
                return nbl_fail("NBL frame %u claims %u x %u pixels, more than the %d x %d a "
                                "demo picture may have%s",
                                index, unsigned(width), unsigned(height), NBL_FRAME_MAX_SIDE,
                                NBL_FRAME_MAX_SIDE, in.c_str());
            frame->encoding = encoding;
            frame->x = int16_t(read_be16(h + 2));
            frame->y = int16_t(read_be16(h + 4));
            frame->width = width;
            frame->height = height;
            frame->payload = set->data + at;
            frame->payload_length = uint32_t(payload);
            return 0;
        }
        at += padded;
    }
}

// Writes width x height indices without gaps between rows. The capacity is checked before anything
// is written.
int nbl_frame_decode(const NblFrame* frame, uint8_t* destination, uint64_t capacity) {
    const uint64_t size = uint64_t(frame->width) * frame->height;
    if (capacity < size) return nbl_fail("NBL frame destination is too small");
    if (frame->encoding == 1 && frame->payload_length == size) {
        // A picture without pixels succeeds without touching either pointer.
        if (size) std::memcpy(destination, frame->payload, size_t(size));
        return 0;
    }
    if (frame->encoding == 2)
        return cmf_rle_decode(frame->payload, frame->payload_length, destination, size_t(size));
    return nbl_fail("Invalid NBL raw frame length or encoding");
}
