// The space view's projection and object drawing: once per drawn frame every object of slots
// 0-60 is taken into the camera's axes (slot 61), given a screen offset from the view centre, a
// distance, a scale and (for ships) the sprite frame, flip and roll that show it from the side
// the camera sees; the visible ones are then drawn far to near into frameViewport, each first
// offered to the HD renderer. Sprite work only: nearer objects overwrite farther ones.
//
// Per-slot outputs live in the slot arrays of flight/objects.h: aObjectViewPosition,
// asObjectScreenX/Y, anObjectDistance, anObjectLastDistance, asObjectScreenScale,
// asObjectSpriteFrame, asObjectSpriteFlip, asObjectScreenRoll, asObjectDrawnX/Y, asShipArtIndex.
#pragma once

#include "flight/fixed_math.h"

#include <cstdint>

constexpr int SHIP_VIEW_DIRECTIONS = 62;      // 0 from above, 1-60 five rings of twelve, 61 below
constexpr int SHIP_VIEW_TABLE_BYTES = 192;    // three variants of 62, then six zero bytes
constexpr int SHIP_VIEW_MISSILE_VARIANT = 62; // missiles and type 27
constexpr int SHIP_VIEW_TYPE21_VARIANT = 124;
constexpr int16_t FLAT_BACKDROP_SCALE = 255; // asObjectScreenScale of a flat backdrop

// The draw list: slots far to near, ended by -1 when shorter than 64.
extern int32_t anDrawOrder[64];

// The axes of the 62 directions the ship sprites were drawn from.
extern FixedVector aViewDirRight[SHIP_VIEW_DIRECTIONS];
extern FixedVector aViewDirUp[SHIP_VIEW_DIRECTIONS];
extern FixedVector aViewDirForward[SHIP_VIEW_DIRECTIONS];

// Direction index (plus variant offset) to sprite frame and to flip flags / 16.
extern const int8_t ShipViewFrameTable[SHIP_VIEW_TABLE_BYTES];
extern const int8_t ShipViewFlipTable[SHIP_VIEW_TABLE_BYTES];

// Fills the viewing-direction tables; once at start-up.
void BuildSpriteViewTable();
void BuildViewDirection(int16_t yaw, int16_t pitch, int index);

// Once per drawn frame: screen positions, distances, scales and sprite views of slots 0-60.
void ProjectSpaceObjects();
// d is the vector from the camera to the object; both negate it in place.
void ChooseShipView(int slot, FixedVector& d);
void OrientFlatSprite(int slot, FixedVector& d);

// After the projection: the draw list, then the objects drawn into frameViewport.
void SortObjectsByDepth();
void DrawSpaceObjects();
// Paints every object's last drawing in the space colour (the title menu's eraser).
void DrawSpaceObjectsUnsorted();

// Every global of this module back to its start value (for tests that run one after another).
void ResetProjectionState();
