#include "flight/coop_test_perturb.h"

#include "coop/coop_services.h"
#include "flight/coop.h"
#include "flight/objects.h"
#include "platform/console.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The step, or -1 when the switch is unset or not a step number.
long PerturbStep() {
    static long step = -2;
    if (step == -2) {
        step = -1;
        const char* text = std::getenv("SR1_PRISM_COOP_TEST_PERTURB");
        if (text && *text) {
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(text, &end, 10);
            if (errno == 0 && *end == '\0' && value >= 0) step = value;
        }
    }
    return step;
}

} // namespace

void coop_test_perturb_step() {
    const long step = PerturbStep();
    if (step < 0 || !coop_is_on() || !replay_flight_active() || replay_step_number() != step)
        return;
    // One 8.8 unit sideways: the host's fighter, which every PC simulates, stands elsewhere here.
    aShipPosition[0].x += 1;
    LogPrintf("co-op: test switch: this PC's simulation nudged at step %ld\n", step);
}
