// Registers the first game's answers to the Nebulon demo's hooks (nebulon/nbl_demo.h); the
// program's hook registration calls it once.
#pragma once

void RegisterNebulonGameHooks();
