// Stand-ins for communications: no radio line is queued or spoken, no comm video shown, the
// VID-COM menu opens with nothing on it and no order is carried out.
#include "flight/comms.h"

#include "flight/cockpit.h"
#include "flight/objects.h"
#include "flight/ship_class.h"

#include "platform/standin_log.h"
#include <algorithm>
#include <iterator>

int8_t bRadioSilence = 0;
int32_t bCommVideoAvailable = 0;
int16_t nCommsMenuItems = 0;
int16_t nCommSender = -1;
uint8_t* apCommFace[COMM_FACES] = {};
uint8_t* pCommBackground = nullptr;
uint8_t* pCommBackgroundOther = nullptr;
uint8_t* pCommStaticFrames = nullptr;

// Without the pilots' call signs every ship goes by its class name.
const char* ShipSpeakerName(int slot) {
    standin_note("ShipSpeakerName");
    if (slot < 0 || slot >= OBJECT_SLOTS) return "";
    const int32_t row = aeObjectType[slot];
    if (row < 0 || row >= SHIP_CLASS_ROWS || !aShipClass[row].name) return "";
    return aShipClass[row].name;
}
void QueueShipMessage(int, int) {
    standin_note("QueueShipMessage");
}
void CloseCommsMenu() {
    standin_note("CloseCommsMenu");
}
void PickCommsMenuItem(int) {
    standin_note("PickCommsMenuItem");
}
void SendCommsMessage(int, int, int) {
    standin_note("SendCommsMessage");
}
void FreeCommVideo() {
    standin_note("FreeCommVideo");
}
void EndCommVideo() {
    standin_note("EndCommVideo");
}
void UpdateCommVideo() {
    standin_note("UpdateCommVideo");
}
// The menu's page is pushed, with nothing on it.
void DrawCommsMenu() {
    standin_note("DrawCommsMenu");
    if (GetVduMode(1) != VDU_MODE_COMMS_MENU) PushVduMode(1, VDU_MODE_COMMS_MENU);
}
void RefreshCommsMenu() {
    standin_note("RefreshCommsMenu");
}
void PickRadioMessage() {
    standin_note("PickRadioMessage");
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetCommsState() {
    bRadioSilence = 0;
    bCommVideoAvailable = 0;
    nCommsMenuItems = 0;
    nCommSender = -1;
    std::fill(std::begin(apCommFace), std::end(apCommFace), nullptr);
    pCommBackground = nullptr;
    pCommBackgroundOther = nullptr;
    pCommStaticFrames = nullptr;
}
