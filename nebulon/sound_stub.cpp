// Stand-ins for the demo's sound effects and music until they are built: the demo is silent.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

int nbl_audio_open(const char*) {
    standin_note("nbl_audio_open");
    return 0;
}
void nbl_audio_close() {
    standin_note("nbl_audio_close");
}
int nbl_music_open() {
    standin_note("nbl_music_open");
    return 0;
}
