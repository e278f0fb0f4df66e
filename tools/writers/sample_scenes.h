// The sample set's scene file and scene art: the briefing, debriefing and bar talks of each
// sample mission, the office and the medal ceremony, assembled from the text scripts in tools/data/scenes.
#pragma once

#include "tools/writers/sample_data.h"
#include "tools/writers/scene_assembler.h"

#include <string>

constexpr int SAMPLE_SCENE_FILE = 10;
constexpr const char* SAMPLE_SCENE_NAME = "SCENES.000";
constexpr int SAMPLE_SCENE_ART_FILE = 4;
constexpr const char* SAMPLE_SCENE_ART_NAME = "SCENEART.PAK";
constexpr int SAMPLE_SCENE_ART_ENTRIES = 11; // drawn in sample_scene_art.cpp

// The script texts built in from tools/data/scenes, by file name without ".scene".
struct SampleSceneText {
    const char* name;
    const char* text;
};
extern const SampleSceneText kSampleSceneTexts[];
extern const int kSampleSceneTextCount;

// The text of a sample script, or null.
const char* sample_scene_text(const std::string& name);
// A sample script assembled; false with the script's name and the assembler's reason.
bool sample_scene_script(const std::string& name, SceneScriptBytes* out, std::string* error);
// The entries of the scene file: 1 the office, 2 the medal ceremony, series x 4 + mission for
// each sample mission (series 1..3, missions 0 and 1); the others are empty.
bool sample_scene_entries(std::vector<Bytes>* entries, std::string* error);

// The step: SCENES.000 and the scene art file.
bool sample_add_scenes(SampleData& set, std::string* error);
