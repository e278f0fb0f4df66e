// Stand-ins for the ceremonies: nothing is shown.
#include "campaign/scene_shots.h"

#include "platform/standin_log.h"

int16_t nCurrentMedal = 0;

void MedalCeremony(int) {
    standin_note("MedalCeremony");
}
void ShowServiceRecord() {
    standin_note("ShowServiceRecord");
}
