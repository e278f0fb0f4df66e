/*
 * Drives the LZW decoder with code streams built by hand and with pictures packed by the encoder,
 * and checks its result, byte count and output. CodeStream follows the code width as codes are
 * added, so a valid or broken stream can be written as a plain list of codes. Decode runs such a
 * stream into a buffer of exactly the given capacity. The streams accepted here fill that capacity
 * exactly and finish with the end code.
 */
#include "engine/lzw.h"

#include "tools/writers/lzw_encoder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Hand-made code streams, each code at the width the decoder reads it with.
class CodeStream {
  public:
    CodeStream& add(int code) {
        // The code is stored at the width in force before it takes effect, so a reset is itself
        // still written at the old width.
        codes_.push_back({code, width_});
        if (code == LZW_RESET_CODE) {
            width_ = 9;
            next_ = LZW_FIRST_FREE_CODE;
            threshold_ = 512;
            previous_ = false;
        } else if (code != LZW_END_CODE) {
            // The first code after a reset adds no entry, because an entry needs a previous
            // string. With 258 as the first free code, the 255th code after a reset brings next_
            // to 512, so the 256th is the first written with 10 bits. Width stops at 12.
            if (previous_ && ++next_ == threshold_ && width_ < 12) {
                ++width_;
                threshold_ <<= 1;
            }
            previous_ = true;
        }
        return *this;
    }
    Bytes bytes() const { return lzw_pack_codes(codes_); }

  private:
    std::vector<std::pair<int, int>> codes_;
    int width_ = 9, next_ = LZW_FIRST_FREE_CODE, threshold_ = 512;
    bool previous_ = false;
};

struct Decoded {
    int ok;
    size_t count;
    Bytes out;
};

Decoded Decode(const Bytes& in, size_t capacity) {
    Decoded d{0, 0, Bytes(capacity)};
    d.ok = lzw_decode(in.data(), in.size(), d.out.data(), capacity, &d.count);
    return d;
}

TEST(LzwDecode, ThePublishedVectors) {
    // Codes are packed from the low bit up: 256 leaves byte 0 zero and sets bit 0 of byte 1, where
    // 65 shifted by one adds 0x82 to make 0x83.
    const Bytes abab = {0x00, 0x83, 0x08, 0x11, 0x18, 0x10}; // 256 65 66 258 257
    Decoded four = Decode(abab, 4);
    EXPECT_EQ(four.ok, 1);
    EXPECT_EQ(four.count, 4u);
    EXPECT_EQ(four.out, (Bytes{0x41, 0x42, 0x41, 0x42}));
    // The end code comes before the output is full.
    EXPECT_EQ(Decode(abab, 5).ok, 0);
    EXPECT_EQ(Decode(abab, 5).count, 4u);

    // A code equal to the next free code repeats the previous string plus its first byte.
    Decoded aaa = Decode(CodeStream().add(256).add(65).add(258).add(257).bytes(), 3);
    EXPECT_EQ(aaa.ok, 1);
    EXPECT_EQ(aaa.out, (Bytes{0x41, 0x41, 0x41}));
    // Right after a reset there is no previous string to repeat, so even the next free code is
    // invalid.
    EXPECT_EQ(Decode(CodeStream().add(256).add(258).bytes(), 1).ok, 0);
}

TEST(LzwDecode, StartAndEndRules) {
    struct Case {
        const char* what;
        Bytes data;
        size_t capacity;
        int ok;
    };
    const Case cases[] = {
        {"end alone, empty output", CodeStream().add(257).bytes(), 0, 1},
        {"end alone, output wanted", CodeStream().add(257).bytes(), 1, 0},
        {"reset then end, empty output", CodeStream().add(256).add(257).bytes(), 0, 1},
        {"literal first", CodeStream().add(65).add(257).bytes(), 1, 0},
        {"no input", Bytes{}, 0, 0},
        {"input ends before the end code", CodeStream().add(256).add(65).bytes(), 1, 0},
        {"code above the next free code", CodeStream().add(256).add(65).add(300).bytes(), 8, 0},
        {"output longer than the capacity", CodeStream().add(256).add(65).add(66).add(257).bytes(),
         1, 0},
        {"reset in the middle", CodeStream().add(256).add(65).add(256).add(66).add(257).bytes(), 2,
         1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.data, c.capacity).ok, c.ok) << c.what;
}

// After reset, 3839 literals fill the dictionary up to entry 4095.
CodeStream FullDictionary() {
    CodeStream stream;
    stream.add(256);
    for (int i = 0; i < 3839; ++i)
        stream.add(i % 251);
    return stream;
}

TEST(LzwDecode, DictionaryPastCode4095NeedsAReset) {
    Decoded full = Decode(FullDictionary().add(257).bytes(), 3839);
    EXPECT_EQ(full.ok, 1);
    EXPECT_EQ(full.out[3838], 3838 % 251);

    // The table is full, so one more literal without a reset must fail although its value is
    // valid.
    EXPECT_EQ(Decode(FullDictionary().add(7).add(257).bytes(), 3840).ok, 0);

    // Entry 258 is "7 8" again after the reset.
    Decoded reset = Decode(FullDictionary().add(256).add(7).add(8).add(258).add(257).bytes(), 3843);
    // The size is 3839 literals, then 7 and 8, then the two bytes of entry 258: 3843.
    EXPECT_EQ(reset.ok, 1);
    EXPECT_EQ(Bytes(reset.out.end() - 4, reset.out.end()), (Bytes{7, 8, 7, 8}));
}

TEST(LzwDecode, NeverWritesPastTheCapacity) {
    std::mt19937 random(7);
    Bytes picture(64000);
    // Only seven values occur, so the packed codes stand for strings of several bytes, which can
    // straddle the capacity.
    for (auto& b : picture)
        b = uint8_t(random() % 7);
    Bytes packed = lzw_encode(picture);
    for (size_t capacity : {size_t(0), size_t(1), size_t(1000), size_t(63999)}) {
        Bytes out(capacity + 64, 0xEE);
        size_t count = 0;
        EXPECT_EQ(lzw_decode(packed.data(), packed.size(), out.data(), capacity, &count), 0);
        EXPECT_LE(count, capacity);
        for (size_t i = capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << capacity;
    }
}

TEST(LzwDecode, TruncatedDataFail) {
    Bytes picture(5000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * i % 13);
    Bytes packed = lzw_encode(picture);
    // The loop stops below the full size, so each cut loses at least one byte; the first is empty.
    for (size_t keep = 0; keep < packed.size(); keep += 97) {
        Bytes cut(packed.begin(), packed.begin() + long(keep));
        EXPECT_EQ(Decode(cut, picture.size()).ok, 0) << keep;
    }
}

TEST(LzwDecode, MaxDecodedSizeBoundsEveryStream) {
    EXPECT_EQ(lzw_max_decoded_size(0), 0u);
    // Two codes of nine bits write at most 1 + 2 bytes.
    EXPECT_EQ(lzw_max_decoded_size(3), 3u);
    // A constant run lets each code stand for one byte more than the last. Since 1 + 2 + ... + 447
    // = 100128, about 447 codes can cover the picture, which presses hard on the bound.
    Bytes constant(100000, 9);
    Bytes packed = lzw_encode(constant);
    EXPECT_GE(lzw_max_decoded_size(packed.size()), constant.size());
}

} // namespace
