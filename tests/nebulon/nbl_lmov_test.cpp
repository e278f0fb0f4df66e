// The demo's LMov films: the reader's checks of the header, the records and the sound blocks,
// the scanline codes against pictures worked out by hand and against our writer's coder, and
// the player's timing, keys and last picture on the test clock.
#include "nebulon/nbl_lmov.h"
#include "platform/byte_order.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_lmov_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kPixels = size_t(LMOV_WIDTH) * LMOV_HEIGHT;

MacColours Colours() {
    MacColours c{};
    for (int k = 0; k < 256; ++k)
        c[size_t(k)] = {uint8_t(k), uint8_t(255 - k), uint8_t(k ^ 0x5A)};
    return c;
}

std::vector<uint8_t> Picture(uint8_t colour) {
    return std::vector<uint8_t>(kPixels, colour);
}

// A movie of `frames` plain pictures, with `sound` bytes of sound in blocks of `block`.
LmovSpec Film(int frames, uint32_t sound = 0, uint32_t block = 1000) {
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < frames; ++f)
        pictures.push_back(Picture(uint8_t(10 + f)));
    Bytes pcm(sound);
    for (uint32_t i = 0; i < sound; ++i)
        pcm[i] = uint8_t(i * 7);
    return lmov_film(pictures, 10, 3, Colours(), pcm, 8000, block);
}

std::string Open(const Bytes& bytes, NblMovie* movie) {
    if (nbl_lmov_open_bytes(bytes.data(), bytes.size(), "film.dcMov", movie) == 0) return "";
    EXPECT_EQ(movie->file, nullptr) << "a refused movie keeps nothing";
    EXPECT_EQ(movie->frame, nullptr);
    return sdl_error_text();
}

void Be32(Bytes& b, size_t at, uint32_t v) {
    write_be32(b.data() + at, v);
}
void Be16(Bytes& b, size_t at, uint16_t v) {
    write_be16(b.data() + at, v);
}

TEST(NblLmov, AWrittenFilmOpensWithItsTablesAndSound) {
    const LmovSpec spec = Film(3, 2500, 1000);
    NblMovie m;
    ASSERT_EQ(Open(lmov_bytes(spec), &m), "");
    EXPECT_EQ(m.video_frames, 3u);
    EXPECT_EQ(m.fps, 10u);
    EXPECT_EQ(m.audio_rate, 8000u);
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 240);
    EXPECT_EQ(m.record_count, uint32_t(spec.records.size()));
    // The blocks joined, the last block's rest beyond the total dropped.
    ASSERT_EQ(m.audio_length, 2500u);
    for (uint32_t i = 0; i < 2500; ++i)
        ASSERT_EQ(m.audio[i], uint8_t(i * 7)) << i;
    EXPECT_EQ(m.frame[0], 3) << "the buffer starts with the fill colour";
    EXPECT_EQ(m.frame[kPixels - 1], 3);
    const MacColours c = Colours();
    for (int k : {0, 1, 128, 255}) {
        EXPECT_EQ(m.palette.rgba[4 * k], c[size_t(k)][0]) << k;
        EXPECT_EQ(m.palette.rgba[4 * k + 1], c[size_t(k)][1]) << k;
        EXPECT_EQ(m.palette.rgba[4 * k + 2], c[size_t(k)][2]) << k;
        EXPECT_EQ(m.palette.rgba[4 * k + 3], 255) << k;
    }
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(nbl_lmov_next_frame(&m), 1) << sdl_error_text();
        EXPECT_EQ(std::vector<uint8_t>(m.frame, m.frame + kPixels), Picture(uint8_t(10 + f)));
    }
    EXPECT_EQ(nbl_lmov_next_frame(&m), 0) << "none left";
    nbl_lmov_close(&m);
}

TEST(NblLmov, TheReaderRefusesEachDamageWithItsMessage) {
    struct Case {
        const char* what;
        void (*damage)(Bytes&, LmovSpec&);
        const char* error; // a damage to the spec alone is written anew
    };
    const Case cases[] = {
        {"183 bytes", [](Bytes& b, LmovSpec&) { b.resize(183); },
         "Invalid NBL LMov header: film.dcMov"},
        {"the magic", [](Bytes& b, LmovSpec&) { b[0] = 'l'; }, "Invalid NBL LMov header: film.dcMov"},
        {"version 2", [](Bytes& b, LmovSpec&) { Be32(b, 4, 0x00020000); },
         "Unsupported NBL LMov version: film.dcMov"},
        {"0 records", [](Bytes& b, LmovSpec&) { Be32(b, 12, 0); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"more records than the file holds", [](Bytes& b, LmovSpec&) { Be32(b, 12, 0x10000000); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"the colour table misplaced", [](Bytes& b, LmovSpec&) { Be32(b, 8, 200); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"0 frames a second", [](Bytes& b, LmovSpec&) { Be32(b, 16, 0); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"61 frames a second", [](Bytes& b, LmovSpec&) { Be32(b, 16, 61); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"319 pixels wide", [](Bytes& b, LmovSpec&) { Be16(b, 26, 319); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"241 rows", [](Bytes& b, LmovSpec&) { Be16(b, 24, 241); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"audio flag 2", [](Bytes& b, LmovSpec&) { Be32(b, 20, 2); },
         "Unsupported NBL LMov layout: film.dcMov"},
        {"colour table size 2055", [](Bytes& b, LmovSpec&) { Be32(b, 172, 2055); },
         "Invalid NBL LMov color table: film.dcMov"},
        {"the colour table cut short",
         [](Bytes& b, LmovSpec&) {
             b.resize(read_be32(b.data() + 8) + 2055);
         },
         "Invalid NBL LMov color table: film.dcMov"},
        {"255 palette entries", [](Bytes& b, LmovSpec&) { Be16(b, read_be32(b.data() + 8) + 6, 254); },
         "NBL LMov needs 256 palette entries: film.dcMov"},
        {"a rate of 7999 Hz", [](Bytes& b, LmovSpec&) { Be32(b, 160, 7999u << 16); },
         "Unsupported NBL LMov audio: film.dcMov"},
        {"a rate past 48000 Hz", [](Bytes& b, LmovSpec&) { Be32(b, 160, (48000u << 16) + 1); },
         "Unsupported NBL LMov audio: film.dcMov"},
        {"16-bit samples", [](Bytes& b, LmovSpec&) { Be16(b, 164, 16); },
         "Unsupported NBL LMov audio: film.dcMov"},
        {"audio kind 1", [](Bytes& b, LmovSpec&) { Be16(b, 170, 1); },
         "Unsupported NBL LMov audio: film.dcMov"},
        {"block size 0", [](Bytes& b, LmovSpec&) { Be32(b, 156, 0); },
         "Unsupported NBL LMov audio: film.dcMov"},
        {"record kind 3", [](Bytes& b, LmovSpec&) { Be32(b, 184 + 16, 3); },
         "Invalid NBL LMov record 1: film.dcMov"},
        {"a record of length 0", [](Bytes& b, LmovSpec&) { Be32(b, 184 + 8, 0); },
         "Invalid NBL LMov record 0: film.dcMov"},
        {"a record inside the colour table",
         [](Bytes& b, LmovSpec&) { Be32(b, 184 + 12, read_be32(b.data() + 8) + 2055); },
         "Invalid NBL LMov record 0: film.dcMov"},
        {"a record past the file's end",
         [](Bytes& b, LmovSpec&) { Be32(b, 184 + 16 + 8, uint32_t(b.size())); },
         "Invalid NBL LMov record 1: film.dcMov"},
        {"a record whose end wraps round",
         [](Bytes& b, LmovSpec&) { Be32(b, 184 + 16 + 8, 0xFFFFFFF0u); },
         "Invalid NBL LMov record 1: film.dcMov"},
        {"an audio block one byte short",
         [](Bytes&, LmovSpec& s) {
             s.records[0].data.pop_back();
         },
         "Invalid NBL LMov audio block: film.dcMov"},
        {"an audio block in a silent film",
         [](Bytes&, LmovSpec& s) {
             s.audio = false;
         },
         "Invalid NBL LMov audio block: film.dcMov"},
        {"no frame",
         [](Bytes&, LmovSpec& s) {
             s.records.erase(s.records.begin() + 1, s.records.end());
             s.audio_total = 1000;
         },
         "Incomplete NBL LMov streams: film.dcMov"},
        {"a block missing",
         [](Bytes&, LmovSpec& s) { s.audio_total = 2001; },
         "Incomplete NBL LMov streams: film.dcMov"},
        {"a block too many",
         [](Bytes&, LmovSpec& s) { s.audio_total = 999; },
         "Incomplete NBL LMov streams: film.dcMov"},
    };
    for (const Case& c : cases) {
        // Two frames and 2000 bytes of sound in two blocks: a block, a frame, a block, a frame.
        LmovSpec spec = Film(2, 2000, 1000);
        ASSERT_EQ(spec.records[0].kind, 1u);
        ASSERT_EQ(spec.records[1].kind, 2u);
        const Bytes written = lmov_bytes(spec);
        Bytes bytes = written;
        c.damage(bytes, spec);
        if (bytes == written) bytes = lmov_bytes(spec);
        NblMovie m;
        EXPECT_EQ(Open(bytes, &m), c.error) << c.what;
        nbl_lmov_close(&m);
    }
}

// A record of row 0's codes (with their row end), every other row ended at once.
Bytes FirstRow(const Bytes& codes) {
    Bytes record = codes;
    record.insert(record.end(), LMOV_HEIGHT - 1, 0);
    return record;
}

// Each code on row 0 of a frame of 5s: the pixels it leaves, worked out by hand.
TEST(NblLmov, ScanlineCodesAgainstPicturesWorkedOutByHand) {
    struct Case {
        const char* what;
        Bytes codes;
        std::vector<uint8_t> row0; // the row's first pixels; the rest stay 5
    };
    const Case cases[] = {
        {"an end at once keeps the row", {0}, {5, 5, 5}},
        {"short copy", {96 + 2, 1, 2, 3, 0}, {1, 2, 3, 5}},
        {"short skip, then a copy", {32 + 1, 96 + 0, 9, 0}, {5, 5, 9, 5}},
        {"short fill", {160 + 3, 7, 0}, {7, 7, 7, 7, 5}},
        {"ignored codes take nothing", {224, 255, 96 + 0, 8, 240, 0}, {8, 5}},
        {"a code of 31 ends the row too", {96 + 0, 4, 31}, {4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = Picture(5);
        const Bytes record = FirstRow(c.codes);
        ASSERT_EQ(nbl_lmov_decode_scanlines(record.data(), record.size(), frame.data(), 320, 240),
                  0)
            << c.what << ": " << sdl_error_text();
        std::vector<uint8_t> expected = Picture(5);
        std::copy(c.row0.begin(), c.row0.end(), expected.begin());
        EXPECT_EQ(frame, expected) << c.what;
    }
    // The long forms: a 13-bit count over two bytes, at the row's whole width.
    struct Long {
        const char* what;
        Bytes codes;
        std::vector<uint8_t> row0;
    };
    std::vector<uint8_t> literal(300);
    for (size_t i = 0; i < literal.size(); ++i)
        literal[i] = uint8_t(i);
    Bytes copy300 = {uint8_t(128 + (299 >> 8)), uint8_t(299 & 0xFF)};
    copy300.insert(copy300.end(), literal.begin(), literal.end());
    copy300.push_back(0);
    std::vector<uint8_t> skipped(320, 5);
    skipped[319] = 6;
    std::vector<uint8_t> copied(320, 5);
    std::copy(literal.begin(), literal.end(), copied.begin());
    const Long longs[] = {
        {"long fill of all 320", {192 + 1, 63, 2, 0}, std::vector<uint8_t>(320, 2)},
        {"long skip of 319, then one copied", {64 + 1, 62, 96, 6, 0}, skipped},
        {"long copy of 300", copy300, copied},
        {"long fill of one", {192, 0, 4, 0}, {4, 5}},
    };
    for (const Long& c : longs) {
        std::vector<uint8_t> frame = Picture(5);
        const Bytes record = FirstRow(c.codes);
        ASSERT_EQ(nbl_lmov_decode_scanlines(record.data(), record.size(), frame.data(), 320, 240),
                  0)
            << c.what << ": " << sdl_error_text();
        EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + long(c.row0.size())),
                  c.row0)
            << c.what;
        EXPECT_EQ(frame[320], 5) << c.what << ": row 1 kept";
    }
}

TEST(NblLmov, ADamagedFrameFailsWithItsMessage) {
    struct Case {
        const char* what;
        Bytes record;
        const char* error;
    };
    const Case cases[] = {
        {"239 row ends", Bytes(239, 0), "Truncated NBL movie scanline"},
        {"241 row ends", Bytes(241, 0), "Trailing bytes in NBL movie frame"},
        {"a skip past pixel 320", FirstRow({64 + 1, 64, 0}), "NBL movie run exceeds scanline"},
        {"a fill past pixel 320 after a skip", FirstRow({64 + 1, 60, 160 + 3, 3, 0}),
         "NBL movie run exceeds scanline"},
        {"a long code without its count", {64}, "Truncated NBL movie run length"},
        {"a literal cut short", {96 + 3, 1, 2}, "Truncated NBL movie literal"},
        {"a fill without its colour", {160}, "Truncated NBL movie repeat"},
        {"an empty record", {}, "Truncated NBL movie scanline"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame = Picture(5);
        EXPECT_EQ(nbl_lmov_decode_scanlines(c.record.data(), c.record.size(), frame.data(), 320,
                                            240),
                  -1)
            << c.what;
        EXPECT_EQ(std::string(sdl_error_text()), c.error) << c.what;
    }
    // In a movie the damaged frame is the walk's failure, and the walk goes on past it.
    LmovSpec spec = Film(3);
    spec.records[1].data.push_back(0);
    const Bytes bytes = lmov_bytes(spec);
    NblMovie m;
    ASSERT_EQ(Open(bytes, &m), "");
    EXPECT_EQ(nbl_lmov_next_frame(&m), 1);
    EXPECT_EQ(nbl_lmov_next_frame(&m), -1);
    EXPECT_STREQ(sdl_error_text(), "Trailing bytes in NBL movie frame");
    EXPECT_EQ(nbl_lmov_next_frame(&m), 1);
    EXPECT_EQ(nbl_lmov_next_frame(&m), 0);
    nbl_lmov_close(&m);
}

// Pictures that change a little and a lot, coded by our writer, come back exactly.
TEST(NblLmov, FramesCodedByTheWriterDecodeToTheirPictures) {
    std::mt19937 random(12);
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> p = Picture(0);
    for (int f = 0; f < 8; ++f) {
        const int changes = f == 0 ? int(kPixels) : f * 900;
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % kPixels;
            // Runs of one colour among noise, so fills, copies and skips of every length show.
            const size_t run = random() % 4 == 0 ? random() % 400 : 1;
            const uint8_t colour = uint8_t(random());
            for (size_t k = at; k < at + run && k < kPixels; ++k)
                p[k] = colour;
        }
        pictures.push_back(p);
    }
    pictures.push_back(pictures.back()); // a frame that changes nothing
    const Bytes bytes = lmov_bytes(lmov_film(pictures, 30, 0, Colours()));
    NblMovie m;
    ASSERT_EQ(Open(bytes, &m), "");
    for (size_t f = 0; f < pictures.size(); ++f) {
        ASSERT_EQ(nbl_lmov_next_frame(&m), 1) << f << ": " << sdl_error_text();
        ASSERT_EQ(std::memcmp(m.frame, pictures[f].data(), kPixels), 0) << "frame " << f;
    }
    EXPECT_EQ(nbl_lmov_next_frame(&m), 0);
    EXPECT_EQ(m.records[pictures.size() - 1].length, 240u) << "an unchanged frame is its row ends";
    nbl_lmov_close(&m);
}

TEST(NblLmov, AFileIsReadByItsPathAndAMissingOneNamesIt) {
    TempDir dir;
    const std::string path = dir / "film.dcMov";
    const Bytes bytes = lmov_bytes(Film(1));
    ASSERT_TRUE(WriteBytesToFile(path, bytes));
    NblMovie m;
    ASSERT_EQ(nbl_lmov_open(path.c_str(), &m), 0) << sdl_error_text();
    EXPECT_EQ(m.path, path);
    nbl_lmov_close(&m);
    EXPECT_EQ(nbl_lmov_open((dir / "none.dcMov").c_str(), &m), -1);
    EXPECT_NE(std::string(sdl_error_text()).find("none.dcMov"), std::string::npos);
}

} // namespace
