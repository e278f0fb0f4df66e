/*
 * Runs a room through its callbacks: a pass polls the lobby, animates the room, takes at most one
 * event and shows the picture before a nonzero result leaves the loop.
 */
#include "campaign/room_loop.h"

#include "campaign/coop_sortie.h"
#include "engine/memory.h"
#include "engine/popup.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/xt_keys.h"

int16_t RunRoomLoop(const HotSpot* spots, int16_t lobby_result, const RoomLoopCalls& calls) {
    for (;;) {
        if (coop_lobby_poll()) return lobby_result;
        calls.animate(calls.room);

        EventRecord event = {};
        // Asked before the poll, so an event that comes in with this poll is still handled before
        // the loop gives up.
        const bool input_can_come = InputCanCome();
        int type = PollEvent(&event);
        if (type == 0 && !input_can_come) QuitForNoInput(calls.name);
        if (type == GAME_EVENT_KEY_DOWN) {
            ClearKeysKeepModifiers();
            const int code = event.data & 0xFF;
            if (code == XT_RETURN || code == XT_SPACE) {
                // Return and Space become a button press at the pointer, so they take the same
                // path as a click below.
                type = GAME_EVENT_BUTTON_DOWN;
                event.x = mouseCursor.x;
                event.y = mouseCursor.y;
            } else if (!calls.key || !calls.key(calls.room, code)) {
                MovePointerByKey(&event);
            }
        }
        int16_t result = 0;
        if (type == GAME_EVENT_BUTTON_DOWN) {
            result = calls.pressed(calls.room, FindHotSpot(event.x, event.y, spots));
        } else if (type == GAME_EVENT_POINTER_MOTION) {
            UpdateHotspotHighlight();
        }
        if (bShowMemoryStats) DrawMemoryStats();
        DIBslamReal();
        if (result != 0) return result;
    }
}
