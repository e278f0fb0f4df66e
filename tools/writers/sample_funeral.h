// The sample funeral: the funeral art (entry 9 of the scene art file) with every frame the
// launch deck's painter and the eulogy draw, each with a marker, and the seven funeral scripts
// (entry 0 of the scene file): the player's closing script, the four eulogies by series, the
// wingman's closing script and eulogy, assembled from tools/data/scenes/funeral-*.scene.
#pragma once

#include "tools/writers/sample_data.h"
#include "tools/writers/writer_io.h"

#include <cstdint>
#include <string>

constexpr int SAMPLE_FUNERAL_ART_ENTRY = 9;
constexpr int SAMPLE_FUNERAL_SCRIPT_ENTRY = 0;
// 0 the deck, 1 its rail, 2 and 3 the guard, 4 and 5 the rifles, 6 and 7 the gallery's struts,
// 8 the casket, 9 a smoke puff, 10 and 11 what the eulogy shows before the speaker.
constexpr int SAMPLE_FUNERAL_FRAMES = 12;
constexpr int SAMPLE_FUNERAL_SCRIPTS = 7;
// The scripts' names in pair order.
extern const char* const kSampleFuneralScripts[SAMPLE_FUNERAL_SCRIPTS];

// The marker colour of frame 0..11: a 2 x 2 block no other frame of the entry has, at the
// frame picture's top-left corner (for the full-view frames, at (2 + 4 x frame, 1)).
uint8_t sample_funeral_marker(int frame);
// Where the marker lies in the frame's picture.
void sample_funeral_marker_at(int frame, int* x, int* y);

Bytes sample_funeral_art();
// Fourteen 32-bit offsets from the entry's start (records, strings of each script), then the
// scripts; false with the assembler's reason.
bool sample_funeral_scripts(Bytes* entry, std::string* error);

// Puts both entries into the scene file and the scene art file the scene step wrote, leaving
// their other entries as they are.
bool sample_add_funeral(SampleData& set, std::string* error);
