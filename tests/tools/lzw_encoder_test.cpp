/*
 * Checks the LZW encoder against hand-worked bytes and against the engine's decoder. The
 * exact-byte test pins the bit order and code values, while the round trips cover data too large
 * to work out by hand. A last test bounds the packed size.
 */
#include "tools/writers/lzw_encoder.h"

#include "engine/lzw.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Bytes RoundTrip(const Bytes& data, const LzwEncodeOptions& options = {}) {
    Bytes packed = lzw_encode(data, options);
    Bytes out(data.size());
    size_t count = 0;
    EXPECT_EQ(lzw_decode(packed.data(), packed.size(), out.data(), out.size(), &count), 1);
    EXPECT_EQ(count, data.size());
    return out;
}

TEST(LzwEncoder, PacksCodesLeastSignificantBitFirst) {
    // Five 9-bit codes make 45 bits, padded to 6 bytes. Code 256 leaves its top bit in byte 1,
    // where the low seven bits of 65 join it: 1 + (65 << 1) = 0x83.
    EXPECT_EQ(lzw_pack_codes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}),
              (Bytes{0x00, 0x83, 0x08, 0x11, 0x18, 0x10}));
    EXPECT_EQ(lzw_encode(Bytes{0x41, 0x42, 0x41, 0x42}),
              (Bytes{0x00, 0x83, 0x08, 0x11, 0x18, 0x10}));
    EXPECT_EQ(lzw_encode(Bytes{}), lzw_pack_codes({{257, 9}}));
}

// Our decoder reads back what the encoder wrote, through every width, full dictionaries and
// resets, and the encoder's own early resets.
TEST(LzwEncoder, RoundTripsThroughTheDecoder) {
    std::mt19937 random(99);
    std::vector<std::pair<const char*, Bytes>> inputs;
    Bytes noise(200000);
    for (auto& b : noise)
        b = uint8_t(random());
    inputs.push_back({"noise: many full dictionaries", noise});
    Bytes low(64000);
    for (auto& b : low)
        b = uint8_t(random() % 4);
    inputs.push_back({"four colours", low});
    // A run makes the encoder send a code the decoder is only just defining.
    inputs.push_back({"one colour (long strings)", Bytes(300000, 0x55)});
    Bytes gradient(64000);
    for (size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = uint8_t((i % 320) / 20);
    inputs.push_back({"gradient", gradient});
    inputs.push_back({"one byte", Bytes{7}});
    inputs.push_back({"two equal bytes", Bytes{7, 7}});
    for (const auto& [what, data] : inputs) {
        EXPECT_EQ(RoundTrip(data), data) << what;
        EXPECT_EQ(RoundTrip(data, LzwEncodeOptions{100}), data) << what;
    }
}

TEST(LzwEncoder, CompressesPictures) {
    Bytes flat(64000, 3);
    // Matches grow by one byte per code, so about 358 codes cover 64000 bytes, roughly 450 bytes
    // packed.
    EXPECT_LT(lzw_encode(flat).size(), 1000u);
}

} // namespace
