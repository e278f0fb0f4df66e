// The scripted input driver: its parser, and scripts run into the game's event queue.
#include "platform/autoscript.h"

#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/win32.h"
#include "tests/platform/input_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// SetUp and TearDown both unset these, so a value left by the shell or by an earlier test can't
// start a driver the test did not ask for.
const char* const kVariables[] = {"SR1_PRISM_AUTOSCRIPT", "SR1_PRISM_AUTOKEY_MS",
                                  "SR1_PRISM_AUTOKEY_KEY", "SR1_PRISM_VIRTUAL_PAD",
                                  "SR1_PRISM_VIRTUAL_HOTAS"};

// Events go one way through the fixture: PumpUntil lets the driver run, Drain moves what it queued
// into seen_, and ReadUntil searches seen_ from cursor_ on. As cursor_ moves only forward, two
// ReadUntil calls in a row also prove the order of the two events.
class Autoscript : public InputTest {
  protected:
    void SetUp() override {
        for (const char* name : kVariables)
            unsetenv(name);
        InputTest::SetUp();
    }
    void TearDown() override {
        // The driver is stopped before InputTest::TearDown, while the window and queue it was
        // started on are still up.
        autoscript_stop();
        for (const char* name : kVariables)
            unsetenv(name);
        InputTest::TearDown();
    }

    // Starts the driver with the variables given, capturing what it logs until Log().
    void Start(const std::vector<std::pair<const char*, std::string>>& variables) {
        // A value already set is replaced, but a variable from an earlier Start in the same test
        // that is not named again keeps its value until TearDown.
        for (const auto& [name, value] : variables)
            setenv(name, value.c_str(), 1);
        // GoogleTest allows one stderr capture at a time and aborts on a second, so Log() must
        // come between two calls of Start. The capture begins before autoscript_start so that the
        // lines logged while starting are in it.
        testing::internal::CaptureStderr();
        capturing_ = true;
        autoscript_start(WindowId());
    }
    // The first call ends the capture and keeps the text; later calls return that same text until
    // the next Start. Lines logged after the first call are not in it.
    std::string Log() {
        if (!capturing_) return log_;
        capturing_ = false;
        log_ = testing::internal::GetCapturedStderr();
        return log_;
    }

    // Reads everything queued into seen_.
    void Drain() {
        // A read of type 0 means the queue is empty, so it ends the loop and is not stored.
        for (Read r = Next(); r.type != 0; r = Next())
            seen_.push_back(r);
    }
    // Pumps until the next event of `type` after the last one matched (a key-down: of `code`,
    // unless it is -1) has been read; matched() is then that event.
    bool ReadUntil(int type, int code = -1, uint32_t timeout_ms = 3000) {
        // The condition runs again on each pump: it takes in the new events, then goes on from
        // where the last search stopped. Events that don't match are passed for good, so a test
        // must ask for events in the order it expects them. On a timeout cursor_ stands at the end
        // of seen_ and matched_ keeps its old value.
        return PumpUntil(
            [&] {
                Drain();
                for (; cursor_ < seen_.size(); ++cursor_) {
                    const Read& r = seen_[cursor_];
                    if (r.type == type && (code < 0 || r.record.data == code)) {
                        // The index is kept and cursor_ steps past it, so asking again for the
                        // same key needs a second press.
                        matched_ = cursor_++;
                        return true;
                    }
                }
                return false;
            },
            timeout_ms);
    }
    bool ReadUntilKey(int type, int xt) {
        // A key-down is searched for in seen_ and moves cursor_. The release below leaves cursor_
        // alone, so events drained during that wait can still be found by a later ReadUntil.
        if (type == GAME_EVENT_KEY_DOWN) return ReadUntil(type, xt);
        // A key-up's record carries no code: the key table tells which key went up.
        return PumpUntil([&] {
            Drain();
            return acKeyDown[xt] == 0;
        });
    }
    // The reference points into seen_, which may move when Drain adds to it. Copy the event if it
    // is needed after another read.
    const Read& matched() const { return seen_[matched_]; }
    // Both indices go back to 0 together with the vector, or they would point past its end. Events
    // still in the game's queue are not touched.
    void ClearSeen() {
        seen_.clear();
        cursor_ = matched_ = 0;
    }

    std::vector<Read> seen_;
    // cursor_ is the first event not yet searched, matched_ the one the last successful ReadUntil
    // found.
    size_t cursor_ = 0, matched_ = 0;
    bool capturing_ = false;
    std::string log_;
};

// One script text and what the parser must make of it: the number of steps, the first step field
// by field, and the log.
struct ParseCase {
    const char* text;
    int count;
    AutoscriptStep first; // compared when count > 0
    const char* log;      // a line the parse must log, or "" for none at all
};

TEST_F(Autoscript, StepsReadAsDelayWordArgumentAndNumber) {
    // Expected steps list delay, kind, key code, two values, device and text. "0 jbutton 1.5"
    // gives {0, 'B', 0, 5, 150, 1}: the number before the dot is the device, the one after it the
    // button, and 150 is the hold time when none is written. A pad button may leave its time out
    // too, but an axis without a position is refused, and so is a joystick control without a dot.
    const ParseCase cases[] = {
        {"0 key Return;1000 click 160,100", 2, {0, 'k', SDLK_RETURN, 0, 0, 0}, ""},
        {"5 key2 a", 1, {5, 'K', SDLK_a, 0, 0, 0}, ""},
        // Names with spaces are written with underscores.
        {"0 key Left_Ctrl", 1, {0, 'k', SDLK_LCTRL, 0, 0, 0}, ""},
        {"0 key Keypad_8", 1, {0, 'k', SDLK_KP_8, 0, 0, 0}, ""},
        {"100 key No_Such_Key", 0, {}, "autoscript: can't read \"100 key No_Such_Key\"\n"},
        {"\r\n10 move 3,4\n;;", 1, {10, 'm', 0, 3, 4, 0}, ""},
        {"0 pad a", 1, {0, 'p', 0, SDL_CONTROLLER_BUTTON_A, 150, 0}, ""},
        {"0 pad start 300", 1, {0, 'p', 0, SDL_CONTROLLER_BUTTON_START, 300, 0}, ""},
        {"7 axis lefty -1234", 1, {7, 'a', 0, SDL_CONTROLLER_AXIS_LEFTY, -1234, 0}, ""},
        {"0 jbutton 1.5", 1, {0, 'B', 0, 5, 150, 1}, ""},
        {"0 jaxis 0.2 -500", 1, {0, 'J', 0, 2, -500, 0}, ""},
        {"0 jhat 2.0", 1, {0, 'H', 0, 0, 0, 2}, ""},
        {"3 text abCD", 1, {3, 't', 0, 0, 0, 0, "abCD"}, ""},
        {"0 wait input", 1, {0, 'w', 0, 0, 0, 0}, ""},
        {"0 wait 500", 0, {}, "autoscript: can't read \"0 wait 500\"\n"},
        {"3 text ABCDEFGHIJKLMNOP", 0, {}, "autoscript: can't read \"3 text ABCDEFGHIJKLMNOP\"\n"},
        // Lines of fewer than three fields go silently.
        {"100 key;x key a;  ;100", 0, {}, ""},
        {"100 fly x", 0, {}, "autoscript: can't read \"100 fly x\"\n"},
        {"100 Key a", 0, {}, "autoscript: can't read \"100 Key a\"\n"},
        {"100 key NoSuchKey", 0, {}, "autoscript: can't read \"100 key NoSuchKey\"\n"},
        {"100 click 5", 0, {}, "autoscript: can't read \"100 click 5\"\n"},
        {"100 axis lefty", 0, {}, "autoscript: can't read \"100 axis lefty\"\n"},
        {"100 pad nosuchbutton", 0, {}, "autoscript: can't read \"100 pad nosuchbutton\"\n"},
        {"100 jaxis 1 5", 0, {}, "autoscript: can't read \"100 jaxis 1 5\"\n"},
        // An unreadable line does not stop the rest.
        {"1 fly x;2 key b", 1, {2, 'k', SDLK_b, 0, 0, 0}, "autoscript: can't read \"1 fly x\"\n"},
    };
    // The texts share the parser's one step table, and step 0 is compared after each parse, so
    // each parse must fill the table from its start again.
    for (const ParseCase& c : cases) {
        testing::internal::CaptureStderr();
        int count = autoscript_parse(c.text);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count, c.count) << c.text;
        // A given log line only has to occur somewhere in the output, but "" demands that the
        // parse print nothing.
        if (*c.log)
            EXPECT_NE(log.find(c.log), std::string::npos) << c.text << ": " << log;
        else
            EXPECT_EQ(log, "") << c.text;
        // Without a step from this text, entry 0 of the table says nothing about it, and the case
        // has no step to compare with.
        if (count == 0 || c.count == 0) continue;
        const AutoscriptStep& got = autoscript_steps()[0];
        EXPECT_EQ(got.delay_ms, c.first.delay_ms) << c.text;
        EXPECT_EQ(got.kind, c.first.kind) << c.text;
        EXPECT_EQ(got.keycode, c.first.keycode) << c.text;
        EXPECT_EQ(got.value1, c.first.value1) << c.text;
        EXPECT_EQ(got.value2, c.first.value2) << c.text;
        EXPECT_EQ(got.device, c.first.device) << c.text;
        EXPECT_STREQ(got.text, c.first.text) << c.text;
    }
}

TEST_F(Autoscript, AScriptOfMoreThan256StepsKeepsTheFirst256AndSaysSo) {
    std::string text;
    // Each step's delay is its own index, which later shows which steps were kept.
    for (int i = 0; i < 300; ++i)
        text += std::to_string(i) + " key a;";
    testing::internal::CaptureStderr();
    EXPECT_EQ(autoscript_parse(text.c_str()), AUTOSCRIPT_MAX_STEPS);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("more than 256 steps; the rest was dropped"), std::string::npos) << log;
    // Entry 255 with a delay of 255 is the 256th step written, so the beginning of the script was
    // kept and steps 256 to 299 were dropped.
    EXPECT_EQ(autoscript_steps()[255].delay_ms, 255u);

    testing::internal::CaptureStderr();
    // Cutting the text just before "256 key" leaves steps 0 to 255, exactly the maximum. A full
    // table alone must not log the warning.
    text.resize(text.find("256 key"));
    EXPECT_EQ(autoscript_parse(text.c_str()), AUTOSCRIPT_MAX_STEPS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Autoscript, AScriptPressesKeysAndClicksInOrderAndOnTime) {
    Start({{"SR1_PRISM_AUTOSCRIPT", "0 key Return;200 click 160,100"}});
    // The clock is read after Start has returned, a little later than the driver's own start.
    uint32_t start = SDL_GetTicks();
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 28));
    // The key-down has been seen by now, so a 0 in the key table means the key was let go, not
    // that it was never pressed.
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_UP, 28));
    ASSERT_TRUE(ReadUntil(GAME_EVENT_BUTTON_DOWN));
    // The click is due 200 ms into the script. The 5 ms less allow for the time between the
    // driver's start and the reading of the clock.
    EXPECT_GE(SDL_GetTicks() - start, 195u);
    // This is a copy, since the next ReadUntil may move the events that matched() refers to.
    const Read down = matched();
    ASSERT_TRUE(ReadUntil(GAME_EVENT_BUTTON_UP));
    EXPECT_EQ(down.type, GAME_EVENT_BUTTON_DOWN);
    EXPECT_EQ(down.record.x, 160); // the middle of the scaled game pixel maps back onto it
    EXPECT_EQ(down.record.y, 100);
    EXPECT_EQ(down.record.data, 1);
    std::string log = Log();
    EXPECT_NE(log.find("autoscript: 2 steps\n"), std::string::npos) << log;
    // Steps are numbered from 1 in the log, with the letter of their kind in brackets.
    EXPECT_NE(log.find("autoscript: step 1 (k)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("autoscript: step 2 (c)\n"), std::string::npos) << log;
    EXPECT_FALSE(autoscript_is_running());
}

// A wait for input holds the script until a whole line comes on standard input, or until the
// input ends, which frees every wait after it too.
TEST_F(Autoscript, AWaitForInputHoldsTheScriptUntilALineOrTheEndOfInput) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The real standard input is kept under a second descriptor so that it can be put back at the
    // end.
    const int saved_input = dup(0);
    ASSERT_GE(saved_input, 0);
    // Descriptor 0 now reads from the pipe, so the test decides when a line arrives. The spare
    // read end is closed, as 0 stands in for it.
    ASSERT_EQ(dup2(pipe_ends[0], 0), 0);
    close(pipe_ends[0]);
    Start({{"SR1_PRISM_AUTOSCRIPT",
            "0 key a;0 wait input;0 key b;0 wait input;0 key c;0 wait input;0 key d"}});
    // Presses that must come get 3000 ms, those that must not come 300 ms, since a wait for
    // something absent lasts its whole time.
    auto pressed = [&](int xt, uint32_t within_ms) {
        return ReadUntil(GAME_EVENT_KEY_DOWN, xt, within_ms);
    };
    EXPECT_TRUE(pressed(30, 3000)); // a
    // Half a line is not a line.
    ASSERT_EQ(write(pipe_ends[1], "g", 1), 1);
    EXPECT_FALSE(pressed(48, 300)); // b
    EXPECT_TRUE(autoscript_is_running()) << "a held script is still running";
    // Together with the "g" already sent this makes the line "go", so the driver must have kept
    // the first half.
    ASSERT_EQ(write(pipe_ends[1], "o\n", 2), 2);
    EXPECT_TRUE(pressed(48, 3000));
    // One line frees one wait: b was let through, and c is still held by the second wait.
    EXPECT_FALSE(pressed(46, 300)); // c
    // This is the pipe's only write end, so closing it makes the driver's next read meet the end
    // of input. Both c and d must then come, though a wait stands before each.
    close(pipe_ends[1]);
    EXPECT_TRUE(pressed(46, 3000));
    EXPECT_TRUE(pressed(32, 3000)); // d
    dup2(saved_input, 0);
    close(saved_input);
    const std::string log = Log();
    EXPECT_NE(log.find("autoscript: step 2 (w)\n"), std::string::npos) << log;
    // Step 7 is the last key, so all three waits were passed.
    EXPECT_NE(log.find("autoscript: step 7 (k)\n"), std::string::npos) << log;
}

// Wherever the frame lies in the window and whatever its scale, a scripted click reads back as
// the pixel the script named.
TEST_F(Autoscript, ClicksLandOnTheirGamePixelAtEveryScale) {
    // Among these are sizes that give no whole scale. At 333x250 a game column is hardly more than
    // one window pixel wide, so an error of one pixel in either direction of the mapping would
    // show.
    const struct {
        int width, height;
    } sizes[] = {{640, 480}, {960, 600}, {1000, 751}, {333, 250}, {1280, 960}};
    // The first and third points are opposite corners of the picture, where a rounding error would
    // leave the frame.
    const struct { int x, y; } points[] = {{0, 0}, {160, 100}, {319, 199}, {37, 151}, {1, 198}};
    for (const auto& size : sizes) {
        SDL_SetWindowSize(window_, size.width, size.height);
        std::string script;
        for (const auto& p : points)
            script += "0 click " + std::to_string(p.x) + "," + std::to_string(p.y) + ";";
        Start({{"SR1_PRISM_AUTOSCRIPT", script}});
        // Clicks read at the previous size are dropped, so the first match below belongs to this
        // script.
        ClearSeen();
        for (const auto& p : points) {
            ASSERT_TRUE(ReadUntil(GAME_EVENT_BUTTON_DOWN)) << size.width;
            EXPECT_EQ(matched().record.x, p.x) << size.width << "x" << size.height;
            EXPECT_EQ(matched().record.y, p.y) << size.width << "x" << size.height;
        }
        autoscript_stop();
        // Ending the capture here lets the next round's Start begin its own.
        Log();
    }
}

TEST_F(Autoscript, ScriptedKeysReachTheAsyncKeyState) {
    Start({{"SR1_PRISM_AUTOSCRIPT", "0 key Up;0 key Home"}});
    // Home is the second key of the script, so once its press is read Up is down too, and both can
    // be checked together.
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 71));
    EXPECT_EQ(win32_get_async_key_state(38), WIN32_KEY_HELD);
    EXPECT_EQ(win32_get_async_key_state(36), WIN32_KEY_HELD);
    // With both keys held the keypad read gives 71, the code of Home, and not the 72 of Up.
    EXPECT_EQ(ReadKeypadKeys(), 71);
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_UP, 72));
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_UP, 71));
    EXPECT_EQ(win32_get_async_key_state(38), 0);
    EXPECT_EQ(ReadKeypadKeys(), 0);
    Log();
}

TEST_F(Autoscript, DeviceStepsWithoutTheirDevicesAreReportedAndTheScriptGoesOn) {
    Start({{"SR1_PRISM_AUTOSCRIPT", "0 pad a;0 jbutton 0.1;0 key b"}});
    // The key comes after both device steps, so its arrival shows that neither of them stopped the
    // script.
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 48));
    std::string log = Log();
    EXPECT_NE(log.find("autoscript: pad step without SR1_PRISM_VIRTUAL_PAD\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("autoscript: joystick step without SR1_PRISM_VIRTUAL_HOTAS\n"),
              std::string::npos)
        << log;
}

// Gives the device index of the first joystick with this name, or -1. SDL renumbers these indices
// when devices come or go, so use the result at once. SDL may have no name for a device, hence the
// null check before the string is built.
int FindDevice(const char* name) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickNameForIndex(i) && std::string(SDL_JoystickNameForIndex(i)) == name)
            return i;
    return -1;
}

TEST_F(Autoscript, TheVirtualPadIsAGameControllerDrivenByPadSteps) {
    // The button is held for 2000 ms so that it is still down when the state is read after the
    // key.
    Start({{"SR1_PRISM_VIRTUAL_PAD", "1"},
           {"SR1_PRISM_AUTOSCRIPT", "0 axis leftx 20000;0 pad a 2000;0 key c"}});
    int index = FindDevice("SR1 Prism virtual pad");
    ASSERT_GE(index, 0);
    ASSERT_TRUE(SDL_IsGameController(index));
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 46));
    // SDL refreshes a controller's state as events are pumped, so the values are polled, not read
    // once.
    ASSERT_TRUE(PumpUntil([&] {
        return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) == 1 &&
               SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) == 20000;
    }));
    // SDL maps a trigger's whole raw range onto 0 to 32767, so a raw axis left at its centre would
    // read as half pulled. Zero here means that the driver rests the triggers at the low end.
    EXPECT_EQ(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0);
    EXPECT_EQ(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0);
    SDL_GameControllerClose(pad);
    std::string log = Log();
    EXPECT_NE(log.find("autoscript: virtual pad attached (controller: yes)\n"), std::string::npos)
        << log;
}

TEST_F(Autoscript, TheVirtualHotasDevicesTakeTheirSteps) {
    Start({{"SR1_PRISM_VIRTUAL_HOTAS", ""},
           {"SR1_PRISM_AUTOSCRIPT", "0 jaxis 1.2 -1000;0 jhat 0.0 4;0 jbutton 0.3 100;0 key d"}});
    // The order matches the device numbers in the script: 1.2 is axis 2 of the throttle, 0.0 is
    // hat 0 of the flight stick and 0.3 is its button 3. The 4 given to the hat is SDL_HAT_DOWN.
    const struct {
        const char* name;
        SDL_JoystickType type;
        uint16_t product;
        int axes, buttons, hats;
    } devices[] = {
        {"SR1 Prism virtual flight stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 0x7C10, 4, 12, 1},
        {"SR1 Prism virtual throttle", SDL_JOYSTICK_TYPE_THROTTLE, 0x7C11, 3, 8, 0},
        {"SR1 Prism virtual rudder pedals", SDL_JOYSTICK_TYPE_UNKNOWN, 0x7C12, 3, 0, 0},
    };
    SDL_Joystick* opened[3] = {};
    for (int i = 0; i < 3; ++i) {
        int index = FindDevice(devices[i].name);
        ASSERT_GE(index, 0) << devices[i].name;
        EXPECT_EQ(SDL_JoystickGetDeviceType(index), devices[i].type);
        EXPECT_EQ(SDL_JoystickGetDeviceVendor(index), 0x1209);
        EXPECT_EQ(SDL_JoystickGetDeviceProduct(index), devices[i].product);
        opened[i] = SDL_JoystickOpen(index);
        ASSERT_NE(opened[i], nullptr);
        EXPECT_EQ(SDL_JoystickNumAxes(opened[i]), devices[i].axes);
        EXPECT_EQ(SDL_JoystickNumButtons(opened[i]), devices[i].buttons);
        EXPECT_EQ(SDL_JoystickNumHats(opened[i]), devices[i].hats);
    }
    // The key is the last step, so by now the axis, hat and button steps before it have been
    // carried out.
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 32));
    EXPECT_TRUE(PumpUntil([&] {
        return SDL_JoystickGetAxis(opened[1], 2) == -1000 &&
               SDL_JoystickGetHat(opened[0], 0) == SDL_HAT_DOWN;
    }));
    // The button is held for its 100 ms, then let go.
    EXPECT_TRUE(PumpUntil([&] { return SDL_JoystickGetButton(opened[0], 3) == 0; }));
    for (SDL_Joystick* joystick : opened)
        SDL_JoystickClose(joystick);
    std::string log = Log();
    for (const auto& device : devices)
        EXPECT_NE(log.find(std::string("autoscript: ") + device.name + " attached\n"),
                  std::string::npos)
            << log;
}

TEST_F(Autoscript, TheAutomaticKeyRunsOnlyWithoutAScript) {
    Start({{"SR1_PRISM_AUTOKEY_MS", "30"}, {"SR1_PRISM_AUTOKEY_KEY", "Tab"}});
    EXPECT_TRUE(autoscript_is_running());
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 15));
    // The second press shows that the key repeats, as one press could also come from a single
    // step.
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 15));
    autoscript_stop();
    Log();

    // A script that has steps keeps the automatic key off; one without steps does not.
    Start({{"SR1_PRISM_AUTOKEY_MS", "30"},
           {"SR1_PRISM_AUTOKEY_KEY", "NoSuchKey"},
           {"SR1_PRISM_AUTOSCRIPT", "100 key a"}});
    ClearSeen();
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_UP, 30));
    for (const Read& read : seen_)
        EXPECT_NE(read.record.data, 57);
    autoscript_stop();
    Log();

    // The one line of this script can't be read, so the script has no steps and the automatic key
    // runs after all.
    Start({{"SR1_PRISM_AUTOKEY_MS", "30"},
           {"SR1_PRISM_AUTOKEY_KEY", "NoSuchKey"},
           {"SR1_PRISM_AUTOSCRIPT", "100 fly away"}});
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 57)); // Space stands in for an unknown name
    Log();
}

TEST_F(Autoscript, ScriptsLoadFromAFileNamedAfterAnAt) {
    TempDir dir;
    // The file ends in CR LF, and neither byte may become part of the key's name.
    ASSERT_TRUE(WriteFile(dir / "script.txt", "0 key e\r\n"));
    Start({{"SR1_PRISM_AUTOSCRIPT", "@" + (dir / "script.txt")}});
    ASSERT_TRUE(ReadUntilKey(GAME_EVENT_KEY_DOWN, 18));
    autoscript_stop();
    Log();

    testing::internal::CaptureStderr();
    // A missing file counts as a script of no steps. The log is compared whole, so nothing but
    // this one message may be printed.
    EXPECT_EQ(autoscript_load(("@" + (dir / "absent.txt")).c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "autoscript: can't open " + (dir / "absent.txt") + "\n");
    EXPECT_FALSE(autoscript_is_running());
}

} // namespace
