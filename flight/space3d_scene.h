// The flight's share of the HD renderer's 3D space scene: each space frame it gathers the camera,
// the ships the renderer draws as models and the volumetric explosions from the object slots, and
// tells where in depth every sprite it still draws lies. The demo drivers (a posed ship, the demo
// arena, the demo kills) move and kill objects for showcase videos. It registers all of this with
// the renderer's 3D space hooks (Space3dFlight, render/render_services.h).
#pragma once

#include "render/render_services.h"

#include <cstdint>

struct Shape;
struct SpaceScene;

const Space3dFlight* FlightSpace3dHooks();

// The gathering rules, for the hooks and their tests.
// Not the camera; fighters and capital ships always, missiles, asteroids, mines and class 6
// objects only with an HD model; and outside the camera's radius.
bool Space3dShipInScene(int slot);
// 0 for types 0..8, 1 for 9..21, 2 for the rest.
int Space3dTypeGroup(int type);
// The turning axes of the tumbling classes (6, 9, 10) at `now_ms`.
void Space3dTumblingAxes(int slot, uint32_t now_ms, float right[3], float up[3], float forward[3]);
// The widest frame of a shape in pixels (the last 16 shapes are remembered); 0 for none.
int Space3dWidestFrame(const Shape* shape);

// The demo drivers run only on a flight of its own: never while it is recorded or replayed, nor
// in co-op, where a move the others do not make would split the flights.
int Space3dDemoDriversAllowed();
void Space3dPoseShip();
void Space3dDemoArena();
void Space3dDemoKills(const SpaceScene& scene);

// Every global of this module back to its start value (for tests that run one after another).
void ResetSpace3dSceneState();
