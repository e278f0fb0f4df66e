// The layer a test program stands on (PRISM_TEST_LAYER, set per program by tests/CMakeLists.txt
// from the layer it links): its environment registers the hooks of that layer and those below,
// and its fixtures reset their state, and nothing above, which is not linked.
#pragma once

#define PRISM_LAYER_NONE -1
#define PRISM_LAYER_PLATFORM 0
#define PRISM_LAYER_ENGINE 1
#define PRISM_LAYER_SERVICES 2
#define PRISM_LAYER_FLIGHT 3
#define PRISM_LAYER_CAMPAIGN 4
#define PRISM_LAYER_NEBULON 5
#define PRISM_LAYER_PROGRAMS 6

#ifndef PRISM_TEST_LAYER
#error "PRISM_TEST_LAYER names the layer the test program links (tests/CMakeLists.txt)"
#endif
