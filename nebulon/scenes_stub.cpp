// Stand-ins for the demo's scenes until they are built: each is skipped, but for the splash,
// whose picture is shown once.
#include "nebulon/nbl_demo.h"
#include "platform/demo_window.h"
#include "platform/standin_log.h"

#include <string>

int nbl_run_stranded_ending(int) {
    standin_note("nbl_run_stranded_ending");
    return 0;
}
int nbl_play_splash() {
    standin_note("nbl_play_splash");
    const NblDemoContext* d = nbl_demo_context();
    if (!d) return 0;
    NblBlob pixels;
    NblPalette palette;
    if (nbl_read_splash_pict(d->fork_path.c_str(), &pixels, &palette) != 0) return -1;
    const int result = demo_window_present(pixels.data, palette.rgba);
    nbl_blob_free(&pixels);
    return result;
}
int nbl_play_intro_dialogue(int part) {
    standin_note(("nbl_play_intro_dialogue " + std::to_string(part)).c_str());
    return 0;
}
