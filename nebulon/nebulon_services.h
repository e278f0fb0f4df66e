// The Nebulon demo player's services that the game's shared code calls.
#pragma once

// Runs the whole demo in its own window: 0 on a normal end, else nonzero with SDL's error set.
int nbl_demo_main(const char* data_path, int cockpit_off);
int nbl_demo_running();
