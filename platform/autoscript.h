// The scripted input driver for unattended runs.
#pragma once

#include <cstdint>

// Reads the SR1_PRISM_AUTO* and virtual-device variables and starts what they ask for.
void autoscript_start(uint32_t window_id);
// 1 while a script or the automatic key feeds input.
int autoscript_is_running();
