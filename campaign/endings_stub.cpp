// Stand-ins for the endings: nothing is shown.
#include "campaign/endings.h"

#include "platform/standin_log.h"

void PlayPlayerDeath() {
    standin_note("PlayPlayerDeath");
}
void PlayInterlude(int, int) {
    standin_note("PlayInterlude");
}
void PlayVictoryEnding() {
    standin_note("PlayVictoryEnding");
}
void PlayRetreatEnding() {
    standin_note("PlayRetreatEnding");
}
void PlayFinalTitles(int) {
    standin_note("PlayFinalTitles");
}
