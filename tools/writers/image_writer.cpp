/*
 * Encodes raw pixels in memory with libpng and libjpeg, and can rewrite the size in a finished
 * PNG's header. The two PNG entry points share png_encode, whose output libpng hands piece by
 * piece to png_append. The JPEG path lets libjpeg grow a buffer of its own and copies it out at
 * the end.
 */
#include "tools/writers/image_writer.h"

#include <png.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void png_append(png_structp png, png_bytep data, png_size_t size) {
    put_bytes(*static_cast<Bytes*>(png_get_io_ptr(png)), data, size);
}
// Given a null flush function, libpng would use its default, which treats the io pointer as a
// FILE.
void png_no_flush(png_structp) {}

// Our inputs are always well formed; a failure of the library is a fault of this writer.
[[noreturn]] void png_writer_error(png_structp, png_const_charp message) {
    // libpng requires that an error handler never returns. Aborting meets that, so png_encode
    // needs no setjmp.
    std::fprintf(stderr, "png writer: %s\n", message);
    std::abort();
}

// `bytes_per_pixel` must match `colour_type` at 8 bits a channel, since it sets the distance
// between rows.
Bytes png_encode(const uint8_t* pixels, uint32_t width, uint32_t height, int colour_type,
                 uint32_t bytes_per_pixel, bool interlaced) {
    Bytes out;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_writer_error, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, width, height, 8, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // png_write_image takes all rows at once because Adam7 goes over the picture in several
    // passes.
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + size_t(y) * width * bytes_per_pixel);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// PNG's chunk CRC (ISO 3309, reflected 0xEDB88320).
uint32_t png_crc(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

Bytes png_encode_rgba(const uint8_t* rgba, uint32_t width, uint32_t height, bool interlaced) {
    return png_encode(rgba, width, height, PNG_COLOR_TYPE_RGB_ALPHA, 4, interlaced);
}

Bytes png_encode_grey(const uint8_t* grey, uint32_t width, uint32_t height) {
    return png_encode(grey, width, height, PNG_COLOR_TYPE_GRAY, 1, false);
}

Bytes jpeg_encode_rgb(const uint8_t* rgb, uint32_t width, uint32_t height, int quality,
                      bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset quality
    // and scan settings, so those calls come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    // jpeg_mem_dest allocated the buffer with malloc and jpeg_destroy_compress doesn't free it, so
    // it is released here after the copy.
    std::free(buffer);
    return out;
}

Bytes png_with_claimed_size(const Bytes& png, uint32_t width, uint32_t height) {
    Bytes out = png;
    // Signature 8, then IHDR: length 4, type 4, width 4, height 4, ... 13 bytes of data, CRC.
    if (out.size() < 33) return out;
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian: width 300 is stored as 00 00 01 2C.
        out[16 + i] = uint8_t(width >> (24 - 8 * i));
        out[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the chunk's type and data but not its length: 4 + 13 = 17 bytes from offset
    // 12, which puts the CRC at 29.
    const uint32_t crc = png_crc(out.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        out[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return out;
}
