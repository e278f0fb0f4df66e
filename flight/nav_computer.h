// The nav computer: the current nav point and its selection, the nav points' flags, arrival,
// and the nav-point marker in the space view.
//
// Game thread only.
#pragma once

// A nav point's flags: visited, objective done, identified (index outside the list: 0).
int IsNavPointVisited(int index);
int IsNavPointDone(int index);
int IsNavPointIdentified(int index);
// Flags ORed into a nav point (index outside the list: nothing).
void SetNavPointFlags(int index, int flags);
// 1 when the point is never selected: its name or text begins with '.', or its ship group's
// mission ship has a status.
int IsNavPointSkipped(int index);
// A ship group's point takes the group's position: 1, or 0 when it has none; -1 for a plain
// point.
int RefreshNavPointPosition(int index);
// Makes the point at this nav order position (negative: the last) current: 1, or 0 when it is
// skipped.
int SelectNavPoint(int order);
// The vector to the current nav point and its range; with draw, its radar mark.
void UpdateNavBearing(int draw);
// Arrival at a nav point (no_wait 1: an AI ship of the player's side reached it).
void ReachNavPoint(int index, int no_wait);
// Moves on to the next nav point.
void AdvanceNavPoint();
// Arrival at nav point `index` when the player comes near it (one point per step, and the
// current one while the nav computer shows).
void CheckNavPointArrival(int index);
// The right VDU's nav computer page (mode 5), painted by UpdateVdus.
void DrawNavComputer();
// The nav computer's per-step work while its page shows: the current point's arrival and
// range. It runs in the simulation step, whatever the view, and prints only in the front view.
void UpdateNavComputer();
// Keeps the marker object on the current nav point while the nav computer shows.
void UpdateNavMarker();
