// Every test program runs headless however it is started (ctest, by hand, shuffled whole), and
// so do the programs it starts: the defaults below apply unless the environment sets them.
// Leaks inside the graphics drivers SDL loads are not ours; the children are told so.
#include <cstdlib>

namespace {

struct HeadlessDefaults {
    HeadlessDefaults() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        setenv("LSAN_OPTIONS",
               "suppressions=" PRISM_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    }
};

const HeadlessDefaults kHeadlessDefaults;

} // namespace
