// Stand-ins for the cinematics: played as if skipped with Escape, so only the launch sets up
// the front view.
#include "campaign/cinematics.h"

#include "flight/views.h"
#include "platform/standin_log.h"

void PlayScrambleScene() {
    standin_note("PlayScrambleScene");
}
void PlayHangarDeparture() {
    standin_note("PlayHangarDeparture");
}
void PlayLaunchScene() {
    standin_note("PlayLaunchScene");
    ResetView(VIEW_FRONT, 0);
}
void PlayLandingApproach(int) {
    standin_note("PlayLandingApproach");
}
void PlayHangarArrival(int) {
    standin_note("PlayHangarArrival");
}
void PlayEjectionScene() {
    standin_note("PlayEjectionScene");
}
void PlayStrandedScene() {
    standin_note("PlayStrandedScene");
}
