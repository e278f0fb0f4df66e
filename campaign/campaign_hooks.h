// Registers the game's orderly exit with the engine; the game's start-up calls it once.
#pragma once

void campaign_register_hooks();
