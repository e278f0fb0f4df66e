/*
 * Turns the bytes of a BMP into 0xAARRGGBB pixels with the top row first, refusing the file at the
 * first header field that does not fit. ReadBmpFile loads a file and hands its bytes to ParseBmp,
 * which checks the headers, then the palette or channel masks for the depth, then that the pixel
 * rows fit, and only after that allocates and converts. When ParseBmp refuses, the image keeps the
 * header fields read so far but has no pixels, so callers must go by the returned bool.
 */
#include "tests/support/bmp_reader.h"

#include "platform/byte_order.h"

#include <fstream>

namespace {

// The result is false in every case, so a check can report and leave in one statement; a null
// `error` just drops the text.
bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Position and width of the bits a channel mask selects.
void mask_shift(uint32_t mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // A zero mask has no set bit to stop the next loop, which would then spin forever.
    if (!mask) return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++*shift;
    }
    // By now the lowest set bit is at position 0, so this counts the run of ones from there:
    // 0x00FF0000 gives shift 16 and 8 bits.
    while (mask & 1u) {
        mask >>= 1;
        ++*bits;
    }
}

// Extracts one channel and stretches it to 0..255, rounding to the nearest value. With mask 0x7C00
// and value 0x4000, v is 16 and max is 31, so the result is (16 * 255 + 15) / 31 = 132; a full 31
// gives 255. A channel without a mask yields `absent`.
uint32_t channel(uint32_t value, uint32_t mask, uint32_t absent) {
    if (!mask) return absent;
    int shift = 0, bits = 0;
    mask_shift(mask, &shift, &bits);
    uint32_t v = (value & mask) >> shift;
    if (bits == 8) return v;
    const uint32_t max = (1u << bits) - 1u;
    return (v * 255u + max / 2u) / max;
}

} // namespace

bool ParseBmp(const uint8_t* data, size_t size, BmpImage* image, std::string* error) {
    *image = BmpImage{};
    // 54 is the 14-byte file header plus the smallest info header, 40 bytes, so the fixed fields
    // read below all lie inside the data.
    if (!data || size < 54) return fail(error, "shorter than the BMP headers");
    if (data[0] != 'B' || data[1] != 'M') return fail(error, "no \"BM\" signature");
    BmpImage& im = *image;
    im.file_size = read_le32(data + 2);
    im.pixel_offset = read_le32(data + 10);
    im.header_size = read_le32(data + 14);
    // The match must be exact: a truncated file and one with bytes appended are both refused.
    if (im.file_size != size)
        return fail(error, "file size field " + std::to_string(im.file_size) + " but " +
                               std::to_string(size) + " bytes");
    if (im.header_size != 40 && im.header_size != 108 && im.header_size != 124)
        return fail(error, "unknown info header size " + std::to_string(im.header_size));
    if (14 + size_t(im.header_size) > size) return fail(error, "info header runs past the end");
    const int32_t width = read_le32s(data + 18);
    im.stored_height = read_le32s(data + 22);
    const uint16_t planes = read_le16(data + 26);
    im.bits_per_pixel = read_le16(data + 28);
    im.compression = read_le32(data + 30);
    im.image_size = read_le32(data + 34);
    im.colours_used = read_le32(data + 46);
    if (planes != 1) return fail(error, "planes is not 1");
    // INT32_MIN is refused here because the negation two lines down has no positive counterpart
    // for it.
    if (width <= 0 || im.stored_height == 0 || im.stored_height == INT32_MIN || width > 65536)
        return fail(error, "bad size");
    im.width = width;
    im.height = im.stored_height < 0 ? -im.stored_height : im.stored_height;
    if (im.height > 65536) return fail(error, "bad height");

    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}; // red, green, blue, alpha
    if (im.bits_per_pixel == 8) {
        if (im.compression != 0) return fail(error, "8-bit file is compressed");
        // In a BMP a count of zero stands for the full 256 entries.
        const uint32_t colours = im.colours_used ? im.colours_used : 256;
        if (colours > 256) return fail(error, "more than 256 colours");
        const size_t table = 14 + size_t(im.header_size);
        if (table + colours * 4 > im.pixel_offset)
            return fail(error, "palette overlaps the pixels");
        // The table has all 256 entries however few the file stores, so any pixel byte can index
        // it; the entries not stored stay zero and come out as opaque black.
        im.palette.assign(1024, 0);
        for (size_t i = 0; i < colours * 4; ++i)
            im.palette[i] = data[table + i];
    } else if (im.bits_per_pixel == 32) {
        if (im.compression == 3 || im.compression == 6) {
            if (im.header_size < 56 && im.compression == 6) return fail(error, "no alpha mask");
            // The masks begin at offset 54 in either layout: right behind a 40-byte info header,
            // or as fields within a longer one. With the 40-byte header only red, green and blue
            // are read, and the zero alpha mask makes the pixels opaque.
            for (int i = 0; i < 4; ++i)
                masks[i] = (i < 3 || im.header_size >= 56) ? read_le32(data + 54 + 4 * i) : 0;
        } else if (im.compression != 0) {
            return fail(error, "unknown compression " + std::to_string(im.compression));
        }
    } else if (im.bits_per_pixel == 24) {
        if (im.compression != 0) return fail(error, "24-bit file is compressed");
    } else {
        return fail(error, "unsupported depth " + std::to_string(im.bits_per_pixel));
    }

    // Stored rows are padded to a multiple of 4 bytes: five 24-bit pixels take 15 bytes and occupy
    // 16.
    const size_t row_bytes = ((size_t(im.width) * size_t(im.bits_per_pixel) / 8) + 3) & ~size_t(3);
    const size_t pixel_bytes = row_bytes * size_t(im.height);
    // The offset is compared with `size` before the subtraction, which would otherwise wrap
    // around. Bytes left over after the last row are accepted.
    if (im.pixel_offset < 14 + im.header_size || im.pixel_offset > size ||
        size - im.pixel_offset < pixel_bytes)
        return fail(error, "pixel rows run past the end of the file");
    // Zero is allowed because uncompressed BMPs may leave this field unset.
    if (im.image_size != 0 && im.image_size != pixel_bytes)
        return fail(error, "image size field " + std::to_string(im.image_size) + " but rows hold " +
                               std::to_string(pixel_bytes));

    const size_t count = size_t(im.width) * size_t(im.height);
    im.argb.resize(count);
    if (im.bits_per_pixel == 8) im.indices.resize(count);
    // The program's own 32-bit dumps hold whole 8-bit channels in this order already: their
    // rows are taken as they stand (with alpha, or opaque without it).
    const bool plain = im.bits_per_pixel == 32 && masks[0] == 0x00FF0000u &&
                       masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu &&
                       (masks[3] == 0 || masks[3] == 0xFF000000u);
    // ORed into each plain pixel: without an alpha mask it forces the top byte to 255 whatever is
    // stored there, and with one it is 0 and keeps the stored alpha.
    const uint32_t opaque = masks[3] == 0 ? 0xFF000000u : 0;
    for (int y = 0; y < im.height; ++y) {
        // Bottom-up files store the last picture row first: with height 3, output row 0 comes from
        // stored row 2.
        const int stored_row = im.stored_height > 0 ? im.height - 1 - y : y;
        const uint8_t* row = data + im.pixel_offset + size_t(stored_row) * row_bytes;
        if (plain) {
            uint32_t* out = &im.argb[size_t(y) * size_t(im.width)];
            for (int x = 0; x < im.width; ++x)
                out[x] = opaque | read_le32(row + size_t(x) * 4);
            continue;
        }
        for (int x = 0; x < im.width; ++x) {
            const size_t at = size_t(y) * size_t(im.width) + size_t(x);
            if (im.bits_per_pixel == 8) {
                const uint8_t index = row[x];
                im.indices[at] = index;
                const uint8_t* c = &im.palette[size_t(index) * 4];
                im.argb[at] = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
            } else if (im.bits_per_pixel == 24) {
                const uint8_t* c = row + size_t(x) * 3;
                im.argb[at] = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
            } else {
                const uint32_t v = read_le32(row + size_t(x) * 4);
                // A missing alpha mask means opaque (255), while a missing colour mask means none
                // of that colour (0).
                im.argb[at] = channel(v, masks[3], 255) << 24 | channel(v, masks[0], 0) << 16 |
                              channel(v, masks[1], 0) << 8 | channel(v, masks[2], 0);
            }
        }
    }
    return true;
}

bool ReadBmpFile(const std::string& path, BmpImage* image, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *image = BmpImage{};
        return fail(error, "cannot open " + path);
    }
    // One read of the whole file: a dump of the demo's window is 2.7 MB.
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure; that and an empty file both lead to an empty buffer, which
    // ParseBmp refuses as too short.
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(length > 0 ? size_t(length) : 0);
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
        *image = BmpImage{};
        return fail(error, "cannot read " + path);
    }
    if (!ParseBmp(bytes.data(), bytes.size(), image, error)) {
        // ParseBmp knows nothing of the path, so it is put in front of the reason here.
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}
