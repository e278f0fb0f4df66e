// The one place the game's layers register their hooks with the layers below them, bottom up.
// sr1_main calls it first; the tests call it before their first test.
#pragma once

void RegisterGameHooks();
