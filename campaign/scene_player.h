// The scene script player: briefings, debriefings and the carrier's scenes.
#pragma once

// The briefing room of the mission loaded (the flight's mission loading calls it through
// pfnRunBriefing, flight/mission.h).
void RunBriefing();
