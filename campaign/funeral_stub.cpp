// Stand-in for the funeral: nothing is shown.
#include "campaign/funeral.h"

#include "platform/standin_log.h"

void Funeral(int) {
    standin_note("Funeral");
}
