// The sample Nebulon folder's carrier scene scripts: the mission archive's "BRF0" chunks (5 for
// briefings and debriefings, 1 for funerals) with a briefing and two rec-room conversations,
// and the conversations' spoken lines with their mouth markers.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <string>
#include <vector>

// The "BRF0" chunks for the mission archive.
std::vector<CmfChunk> sample_nbl_scene_chunks();
// Adds them to the mission archive's chunks.
void sample_nebulon_scene_chunks(std::vector<CmfChunk>* mission_archive);
// Writes the conversations' spoken lines into the demo folder `dir`; false with `error` set.
bool sample_nebulon_scenes_write(const std::string& dir, std::string* error);
