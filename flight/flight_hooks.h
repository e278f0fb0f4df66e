// Registers the flight's answers to the calls of the layers below it: the heap's free hook
// (the ship-art cache forgets a freed block) and the recorder's seeding and live input. The
// game's start-up calls it once.
#pragma once

void flight_register_hooks();
