// Stand-in for the funeral: nothing is shown.
#include "campaign/funeral.h"

#include "platform/standin_log.h"

uint8_t* pFuneralArt = nullptr;

void Funeral(int) {
    standin_note("Funeral");
}
