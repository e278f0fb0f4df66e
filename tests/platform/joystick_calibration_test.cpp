// The joystick calibration: raw positions to steps, j.cal read and written in the data folder,
// the button flags with their double press, the stick as the pointer, and the four-step
// dialogue with its failure and its cancelling, over a stick whose readings the test scripts.
#include "platform/joystick_calibration.h"

#include "platform/joystick.h"
#include "platform/paths.h"
#include "tests/platform/input_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the calibration against a scripted stick: tests fill g_readings, ReadScripted hands them
// out, and the box hooks record each prompt. LoadJoystickCalibration comes first in the tests,
// since it picks the active stick and its centre; after that ReadStickSteps turns raw positions
// into steps, or CalibrateJoystick works through scripted presses and writes j.cal in a temporary
// directory. The script and the box records are globals, so the fixture sets them anew for each
// test. The value here is the middle of the scripted range 0 to 65535, rounded down.
constexpr int32_t kCentre = 32767;
// 32757 / 9 is 3639.67, cut to 3639. Nine such steps end at 32767 + 32751 = 65518, so the far end
// of the range still reaches step 9.
constexpr int32_t kStep = 3639; // (32767 - 10) / 9

// j.cal as the dialogue writes it: the stick, the upper-left and lower-right corners, the centre.
std::string CalibrationFile(int stick, int ulx, int uly, int lrx, int lry, int cx, int cy) {
    std::string bytes;
    for (int v : {stick, ulx, uly, lrx, lry, cx, cy}) {
        // Low byte first: 60000 is 0xEA60 and is stored as 60 EA. Seven values make 14 bytes, so
        // the 12-byte case below is a file cut short.
        bytes += char(v & 0xFF);
        bytes += char((v >> 8) & 0xFF);
    }
    return bytes;
}

// Stick 0 as the test scripts it: each read takes the next reading, the last one stays.
struct Reading {
    // The defaults describe a stick at rest, in the centre with no button down.
    int32_t x = kCentre, y = kCentre, buttons = 0;
    std::function<void()> then; // run when the reading is taken
};
std::deque<Reading> g_readings;
bool g_present = true;

// Stands in for the stick driver, where 0 means success and 1 means no stick. ReadStickSteps
// reports the other way round, with 1 for success.
int ReadScripted(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t) {
    if (stick != 0 || !g_present || g_readings.empty()) return 1;
    // Copied because pop_front destroys the front element. The callback runs last, when the
    // outputs are filled and the queue has moved on.
    const Reading reading = g_readings.front();
    if (g_readings.size() > 1) g_readings.pop_front();
    *x = reading.x, *y = reading.y, *buttons = reading.buttons;
    if (reading.then) reading.then();
    return 0;
}

// Fails under the same conditions as a read, except that it does not need a reading in the script.
int RangeScripted(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
    if (stick != 0 || !g_present) return 1;
    *min_x = *min_y = 0;
    *max_x = *max_y = 65535;
    return 0;
}

const JoystickStickSource kScripted = {ReadScripted, RangeScripted};

std::vector<std::string> g_boxes;
// Goes up when a box opens and down when one closes, so 0 after a dialogue shows that no box was
// left on the screen.
int g_open_boxes = 0;
const CalibrationBoxHooks kRecordedBox = {[](const char* text) {
                                              g_boxes.push_back(text);
                                              ++g_open_boxes;
                                          },
                                          [] { --g_open_boxes; }};

// Adds the scripted stick, the recorded boxes and a private working directory to the input
// fixture. Tests start with one reading at rest, which stays in place until they change the
// script.
class Calibration : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // j.cal is looked up in the working directory, so the change has to come before the test
        // loads a calibration.
        cd_ = std::make_unique<ScopedChdir>(dir_.path());
        g_readings = {Reading{}};
        g_present = true;
        g_boxes.clear();
        g_open_boxes = 0;
        joycal_set_stick_source_for_test(&kScripted);
        joycal_set_box_hooks(&kRecordedBox);
    }
    void TearDown() override {
        joycal_set_stick_source_for_test(nullptr);
        joycal_set_box_hooks(nullptr); // no message box in this program
        g_readings.clear();
        // Ends the directory change here, ahead of dir_, which lives until the fixture object is
        // destroyed.
        cd_.reset();
        InputTest::TearDown();
    }

    // Adds two readings, button down and then up at the same place. Because the last reading
    // stays, a press without its release would look like a button held for good.
    static void Press(int32_t x, int32_t y) {
        g_readings.push_back({x, y, 1, nullptr});
        g_readings.push_back({x, y, 0, nullptr});
    }
    // Replaces the whole script with one reading and returns the x steps of stick 0.
    static int StepsAt(int32_t x, int32_t y = kCentre) {
        g_readings = {Reading{x, y, 0, nullptr}};
        EXPECT_EQ(ReadStickSteps(), 1);
        return aJoystickState[0].x;
    }
    std::string File() const { return dir_ / "j.cal"; }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(Calibration, WithoutAFileTheCentreIsTheMiddleOfTheRange) {
    LoadJoystickCalibration(9, 9, 1, 1);
    ASSERT_EQ(sActiveJoystick, 0);
    EXPECT_EQ(joystickCalibration.centre_x, kCentre);
    EXPECT_EQ(joystickCalibration.step_pos_x, kStep);
    // One step off the centre still counts as rest, while two steps give 2, so the value 1 is
    // skipped. At 65535 the distance is 32768, and 32768 / 3639 gives 9; at 0 it is -32767, which
    // gives -9.
    const struct {
        int32_t raw;
        int steps;
    } cases[] = {
        {kCentre + 3 * kStep, 3},
        {kCentre + kStep, 0},
        {kCentre + 2 * kStep, 2},
        {kCentre - 3 * kStep, -3},
        {kCentre - kStep - 5, 0},
        {65535, 9},
        {0, -9},
        {kCentre, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepsAt(c.raw), c.steps) << c.raw;
    // The buttons stay as read.
    g_readings = {Reading{kCentre, kCentre - 4 * kStep, 3, nullptr}};
    // The stick is four steps up, so y is -4 by the same sum as for x. Buttons 3 means both are
    // down, and the conversion must pass the bits through.
    ASSERT_EQ(ReadStickSteps(), 1);
    EXPECT_EQ(aJoystickState[0].y, -4);
    EXPECT_EQ(aJoystickState[0].buttons, 3);
}

TEST_F(Calibration, NoStickLeavesTheJoystickOffAndAStickGoingAwayIsNoticed) {
    g_present = false;
    LoadJoystickCalibration(9, 9, 1, 1);
    EXPECT_EQ(sActiveJoystick, -1);
    EXPECT_EQ(ReadStickSteps(), 0);

    g_present = true;
    LoadJoystickCalibration(9, 9, 1, 1);
    ASSERT_EQ(sActiveJoystick, 0);
    g_present = false;
    // Stale values are planted here, so the zeros checked below can only come from the failed read
    // clearing them.
    aJoystickState[0] = {3, 3, 1};
    EXPECT_EQ(ReadStickSteps(), 0);
    EXPECT_EQ(sActiveJoystick, -1);
    EXPECT_EQ(aJoystickState[0].x, 0);
    EXPECT_EQ(aJoystickState[0].buttons, 0);
}

// One j.cal and what loading it must give. The flag kept tells whether the file is still there
// afterwards.
struct FileCase {
    const char* name;
    std::string bytes;
    int16_t want_stick;
    int32_t want_centre_x;
    bool kept;
};

// A rejected file falls back to stick 0 and the middle of the range, as if there were none. The
// centre 65000 is 0xFDE8 and would read as -536 if the words were taken as signed.
const FileCase kFileCases[] = {
    {"a full file gives its centre", CalibrationFile(0, 100, 200, 60000, 61000, 40000, 20000), 0,
     40000, true},
    {"positions are unsigned", CalibrationFile(0, 0, 0, 65535, 65535, 65000, 100), 0, 65000, true},
    {"twelve bytes are deleted", CalibrationFile(0, 1, 2, 3, 4, 5, 6).substr(0, 12), 0, kCentre,
     false},
    {"stick 5 is no stick", CalibrationFile(5, 100, 200, 60000, 61000, 40000, 20000), 0, kCentre,
     false},
};

class CalibrationFiles : public Calibration, public testing::WithParamInterface<FileCase> {};

TEST_P(CalibrationFiles, AreUsedOrDeleted) {
    ASSERT_TRUE(WriteFile(File(), GetParam().bytes));
    LoadJoystickCalibration(9, 9, 1, 1);
    EXPECT_EQ(sActiveJoystick, GetParam().want_stick);
    EXPECT_EQ(joystickCalibration.centre_x, GetParam().want_centre_x);
    // The same step on both sides, from the centre alone.
    EXPECT_EQ(joystickCalibration.step_neg_x, joystickCalibration.step_pos_x);
    // Asks by the bare name, which leads to the test's file because SetUp changed into its
    // directory.
    EXPECT_EQ(DataPathExists("j.cal"), GetParam().kept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(JCal, CalibrationFiles, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "stick 5 is no stick" becomes "stick_5_is_no_stick". Two names that
                             // differ only in punctuation would collide.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Calibration, TheDialogueMeasuresWritesJCalAndTheNextSetUpUsesItsCentre) {
    LoadJoystickCalibration(9, 9, 1, 1);
    // Drops the resting reading from SetUp, so that the script starts with the first press. The
    // four presses answer the four prompts in order.
    g_readings.clear();
    Press(kCentre, kCentre);
    Press(1000, 2000);
    Press(64000, 60000);
    Press(30000, 31000);
    CalibrateJoystick();
    EXPECT_EQ((std::vector<std::string>{"Turn AUTO FIRE off if present, press a button",
                                        "Move stick to the UPPER LEFT, press a button",
                                        "Move stick to the LOWER RIGHT, press a button",
                                        "Center Joystick, press a button"}),
              g_boxes);
    EXPECT_EQ(g_open_boxes, 0);
    // The position of the first press is not stored, as that step only waits for a button. The
    // other three become the corners and the centre.
    EXPECT_EQ(ReadFile(File()), CalibrationFile(0, 1000, 2000, 64000, 60000, 30000, 31000));
    // Steps of their own size on each side: (30000 - 1000) / 9 below, (64000 - 30000) / 9 above.
    EXPECT_EQ(joystickCalibration.step_neg_x, 3222);
    EXPECT_EQ(joystickCalibration.step_pos_x, 3777);
    // One unit beyond two full steps on either side. The offsets differ, 7555 above and 6445
    // below, because each side now has its own step size.
    EXPECT_EQ(StepsAt(30000 + 2 * 3777 + 1), 2);
    EXPECT_EQ(StepsAt(30000 - 2 * 3222 - 1), -2);
    // The missing-stick value is now twice the new maximum x, 2 * (30000 + 9 * 3777): -1 is an
    // ordinary reading, that value on either axis is no stick.
    g_readings = {Reading{kCentre, -1, 0, nullptr}};
    EXPECT_EQ(ReadStickSteps(), 1);
    g_readings = {Reading{kCentre, 127986, 0, nullptr}};
    EXPECT_EQ(ReadStickSteps(), 0);

    LoadJoystickCalibration(9, 9, 1, 1);
    // The file holds positions and no step sizes, and the loader works from the centre alone. Both
    // sides therefore get 29990 / 9 = 3332 in place of the measured 3222 and 3777.
    EXPECT_EQ(joystickCalibration.centre_x, 30000);
    EXPECT_EQ(joystickCalibration.step_neg_x, (30000 - 10) / 9);
    EXPECT_EQ(joystickCalibration.step_pos_x, (30000 - 10) / 9);
}

TEST_F(Calibration, ACentreOutsideTheCornersFailsAndFallsBackToEightSteps) {
    ASSERT_TRUE(WriteFile(File(), CalibrationFile(0, 100, 200, 60000, 61000, 40000, 20000)));
    LoadJoystickCalibration(9, 9, 1, 1);
    g_readings.clear();
    Press(kCentre, kCentre);
    Press(1000, 2000);
    Press(64000, 60000);
    Press(500, 31000); // left of the upper-left corner
    // Answers the extra box that reports the failure. Without it the script would stay on a
    // released button and the dialogue would have nothing to end its wait.
    Press(kCentre, kCentre);
    CalibrateJoystick();
    ASSERT_EQ(g_boxes.size(), 5u);
    EXPECT_EQ(g_boxes[4], "FAILED! Center Joystick, press a button");
    EXPECT_EQ(g_open_boxes, 0);
    // A failed calibration removes j.cal, while the centre taken from it earlier is still used
    // below.
    EXPECT_EQ(DataPathExists("j.cal"), 0);
    // Set up again from the old file's centre, with 8 steps.
    EXPECT_EQ(joystickCalibration.centre_x, 40000);
    // 39990 / 8 gives 4998, where the first load with 9 steps gave 4443.
    EXPECT_EQ(joystickCalibration.step_pos_x, (40000 - 10) / 8);
    EXPECT_GT(joystickCalibration.step_neg_y, 0);
}

// One way to break off the dialogue: how many prompts are answered first, the event that cancels,
// and whether that event must still be in SDL's queue afterwards.
struct CancelCase {
    const char* name;
    int after_presses; // the cancel comes while this many steps were taken
    std::function<void(uint32_t window)> cancel;
    bool quit_left_queued;
};

const CancelCase kCancelCases[] = {
    {"Escape at the first step", 0,
     [](uint32_t window) {
         SDL_Event e = {};
         e.type = SDL_KEYDOWN;
         e.key.windowID = window;
         e.key.state = SDL_PRESSED;
         e.key.keysym.sym = SDLK_ESCAPE;
         e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
         SDL_PushEvent(&e);
     },
     false},
    {"Escape at the centre", 3,
     [](uint32_t window) {
         SDL_Event e = {};
         e.type = SDL_KEYDOWN;
         e.key.windowID = window;
         e.key.state = SDL_PRESSED;
         e.key.keysym.sym = SDLK_ESCAPE;
         e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
         SDL_PushEvent(&e);
     },
     false},
    {"a quit request", 2,
     [](uint32_t) {
         SDL_Event e = {};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
     },
     true},
};

class CalibrationCancel : public Calibration, public testing::WithParamInterface<CancelCase> {};

TEST_P(CalibrationCancel, LeavesTheCalibrationAndJCalAsTheyWere) {
    const std::string old_file = CalibrationFile(0, 100, 200, 60000, 61000, 40000, 20000);
    ASSERT_TRUE(WriteFile(File(), old_file));
    LoadJoystickCalibration(9, 9, 1, 1);
    // A copy of the whole structure, compared byte by byte after the cancel, so a change to any
    // field is noticed.
    const JoystickCalibration before = joystickCalibration;
    g_readings.clear();
    const int32_t corners[4][2] = {
        {kCentre, kCentre}, {1000, 2000}, {64000, 60000}, {30000, 31000}};
    for (int i = 0; i < GetParam().after_presses; ++i)
        Press(corners[i][0], corners[i][1]);
    // No button from here on; the cancel comes with the first idle reading.
    const uint32_t window = WindowId();
    // The event is pushed from inside a read, while the dialogue is already waiting at its prompt.
    // The lambda refers to locals of this test, which is sound because the reading is taken during
    // CalibrateJoystick below.
    g_readings.push_back({kCentre, kCentre, 0, [&] { GetParam().cancel(window); }});
    // The last reading stays in the script and would run its callback at every read. This plain
    // one after it makes the cancel event come only once.
    g_readings.push_back({kCentre, kCentre, 0, nullptr});
    CalibrateJoystick();

    // Each answered prompt leads to the next, so three presses have shown four boxes when the
    // cancel comes.
    EXPECT_EQ(g_boxes.size(), size_t(GetParam().after_presses + 1));
    EXPECT_EQ(g_open_boxes, 0);
    EXPECT_EQ(ReadFile(File()), old_file);
    EXPECT_EQ(std::memcmp(&before, &joystickCalibration, sizeof before), 0);
    EXPECT_EQ(sActiveJoystick, 0);
    EXPECT_EQ(cEscapePressed, 0);
    // A quit is left for the game's own pump, which ends the program.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT),
              GetParam().quit_left_queued ? 1 : 0);
    // Taken out again because a later pump would end the test program on it.
    SDL_FlushEvent(SDL_QUIT);
}

INSTANTIATE_TEST_SUITE_P(Dialogue, CalibrationCancel, testing::ValuesIn(kCancelCases),
                         [](const testing::TestParamInfo<CancelCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Calibration, AStickGoingAwayEndsTheDialogueWithJCalKept) {
    const std::string old_file = CalibrationFile(1, 100, 200, 60000, 61000, 40000, 20000);
    ASSERT_TRUE(WriteFile(File(), old_file));
    LoadJoystickCalibration(9, 9, 1, 1);
    ASSERT_EQ(sActiveJoystick, 1); // the file's stick, which the script does not answer for
    // The first read fails for stick 1, so the dialogue stops at its first prompt, closes that box
    // and turns the joystick off. Unlike a failed centre, this leaves the file alone.
    CalibrateJoystick();
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_open_boxes, 0);
    EXPECT_EQ(sActiveJoystick, -1);
    EXPECT_EQ(ReadFile(File()), old_file);
}

// ---- Buttons and the stick as the pointer ----

TEST_F(Calibration, ASecondPressWithinTheDoublePressTimeIsMarked) {
    LoadJoystickCalibration(9, 9, 1, 1);
    // Together with the scale below this gives a limit of 20 x 2 = 40 ticks from one press to the
    // next, and exactly 40 still counts.
    nDoublePressTicks = 20;
    sJoystickDoublePressScale = 2;
    const struct {
        int32_t tick, buttons;
        int16_t want_type, want_left, want_right; // 0: no event
    } steps[] = {
        {100, 1, 2, 0, 0}, {105, 0, 1, 0, 0}, {140, 1, 2, 0, 3}, // 40 ticks: within 20 x 2
        {150, 0, 1, 0, 0}, {191, 1, 2, 0, 0},                    // 51 ticks: too late
        {192, 3, 2, 1, 0}, {193, 3, 0, 0, 0},
    };
    // The rows depend on one another: each is judged against the buttons and press times left by
    // the rows before. At 193 the buttons are the same as at 192, so no event is due.
    for (const auto& s : steps) {
        nTimerTicks = s.tick;
        g_readings = {Reading{kCentre, kCentre, s.buttons, nullptr}};
        // Empties the queue so that the newest event can only come from this row's callback.
        FlushEvents();
        JoystickButtonCallback();
        const GameEvent* event = NewestQueuedEvent();
        if (s.want_type == 0) {
            EXPECT_EQ(event, nullptr) << s.tick;
            continue;
        }
        ASSERT_NE(event, nullptr) << s.tick;
        EXPECT_EQ(QueuedEventCount(), 1) << s.tick;
        EXPECT_EQ(event->type, s.want_type) << s.tick;
        EXPECT_EQ(event->left, s.want_left) << s.tick;
        EXPECT_EQ(event->right, s.want_right) << s.tick;
        EXPECT_EQ(mouseCursor.left, s.buttons & 1) << s.tick;
    }
    // The flight asks for the second button's double press.
    for (const auto& s : {std::pair{300, 0}, std::pair{302, 2}, std::pair{304, 0}}) {
        // The reading at 300 releases the buttons still held from 193, so that 302 counts as a new
        // press. It comes 110 ticks after the second button's press at 192 and is no double; the
        // press at 310 comes only 8 ticks after it and is one.
        nTimerTicks = s.first;
        g_readings = {Reading{kCentre, kCentre, s.second, nullptr}};
        ReadJoystickButtons(0);
        EXPECT_EQ(JoystickDoublePressed(0), 0);
    }
    nTimerTicks = 310;
    g_readings = {Reading{kCentre, kCentre, 2, nullptr}};
    ReadJoystickButtons(0);
    EXPECT_EQ(JoystickDoublePressed(0), 1);
    // The button is still down in this read, so the mark lasts for one read only and has to be
    // asked for before the next.
    ReadJoystickButtons(0);
    EXPECT_EQ(JoystickDoublePressed(0), 0); // cleared by the next read
}

TEST_F(Calibration, TheStickMovesThePointerEighteenPixelsACallAndStopsAtTheEdge) {
    LoadJoystickCalibration(9, 9, 1, 1);
    // Full deflection is 9 steps, and 9 x 2 = 18 pixels a call. The pointer goes from 280 to 298
    // and 316; the third call would reach 334 and is held at 319, the last column.
    sJoystickCursorSpeed = 2;
    mouseCursor.x = 280;
    mouseCursor.y = 100;
    g_readings = {Reading{65535, kCentre, 0, nullptr}};
    JoystickMouseCallback();
    EXPECT_EQ(mouseCursor.x, 298);
    EXPECT_EQ(mouseCursor.y, 100);
    JoystickMouseCallback();
    JoystickMouseCallback();
    EXPECT_EQ(mouseCursor.x, 319);
    EXPECT_EQ(joystickCursor.x, 319);
    // At rest nothing moves and the queue keeps its events.
    g_readings = {Reading{kCentre, kCentre, 0, nullptr}};
    PostPointerEvent(2, 0, 0);
    JoystickMouseCallback();
    EXPECT_EQ(mouseCursor.x, 319);
    // A count of 1 shows that a call at rest neither drops the waiting event nor adds one of its
    // own.
    EXPECT_EQ(QueuedEventCount(), 1);
}

} // namespace
