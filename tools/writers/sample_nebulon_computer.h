// The sample demo's in-flight computer: its pieces (background, page titles, tab highlights,
// map icons, ship silhouettes, weapon pictures and the ejection handle) in the archive's
// "CKPT" chunks, and the colour table they are drawn with.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <vector>

constexpr int SAMPLE_NBL_COMPUTER_CLUT = 250;

std::vector<CmfChunk> sample_nbl_computer_chunks();
// The computer's colour table as a resource of the demo's fork.
MacResource sample_nbl_computer_clut();
