// The sample Nebulon demo folder: its archives, resource fork, pictures, font and missions, all
// drawn and written by code.
#pragma once

#include "nebulon/nbl_mission.h"

#include <string>

// The sample's missions: 0 the demo's own (series 1, mission 0), 1 the next one (series 1,
// mission 1).
NblMission sample_nbl_mission(int index);
// Writes the demo folder into `dir`; false with `error` set.
bool sample_nebulon_write(const std::string& dir, std::string* error);

#include <array>
#include <vector>

// The splash the sample's fork holds: 320 x 240 indices and the demo palette (clut 251) as
// red, green, blue.
std::vector<uint8_t> sample_nbl_splash_pixels();
std::array<std::array<uint8_t, 3>, 256> sample_nbl_palette();
// Whether the sample cockpit picture leaves (x, y) of the 320 x 240 picture clear (the canopy
// between the struts, above the console), so that the space view shows through.
bool sample_nbl_cockpit_clear(int x, int y);
