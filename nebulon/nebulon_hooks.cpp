#include "engine/demo_hooks.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nebulon_services.h"
#include "platform/events.h"

void nebulon_register_hooks() {
    DemoHooks hooks;
    hooks.running = nbl_demo_is_running;
    demo_register_hooks(hooks);
    events_set_demo_hook(nbl_demo_is_running);
}
