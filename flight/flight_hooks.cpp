#include "flight/flight_hooks.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "engine/memory.h"
#include "flight/mission.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"

namespace {

// No cached view picture may outlive its block.
void ForgetShipArt(const void* block) {
    for (auto& row : aapShipArtCache)
        for (uint8_t*& view : row)
            if (view == block) view = nullptr;
}

void SeedFresh(int clear_draw_counts) {
    // The usual seed, or the one a test fixed for a single outcome.
    uint32_t seed = MakeSimRandomSeed();
    FixedFlightSeed(&seed);
    StartSimRandom(seed);
    if (clear_draw_counts) DrainRandomCallerCounts(nullptr, nullptr, 0);
}

} // namespace

void flight_register_hooks() {
    mem_set_free_hook(ForgetShipArt);
    replay_set_flight_hooks(SeedFresh, ReadPilotControls);
    audio_set_flight_hooks(FlightAudioAnswers());
}
