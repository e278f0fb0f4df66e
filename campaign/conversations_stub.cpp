// Stand-ins for the conversations: no debriefing or office scene is shown.
#include "campaign/conversations.h"

#include "platform/standin_log.h"

void RunDebriefing(int, int) {
    standin_note("RunDebriefing");
}
void RunOffice() {
    standin_note("RunOffice");
}
