// Stand-ins for the endings: nothing is shown but the interludes' stories.
#include "campaign/endings.h"

#include "campaign/story_actors.h"
#include "platform/standin_log.h"

void PlayPlayerDeath() {
    standin_note("PlayPlayerDeath");
}
// Only the story itself plays: no "Meanwhile...", music or fades.
void PlayInterlude(int code, int lost) {
    standin_note("PlayInterlude");
    PlayStoryScene(code, lost);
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
