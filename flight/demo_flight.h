// The flight's side of the Nebulon demo: the demo's own ship-class table and its swap, and the
// flight state a demo mission starts from with its entry formation placed. The demo reaches
// these through the hooks the program registers for it; the flight knows nothing of the demo.
//
// Game thread only.
#pragma once

#include "flight/ship_class.h"

// The demo's 58 rows: the game's table with the demo's speeds, sizes, shields, armour and
// loadouts.
const ShipClass* DemoShipClassTable();
// Puts the demo's table in force, keeping the table it replaces; a second swap keeps the first
// table kept.
void SwapInDemoShipClasses();
// Puts the kept table back; nothing when none is kept.
void RestoreKeptShipClasses();

// The flight state of a demo mission's start, before its entry formation is placed: empty
// slots, no damage, no kills, no scene branches, the wing, radio and field logic at rest.
void ResetFlightForDemoMission();
// The entry nav point and the player's class; raises the placement flag.
void BeginDemoPlacement(int entry_nav, int player_class);
// One ship of the entry formation into `slot` (0 the player); its leader is placed already.
void PlaceDemoShip(int slot, int mission_ship);
// Lowers the placement flag, builds the nav list and the sprite views, and sets the flight's
// start values and the camera.
void FinishDemoMissionStart();
