// The barracks: the bunks that hold the saved games, the doors to the hangar and the bar, the
// airlock that quits and the medal locker.
#pragma once

#include <cstdint>

// 7 to fly the next sortie (the hangar door or a lobby sortie), 8 back to the bar. Quitting
// does not return.
int16_t RunBarracks();
