// The music player's own parts, for its tests and benchmark: the song table, loading onto a
// given synthesiser, and the player's state.
#pragma once

#include "nebulon/nbl_qt_music.h"
#include "nebulon/nbl_synth.h"

#include <cstdint>
#include <memory>

constexpr int NBL_SONGS = 30;
constexpr int NBL_FLIGHT_SONGS = 10;
constexpr int NBL_FLIGHT_SONG_LEVEL = 25;
constexpr uint64_t NBL_SOUNDFONT_MIN = 12;
constexpr uint64_t NBL_SOUNDFONT_MAX = 128ull << 20;

// The file names inside "MIDI/", in the table's order, and the flight songs' indices in it.
inline constexpr const char* kNblSongNames[NBL_SONGS] = {
    "ARMOR.MooV",    "BARRACKS.MooV", "BEINGTAI.MooV", "BRIEFIN0.MooV", "DEBRIEF0.MooV",
    "DEBRIEF1.MooV", "DEBRIEFI.MooV", "DOCKING.MooV",  "DULLPATR.MooV", "EJECT-IM.MooV",
    "FLOUNDER.MooV", "FLYINGTO.MooV", "FUNERAL.MooV",  "GOALLINE.MooV", "GRIMORES.MooV",
    "INTRO.MooV",    "LANDING.MooV",  "LASTRITE.MooV", "MISSLETR.MooV", "RECROOM.MooV",
    "REGULARC.MooV", "RETURNI0.MooV", "RETURNI1.MooV", "RETURNIN.MooV", "REVIEW.MooV",
    "NEBULON1.MooV", "NEBULON2.MooV", "NEBULON3.MooV", "NEBULON4.MooV", "VICTORY.MooV",
};
inline constexpr int kNblFlightSongs[NBL_FLIGHT_SONGS] = {8, 11, 10, 20, 14, 13, 18, 21, 22, 23};

struct NblSong {
    const char* name;
    QtMusic music;
    int32_t preset[QT_MUSIC_PARTS];
    int32_t reported;
    char error[192];
};

// The SoundFont (SR1_NBL_SOUNDFONT, else "nbl-music.sf2" beside the program) and the songs,
// whether or not a device runs: what nbl_music_open does once it has one.
int nbl_music_load();
// The songs of "MIDI/" onto this synthesiser, which the player owns from now on.
int nbl_music_load_with(std::unique_ptr<NblSynth> synth);
const NblSong* nbl_music_song(int index);
int nbl_music_song_index(const char* name); // -1 not in the table
// The song playing (-1 none), the next event and the frames rendered since its start.
int nbl_music_current();
uint64_t nbl_music_next_event();
uint64_t nbl_music_frames_rendered();
// The flight song (0..9) and the mission nav point it was chosen at (-1 none yet).
int nbl_music_flight_song();
int nbl_music_flight_nav();
// The player's synthesiser (null without one).
NblSynth* nbl_music_synth();
// Every channel quiet and reset, each used part's preset selected; the song from its start.
void nbl_music_restart();
