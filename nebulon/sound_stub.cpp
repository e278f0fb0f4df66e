// Stand-ins for the demo's music until it is built: the demo plays no music.
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_music.h"
#include "platform/standin_log.h"

#include <string>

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
void nbl_music_unload() {
    standin_note("nbl_music_unload");
}
void nbl_music_play(const char* name, int) {
    standin_note((std::string("nbl_music_play ") + name).c_str());
}
void nbl_music_render(float*, int) {
    standin_note("nbl_music_render");
}
