// Mac resource forks (raw and AppleDouble), the splash PICT, colour tables and frame sets, read
// back from our writers by the demo's readers and, for the fork and the picture, by a small
// reader of the test's own.
#include "nebulon/nbl_mac.h"
#include "platform/byte_order.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Read straight after the call that failed, because a later SDL failure would replace the text.
std::string Error() {
    return sdl_error_text();
}

// The test's own reading of a fork: walks the map by its own arithmetic (no bounds beyond the
// writer's), so a writer and reader that agree on a wrong layout disagree with it.
Bytes IndependentResource(const Bytes& file, const std::string& type, int id) {
    // Stays 0 for a raw fork, whose offsets count from the start of the file. In an AppleDouble
    // file the same offsets count from where the entry with id 2, the resource fork, begins.
    size_t base = 0;
    if (file[0] == 0x00 && file[1] == 0x05 && file[2] == 0x16 && file[3] == 0x07) {
        // The entry count is the big-endian word at byte 24. The 12-byte entries start at 26, with
        // the id first and the offset four bytes later, hence 26 and 30 in the loop.
        const int entries = file[24] << 8 | file[25];
        for (int k = 0; k < entries; ++k)
            if (read_be32(&file[26 + 12 * size_t(k)]) == 2)
                base = read_be32(&file[30 + 12 * size_t(k)]);
    }
    const uint8_t* fork = &file[base];
    const uint8_t* data = fork + read_be32(fork);
    const uint8_t* map = fork + read_be32(fork + 4);
    // The word at map + 24 is relative to the map itself, not to the fork.
    const uint8_t* list = map + read_be16(map + 24);
    // Counts are stored less one. Read as signed, 0xFFFF becomes -1, so a list with no types gives
    // 0 passes.
    const int types = int16_t(read_be16(list)) + 1;
    for (int t = 0; t < types; ++t) {
        const uint8_t* e = list + 2 + 8 * t;
        if (std::string(reinterpret_cast<const char*>(e), 4) != type) continue;
        // The reference count is also stored less one, so the bound is inclusive: a stored 0 still
        // means one reference.
        for (int r = 0; r <= read_be16(e + 4); ++r) {
            // The offset in the type entry is measured from the start of the type list, where its
            // count word sits, not from the entry.
            const uint8_t* ref = list + read_be16(e + 6) + 12 * r;
            // Ids are signed 16-bit values; without the cast, 0xFFFF would read as 65535 and clut
            // -1 would not be found.
            if (int16_t(read_be16(ref)) != id) continue;
            // The top byte of this word holds attributes, so the mask keeps the 24-bit offset into
            // the data section. There a four-byte length comes before the payload, which the
            // return below skips.
            const uint8_t* at = data + (read_be32(ref + 4) & 0xFFFFFF);
            return Bytes(at + 4, at + 4 + read_be32(at));
        }
    }
    return {};
}

// PackBits the way the picture format defines it, on its own.
Bytes IndependentSplashPixels(const Bytes& pict) {
    Bytes pixels;
    // The rows start at this fixed offset. Each has a two-byte big-endian count of packed bytes,
    // then the packed bytes themselves.
    size_t p = 2176;
    for (int y = 0; y < 240; ++y) {
        const size_t end = p + 2 + (pict[p] << 8 | pict[p + 1]);
        for (p += 2; p < end;) {
            // The flag is signed: 0 to 127 copies the next f + 1 bytes, -127 to -1 repeats the
            // next byte 1 - f times, and -128 produces nothing. For example 0x81 is -127, so it
            // repeats its byte 128 times.
            const int8_t f = int8_t(pict[p++]);
            if (f >= 0) {
                pixels.insert(pixels.end(), &pict[p], &pict[p] + f + 1);
                p += size_t(f) + 1;
            } else if (f != -128) {
                pixels.insert(pixels.end(), size_t(1 - f), pict[p++]);
            }
        }
    }
    return pixels;
}

// Copies the bytes, so the result can still be compared after the blob is freed.
Bytes Blob(const NblBlob& b) {
    return Bytes(b.data, b.data + b.length);
}

// The terminating zero is left out, so a resource made from "abc" has a payload of three bytes.
Bytes Text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

// Writes the same four resources in three file forms and looks each up with the demo's reader and
// the independent one. The two clut entries are not adjacent in the list and one has a negative
// id, so grouping by type and signed ids are both exercised.
TEST(NblMacFork, RawAndAppleDoubleForksGiveEveryResourceBothReadersAgreeOn) {
    const std::vector<MacResource> resources = {
        {"clut", 251, Text("palette")},
        {"PICT", 129, Text("picture")},
        {"clut", -1, Text("minus one")},
        {"snd ", 500, Text("sound")},
    };
    TempDir dir;
    const Bytes raw = mac_resource_fork_bytes(resources);
    for (const Bytes& file :
         {raw, appledouble_bytes(raw), mac_resource_fork_bytes(resources, true)}) {
        ASSERT_TRUE(WriteBytesToFile(dir / "NebulonDemo.rsrc", file));
        for (const MacResource& r : resources) {
            NblBlob blob;
            ASSERT_EQ(nbl_read_mac_resource((dir / "NebulonDemo.rsrc").c_str(), r.type.c_str(),
                                            r.id, &blob),
                      0)
                << r.type << r.id << ": " << Error();
            EXPECT_EQ(Blob(blob), r.bytes);
            EXPECT_EQ(IndependentResource(file, r.type, r.id), r.bytes);
            nbl_blob_free(&blob);
        }
        // The type clut exists here but id 5 does not, so the lookup has to fail on the id after
        // it has matched the type.
        NblBlob missing;
        EXPECT_EQ(nbl_read_mac_resource((dir / "NebulonDemo.rsrc").c_str(), "clut", 5, &missing),
                  -1);
        EXPECT_EQ(Error(), "Resource clut/5 not found in " + (dir / "NebulonDemo.rsrc"));
    }
}

// Starts from one well-formed fork and spoils a single field or length per case, so a refusal can
// be put down to that change.
TEST(NblMacFork, MalformedForksAreRefusedAndAnEmptyTypeListFindsNothing) {
    const Bytes raw = mac_resource_fork_bytes({{"PICT", 129, Text("abc")}});
    const uint32_t map = read_be32(raw.data() + 4);
    struct Case {
        const char* what;
        Bytes file;
        const char* error_start;
    };
    // Takes the bytes by value, so `raw` stays intact for the cases that follow.
    auto edit = [](Bytes b, size_t at, uint32_t v, int width) {
        if (width == 4)
            write_be32(b.data() + at, v);
        else
            write_be16(b.data() + at, uint16_t(v));
        return b;
    };
    Bytes finder_only = appledouble_bytes(raw);
    // 26 + 12 is the id of the second entry. With it changed, no entry has id 2 and the file holds
    // no resource fork.
    write_be32(finder_only.data() + 26 + 12, 10); // the fork entry becomes another id
    // Byte 12 of the fork is the map length, which cannot equal the whole file when the map starts
    // later. The map's header takes 28 bytes, so a type list at 27 would overlap it. The payload
    // is three bytes, so a length of 4 runs one past it. A type count of 0xFFFF means zero types,
    // which is well formed, so that case expects "not found" instead of "Malformed".
    const Case cases[] = {
        {"version 1", edit(appledouble_bytes(raw), 4, 0x00010000, 4), "Malformed"},
        {"only finder info", finder_only, "Malformed"},
        {"short", Bytes(raw.begin(), raw.begin() + 15), "Malformed"},
        {"map past the end", edit(raw, 12, uint32_t(raw.size()), 4), "Malformed"},
        {"type list at 27", edit(raw, map + 24, 27, 2), "Malformed"},
        {"length word 0", edit(raw, 256, 0, 4), "Malformed"},
        {"length one past", edit(raw, 256, 4, 4), "Malformed"},
        {"references past the map", edit(raw, map + 28 + 2 + 4, 5, 2), "Malformed"},
        {"no types", edit(raw, map + 28, 0xFFFF, 2), "Resource PICT/129 not found"},
    };
    for (const Case& c : cases) {
        NblBlob blob;
        EXPECT_EQ(
            nbl_mac_resource_from_bytes(c.file.data(), c.file.size(), "f", "PICT", 129, &blob), -1)
            << c.what;
        // A prefix test: rfind with position 0 can match just at the start, and the rest of the
        // message is left open.
        EXPECT_EQ(Error().rfind(c.error_start, 0), 0u) << c.what << ": " << Error();
        EXPECT_EQ(blob.data, nullptr);
    }
}

// A 320 x 240 picture with both kinds of PackBits data in a row. The left 100 columns hold one
// value per row, which suits runs; to the right, neighbours differ by 7 modulo 251, so no two
// adjacent pixels are equal and literals are needed.
struct Splash {
    Bytes pixels = Bytes(320 * 240);
    MacColours colours{};
    Splash() {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                pixels[size_t(y) * 320 + size_t(x)] = uint8_t(x < 100 ? y / 8 : (x * 7 + y) % 251);
        // The three components follow different formulas, so swapped channels show up: entry 200
        // is 200, 55, 100.
        for (int k = 0; k < 256; ++k)
            colours[size_t(k)] = {uint8_t(k), uint8_t(255 - k), uint8_t(k / 2)};
    }
    Bytes Pict() const { return splash_pict_bytes(pixels.data(), colours); }
};

TEST(NblSplash, PictRoundTripsThroughOurWriterTheDemoAndAnIndependentReader) {
    const Splash s;
    const Bytes pict = s.Pict();
    // Checks the writer's bytes before they go into a fork, so a mismatch here points at the
    // picture and not at the resource map.
    EXPECT_EQ(IndependentSplashPixels(pict), s.pixels);
    TempDir dir;
    ASSERT_TRUE(WriteBytesToFile(dir / "f.rsrc", mac_resource_fork_bytes({{"PICT", 129, pict}})));
    NblBlob pixels;
    NblPalette palette;
    ASSERT_EQ(nbl_read_splash_pict((dir / "f.rsrc").c_str(), &pixels, &palette), 0) << Error();
    EXPECT_EQ(Blob(pixels), s.pixels);
    EXPECT_EQ(palette.rgba[4 * 200], 200);
    EXPECT_EQ(palette.rgba[4 * 200 + 1], 55);
    EXPECT_EQ(palette.rgba[4 * 200 + 2], 100);
    EXPECT_EQ(palette.rgba[4 * 200 + 3], 255);
    nbl_blob_free(&pixels);
}

// A splash the decoder refuses is reported with the fork it came from.
TEST(NblSplash, AMalformedSplashNamesItsFork) {
    const Splash s;
    Bytes pict = s.Pict();
    // Cuts the last byte, which leaves the closing 0x00FF opcode incomplete while the fork around
    // the picture stays well formed.
    pict.resize(pict.size() - 1);
    TempDir dir;
    ASSERT_TRUE(WriteBytesToFile(dir / "f.rsrc", mac_resource_fork_bytes({{"PICT", 129, pict}})));
    NblBlob pixels;
    NblPalette palette;
    EXPECT_EQ(nbl_read_splash_pict((dir / "f.rsrc").c_str(), &pixels, &palette), -1);
    EXPECT_EQ(Error(), "Unsupported or malformed NBL splash PICT/129 in " + (dir / "f.rsrc"));
    EXPECT_EQ(pixels.data, nullptr);
}

// Where the last of the 240 rows begins.
size_t LastRowAt(const Bytes& pict) {
    // Packed rows differ in length, so the offset has to be found by stepping over 239 rows, two
    // count bytes plus the packed bytes each time. The result points at the last row's count word,
    // not at its data.
    size_t p = 2176;
    for (int y = 0; y < 239; ++y)
        p += 2 + (pict[p] << 8 | pict[p + 1]);
    return p;
}

// The last row rewritten as `row` (PackBits bytes), with the picture's end as given.
Bytes WithLastRow(const Bytes& pict, const Bytes& row, const Bytes& end) {
    // Keeps everything before the last row's count word, then writes a count that matches `row`.
    // `end` is appended as it stands, so the caller supplies any pad byte as well as the end
    // opcode.
    Bytes out(pict.begin(), pict.begin() + long(LastRowAt(pict)));
    put_be16(out, uint16_t(row.size()));
    put_bytes(out, row.data(), row.size());
    put_bytes(out, end.data(), end.size());
    return out;
}

// Swaps the last row and the ending of a good picture to pin down where decoding must stop:
// exactly 320 pixels, all packed bytes used, a pad byte if the row ends at an odd offset, then
// 0x00FF and nothing more.
TEST(NblSplash, RowsAndTheEndOpcodeMustCloseExactly) {
    Splash s;
    // The last row becomes 320 nines, so the hand-packed rows below decode to the same pixels as
    // the writer's own and one expected picture serves all the accepted cases.
    std::fill(s.pixels.begin() + 239 * 320, s.pixels.end(), uint8_t(9));
    const Bytes pict = s.Pict();
    const Bytes full = {0x81, 9, 0x81, 9, 0xC1, 9}; // 128 + 128 + 64 = 320
    Bytes flagged = full;
    // 0x80 is -128, which yields no pixels but makes the row one byte longer, so its end changes
    // parity while the picture stays the same.
    flagged.push_back(0x80); // a trailing no-op flag
    // One of the two ends the row at an even offset, the other at an odd one.
    const bool full_ends_even = (LastRowAt(pict) + 2 + full.size()) % 2 == 0;
    // The parity depends on how long the earlier rows packed, so it is computed and not assumed.
    // Picture opcodes start at even offsets, which is why the odd variant needs a pad byte.
    const Bytes& even = full_ends_even ? full : flagged;
    const Bytes& odd = full_ends_even ? flagged : full;
    Bytes extra = full;
    // A flag of 0 announces one literal byte, but the row has already reached 320 pixels and ends
    // here.
    extra.push_back(0x00);
    // 0xC0 is -64, a run of 65, so the row makes 128 + 128 + 65 = 321 pixels.
    const Bytes over = {0x81, 9, 0x81, 9, 0xC0, 9};
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
    };
    const Case cases[] = {
        {"writer's own", pict, true},
        {"row ending even", WithLastRow(pict, even, {0x00, 0xFF}), true},
        {"row ending odd, with its pad", WithLastRow(pict, odd, {0, 0x00, 0xFF}), true},
        {"row ending odd without its pad", WithLastRow(pict, odd, {0x00, 0xFF}), false},
        {"a byte left after 320 pixels", WithLastRow(pict, extra, {0, 0x00, 0xFF}), false},
        {"a run past pixel 320", WithLastRow(pict, over, {0x00, 0xFF}), false},
        {"bytes after the end", WithLastRow(pict, even, {0x00, 0xFF, 0x00, 0x00}), false},
        {"no end", WithLastRow(pict, even, {}), false},
        {"short", Bytes(pict.begin(), pict.begin() + 2175), false},
        {"another transfer mode",
         [&] {
             Bytes b = pict;
             b[2175] = 0x41;
             return b;
         }(),
         false},
    };
    for (const Case& c : cases) {
        NblBlob pixels;
        NblPalette palette;
        EXPECT_EQ(nbl_decode_splash_pict(c.file.data(), c.file.size(), &pixels, &palette),
                  c.ok ? 0 : -1)
            << c.what;
        if (c.ok) {
            EXPECT_EQ(Blob(pixels), s.pixels) << c.what;
        } else {
            EXPECT_EQ(Error(), "Unsupported or malformed NBL splash PICT/129") << c.what;
        }
        if (!c.ok) {
            EXPECT_EQ(pixels.data, nullptr);
        }
        // Also reached after a refusal, when the blob's data is null.
        nbl_blob_free(&pixels);
    }
}

TEST(NblClut, EntriesGoToTheirIndicesAndTheTableIsBounded) {
    std::vector<std::pair<uint16_t, MacRgb>> all;
    // Position k carries the value word 255 - k and red k, so the two readings of the table give
    // different colours: entry 10 has red 10 by position and red 245 by value word.
    for (int k = 0; k < 256; ++k)
        all.push_back({uint16_t(255 - k), {uint8_t(k), 1, 2}});
    NblPalette p;
    // In index order the value words are ignored.
    Bytes ordered = clut_bytes(all, true);
    ASSERT_EQ(nbl_clut_from_bytes(ordered.data(), ordered.size(), 251, "f", &p), 0) << Error();
    EXPECT_EQ(p.rgba[4 * 10], 10);
    // Otherwise each value word is its index.
    Bytes indexed = clut_bytes(all, false);
    ASSERT_EQ(nbl_clut_from_bytes(indexed.data(), indexed.size(), 251, "f", &p), 0);
    EXPECT_EQ(p.rgba[4 * 10], 245);
    // A short table leaves the rest black.
    Bytes two = clut_bytes({{3, {9, 8, 7}}, {5, {1, 1, 1}}}, false);
    ASSERT_EQ(nbl_clut_from_bytes(two.data(), two.size(), 7, "f", &p), 0);
    EXPECT_EQ(p.rgba[4 * 3 + 2], 7);
    // The palette is reused from the full table above, where entry 4 had red 251, so a 0 here
    // shows that old entries are cleared.
    EXPECT_EQ(p.rgba[4 * 4], 0);
    EXPECT_EQ(p.rgba[4 * 4 + 3], 255);

    // 257 entries are refused in either order, even when every value word names an index.
    for (const Bytes* table : {&ordered, &indexed}) {
        Bytes too_many = *table;
        // The word at byte 6 is the entry count less one, so 256 means 257 entries. The eight zero
        // bytes added next supply that entry in full, with value word 0, so neither the size nor
        // the index is what gets it refused.
        write_be16(too_many.data() + 6, 256);
        too_many.resize(too_many.size() + 8, 0);
        EXPECT_EQ(nbl_clut_from_bytes(too_many.data(), too_many.size(), -2, "f", &p), -1);
        EXPECT_EQ(Error(), "Malformed Mac palette clut/-2: f");
    }
    // 256 is the first index beyond the palette. It comes second, after a good entry has been
    // stored.
    Bytes index256 = clut_bytes({{1, {50, 0, 0}}, {256, {60, 0, 0}}}, false);
    EXPECT_EQ(nbl_clut_from_bytes(index256.data(), index256.size(), 8, "f", &p), -1);
    EXPECT_EQ(p.rgba[4 * 1], 50) << "the entries before the bad one stay written";
    Bytes cut(ordered.begin(), ordered.end() - 1);
    EXPECT_EQ(nbl_clut_from_bytes(cut.data(), cut.size(), 8, "f", &p), -1);
}

TEST(NblFrames, RawAndPackedFramesWithTheirPaddingDecode) {
    Bytes nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes big(40 * 30, 4);
    big[17] = 200;
    // The fields are x, y, width, height, encoding and pixels. The set mixes negative positions, a
    // raw frame whose 9 bytes need padding, a packed frame and an empty one.
    const std::vector<NblFrameSpec> frames = {
        {-3, 5, 3, 3, 1, nine}, {10, -20, 40, 30, 2, big}, {0, 0, 0, 0, 1, {}}};
    const Bytes set_bytes = frame_set_bytes(frames);
    // After the four-byte count comes a 14-byte header per frame, whose last four bytes are the
    // payload length. The next header therefore starts 14 + 12 bytes on, and its first word is the
    // encoding.
    EXPECT_EQ(read_be32(set_bytes.data() + 4 + 10), 9u);
    EXPECT_EQ(read_be16(set_bytes.data() + 4 + 14 + 12), 2u) << "9 bytes then 3 of padding";
    // The blob borrows the vector's memory, so `set_bytes` must outlive it and it is not passed to
    // nbl_blob_free.
    NblBlob set{const_cast<uint8_t*>(set_bytes.data()), set_bytes.size(), {}};
    uint32_t count = 0;
    ASSERT_EQ(nbl_frame_count(&set, &count), 0);
    EXPECT_EQ(count, 3u);
    for (uint32_t i = 0; i < count; ++i) {
        NblFrame f;
        ASSERT_EQ(nbl_frame_get(&set, i, &f), 0) << Error();
        EXPECT_EQ(f.x, frames[i].x);
        EXPECT_EQ(f.y, frames[i].y);
        EXPECT_EQ(f.encoding, frames[i].encoding);
        Bytes out(size_t(f.width) * f.height);
        ASSERT_EQ(nbl_frame_decode(&f, out.data(), out.size()), 0) << Error();
        EXPECT_EQ(out, frames[i].pixels);
        // The empty frame is left out because size() - 1 would wrap to a huge value instead of
        // giving a buffer one byte too small.
        if (out.size()) {
            EXPECT_EQ(nbl_frame_decode(&f, out.data(), out.size() - 1), -1);
        }
    }
    NblFrame f;
    // Indices start at 0, so 3 is the first one outside a set of three.
    EXPECT_EQ(nbl_frame_get(&set, 3, &f), -1);
    EXPECT_EQ(Error(), "NBL frame 3 is outside set of 3");
}

TEST(NblFrames, SetsAndHeadersAreCheckedBeforeTheirPayloads) {
    auto set_of = [](std::initializer_list<uint8_t> head, size_t pad) {
        Bytes b(head);
        b.resize(b.size() + pad, 0);
        return b;
    };
    const Bytes one_raw = frame_set_bytes({{0, 0, 2, 2, 1, {1, 2, 3, 4}}});
    // The offsets passed in are 4 for the encoding, 4 + 6 for the width and 4 + 8 for the height
    // of the first frame.
    auto edited = [&](size_t at, uint16_t v) {
        Bytes b = one_raw;
        write_be16(b.data() + at, v);
        return b;
    };
    auto edited2 = [&](size_t at, uint16_t v, size_t at2, uint16_t v2, size_t at3, uint16_t v3) {
        Bytes b = edited(at, v);
        write_be16(b.data() + at2, v2);
        write_be16(b.data() + at3, v3);
        return b;
    };
    struct Case {
        const char* what;
        Bytes set;
        const char* error; // from frame 0's fetch or decode; null: fetch and decode succeed
    };
    // Two frames need at least 4 + 2 * 14 = 32 bytes, so 18 are too few. The raw case claims 3 x 2
    // = 6 pixels over 4 payload bytes. For packed data the limit is 4 * 64 = 256 pixels: 16 x 16
    // just fits and 257 x 1 does not.
    const Case cases[] = {
        {"count 0 in 4 bytes", set_of({0, 0, 0, 0}, 0), "NBL frame 0 is outside set of 0"},
        {"3 bytes", set_of({0, 0, 0}, 0), "Truncated NBL frame count"},
        {"count 2 in 18 bytes", set_of({0, 0, 0, 2}, 14), "NBL frame count exceeds set size"},
        {"18 bytes with a payload",
         set_of({0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}, 0),
         "Truncated NBL frame payload/padding"},
        {"encoding 3", edited(4, 3), "Unsupported NBL frame format"},
        {"width bit 15", edited(4 + 6, 0x8002), "Unsupported NBL frame format"},
        {"raw length", edited(4 + 6, 3), "Invalid NBL raw frame length or encoding"},
        {"packed garbage", edited(4, 2), "NBL RLE run exceeds output size"},
        // A packed header may claim no more than 64 pixels a payload byte: 2 x 2 from 4 bytes
        // fits; 32767 x 32767 is refused before anyone sizes a picture by it.
        {"packed, the most a payload holds", edited2(4, 2, 4 + 6, 16, 4 + 8, 16),
         "Truncated NBL RLE literal"}, // fetched; its stream then fails
        {"packed, claiming too much", edited2(4, 2, 4 + 6, 0x7FFF, 4 + 8, 0x7FFF),
         "NBL frame 0 claims 32767 x 32767 pixels, more than its 4-byte packed payload can hold"},
        {"packed, one pixel over", edited2(4, 2, 4 + 6, 257, 4 + 8, 1),
         "NBL frame 0 claims 257 x 1 pixels, more than its 4-byte packed payload can hold"},
        {"writer's own", one_raw, nullptr},
    };
    for (const Case& c : cases) {
        NblBlob set{const_cast<uint8_t*>(c.set.data()), c.set.size(), {}};
        NblFrame f;
        int r = nbl_frame_get(&set, 0, &f);
        // 256 bytes is exactly what the 16 x 16 case needs, so its failure comes from the packed
        // stream and not from a small buffer.
        Bytes out(256);
        // Decoding runs after a successful fetch alone, so `r` and the error text come from
        // whichever step failed first.
        if (r == 0) r = nbl_frame_decode(&f, out.data(), out.size());
        EXPECT_EQ(r, c.error ? -1 : 0) << c.what;
        if (c.error) {
            EXPECT_EQ(Error(), c.error) << c.what;
        }
    }
}

} // namespace
