// The weapons a ship carries: a count, then up to ten mounts.
#pragma once

#include <cstdint>

constexpr int LOADOUT_MOUNTS = 10;
constexpr int LOADOUT_FILE_SIZE_BYTES = 71; // packed form inside class rows and saved state

struct WeaponMount {
    int32_t type;        // aShipClass row of the gun, missile or mine
    int16_t mount_point; // row of the mount-point table
    uint8_t ready;       // 0 = ready (gun enabled, or the selected missile)
};

struct WeaponLoadout {
    int8_t count; // 0..10; only the first count mounts are valid
    WeaponMount mounts[LOADOUT_MOUNTS];
};
