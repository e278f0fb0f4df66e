// The scenes' own mission ships (32..45) and nav points (16..19), which follow a mission's
// loaded records: 16 and 17 the title intro's, 18 the victory's, 19 the retreat's. A flight
// changes the ships' states, so a scene writes them again before it enters its nav point.
#pragma once

constexpr int SCENE_NAV_INTRO = 16;
constexpr int SCENE_NAV_INTRO_FIELD = 17;
constexpr int SCENE_NAV_VICTORY = 18;
constexpr int SCENE_NAV_RETREAT = 19;
// The carrier the victory's camera follows.
constexpr int SCENE_SHIP_VICTORY_CARRIER = 38;

// Writes records 32..45 of aMissionShip and 16..19 of aMissionNavPoint.
void InstallSceneRecords();
