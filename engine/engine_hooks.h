// Registers the engine's answers to the platform's calls up: where the screen viewport's pixels
// lie, the space view the presenter reads, the software pointer's drawing and the heap counters
// of the memory report. The game's start-up calls it once.
#pragma once

void engine_register_hooks();
