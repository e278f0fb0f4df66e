// The FM music both layouts carry: the music container GAMEDAT/MUSIC.MID (entry n track n, a
// type-0 MIDI file) and the timbre container GAMEDAT/SKYRLDR.TIM (entry 1 the bank); Windows
// data play its intro track under --enhanced, DOS data all of it.
// The DOS edition's variant of the sample set: the same composition, with the mission file's
// entries LZW-packed (which marks DOS data). `sr1-sample-data --dos DIR` writes it to DIR/SR1.
#pragma once

#include "tools/writers/fm_bank_writer.h"
#include "tools/writers/sample_data.h"

#include <string>
#include <vector>

constexpr const char* SAMPLE_MUSIC_NAME = "MUSIC.MID";
constexpr const char* SAMPLE_TIMBRE_NAME = "SKYRLDR.TIM";
constexpr int SAMPLE_MUSIC_TRACKS = 41; // tracks 0..40
constexpr int SAMPLE_LOGO_TRACK = 19;   // the opening logo's music, with its cue markers
constexpr int SAMPLE_TITLE_TRACK = 23;
constexpr int SAMPLE_BRIEFING_TRACK = 25;
constexpr int SAMPLE_BARRACKS_TRACK = 35;
constexpr int SAMPLE_LOGO_CUES = 5; // marker values 1..5, in order

// Our instruments: the tunes' melodic programs first (program 0 leads, and plays for any
// number the bank lacks), the five drums in rhythm mode, and a timbre for every program the
// FM effects use.
std::vector<FmTimbre> sample_fm_timbres();
// The MIDI file of track n (0..40): the logo, title, briefing and barracks tunes are written
// out; every other track is a short motif of its own.
Bytes sample_music_track(int track);

// GAMEDAT/MUSIC.MID and GAMEDAT/SKYRLDR.TIM: a step of the default composition.
bool sample_add_fm_music(SampleData& set, std::string* error);
// MODULE.000 repacked with LZW (and the FM music, when the set lacks it).
bool sample_add_dos_edition(SampleData& set, std::string* error);
// The default composition followed by the DOS step.
bool sample_compose_dos(SampleData& set, std::string* error);
bool sample_data_write_dos(const std::string& dir, std::string* error);
