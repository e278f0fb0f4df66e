// Scripted input for the tests of the demo's scene loops: events due at times after a start
// mark, handed to the scene context's poll through its event source seam
// (nbl_scene_set_event_source_for_test(NblScriptedEvent)).
#pragma once

#include "platform/demo_window.h"

#include <cstdint>
#include <deque>

struct NblTimedEvent {
    uint32_t at; // ms after the start mark
    DemoEvent event;
};
// The events still to come, in time order, and the clock's reading they count from.
inline std::deque<NblTimedEvent> nbl_scripted_events;
inline uint32_t nbl_script_start_ms = 0;

// The next event once it is due: 1 with it, 0 while none is.
inline int NblScriptedEvent(DemoEvent* e) {
    if (nbl_scripted_events.empty() ||
        demo_window_ticks_ms() - nbl_script_start_ms < nbl_scripted_events.front().at)
        return 0;
    *e = nbl_scripted_events.front().event;
    nbl_scripted_events.pop_front();
    return 1;
}
