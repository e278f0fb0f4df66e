// Registers the game's orderly exit with the engine and the scenes the flight plays; the game's start-up calls it once.
#pragma once

void campaign_register_hooks();
