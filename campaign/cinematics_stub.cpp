// Stand-in for the launch: played as if skipped with Escape, so only the front view is set up.
#include "campaign/cinematics.h"

#include "flight/views.h"
#include "platform/standin_log.h"

void PlayLaunchScene() {
    standin_note("PlayLaunchScene");
    ResetView(VIEW_FRONT, 0);
}
