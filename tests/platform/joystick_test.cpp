// The joystick layer on SDL's virtual devices: the slots and hot-plugging, the old driver's stick
// reads, buttons, triggers and hats as the game's keys, the controller and axes modes against a
// small fake flight (its answers to the buttons too: the flight's own are its tests'), rumble and
// the debug log.
#include "platform/joystick.h"

#include "platform/clock.h"
#include "platform/clock_state.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/platform/input_fixture.h"
#include "tests/support/game_key_events.h"
#include "tests/support/sdl_keys.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the flight answers the joystick layer, as plain values a test sets and reads.
namespace fake {
// A non-zero arcade tells the layer that the flight is over. afterburns counts the calls of its
// hook, and burning is the answer to whether the afterburner is lit.
int arcade, afterburns, burning;
// Pitch, yaw and roll, in that order, as the axes mode tests read them back.
int16_t input[3];
// Every call is appended with its amount, so a test can check both how often the layer called and
// by how much, and an empty vector proves that it did not call.
std::vector<int32_t> throttles, speed_changes;
int32_t speed, max_speed;
// The buttons offered to the flight ("button/pressed/demo;") and its answer to each.
std::string asked;
// Null stands for a flight that leaves every button to the layer.
int (*answer)(int button, int pressed, int demo);
// It does nothing because its address is what counts: Fly puts the same address in
// pfnIdleCallback, and a test leaves the flight by setting that pointer to null.
void Handler() {}
void Reset() {
    arcade = afterburns = burning = 0;
    // Zero would not do as a marker, since the layer itself writes 0 to these inputs while Y is
    // held.
    input[0] = input[1] = input[2] = 7; // a marker: "left as the flight set it"
    throttles.clear();
    speed_changes.clear();
    speed = 0;
    asked.clear();
    answer = nullptr;
    // Speeds are in 1/256 of this unit, so full throttle is 48 * 256 = 12288.
    max_speed = 48;
}
// The lambdas capture nothing and work on the namespace's variables, so a test can change an
// answer after the hooks are installed and the next call sees it.
JoystickFlightHooks Hooks() {
    JoystickFlightHooks h{};
    h.flight_handler = Handler;
    h.arcade_state = [] { return arcade; };
    // The layer gets the array itself, so what it writes shows up in fake::input directly.
    h.pilot_input = input;
    h.afterburn = [] { ++afterburns; };
    h.throttle = [](int32_t delta) { throttles.push_back(delta); };
    h.change_player_speed = [](int32_t delta) { speed_changes.push_back(delta); };
    h.player_speed = [] { return speed; };
    h.player_max_speed = [] { return max_speed; };
    h.afterburner_burning = [] { return burning; };
    h.flight_button = [](int button, int pressed, int demo) {
        // The question is noted before it is answered, so asked also lists the buttons that the
        // flight then takes.
        asked += std::to_string(button) + "/" + std::to_string(pressed) + "/" +
                 std::to_string(demo) + ";";
        return answer ? answer(button, pressed, demo) : JOY_BUTTON_OWN;
    };
    return h;
}
} // namespace fake

// A virtual device's motors as its rumble callback saw them.
struct Motors {
    // Refused calls count too, which lets a test see that a device was not asked a second time.
    int calls = 0;
    // Non-zero makes the callback fail. low and high then keep the last values that were accepted.
    int refuse = 0;
    uint16_t low = 0, high = 0;
};

// SDL calls this with the desc's userdata. SDL_Unsupported sets SDL's error text and returns -1,
// which is how a device without motors answers.
int RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    Motors* motors = static_cast<Motors*>(userdata);
    ++motors->calls;
    if (motors->refuse) return SDL_Unsupported();
    motors->low = low;
    motors->high = high;
    return 0;
}

// After a failed attach the handle stays null and the id stays -1, which is no valid instance id.
struct Device {
    SDL_Joystick* handle = nullptr; // the test's own handle, to move the controls
    int id = -1;
};

// It must point to a string before OnlyNamedDeviceIsVirtual runs, because strcmp cannot take null.
const char* g_virtual_name = nullptr;
// The argument is SDL's device index, which shifts as devices come and go, and not the instance id
// kept in Device. SDL may have no name for an index, hence the null check.
int OnlyNamedDeviceIsVirtual(int index) {
    const char* name = SDL_JoystickNameForIndex(index);
    return name && std::strcmp(name, g_virtual_name) == 0;
}


// Fixture for tests that drive the layer through SDL virtual devices and the fake flight. A test
// attaches its devices first and calls Fly afterwards, since Fly is what puts them in slots. Then
// it moves controls or hands over events, and reads the result from the key queues or from fake.
class Joystick : public InputTest {
  protected:
    void SetUp() override {
        // A value left in the shell that runs the tests would otherwise decide which devices get a
        // slot.
        unsetenv("SR1_PRISM_VIRTUAL_PAD");
        unsetenv("SR1_PRISM_VIRTUAL_HOTAS");
        // The hidden window never has the focus; the devices must still report.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        InputTest::SetUp();
        // These tests are of the slots; the bindings' claims on plain sticks are theirs.
        joy_ignore_bindings_for_test(1);
        // Saved before the fake hooks replace them, so that TearDown can put the same ones back.
        saved_hooks_ = joy_flight_hooks();
        fake::Reset();
        joy_set_flight_hooks(fake::Hooks());
    }
    void TearDown() override {
        // The slots are closed while the fake hooks are still installed and before the base class
        // tears down its side.
        joy_shutdown();
        joy_set_flight_hooks(saved_hooks_);
        // Cleared here as well, so that a test which set it cannot affect the next one.
        unsetenv("SR1_PRISM_VIRTUAL_PAD");
        InputTest::TearDown();
    }

    // Creates a virtual device and opens the test's own handle to it. It checks with EXPECT
    // because googletest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a Device.
    static Device Attach(const char* name, SDL_JoystickType type, int axes, int buttons, int hats,
                         Motors* motors = nullptr) {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.name = name;
        if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
            // The masks say which standard buttons and axes exist, one bit each from 0 up. 21
            // buttons give 0x1FFFFF and 6 axes give 0x3F. The shift needs counts below 32.
            desc.button_mask = (1u << buttons) - 1;
            desc.axis_mask = (1u << axes) - 1;
        }
        // Without a Rumble callback the device reports no rumble support, which is how the tests
        // get a device without motors.
        if (motors) {
            // SDL keeps this pointer for later callbacks, so the Motors must live as long as the
            // device.
            desc.userdata = motors;
            desc.Rumble = RecordRumble;
        }
        Device device;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0) return device;
        device.handle = SDL_JoystickOpen(index);
        EXPECT_NE(device.handle, nullptr) << SDL_GetError();
        device.id = SDL_JoystickInstanceID(device.handle);
        return device;
    }
    // 6 axes and 21 buttons cover SDL's standard controller up to the paddles and touchpad button.
    // There is no hat because the d-pad is four of the buttons.
    static Device Pad(Motors* motors = nullptr) {
        return Attach("test pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0, motors);
    }
    // The flight stick type has no controller mapping here, so the layer handles it as a raw
    // joystick, with a hat in place of d-pad buttons.
    static Device Stick(int axes = 2, const char* name = "test stick") {
        return Attach(name, SDL_JOYSTICK_TYPE_FLIGHT_STICK, axes, 12, 1);
    }
    static void Detach(Device& device) {
        CloseAndDetachVirtual(device.handle);
        // The handle is closed by now, so it is cleared to keep the test from moving a control
        // through it.
        device.handle = nullptr;
    }
    // SDL only stores the new value of a virtual axis and applies it at the next update, so
    // without SDL_JoystickUpdate a read would still see the old one. The value must fit in 16
    // signed bits.
    static void SetAxis(const Device& device, int axis, int value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(device.handle, axis, Sint16(value)), 0);
        SDL_JoystickUpdate();
    }
    // Needs the same update as SetAxis before the change can be read.
    static void SetButton(const Device& device, int button, int down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(device.handle, button, Uint8(down)), 0);
        SDL_JoystickUpdate();
    }

    // The slots filled and slot 0 active, in flight with the given controller mode.
    static void Fly(int mode = JOYSTICK_MODE_4AXIS) {
        // The slots have to be filled before one is selected, because the selection looks for a
        // slot that holds a device.
        joy_refresh_slots();
        joy_select_active_slot();
        nJoystickMode = mode;
        // Being in flight takes this callback matching the hooks' flight_handler, the active flag
        // below and an arcade state of 0. Tests end the flight by breaking one of them.
        pfnIdleCallback = fake::Handler;
        bJoystickFlightActive = 1;
    }

    // The game queue's events with their codes, oldest first, drained.
    static std::string Keys() { return TakeGameKeyEvents(); }
    // SDL's queued key events as "down F2;" ..., drained.
    static std::string SdlKeys() { return TestTakeKeys(); }

    JoystickFlightHooks saved_hooks_{};
    Motors motors_; // outlives the devices, whose rumble callbacks write here
};

// ---- Steps and stick reads ----

TEST(JoystickSteps, AxisValuesGiveTheGameStepsWithADeadZone) {
    // The expected steps fit (|value| - 8192) * 9 / 24575, rounded towards zero and given the sign
    // back. 8193 gives 9 / 24575 = 0, 10923 gives 24579 / 24575 = 1, and 20000 gives 106272 /
    // 24575 = 4. Both ends reach 9, although -32768 lies one further out than 32767.
    const struct {
        int value, steps;
    } cases[] = {
        {0, 0},       {8192, 0},  {-8192, 0}, {8193, 0},    {10923, 1},
        {-10923, -1}, {20000, 4}, {32767, 9}, {-32767, -9}, {-32768, -9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joy_axis_to_steps(c.value), c.steps) << c.value;
}

TEST_F(Joystick, StickReadsLookLikeTheOldDriverAndStickOneButtonsSitHigher) {
    Device pad = Pad();
    Device stick = Stick();
    SetAxis(stick, 0, -32768);
    SetAxis(stick, 1, 32767);
    SetButton(stick, 0, 1);
    SetButton(stick, 1, 1);
    JoystickReading reading = {};
    // No slots were refreshed by the test, so the read itself has to find the devices. SDL's
    // signed axis is moved up by 32768: -32768 reads as 0 and 32767 as 65535.
    ASSERT_EQ(joy_read_stick(1, &reading), 1);
    EXPECT_TRUE(bJoystickPolled);
    EXPECT_EQ(reading.x, 0u);
    EXPECT_EQ(reading.y, 65535u);
    EXPECT_EQ(reading.zero, 0u);
    // Buttons 0 and 1 of slot 1 land on bits 2 and 3, which is 4 + 8 = 0xC. On slot 0 they keep
    // bits 0 and 1, so B alone gives 2 further down.
    EXPECT_EQ(reading.buttons, 0xCu);
    SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SetButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
    ASSERT_EQ(joy_read_stick(0, &reading), 1);
    EXPECT_EQ(reading.x, 32768u);
    EXPECT_EQ(reading.buttons, 2u);
    // There are two slots, 0 and 1, so slot 2 reads as no stick.
    EXPECT_EQ(joy_read_stick(2, &reading), 0);

    // -1 lies outside the expected 0 to 65535, so an output that was never written would show.
    int32_t range[4] = {-1, -1, -1, -1};
    EXPECT_EQ(joy_stick_range(1, &range[0], &range[1], &range[2], &range[3]), 1);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 65535);
    EXPECT_EQ(range[3], 65535);
}

TEST_F(Joystick, AnEmptySlotReadsAsNoStickAndTheServiceFallsBack) {
    JoystickReading reading = {};
    EXPECT_EQ(joy_read_stick(0, &reading), 0);
    // An empty slot returns 0 even with null outputs, so a caller may use this just to ask whether
    // a stick is there.
    EXPECT_EQ(joy_stick_range(0, nullptr, nullptr, nullptr, nullptr), 0);
    // Points the game at a slot without a device, as if the stick had been lost.
    sActiveJoystick = 0;
    JoystickState record = {};
    // With nothing to read, the fallback 77 fills x, y and the buttons, and the active slot drops
    // to -1 so that later reads know there is no stick.
    ReadJoystickStick(&record, 0, 77);
    EXPECT_EQ(record.x, 77);
    EXPECT_EQ(record.y, 77);
    EXPECT_EQ(record.buttons, 77);
    EXPECT_EQ(sActiveJoystick, -1);
    // The demo read has no fallback: it returns 0 and clears the record, so the 77 left by the
    // call above becomes 0.
    EXPECT_EQ(joy_read_demo_stick(&record), 0);
    EXPECT_EQ(record.x, 0);
}

TEST_F(Joystick, TheDemoStickIsStepsAndFourButtonBitsStoredForTheSlot) {
    Device pad = Pad();
    joy_refresh_slots();
    joy_select_active_slot();
    SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 10923);
    SetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SetButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SetButton(pad, SDL_CONTROLLER_BUTTON_Y, 1);
    JoystickState record = {};
    ASSERT_EQ(joy_read_demo_stick(&record), 1);
    EXPECT_EQ(record.x, 1);
    EXPECT_EQ(record.y, -9);
    // A is button 0 and gives bit 1, Y is button 3 and gives bit 8. The same record must also be
    // kept in aJoystickState, checked next.
    EXPECT_EQ(record.buttons, 1 | 8);
    EXPECT_EQ(aJoystickState[0].buttons, 1 | 8);
}

// ---- Slots ----

TEST_F(Joystick, DevicesFillTwoSlotsAndAThirdWaitsUntilOneIsUnplugged) {
    // Slots are given in the order in which the devices were attached, so the pad gets 0, the
    // stick 1 and the third device none.
    Device pad = Pad();
    Device stick = Stick();
    Device third = Stick(2, "third stick");
    joy_refresh_slots();
    joy_select_active_slot();
    EXPECT_EQ(joy_slot_instance(0), pad.id);
    EXPECT_TRUE(joy_slot_is_controller(0));
    EXPECT_EQ(joy_slot_instance(1), stick.id);
    EXPECT_FALSE(joy_slot_is_controller(1));
    EXPECT_EQ(joy_slot_of_instance(third.id), -1);
    EXPECT_EQ(sActiveJoystick, 0);
    EXPECT_TRUE(joy_active_is_controller());

    Detach(pad);
    // The removal is handed over by hand, with the instance id that SDL's event carries. The freed
    // slot goes to the waiting device, and the stick stays in slot 1 instead of moving down, so a
    // device keeps its slot number while it is plugged in.
    joy_device_event(SDL_JOYDEVICEREMOVED, pad.id);
    EXPECT_EQ(joy_slot_of_instance(pad.id), -1);
    EXPECT_EQ(joy_slot_instance(0), third.id);
    EXPECT_EQ(joy_slot_instance(1), stick.id);

    // The active slot stays while it holds a device.
    sActiveJoystick = 1;
    joy_select_active_slot();
    EXPECT_EQ(sActiveJoystick, 1);
    // Closing empties the slot although the stick is still attached. The selection does not reopen
    // it and falls back to slot 0, which holds a device.
    joy_close_slot(1);
    joy_select_active_slot();
    EXPECT_EQ(sActiveJoystick, 0);
}

TEST_F(Joystick, TheVirtualPadVariableLeavesRealDevicesClosed) {
    g_virtual_name = "SR1 Prism virtual pad";
    // Both pads here are virtual to SDL, so a query by name is needed to let one of them play the
    // real device.
    joy_set_virtual_device_query_for_test(OnlyNamedDeviceIsVirtual);
    // Attached first, so it would get slot 0 if the variable did not hold it back.
    Device real = Pad();
    Device scripted = Attach("SR1 Prism virtual pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
    setenv("SR1_PRISM_VIRTUAL_PAD", "1", 1);
    joy_refresh_slots();
    EXPECT_EQ(joy_slot_instance(0), scripted.id);
    EXPECT_EQ(joy_slot_instance(1), -1);
    EXPECT_EQ(joy_slot_of_instance(real.id), -1);
    // Without it the real pad is used too.
    unsetenv("SR1_PRISM_VIRTUAL_PAD");
    // A refresh fills the empty slot and leaves the scripted pad in slot 0.
    joy_refresh_slots();
    EXPECT_EQ(joy_slot_instance(1), real.id);
}

TEST_F(Joystick, ShutdownEmptiesTheSlotsAndTheFlightFlags) {
    Device pad [[maybe_unused]] = Pad();
    Fly();
    // Set by hand so that the checks below see shutdown clear them; without this they would
    // already be 0 and prove nothing.
    bThrottleButtonHeld = 1;
    bJoystickPolled = 1;
    joy_shutdown();
    EXPECT_EQ(joy_slot_instance(0), -1);
    EXPECT_FALSE(bJoystickFlightActive);
    EXPECT_FALSE(bThrottleButtonHeld);
    EXPECT_FALSE(bJoystickPolled);
}

// ---- Buttons, triggers and hats ----

TEST_F(Joystick, PadButtonsInFlightTapTheirKeysUpThenDown) {
    Device pad = Pad();
    // The numbers in the key strings are scan codes. An empty string means that the button gives
    // no key in that mode: Y has one in mode 2 but not in mode 1, while Start keeps its key in
    // mode 0, where the left shoulder has none. A and X give none because the stick read and the
    // afterburner check pick them up.
    const struct {
        int mode, axes_mode;
        SDL_GameControllerButton button;
        const char* keys;
    } cases[] = {
        {2, 0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "up 34;down 34;"},
        {2, 0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "up 17;down 17;"},
        {2, 0, SDL_CONTROLLER_BUTTON_Y, "up 20;down 20;"},
        {1, 0, SDL_CONTROLLER_BUTTON_Y, ""},
        {2, 0, SDL_CONTROLLER_BUTTON_LEFTSTICK, "up 49;down 49;"},
        {2, 0, SDL_CONTROLLER_BUTTON_RIGHTSTICK, "up 30;down 30;"},
        {2, 1, SDL_CONTROLLER_BUTTON_DPAD_UP, "up 43;down 43;"},
        {2, 0, SDL_CONTROLLER_BUTTON_DPAD_DOWN, "up 14;down 14;"},
        {2, 0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, "up 46;down 46;"},
        {2, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "up 38;down 38;"},
        {2, 0, SDL_CONTROLLER_BUTTON_START, "up 25;down 25;"},
        {0, 0, SDL_CONTROLLER_BUTTON_START, "up 25;down 25;"},
        {0, 0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ""},
        {2, 0, SDL_CONTROLLER_BUTTON_A, ""},
        {2, 0, SDL_CONTROLLER_BUTTON_X, ""},
        {2, 0, SDL_CONTROLLER_BUTTON_GUIDE, ""},
        {2, 0, SDL_CONTROLLER_BUTTON_PADDLE1, ""},
    };
    for (const auto& c : cases) {
        Fly(c.mode);
        nJoystickAxesMode = c.axes_mode;
        // The arguments are the instance id, the button, whether it is pressed, and whether the
        // event is a controller event (1) or a raw joystick event (0).
        joy_button_event(pad.id, c.button, 1, 1);
        // The release must add nothing: both halves of the expected tap come from the press.
        joy_button_event(pad.id, c.button, 0, 1);
        EXPECT_EQ(Keys(), c.keys) << SDL_GameControllerGetStringForButton(c.button) << " mode "
                                  << c.mode;
        // The taps go into the game's own queue, so SDL's key queue must stay empty.
        EXPECT_EQ(SdlKeys(), "");
    }
}

TEST_F(Joystick, ButtonsOfOtherDevicesOrTheEndedFlightGiveNoKey) {
    Device pad = Pad();
    Device stick = Stick();
    Fly();
    joy_button_event(stick.id, 4, 1, 0); // slot 1 is not the active one
    fake::arcade = 1;                    // the flight is over
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1, 1);
    // The flight goes on again, so that the raw event below can be ignored for being raw and not
    // because the flight has ended.
    fake::arcade = 0;
    // A mapped pad's raw button is carried by its controller event.
    SDL_GameController* controller = SDL_GameControllerFromInstanceID(pad.id);
    ASSERT_NE(controller, nullptr);
    // The raw number comes from the pad's mapping, since it need not equal SDL's controller button
    // number.
    const int raw_start =
        SDL_GameControllerGetBindForButton(controller, SDL_CONTROLLER_BUTTON_START).value.button;
    joy_button_event(pad.id, raw_start, 1, 0);
    EXPECT_EQ(Keys(), "");
}

TEST_F(Joystick, RawJoystickButtonsAreGameButtonsByNumber) {
    Device stick = Stick();
    Fly();
    // Raw numbers are the game's own and not SDL's: 7 gives scan code 30, the key of a pad's right
    // stick, and 6 gives 49, the key of its left stick. The event marked as a controller's adds
    // nothing.
    joy_button_event(stick.id, 7, 1, 0);
    joy_button_event(stick.id, 6, 1, 0);
    joy_button_event(stick.id, 5, 1, 1); // a controller event from a raw joystick
    EXPECT_EQ(Keys(), "up 30;down 30;up 49;down 49;");
}

TEST_F(Joystick, TheBackButtonIsEscapeEverywhereEvenInTheOriginalMode) {
    Device pad = Pad();
    joy_refresh_slots();
    joy_select_active_slot();
    // Fly is not called, so this is outside the flight, in the mode where most pad buttons give no
    // key.
    nJoystickMode = JOYSTICK_MODE_ORIGINAL;
    bVirtualKeyMode = 1;
    // Unlike the taps in flight, the key goes down with the press and up with the release. Each
    // edge queues two codes, the virtual key 27 and the scan code 1.
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_BACK, 1, 1);
    EXPECT_EQ(cEscapePressed, 1);
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_BACK, 0, 1);
    EXPECT_EQ(Keys(), "down 27;down 1;up 27;up 1;");
    // Y answers the yes/no prompts outside the flight.
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_Y, 1, 1);
    EXPECT_EQ(Keys(), "down 89;down 21;");
}

TEST_F(Joystick, TriggersPressPastTheUpperThresholdAndReleaseAtTheLower) {
    Device pad = Pad();
    Fly();
    // Which way the trigger came matters between the two thresholds. 16001 presses, and 9000 and
    // 8001 keep it pressed. 8000 releases, and after that 12000 does not press again because it is
    // not above 16000.
    const struct {
        int value, fires;
    } steps[] = {{16000, 0}, {16001, 1}, {9000, 1}, {8001, 1}, {8000, 0}, {12000, 0}, {32767, 1}};
    for (const auto& s : steps) {
        joy_trigger_event(pad.id, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, s.value);
        JoystickReading reading = {};
        ASSERT_EQ(joy_read_stick(0, &reading), 1);
        // The right trigger shows up as bit 0, the bit that the A button uses.
        EXPECT_EQ(reading.buttons & 1, uint32_t(s.fires)) << s.value;
    }
    // The right trigger of a mapped pad has no key of its own; the left one is Enter, once per
    // press however far it travels.
    EXPECT_EQ(Keys(), "");
    // 20000 presses, 30000 and 9000 change nothing, 4000 releases and 17000 presses again, so two
    // taps are expected.
    for (int value : {20000, 30000, 9000, 4000, 17000})
        joy_trigger_event(pad.id, SDL_CONTROLLER_AXIS_TRIGGERLEFT, value);
    EXPECT_EQ(Keys(), "up 28;down 28;up 28;down 28;");
    // Out of flight the right trigger does not fire through the stick read.
    pfnIdleCallback = nullptr;
    JoystickReading reading = {};
    // The right trigger was last at 32767 and still counts as pressed, so the 0 comes from having
    // left the flight.
    ASSERT_EQ(joy_read_stick(0, &reading), 1);
    EXPECT_EQ(reading.buttons, 0u);
}

TEST_F(Joystick, HatDirectionsPressOnceWhenTheyArrive) {
    Device stick = Stick();
    Fly();
    joy_hat_event(stick.id, 0, SDL_HAT_UP);
    joy_hat_event(stick.id, 0, SDL_HAT_UP | SDL_HAT_RIGHT); // right is new
    joy_hat_event(stick.id, 0, SDL_HAT_RIGHT);              // a release: nothing
    joy_hat_event(stick.id, 0, 0);
    joy_hat_event(stick.id, 1, SDL_HAT_DOWN); // only hat 0
    // Left and down arrive together, but the tap is down's 14 alone and left's 46 does not follow:
    // one hat event presses one direction.
    joy_hat_event(stick.id, 0, SDL_HAT_LEFTDOWN);
    EXPECT_EQ(Keys(), "up 43;down 43;up 38;down 38;up 14;down 14;");
}

// ---- View and comms menu ----

// The view button is the flight's; the view key it presses is down twice at once and up 120 ms
// later.
TEST_F(Joystick, TheViewButtonGoesToTheFlightAndItsViewKeyIsReleasedLater) {
    Device pad = Pad();
    // The clock is set before the key is pressed, so the release time is counted from a time the
    // test controls.
    clock_reset_for_test(1, 5000);
    Fly();
    // The view key is pressed from inside the flight's answer, while the layer is still handling
    // the button. TAKEN then keeps the layer from adding a key of its own.
    fake::answer = [](int button, int pressed, int) {
        if (button == JOY_BUTTON_VIEW && pressed) joy_press_view_key(61); // F3
        return JOY_BUTTON_TAKEN;
    };
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_MISC1, 1, 1);
    EXPECT_EQ(fake::asked, "16/1/0;");
    EXPECT_EQ(SdlKeys(), "down F3;down F3;");
    // 119 ms is one short of the release time, so the timers run here must leave the key down. One
    // more millisecond releases it.
    clock_sleep_until(clock_now_ms() + 119);
    clock_run_due_timers();
    EXPECT_EQ(SdlKeys(), "");
    clock_sleep_until(clock_now_ms() + 1);
    clock_run_due_timers();
    EXPECT_EQ(SdlKeys(), "up F3;");
    EXPECT_EQ(Keys(), "");
    // A key outside F1..F10 is no view key.
    joy_press_view_key(30);
    EXPECT_EQ(SdlKeys(), "");

    // With a pad in the twin-stick-roll mode the d-pad's up is the view button too, once the
    // flight leaves the d-pad's up to the layer.
    fake::asked.clear();
    fake::answer = [](int button, int, int) {
        return button == JOY_BUTTON_VIEW ? JOY_BUTTON_TAKEN : JOY_BUTTON_OWN;
    };
    nJoystickAxesMode = AXES_TWIN_STICK_ROLL;
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, 1);
    EXPECT_EQ(fake::asked, "12/1/0;16/1/0;");
    EXPECT_EQ(Keys(), "");
}

// The flight's answer decides a button's key: taken gives none, a scan code is tapped in place of
// the button's own key, and its own key comes when the flight leaves it.
TEST_F(Joystick, TheFlightsAnswerTakesAButtonOrNamesTheKeyToTap) {
    Device pad = Pad();
    Fly();
    // The right d-pad's own key is 38, so the 5 seen below can only have come from this answer.
    // Left is answered with OWN and keeps its 46.
    fake::answer = [](int button, int, int) {
        return button == JOY_BUTTON_DPAD_UP      ? JOY_BUTTON_TAKEN
               : button == JOY_BUTTON_DPAD_RIGHT ? 5
                                                 : JOY_BUTTON_OWN;
    };
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, 1);
    EXPECT_EQ(Keys(), "");
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1, 1);
    EXPECT_EQ(Keys(), "up 5;down 5;");
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, 1);
    EXPECT_EQ(Keys(), "up 46;down 46;");
    EXPECT_EQ(fake::asked, "12/1/0;15/1/0;14/1/0;");
    // Without the flight's hooks the game is never in flight: no button gives a key.
    joy_set_flight_hooks(JoystickFlightHooks{});
    joy_button_event(pad.id, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1, 1);
    EXPECT_EQ(Keys(), "");
}

// ---- Controller and axes modes ----

TEST_F(Joystick, HoldingYInTheTwoAxisModeTurnsTheStickIntoRollAndThrottle) {
    Device pad = Pad();
    Fly(JOYSTICK_MODE_2AXIS);
    // x is 5 and y is -4. While Y is held, x becomes roll and y becomes a throttle change of half
    // its size with the sign turned, 4 / 2 = 2, and pitch and yaw are held at 0.
    aJoystickState[0] = {5, -4, 0};
    SetButton(pad, SDL_CONTROLLER_BUTTON_Y, 1);
    joy_flight_extras();
    EXPECT_TRUE(bThrottleButtonHeld);
    EXPECT_EQ(fake::input[0], 0);
    EXPECT_EQ(fake::input[1], 0);
    EXPECT_EQ(fake::input[2], 5);
    EXPECT_EQ(fake::throttles, std::vector<int32_t>{2});
    // The first pass after the release hands the stick back once: pitch becomes 4, the reverse of
    // y, yaw becomes 5 and roll returns to 0.
    SetButton(pad, SDL_CONTROLLER_BUTTON_Y, 0);
    joy_flight_extras();
    EXPECT_FALSE(bThrottleButtonHeld);
    EXPECT_EQ(fake::input[0], 4);
    EXPECT_EQ(fake::input[1], 5);
    EXPECT_EQ(fake::input[2], 0);
    // Afterwards the stick is the flight's own again.
    fake::input[1] = 7;
    joy_flight_extras();
    EXPECT_EQ(fake::input[1], 7);
    EXPECT_EQ(fake::throttles.size(), 1u);
}

TEST_F(Joystick, TheXButtonBurnsTheAfterburnerOnlyInTheExtendedModes) {
    Device pad = Pad();
    // X stays held for the whole test, so what changes the count is the mode and the flight.
    // joy_flight_extras reads the button from the device, since no event is sent.
    SetButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
    Fly(JOYSTICK_MODE_ORIGINAL);
    joy_flight_extras();
    EXPECT_EQ(fake::afterburns, 0);
    nJoystickMode = JOYSTICK_MODE_2AXIS;
    joy_flight_extras();
    EXPECT_EQ(fake::afterburns, 1);
    pfnIdleCallback = nullptr; // not the flight
    joy_flight_extras();
    EXPECT_EQ(fake::afterburns, 1);
}

TEST_F(Joystick, TheAxesModesSteerFromThePadsRightStick) {
    Device pad = Pad();
    SetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // e = 9
    SetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, -32768); // steps -9, f = -4; fully forward
    // A yaw mode gives the right stick's 9 to yaw and the main stick's x of 3 to roll. A roll mode
    // gives the 9 to roll and leaves yaw at the marker 7. The twin-stick modes pass 4 as a
    // throttle step, the HOTAS and linear ones ask for 12288 - 1000 = 11288 to reach top speed,
    // and the rudder modes leave the throttle alone.
    const struct {
        int axes_mode;
        int16_t roll, yaw;
        std::vector<int32_t> throttles, speed_changes;
    } cases[] = {
        {AXES_TWIN_STICK_ROLL, 9, 7, {4}, {}},
        {AXES_TWIN_STICK_YAW, 3, 9, {4}, {}},
        {AXES_HOTAS_YAW, 3, 9, {}, {48 * 256 - 1000}},
        {AXES_HOTAS_ROLL, 9, 7, {}, {48 * 256 - 1000}},
        {AXES_LINEAR_THROTTLE, 7, 7, {}, {48 * 256 - 1000}},
        {AXES_RUDDER_YAW, 3, 9, {}, {}},
        {AXES_RUDDER_ROLL, 9, 7, {}, {}},
    };
    for (const auto& c : cases) {
        // Reset comes before the speed is set because it puts the speed back to 0.
        fake::Reset();
        fake::speed = 1000;
        Fly(JOYSTICK_MODE_4AXIS);
        nJoystickAxesMode = c.axes_mode;
        // Set after Fly, as the record the game would have from its last stick read: x 3, y 2.
        aJoystickState[0] = {3, 2, 0};
        joy_flight_extras();
        const char* name = kJoystickAxesModeNames[c.axes_mode];
        EXPECT_EQ(fake::input[0], 7) << name; // pitch stays the flight's
        EXPECT_EQ(fake::input[1], c.yaw) << name;
        EXPECT_EQ(fake::input[2], c.roll) << name;
        EXPECT_EQ(fake::throttles, c.throttles) << name;
        EXPECT_EQ(fake::speed_changes, c.speed_changes) << name;
    }
}

TEST_F(Joystick, AThrottleInTheSecondSlotSetsTheSpeedAndSteersYaw) {
    Device stick [[maybe_unused]] = Stick(2);
    // The stick in slot 0 has two axes and none to spare, so the extra axes have to come from this
    // device in slot 1.
    Device throttle = Attach("test throttle", SDL_JOYSTICK_TYPE_THROTTLE, 2, 4, 0);
    SetAxis(throttle, 0, -32768); // yaw fully left
    // Axis 1 pushed to -32768 means top speed and 32767 means standstill. The hook takes a
    // difference, so the current 500 is subtracted: 12288 - 500 = 11788, or 0 - 500.
    const struct {
        int axis1;
        int32_t change;
    } cases[] = {{-32768, 48 * 256 - 500}, {32767, -500}};
    for (const auto& c : cases) {
        fake::Reset();
        fake::speed = 500;
        Fly();
        nJoystickAxesMode = AXES_HOTAS_YAW;
        SetAxis(throttle, 1, c.axis1);
        joy_flight_extras();
        EXPECT_EQ(fake::input[1], -9) << c.axis1;
        EXPECT_EQ(fake::speed_changes, std::vector<int32_t>{c.change}) << c.axis1;
    }
}

TEST_F(Joystick, ALinearThrottleOnAPadWithOnlyARightStickXUsesThatAxis) {
    // SDL maps a virtual pad's axes by its mask: left stick and right stick x only.
    Device pad = Attach("one extra axis", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 4, 0);
    Fly();
    // The rest of the test would prove nothing about pads if SDL had not mapped this device as a
    // controller.
    ASSERT_TRUE(joy_slot_is_controller(0));
    nJoystickAxesMode = AXES_LINEAR_THROTTLE;
    int a = 0, b = 0;
    SetAxis(pad, 2, 0);
    // One extra axis is enough for the read to succeed, although this pad has no right stick y.
    EXPECT_EQ(joy_read_extra_axes(&a, &b), 1);
    joy_flight_extras();
    // An axis at rest is half throttle: 32767 * 12288 / 65535 = 6143, rounded down. The fake speed
    // is 0, so the change equals the target.
    EXPECT_EQ(fake::speed_changes, std::vector<int32_t>{32767 * 48 * 256 / 65535});
}

TEST_F(Joystick, ThrottleFromAxisHoldsForTopSpeedsPastAHundredAndTwentySeven) {
    // The target is (32767 - value) * top speed * 256 / 65535. For 200 and a fully pushed axis the
    // product is 65535 * 51200 = 3355392000, more than a signed 32-bit number holds, so it has to
    // be worked out in a wider type.
    const struct {
        int32_t max_speed;
        int value;
        int32_t speed;
    } cases[] = {
        {48, -32768, 48 * 256},       {48, 32767, 0}, {200, -32768, 200 * 256}, {200, 0, 25599},
        {32767, -32768, 32767 * 256},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::max_speed = c.max_speed;
        fake::speed = 100;
        // No device is attached and Fly is not called: the result rests on the value and the two
        // speed hooks alone.
        joy_set_throttle_from_axis(c.value);
        EXPECT_EQ(fake::speed_changes, std::vector<int32_t>{c.speed - 100})
            << c.max_speed << " at " << c.value;
    }
}

// ---- Rumble ----

class JoystickRumble : public Joystick {
  protected:
    void SetUp() override {
        Joystick::SetUp();
        clock_reset_for_test(1, 1000);
        bJoystickRumble = 1;
    }
    void Advance(uint32_t ms) { clock_sleep_until(clock_now_ms() + ms); }
};

TEST_F(JoystickRumble, OpeningSaysWhetherTheDeviceHasRumble) {
    Motors& motors = motors_;
    // Capturing starts before the slots are filled, because the lines are printed when the devices
    // are opened.
    testing::internal::CaptureStdout();
    Device with [[maybe_unused]] = Pad(&motors);
    Device without [[maybe_unused]] = Stick();
    joy_refresh_slots();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SDL joystick slot 0 exposes rumble support\n"
              "SDL joystick slot 1 does not expose rumble support\n");
    // 0 means that the device has rumble but was not yet asked for any, 1 that it accepted a
    // request, and -1 that it has none or refused.
    EXPECT_EQ(joy_slot_rumble_state(0), 0);
    EXPECT_EQ(joy_slot_rumble_state(1), -1);
}

TEST_F(JoystickRumble, AShortShotDuringALongHitKeepsTheStrongerMotorsAndTheLaterEnd) {
    Motors& motors = motors_;
    Device pad [[maybe_unused]] = Pad(&motors);
    Fly();
    joy_rumble_damage(64); // 40960, 36864 for 180 ms
    EXPECT_EQ(motors.low, 40960);
    EXPECT_EQ(motors.high, 36864);
    EXPECT_EQ(joy_slot_rumble_state(0), 1);
    Advance(50);
    // At 1050 this one would end at 1125, before the hit's 1180, so the later end stays. Both of
    // its motor values are the weaker ones and change nothing.
    joy_rumble_weapon(25); // 24576, 30720 for 75 ms
    JoystickRumbleRequest r = joy_rumble_pending();
    EXPECT_EQ(r.low, 40960);
    EXPECT_EQ(r.high, 36864);
    EXPECT_EQ(r.end_ms, 1180u);
    // A longer one stretches the end; each motor takes the stronger value.
    joy_rumble_collision(30); // 45056, 30720 for 220 ms
    r = joy_rumble_pending();
    EXPECT_EQ(r.low, 45056);
    EXPECT_EQ(r.high, 36864);
    // 1050 + 220 = 1270. The low motor comes from the collision and the high one still from the
    // hit, so one pending request can mix values from several.
    EXPECT_EQ(r.end_ms, 1270u);
    EXPECT_EQ(motors.low, 45056);
    // Now at 1300, past the end at 1270. The motors stop when the refresh notices this, and an end
    // of 0 then means that nothing is pending.
    Advance(250);
    joy_rumble_refresh();
    EXPECT_EQ(joy_rumble_pending().end_ms, 0u);
    EXPECT_EQ(motors.low, 0);
    EXPECT_EQ(motors.high, 0);
    // Once it has run out a new request starts afresh.
    joy_rumble_weapon(25);
    // Had the old request not been dropped, its stronger 45056 and 36864 would still win here.
    r = joy_rumble_pending();
    EXPECT_EQ(r.low, 24576);
    EXPECT_EQ(r.high, 30720);
    EXPECT_EQ(r.end_ms, 1300u + 75u);
}

TEST_F(JoystickRumble, RequestsMergeAcrossTheTickCountersWrap) {
    // 128 ms before the 32-bit counter wraps, so the hit's end at 180 ms comes out as 52.
    clock_reset_for_test(1, 0xFFFFFF80u);
    Motors& motors = motors_;
    Device pad [[maybe_unused]] = Pad(&motors);
    Fly();
    joy_rumble_damage(64); // ends 180 ms on, past the wrap
    EXPECT_EQ(joy_rumble_pending().end_ms, 0xFFFFFF80u + 180u);
    Advance(100);
    // The clock is 28 ms short of the wrap and this shot would end at 47, before the hit's 52.
    // Comparing the plain numbers would take 52 as long past; the wrapped difference shows it is
    // still 80 ms away.
    joy_rumble_weapon(25);
    const JoystickRumbleRequest r = joy_rumble_pending();
    EXPECT_EQ(r.low, 40960);
    EXPECT_EQ(r.high, 36864);
    EXPECT_EQ(r.end_ms, uint32_t(0xFFFFFF80u + 180u));
    joy_rumble_refresh();
    EXPECT_EQ(motors.low, 40960);
    // The clock has wrapped to 72, which is past 52, so the next refresh must stop the motors.
    Advance(100);
    joy_rumble_refresh();
    EXPECT_EQ(joy_rumble_pending().end_ms, 0u);
    EXPECT_EQ(motors.low, 0);
}

TEST_F(JoystickRumble, TheAfterburnerRumblesUnderTheRequestsAndOnlyInFlight) {
    Motors& motors = motors_;
    Device pad [[maybe_unused]] = Pad(&motors);
    Fly();
    fake::burning = 1;
    joy_rumble_refresh();
    EXPECT_EQ(motors.low, 24576);
    EXPECT_EQ(motors.high, 12288);
    // Each motor takes the stronger of the afterburner and the request: 36864 over 24576 for low,
    // 24576 over 12288 for high.
    joy_rumble_weapon(28); // 36864, 24576
    EXPECT_EQ(motors.low, 36864);
    EXPECT_EQ(motors.high, 24576);
    // Ending the flight stops the motors at once and drops the pending request, without waiting
    // for a refresh.
    joy_reset_flight();
    EXPECT_EQ(motors.low, 0);
    EXPECT_EQ(joy_rumble_pending().end_ms, 0u);
    joy_rumble_refresh(); // the flight is over: burning or not, nothing
    EXPECT_EQ(motors.low, 0);
    // Rumble off: nothing is asked of the device.
    bJoystickRumble = 0;
    // The flight flag is set again so that the rumble setting is what keeps the device quiet.
    bJoystickFlightActive = 1;
    // The calls are counted because the motors are already at 0, and a needless stop would not
    // show in their values.
    const int calls = motors.calls;
    joy_rumble_damage(20);
    EXPECT_EQ(motors.calls, calls);
    EXPECT_EQ(joy_rumble_pending().end_ms, 0u);
}

TEST_F(JoystickRumble, ADeviceThatRefusesIsNotAskedAgainUntilReopened) {
    Motors& motors = motors_;
    // The callback is there but fails, so the refusal is met at the first request and not when the
    // device is opened.
    motors.refuse = 1;
    Device pad [[maybe_unused]] = Pad(&motors);
    bJoystickDebug = 1;
    Fly();
    testing::internal::CaptureStdout();
    joy_rumble_damage(10);
    // The second request must not reach the device, which is why one call is expected below.
    joy_rumble_damage(10);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(motors.calls, 1);
    EXPECT_EQ(joy_slot_rumble_state(0), -1);
    EXPECT_NE(log.find("SDL joystick slot 0 does not support rumble: "), std::string::npos) << log;
    // The refusal left a text in SDL's error state. The layer has to clear it, or a later check of
    // SDL_GetError would report it as its own.
    EXPECT_STREQ(SDL_GetError(), "");
    // The refusal belongs to the opened slot, so closing and refilling it gives the same device a
    // new chance.
    joy_close_slot(0);
    motors.refuse = 0;
    joy_refresh_slots();
    joy_rumble_damage(10);
    EXPECT_EQ(motors.calls, 2);
    EXPECT_EQ(joy_slot_rumble_state(0), 1);
}

// ---- Demo translation and the debug log ----

TEST_F(Joystick, TheDemoTurnsPadEventsIntoKeys) {
    Device pad = Pad();
    Fly();
    // The same button can mean different keys: A is Space in flight and Return outside it, and
    // Back is Escape or Backspace. The left shoulder types g in flight in mode 2, but is dropped
    // in mode 0 and outside the flight.
    const struct {
        int in_flight, mode;
        uint32_t type;
        int button;
        SDL_Keycode key; // 0: dropped
    } cases[] = {
        {1, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, SDLK_SPACE},
        {0, 2, SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A, SDLK_RETURN},
        {1, 0, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, SDLK_p},
        {1, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK, SDLK_ESCAPE},
        {0, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK, SDLK_BACKSPACE},
        {1, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDLK_g},
        {1, 0, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0},
        {1, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_BACKSLASH},
        {0, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},
        {0, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X, SDLK_SPACE},
        {0, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0},
        {1, 2, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE, 0},
        {1, 2, SDL_JOYBUTTONDOWN, 0, 0}, // the pad's raw A: its controller event carries it
    };
    for (const auto& c : cases) {
        nJoystickMode = c.mode;
        SDL_Event event = {};
        event.type = c.type;
        // Any recognisable number will do: the translated key event must carry the time of the
        // button event.
        event.common.timestamp = 4242;
        // SDL_Event is a union, so the member that belongs to the type is the one to fill.
        if (c.type == SDL_JOYBUTTONDOWN) {
            event.jbutton.which = pad.id;
            event.jbutton.button = Uint8(c.button);
        } else {
            event.cbutton.which = pad.id;
            event.cbutton.button = Uint8(c.button);
        }
        // The event is rewritten in place. Whether it counts as in flight comes from the argument,
        // since Fly has set the game's own state to in flight for every case.
        joy_translate_demo_event(&event, c.in_flight);
        const std::string what =
            std::to_string(c.button) + " in flight " + std::to_string(c.in_flight);
        if (c.key == 0) {
            // A dropped event keeps its place but gets type 0, which matches no SDL event.
            EXPECT_EQ(event.type, 0u) << what;
            continue;
        }
        // A release stays a release, unlike in the game's queue, where the press alone makes a
        // full tap.
        EXPECT_EQ(event.type,
                  c.type == SDL_CONTROLLERBUTTONUP ? uint32_t(SDL_KEYUP) : uint32_t(SDL_KEYDOWN))
            << what;
        EXPECT_EQ(event.key.keysym.sym, c.key) << what;
        EXPECT_EQ(event.key.keysym.scancode, SDL_GetScancodeFromKey(c.key)) << what;
        EXPECT_EQ(event.key.timestamp, 4242u) << what;
    }
}

// In flight the demo's translation asks the flight too (demo set): taken drops the event, a
// scan code is typed as its key.
TEST_F(Joystick, TheDemoTypesTheFlightsAnswerOrDropsATakenButton) {
    Device pad = Pad();
    Fly();
    // The right d-pad answers a key for the press and TAKEN for the release, the left one gives
    // the same key for both, so the two edges can be told apart.
    fake::answer = [](int button, int pressed, int) {
        if (button == JOY_BUTTON_DPAD_RIGHT) return pressed ? 4 : JOY_BUTTON_TAKEN; // "3"
        if (button == JOY_BUTTON_DPAD_LEFT) return 46;                              // "c"
        return JOY_BUTTON_TAKEN;
    };
    auto translate = [&](int button, uint32_t type) {
        SDL_Event event = {};
        event.type = type;
        event.cbutton.which = pad.id;
        event.cbutton.button = Uint8(button);
        joy_translate_demo_event(&event, 1);
        return event;
    };
    EXPECT_EQ(translate(SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLERBUTTONDOWN).type, 0u);
    SDL_Event chosen = translate(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLERBUTTONDOWN);
    EXPECT_EQ(chosen.type, uint32_t(SDL_KEYDOWN));
    EXPECT_EQ(chosen.key.keysym.sym, SDLK_3);
    // The release is asked about on its own and dropped, even though the press before it was typed
    // as a key.
    EXPECT_EQ(translate(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLERBUTTONUP).type, 0u);
    SDL_Event close = translate(SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLERBUTTONUP);
    EXPECT_EQ(close.type, uint32_t(SDL_KEYUP));
    EXPECT_EQ(close.key.keysym.sym, SDLK_c);
    // The last field is 1 because the question comes from the demo's translation, and a middle 0
    // marks a release.
    EXPECT_EQ(fake::asked, "12/1/1;15/1/1;15/0/1;14/0/1;");
}

TEST_F(Joystick, TheDebugLogHasALinePerJoystickEvent) {
    bJoystickDebug = 1;
    // No device is attached: the ids 3, 4 and 5 are printed just as the events carry them. The hat
    // value 0x09 is up (1) plus left (8), button 40 lies past SDL's names and becomes unknown, and
    // a key event gives no line.
    const struct {
        uint32_t type;
        int which, control, value;
        const char* line;
    } cases[] = {
        {SDL_JOYAXISMOTION, 3, 1, -200, "SDL joystick 3 axis 1 = -200\n"},
        {SDL_JOYHATMOTION, 3, 0, SDL_HAT_LEFTUP, "SDL joystick 3 hat 0 = 0x09\n"},
        {SDL_JOYBUTTONDOWN, 4, 7, 1, "SDL joystick 4 button 7 down\n"},
        {SDL_JOYBUTTONUP, 4, 7, 0, "SDL joystick 4 button 7 up\n"},
        {SDL_CONTROLLERAXISMOTION, 5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 9000,
         "SDL controller 5 axis righttrigger (5) = 9000\n"},
        {SDL_CONTROLLERBUTTONDOWN, 5, SDL_CONTROLLER_BUTTON_START, 1,
         "SDL controller 5 button start (6) down\n"},
        {SDL_CONTROLLERBUTTONUP, 5, 40, 0, "SDL controller 5 button unknown (40) up\n"},
        {SDL_KEYDOWN, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SDL_Event event = {};
        event.type = c.type;
        switch (c.type) {
        case SDL_JOYAXISMOTION:
            event.jaxis.which = c.which, event.jaxis.axis = Uint8(c.control);
            event.jaxis.value = Sint16(c.value);
            break;
        case SDL_JOYHATMOTION:
            event.jhat.which = c.which, event.jhat.hat = Uint8(c.control);
            event.jhat.value = Uint8(c.value);
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // The state field stays 0 even for a press, so the word down or up in the line has to
            // come from the event's type.
            event.jbutton.which = c.which, event.jbutton.button = Uint8(c.control);
            break;
        case SDL_CONTROLLERAXISMOTION:
            event.caxis.which = c.which, event.caxis.axis = Uint8(c.control);
            event.caxis.value = Sint16(c.value);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            event.cbutton.which = c.which, event.cbutton.button = Uint8(c.control);
            break;
        default:
            break;
        }
        testing::internal::CaptureStdout();
        joy_log_event(&event);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    bJoystickDebug = 0;
    SDL_Event event = {};
    // This type gave a line above while the debug flag was on, so the empty output is due to the
    // flag.
    event.type = SDL_JOYBUTTONDOWN;
    testing::internal::CaptureStdout();
    joy_log_event(&event);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
