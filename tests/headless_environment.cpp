// Every test program runs headless however it is started (ctest, by hand, shuffled whole), and
// so do the programs it starts: the defaults below apply unless the environment sets them.
// Leaks inside the graphics drivers SDL loads are not ours; the children are told so.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct HeadlessDefaults {
    HeadlessDefaults() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        // Each game frame shown as the game drew it; the smooth-flight tests turn it on.
        setenv("SR1_PRISM_SMOOTH", "0", 0);
        setenv("LSAN_OPTIONS",
               "suppressions=" PRISM_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    }
};

const HeadlessDefaults kHeadlessDefaults;

#if defined(__SANITIZE_ADDRESS__)
// The leak check runs once the tests are over, while the software GPU's worker threads still
// wait idle, rather than at the exit, where they are being torn down: the leak checker's own
// tracer at times crashed on a thread that was ending under it. It is the same check, and the
// one at the exit is then skipped.
class LeakCheckBeforeExit : public testing::Environment {
  public:
    void TearDown() override { __lsan_do_leak_check(); }
};

testing::Environment* const kLeakCheck = testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);
#endif

} // namespace
