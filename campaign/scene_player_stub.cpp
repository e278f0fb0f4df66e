// Stand-in for the scene player: no briefing is shown.
#include "campaign/scene_player.h"

#include "platform/standin_log.h"

void RunBriefing() {
    standin_note("RunBriefing");
}
