// The conversations of the carrier's rooms: the debriefing after a sortie and the office.
#pragma once

// The debriefing of the mission flown (series from 1, mission from 0).
void RunDebriefing(int series, int mission);
// The call to the commander's office.
void RunOffice();
