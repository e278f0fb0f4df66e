// The HD assets' pictures: PNG and JPEG files of our own writer decode to BGRA, and hostile ones
// (cut short, too large, a header that lies about its size, not a picture at all) are refused
// with one line naming the file, an empty result, and no read past the bytes given (the inputs
// are copied into blocks of exactly their size, which the sanitizer build watches).
#include "render/image_decode.h"

#include "tests/support/test_support.h"
#include "tools/writers/image_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds small pictures in memory, encodes them and checks what the decoder makes of the bytes.
// The two picture makers give known pixels, decode runs the decoder while it captures stderr, and
// Decoded brings the result, pixels, size and log back to the test. PNG must return the exact
// pixels and JPEG near ones, while a damaged file must leave nothing but its log line. The last
// test goes through files in a temporary folder and image_load_bgra instead. Only one stderr
// capture can be open at a time, so each must be ended before the next begins.
std::vector<uint8_t> test_rgba(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            // Each channel has its own formula, so a swapped channel, row or column shows as a
            // mismatch. The casts wrap: x 12, y 0 gives 444, stored as 188.
            p[0] = uint8_t(x * 37 + y), p[1] = uint8_t(y * 53), p[2] = uint8_t(x ^ y * 7);
            p[3] = uint8_t(255 - x * 9);
        }
    return rgba;
}

// A smooth picture, which JPEG keeps within a few levels.
std::vector<uint8_t> smooth_rgb(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            // At 40 x 24 red runs from 40 to 196 and green from 200 down to 131, with no jump. At
            // 64 wide red wraps to 0 at x 54, which does no harm because the 64 x 64 pictures are
            // only used for refusals, where no pixel is compared.
            p[0] = uint8_t(40 + x * 4), p[1] = uint8_t(200 - y * 3), p[2] = 128;
        }
    return rgb;
}

struct Decoded {
    int ok = 0;
    std::vector<uint8_t> pixels;
    // Neither 0 nor a size used here, so a refusal passes only if the decoder itself writes the
    // zeros.
    uint32_t w = 99, h = 99;
    std::string log;
};

// Decodes from a heap block of exactly the file's size.
Decoded decode(const Bytes& file, const char* name = "test.img") {
    Decoded d;
    // An empty file still gets a block of one byte, while the size passed on stays 0. The copy is
    // skipped because data() of an empty vector may be null, which memcpy must not be given.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() ? file.size() : 1]);
    if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
    testing::internal::CaptureStderr();
    d.ok = image_decode_bgra(exact.get(), file.size(), name, &d.pixels, &d.w, &d.h);
    d.log = testing::internal::GetCapturedStderr();
    return d;
}

// The width and height of a JPEG's frame header set to other values.
Bytes jpeg_with_claimed_size(Bytes jpeg, uint16_t w, uint16_t h) {
    // Starts after the two-byte start marker and looks for FF C0 (baseline) or FF C2
    // (progressive). The bound keeps the last byte written, i + 8, inside the file.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the marker come two length bytes and one precision byte, then height before
            // width, high byte first: 8000 is written as 1F 40.
            jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
            return jpeg;
        }
    // Records the failure without leaving, since the fatal macros cannot be used in a function
    // that returns a value.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST(ImageDecode, PngOfEveryLayoutDecodesToTheSameBgra) {
    const uint32_t w = 13, h = 7;
    const std::vector<uint8_t> rgba = test_rgba(w, h);
    std::vector<uint8_t> bgra = rgba, grey(size_t(w) * h), grey_bgra(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        std::swap(bgra[i * 4], bgra[i * 4 + 2]);
        // Wraps near the end: the last of the 91 pixels is 90 x 3 = 270, stored as 14.
        grey[i] = uint8_t(i * 3);
        // One memset writes the same level to blue, green and red; alpha is set apart, since a
        // grey file has none and must decode as opaque.
        std::memset(&grey_bgra[i * 4], grey[i], 3);
        grey_bgra[i * 4 + 3] = 255;
    }
    const struct {
        const char* what;
        Bytes file;
        const std::vector<uint8_t>* expected;
    } cases[] = {
        {"rgba", png_encode_rgba(rgba.data(), w, h), &bgra},
        {"interlaced rgba", png_encode_rgba(rgba.data(), w, h, true), &bgra},
        {"grey", png_encode_grey(grey.data(), w, h), &grey_bgra},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.file);
        ASSERT_EQ(d.ok, 1) << c.what << ": " << d.log;
        EXPECT_EQ(d.w, w);
        EXPECT_EQ(d.h, h);
        EXPECT_EQ(d.pixels, *c.expected) << c.what;
        EXPECT_EQ(d.log, "") << c.what;
    }
}

TEST(ImageDecode, JpegDecodesToOpaqueBgraCloseToItsPicture) {
    const uint32_t w = 40, h = 24;
    const std::vector<uint8_t> rgb = smooth_rgb(w, h);
    for (const bool progressive : {false, true}) {
        const Decoded d = decode(jpeg_encode_rgb(rgb.data(), w, h, 95, progressive));
        ASSERT_EQ(d.ok, 1) << d.log;
        ASSERT_EQ(d.w, w);
        ASSERT_EQ(d.h, h);
        int worst = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            EXPECT_EQ(d.pixels[i * 4 + 3], 255);
            // Output is BGRA and the source RGB, so channel c is compared with 2 - c: c 0 is blue,
            // the third source byte. One bad channel anywhere sets the worst difference.
            for (int c = 0; c < 3; ++c)
                worst =
                    std::max(worst, std::abs(int(d.pixels[i * 4 + c]) - int(rgb[i * 3 + 2 - c])));
        }
        EXPECT_LE(worst, 8) << "progressive " << progressive;
    }
}

TEST(ImageDecode, HostileFilesAreRefusedWithALineAndNothingKept) {
    const std::vector<uint8_t> rgba = test_rgba(16, 16);
    const std::vector<uint8_t> rgb = smooth_rgb(64, 64);
    const Bytes png = png_encode_rgba(rgba.data(), 16, 16);
    const Bytes jpeg = jpeg_encode_rgb(rgb.data(), 64, 64);
    const Bytes progressive = jpeg_encode_rgb(rgb.data(), 64, 64, 90, true);
    // One row, one pixel wider than the limit. This file is honest about its size, unlike the
    // claimed sizes, so the limit is tested on a well-formed picture too.
    const std::vector<uint8_t> wide_grey(kImageSideLimit + 1, 7);
    // The expected words tell which check refused the file. A 16 x 16 PNG claiming 16 x 40 is
    // plausible for its length and fails as unreadable, 8000 x 8000 is too much for its bytes, and
    // 40000 x 2 breaks the size limit. The 12 bytes cut from the end are the whole closing chunk.
    const struct {
        const char* what;
        Bytes file;
        const char* says;
    } cases[] = {
        {"empty", {}, "neither a PNG nor a JPEG"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0, 0}, "neither a PNG nor a JPEG"},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), "not a readable PNG"},
        {"PNG cut in its header", Bytes(png.begin(), png.begin() + 20), "not a readable PNG"},
        {"PNG cut in its pixels", Bytes(png.begin(), png.begin() + png.size() / 2),
         "not a readable PNG"},
        {"PNG without its end", Bytes(png.begin(), png.end() - 12), "not a readable PNG"},
        {"PNG claiming a little more", png_with_claimed_size(png, 16, 40), "not a readable PNG"},
        {"PNG claiming far more", png_with_claimed_size(png, 8000, 8000), "more than its"},
        {"PNG claiming too much", png_with_claimed_size(png, 40000, 2), "larger than"},
        {"PNG too wide", png_encode_grey(wide_grey.data(), kImageSideLimit + 1, 1), "larger than"},
        {"JPEG cut in its header", Bytes(jpeg.begin(), jpeg.begin() + 100), "not a readable JPEG"},
        {"JPEG cut in its scan", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3),
         "not a readable JPEG"},
        {"progressive JPEG cut", Bytes(progressive.begin(), progressive.begin() + 400),
         "not a readable JPEG"},
        {"JPEG claiming far more", jpeg_with_claimed_size(jpeg, 8000, 8000), "more than its"},
        {"JPEG claiming too much", jpeg_with_claimed_size(jpeg, 65000, 65000), "larger than"},
        {"JPEG claiming no width", jpeg_with_claimed_size(jpeg, 0, 64), "not a readable JPEG"},
    };
    for (const auto& c : cases) {
        const Decoded d = decode(c.file, "hostile.img");
        EXPECT_EQ(d.ok, 0) << c.what;
        EXPECT_TRUE(d.pixels.empty()) << c.what;
        EXPECT_EQ(d.w, 0u) << c.what;
        EXPECT_EQ(d.h, 0u) << c.what;
        EXPECT_EQ(Lines(d.log).size(), 1u) << c.what << ": " << d.log;
        // rfind with position 0 can match only at the start, so this asks that the line begins
        // with the file's name.
        EXPECT_EQ(d.log.rfind("image hostile.img: ", 0), 0u) << c.what << ": " << d.log;
        EXPECT_NE(d.log.find(c.says), std::string::npos) << c.what << ": " << d.log;
    }
}

TEST(ImageDecode, FilesLoadIntoAFreeableBlockOrNull) {
    TempDir dir;
    const std::vector<uint8_t> rgba = test_rgba(3, 2);
    const Bytes png = png_encode_rgba(rgba.data(), 3, 2);
    ASSERT_TRUE(WriteBytesToFile(dir / "a.png", png));
    uint32_t w = 0, h = 0;
    uint8_t* block = image_load_bgra((dir / "a.png").c_str(), &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(block[0], rgba[2]);
    EXPECT_EQ(block[2], rgba[0]);
    // The block is released with free, not delete[], which is what callers of image_load_bgra must
    // do as well.
    std::free(block);

    // Thirty bytes end inside the checksum of the PNG's first chunk, which runs from byte 29 to
    // 32.
    ASSERT_TRUE(WriteBytesToFile(dir / "cut.png", Bytes(png.begin(), png.begin() + 30)));
    testing::internal::CaptureStderr();
    EXPECT_EQ(image_load_bgra(nullptr, &w, &h), nullptr);
    EXPECT_EQ(image_load_bgra((dir / "missing.png").c_str(), &w, &h), nullptr);
    EXPECT_EQ(image_load_bgra((dir / "cut.png").c_str(), &w, &h), nullptr);
    EXPECT_EQ(image_load_bgra(dir.path().c_str(), &w, &h), nullptr); // a folder
    const std::string log = testing::internal::GetCapturedStderr();
    // Both still held 3 and 2 from the good load, so the zeros come from the failed calls.
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_NE(log.find("cut.png: not a readable PNG"), std::string::npos) << log;
    EXPECT_NE(log.find(dir.path() + ": a folder"), std::string::npos) << log;
    EXPECT_EQ(log.find("missing.png"), std::string::npos) << log; // the caller's to say
}

} // namespace
