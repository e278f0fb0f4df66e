// Stand-in for the DOS edition's FM music and effects until they are built: nothing plays and
// the start-up is told so.
#include "audio/audio_services.h"
#include "platform/standin_log.h"

#include <cstdio>

int StartDosAudio(int) {
    standin_note("StartDosAudio");
    std::fputs("audio: the DOS music and sound effects are not part of this build\n", stderr);
    return 0;
}
void StopDosAudio() {
    standin_note("StopDosAudio");
}
void StopDosSoundEffects() {
    standin_note("StopDosSoundEffects");
}
int StartDosSoundEffect(int, int, int, int, int) {
    standin_note("StartDosSoundEffect");
    return 0;
}
void UpdateDosMusic() {
    standin_note("UpdateDosMusic");
}
int GetDosMusicPosition() {
    standin_note("GetDosMusicPosition");
    return -1;
}
