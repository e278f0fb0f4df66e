// The sample Nebulon demo's cockpit art: the instrument frame sets with their exact frame
// counts, the VDU static, the wingmen's faces and the target silhouettes, and the colours the
// cockpit draws its texts and tints in.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <array>
#include <vector>

// Appends the cockpit archive's and the space-flight archive's cockpit chunks.
void sample_nebulon_cockpit(std::vector<CmfChunk>* ship, std::vector<CmfChunk>* space);
// Sets the cockpit's colours (texts, tints, flashes and the art's own ramp) in the palette.
void sample_nebulon_cockpit_colours(std::array<std::array<uint8_t, 3>, 256>* palette);

// The palette index the art of blip frame `frame` is drawn in, and of the other marks.
constexpr uint8_t SAMPLE_NBL_BLIP_COLOUR = 96;    // + frame 0..12
constexpr uint8_t SAMPLE_NBL_MARKER_COLOUR = 112; // + frame 0..13 of the markers
constexpr uint8_t SAMPLE_NBL_GAUGE_COLOUR = 140;  // the gauges' bars
constexpr uint8_t SAMPLE_NBL_TINTED_INDEX = 15;   // the tinted sets' art
