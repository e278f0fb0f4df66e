/*
 * Checks the packet container from both ends: its exact header layout, and its entries as read
 * back by the engine. Packets are filled entry by entry and then serialised by packet_build, which
 * can refuse. The round trip feeds the same bytes to the file loader and the in-memory extractor.
 */
#include "tools/writers/packet_writer.h"

#include "engine/memory.h"
#include "engine/packet.h"
#include "platform/byte_order.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

TEST(PacketWriter, LaysOutTheContainer) {
    PacketWriter packet;
    packet_add_stored(packet, Text("abc"));
    packet_add_lzw(packet, Text("xyzxyz"));
    packet_add_stored(packet, Text("q"), 9);
    Bytes bytes;
    ASSERT_TRUE(packet_build(packet, &bytes));
    EXPECT_EQ(read_le32(bytes.data()), bytes.size());
    // Data starts after the size word and three 4-byte entry words: 4 + 3 * 4 = 16. An entry word
    // keeps the offset in its low 24 bits and the entry's type in the top byte, 0 for stored and 1
    // for LZW.
    EXPECT_EQ(read_le32(bytes.data() + 4), 16u);
    EXPECT_EQ(read_le32(bytes.data() + 8), 19u | (1u << 24));
    Bytes lzw = packet_lzw_entry_bytes(Text("xyzxyz"));
    // An LZW entry opens with its unpacked length.
    EXPECT_EQ(read_le32(lzw.data()), 6u);
    EXPECT_EQ(read_le32(bytes.data() + 12), uint32_t(19 + lzw.size()) | (9u << 24));
    EXPECT_EQ(bytes.size(), 16 + 3 + lzw.size() + 1);
}

TEST(PacketWriter, RefusesWhatTheFormatCannotHold) {
    std::string error;
    Bytes bytes;
    EXPECT_FALSE(packet_build(PacketWriter{}, &bytes, &error));
    PacketWriter big;
    packet_add_stored(big, Bytes(0xFFFFF0, 0));
    // This entry starts at 12 + 0xFFFFF0 = 0xFFFFFC, which still fits 24 bits, but it ends at
    // 0x100001C, so the end counts too.
    packet_add_stored(big, Bytes(32, 0));
    EXPECT_FALSE(packet_build(big, &bytes, &error));
    EXPECT_NE(error.find("24-bit"), std::string::npos);
}

// What the writer builds, the game's loaders read back: from a file and from memory.
TEST(PacketWriter, RoundTripsThroughTheLoaders) {
    std::vector<Bytes> entries;
    Bytes picture(64000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t((i / 320) ^ (i % 320));
    PacketWriter packet;
    packet_add_lzw(packet, picture);
    packet_add_stored(packet, picture);
    packet_add_lzw(packet, Text("x"));
    packet_add_stored(packet, Text("tail"));
    const Bytes expected[] = {picture, picture, Text("x"), Text("tail")};
    Bytes bytes;
    ASSERT_TRUE(packet_build(packet, &bytes));

    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "RT.VGA", std::string(bytes.begin(), bytes.end())));
    ScopedChdir cd(dir.path());
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(PacketSize("RT.VGA", n), int32_t(expected[n].size())) << n;
        // With no buffer passed, the loader allocates the block, and the caller must release it
        // with FreeMem.
        uint8_t* block = static_cast<uint8_t*>(PacketLoad("RT.VGA", n, nullptr, 0));
        ASSERT_NE(block, nullptr) << n;
        EXPECT_EQ(Bytes(block, block + expected[n].size()), expected[n]) << n;
        FreeMem(block);

        // The extractor's buffer also belongs to the caller but is released with std::free, so the
        // two must not be swapped.
        uint8_t* out = nullptr;
        size_t size = 0;
        ASSERT_EQ(packet_extract_entry(bytes.data(), bytes.size(), n, &out, &size), 1) << n;
        EXPECT_EQ(Bytes(out, out + size), expected[n]) << n;
        std::free(out);
    }
}

} // namespace
