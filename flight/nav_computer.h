// The nav computer: the current nav point and its selection, the nav points' flags, arrival,
// and the nav-point marker in the space view.
//
// Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Whole units from the player to the current nav point, and the range printed last.
extern int32_t nNavRange;
extern int32_t nShownNavRange;
// "Wait for <class>", cut to fit.
constexpr size_t NAV_WAIT_TEXT_BYTES = 28;
extern char szNavWaitText[NAV_WAIT_TEXT_BYTES];

// Arrival distances, whole units.
constexpr int NAV_IDENTIFY_RANGE = 15999;
constexpr int NAV_ARRIVAL_RANGE = 1500;
constexpr int NAV_GROUP_ARRIVAL_RANGE = 6000; // kinds 3 and 4

// A nav point's flags: visited, objective done, identified (index outside the list: 0).
int IsNavPointVisited(int index);
int IsNavPointDone(int index);
int IsNavPointIdentified(int index);
// Flags ORed into a nav point (index outside the list: nothing).
void SetNavPointFlags(int index, int flags);
// 1 for a ship group's point (kinds 1-4).
int IsShipNavPoint(int index);
// "NONE" outside the list; "UNKNOWN" while a '?' objective is not identified; else its name.
const char* GetNavPointName(int index);
// 1 when the point is never selected: its name or text begins with '.', or its ship group's
// mission ship has a status (an index outside the list: 1).
int IsNavPointSkipped(int index);
// 1 when a ship group's point has lost its group (kinds 2, 3: any status; kind 4: destroyed).
int IsNavPointGroupGone(int index);
// A ship group's point takes the group's position: 1, or 0 when it has none; -1 for a plain
// point (or an index outside the list).
int RefreshNavPointPosition(int index);
// Makes the point at this nav order position (negative: the last) current: 1, or 0 when it is
// skipped or the order is empty.
int SelectNavPoint(int order);
// The next selectable point in nav order: 1, or 0 after passing the start three times (the
// first point of the order is then current).
int SelectNextNavPoint();
// The vector to the current nav point and its range; with draw, its radar mark.
void UpdateNavBearing(int draw);
// 1 while the player must wait for the goal ship or for ships still catching up.
int MustWaitAtNavPoint();
// Arrival at a nav point (no_wait 1: an AI ship of the player's side reached it).
void ReachNavPoint(int index, int no_wait);
// Moves on to the first point neither skipped nor visited.
void AdvanceNavPoint();
// Arrival at nav point `index` when the player comes near it (one point per step, and the
// current one while the nav computer shows).
void CheckNavPointArrival(int index);
// The right VDU's nav computer page (mode 5), painted by UpdateVdus.
void DrawNavComputer();
// The range field of the page: "CALCULATING" or "<n> km".
void PrintNavRange();
// The nav computer's per-step work while its page shows: the current point's arrival and
// range. It runs in the simulation step, whatever the view, and prints only in the front view.
void UpdateNavComputer();
// Keeps the marker object on the current nav point while the nav computer shows.
void UpdateNavMarker();
void RemoveNavMarker();

// Every global of this module back to its start value (for tests that run one after another).
void ResetNavComputerState();
