// Stand-in for the voice recordings until they are built: no line ever plays.
#include "audio/audio_services.h"
#include "platform/standin_log.h"

#include <cstdio>

static char s_voice_scene[32];

// The scene name is kept, so callers that test for an open voice scene see their own.
void voice_set_scene(const char* name) {
    standin_note("voice_set_scene");
    std::snprintf(s_voice_scene, sizeof s_voice_scene, "%s", name ? name : "");
}
int voice_scene_active() {
    standin_note("voice_scene_active");
    return s_voice_scene[0] != 0;
}
void voice_end_scene() {
    standin_note("voice_end_scene");
    s_voice_scene[0] = 0;
}
void voice_stop() {
    standin_note("voice_stop");
}
int voice_play_line(int, const char*, int) {
    standin_note("voice_play_line");
    return 0;
}
int voice_play_video_line(int, const char*) {
    standin_note("voice_play_video_line");
    return 0;
}
int voice_line_has_video(int, const char*) {
    standin_note("voice_line_has_video");
    return 0;
}
int voice_play_room_line(const char*, const char*, int) {
    standin_note("voice_play_room_line");
    return 0;
}
void voice_play_radio(const char*) {
    standin_note("voice_play_radio");
}
int voice_is_queued() {
    standin_note("voice_is_queued");
    return 0;
}
// No line ever starts: never playing, and never a line that has just finished.
int voice_is_playing() {
    standin_note("voice_is_playing");
    return 0;
}
int voice_is_done() {
    standin_note("voice_is_done");
    return 0;
}
int voice_play_film(const char*) {
    standin_note("voice_play_film");
    return 0;
}
void voice_stop_film() {
    standin_note("voice_stop_film");
}
