#include "flight/ship_class.h"

#include "flight/objects.h"

#include <cstdlib>

// The spin-out rule and the art loader arrive with the class table and the mission set-up.
void CheckSpinOut(int) {}

void FreeShipViewArt(int slot) {
    std::free(apShipViewArt[slot]);
    apShipViewArt[slot] = nullptr;
}
