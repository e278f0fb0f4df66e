// Stand-ins for the cockpit's gauges, lights, radar, targets, hand, damage marks and message
// line: nothing is drawn, no target is chosen and no message line is shown.
#include "flight/cockpit.h"

#include "platform/standin_log.h"

// Starts null and no function here assigns it, so a reader must allow for null even after
// ShowCockpitMessage has been called.
const char* pMessageText = nullptr;

// The damage position is left unnamed and unused. As in the other functions here, the only effect
// is that the function's own name goes to standin_note, so a rename must change the string too.
void MarkCockpitDamage(int) {
    standin_note("MarkCockpitDamage");
}
void DrawCockpitDamageMarks() {
    standin_note("DrawCockpitDamageMarks");
}
void ClearCockpitDamageMarks() {
    standin_note("ClearCockpitDamageMarks");
}
void RestoreDamageMarkBackground() {
    standin_note("RestoreDamageMarkBackground");
}

// Drops the text and both numbers, and leaves pMessageText as it was.
void ShowCockpitMessage(const char*, int, int) {
    standin_note("ShowCockpitMessage");
}
void ResetCockpitLights() {
    standin_note("ResetCockpitLights");
}
void EraseRadarMarks() {
    standin_note("EraseRadarMarks");
}
void ClearRadarMarks() {
    standin_note("ClearRadarMarks");
}
void RedrawHand() {
    standin_note("RedrawHand");
}
void DrawHudOverlay() {
    standin_note("DrawHudOverlay");
}
void ClearHudOverlay() {
    standin_note("ClearHudOverlay");
}
void StopCockpitAlarm() {
    standin_note("StopCockpitAlarm");
}
// Takes no decision about the carrier: no mission or ship state is read or written.
void CheckCarrierLost() {
    standin_note("CheckCarrierLost");
}
// Writes no target, so whatever the ship arrays held before the call still holds after it.
void UpdateAutoTarget() {
    standin_note("UpdateAutoTarget");
}
void UpdateFuelAndEnergy() {
    standin_note("UpdateFuelAndEnergy");
}
void UpdateMissileWarning() {
    standin_note("UpdateMissileWarning");
}
void DrawRadar() {
    standin_note("DrawRadar");
}
void DrawSpeedReadouts() {
    standin_note("DrawSpeedReadouts");
}
void UpdateHand() {
    standin_note("UpdateHand");
}
void UpdateArmorAndShields() {
    standin_note("UpdateArmorAndShields");
}
void DrawCockpitLights() {
    standin_note("DrawCockpitLights");
}
void AnimateDamageMark() {
    standin_note("AnimateDamageMark");
}
void RefreshHandBackground() {
    standin_note("RefreshHandBackground");
}
void CycleTarget() {
    standin_note("CycleTarget");
}
