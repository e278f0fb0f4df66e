// Stand-in for the animation demo: it ends the program with "Animation demo over.".
#include "campaign/funeral.h"

#include "campaign/game_main.h"
#include "platform/console.h"
#include "platform/standin_log.h"
#include "platform/startup.h"

void AnimationDemo(int n) {
    standin_note("AnimationDemo");
    LogPrintf("Animation demo %d is not part of this build yet.\n", n);
    Exit_squadron("Animation demo over.", EXIT_STATUS_OK);
}
