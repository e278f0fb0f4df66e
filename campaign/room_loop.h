// The event loop the bar and the barracks share: Return and Space press at the pointer, the
// keypad moves it, a press on a hot spot goes to the room, and a sortie from the lobby leaves.
//
// Game thread only.
#pragma once

#include <cstdint>

struct HotSpot;

struct RoomLoopCalls {
    void* room;
    // The room's name in the line that quits when no input can come.
    const char* name;
    // Each pass before the events: the room's redraws and animation.
    void (*animate)(void* room);
    // A key other than Return and Space; 1 when the room used it, else it moves the pointer.
    // Null: every such key moves the pointer.
    int (*key)(void* room, int code);
    // A press at a hot spot (-1: none hit): the room's result, 0 to stay.
    int16_t (*pressed)(void* room, int spot);
};

// Runs until a press gives a result, or the lobby starts a sortie (lobby_result).
int16_t RunRoomLoop(const HotSpot* spots, int16_t lobby_result, const RoomLoopCalls& calls);
