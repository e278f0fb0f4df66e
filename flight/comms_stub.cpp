// Stand-ins for communications: no radio line is queued or spoken, no comm video shown.
#include "flight/comms.h"

#include "platform/standin_log.h"

int8_t bRadioSilence = 0;
int32_t bCommVideoAvailable = 0;
uint8_t* apCommFace[COMM_FACES] = {};
uint8_t* pCommBackground = nullptr;
uint8_t* pCommBackgroundOther = nullptr;
uint8_t* pCommStaticFrames = nullptr;

void QueueShipMessage(int, int) {
    standin_note("QueueShipMessage");
}
void FreeCommVideo() {
    standin_note("FreeCommVideo");
}
