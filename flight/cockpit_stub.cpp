// Stand-ins for the VDUs: nothing is drawn there and no message is ever showing. Damage
// only raises the level (no failure roll, no message), and a launched missile's mount leaves
// the loadout at once.
#include "flight/cockpit.h"

#include "flight/objects.h"
#include "flight/ship_class.h"
#include "platform/standin_log.h"

int16_t DamagePlayerComponent(int component, int amount, int cap) {
    standin_note("DamagePlayerComponent");
    if (component < 0 || component >= 9) return 0;
    int level = acPlayerComponentDamage[component] + amount;
    if (level > cap) level = cap;
    acPlayerComponentDamage[component] = int8_t(level);
    return int16_t(level);
}

// Both VDUs show no page (mode 0).
int16_t GetVduMode(int) {
    standin_note("GetVduMode");
    return 0;
}
void SetVduMode(int, int32_t) {
    standin_note("SetVduMode");
}
void SelectVduMode(int, int32_t) {
    standin_note("SelectVduMode");
}
void InvalidateVdu(int) {
    standin_note("InvalidateVdu");
}
void UpdateVdus() {
    standin_note("UpdateVdus");
}
void ForgetVduMessages() {
    standin_note("ForgetVduMessages");
}
void BindCockpitField(int, TextWindow*) {
    standin_note("BindCockpitField");
}
void ShowLeftVduMessage(const char*, int, int) {
    standin_note("ShowLeftVduMessage");
}
void StartMissileDrop(int mount) {
    standin_note("StartMissileDrop");
    RemoveLoadoutMount(0, mount);
}
void ShowNewRightVduMessage(const char*, int, int) {
    standin_note("ShowNewRightVduMessage");
}
void EraseRightVduMessageIfText(const char*) {
    standin_note("EraseRightVduMessageIfText");
}
void PrintCockpitField(int, const char*) {
    standin_note("PrintCockpitField");
}
void SetMessageTimer(int) {
    standin_note("SetMessageTimer");
}

int IsMessageShowing() {
    standin_note("IsMessageShowing");
    return 0;
}
void EndCockpitMessage() {
    standin_note("EndCockpitMessage");
}
void TickMessageTimer() {
    standin_note("TickMessageTimer");
}
void UpdateCockpit() {
    standin_note("UpdateCockpit");
}
