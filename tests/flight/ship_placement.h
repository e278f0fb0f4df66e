// Putting an object in a slot by hand, for the flight tests: one place for what every fixture's
// placement shares (class, radius, position, velocity, facing), so that a fixture adds only what
// its own tests need on top.
#pragma once

#include "flight/objects.h"
#include "flight/ship_class.h"

#include <cstdint>

constexpr int32_t UNITS = 256; // one whole unit in 8.8

inline FixedVector Units(int32_t x, int32_t y, int32_t z) {
    return FixedVector{x * UNITS, y * UNITS, z * UNITS};
}

struct Placement {
    // How the slot gets its class.
    enum Setup {
        GAME,  // the game's own set-up of a class row (InitObjectSlot, no owner)
        ROW,   // only the row's type, class, radius and top speed
        CLASS, // only `object_class`: no row, radius `radius`, drawing size 1.0
    };
    Setup setup = GAME;
    int row = 0;              // GAME and ROW
    int32_t object_class = 0; // CLASS
    int16_t radius = 0;       // CLASS
    FixedVector position{};
    FixedVector velocity{};
    int32_t speed = 0;
};

// The object at its position, moving as asked, nose along +z and not turning.
inline void PlaceObject(int slot, const Placement& p) {
    switch (p.setup) {
    case Placement::GAME:
        InitObjectSlot(slot, p.row, -1);
        break;
    case Placement::ROW:
        aeObjectType[slot] = p.row;
        aeObjectClass[slot] = aShipClass[p.row].object_class;
        asObjectRadius[slot] = aShipClass[p.row].radius;
        if (slot < SHIP_SLOTS) asShipMaxSpeed[slot] = aShipClass[p.row].top_speed;
        break;
    case Placement::CLASS:
        aeObjectClass[slot] = p.object_class;
        asObjectRadius[slot] = p.radius;
        asObjectDrawSize[slot] = 256;
        asObjectSpriteFlip[slot] = 0;
        asObjectSpriteFrame[slot] = 0;
        asObjectScreenRoll[slot] = 0;
        break;
    }
    ResetShipOrientation(slot);
    aShipPosition[slot] = p.position;
    aShipVelocity[slot] = p.velocity;
    anShipSpeed[slot] = p.speed;
}
