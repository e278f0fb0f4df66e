// Scene shots, the medal ceremony and the medal case: the pictures the scenes are made of, and
// the service record with the player's jacket, rank, ribbons and medals.
#pragma once

// Draws jacket, rank, ribbons and medals and presents.
void DrawMedalCase();
// The service record screen (the barracks' locker and the final titles), until a key.
void ShowServiceRecord();
