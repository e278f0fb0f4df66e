// The sample Nebulon demo folder's splash, intro and ending set-up beyond the films' own files:
// the colour tables of the intro dialogue's two archives and of the rec room's (whose stars the
// endings draw), and the rec room's archive with those stars when no other writer made it.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <string>
#include <vector>

// The fork's colour tables 130 and 131 (the intro heads, in the demo palette) and 135 and 145
// (the rec room: the demo palette, and its dimmed copy).
std::vector<MacResource> sample_nbl_intro_cluts();
// The endings' stars: "PLNT" 1 of the rec room's archive, 29 small frames.
CmfChunk sample_nbl_ending_stars();
// Writes "CMFs/RecRoomScene.CMF" with the stars unless the folder has one; false with `error`.
bool sample_nebulon_intro_write(const std::string& dir, std::string* error);
