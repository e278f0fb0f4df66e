// The sample Nebulon folder's music: the 30 songs the demo asks for in "MIDI/", little tunes of
// our own on General MIDI instruments (several share their material).
#pragma once

#include "tools/writers/qt_music_writer.h"

#include <string>

// The song of the demo's table at this index (0..29).
QtSongSpec sample_nbl_song(int index);
// Writes "MIDI/<name>" for every song into `dir`; false with `error` set.
bool sample_nebulon_music_write(const std::string& dir, std::string* error);
