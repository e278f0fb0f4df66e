#include "nebulon/nebulon_services.h"
#include "platform/events.h"

void nebulon_register_hooks() {
    events_set_demo_hook(nbl_demo_running);
}
