// The sample Nebulon folder's space art: the backdrop planets ("PLNT" 1), the fighters' and
// capital ships' views ("ST%02d", "SH%02d"), the missiles ("MS%02d"), the shots, mines,
// asteroids, debris, explosions, smoke and the ejected pilot ("OBJT", "CKPT" 17), each set with
// the number of frames the demo's sprite table asks for. All of it is drawn here.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <vector>

// Adds the sets to the two archives' chunk lists: `ship` for CMFs/PCShipV00.CMF, `space` for
// CMFs/Spaceflight.CMF.
void sample_nebulon_space_chunks(std::vector<CmfChunk>* ship, std::vector<CmfChunk>* space);
