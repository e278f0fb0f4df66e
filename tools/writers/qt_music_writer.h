// Writer of QuickTime music movies: an "mdat" of event samples and a "moov" holding one "musi"
// track (media header, optional edit list, self data reference, the note requests of the sample
// description, and the sample tables). Words are built by the helpers below.
#pragma once

#include "tools/writers/writer_io.h"

#include <utility>

// Event words. A note takes keys 32..95, velocity 0..127 and up to 2047 units; an extended
// note any key 0..127 (written in the high byte of its pitch field from 128 on when `high`),
// and up to 4194303 units.
uint32_t qt_rest(uint32_t units);
uint32_t qt_marker(uint32_t value = 0);
uint32_t qt_note(int part, int key, int velocity, uint32_t units);
std::pair<uint32_t, uint32_t> qt_extended_note(int part, int key, int velocity, uint32_t units,
                                               bool high = false);
uint32_t qt_controller(int part, int controller, uint16_t value);

struct QtMusicSampleSpec {
    std::vector<uint32_t> words;
    uint32_t duration = 0; // in time-scale units: what the sample's rests add up to
};

struct QtMusicMovieSpec {
    uint32_t time_scale = 600;
    uint32_t duration = 0;                             // 0: the samples' durations summed
    std::vector<std::pair<int, uint32_t>> instruments; // part, General MIDI number
    std::vector<QtMusicSampleSpec> samples;
    bool edit_list = true;
};

// The movie file, "mdat" first and "moov" after it.
Bytes qt_music_movie_bytes(const QtMusicMovieSpec& spec);
// The movie split as a resource-fork movie keeps it: the data fork holds only the "mdat"; the
// "moov" atom goes into `moov` (for a 'moov' resource).
Bytes qt_music_data_fork_bytes(const QtMusicMovieSpec& spec, Bytes* moov);

// A song of whole lines: each part plays notes one after another from time 0. A note is
// {key (0 a pause), length in units, velocity}; controllers go in at their times. The song is
// cut into samples of `sample_units` (the last may be shorter) and its media lasts as long as
// its longest part.
struct QtSongNote {
    int key = 0;
    uint32_t units = 0;
    int velocity = 96;
};
struct QtSongPart {
    int part = 0;
    uint32_t instrument = 1;
    std::vector<QtSongNote> notes;
};
struct QtSongController {
    uint32_t time = 0;
    int part = 0;
    int controller = 0;
    uint16_t value = 0;
};
struct QtSongSpec {
    uint32_t time_scale = 600;
    uint32_t sample_units = 2400;
    std::vector<QtSongPart> parts;
    std::vector<QtSongController> controllers;
    std::vector<uint32_t> markers; // times of marker words
};
QtMusicMovieSpec qt_song_movie(const QtSongSpec& song);
