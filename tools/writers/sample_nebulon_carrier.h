// The sample Nebulon folder's carrier: the rec room, barracks and medal case pictures and the
// scene pictures of the conversations, briefing, debriefing and funerals (simple drawings in
// the demo's frame sets, one colour table pair per scene archive), the campaign chunks the
// visit checks, the debriefing's and funerals' scripts with their spoken lines, and a
// preferences file with three bunks in use.
#pragma once

#include "tools/writers/nbl_scene_writer.h"
#include "tools/writers/nbl_writers.h"

#include <string>
#include <vector>

// The carrier's colours (every scene archive's first table; the second is it at half
// brightness): 1..15 greys, 16..31 deck browns, 32..47 bulkhead blues, 48..63 skin, 64..79
// screen greens, 80..95 warning reds, 96..111 brass, 112..127 uniform olive.
MacColours sample_nbl_carrier_colours();

// The saved-game slots the sample's preferences file marks used.
constexpr int kSampleNblUsedBunks[] = {0, 2, 5};

// "CMP0" 2 (the campaign: mission 0's nav-point scores at bytes 40..55) and "CMP0" 3 (the
// roster, Zede 1) for the mission archive.
void sample_nebulon_carrier_chunks(std::vector<CmfChunk>* mission_archive);
// The colour tables of the scene archives, for the resource fork.
void sample_nebulon_carrier_cluts(std::vector<MacResource>* fork);
// The debriefing (scene 2 of "BRF0" 5) and the funerals' scenes in "BRF0" 1's order (0..6).
NblSceneSpec sample_nbl_debriefing();
std::vector<NblSceneSpec> sample_nbl_funeral_scenes();
// The nav-point scores "CMP0" 2 gives mission 0.
std::vector<int> sample_nbl_mission_scores();
// The scene archives, the spoken lines and the preferences file into the demo folder `dir`.
bool sample_nebulon_carrier_write(const std::string& dir, std::string* error);
