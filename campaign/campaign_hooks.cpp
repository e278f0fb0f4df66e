#include "campaign/campaign_hooks.h"

#include "campaign/game_main.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "engine/game_exit.h"
#include "flight/mission.h"
#include "flight/views.h"

void campaign_register_hooks() {
    engine_set_game_exit(ExitCleanup, static_cast<void (*)(const char*, int)>(Exit_squadron));
    // The flight's briefing and scripted cameras are the scenes'.
    pfnRunBriefing = RunBriefing;
    pfnStepCameraScript = StepCameraScript;
}
