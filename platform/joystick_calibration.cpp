/*
 * Turns raw joystick readings into signed steps, button changes and mouse events, and runs the
 * dialogue that measures a stick's corners and centre. Loading picks the stick and derives its
 * centre and step sizes from the saved file or, without a usable one, from the reported axis
 * range. The two callbacks then read the stick through that calibration, update the per-slot
 * button flags, post pointer events and move the cursor. A stick that cannot be read sets
 * sActiveJoystick to -1, and the callbacks do nothing while no slot is active. The dialogue blocks
 * its caller and replaces the calibration only when the measured centre lies strictly between the
 * corners.
 */
#include "platform/joystick_calibration.h"

#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/paths.h"
#include "platform/win32.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Multiplies nDoublePressTicks to give the double-press window.
int16_t sJoystickDoublePressScale = 1;
// At 0 only two presses within the same timer tick count as a double press.
int32_t nDoublePressTicks = 0;
// Pixels the cursor moves for each stick step on each run of the mouse callback; at 2, three steps
// move it 6 pixels.
int16_t sJoystickCursorSpeed = 2;
JoystickCalibration joystickCalibration = {};
JoystickButtonFlags aJoystickButtonFlags[2] = {};

namespace {

CalibrationBoxHooks s_box = {};
JoystickStickSource s_source = {};

// Nonzero means the stick could not be read. A test source replaces the joystick service only for
// the functions it fills in.
int ServiceRead(int32_t* x, int32_t* y, int32_t* buttons, int stick, int32_t fallback) {
    return s_source.read ? s_source.read(x, y, buttons, stick, fallback)
                         : JoystickPosition(x, y, buttons, stick, fallback);
}

int ServiceRange(int stick, int32_t* min_x, int32_t* max_x, int32_t* min_y, int32_t* max_y) {
    return s_source.range ? s_source.range(stick, min_x, max_x, min_y, max_y)
                          : JoystickRange(stick, min_x, max_x, min_y, max_y);
}
// Shared by both callbacks, so neither can start while the other is still posting events or moving
// the cursor.
bool s_callback_running = false;

constexpr uint32_t kWaitSliceMs = 10;
// The file holds 14 bytes; anything much larger is not a calibration.
constexpr size_t kCalibrationFileLimitBytes = 4096;

// Also the bounds check for every index made from sActiveJoystick.
bool ActiveSlot() {
    return sActiveJoystick >= 0 && sActiveJoystick < JOYSTICK_SLOT_COUNT;
}

// Both sticks through the joystick service; a stick that cannot be read gives the fallback in
// all three of its values.
void ReadPair(int32_t out[6], int32_t fallback) {
    for (int stick = 0; stick < 2; ++stick)
        if (ServiceRead(&out[3 * stick], &out[3 * stick + 1], &out[3 * stick + 2], stick, fallback))
            out[3 * stick] = out[3 * stick + 1] = out[3 * stick + 2] = fallback;
}

// One stick into the record; 0 (and no active stick) when it cannot be read.
int ReadStick(JoystickState* record, int stick, int32_t fallback) {
    // Reads into locals and then overwrites all three on failure, so the record never holds a
    // half-filled reading.
    int32_t x = fallback, y = fallback, buttons = fallback;
    const int missing = ServiceRead(&x, &y, &buttons, stick, fallback);
    if (missing) x = y = buttons = fallback;
    record->x = x;
    record->y = y;
    record->buttons = buttons;
    if (missing) {
        sActiveJoystick = -1;
        return 0;
    }
    return 1;
}

// Whole steps from the centre, with its own step size on each side; the division drops the
// remainder. Steps up to and including the threshold become 0, and larger ones are not reduced by
// it. With centre 32767, step 4094 and threshold 1, position 40000 is 1 step and gives 0, while
// 41000 is 2 steps and gives 2. Step sizes must not be 0 once a position can differ from the
// centre.
int StepsOnAxis(int32_t position, int32_t centre, int32_t neg, int32_t pos, int32_t threshold) {
    if (position < centre) {
        const int32_t t = (centre - position) / neg;
        return t > threshold ? -t : 0;
    }
    if (position > centre) {
        const int32_t t = (position - centre) / pos;
        return t > threshold ? t : 0;
    }
    return 0;
}

void RemoveCalibrationFile() {
    std::remove(ResolveDataPath(JOYSTICK_CALIBRATION_FILE).c_str());
}

void ShowBox(const char* text) {
    if (s_box.show)
        s_box.show(text);
    else
        LogPrintf("%s\n", text);
}

void CloseBox() {
    if (s_box.close) s_box.close();
}

enum class Wait { Done, Cancelled, StickGone };

// A quit request is left for the game's own pump, which ends the program after the dialogue.
bool QuitPending() {
    // The pump brings waiting system events into SDL's queue, and the peek looks for a quit
    // without removing it.
    if (clock_quit_requested()) return true;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

// Waits, answering the window, until the stick's buttons are down (any) or up (all); the last
// raw reading is left in `record`.
Wait WaitForButtons(bool down, JoystickState* record) {
    for (;;) {
        // Asked before PumpEvents, while a quit is still in the queue to be seen.
        if (QuitPending()) return Wait::Cancelled;
        PumpEvents();
        if (cEscapePressed) {
            // Clears the key so that the same Escape is not seen again by a later wait.
            cEscapePressed = 0;
            return Wait::Cancelled;
        }
        const int stick = sActiveJoystick;
        // A failed read ends the wait here, before the buttons are looked at; otherwise the
        // fallback 32767 would pass for a held button.
        if (stick < 0 || !ReadStick(record, stick, 32767)) return Wait::StickGone;
        if (down ? record->buttons != 0 : record->buttons == 0) return Wait::Done;
        clock_sleep_until(clock_now_ms() + kWaitSliceMs);
    }
}

// One step of the dialogue: the text until a button goes down, the stick read raw, then until
// every button is up again.
Wait CalibrationStep(const char* text, int32_t* x, int32_t* y) {
    ShowBox(text);
    JoystickState record = {};
    Wait result = WaitForButtons(true, &record);
    if (result == Wait::Done) {
        // The position belongs to the reading that first showed a button down. The release is read
        // into a separate record, so a stick moving as the button is let go does not change the
        // measurement.
        if (x) *x = record.x;
        if (y) *y = record.y;
        JoystickState release = {};
        result = WaitForButtons(false, &release);
    }
    CloseBox();
    return result;
}

// 1 when every value went to the file; a file that cannot be made is logged and left alone.
void WriteCalibrationFile(int stick, const int32_t values[6]) {
    const std::string path = ResolveDataPath(JOYSTICK_CALIBRATION_FILE);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LogPrintf("%s: cannot create: %s\n", JOYSTICK_CALIBRATION_FILE, std::strerror(errno));
        return;
    }
    uint8_t bytes[JOYSTICK_CALIBRATION_BYTES];
    // Seven little-endian words: the stick number, the upper left corner, the lower right corner
    // and the centre, which puts the centre at bytes 10 and 12.
    write_le16(bytes, uint16_t(stick));
    for (int i = 0; i < 6; ++i)
        write_le16(bytes + 2 + 2 * i, uint16_t(values[i]));
    size_t done = 0;
    bool ok = true;
    while (done < sizeof bytes) {
        const ssize_t n = write(fd, bytes + done, sizeof bytes - done);
        // An interrupted write is tried again, and a short one continues from the bytes already
        // done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // A failed close counts as a failed write, since an error can surface only then. The
    // incomplete file is removed so that a later load does not find it.
    if (close(fd) != 0) ok = false;
    if (!ok) {
        LogPrintf("%s: cannot write: %s\n", JOYSTICK_CALIBRATION_FILE, std::strerror(errno));
        std::remove(path.c_str());
    }
}

void PostStickButton(int button, const JoystickButtonFlags& flags) {
    const int pressed = (flags.buttons >> button) & 1;
    // Event type 2 is a press and 1 a release. The last argument is 3 for a double press; a
    // release passes 0, because double_press is set only on presses.
    PostPointerEvent(pressed ? 2 : 1, button, flags.double_press[button] ? 3 : 0);
}

} // namespace

void joycal_set_stick_source_for_test(const JoystickStickSource* source) {
    s_source = source ? *source : JoystickStickSource{};
}

void joycal_set_box_hooks(const CalibrationBoxHooks* hooks) {
    s_box = hooks ? *hooks : CalibrationBoxHooks{};
}

// Chooses the stick, finds its centre and builds equal steps on both sides. The first stick with a
// readable x and y wins, unless the file names another. When neither can be read, no stick is
// active and the function leaves early with only the fallback changed.
void LoadJoystickCalibration(int steps_x, int steps_y, int threshold_x, int threshold_y) {
    JoystickCalibration& cal = joystickCalibration;
    cal.fallback = -1;
    int32_t pair[6];
    ReadPair(pair, -1);
    int stick = -1;
    if (pair[0] != -1 && pair[1] != -1)
        stick = 0;
    else if (pair[3] != -1 && pair[4] != -1)
        stick = 1;
    if (stick < 0) {
        sActiveJoystick = -1;
        return;
    }

    bool from_file = false;
    int32_t centre_x = 0, centre_y = 0;
    if (FILE* file = OpenFileForReading(ResolveDataPath(JOYSTICK_CALIBRATION_FILE).c_str(),
                                        kCalibrationFileLimitBytes)) {
        uint8_t bytes[JOYSTICK_CALIBRATION_BYTES] = {};
        const size_t got = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
        const int file_stick = got >= 2 ? read_le16(bytes) : -1;
        // Only sticks 0 and 1 exist; any other number makes the file as unusable as a short one.
        if (got == sizeof bytes && (file_stick == 0 || file_stick == 1)) {
            // Only the stick and the centre are taken from the file. The four corner words are
            // skipped, and the step sizes below come from the centre alone.
            stick = file_stick;
            centre_x = read_le16(bytes + 10);
            centre_y = read_le16(bytes + 12);
            from_file = true;
        } else {
            RemoveCalibrationFile();
            // A short file is deleted, but its stick number is still used if those two bytes were
            // present and valid.
            if (file_stick == 0 || file_stick == 1) stick = file_stick;
        }
    }
    if (!from_file) {
        int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
        ServiceRange(stick, &min_x, &max_x, &min_y, &max_y);
        // A range of 0..65535 gives the centre 32767.
        centre_x = (int32_t(uint16_t(min_x)) + int32_t(uint16_t(max_x))) / 2;
        centre_y = (int32_t(uint16_t(min_y)) + int32_t(uint16_t(max_y))) / 2;
    }
    // Anything below 2 becomes one step, which also keeps zero and negative counts out of the
    // division.
    if (steps_x < 2) steps_x = 1;
    if (steps_y < 2) steps_y = 1;
    auto size_of = [](int32_t centre, int steps) {
        // Taking 10 off keeps the last step short of the axis end: centre 32767 with 8 steps gives
        // 32757 / 8 = 4094, so the limits become 15 and 65519. The minimum of 1 keeps StepsOnAxis
        // from dividing by zero when the centre is tiny.
        const int32_t size = (centre > 10 ? centre - 10 : centre) / steps;
        return size > 0 ? size : 1;
    };
    const int32_t size_x = size_of(centre_x, steps_x), size_y = size_of(centre_y, steps_y);
    cal.centre_x = centre_x;
    cal.centre_y = centre_y;
    cal.step_neg_x = cal.step_pos_x = size_x;
    cal.step_neg_y = cal.step_pos_y = size_y;
    cal.min_x = centre_x - steps_x * size_x;
    cal.max_x = centre_x + steps_x * size_x;
    cal.min_y = centre_y - steps_y * size_y;
    cal.max_y = centre_y + steps_y * size_y;
    cal.threshold_x = threshold_x;
    cal.threshold_y = threshold_y;
    sActiveJoystick = int16_t(stick);
}

// Replaces the raw x and y in the slot's record with steps and leaves the buttons as read. Returns
// 0 with the record zeroed when the stick fails, so callers that use the record see a centred
// stick with no buttons.
int ReadStickSteps() {
    if (!ActiveSlot()) return 0;
    const int slot = sActiveJoystick;
    const JoystickCalibration& cal = joystickCalibration;
    JoystickState& record = aJoystickState[slot];
    // A coordinate equal to the fallback counts as a missing stick even when the read itself
    // succeeded.
    if (!ReadStick(&record, slot, cal.fallback) || record.x == cal.fallback ||
        record.y == cal.fallback) {
        sActiveJoystick = -1;
        record = {};
        return 0;
    }
    // std::clamp needs its lower bound not above its upper one, which the inner max ensures.
    const int32_t x = std::clamp(record.x, cal.min_x, std::max(cal.min_x, cal.max_x));
    const int32_t y = std::clamp(record.y, cal.min_y, std::max(cal.min_y, cal.max_y));
    record.x = StepsOnAxis(x, cal.centre_x, cal.step_neg_x, cal.step_pos_x, cal.threshold_x);
    record.y = StepsOnAxis(y, cal.centre_y, cal.step_neg_y, cal.step_pos_y, cal.threshold_y);
    return 1;
}

// Compares the buttons with the slot's last known ones and flags what changed. With raw set, only
// the buttons are read and the slot's record stays untouched; otherwise the steps are refreshed
// too. A lost stick reads as no buttons, so a held button is reported as released.
void ReadJoystickButtons(int raw) {
    if (!ActiveSlot()) return;
    const int slot = sActiveJoystick;
    int32_t buttons = 0;
    if (raw) {
        JoystickState record = {};
        ReadStick(&record, slot, 0);
        buttons = record.buttons;
    } else {
        ReadStickSteps();
        buttons = aJoystickState[slot].buttons;
    }
    JoystickButtonFlags& flags = aJoystickButtonFlags[slot];
    // Cleared before the early return, so a change or double press is visible for one read only.
    flags.changed[0] = flags.changed[1] = 0;
    flags.double_press[0] = flags.double_press[1] = 0;
    if (buttons == flags.buttons) return;
    // With 10 ticks and a scale of 2 the window is 20: after a press at tick 100, one at 120 is a
    // double press and one at 121 is not.
    const int64_t window = int64_t(nDoublePressTicks) * sJoystickDoublePressScale;
    for (int b = 0; b < 2; ++b) {
        const int now = (buttons >> b) & 1;
        if (now == ((flags.buttons >> b) & 1)) continue;
        flags.changed[b] = 1;
        if (!now) continue;
        // pressed_before keeps the very first press from being measured against a tick that was
        // never set.
        if (flags.pressed_before[b] && int64_t(nTimerTicks) - flags.press_tick[b] <= window)
            flags.double_press[b] = 1;
        // Every press restarts the window, so a third quick press counts as a double press again.
        flags.press_tick[b] = nTimerTicks;
        flags.pressed_before[b] = 1;
    }
    flags.buttons = int16_t(buttons);
}

int JoystickDoublePressed(int slot) {
    if (slot < 0 || slot >= JOYSTICK_SLOT_COUNT) return 0;
    // Reports button 1 only.
    return aJoystickButtonFlags[slot].double_press[1] ? 1 : 0;
}

void JoystickButtonCallback() {
    if (!ActiveSlot() || s_callback_running) return;
    s_callback_running = true;
    // Kept in a local because the read may set sActiveJoystick to -1, and the release it then
    // reports still has to be posted from this slot's flags.
    const int slot = sActiveJoystick;
    ReadJoystickButtons(1);
    const JoystickButtonFlags& flags = aJoystickButtonFlags[slot];
    if (flags.changed[0]) PostStickButton(0, flags);
    if (flags.changed[1]) PostStickButton(1, flags);
    mouseCursor.left = uint8_t(flags.buttons & 1);
    mouseCursor.right = uint8_t((flags.buttons >> 1) & 1);
    s_callback_running = false;
}

void JoystickMouseCallback() {
    if (!ActiveSlot()) return;
    // Starts from the mouse's current position, so stick movement adds to whatever the mouse did.
    // This happens even when the other callback is running.
    joystickCursor.x = mouseCursor.x;
    joystickCursor.y = mouseCursor.y;
    if (s_callback_running) return;
    s_callback_running = true;
    const int slot = sActiveJoystick;
    ReadJoystickButtons(0);
    const JoystickState& stick = aJoystickState[slot];
    const JoystickButtonFlags& flags = aJoystickButtonFlags[slot];
    const int16_t old_x = joystickCursor.x, old_y = joystickCursor.y;
    // Computed as int and clamped to the frame before being narrowed to 16 bits. From x 100, a
    // stick at -3 with speed 2 gives 94.
    int x = joystickCursor.x + stick.x * sJoystickCursorSpeed;
    int y = joystickCursor.y + stick.y * sJoystickCursorSpeed;
    const bool changed = flags.changed[0] || flags.changed[1];
    if (flags.changed[0]) PostStickButton(0, flags);
    if (flags.changed[1]) PostStickButton(1, flags);
    x = std::clamp(x, 0, FRAME_WIDTH - 1);
    y = std::clamp(y, 0, FRAME_HEIGHT - 1);
    // The system pointer is not warped in a pass that reports a button change, though the game's
    // own cursor below still takes the new position.
    if (!changed && (stick.x != 0 || stick.y != 0)) {
        FlushEvents();
        WarpMouse(x, y);
    }
    joystickCursor.x = int16_t(x);
    joystickCursor.y = int16_t(y);
    // A pass without movement or button change leaves the cursor alone, avoiding a needless hide
    // and show.
    if (changed || x != old_x || y != old_y) {
        HideMouse();
        mouseCursor.x = int16_t(x);
        mouseCursor.y = int16_t(y);
        mouseCursor.left = uint8_t(flags.buttons & 1);
        mouseCursor.right = uint8_t((flags.buttons >> 1) & 1);
        ShowMouse();
    }
    s_callback_running = false;
}

// Runs the four steps in order and installs the result. Leaving a step by Escape, quit or a lost
// stick keeps the previous calibration and file.
void CalibrateJoystick() {
    if (!ActiveSlot()) return;
    const int stick = sActiveJoystick;
    // The dialogue owns the stick while it runs: no idle callback reads it meanwhile.
    void (*idle)() = pfnIdleCallback;
    pfnIdleCallback = nullptr;
    cEscapePressed = 0;
    // The destructor puts the idle callback back on every return path.
    struct Restore {
        void (*idle)();
        ~Restore() { pfnIdleCallback = idle; }
    } restore{idle};

    int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0, centre_x = 0, centre_y = 0;
    struct Step {
        const char* text;
        int32_t *x, *y;
    } const steps[4] = {
        {"Turn AUTO FIRE off if present, press a button", nullptr, nullptr},
        {"Move stick to the UPPER LEFT, press a button", &min_x, &min_y},
        {"Move stick to the LOWER RIGHT, press a button", &max_x, &max_y},
        {"Center Joystick, press a button", &centre_x, &centre_y},
    };
    for (const Step& step : steps)
        if (CalibrationStep(step.text, step.x, step.y) != Wait::Done) return;

    // Works on a copy, which carries over the thresholds and step counts and leaves the live
    // calibration intact if the measurement is unusable.
    JoystickCalibration next = joystickCalibration;
    if (next.steps_x == 0) next.steps_x = 9;
    if (next.steps_y == 0) next.steps_y = 9;
    // A centre on or beyond a corner would give no steps on one side, or steps that count
    // backwards.
    const bool usable =
        min_x < centre_x && centre_x < max_x && min_y < centre_y && centre_y < max_y;
    if (usable) {
        auto size_of = [](int32_t span, int32_t steps) {
            const int32_t size = span / steps;
            return size > 0 ? size : 1;
        };
        next.centre_x = centre_x;
        next.centre_y = centre_y;
        // Each side gets its own step size, so an off-centre stick still reaches full deflection
        // both ways. With corners 1000 and 60000, centre 33000 and 9 steps, the sizes are 3555 and
        // 3000, and the limits become 1005 and 60000.
        next.step_neg_x = size_of(centre_x - min_x, next.steps_x);
        next.step_pos_x = size_of(max_x - centre_x, next.steps_x);
        next.step_neg_y = size_of(centre_y - min_y, next.steps_y);
        next.step_pos_y = size_of(max_y - centre_y, next.steps_y);
        next.min_x = centre_x - next.steps_x * next.step_neg_x;
        next.max_x = centre_x + next.steps_x * next.step_pos_x;
        next.min_y = centre_y - next.steps_y * next.step_neg_y;
        next.max_y = centre_y + next.steps_y * next.step_pos_y;
        next.fallback = 2 * next.max_x;
        joystickCalibration = next;
        // Saves the measured corners, not the limits rounded to whole steps.
        const int32_t values[6] = {min_x, min_y, max_x, max_y, centre_x, centre_y};
        WriteCalibrationFile(stick, values);
        return;
    }
    ShowBox("FAILED! Center Joystick, press a button");
    JoystickState record = {};
    Wait result = WaitForButtons(true, &record);
    // Waits for the release as well, so the press that dismisses the message is not still held
    // when the dialogue ends.
    if (result == Wait::Done) result = WaitForButtons(false, &record);
    if (result != Wait::Done) {
        CloseBox();
        return;
    }
    // Runs before the file is removed, so a centre from an earlier calibration is still picked up
    // here; without a file the reported range is used.
    LoadJoystickCalibration(8, 8, 1, 1);
    CloseBox();
    RemoveCalibrationFile();
}

// The box hooks stay registered; only the test stick source is dropped.
void ResetJoystickCalibrationState() {
    sJoystickDoublePressScale = 1;
    nDoublePressTicks = 0;
    sJoystickCursorSpeed = 2;
    joystickCalibration = {};
    std::fill(std::begin(aJoystickButtonFlags), std::end(aJoystickButtonFlags),
              JoystickButtonFlags{});
    s_callback_running = false;
    s_source = {};
}
