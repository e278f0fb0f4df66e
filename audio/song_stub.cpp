// Stand-in for the remastered songs until they are built: no song ever plays, so the game's own
// music is never muted.
#include "audio/audio_services.h"
#include "platform/standin_log.h"

void song_set_death_mode(int) {
    standin_note("song_set_death_mode");
}
void song_request(int) {
    standin_note("song_request");
}
void song_stop() {
    standin_note("song_stop");
}
