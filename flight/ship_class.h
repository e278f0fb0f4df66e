// Ship classes and object creation.
#pragma once

// A fighter knocked into a hard spin loses control for a while.
void CheckSpinOut(int slot);
// Frees a capital ship's view art with its slot.
void FreeShipViewArt(int slot);
