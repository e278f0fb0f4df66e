#include "tools/writers/sample_nebulon_music.h"

#include "nebulon/nbl_music_player.h"

#include <array>

namespace {

// A theme: four chords (root offsets, minor or major) and a melody of (degree, eighths) over
// one bar each; 0x7F is a pause.
constexpr int P = 0x7F;
struct Theme {
    std::array<int, 4> roots;
    std::array<bool, 4> minor;
    std::array<std::array<std::pair<int, int>, 6>, 4> melody; // per bar, eighths add to 8
};
const Theme kThemes[] = {
    // Patrol: a steady walk up and down.
    {{0, 5, 7, 0},
     {false, false, false, false},
     {{{{{0, 2}, {4, 2}, {7, 2}, {4, 2}, {0, 0}, {0, 0}}},
       {{{5, 2}, {9, 2}, {12, 3}, {9, 1}, {0, 0}, {0, 0}}},
       {{{7, 2}, {11, 2}, {14, 2}, {11, 2}, {0, 0}, {0, 0}}},
       {{{12, 4}, {7, 2}, {4, 2}, {0, 0}, {0, 0}, {0, 0}}}}}},
    // Combat: minor, driving.
    {{0, 8, 3, 10},
     {true, false, false, false},
     {{{{{0, 1}, {0, 1}, {3, 2}, {7, 1}, {5, 1}, {3, 2}}},
       {{{8, 2}, {7, 1}, {5, 1}, {3, 2}, {P, 2}, {0, 0}}},
       {{{3, 1}, {5, 1}, {7, 2}, {10, 2}, {7, 2}, {0, 0}}},
       {{{10, 3}, {12, 1}, {10, 2}, {7, 2}, {0, 0}, {0, 0}}}}}},
    // Sorrow: slow minor line.
    {{0, 3, 8, 7},
     {true, false, false, false},
     {{{{{12, 4}, {10, 2}, {7, 2}, {0, 0}, {0, 0}, {0, 0}}},
       {{{8, 6}, {7, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
       {{{5, 4}, {3, 2}, {5, 2}, {0, 0}, {0, 0}, {0, 0}}},
       {{{7, 6}, {P, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}}}},
    // Fanfare: bright leaps.
    {{0, 7, 5, 7},
     {false, false, false, false},
     {{{{{0, 1}, {7, 1}, {12, 4}, {11, 1}, {12, 1}, {0, 0}}},
       {{{14, 4}, {11, 2}, {7, 2}, {0, 0}, {0, 0}, {0, 0}}},
       {{{9, 2}, {12, 2}, {17, 2}, {16, 2}, {0, 0}, {0, 0}}},
       {{{14, 2}, {11, 2}, {7, 4}, {0, 0}, {0, 0}, {0, 0}}}}}},
    // Tension: chromatic creep.
    {{0, 1, 0, 11},
     {true, false, true, false},
     {{{{{0, 2}, {1, 2}, {0, 2}, {P, 2}, {0, 0}, {0, 0}}},
       {{{1, 2}, {3, 2}, {1, 2}, {P, 2}, {0, 0}, {0, 0}}},
       {{{3, 2}, {6, 2}, {3, 2}, {0, 2}, {0, 0}, {0, 0}}},
       {{{-1, 4}, {P, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}}}},
    // Rooms: an easy swing.
    {{0, 9, 2, 7},
     {false, true, true, false},
     {{{{{4, 3}, {2, 1}, {0, 2}, {2, 2}, {0, 0}, {0, 0}}},
       {{{4, 2}, {7, 2}, {9, 4}, {0, 0}, {0, 0}, {0, 0}}},
       {{{5, 3}, {4, 1}, {2, 2}, {5, 2}, {0, 0}, {0, 0}}},
       {{{7, 2}, {4, 2}, {2, 4}, {0, 0}, {0, 0}, {0, 0}}}}}},
};

struct Style {
    int theme;
    int root;   // MIDI key of the tonic in the melody's octave
    int bpm;
    int lead;   // General MIDI instruments
    int pad;
    bool drums;
    bool bend; // the lead bends a half tone at the close
};
// By the demo's song table (kNblSongNames).
const Style kStyles[NBL_SONGS] = {
    {1, 62, 132, 31, 49, true, false},  // ARMOR
    {5, 60, 96, 5, 89, false, false},   // BARRACKS
    {4, 57, 120, 82, 96, true, true},   // BEINGTAI
    {0, 60, 92, 72, 49, false, false},  // BRIEFIN0
    {5, 62, 88, 12, 89, false, false},  // DEBRIEF0
    {2, 57, 72, 69, 90, false, false},  // DEBRIEF1
    {3, 64, 104, 57, 62, false, false}, // DEBRIEFI
    {0, 55, 84, 12, 92, false, false},  // DOCKING
    {0, 60, 100, 81, 90, true, false},  // DULLPATR
    {4, 60, 140, 30, 96, true, true},   // EJECT-IM
    {4, 59, 126, 82, 50, true, false},  // FLOUNDER
    {3, 62, 116, 57, 49, true, false},  // FLYINGTO
    {2, 55, 60, 43, 53, false, false},  // FUNERAL
    {1, 66, 138, 30, 63, true, true},   // GOALLINE: F# minor, far from the patrol's C major
    {1, 57, 128, 31, 50, true, false},  // GRIMORES
    {3, 60, 96, 61, 49, false, false},  // INTRO
    {0, 64, 90, 74, 89, false, false},  // LANDING
    {2, 60, 66, 61, 53, false, false},  // LASTRITE
    {4, 62, 144, 30, 96, true, true},   // MISSLETR
    {5, 65, 100, 1, 33, false, false},  // RECROOM
    {1, 60, 124, 82, 63, true, false},  // REGULARC
    {3, 65, 112, 57, 49, true, false},  // RETURNI0
    {0, 62, 108, 72, 49, true, false},  // RETURNI1
    {2, 60, 96, 69, 90, true, true},    // RETURNIN
    {5, 57, 92, 12, 89, false, false},  // REVIEW
    {3, 60, 100, 49, 90, false, false}, // NEBULON1
    {0, 57, 100, 92, 90, false, false}, // NEBULON2
    {2, 62, 84, 90, 92, false, true},   // NEBULON3
    {4, 55, 112, 96, 50, true, false},  // NEBULON4
    {3, 67, 120, 57, 62, true, false},  // VICTORY
};

constexpr uint32_t kScale = 600;
constexpr int kBars = 8;

} // namespace

QtSongSpec sample_nbl_song(int index) {
    const Style& st = kStyles[index];
    const Theme& th = kThemes[st.theme];
    const uint32_t eighth = kScale * 30 / uint32_t(st.bpm);
    const uint32_t bar = eighth * 8;
    QtSongSpec song;
    song.time_scale = kScale;
    song.sample_units = bar * 2;
    QtSongPart lead{0, uint32_t(st.lead), {}};
    QtSongPart bass{1, 34, {}}; // picked bass
    QtSongPart pad{2, uint32_t(st.pad), {}};
    QtSongPart pad_third{3, uint32_t(st.pad), {}};
    QtSongPart drums{9, 16385, {}}; // the standard kit
    for (int b = 0; b < kBars; ++b) {
        const int chord = b % 4;
        const int root = st.root + th.roots[chord];
        for (const auto& [degree, eighths] : th.melody[chord]) {
            if (eighths == 0) continue;
            const uint32_t units = eighth * uint32_t(eighths);
            if (degree == P)
                lead.notes.push_back({0, units, 0});
            else {
                // Played a little short of its length, the second half an octave up.
                lead.notes.push_back({st.root + degree + (b >= 4 ? 12 : 0), units - eighth / 4,
                                      b % 2 ? 88 : 104});
                lead.notes.push_back({0, eighth / 4, 0});
            }
        }
        // The bass two octaves down (below key 32 it takes the extended form), on beats 1, 3.
        const int low = root - 24;
        bass.notes.push_back({low, eighth * 3, 100});
        bass.notes.push_back({0, eighth, 0});
        bass.notes.push_back({low + 7, eighth * 3, 90});
        bass.notes.push_back({0, eighth, 0});
        // The pad holds each chord over two bars at a time (longer than a plain note takes).
        if (b % 2 == 0) {
            pad.notes.push_back({root - 12, bar * 2, 60});
            pad_third.notes.push_back({root - 12 + (th.minor[chord] ? 3 : 4), bar * 2, 56});
        }
        if (st.drums)
            for (int e = 0; e < 8; ++e) {
                const int key = e == 0 || e == 4 ? 36 : e == 2 || e == 6 ? 38 : 42;
                drums.notes.push_back({key, eighth / 2, key == 42 ? 70 : 110});
                drums.notes.push_back({0, eighth - eighth / 2, 0});
            }
        song.markers.push_back(uint32_t(b) * bar);
    }
    song.parts = {lead, bass, pad, pad_third};
    if (st.drums) song.parts.push_back(drums);
    // Volume and pan at the start (8.8 values), the pad a little to the left.
    song.controllers.push_back({0, 0, 7, uint16_t(110 << 8)});
    song.controllers.push_back({0, 2, 7, uint16_t(80 << 8)});
    song.controllers.push_back({0, 2, 10, uint16_t(40 << 8)});
    song.controllers.push_back({0, 3, 10, uint16_t(88 << 8)});
    if (st.bend) {
        // A half tone down over the last bar, then straight again at the end.
        song.controllers.push_back({bar * (kBars - 1), 0, 32, uint16_t(int16_t(-128))});
        song.controllers.push_back({bar * kBars - eighth, 0, 32, 0});
    }
    return song;
}

bool sample_nebulon_music_write(const std::string& dir, std::string* error) {
    for (int i = 0; i < NBL_SONGS; ++i) {
        const std::string path = dir + "/MIDI/" + kNblSongNames[i];
        if (!WriteBytesToFile(path, qt_music_movie_bytes(qt_song_movie(sample_nbl_song(i))))) {
            *error = "can't write " + path;
            return false;
        }
    }
    return true;
}
