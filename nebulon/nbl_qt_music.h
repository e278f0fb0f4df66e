// QuickTime music movies: one "musi" track whose sample description binds up to 32 parts to
// General MIDI instruments and whose samples hold the event words (rests, notes, extended
// notes, controllers, markers). The reader checks every atom, table and word against the file
// and gives the events sorted by time, ties in the movie's order. All numbers are big-endian.
#pragma once

#include <cstddef>
#include <cstdint>

struct NblBlob;

constexpr int QT_MUSIC_PARTS = 32;
constexpr uint64_t QT_MUSIC_MAX_FILE = 8u << 20;
constexpr uint32_t QT_MUSIC_MAX_SAMPLES = 8192;
constexpr uint64_t QT_MUSIC_MAX_EVENTS = 500000;
constexpr uint32_t QT_MUSIC_MAX_TIME_SCALE = 1000000;
constexpr uint32_t QT_MUSIC_MAX_SECONDS = 1800;
constexpr uint16_t QT_MUSIC_DRUM_KIT = 0x4000; // plus 1..128
constexpr uint32_t QT_NOTE_REQUEST_TAIL = 0xC0010017u;
constexpr uint32_t QT_NOTE_REQUEST_END = 0x60000000u;
constexpr uint32_t QT_NOTE_REQUEST_BYTES = 92;
constexpr uint32_t QT_NOTE_REQUEST_WORDS = 23;

enum : uint8_t {
    QT_EVENT_NOTE_ON = 0,
    QT_EVENT_NOTE_OFF = 1,
    QT_EVENT_CONTROLLER = 2,
};
constexpr uint8_t QT_CONTROLLER_PITCH_BEND = 32; // 8.8 semitones, signed

struct QtMusicEvent {
    uint32_t time;     // time-scale units
    uint32_t sequence; // place in the movie's order
    uint16_t part;
    uint16_t value; // velocity 0..127, or a controller's 8.8 value
    uint8_t kind;
    uint8_t key; // MIDI note, or the controller
};
static_assert(sizeof(QtMusicEvent) == 16);

struct QtMusic {
    QtMusicEvent* events = nullptr; // SDL's allocator
    uint64_t event_count = 0;
    uint32_t time_scale = 0; // units per second
    uint32_t duration = 0;   // time-scale units
    uint16_t instrument[QT_MUSIC_PARTS] = {}; // 0 unused, 1..128 melodic, 0x4000 + 1..128 drums
};
void nbl_qt_music_free(QtMusic* music);

// The whole file into a new block when it holds min..max bytes: 0; 1 when its size is outside
// (no error text set); 2 when memory ran out and -1 when it cannot be opened or read (the error
// text set).
int nbl_read_sized_file(const char* path, uint64_t min_bytes, uint64_t max_bytes, NblBlob* out);

enum QtAtomFind { QT_ATOM_MALFORMED = -1, QT_ATOM_NOT_FOUND = 0, QT_ATOM_FOUND = 1 };
// Looks for the one atom of `type` among the atoms filling bytes [begin, end) of `data`; when
// found, its payload is [*payload_begin, *payload_end).
QtAtomFind nbl_qt_find_atom(const uint8_t* data, uint64_t begin, uint64_t end, const char type[4],
                            uint64_t* payload_begin, uint64_t* payload_end);

// Decodes one sample's event words into `music` from `*time` on (rests move it). `capacity`
// bounds the events array; `*sequence` numbers them. -1 when a word is malformed.
int nbl_qt_music_events(const uint8_t* bytes, uint64_t size, QtMusic* music, uint64_t capacity,
                        uint64_t* time, uint32_t* sequence);
// Time first, then the movie's order.
bool nbl_qt_event_order(const QtMusicEvent& a, const QtMusicEvent& b);

// 0 with the movie's music (free with nbl_qt_music_free); -1 with the error text set naming the
// stage that failed and the path, and `music` empty.
int nbl_qt_music_read(const char* path, QtMusic* music);
// The same over a movie's bytes; `moov_resource` is the movie resource to take when the data
// holds no "moov" (null: none). `path` names the movie in messages.
int nbl_qt_music_from_bytes(const uint8_t* data, uint64_t size, const uint8_t* moov_resource,
                            uint64_t moov_resource_size, const char* path, QtMusic* music);
