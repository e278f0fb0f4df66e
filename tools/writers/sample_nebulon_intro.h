// The sample Nebulon demo folder's splash, intro and ending set-up beyond the films' own files:
// the colour tables of the intro dialogue's two archives and of the rec room's (whose stars the
// endings draw), and those stars in the rec room's archive.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <string>
#include <vector>

// Adds the fork's colour tables 130 and 131 (the intro heads, in the demo palette) and 135 and
// 145 (the rec room: the demo palette, and its dimmed copy), each unless the fork has it.
void sample_nbl_intro_cluts(std::vector<MacResource>* fork);
// The endings' stars: "PLNT" 1 of the rec room's archive, 29 small frames.
CmfChunk sample_nbl_ending_stars();
// Adds the stars to "CMFs/RecRoomScene.CMF" (written by another of the sample's writers, or
// made here when none did); false with `error`.
bool sample_nebulon_intro_write(const std::string& dir, std::string* error);
