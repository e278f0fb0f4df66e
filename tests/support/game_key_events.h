// The game queue's key events as "down 59;up 59;" ..., oldest first, drained: for the tests of
// the layers that push keys into the queue (the pads, the flight's pad answers).
#pragma once

#include "platform/event_queue.h"

#include <string>
#include <utility>
#include <vector>

inline std::string KeyEventText(const std::vector<std::pair<int, int>>& events) {
    std::string out;
    for (auto [type, code] : events)
        out += (type == GAME_EVENT_KEY_DOWN ? "down "
                : type == GAME_EVENT_KEY_UP ? "up "
                                            : "? ") +
               std::to_string(code) + ";";
    return out;
}

inline std::string TakeGameKeyEvents() {
    std::vector<std::pair<int, int>> events;
    for (const GameEvent* e = NewestQueuedEvent(); e; e = e->previous)
        events.insert(events.begin(), {e->type, e->code});
    FlushEvents();
    return KeyEventText(events);
}
