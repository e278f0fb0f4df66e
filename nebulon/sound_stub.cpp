// Stand-ins for the demo's sound effects and music until they are built: the demo is silent.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

#include <string>

int nbl_audio_open(const char*) {
    standin_note("nbl_audio_open");
    return 0;
}
void nbl_audio_close() {
    standin_note("nbl_audio_close");
}
void nbl_audio_pause(int paused) {
    standin_note(paused ? "nbl_audio_pause 1" : "nbl_audio_pause 0");
}
void nbl_stop_effects() {
    standin_note("nbl_stop_effects");
}
int nbl_play_sound(int sound, int) {
    standin_note(("nbl_play_sound " + std::to_string(sound)).c_str());
    return 0;
}
void nbl_end_afterburner_sound() {
    standin_note("nbl_end_afterburner_sound");
}
int nbl_music_open() {
    standin_note("nbl_music_open");
    return 0;
}
void nbl_music_stop() {
    standin_note("nbl_music_stop");
}
void nbl_choose_flight_song() {
    standin_note("nbl_choose_flight_song");
}
int nbl_demo_play_sound_at_ship(int, int) {
    standin_note("nbl_demo_play_sound_at_ship");
    return 0;
}
