// Stand-ins for the cinematics: the launch is played as if skipped with Escape, so only the
// front view is set up; the other scenes and the launch-deck line draw nothing.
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

void ShowLaunchDeckLine(const char*, int) {
    standin_note("ShowLaunchDeckLine");
}
