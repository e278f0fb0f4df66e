// The HD assets' picture decoder. libpng and libjpeg report errors by longjmp, so each decoder
// keeps all it touches after its setjmp in one record reached through a pointer, and nothing
// with a destructor is made between the setjmp and the library calls.
#include "render/image_decode.h"

#include "platform/paths.h"

#include <png.h>

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The text is formatted first and cut at 255 characters, so that the whole line goes out in a
// single call.
void refuse(const char* name, const char* format, ...) {
    char why[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    std::fprintf(stderr, "image %s: %s\n", name, why);
}

// Sides within the limits and the whole picture within kImagePixelLimit.
bool sizes_allowed(const char* name, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) {
        refuse(name, "%ux%u has no pixels", width, height);
        return false;
    }
    // The side limit alone would let 16384 x 16384 through, 268435456 pixels against the 67108864
    // allowed. The product is taken in 64 bits so that it can't wrap before it is compared.
    if (width > kImageSideLimit || height > kImageSideLimit ||
        uint64_t(width) * height > kImagePixelLimit) {
        refuse(name, "%ux%u is larger than the %u a side and %llu pixels read", width, height,
               kImageSideLimit, static_cast<unsigned long long>(kImagePixelLimit));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// PNG

// Deflate packs at most 1032 bytes into one: image data beyond that ratio of the file cannot be
// in it, whatever its header says.
constexpr uint64_t kDeflateMaxRatio = 1032;

// The state shared by png_run and the libpng callbacks. It lives in decode_png's frame, outside
// the setjmp, so a longjmp skips no destructor and the row vector is still freed.
struct PngJob {
    const uint8_t* data = nullptr;
    // at is the read position and never passes size.
    size_t size = 0, at = 0;
    const char* name = "";
    char error[200] = {};
    bool refused = false; // a line was printed already
    std::vector<uint8_t>* pixels = nullptr;
    std::vector<png_bytep> rows;
    uint32_t width = 0, height = 0;
};

void png_read_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // Written as a subtraction, the test can't overflow for a huge count. png_error doesn't
    // return, so the copy below runs only when the bytes are there.
    if (count > job->size - job->at) png_error(png, "the file ends early");
    std::memcpy(out, job->data + job->at, count);
    job->at += count;
}

// libpng requires that its error handler never returns. The message is copied into the job before
// the jump, and control comes out at the setjmp in png_run.
void png_on_error(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message ? message : "error");
    png_longjmp(png, 1);
}

void png_on_warning(png_structp, png_const_charp) {} // a warning leaves a readable picture

bool png_run(PngJob* job, png_structp png, png_infop info) {
    // An error raised by a libpng call below returns here a second time. The structs are not freed
    // here: decode_png destroys them on every outcome.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, job, png_read_memory);
    // The sides are checked below, with a line of our own.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Caps what a single chunk may make libpng allocate, at 8 MiB.
    png_set_chunk_malloc_max(png, 8u * 1024u * 1024u);
    png_read_info(png, info);
    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    if (!sizes_allowed(job->name, job->width, job->height)) {
        job->refused = true;
        return false;
    }
    // The size of the unpacked stream in the file's own format, with one filter byte a row. A 1000
    // x 1000 picture of 8-bit RGB needs 1000 x 3001 = 3001000 bytes, so a file under 2908 bytes
    // can't hold it. This has to be computed before the transforms below change the row size.
    const uint64_t raw = uint64_t(job->height) * (uint64_t(png_get_rowbytes(png, info)) + 1);
    if (raw > uint64_t(job->size) * kDeflateMaxRatio) {
        refuse(job->name, "its header claims %ux%u, more than its %zu bytes can hold", job->width,
               job->height, job->size);
        job->refused = true;
        return false;
    }
    const int colour = png_get_color_type(png, info);
    png_set_expand(png); // palette, grey below 8 bits, transparency chunk
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Pictures without alpha get 255 as their fourth byte; those with an alpha channel keep their
    // own.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the transforms to the info record, so the row size read next is that of the
    // converted rows. Transforms must be set before this call.
    png_read_update_info(png, info);
    // The row pointers are set width x 4 bytes apart, so a longer converted row would run into the
    // next one and, at the last row, past the buffer.
    if (png_get_rowbytes(png, info) != size_t(job->width) * 4) {
        refuse(job->name, "its pixels do not convert to 4 bytes each");
        job->refused = true;
        return false;
    }
    // The first large allocation, made only after the header has passed every check. The row
    // pointers are taken after it, since resizing may move the block.
    job->pixels->resize(size_t(job->width) * job->height * 4);
    job->rows.resize(job->height);
    for (uint32_t y = 0; y < job->height; ++y)
        job->rows[y] = job->pixels->data() + size_t(y) * job->width * 4;
    png_read_image(png, job->rows.data());
    // Reads on to the closing chunk, so a file cut off after its pixel data is refused as well.
    png_read_end(png, nullptr);
    return true;
}

// The sizes are written only on success. After a failure the vector may hold part of a picture,
// which image_decode_bgra clears.
bool decode_png(const uint8_t* data, size_t size, const char* name, std::vector<uint8_t>* pixels,
                uint32_t* width, uint32_t* height) {
    PngJob job;
    job.data = data;
    job.size = size;
    job.name = name;
    job.pixels = pixels;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_on_error, png_on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either of the two creations failed, so this one test covers both.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        refuse(name, "out of memory for the PNG reader");
        return false;
    }
    const bool ok = png_run(&job, png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        // A refusal inside png_run has printed its own line; this one is for errors libpng raised,
        // so each file gets one line.
        if (!job.refused) refuse(name, "not a readable PNG (%s)", job.error);
        return false;
    }
    *width = job.width;
    *height = job.height;
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG

// A Huffman-coded picture spends at least one bit on every 8 x 8 block's DC term: 512 pixels a
// byte at most, taken twice over.
constexpr uint64_t kJpegPixelsPerByte = 1024;

struct JpegJob {
    jpeg_error_mgr error_manager; // first: the library's error pointer is the job's
    jmp_buf jump;
    char error[JMSG_LENGTH_MAX] = {};
    bool refused = false;
    const char* name = "";
    size_t size = 0;
    std::vector<uint8_t>* pixels = nullptr;
    uint32_t width = 0, height = 0;
};

// Replaces the library's default handler, which would end the process. Like that one it must not
// return, so it jumps back into jpeg_run.
void jpeg_on_error(j_common_ptr cinfo) {
    auto* job = reinterpret_cast<JpegJob*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, job->error);
    std::longjmp(job->jump, 1);
}

// Warnings (a file that ends early, damaged data) are counted and end the decoding after; the
// library would hand out a picture filled with grey.
void jpeg_on_message(j_common_ptr cinfo, int level) {
    auto* job = reinterpret_cast<JpegJob*>(cinfo->err);
    if (level >= 0) return; // trace messages
    // The count has to be kept here because this function replaces the one that did it. Only the
    // first warning's text is kept for the refusal line.
    if (cinfo->err->num_warnings++ == 0) (*cinfo->err->format_message)(cinfo, job->error);
}

bool jpeg_run(JpegJob* job, jpeg_decompress_struct* cinfo, const uint8_t* data) {
    // Set before the decompressor is created, since creating it can already raise an error.
    if (setjmp(job->jump)) return false;
    jpeg_create_decompress(cinfo);
    // Must follow the creation, which sets up the memory manager. The limit matters for
    // progressive files, whose coefficients are held for the whole picture.
    cinfo->mem->max_memory_to_use = 512l * 1024 * 1024;
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(job->size));
    jpeg_read_header(cinfo, TRUE);
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    if (!sizes_allowed(job->name, job->width, job->height)) {
        job->refused = true;
        return false;
    }
    // A file of 1000 bytes may claim at most 1024000 pixels: 1000 x 1024 passes, 1024 x 1024 does
    // not. Arithmetic coding can spend less than a bit on a block, so the bound doesn't apply to
    // it.
    if (!cinfo->arith_code &&
        uint64_t(job->width) * job->height > uint64_t(job->size) * kJpegPixelsPerByte) {
        refuse(job->name, "its header claims %ux%u, more than its %zu bytes can hold", job->width,
               job->height, job->size);
        job->refused = true;
        return false;
    }
    // The library converts these two colour spaces to CMYK only, so asking for BGRA would fail
    // later with a less telling message.
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        refuse(job->name, "a CMYK JPEG is not read");
        job->refused = true;
        return false;
    }
    // Has to stand between reading the header, which sets a default, and the start, which fixes
    // the conversion. The alpha byte comes out as 255.
    cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != job->width || cinfo->output_height != job->height ||
        cinfo->output_components != 4) {
        refuse(job->name, "its pixels do not convert to 4 bytes each");
        job->refused = true;
        return false;
    }
    job->pixels->resize(size_t(job->width) * job->height * 4);
    // The library advances output_scanline itself, and the row's address is derived from it. The
    // first warning ends the loop, so a damaged picture isn't decoded to its end.
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = job->pixels->data() + size_t(cinfo->output_scanline) * job->width * 4;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
        if (cinfo->err->num_warnings) return false;
    }
    jpeg_finish_decompress(cinfo);
    // Finishing reads the rest of the stream and may warn again, so the count is checked once
    // more.
    return cinfo->err->num_warnings == 0;
}

bool decode_jpeg(const uint8_t* data, size_t size, const char* name, std::vector<uint8_t>* pixels,
                 uint32_t* width, uint32_t* height) {
    auto* job = new JpegJob;
    // Zeroed, so that destroying it is harmless even when its creation failed early.
    auto* cinfo = new jpeg_decompress_struct{};
    job->name = name;
    job->size = size;
    job->pixels = pixels;
    // Fills in the whole handler table, so the two replacements below must come after it.
    cinfo->err = jpeg_std_error(&job->error_manager);
    job->error_manager.error_exit = jpeg_on_error;
    job->error_manager.emit_message = jpeg_on_message;
    const bool ok = jpeg_run(job, cinfo, data);
    jpeg_destroy_decompress(cinfo);
    if (!ok && !job->refused) refuse(name, "not a readable JPEG (%s)", job->error);
    if (ok) {
        *width = job->width;
        *height = job->height;
    }
    delete cinfo;
    delete job;
    return ok;
}

} // namespace

int image_decode_bgra(const uint8_t* data, size_t size, const char* name,
                      std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height) {
    uint32_t w = 0, h = 0;
    name = name ? name : "(memory)";
    bool ok = false;
    if (!pixels) return 0;
    pixels->clear();
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is tested before the bytes, so a short or empty input is never read past its end.
    if (data && size >= 8 && std::memcmp(data, kPng, 8) == 0)
        ok = decode_png(data, size, name, pixels, &w, &h);
    else if (data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        ok = decode_jpeg(data, size, name, pixels, &w, &h);
    else
        refuse(name, "neither a PNG nor a JPEG file");
    if (!ok) {
        pixels->clear();
        // A decode that failed late may hold up to 256 MiB; clearing alone would keep that memory.
        pixels->shrink_to_fit();
        w = h = 0;
    }
    if (width) *width = w;
    if (height) *height = h;
    return ok ? 1 : 0;
}

int wic_decode_bgra(const char* path, std::vector<uint8_t>* pixels, uint32_t* width,
                    uint32_t* height) {
    // Cleared first, so that every early return below leaves zero sizes and no pixels.
    if (width) *width = 0;
    if (height) *height = 0;
    if (pixels) pixels->clear();
    if (!path || !pixels) return 0;
    FILE* file = OpenFileForReading(path, kImageFileLimit);
    if (!file) {
        // A refused file has had its line; a missing one is the caller's to report.
        if (errno == EACCES) refuse(path, "cannot be opened");
        return 0;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // The limit is held while reading too, whatever length the file had when it was opened.
        if (bytes.size() + got > kImageFileLimit) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on an error, and only the stream can tell which, so it
    // is asked before it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        refuse(path, "could not be read");
        return 0;
    }
    return image_decode_bgra(bytes.data(), bytes.size(), path, pixels, width, height);
}

uint8_t* image_load_bgra(const char* path, uint32_t* width, uint32_t* height) {
    if (width) *width = 0;
    if (height) *height = 0;
    if (!path) return nullptr;
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    if (!wic_decode_bgra(path, &pixels, &w, &h)) return nullptr;
    // A decoded picture has at least one pixel, so the size is never 0 and a null block can only
    // mean that memory ran out. Vector and block exist together for a moment, which doubles the
    // memory needed.
    auto* block = static_cast<uint8_t*>(std::malloc(pixels.size()));
    if (!block) {
        refuse(path, "out of memory for %ux%u", w, h);
        return nullptr;
    }
    std::memcpy(block, pixels.data(), pixels.size());
    if (width) *width = w;
    if (height) *height = h;
    return block;
}
