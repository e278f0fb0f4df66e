// The 3D scene passes around the billboards: which far objects are drawn as HD backdrops.
#pragma once

// True when a far object of this art number is drawn as an HD backdrop rather than as its
// billboard.
bool d3d_is_backdrop(int far, int art_number);
