// The demo's music: the QuickTime music movie reader on our writer's movies (and broken ones),
// the event words, the player's scheduling on a recording synthesiser (frames, controllers,
// loop restart, volume), the flight song choice, and the real synthesiser on Debian's General
// MIDI SoundFont.
#include "audio/audio_services.h"
#include "flight/ai_orders.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_music_player.h"
#include "nebulon/nbl_qt_music.h"
#include "nebulon/nbl_sound.h"
#include "platform/win32.h"
#include "tests/nebulon/recording_synth.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/qt_music_writer.h"
#include "tools/writers/sample_nebulon_music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Used by the tests that play through the real synthesiser; the player tests before them run on a
// recording one and need no font.
constexpr char kFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// One event as "time kind part key value".
std::string Describe(const QtMusicEvent& e) {
    // Indexed by the event's kind, so the order of these names must follow the values of that
    // enumeration.
    const char* kinds[] = {"on", "off", "cc"};
    // An event that ends a note shows value 0, as in "300 off 0 60 0".
    return std::to_string(e.time) + " " + kinds[e.kind] + " " + std::to_string(e.part) + " " +
           std::to_string(e.key) + " " + std::to_string(e.value);
}
std::vector<std::string> Describe(const QtMusic& m) {
    // Keeps the order of the stored events, so comparing two such lists checks the sorting as well
    // as the contents.
    std::vector<std::string> out;
    for (uint64_t i = 0; i < m.event_count; ++i)
        out.push_back(Describe(m.events[i]));
    return out;
}

// Overwrites four bytes in place, high byte first as QuickTime atoms store numbers: 0x00020000
// becomes 00 02 00 00. The length stays the same, and the caller must leave four bytes from `at`
// on.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
// Where the payload of the (only) atom of this type starts.
size_t Payload(const Bytes& b, const char* type) {
    // Built from the byte range and not from a C string, because atoms are full of zero bytes that
    // would cut the search short.
    const std::string s(b.begin(), b.end());
    const size_t at = s.find(type);
    EXPECT_NE(at, std::string::npos) << type;
    // Steps over the four characters of the type. The atom's size stands in the four bytes before
    // them, so the atom itself starts 8 bytes before the payload.
    return at + 4;
}

std::string Error() {
    return sdl_error_text();
}

// Two parts, a melodic one and a drum kit, over two samples of 600 units at 600 a second: a
// controller, a plain note, a low extended note, a marker, a rest, a note of velocity 0, and a
// high extended note (its key in the pitch field's high byte).
QtMusicMovieSpec SmallMovie() {
    QtMusicMovieSpec m;
    // The two samples of 600 units make 1200 units, two seconds of music.
    m.time_scale = 600;
    // Pairs of a part and its General MIDI number. Numbers from 16385 up ask for a drum kit, so
    // part 1 is the drums.
    m.instruments = {{0, 1}, {1, 16385}};
    // Part, key, velocity and length. Struck at 0 for 900 units, this note ends inside the second
    // sample, so its end has to be sorted in among events that stand later in the movie.
    const auto low = qt_extended_note(1, 28, 90, 900);
    // Struck when the second sample starts, at 600, and over at 800, before the low note that
    // began earlier.
    const auto high = qt_extended_note(0, 100, 80, 200, true);
    // Only rests move the time: 300 + 300 gives the sample's 600 units. The note of velocity 0
    // stands at 300 and turns into an end of key 64.
    m.samples.push_back({{qt_controller(0, 7, 0x6400), qt_note(0, 60, 100, 300), low.first,
                          low.second, qt_marker(5), qt_rest(300), qt_note(0, 64, 0, 10),
                          qt_rest(300)},
                         600});
    m.samples.push_back({{high.first, high.second, qt_rest(600)}, 600});
    return m;
}
// SmallMovie() as the reader should give it, by time and then by movie order. At 300 the end of
// key 60 comes before that of 64 because its note stands first in the movie. Controller value
// 25600 is 0x6400, unscaled.
const std::vector<std::string> kSmallMovieEvents = {
    "0 cc 0 7 25600", "0 on 0 60 100",  "0 on 1 28 90",    "300 off 0 60 0",
    "300 off 0 64 0", "600 on 0 100 80", "800 off 0 100 0", "900 off 1 28 0",
};

// Runs the reader in a temporary directory of its own, so short relative names can be used and
// exact messages compared.
class NblQtMusic : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        in_ = std::make_unique<ScopedChdir>(dir_.path());
    }
    void TearDown() override {
        // Leaves the temporary directory while it still exists; dir_ removes it later, when the
        // fixture is destroyed.
        in_.reset();
        GameStateTest::TearDown();
    }
    // 0 or -1 as the reader answers for these bytes saved as "song.MooV".
    int Read(const Bytes& bytes, QtMusic* music) {
        // Replaces the file of the call before. After a 0 the caller owns the events and has to
        // free them.
        EXPECT_TRUE(WriteBytesToFile("song.MooV", bytes));
        return nbl_qt_music_read("song.MooV", music);
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
};

TEST_F(NblQtMusic, ReadsBackWhatTheWriterWroteFromTheMovieOrItsResourceFork) {
    const QtMusicMovieSpec spec = SmallMovie();
    Bytes moov;
    // Gives the music data without the movie atom, which comes back in `moov` so that it can be
    // put into a resource fork.
    const Bytes data_only = qt_music_data_fork_bytes(spec, &moov);
    const Bytes fork = mac_resource_fork_bytes({{"moov", 128, moov}});
    // One way of storing the same movie: the files to write and a label for failures.
    struct Layout {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
    } layouts[] = {
        {"the movie whole", {{"song.MooV", qt_music_movie_bytes(spec)}}},
        {"a fork file beside it", {{"song.MooV", data_only}, {"song.MooV.rsrc", fork}}},
        {"an AppleDouble file", {{"song.MooV", data_only}, {"._song.MooV", appledouble_bytes(fork)}}},
    };
    for (const Layout& l : layouts) {
        // Files of the layout before must go, or a fork file left behind could supply the movie in
        // place of the one under test.
        for (const char* name : {"song.MooV", "song.MooV.rsrc", "._song.MooV"})
            std::filesystem::remove(name);
        for (const auto& [name, bytes] : l.files)
            ASSERT_TRUE(WriteBytesToFile(name, bytes));
        QtMusic m;
        ASSERT_EQ(nbl_qt_music_read("song.MooV", &m), 0) << l.what << ": " << Error();
        EXPECT_EQ(m.time_scale, 600u) << l.what;
        // 600 + 600, the lengths of the two samples together.
        EXPECT_EQ(m.duration, 1200u) << l.what;
        EXPECT_EQ(m.instrument[0], 1) << l.what;
        EXPECT_EQ(m.instrument[1], 16385) << l.what;
        // A part that no request names has instrument 0; this is how the reader later tells that a
        // note's part is unused.
        EXPECT_EQ(m.instrument[2], 0) << l.what;
        EXPECT_EQ(Describe(m), kSmallMovieEvents) << l.what;
        nbl_qt_music_free(&m);
    }
}

TEST_F(NblQtMusic, AMovieWithoutAMovieAtomAnywhereFailsWithTheForkReadersReason) {
    Bytes moov;
    QtMusic m;
    // The data alone is saved, with no fork file beside it, so the movie atom is nowhere to be
    // found.
    EXPECT_EQ(Read(qt_music_data_fork_bytes(SmallMovie(), &moov), &m), -1);
    // The reason has to come from the fork reader and name the file; the reader's own message
    // about malformed music would hide what is missing.
    EXPECT_EQ(Error().find("QuickTime"), std::string::npos) << Error();
    EXPECT_NE(Error().find("song.MooV"), std::string::npos) << Error();
    EXPECT_EQ(m.events, nullptr);
}

TEST_F(NblQtMusic, EachBrokenMovieNamesTheStageThatFailed) {
    using Patch = std::function<void(Bytes&)>;
    // Accepted as it is, so a refusal below is due to the one change made to a copy of it.
    const Bytes good = qt_music_movie_bytes(SmallMovie());
    // Changes bytes in the finished file, for faults in the atoms and tables that the writer would
    // not produce from a spec.
    auto patched = [&](Patch p) {
        Bytes b = good;
        p(b);
        return b;
    };
    // Changes the spec before writing, so that sizes and offsets still agree and the reader gets
    // as far as the music itself before it refuses.
    auto from_spec = [](std::function<void(QtMusicMovieSpec&)> change) {
        QtMusicMovieSpec s = SmallMovie();
        change(s);
        return qt_music_movie_bytes(s);
    };
    // `stage` is the part of the message in brackets, so a movie refused for the wrong reason
    // fails as well. The longest media is 30 minutes: 1800 seconds * 600 units = 1080000, and the
    // case asks for one unit more.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* stage;
    } cases[] = {
        {"a file of seven bytes", Bytes(7, 0), "movie atoms"},
        {"a top-level atom past the file's end",
         patched([](Bytes& b) { Put32(b, 0, uint32_t(b.size() + 1)); }), "movie atoms"},
        {"an atom of four bytes", patched([](Bytes& b) { Put32(b, 0, 4); }), "movie atoms"},
        {"a second movie atom",
         [&] {
             Bytes b = good;
             const size_t moov = Payload(b, "moov") - 8;
             b.insert(b.end(), b.begin() + long(moov), b.end());
             return b;
         }(),
         "movie atoms"},
        {"a sound handler", patched([](Bytes& b) { std::memcpy(&b[Payload(b, "hdlr") + 8], "soun", 4); }),
         "media header"},
        {"a time scale of 0", patched([](Bytes& b) { Put32(b, Payload(b, "mdhd") + 12, 0); }),
         "media header"},
        {"a media of more than 30 minutes",
         patched([](Bytes& b) { Put32(b, Payload(b, "mdhd") + 16, 1800 * 600 + 1); }),
         "media header"},
        {"a media shorter than one output frame",
         patched([](Bytes& b) {
             // 20 units at 1000000 a second are 20 microseconds, 20 * 48000 / 1000000 = 0.96 of an
             // output frame. Such a song would end at frame 0, the frame it starts on.
             Put32(b, Payload(b, "mdhd") + 12, 1000000);
             Put32(b, Payload(b, "mdhd") + 16, 20);
         }),
         "media header"},
        {"two edits", patched([](Bytes& b) { Put32(b, Payload(b, "elst") + 4, 2); }), "edit list"},
        {"an edit at double rate",
         patched([](Bytes& b) { Put32(b, Payload(b, "elst") + 16, 0x00020000); }), "edit list"},
        {"data in another file",
         patched([](Bytes& b) { Put32(b, Payload(b, "dref") + 16, 0); }), "sample tables"},
        {"two samples to a chunk",
         patched([](Bytes& b) { Put32(b, Payload(b, "stsc") + 12, 2); }), "sample tables"},
        {"a sample in the file's first eight bytes",
         patched([](Bytes& b) { Put32(b, Payload(b, "stco") + 8, 4); }), "sample tables"},
        {"a sample past the file's end",
         patched([](Bytes& b) { Put32(b, Payload(b, "stco") + 12, uint32_t(b.size() - 8)); }),
         "sample tables"},
        {"a sample size that is not whole words",
         patched([](Bytes& b) { Put32(b, Payload(b, "stsz") + 12, 30); }), "sample tables"},
        {"fewer chunk offsets than samples",
         patched([](Bytes& b) { Put32(b, Payload(b, "stco") + 4, 1); }), "sample tables"},
        {"a part asked for twice",
         from_spec([](QtMusicMovieSpec& s) { s.instruments.push_back({0, 5}); }),
         "instrument requests"},
        {"General MIDI number 0",
         from_spec([](QtMusicMovieSpec& s) { s.instruments[0].second = 0; }),
         "instrument requests"},
        {"a part above 31",
         from_spec([](QtMusicMovieSpec& s) { s.instruments[0].first = 32; }),
         "instrument requests"},
        {"no end of the requests",
         [&] {
             Bytes b = good;
             const size_t at = Payload(b, "stsd");
             const std::string s(b.begin(), b.end());
             // The word that ends the instrument requests, looked for from the sample description
             // on. Its length is given because three of its four bytes are zero.
             const size_t end = s.find(std::string("\x60\x00\x00\x00", 4), at);
             Put32(b, end, 0);
             return b;
         }(),
         "instrument requests"},
        {"a rest longer than the media left",
         from_spec([](QtMusicMovieSpec& s) { s.samples[1].words.back() = qt_rest(601); }),
         "timed events"},
        {"a sample whose rests fall short of its duration",
         from_spec([](QtMusicMovieSpec& s) { s.samples[0].words.back() = qt_rest(299); }),
         "timed events"},
        {"a note on a part without an instrument",
         from_spec([](QtMusicMovieSpec& s) { s.samples[1].words[0] = qt_note(5, 60, 90, 10); }),
         "timed events"},
        {"a note ringing past the media's end",
         from_spec([](QtMusicMovieSpec& s) {
             // The second sample starts at 600, so the note starts at 1100 and would end at 1201,
             // one unit past the media's 1200. The rests still add up to 600, which leaves the
             // note as the sole fault.
             s.samples[1].words = {qt_rest(500), qt_note(0, 60, 90, 101), qt_rest(100)};
         }),
         "timed events"},
        {"a general event among the samples",
         from_spec([](QtMusicMovieSpec& s) { s.samples[1].words[0] = 0xF0000017u; }),
         "timed events"},
        {"media time the samples never reach",
         patched([](Bytes& b) { Put32(b, Payload(b, "mdhd") + 16, 1300); }), "timed events"},
    };
    for (const Case& c : cases) {
        QtMusic m;
        EXPECT_EQ(Read(c.bytes, &m), -1) << c.what;
        EXPECT_EQ(Error(), std::string("Unsupported or malformed NBL QuickTime music (") +
                               c.stage + "): song.MooV")
            << c.what;
        // A refused movie leaves no events behind, so the caller has nothing to free.
        EXPECT_EQ(m.events, nullptr) << c.what;
        EXPECT_EQ(m.event_count, 0u) << c.what;
    }
}

TEST_F(NblQtMusic, AMovieWithoutAnEditListOrWithUnsharedSampleSizesIsRead) {
    QtMusicMovieSpec s = SmallMovie();
    // The writer leaves the edit list out; the times must come out the same as with it.
    s.edit_list = false;
    QtMusic m;
    ASSERT_EQ(Read(qt_music_movie_bytes(s), &m), 0) << Error();
    EXPECT_EQ(Describe(m), kSmallMovieEvents);
    nbl_qt_music_free(&m);
}

TEST_F(NblQtMusic, EventsAtOneTimeKeepTheMovieOrder) {
    // Twenty notes struck at once end at unit 5, where twenty controllers follow them in the
    // movie: every one of the forty at unit 5 comes out in the movie's order.
    QtMusicMovieSpec s;
    // One melodic part is enough, as the test is about order alone.
    s.instruments = {{0, 1}};
    QtMusicSampleSpec sample;
    for (int k = 0; k < 20; ++k)
        sample.words.push_back(qt_note(0, 40 + k, 90, 5));
    // Brings the time to 5, where the twenty notes end and the controllers begin.
    sample.words.push_back(qt_rest(5));
    for (int v = 0; v < 20; ++v)
        sample.words.push_back(qt_controller(0, 7, uint16_t(v)));
    sample.words.push_back(qt_rest(5));
    // The two rests of 5 add up to this; a sample that falls short of its length would be refused.
    sample.duration = 10;
    s.samples = {sample};
    QtMusic m;
    ASSERT_EQ(Read(qt_music_movie_bytes(s), &m), 0) << Error();
    // Only the forty events at 5 are compared; the twenty note starts at 0 are left aside. A sort
    // by time alone may shuffle equal times, and with this many it would be likely to show.
    std::vector<std::string> at5, expected;
    for (const std::string& e : Describe(m))
        if (e.rfind("5 ", 0) == 0) at5.push_back(e);
    // The ends come first because their notes stand before the controllers in the movie, even
    // though they fall due at the same unit.
    for (int k = 0; k < 20; ++k)
        expected.push_back("5 off 0 " + std::to_string(40 + k) + " 0");
    for (int v = 0; v < 20; ++v)
        expected.push_back("5 cc 0 7 " + std::to_string(v));
    EXPECT_EQ(at5, expected);
    nbl_qt_music_free(&m);
}

// The words one after another from time 100 of a 1000-unit media whose parts 0 and 3 have
// instruments: the events made and the time after them, or "malformed".
TEST(NblQtMusicWords, EachEventWordDecodesByItsType) {
    // A note's end is its start plus its length: the one on part 3 lasts 2047 - 1200 = 847 units,
    // so it ends at 947. In an extended note's second word the velocity sits from bit 22 up and
    // the length in the low bits, so 70 << 22 | 400 is velocity 70 ending at 500.
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        std::vector<std::string> events; // empty with time -1: malformed
        int64_t time;
    } cases[] = {
        {"a rest", {qt_rest(250)}, {}, 350},
        {"a rest to the media's end", {qt_rest(900)}, {}, 1000},
        {"a rest past it", {qt_rest(901)}, {}, -1},
        {"a marker", {qt_marker(0x1234567)}, {}, 100},
        {"a note", {qt_note(3, 95, 127, 2047 - 1200)}, {"100 on 3 95 127", "947 off 3 95 0"}, 100},
        {"a note of velocity 0", {qt_note(0, 32, 0, 50)}, {"100 off 0 32 0"}, 100},
        {"a note on an unused part", {qt_note(1, 60, 90, 5)}, {}, -1},
        {"a note past the media's end", {qt_note(0, 60, 90, 901)}, {}, -1},
        {"an extended note", {0x90030000u | 5, 0x80000000u | 70u << 22 | 400},
         {"100 on 3 5 70", "500 off 3 5 0"}, 100},
        {"an extended note by the high byte", {0x90000000u | 0x7F00, 0x80000000u | 1u << 22 | 1},
         {"100 on 0 127 1", "101 off 0 127 0"}, 100},
        {"an extended note with a low byte too", {0x90000000u | 0x7F01, 0x80000000u | 1}, {}, -1},
        {"an extended note above key 127", {0x90000000u | 0x8000, 0x80000000u | 1}, {}, -1},
        {"an extended note on part 32", {0x90200000u | 60, 0x80000000u | 1}, {}, -1},
        {"an extended note without its second word", {0x90000000u | 60}, {}, -1},
        {"an extended note whose second word is not one", {0x90000000u | 60, 0xC0000001u}, {},
         -1},
        {"a controller", {qt_controller(3, 10, 0xFF80)}, {"100 cc 3 10 65408"}, 100},
        {"a controller on an unused part", {qt_controller(2, 7, 1)}, {}, -1},
        {"a general event", {0xF0000017u}, {}, -1},
        {"a word of type 100", {0x80000000u}, {}, -1},
        {"a word of type 101", {0xA0000000u}, {}, -1},
        {"a word of type 111 below the general events", {0xE0000000u}, {}, -1},
        {"only the time after a rest moves the notes",
         {qt_note(0, 40, 9, 10), qt_rest(10), qt_note(0, 41, 9, 10)},
         {"100 on 0 40 9", "110 off 0 40 0", "110 on 0 41 9", "120 off 0 41 0"}, 110},
    };
    for (const Case& c : cases) {
        QtMusic m;
        m.duration = 1000;
        m.time_scale = 600;
        // Parts 0 and 3 are the used ones; words on the other parts must be refused.
        m.instrument[0] = 1;
        m.instrument[3] = 16385;
        // Room for 16 events, the number passed as the limit below. The array belongs to the test,
        // so this music must not be given to nbl_qt_music_free.
        QtMusicEvent events[16];
        m.events = events;
        Bytes bytes;
        for (uint32_t w : c.words)
            put_be32(bytes, w);
        // Starting at 100 and not at 0 shows that events are placed by the time passed in, not
        // counted from the start of the words.
        uint64_t time = 100;
        uint32_t sequence = 0;
        const int r = nbl_qt_music_events(bytes.data(), bytes.size(), &m, 16, &time, &sequence);
        // For malformed words the return value alone is checked, because notes before the bad word
        // may already have been added.
        if (c.time < 0) {
            EXPECT_EQ(r, -1) << c.what;
            continue;
        }
        ASSERT_EQ(r, 0) << c.what;
        EXPECT_EQ(Describe(m), c.events) << c.what;
        EXPECT_EQ(int64_t(time), c.time) << c.what;
        // The numbers count on from the 0 passed in, one for each event made.
        for (uint64_t i = 0; i < m.event_count; ++i)
            EXPECT_EQ(events[i].sequence, i) << c.what << ": numbered in the movie's order";
    }
}

TEST(NblQtMusicWords, ANoteNeedsRoomForBothOfItsEventsAndStrayBytesAreMalformed) {
    QtMusic m;
    m.duration = 1000;
    m.time_scale = 600;
    m.instrument[0] = 1;
    // The first note fills two places with its start and end, and one is left over for a note that
    // needs two. It has to be refused before anything is written past the array.
    QtMusicEvent events[3];
    m.events = events;
    Bytes two_notes;
    put_be32(two_notes, qt_note(0, 60, 90, 5));
    put_be32(two_notes, qt_note(0, 61, 90, 5));
    uint64_t time = 0;
    uint32_t sequence = 0;
    EXPECT_EQ(nbl_qt_music_events(two_notes.data(), two_notes.size(), &m, 3, &time, &sequence), -1)
        << "the second note has room for one event only";
    // One word and 1 to 3 bytes more, 5 to 7 bytes in all, which is no whole number of words.
    for (size_t stray = 1; stray <= 3; ++stray) {
        // Empties the list filled by the call above, so the refusal cannot come from a lack of
        // room.
        m.event_count = 0;
        Bytes b;
        put_be32(b, qt_rest(1));
        b.resize(b.size() + stray);
        EXPECT_EQ(nbl_qt_music_events(b.data(), b.size(), &m, 3, &time, &sequence), -1) << stray;
    }
}

// ---- The player, on a recording synthesiser ----

class NblMusicPlayer : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        in_ = std::make_unique<ScopedChdir>(dir_.path());
        // The full music setting, so that a level of 50 gives the loudest gain, 0.25.
        nMusicVolume = 20;
    }
    void TearDown() override {
        // The player's state is global and outlasts the fixture, so it must be given up here or
        // the next test would start with this one's songs and synthesiser.
        nbl_music_unload();
        in_.reset();
        GameStateTest::TearDown();
    }
    // Saves a song where the player looks for it, under MIDI/ in the current directory. It has to
    // come before Load(), which reads the songs.
    void Song(const char* name, const QtMusicMovieSpec& spec) {
        ASSERT_TRUE(WriteBytesToFile(std::string("MIDI/") + name, qt_music_movie_bytes(spec)));
    }
    void Load() {
        // The player owns the synthesiser, but the log is shared, so the fixture can read the
        // calls and change the missing presets.
        ASSERT_EQ(nbl_music_load_with(std::make_unique<RecordingSynth>(log_)), 0);
        // Drops what was logged while loading, so that tests see the calls of playing alone.
        log_->calls.clear();
    }
    // Renders `frames` in callbacks of `block` frames; the buffer's sum says how many the
    // synthesiser added (one a sample).
    std::vector<float> Render(int frames, int block = 512) {
        // Two floats to a frame, left and right, starting from silence because the player adds to
        // what is there.
        std::vector<float> out(size_t(2 * frames), 0.0f);
        // The last callback is cut to what remains: 1000 frames in blocks of 512 are 512 and then
        // 488.
        for (int at = 0; at < frames; at += block)
            nbl_music_render(out.data() + 2 * at, std::min(block, frames - at));
        return out;
    }
    // The logged calls in order, without those that contain the given text at any place in the
    // line; an empty text keeps them all.
    std::vector<std::string> Calls(const std::string& without_prefix = "") {
        std::vector<std::string> out;
        for (const std::string& c : log_->calls)
            if (without_prefix.empty() || c.find(without_prefix) == std::string::npos)
                out.push_back(c);
        return out;
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> in_;
    std::shared_ptr<RecordingSynth::Log> log_ = std::make_shared<RecordingSynth::Log>();
};

// The calls of a restart, for channels 0..31 with presets on those of `used`.
std::vector<std::string> Restart(uint64_t frame, std::map<int, int> used) {
    std::vector<std::string> out;
    const std::string f = std::to_string(frame) + " ";
    // All 32 channels are cleared, used or not, so that nothing of the song before sounds on;
    // presets are set just for the parts that the song uses.
    for (int ch = 0; ch < 32; ++ch) {
        const std::string c = std::to_string(ch);
        out.push_back(f + "sounds_off " + c);
        out.push_back(f + "cc " + c + " 121 0");
        out.push_back(f + "sustain_off " + c);
        // 8192 is the middle of the pitch wheel's 14-bit range, so no bend carries over.
        out.push_back(f + "wheel " + c + " 8192");
        if (used.count(ch)) out.push_back(f + "preset " + c + " " + std::to_string(used[ch]));
    }
    return out;
}

TEST_F(NblMusicPlayer, EventsReachTheSynthesiserAtTheirFramesWithControllersMapped) {
    // At 600 units a second a unit is 80 frames; the controllers' 8.8 values round down to
    // MIDI's 0..127, 32512 and up being 127; controller 0 is not sent; 32 tunes the part.
    QtMusicMovieSpec s;
    s.time_scale = 600;
    // General MIDI numbers count from 1 and presets from 0, so number 20 is expected below as
    // preset 19.
    s.instruments = {{4, 20}};
    // 32512 / 256 is 127 exactly and 32511 / 256 falls just short, giving 126. 0xFE80 read as
    // signed is -384, and -384 / 256 = -1.5 semitones. The note lasts 3 units, 240 frames; the
    // first rest leads to unit 7, frame 560.
    s.samples.push_back({{qt_controller(4, 7, 32512), qt_controller(4, 11, 32511),
                          qt_controller(4, 0, 0x7F00), qt_note(4, 60, 100, 3), qt_rest(7),
                          qt_controller(4, 32, 0xFE80), qt_controller(4, 10, 0x00FF),
                          qt_rest(3)},
                         10});
    Song("DULLPATR.MooV", s);
    Load();
    nbl_music_play("DULLPATR.MooV", 50);
    const std::vector<std::string> restart = Restart(0, {{4, 19}});
    // In blocks of 512 the end at frame 800 falls inside the second callback, so the restart has
    // to split a buffer.
    const std::vector<float> out = Render(1000, 512);
    std::vector<std::string> expected = restart;
    for (const char* c : {"0 cc 4 7 127", "0 cc 4 11 126", "0 on 4 60 100", "240 off 4 60",
                          "560 tuning 4 -1.500000", "560 cc 4 10 0"})
        expected.push_back(c);
    // The song lasts 800 frames and then starts again.
    const std::vector<std::string> again = Restart(800, {{4, 19}});
    expected.insert(expected.end(), again.begin(), again.end());
    for (const char* c : {"800 cc 4 7 127", "800 cc 4 11 126", "800 on 4 60 100"})
        expected.push_back(c);
    EXPECT_EQ(Calls(), expected);
    // The synthesiser renders all 1000 frames, while the player's own count begins again at 800
    // and stands at 200.
    EXPECT_EQ(log_->frames, 1000u);
    EXPECT_EQ(nbl_music_frames_rendered(), 200u);
    EXPECT_EQ(out.front(), 1.0f);
    EXPECT_EQ(out.back(), 1.0f) << "every frame asked for was rendered";
}

TEST_F(NblMusicPlayer, TheTimeScaleMapsToFramesRoundingDown) {
    // At 7 units a second unit 1 falls at 48000 / 7 = 6857.14 frames, unit 3 at 20571.43; the
    // song's end at 4 units is frame 27428.
    QtMusicMovieSpec s;
    s.time_scale = 7;
    s.instruments = {{0, 1}};
    // The note starts at unit 1 and ends at 3; the rests 1 + 3 make the song's 4 units.
    s.samples.push_back({{qt_rest(1), qt_note(0, 50, 10, 2), qt_rest(3)}, 4});
    Song("INTRO.MooV", s);
    Load();
    nbl_music_play("INTRO.MooV", 50);
    // Starting the song already makes the restart calls at frame 0; they are dropped so that the
    // restart found below is the loop's.
    log_->calls.clear();
    // One frame past the end, enough to set off the restart. Blocks of 333 put the events within
    // callbacks: 6857 is 20 * 333 + 197.
    Render(27428 + 1, 333);
    std::vector<std::string> notes;
    // Channel 0's sounds_off stands for the whole restart, which would otherwise add lines for all
    // 32 channels.
    for (const std::string& c : Calls())
        if (c.find(" on ") != std::string::npos || c.find(" off ") != std::string::npos ||
            c.find("sounds_off 0") != std::string::npos)
            notes.push_back(c);
    EXPECT_EQ(notes, (std::vector<std::string>{"6857 on 0 50 10", "20571 off 0 50",
                                               "27428 sounds_off 0"}));
}

TEST_F(NblMusicPlayer, RequestingThePlayingSongAgainOnlyChangesItsVolume) {
    Song("RECROOM.MooV", SmallMovie());
    Song("BARRACKS.MooV", SmallMovie());
    Load();
    nbl_music_play("RECROOM.MooV", 50);
    Render(5000);
    // The place in the song, to show that asking for the same song does not move it.
    const uint64_t rendered = nbl_music_frames_rendered(), next = nbl_music_next_event();
    log_->calls.clear();
    nbl_music_play("RECROOM.MooV", 25);
    EXPECT_TRUE(log_->calls.empty()) << log_->calls.front();
    // Full setting times half the top level: 20 / 20 * 25 / 50 * 0.25 = 0.125.
    EXPECT_FLOAT_EQ(log_->gain, 0.125f);
    EXPECT_EQ(nbl_music_frames_rendered(), rendered);
    EXPECT_EQ(nbl_music_next_event(), next);
    nbl_music_play("BARRACKS.MooV", 25);
    EXPECT_EQ(nbl_music_current(), 1);
    EXPECT_EQ(nbl_music_frames_rendered(), 0u);
    // The synthesiser's frames run on across songs, hence 5000, while the player's count for the
    // new song starts at 0.
    EXPECT_EQ(log_->calls.front(), "5000 sounds_off 0") << "another song starts from its top";
    nbl_music_play("NOSUCH.MooV", 25);
    EXPECT_EQ(nbl_music_current(), -1) << "a name not in the table stops the music";
    // Set to zero so that a single frame rendered for a stopped player would show.
    log_->frames = 0;
    EXPECT_EQ(Render(512)[0], 0.0f);
    EXPECT_EQ(log_->frames, 0u);
}

TEST_F(NblMusicPlayer, TheVolumeIsTheMusicSettingTimesTheLevelQuarterAtMost) {
    Song("RECROOM.MooV", SmallMovie());
    Load();
    // Setting and level are held to 0..20 and 0..50 before they are multiplied: 35 and 90 count as
    // 20 and 50 and give 0.25. Within the ranges, 5 and 10 give 5 / 20 * 10 / 50 * 0.25 = 0.0125.
    struct Case {
        int32_t setting;
        int level;
        float gain;
    } cases[] = {{20, 50, 0.25f}, {10, 50, 0.125f}, {20, 25, 0.125f}, {35, 90, 0.25f},
                 {-4, 50, 0.0f},  {20, -9, 0.0f},   {5, 10, 0.0125f}};
    for (const Case& c : cases) {
        nMusicVolume = c.setting;
        nbl_music_play("RECROOM.MooV", c.level);
        EXPECT_FLOAT_EQ(log_->gain, c.gain) << c.setting << " " << c.level;
    }
}

TEST_F(NblMusicPlayer, ADrumKitTakesBank128AndAMissingPresetFailsOnlyItsSong) {
    QtMusicMovieSpec drums = SmallMovie(); // part 1 is kit 16385
    Song("FUNERAL.MooV", drums);
    QtMusicMovieSpec lacking = SmallMovie();
    lacking.instruments[0].second = 57; // program 56
    Song("VICTORY.MooV", lacking);
    // Set before Load(), because the presets are looked up while loading and a song that lacks one
    // is given up there.
    log_->lacking = {56};
    Load();
    const NblSong* funeral = nbl_music_song(12);
    ASSERT_NE(funeral->music.events, nullptr) << funeral->error;
    // Kit 16385 is the first one, program 0 of bank 128; part 0's instrument 1 is program 0 of
    // bank 0.
    EXPECT_EQ(funeral->preset[1], nbl_synth_preset(128, 0));
    EXPECT_EQ(funeral->preset[0], nbl_synth_preset(0, 0));
    const NblSong* victory = nbl_music_song(29);
    // The movie itself was readable, so its events must be released again when the preset turns
    // out to be missing.
    EXPECT_EQ(victory->music.events, nullptr);
    EXPECT_EQ(victory->music.event_count, 0u);
    EXPECT_STREQ(victory->error, "SoundFont lacks GM instrument 57");
    EXPECT_NE(std::string(nbl_music_song(0)->error).find("MIDI/ARMOR.MooV"), std::string::npos)
        << "a song not there keeps its reason: " << nbl_music_song(0)->error;

    // Something has to be playing first; the -1 at the end then shows that asking for an unusable
    // song stops the one before.
    nbl_music_play("FUNERAL.MooV", 50);
    testing::internal::CaptureStderr();
    nbl_music_play("VICTORY.MooV", 50);
    nbl_music_play("VICTORY.MooV", 50);
    // The message gives the General MIDI number 57, as the movie does, and not program 56. The
    // second request stays quiet, since a flight could ask again and again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "NBL music VICTORY.MooV unavailable: SoundFont lacks GM instrument 57\n")
        << "said once";
    EXPECT_EQ(nbl_music_current(), -1);
}

TEST_F(NblMusicPlayer, UnloadingForgetsTheSongsAndTheFlightSong) {
    Song("DULLPATR.MooV", SmallMovie());
    Load();
    sCurrentMissionNav = 3;
    // Picks DULLPATR.MooV, the one song saved here, so that there is a flight choice to forget.
    nbl_choose_flight_song();
    EXPECT_EQ(nbl_music_flight_nav(), 3);
    nbl_music_unload();
    EXPECT_EQ(nbl_music_synth(), nullptr);
    EXPECT_EQ(nbl_music_current(), -1);
    // Were the nav point kept, the next flight's first choice would be taken for a later one.
    EXPECT_EQ(nbl_music_flight_nav(), -1);
    EXPECT_EQ(nbl_music_flight_song(), 0);
    EXPECT_EQ(nbl_music_song(8)->music.events, nullptr);
    EXPECT_EQ(nbl_music_song(8)->error[0], 0);
    // 512 stereo frames; with no synthesiser the render call has to leave the buffer as it was.
    std::vector<float> out(1024, 0.0f);
    nbl_music_render(out.data(), 512);
    EXPECT_EQ(out[0], 0.0f);
}

// ---- The flight song ----

class NblFlightSong : public NblMusicPlayer {
  protected:
    void SetUp() override {
        NblMusicPlayer::SetUp();
        // All the songs exist, so that a choice is seen as the song playing and not as a missing
        // file.
        for (const char* name : kNblSongNames)
            Song(name, SmallMovie());
        Fresh();
    }
    // The music loaded afresh over a flight at nav 0 of three plain nav points flown in order.
    void Fresh() {
        // The player is unloaded first so that its next choice counts as a flight's first one,
        // which follows other rules than later ones.
        nbl_music_unload();
        ResetGameState();
        // Set again because the game state has just been reset.
        nMusicVolume = 20;
        Load();
        StartSimRandom(12345);
        // No field objects and no ships at the mission nav points; a test adds the one thing it is
        // about.
        for (auto& n : aMissionNavPoint) {
            n.art_type[0] = n.art_type[1] = -1;
            for (int16_t& s : n.ships)
                s = -1;
        }
        cNavPointCount = 3;
        // The order reads 0, 1, 2, end, and the entries past the third are no nav points.
        for (int i = 0; i < NAV_POINT_ENTRIES; ++i) {
            aNavPoint[i].kind = i < 3 ? 0 : -1;
            aNavPoint[i].flags = 0;
            acNavOrder[i] = i < 3 ? uint8_t(i) : NAV_ORDER_END;
        }
        cCurrentNavPoint = 0;
        aeShipSide[0] = SIDE_FRIENDLY;
        aeShipGoal[0] = GOAL_PATROL;
    }
    // An enemy mission ship placed at mission nav point 2.
    static void EnemyAtNav2() {
        // Must come after Fresh(), which empties the nav point's ship list.
        aMissionShip[6].side = SIDE_ENEMY;
        aMissionShip[6].state = 0;
        aMissionNavPoint[2].ships[0] = 6;
    }
    // The song chosen at mission nav `nav` after the first choice at nav 0.
    std::string Next(int nav) {
        // Uses up the first choice, which goes by the player's goal; the second goes by what is at
        // the nav point. `nav` must not be 0, as the same nav point keeps its song.
        sCurrentMissionNav = 0;
        nbl_choose_flight_song();
        sCurrentMissionNav = int16_t(nav);
        nbl_choose_flight_song();
        return Playing();
    }
    static std::string Playing() {
        return nbl_music_current() < 0 ? "none" : kNblSongNames[nbl_music_current()];
    }
};

TEST_F(NblFlightSong, TheFirstChoiceFollowsThePlayersGoal) {
    const std::pair<int32_t, const char*> cases[] = {
        {GOAL_PATROL, "DULLPATR.MooV"}, {GOAL_ATTACK, "FLYINGTO.MooV"},
        {GOAL_GUARD, "FLOUNDER.MooV"},  {GOAL_JOIN_GUARD, "FLOUNDER.MooV"},
        {GOAL_ESCORT, "DULLPATR.MooV"},
    };
    for (const auto& [goal, song] : cases) {
        // Without it the cases after the first would find a choice already made at nav 2 and keep
        // that song.
        Fresh();
        aeShipGoal[0] = goal;
        sCurrentMissionNav = 2;
        nbl_choose_flight_song();
        EXPECT_EQ(Playing(), song) << goal;
        EXPECT_EQ(nbl_music_flight_nav(), 2);
        EXPECT_FLOAT_EQ(log_->gain, 0.125f) << "flight songs play at level 25";
    }
}

// The current in-flight nav point is the wing's (kind 1).
void AtWingNav() {
    aNavPoint[1].kind = 1;
    cCurrentNavPoint = 1;
}
// The player's goal, on mission ship 4 (which is there).
void GoalOn(int32_t goal) {
    aeShipGoal[0] = goal;
    asShipGoalShip[0] = 4;
}
// Nav points 0..n-1 visited.
void Visit(int n) {
    for (int i = 0; i < n; ++i)
        aNavPoint[i].flags = NAV_FLAG_VISITED;
}

TEST_F(NblFlightSong, ANewNavPointChoosesBySituation) {
    // `set` runs on a fresh flight, before the first choice, and `song` is what the second choice
    // at nav 2 must give.
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* song;
    } cases[] = {
        {"an empty nav point", [] {}, "DULLPATR.MooV"},
        {"an asteroid field", [] { aMissionNavPoint[2].art_type[0] = 22; }, "GOALLINE.MooV"},
        {"a mine field second", [] { aMissionNavPoint[2].art_type[1] = 23; }, "GOALLINE.MooV"},
        {"a wing's nav point, every nav visited",
         [] {
             // All three nav points in the order are visited and the end entry follows them, which
             // is what the return with everything flown needs.
             AtWingNav();
             Visit(3);
         },
         "RETURNI0.MooV"},
        {"a wing's nav point, one nav not visited",
         [] {
             // Leaves nav 1 unvisited, and one such entry is enough for the plain return song.
             AtWingNav();
             aNavPoint[0].flags = aNavPoint[2].flags = NAV_FLAG_VISITED;
         },
         "RETURNIN.MooV"},
        {"a wing's nav point, sixteen visited entries without an end",
         [] {
             // All entries name a visited nav point, but none ends the order, so the walk must
             // stop after sixteen and not count the route as flown.
             AtWingNav();
             Visit(3);
             for (uint8_t& e : acNavOrder)
                 e = 1;
         },
         "RETURNIN.MooV"},
        {"a wing's nav point, an order entry past the nav points",
         [] {
             // All flags are set as visited, so what spoils the route is entry 7 lying past the
             // three nav points, not its flag.
             AtWingNav();
             Visit(16);
             acNavOrder[1] = 7;
         },
         "RETURNIN.MooV"},
        {"a wing's nav point with the goal met",
         [] {
             // Escort counts as met with the goal ship still there; the attack case further on has
             // the same ship and does not.
             AtWingNav();
             GoalOn(GOAL_ESCORT);
         },
         "RETURNI1.MooV"},
        {"a wing's nav point with the goal not met",
         [] {
             AtWingNav();
             GoalOn(GOAL_ATTACK);
         },
         "RETURNIN.MooV"},
        {"a field at a wing's nav point goes by the wing",
         [] {
             // Type 22 by itself gives the field song, as above; the wing's nav point has to be
             // asked about first.
             AtWingNav();
             GoalOn(GOAL_ESCORT);
             aMissionNavPoint[2].art_type[0] = 22;
         },
         "RETURNI1.MooV"},
    };
    for (const Case& c : cases) {
        Fresh();
        c.set();
        // Taken before both choices, so the comparison covers the first one as well as the second.
        const uint32_t before_first = GetSimRandomState();
        EXPECT_EQ(Next(2), c.song) << c.what;
        EXPECT_EQ(GetSimRandomState(), before_first) << c.what << ": nothing drawn";
    }
}

TEST_F(NblFlightSong, EnemiesAtANewNavPointDrawTheSongFromTheSimulation) {
    std::set<std::string> heard;
    // Twelve seeds, enough for the draw to fall both ways; the set at the end holds the two songs
    // heard.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        Fresh();
        EnemyAtNav2();
        StartSimRandom(seed);
        sCurrentMissionNav = 0;
        nbl_choose_flight_song();
        EXPECT_EQ(GetSimRandomState(), seed) << "the first choice draws nothing";
        sCurrentMissionNav = 2;
        nbl_choose_flight_song();
        const uint32_t after = GetSimRandomState();
        StartSimRandom(seed);
        // Repeats the draw from the same seed to learn what it must have been: 0 or 1, giving song
        // 2 or 3.
        const int expected = RandomUpTo(1) + 2;
        // Equal states after one draw here mean that the choice drew exactly once; another draw
        // would put the simulation on a different course.
        EXPECT_EQ(after, GetSimRandomState()) << "one draw";
        EXPECT_EQ(nbl_music_flight_song(), expected);
        heard.insert(Playing());
        // The same nav point again keeps the song and draws nothing more.
        StartSimRandom(after);
        nbl_choose_flight_song();
        EXPECT_EQ(GetSimRandomState(), after);
        EXPECT_EQ(nbl_music_flight_song(), expected);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"FLOUNDER.MooV", "REGULARC.MooV"}));
}

TEST_F(NblFlightSong, WithoutMusicNothingIsChosenAndNothingDrawn) {
    // The one place a flight with music differs from one without: the draw at a new nav point
    // holding the other side. Without a synthesiser the simulation's numbers run on untouched.
    EnemyAtNav2();
    nbl_music_unload();
    StartSimRandom(77);
    // A first choice, the enemy's nav point, the same one again, and an empty one: of the four,
    // only the second could draw.
    for (int16_t nav : {0, 2, 2, 5}) {
        sCurrentMissionNav = nav;
        nbl_choose_flight_song();
    }
    EXPECT_EQ(GetSimRandomState(), 77u);
    EXPECT_EQ(nbl_music_flight_nav(), -1);
    EXPECT_EQ(nbl_music_current(), -1);
    // Loading does not touch the random state or the enemy, so the second pass meets the same
    // flight at seed 77.
    Load();
    for (int16_t nav : {0, 2, 2, 5}) {
        sCurrentMissionNav = nav;
        nbl_choose_flight_song();
    }
    const uint32_t with_music = GetSimRandomState();
    StartSimRandom(77);
    RandomUpTo(1);
    EXPECT_EQ(with_music, GetSimRandomState()) << "with music the enemy nav point drew once";
    // The last nav point was taken as a choice too, though it drew nothing.
    EXPECT_EQ(nbl_music_flight_nav(), 5);
}

TEST_F(NblFlightSong, NoMissionNavPointNoSong) {
    // One below and one above the mission's nav points 0 to 15; the index has to be refused before
    // it is used on the array.
    for (int16_t nav : {int16_t(-1), int16_t(16)}) {
        sCurrentMissionNav = nav;
        nbl_choose_flight_song();
        EXPECT_EQ(nbl_music_flight_nav(), -1) << nav;
        EXPECT_EQ(nbl_music_current(), -1) << nav;
    }
}

// ---- The real synthesiser ----

class NblMusicSoundFont : public NblMusicPlayer {};

TEST_F(NblMusicSoundFont, TheSampleSongsAllLoadAndPlayOnTheGeneralMidiFont) {
    ASSERT_TRUE(std::filesystem::exists(kFont)) << "timgm6mb-soundfont is part of the set-up";
    ScopedEnv font("SR1_NBL_SOUNDFONT", kFont);
    std::string error;
    // Written into the temporary directory, which is the current one, since the player reads its
    // songs from there.
    ASSERT_TRUE(sample_nebulon_music_write(dir_.path(), &error)) << error;
    ASSERT_EQ(nbl_music_load(), 0) << Error();
    // Loading answers 0 even when the font cannot be used, so the synthesiser itself has to be
    // checked.
    ASSERT_NE(nbl_music_synth(), nullptr);
    for (int i = 0; i < NBL_SONGS; ++i) {
        const NblSong* s = nbl_music_song(i);
        EXPECT_NE(s->music.events, nullptr) << s->name << ": " << s->error;
    }
    nbl_music_play("ARMOR.MooV", 50);
    // One second at 48000 frames a second, 96000 samples over both channels.
    const std::vector<float> out = Render(48000);
    double energy = 0, peak = 0;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        energy += double(v) * v;
        peak = std::max(peak, double(std::fabs(v)));
    }
    // The root of the mean square over all samples, so a few stray clicks would not pass for
    // music.
    EXPECT_GT(std::sqrt(energy / double(out.size())), 0.005) << "a second of it is heard";
    EXPECT_LT(peak, 1.0);
}

TEST_F(NblMusicSoundFont, TuningAPartMovesItsPitch) {
    // A held piano note: +12 semitones of tuning on key 57 sounds as key 69 does, an octave
    // up, half the period. The period is the lag of the output's strongest self-likeness.
    ScopedEnv font("SR1_NBL_SOUNDFONT", kFont);
    ASSERT_EQ(nbl_music_load(), 0) << Error();
    NblSynth* synth = nbl_music_synth();
    ASSERT_NE(synth, nullptr);
    auto period = [&](int key, double tuning) {
        // Silences the note before, whose release would otherwise mix into this measurement.
        synth->sounds_off(0);
        synth->set_preset(0, synth->find_preset(0, 0));
        // Set on every call, so the 12 semitones of one measurement do not stay on the channel for
        // another.
        synth->set_tuning(0, tuning);
        synth->set_gain(0.25f);
        synth->note_on(0, key, 100);
        // Half a second in stereo; the measurement below reads the left channel alone.
        std::vector<float> out(2 * 24000, 0.0f);
        synth->render_add(out.data(), 24000);
        synth->note_off(0, key);
        int best = 0;
        double best_sum = -1e30;
        // Lags of 40 to 299 frames cover about 1200 down to 160 Hz, so both periods sought lie
        // inside.
        for (int lag = 40; lag < 300; ++lag) {
            double sum = 0;
            // Frames 9600 to 19199 leave out the attack, where the sound is still changing. The
            // furthest sample read is 19199 + 299 = 19498, within the 24000 rendered.
            for (int i = 9600; i < 19200; ++i)
                sum += double(out[2 * size_t(i)]) * out[2 * size_t(i + lag)];
            // A strict comparison, so of two equal lags the shorter stays. That matters at 440 Hz,
            // where two periods, 218 frames, also lie in the range.
            if (sum > best_sum) best_sum = sum, best = lag;
        }
        return best;
    };
    const int plain = period(57, 0.0);  // 220 Hz: 218 frames
    const int octave = period(69, 0.0); // 440 Hz: 109 frames
    const int tuned = period(57, 12.0);
    EXPECT_NEAR(plain, 218, 3);
    EXPECT_NEAR(octave, 109, 2);
    // Measured against the real key 69 and not against a computed number, so the font's own tuning
    // cancels out.
    EXPECT_NEAR(tuned, octave, 2);
}

TEST_F(NblMusicSoundFont, AnUnusableSoundFontLeavesTheMusicSilentAndTheDemoGoingOn) {
    std::filesystem::create_directories("fonts");
    // Eleven bytes, too short even for the twelve that open a RIFF file.
    ASSERT_TRUE(WriteFile("fonts/short.sf2", "RIFF0000sfb"));
    // Large enough to pass the size check, so the refusal has to come from the synthesiser's own
    // loading.
    ASSERT_TRUE(WriteFile("fonts/text.sf2", std::string(64, 'x')));
    {
        // Writing one byte after a seek makes a file of 128 MiB and one byte without filling it.
        // The block closes the stream, so the size is final before the file is read.
        std::ofstream sparse("fonts/huge.sf2", std::ios::binary);
        sparse.seekp((128ll << 20), std::ios::beg);
        sparse.put(0);
    }
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {here + "/fonts/none.sf2", "Couldn't open " + here + "/fonts/none.sf2"},
        {here + "/fonts/short.sf2", "Unsupported NBL SoundFont size: " + here + "/fonts/short.sf2"},
        {here + "/fonts/huge.sf2", "Unsupported NBL SoundFont size: " + here + "/fonts/huge.sf2"},
        {here + "/fonts/text.sf2", "Cannot load NBL SoundFont: " + here + "/fonts/text.sf2"},
    };
    for (const Case& c : cases) {
        ScopedEnv font("SR1_NBL_SOUNDFONT", c.path.c_str());
        testing::internal::CaptureStderr();
        // An unusable font is reported on stderr but is no failure, because the demo can be flown
        // without music.
        EXPECT_EQ(nbl_music_load(), 0) << c.path;
        const std::string said = testing::internal::GetCapturedStderr();
        // Compares the beginning only, since the system's own words may follow the path.
        EXPECT_EQ(said.rfind("NBL music unavailable: " + c.reason, 0), 0u) << said;
        // The reason has been printed already; left in place, it could be taken for the error of
        // some later call.
        EXPECT_EQ(Error(), "") << c.path;
        EXPECT_EQ(nbl_music_synth(), nullptr) << c.path;
        // Requests, a flight choice and rendering all have to be accepted with no synthesiser and
        // leave the output silent.
        nbl_music_play("ARMOR.MooV", 50);
        sCurrentMissionNav = 1;
        nbl_choose_flight_song();
        EXPECT_EQ(Render(512)[0], 0.0f) << c.path;
    }
    ScopedEnv font("SR1_NBL_SOUNDFONT", std::string(4096, 'a').c_str());
    // A path that is too long is the one case here in which loading itself fails, in contrast to
    // the fonts above.
    EXPECT_EQ(nbl_music_load(), -1);
    EXPECT_EQ(Error(), "NBL SoundFont path is too long");
}

TEST_F(NblMusicSoundFont, WithoutTheDemosDeviceThereIsNoMusic) {
    ScopedEnv font("SR1_NBL_SOUNDFONT", kFont);
    // The call reports 0 while the device is closed; the test depends on that and stops if it is
    // otherwise.
    ASSERT_EQ(nbl_audio_device_open(), 0) << "the device is not open in this test";
    // The font is there and usable, so the missing synthesiser is due to the closed device alone,
    // and that too is no failure.
    EXPECT_EQ(nbl_music_open(), 0);
    EXPECT_EQ(nbl_music_synth(), nullptr);
}

} // namespace
