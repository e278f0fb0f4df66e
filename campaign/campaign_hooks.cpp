#include "campaign/campaign_hooks.h"

#include "campaign/game_main.h"
#include "engine/game_exit.h"

void campaign_register_hooks() {
    engine_set_game_exit(ExitCleanup, static_cast<void (*)(const char*, int)>(Exit_squadron));
}
