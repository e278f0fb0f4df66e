/*
 * Calls each layer's registration once, engine first and nebulon last; a new layer's call belongs
 * after those of the layers below it.
 */
#include "programs/game_hooks.h"

#include "audio/audio_services.h"
#include "campaign/campaign_hooks.h"
#include "coop/coop_services.h"
#include "engine/engine_hooks.h"
#include "flight/flight_hooks.h"
#include "nebulon/nebulon_services.h"
#include "render/render_services.h"

void RegisterGameHooks() {
    engine_register_hooks();
    audio_register_hooks();
    render_register_hooks();
    coop_register_hooks();
    flight_register_hooks();
    campaign_register_hooks();
    nebulon_register_hooks();
}
