// The talking heads and the story speakers of the sample data set: the face sets (file 6) and
// the story sets (files 63..70), drawn here.
//
// Every mouth and eye frame carries a marker: one pixel of a colour no other frame uses, at its
// frame's top-left corner, so that a frame drawn in place of another shows in a picture.
#pragma once

#include "tools/writers/sample_data.h"
#include "tools/writers/shape_writer.h"

#include <string>

constexpr int SAMPLE_FACE_FILE = 6;
constexpr const char* SAMPLE_FACE_NAME = "FACES.PAK";
constexpr int SAMPLE_FACE_SETS = 11;
constexpr int SAMPLE_MOUTH_SHAPES = 10;
constexpr int SAMPLE_EYE_CODES = 16;
constexpr int SAMPLE_STORY_FIRST_FILE = 63;
constexpr int SAMPLE_STORY_SETS = 8;
constexpr int SAMPLE_STORY_ACTORS = 2; // per speaker
constexpr int SAMPLE_STORY_SPEAKERS = 2;

// The marker colours: mouth shape m, eye code e; a face set's own colour.
constexpr uint8_t SAMPLE_MOUTH_MARKER_BASE = 100;
constexpr uint8_t SAMPLE_EYE_MARKER_BASE = 110;
uint8_t sample_mouth_marker(int shape);
uint8_t sample_eye_marker(int code);
// The marker's place from the frame's hot spot: its top-left pixel.
constexpr int SAMPLE_MOUTH_MARKER_DX = -8, SAMPLE_MOUTH_MARKER_DY = -4;
constexpr int SAMPLE_EYE_MARKER_DX = -20, SAMPLE_EYE_MARKER_DY = -4;

// Face set n (frames 0..26) and the overlay art (frames 0 and 1).
Bytes SampleFaceSetShape(int set);
Bytes SampleFaceOverlayShape();
// A story set's art A (two halves of a wide picture) and art B (won 0, lost 1: sprites).
Bytes SampleStoryArtA(int code);
Bytes SampleStoryArtB(int code, int lost);
// A speaker table: the count, the actor records and their scripts.
Bytes SampleStorySpeakers(int code, int lost);
// One actor record as the table holds it.
struct SampleStoryActor {
    int art;
    int script_offset;
    int target_flags, delay;
    int value[5], change[5], target[5]; // x, y, rotation, scale, flip
};
Bytes SampleStoryActorRecord(const SampleStoryActor& actor);
// A table of `count` actors per speaker with the records and scripts given (the records'
// script offsets are filled in).
Bytes SampleStoryTable(int count, std::vector<SampleStoryActor> actors,
                       const std::vector<Bytes>& scripts);

// The step: FACES.PAK and STORY0.PAK .. STORY7.PAK.
bool sample_add_talk(SampleData& set, std::string* error);
