// Stand-ins for the demo's sound effects until they are built: the demo is silent.
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_sound.h"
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
    // Two fixed strings keep the paused state in the note without building a string, unlike the
    // numbered notes below.
    standin_note(paused ? "nbl_audio_pause 1" : "nbl_audio_pause 0");
}
void nbl_stop_effects() {
    standin_note("nbl_stop_effects");
}
// The sound number becomes part of the note, so sound 7 is noted as "nbl_play_sound 7"; the second
// argument is dropped.
int nbl_play_sound(int sound, int) {
    standin_note(("nbl_play_sound " + std::to_string(sound)).c_str());
    return 0;
}
void nbl_end_afterburner_sound() {
    standin_note("nbl_end_afterburner_sound");
}
int nbl_demo_play_sound_at_ship(int, int) {
    standin_note("nbl_demo_play_sound_at_ship");
    return 0;
}

void nbl_stop_sound(int) {
    standin_note("nbl_stop_sound");
}
// Answers 0 even straight after nbl_play_sound, as no playing state is kept.
int nbl_sound_playing(int) {
    standin_note("nbl_sound_playing");
    return 0;
}
int nbl_set_foreground(const uint8_t*, uint32_t, uint32_t, NblPcmFormat) {
    standin_note("nbl_set_foreground");
    return 0;
}
void nbl_stop_foreground() {
    standin_note("nbl_stop_foreground");
}
int nbl_foreground_playing() {
    standin_note("nbl_foreground_playing");
    return 0;
}
// The count stays at 0, so it cannot serve to measure time passing.
uint32_t nbl_foreground_ticks() {
    standin_note("nbl_foreground_ticks");
    return 0;
}
// Answers 0 whether or not nbl_audio_open was called before.
int nbl_audio_device_open() {
    standin_note("nbl_audio_device_open");
    return 0;
}
void nbl_audio_lock() {
    standin_note("nbl_audio_lock");
}
void nbl_audio_unlock() {
    standin_note("nbl_audio_unlock");
}
