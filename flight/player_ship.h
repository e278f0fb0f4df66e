// The player's fighter as the event movies name it.
#pragma once

// 0..3: `ePlayerShipType` when it is a fighter class; else the class of the player's mission
// ship (the header's third word) when that one is; else 0.
int PlayerMovieShipClass();
