// Stand-ins for the scene shots and the medal case: nothing is drawn and no key is awaited.
#include "campaign/scene_shots.h"

#include "platform/standin_log.h"

void DrawMedalCase() {
    standin_note("DrawMedalCase");
}
void ShowServiceRecord() {
    standin_note("ShowServiceRecord");
}
