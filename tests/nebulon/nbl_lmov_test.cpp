// The demo's LMov films: the reader's checks of the header, the records and the sound blocks,
// the scanline codes against pictures worked out by hand and against our writer's coder, and
// the player's timing, keys and last picture on the test clock.
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_lmov.h"
#include "platform/autoscript.h"
#include "platform/byte_order.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/dumps.h"
#include "platform/event_queue.h"
#include "platform/win32.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_lmov_writer.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_films.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>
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
        const char* error; // a damage to the film's description alone is written anew
    };
    const Case cases[] = {
        {"183 bytes", [](Bytes& b, LmovSpec&) { b.resize(183); },
         "Invalid NBL LMov header: film.dcMov"},
        {"the magic", [](Bytes& b, LmovSpec&) { b[0] = 'l'; },
         "Invalid NBL LMov header: film.dcMov"},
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
         [](Bytes& b, LmovSpec&) { b.resize(read_be32(b.data() + 8) + 2055); },
         "Invalid NBL LMov color table: film.dcMov"},
        {"255 palette entries",
         [](Bytes& b, LmovSpec&) { Be16(b, read_be32(b.data() + 8) + 6, 254); },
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
        {"an audio block one byte short", [](Bytes&, LmovSpec& s) { s.records[0].data.pop_back(); },
         "Invalid NBL LMov audio block: film.dcMov"},
        {"an audio block in a silent film", [](Bytes&, LmovSpec& s) { s.audio = false; },
         "Invalid NBL LMov audio block: film.dcMov"},
        {"no frame",
         [](Bytes&, LmovSpec& s) {
             s.records.erase(s.records.begin() + 1, s.records.end());
             s.audio_total = 1000;
         },
         "Incomplete NBL LMov streams: film.dcMov"},
        {"a block missing", [](Bytes&, LmovSpec& s) { s.audio_total = 2001; },
         "Incomplete NBL LMov streams: film.dcMov"},
        {"a block too many", [](Bytes&, LmovSpec& s) { s.audio_total = 999; },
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
        EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + long(c.row0.size())), c.row0)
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
        EXPECT_EQ(
            nbl_lmov_decode_scanlines(c.record.data(), c.record.size(), frame.data(), 320, 240), -1)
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

// The sample folder's films, with and without sound, read back as their writer drew them.
TEST(NblLmov, EverySampleFilmReadsBackAsWritten) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteSampleNebulonFolder(dir / "demo", &error)) << error;
    int with_sound = 0;
    for (const std::string& name : sample_nbl_film_names()) {
        NblMovie m;
        const std::string path = dir / ("demo/Movies/" + name + ".dcMov");
        ASSERT_EQ(nbl_lmov_open(path.c_str(), &m), 0) << sdl_error_text();
        const Bytes sound = sample_nbl_film_sound(name);
        EXPECT_EQ(Bytes(m.audio, m.audio + m.audio_length), sound) << name;
        if (!sound.empty()) {
            ++with_sound;
            EXPECT_EQ(m.audio_rate, SAMPLE_NBL_FILM_RATE) << name;
        }
        EXPECT_EQ(m.fps, SAMPLE_NBL_FILM_FPS) << name;
        for (const auto& picture : sample_nbl_film_frames(name)) {
            ASSERT_EQ(nbl_lmov_next_frame(&m), 1) << name << ": " << sdl_error_text();
            EXPECT_EQ(std::memcmp(m.frame, picture.data(), kPixels), 0) << name;
        }
        EXPECT_EQ(nbl_lmov_next_frame(&m), 0) << name;
        nbl_lmov_close(&m);
    }
    EXPECT_GT(with_sound, 0);
    EXPECT_LT(with_sound, int(sample_nbl_film_names().size()));
}

// The player in the demo's window on the test clock, every present dumped: what it showed and
// when.
int s_input_can_come = 1;
int CanCome() {
    return s_input_can_come;
}

struct Shown {
    uint32_t at_ms; // from the start of the film
    BmpImage image;
};

class NblFilmPlayer : public testing::Test {
  protected:
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        s_input_can_come = 1;
        SetInputCheckForTest(CanCome);
        ASSERT_EQ(demo_window_open("film test"), 0) << sdl_error_text();
        demo_window_set_focus_for_test(1);
        dumps_ = std::make_unique<ScopedEnv>("SR1_PRISM_DUMP_DIR", (dir_ / "dumps").c_str());
        every_ = std::make_unique<ScopedEnv>("SR1_PRISM_DUMP_MS", "1");
        kinds_ = std::make_unique<ScopedEnv>("SR1_PRISM_DUMP_KINDS", "frame");
        std::filesystem::create_directories(dir_ / "dumps");
        dump_reset();
        dump_set_clock(demo_window_ticks_ms);
    }
    void TearDown() override {
        demo_window_close();
        demo_window_set_focus_for_test(-1);
        SetInputCheckForTest(nullptr);
        dump_set_clock(nullptr);
        dumps_.reset();
        every_.reset();
        kinds_.reset();
        dump_reset();
        ResetClockState();
    }
    // Plays the film with the script's input; its result, and what it showed.
    int Play(const LmovSpec& spec, int darken, const char* script, std::vector<Shown>* shown) {
        const std::string path = dir_ / "film.dcMov";
        EXPECT_TRUE(WriteBytesToFile(path, lmov_bytes(spec)));
        dump_reset(); // dumps due from now, on a clock that may have been set back
        const uint32_t start = demo_window_ticks_ms();
        if (script[0]) {
            EXPECT_EQ(autoscript_load(script), 1);
        }
        testing::internal::CaptureStderr();
        const int result = nbl_play_movie(path.c_str(), darken);
        log_ = testing::internal::GetCapturedStderr();
        std::istringstream lines(log_);
        for (std::string line; std::getline(lines, line);) {
            char file[512];
            unsigned at = 0, presents = 0;
            if (std::sscanf(line.c_str(), "frame dump %511s at %u ms after %u presents", file, &at,
                            &presents) != 3)
                continue;
            Shown s{at - start, {}};
            std::string error;
            EXPECT_TRUE(ReadBmpFile(file, &s.image, &error)) << error;
            std::filesystem::remove(file);
            shown->push_back(s);
        }
        return result;
    }
    TempDir dir_;
    std::unique_ptr<ScopedEnv> dumps_, every_, kinds_;
    std::string log_;
};

// Which of the film's pictures (10 + frame) a dump shows; -1 for another.
int FrameOf(const BmpImage& image) {
    const uint8_t first = image.indices.empty() ? 0 : image.indices[0];
    for (uint8_t v : image.indices)
        if (v != first) return -1;
    return first >= 10 ? first - 10 : -1;
}

enum Dark { kNone, kAll, kSkipped };
// How the dump's palette stands to the film's: as it is, all halved, or all but 0 and 255.
Dark DarkOf(const BmpImage& image) {
    const MacColours c = Colours();
    bool plain = true, ends_halved = true, ends_kept = true, middle_halved = true;
    for (int k = 0; k < 256; ++k)
        for (int ch = 0; ch < 3; ++ch) {
            const uint8_t v = image.palette[size_t(4 * k + 2 - ch)],
                          want = c[size_t(k)][size_t(ch)];
            plain = plain && v == want;
            const bool halved = v == want / 2;
            const bool end = k == 0 || k == 255;
            (end ? ends_halved : middle_halved) &= halved;
            if (end) ends_kept = ends_kept && v == want;
        }
    if (plain) return kNone;
    if (middle_halved && ends_halved) return kAll;
    return middle_halved && ends_kept ? kSkipped : Dark(-1);
}

// Each frame comes up once its time has come, within one 8 ms pass; the film ends when its time
// is over (or as it is skipped), its last picture darkened when asked or skipped.
TEST_F(NblFilmPlayer, FramesComeOnTheClockAndTheEndIsAsTheKeysSay) {
    struct Case {
        const char* what;
        int darken;
        const char* script;
        uint32_t sound; // bytes at 8000 Hz
        int result;
        std::vector<int> frames; // the pictures shown, in order (the darkened one included)
        uint32_t end_ms;         // when the last picture came
        Dark last;
    };
    const Case cases[] = {
        {"runs its course", 1, "", 0, 0, {0, 1, 2, 3, 4, 4}, 500, kAll},
        {"runs its course, not darkened", 0, "", 0, 0, {0, 1, 2, 3, 4}, 400, kNone},
        {"Escape let go skips", 0, "150 key Escape", 0, 1, {0, 1, 2, 2}, 300, kSkipped},
        {"a click skips", 1, "150 click 5,5", 0, 1, {0, 1, 1}, 150, kSkipped},
        {"a key not for skipping does nothing",
         1,
         "150 key a",
         0,
         0,
         {0, 1, 2, 3, 4, 4},
         500,
         kAll},
        {"P pauses the clock", 1, "150 key p;300 key p", 0, 0, {0, 1, 2, 3, 4, 4}, 800, kAll},
        {"a key held past the end skips when let go",
         1,
         "450 key Return",
         0,
         1,
         {0, 1, 2, 3, 4, 4},
         600,
         kSkipped},
        {"sound longer than the frames holds the last one",
         1,
         "",
         8000,
         0,
         {0, 1, 2, 3, 4, 4},
         1000,
         kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock_reset_for_test(1, 1000);
        std::vector<Shown> shown;
        EXPECT_EQ(Play(Film(5, c.sound, c.sound ? 4000 : 1000), c.darken, c.script, &shown),
                  c.result)
            << sdl_error_text();
        std::vector<int> frames;
        for (const Shown& s : shown)
            frames.push_back(FrameOf(s.image));
        EXPECT_EQ(frames, c.frames);
        ASSERT_FALSE(shown.empty());
        // Frame k is due at k x 100 ms of play: the pass that sees it shows it.
        uint32_t paused_ms = std::strstr(c.script, "key p") ? 300 : 0;
        for (size_t i = 1; i + 1 < shown.size() && int(i) < 5; ++i) {
            const uint32_t due = uint32_t(i) * 100 + (i >= 2 ? paused_ms : 0);
            EXPECT_GE(shown[i].at_ms, due) << "frame " << i;
            EXPECT_LT(shown[i].at_ms, due + 9) << "frame " << i;
        }
        EXPECT_GE(shown.back().at_ms, c.end_ms);
        EXPECT_LT(shown.back().at_ms, c.end_ms + 9);
        EXPECT_EQ(DarkOf(shown.back().image), c.last);
        for (size_t i = 0; i + 1 < shown.size(); ++i)
            EXPECT_EQ(DarkOf(shown[i].image), kNone) << i;
        autoscript_stop();
    }
}

// Unattended: a film plays out; one that stands still (no focus) with no input to come ends
// the program's wait at once instead of waiting for ever. A quit ends it with 2.
TEST_F(NblFilmPlayer, WithoutInputItPlaysOutOrStopsAndAQuitEndsIt) {
    std::vector<Shown> shown;
    s_input_can_come = 0;
    EXPECT_EQ(Play(Film(2), 0, "", &shown), 0) << "focused, it runs its course";
    EXPECT_EQ(shown.size(), 2u);

    demo_window_set_focus_for_test(0);
    shown.clear();
    EXPECT_EQ(Play(Film(2), 0, "", &shown), 2);
    EXPECT_NE(log_.find("NBL film: no input can come; quitting.\n"), std::string::npos) << log_;

    s_input_can_come = 1;
    demo_window_set_focus_for_test(1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    shown.clear();
    EXPECT_EQ(Play(Film(2), 1, "", &shown), 2);
    EXPECT_EQ(shown.size(), 0u) << "a quit on the first pass: nothing more drawn";
}

// A film that fails says which, with the reader's reason.
TEST_F(NblFilmPlayer, AFailureNamesTheFilm) {
    std::vector<Shown> shown;
    LmovSpec spec = Film(3);
    spec.records[2].data.pop_back();
    const std::string path = dir_ / "film.dcMov";
    EXPECT_EQ(Play(spec, 0, "", &shown), -1);
    EXPECT_EQ(sdl_error_text(), path + ": Truncated NBL movie scanline");
    EXPECT_EQ(shown.size(), 2u) << "the frames before the damaged one were shown";
    EXPECT_EQ(nbl_play_movie((dir_ / "none.dcMov").c_str(), 0), -1);
    EXPECT_EQ(std::string(sdl_error_text()).rfind(dir_ / "none.dcMov" + ": Couldn't open", 0), 0u)
        << sdl_error_text();
}

TEST(NblCutscenes, TheLandingsLastFilmFollowsTheShipsCondition) {
    struct Case {
        int condition;
        const char* last;
    };
    const Case cases[] = {{-5, "LANDING7.02"}, {0, "LANDING7.02"},  {49, "LANDING7.02"},
                          {50, "LANDING7.01"}, {99, "LANDING7.01"}, {100, "LANDING7.00"},
                          {150, "LANDING7.00"}};
    for (const Case& c : cases) {
        std::string names[9];
        ASSERT_EQ(nbl_cutscene_films(NBL_CUTSCENE_LANDING, c.condition, names, 9), 7);
        EXPECT_EQ(names[6], c.last) << c.condition;
    }
}

// The sample folder's films in the window: which film each shown picture came from. The
// splash and the dialogue between the films are scenes of their own (nbl_intro_test.cpp): here
// they pass at once.
class NblFilmsInTheFolder : public NblFilmPlayer {
  protected:
    void SetUp() override {
        NblFilmPlayer::SetUp();
        nbl_films_set_intro_scenes_for_test([] { return 0; }, [](int) { return 0; });
        std::string error;
        ASSERT_TRUE(WriteSampleNebulonFolder(dir_ / "demo", &error)) << error;
        in_ = std::make_unique<ScopedChdir>(dir_ / "demo");
        for (const std::string& name : sample_nbl_film_names())
            for (const auto& picture : sample_nbl_film_frames(name))
                film_of_[picture] = name;
    }
    void TearDown() override {
        nbl_films_set_intro_scenes_for_test(nullptr, nullptr);
        in_.reset();
        NblFilmPlayer::TearDown();
    }
    // A film of `frames` plain pictures at 12 a second in place of the sample's, for a key to
    // fall inside.
    void LongFilm(const std::string& name, int frames, uint8_t colour) {
        std::vector<std::vector<uint8_t>> pictures(size_t(frames), Picture(colour));
        pictures[0][0] = uint8_t(colour + 1); // not the same picture twice in a row
        ASSERT_TRUE(WriteBytesToFile("Movies/" + name + ".dcMov",
                                     lmov_bytes(lmov_film(pictures, 12, 0, Colours()))));
        film_of_[pictures[0]] = name;
        film_of_[pictures[1]] = name;
    }
    // Runs `play` with the script's input: its result, the films shown (each once, in order).
    int Run(int (*play)(), const char* script, std::vector<std::string>* films) {
        dump_reset();
        if (script[0]) {
            EXPECT_EQ(autoscript_load(script), 1);
        }
        testing::internal::CaptureStderr();
        const int result = play();
        log_ = testing::internal::GetCapturedStderr();
        for (const std::string& path : ListFrameDumps(dir_ / "dumps")) {
            BmpImage image;
            std::string error;
            EXPECT_TRUE(ReadBmpFile(path, &image, &error)) << error;
            std::filesystem::remove(path);
            const auto found = film_of_.find(image.indices);
            const std::string film = found == film_of_.end() ? "?" : found->second;
            if (films->empty() || films->back() != film) films->push_back(film);
        }
        autoscript_stop();
        return result;
    }
    std::map<std::vector<uint8_t>, std::string> film_of_;
    std::unique_ptr<ScopedChdir> in_;
};

std::vector<std::string> IntroFilms(int from, int to) {
    std::vector<std::string> out;
    for (int k = from; k <= to; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "INTRO%02d", k);
        out.push_back(name);
    }
    return out;
}

// A skip of the logo goes on with the intro; a skip of an intro film ends the sequence.
TEST_F(NblFilmsInTheFolder, TheStartUpSequenceGoesOnPastASkippedLogoOnly) {
    LongFilm("Lion", 12, 200);
    LongFilm("INTRO03", 12, 210);
    struct Case {
        const char* what;
        const char* script;
        int result;
        std::vector<std::string> films;
    };
    std::vector<std::string> all = {"Lion"}, to_three = {"Lion"};
    for (const std::string& f : IntroFilms(0, 10))
        all.push_back(f);
    for (const std::string& f : IntroFilms(0, 3))
        to_three.push_back(f);
    const Case cases[] = {
        {"no key", "", 0, all},
        {"Escape let go in the logo", "300 key Escape", 0, all},
        {"Escape let go in INTRO03", "1500 key Escape", 1, to_three},
    };
    std::vector<uint32_t> took;
    for (const Case& c : cases) {
        std::vector<std::string> films;
        const uint32_t start = demo_window_ticks_ms();
        EXPECT_EQ(Run([] { return nbl_run_intro(0); }, c.script, &films), c.result) << c.what;
        EXPECT_EQ(films, c.films) << c.what;
        took.push_back(demo_window_ticks_ms() - start);
    }
    // The second second of the logo was cut, the rest played as without a key.
    EXPECT_GE(took[0] - took[1], 500u);
    EXPECT_LE(took[0] - took[1], 600u);
}

TEST_F(NblFilmsInTheFolder, AMissingFileSkipsTheWholeSequenceOrCutsceneWithOneLine) {
    struct Case {
        const char* what;
        const char* removed;
        int (*play)();
        const char* line;
    };
    const Case cases[] = {
        {"the last intro line", "AIFF/intro.11", [] { return nbl_run_intro(0); },
         "Skipping NBL startup: cannot read ./AIFF/intro.11 (Couldn't open ./AIFF/intro.11: No "
         "such file or directory)\n"},
        {"the second intro archive", "CMFs/IntroFilm2.CMF", [] { return nbl_run_intro(1); },
         "Skipping NBL startup: cannot read ./CMFs/IntroFilm2.CMF (Couldn't open "
         "./CMFs/IntroFilm2.CMF: No such file or directory)\n"},
        {"a launch film", "Movies/HALL.dcMov", nbl_play_launch_films,
         "Skipping NBL launch: cannot read ./Movies/HALL.dcMov (Couldn't open "
         "./Movies/HALL.dcMov: No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(std::filesystem::remove(c.removed)) << c.what;
        const long presented = demo_window_counts().presented;
        std::vector<std::string> films;
        EXPECT_EQ(Run(c.play, "", &films), 0) << c.what;
        EXPECT_EQ(log_, c.line) << c.what;
        EXPECT_STREQ(sdl_error_text(), "") << c.what;
        EXPECT_EQ(demo_window_counts().presented, presented) << c.what << ": nothing shown";
        ASSERT_TRUE(WriteBytesToFile(c.removed, Bytes(16, 0))) << c.what;
    }
}

// A restart leaves out the logo (and the splash): a folder without it still has its intro.
// Each cutscene plays its films in order.
TEST_F(NblFilmsInTheFolder, CutscenesAndTheRestartedIntroPlayTheirFilmsInOrder) {
    ASSERT_TRUE(std::filesystem::remove("Movies/Lion.dcMov"));
    std::vector<std::string> films;
    EXPECT_EQ(Run([] { return nbl_run_intro(1); }, "", &films), 0) << sdl_error_text();
    EXPECT_EQ(films, IntroFilms(0, 10));
    struct Case {
        int (*play)();
        std::vector<std::string> films;
    };
    const Case cases[] = {
        {nbl_play_opening_films, {"OPEN0", "OPEN1", "OPEN2", "OPEN3"}},
        {[] { return nbl_play_landing_film(100); },
         {"LANDING1.00", "LANDING2.00", "LANDING1", "LANDING4.00", "LANDING5.00", "LANDING6.00",
          "LANDING7.00"}},
        {[] { return nbl_play_funeral_film(1); }, {"FUNSERV0", "FUNSERVA"}},
        {[] { return nbl_play_funeral_film(2); }, {"FUNSERVB"}},
        {nbl_play_stranded_film, {"BUC"}},
    };
    for (const Case& c : cases) {
        films.clear();
        EXPECT_EQ(Run(c.play, "", &films), 0) << sdl_error_text();
        EXPECT_EQ(films, c.films);
    }
}

} // namespace
