// Stand-in for the video capture's voice track until the capture is built: nothing is recorded.
#include "render/render_services.h"
#include "platform/standin_log.h"

void record_voice_start(const char*) {
    standin_note("record_voice_start");
}
void record_voice_stop() {
    standin_note("record_voice_stop");
}
