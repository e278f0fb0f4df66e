// The sample art of the cinematics around a sortie: data file 1 (the scramble, the hangar with
// its sprites, deck actors and crew, the launch tube's bay section and the carrier's deck), the
// hangar fighter of each cockpit file (entry 8), the ejection seat and pod (file 2 entries 1
// and 2) and the view templates (file 8 entry 8). Every frame carries a 2 x 2 marker at its
// picture's top-left corner in a colour no other frame of its entry has, so that a frame drawn
// from the wrong table entry shows in a frame hash.
#pragma once

#include "tools/writers/sample_data.h"
#include "tools/writers/writer_io.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int SAMPLE_CINEMA_FILE = 1;
constexpr const char* SAMPLE_CINEMA_NAME = "CINEMA.PAK";
constexpr int SAMPLE_CINEMA_ENTRIES = 10;

// Frames per entry of file 1.
constexpr int SAMPLE_CINEMA_FRAMES[SAMPLE_CINEMA_ENTRIES] = {27, 2, 28, 36, 17, 1, 20, 3, 9, 8};
constexpr int SAMPLE_SEAT_FRAMES = 6;
constexpr int SAMPLE_POD_FRAMES = 13;
constexpr int SAMPLE_HANGAR_FIGHTER_FRAMES = 3;

// The marker colour of frame `frame` (0..47) of an entry.
uint8_t sample_cinema_marker(int frame);

// Entries 0..9 of file 1.
std::vector<Bytes> sample_cinema_entries();
// Cockpit entry 8: the fighter of cockpit type 0..4 seen in the hangar (body, parts 1 and 2).
Bytes sample_hangar_fighter(int cockpit_type);
// File 2 entries 1 and 2.
Bytes sample_ejection_seat();
Bytes sample_ejection_pod();
// File 8 entry 8.
Bytes sample_view_templates();

// Writes file 1.
bool sample_add_cinematic_art(SampleData& set, std::string* error);
