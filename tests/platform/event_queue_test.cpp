// The game's event queue, its waits and the keypad pointer.
#include "platform/event_queue.h"

#include "platform/events.h"
#include "platform/joystick.h"
#include "tests/platform/input_fixture.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace {

using Queue = InputTest;

// A post that finds the pool full empties the queue and is itself lost, so code 99 never comes
// out. The queue must then take new events as usual.
TEST_F(Queue, The257thPostEmptiesTheQueueAndIsLost) {
    for (int i = 0; i < GAME_EVENT_POOL_SIZE; ++i)
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, i % 100 + 1, 0, 0);
    EXPECT_EQ(QueuedEventCount(), GAME_EVENT_POOL_SIZE);
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 99, 0, 0);
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(Next().type, 0);

    PostEvent(GAME_EVENT_KEY_UP, 0, 0, 5, 0, 0);
    EXPECT_EQ(Next().type, GAME_EVENT_KEY_UP);
}

// Positions and buttons reach mouseCursor when an event is read, not when it is posted. Everything
// is therefore queued first, and the pointer is checked between the reads, in posting order.
TEST_F(Queue, ReadsFillTheRecordByTypeAndMoveThePointer) {
    mouseCursor.x = 11;
    mouseCursor.y = 12;
    PostEvent(GAME_EVENT_KEY_DOWN, 100, 100, -2, 0, 0);
    PostEvent(GAME_EVENT_BUTTON_DOWN, 500, -3, 0, 1, 1); // clamped to the screen
    PostEvent(GAME_EVENT_POINTER_MOTION, 40, 50, 0, 0, 0);
    PostEvent(GAME_EVENT_KEY_UP, 1, 2, 30, 0, 0);
    PostEvent(GAME_EVENT_BUTTON_UP, 60, 70, 0, 0, 1); // the right button went up
    PostEvent(GAME_EVENT_JOYSTICK, -9, 9, 0, 0, 0);

    Read key = Next();
    EXPECT_EQ(key.type, GAME_EVENT_KEY_DOWN);
    EXPECT_EQ(key.record.data, -2);
    EXPECT_EQ(key.record.x, 11); // key events report the pointer, not their own position
    EXPECT_EQ(key.record.y, 12);

    Read down = Next();
    EXPECT_EQ(down.record.x, 319);
    EXPECT_EQ(down.record.y, 0);
    // Both buttons are down in this event, which gives 3 in data and both button bits in flags.
    EXPECT_EQ(down.record.data, 3);
    EXPECT_EQ(down.record.flags & (GAME_MOD_LEFT | GAME_MOD_RIGHT),
              int(GAME_MOD_LEFT | GAME_MOD_RIGHT));
    EXPECT_EQ(mouseCursor.left, 1);

    Read motion = Next();
    EXPECT_EQ(motion.record.x, 40);
    EXPECT_EQ(mouseCursor.x, 40);
    EXPECT_EQ(mouseCursor.y, 50);

    Read up_key = Next();
    // The key-up was posted at 1, 2 but reports 40, where the motion read just before it left the
    // pointer.
    EXPECT_EQ(up_key.record.x, 40);

    Read up = Next();
    EXPECT_EQ(up.type, GAME_EVENT_BUTTON_UP);
    // This event was posted with left 0 and right 1, so reading it releases the left button that
    // the button-down had set.
    EXPECT_EQ(mouseCursor.left, 0);
    EXPECT_EQ(mouseCursor.x, 60);

    Read joystick = Next();
    EXPECT_EQ(joystick.type, GAME_EVENT_JOYSTICK);
    EXPECT_EQ(joystick.record.x, 0); // clamped like every event
    EXPECT_EQ(joystick.record.y, 9);
    EXPECT_EQ(Next().type, 0);
}

// The pointer's clip (the engine's viewport, here a fake) bounds event positions.
TEST_F(Queue, ThePointerViewportBoundsEventPositions) {
    // The table is static and its functions capture nothing, as the queue is handed a pointer to
    // it and plain function pointers.
    static const PointerDrawing kClipped = {
        [](int* left, int* top, int* right, int* bottom) {
            *left = 10;
            *top = 20;
            *right = 100;
            *bottom = 120;
            return 1;
        },
        [] { return 0; }, nullptr, nullptr, nullptr, nullptr};
    const PointerDrawing* was = event_queue_pointer_drawing();
    event_queue_set_pointer_drawing(&kClipped);
    PostEvent(GAME_EVENT_POINTER_MOTION, 5, 150, 0, 0, 0);
    Read motion = Next();
    // The limits are themselves allowed positions: 5 is raised to the left edge 10, and 150 is
    // lowered to the bottom edge 120.
    EXPECT_EQ(motion.record.x, 10);
    EXPECT_EQ(motion.record.y, 120);
    // The earlier table is put back, or the fake clip would bound the events of later tests in the
    // same process.
    event_queue_set_pointer_drawing(was);
}

// Two button-downs are queued, and the peek must return the one at 7, 8 that was posted first. All
// three events stay in the queue afterwards.
TEST_F(Queue, PeeksFindTheOldestOfATypeAndKeepIt) {
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    PostEvent(GAME_EVENT_BUTTON_DOWN, 7, 8, 0, 0, 1);
    PostEvent(GAME_EVENT_BUTTON_DOWN, 9, 9, 0, 1, 0);
    EventRecord record = {};
    EXPECT_EQ(PeekEventOfType(&record, GAME_EVENT_KEY_UP), 0);
    ASSERT_EQ(PeekEventOfType(&record, GAME_EVENT_BUTTON_DOWN), 1);
    EXPECT_EQ(record.x, 7);
    EXPECT_EQ(record.flags, 1 | 4);
    EXPECT_EQ(uint32_t(record.data) & GAME_MOD_RIGHT, GAME_MOD_RIGHT);
    EXPECT_EQ(QueuedEventCount(), 3);
    EXPECT_TRUE(IsEventQueued(GAME_EVENT_KEY_DOWN));
    EXPECT_FALSE(IsEventQueued(GAME_EVENT_POINTER_MOTION));
}

TEST_F(Queue, KeyHitReportsInputOnceAndEmptiesTheQueue) {
    // 0 means no input, which is why a hit returns the modifier word plus 1: a key with no
    // modifier held would otherwise look like nothing.
    EXPECT_EQ(KeyHit(), 0);

    // A key-down: everything queued is read, so the motion before it moves the pointer.
    PostEvent(GAME_EVENT_POINTER_MOTION, 90, 80, 0, 0, 0);
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    EXPECT_EQ(KeyHit(), 1); // no modifier held: the modifier word 0, plus 1
    EXPECT_EQ(mouseCursor.x, 90);
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(KeyHit(), 0);

    // A button-down is only peeked: the motion queued with it never takes effect.
    PostEvent(GAME_EVENT_POINTER_MOTION, 10, 10, 0, 0, 0);
    PostEvent(GAME_EVENT_BUTTON_DOWN, 10, 10, 0, 1, 0);
    EXPECT_EQ(KeyHit(), int32_t(GAME_MOD_LEFT) + 1);
    // Still 90 from the first half, although a motion to 10, 10 was queued and has now been
    // dropped.
    EXPECT_EQ(mouseCursor.x, 90);
    EXPECT_EQ(QueuedEventCount(), 0);
}

TEST_F(Queue, PostInputStateRepeatsTheLastPointerAndStick) {
    // Both buttons are marked down here, but the repeated motion carries left 0; the button-down
    // is the one that takes them over, giving data 3.
    lastPointerState = {12, 34, 1, 1};
    sActiveJoystick = 1;
    aJoystickState[1] = {-9, 4, 0};
    PostInputState(GAME_EVENT_POINTER_MOTION);
    PostInputState(GAME_EVENT_BUTTON_DOWN);
    PostInputState(GAME_EVENT_JOYSTICK);
    PostInputState(GAME_EVENT_KEY_DOWN); // posts nothing
    // The stick's state is wiped before the events are read. The joystick event still reports y 4
    // below, so a posted event holds its own values.
    sActiveJoystick = -1;
    aJoystickState[1] = {};
    ASSERT_EQ(QueuedEventCount(), 3);
    // The newest event is the joystick's, the one before it the button-down, and the one before
    // that the motion.
    GameEvent* motion = NewestQueuedEvent()->previous->previous;
    EXPECT_EQ(motion->x, 12);
    EXPECT_EQ(motion->left, 0);
    // The declarations run from left to right, so the three reads take the events in queue order.
    Read first = Next(), down = Next(), joystick = Next();
    EXPECT_EQ(first.type, GAME_EVENT_POINTER_MOTION);
    EXPECT_EQ(down.record.data, 3);
    EXPECT_EQ(joystick.record.x, 0); // -9 clamped to the screen
    EXPECT_EQ(joystick.record.y, 4);
}

TEST_F(Queue, WaitForKeyEndsOnAClickOrAKeyOtherThanCtrl) {
    bEventManagerRunning = 1;
    acKeyDown[29] = 1;
    acKeyDown[30] = 1;
    PostEvent(GAME_EVENT_POINTER_MOTION, 1, 1, 0, 0, 0);
    PostEvent(GAME_EVENT_BUTTON_DOWN, 2, 2, 0, 1, 0);
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    // The motion is passed over and the click ends the wait with 28. Key 30, queued behind it, is
    // neither returned nor left in the queue.
    EXPECT_EQ(WaitForKey(), 28);
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(acKeyDown[29], 1); // the modifiers stay held
    EXPECT_EQ(acKeyDown[30], 0);

    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 29, 0, 0);
    PostEvent(GAME_EVENT_KEY_UP, 0, 0, 29, 0, 0);
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    // Key 29 going down and up doesn't end the wait; the next key-down does.
    EXPECT_EQ(WaitForKey(), 30);

    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 0x1C8, 0, 0); // only the low byte counts
    // The low byte of 0x1C8 is 0xC8, or 200, which reads as 200 - 256 = -56 in a signed byte.
    EXPECT_EQ(WaitForKey(), -56);
    bEventManagerRunning = 0;
}

TEST_F(Queue, WaitTicksOrKeyEndsAtOnceWhenThereIsNothingToWaitFor) {
    // Taken once from the real clock, so the 500 ms limits below cover all the waits so far and
    // not just the last one.
    uint32_t start = SDL_GetTicks();
    WaitTicksOrKey(0);
    EXPECT_LT(SDL_GetTicks() - start, 50u);

    // A key ends a long wait and leaves nothing behind.
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0);
    PostEvent(GAME_EVENT_KEY_UP, 0, 0, 57, 0, 0);
    WaitTicksOrKey(600);
    EXPECT_LT(SDL_GetTicks() - start, 500u);
    EXPECT_EQ(QueuedEventCount(), 0);

    // -1 with input pending takes the input and stops the running timer.
    StartTimer(600);
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 57, 0, 0);
    WaitTicksOrKey(-1);
    EXPECT_EQ(TimerDone(), 1);
    EXPECT_LT(SDL_GetTicks() - start, 500u);
}

// A key moves the pointer by twice the step on each axis it affects: step 4 takes 100 to 92 or
// 108, step 1 to 98 or 102. The result is then held to the screen, so 318 + 8 stops at 319, 1 - 8
// at 0 and 198 + 2 at 199. Codes 74 and 78 move nothing.
TEST_F(Queue, KeypadKeysMoveThePointerWithinTheScreen) {
    const struct {
        int x, y, code, step, want_x, want_y;
    } cases[] = {
        {318, 100, 77, 4, 319, 100}, // keypad 6 stops at the edge
        {100, 100, 71, 4, 92, 92},   {100, 100, 73, 1, 102, 98},  {100, 100, 79, 4, 92, 108},
        {100, 100, 81, 4, 108, 108}, {100, 1, 72, 4, 100, 0},     {100, 198, 80, 1, 100, 199},
        {0, 0, 75, 4, 0, 0},         {100, 100, 74, 4, 100, 100}, {100, 100, 78, 4, 100, 100},
    };
    for (const auto& c : cases) {
        mouseCursor.x = int16_t(c.x);
        mouseCursor.y = int16_t(c.y);
        sPointerKeyStep = int16_t(c.step);
        EventRecord record = {};
        record.data = c.code;
        MovePointerByKey(&record);
        EXPECT_EQ(mouseCursor.x, c.want_x) << c.code;
        EXPECT_EQ(mouseCursor.y, c.want_y) << c.code;
        EXPECT_EQ(joystickCursor.x, c.want_x) << c.code;
        // A move posts a motion event, so the queue is emptied before the next case.
        FlushEvents();
    }

    EventRecord five = {};
    five.data = 76;
    sPointerKeyStep = 4;
    MovePointerByKey(&five);
    // Code 76 switches the step between 4 and 1 and posts no event, as the empty queue below
    // shows.
    EXPECT_EQ(sPointerKeyStep, 1);
    MovePointerByKey(&five);
    EXPECT_EQ(sPointerKeyStep, 4);
    EXPECT_EQ(QueuedEventCount(), 0);
}

TEST_F(Queue, AKeypadMoveDropsEverythingButKeyDowns) {
    mouseCursor.x = 50;
    mouseCursor.y = 50;
    PostEvent(GAME_EVENT_BUTTON_DOWN, 1, 1, 0, 1, 0);
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    PostEvent(GAME_EVENT_KEY_UP, 0, 0, 30, 0, 0);
    PostEvent(GAME_EVENT_POINTER_MOTION, 3, 3, 0, 0, 0);
    EventRecord record = {};
    record.data = 80;
    // The move first drops the queued events other than key-downs, then adds its own motion at the
    // end. The motion read below is therefore the new one and not the one at 3, 3.
    MovePointerByKey(&record);
    EXPECT_EQ(bSkipNextPointerMotion, 1);
    Read key = Next(), motion = Next();
    EXPECT_EQ(key.type, GAME_EVENT_KEY_DOWN);
    EXPECT_EQ(motion.type, GAME_EVENT_POINTER_MOTION);
    EXPECT_EQ(motion.record.x, 50);
    // 50 + 2 * 4 = 58. The test sets no step itself, so it relies on the step being 4 when it
    // starts.
    EXPECT_EQ(motion.record.y, 58);
    EXPECT_EQ(Next().type, 0);
}

// The counter goes up with each show and down with each hide: two shows and a hide leave 1, and
// one more hide brings it to 0.
TEST_F(Queue, ThePointerShowsWhileShowsOutnumberHides) {
    nMouseVisible = 0;
    ShowMouse();
    ShowMouse();
    HideMouse();
    EXPECT_EQ(nMouseVisible, 1);
    HideMouse();
    EXPECT_EQ(nMouseVisible, 0);
}

// 29 and 56 are the held modifiers that the first clear must keep, while it releases key 30 and
// forgets the console's last key. The second clear releases the modifiers too.
TEST_F(Queue, KeyTableClearsKeepTheModifiersOnRequest) {
    SetKeyState(29, 1);
    SetKeyState(56, 1);
    SetKeyState(30, 1);
    nConsoleLastKey = 65;
    ClearKeysKeepModifiers();
    EXPECT_EQ(acKeyDown[29], 1);
    EXPECT_EQ(acKeyDown[56], 1);
    EXPECT_EQ(acKeyDown[30], 0);
    EXPECT_EQ(nConsoleLastKey, 0);
    ClearKeyStates();
    EXPECT_EQ(acKeyDown[29], 0);
}

using QueueDeathTest = GameStateTest;

TEST_F(QueueDeathTest, AScanCodeBeyondTheKeyTableEndsTheProgram) {
    // In this style googletest starts the test program afresh for the child process instead of
    // going on from a fork. The exit happens in that child, so the test run itself goes on.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(SetKeyState(128, 1), testing::ExitedWithCode(1), "keyboard almost messed up");
}

} // namespace
