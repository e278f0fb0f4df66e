// The controller bindings: the controls file read and written, name defaults for new devices,
// events of claimed devices turned into keys, and the axes read each flight frame, on SDL's
// virtual joysticks.
#include "platform/bindings.h"

#include "tests/platform/input_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// In these tests it stands for a device that is not attached, so a binding that carries it can
// find a device only by name.
const char kGuid[] = "03000000091200001a7c000000000000";

// What the bindings write into the flight, as plain values: the sticks (pitch, yaw, roll) and the
// player's speed.
namespace flight {
int16_t stick[3];
// speed counts in 256ths of the unit of max_speed: with a maximum of 40, full speed is 40 * 256 =
// 10240.
int32_t max_speed, speed;
// The lambdas capture nothing and write to the variables above, which outlive a test; that is why
// SetUp sets them back to 0. Speed is changed by a difference, while a stick is set outright.
const BindingsFlightHooks kHooks = {
    [](int axis, int value) { stick[axis] = int16_t(value); },
    [] { return max_speed; },
    [] { return speed; },
    [](int32_t delta) { speed += delta; },
};
} // namespace flight

// One binding record as the controls file holds it.
std::string Line(const std::string& word, const std::string& target, int control,
                 const std::string& kind, int number, int direction, int invert, int dead_zone,
                 const std::string& name, const std::string& guid = kGuid) {
    // The name goes last because it may contain blanks. Line("axis", "pitch", 0, "axis", 1, 0, 0,
    // 5, "Flight Stick") gives "axis pitch 0 <guid> axis 1 0 0 5 Flight Stick".
    return word + " " + target + " " + std::to_string(control) + " " + guid + " " + kind + " " +
           std::to_string(number) + " " + std::to_string(direction) + " " + std::to_string(invert) +
           " " + std::to_string(dead_zone) + " " + name + "\n";
}

// Each test works on a controls file in its own temporary folder, on virtual joysticks it attaches
// itself, and on the plain flight variables. Tests write the file first and then call
// bindings_ensure_loaded, which reads it and opens the devices.
class Bindings : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        // The hidden window never has the focus; the virtual axes must move all the same.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The folder the test environment gave this program, to go back to.
        std::string path = controls_path();
        // Cutting the file name off the path leaves the folder. It must be read before the next
        // line puts the temporary folder in its place.
        saved_folder_ = path.substr(0, path.size() - std::string(CONTROLS_FILE_NAME).size());
        controls_set_folder_for_test(dir_.path().c_str());
        unsetenv("SR1_PRISM_BINDINGS_TRACE");
        flight::stick[0] = flight::stick[1] = flight::stick[2] = 0;
        flight::max_speed = flight::speed = 0;
        bindings_set_flight_hooks(&flight::kHooks);
    }
    void TearDown() override {
        // The bindings let go of their own handles before the joysticks are detached beneath them.
        bindings_close_devices();
        for (SDL_Joystick* joystick : attached_)
            CloseAndDetachVirtual(joystick);
        attached_.clear();
        unsetenv("SR1_PRISM_BINDINGS_TRACE");
        // The temporary folder goes with the fixture, so later tests must not be left pointing at
        // it.
        controls_set_folder_for_test(saved_folder_.c_str());
        bindings_set_flight_hooks(nullptr);
        InputTest::TearDown();
    }

    std::string File() const { return dir_ / CONTROLS_FILE_NAME; }
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed but runs on.
    void WriteControls(const std::string& text) { ASSERT_TRUE(WriteFile(File(), text)); }

    // Returns the opened joystick, or null after recording a failure, so callers check it with
    // ASSERT_TRUE. The handle belongs to attached_, and TearDown closes and detaches it.
    SDL_Joystick* Attach(const char* name, SDL_JoystickType type, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = uint16_t(type);
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        desc.nhats = uint16_t(hats);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        if (joystick) attached_.push_back(joystick);
        return joystick;
    }
    static void SetAxis(SDL_Joystick* joystick, int axis, int value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, Sint16(value));
        // SDL shows a virtual axis's new value only after an update; without it the bindings would
        // read the old position.
        SDL_JoystickUpdate();
    }
    static std::string Guid(SDL_Joystick* joystick) {
        char text[BINDING_GUID_BYTES];
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick), text, sizeof text);
        return text;
    }
    // A binding of the device as the menu would make it.
    static Binding Bound(SDL_Joystick* joystick, BindingKind kind, int number, int direction = 0,
                         int invert = 0, int dead_zone = 0) {
        // Starting from zeros keeps the unused fields defined. The GUID and the name both come
        // from the joystick itself, so the binding can find it by either.
        Binding b = {};
        b.kind = kind;
        std::snprintf(b.guid, sizeof b.guid, "%s", Guid(joystick).c_str());
        std::snprintf(b.name, sizeof b.name, "%s", SDL_JoystickName(joystick));
        b.number = number;
        b.hat_direction = direction;
        b.invert = invert;
        b.dead_zone = dead_zone;
        return b;
    }
    // The key events the bindings pushed, as "down <key>" or "up <key>".
    static std::vector<std::string> PushedKeys() {
        std::vector<std::string> out;
        SDL_Event event;
        // Takes only key events off the queue, without pumping, and leaves the others there. Each
        // call therefore returns just the keys pushed since the last one.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1) {
            // Code that reads scan codes must see the same key as code that reads key codes, so
            // both have to be filled in and agree.
            EXPECT_EQ(event.key.keysym.scancode, SDL_GetScancodeFromKey(event.key.keysym.sym));
            out.push_back(std::string(event.type == SDL_KEYDOWN ? "down " : "up ") +
                          SDL_GetKeyName(event.key.keysym.sym));
        }
        return out;
    }
    // The event is handed straight to bindings_handle_event and never passes through SDL's queue.
    // Its device is given by instance ID, which is not the index used for opening.
    static SDL_Event ButtonEvent(SDL_Joystick* joystick, int button, bool down) {
        SDL_Event e = {};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.which = SDL_JoystickInstanceID(joystick);
        e.jbutton.button = uint8_t(button);
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }

    TempDir dir_;
    std::string saved_folder_;
    // Joysticks that TearDown still has to close. A test that detaches one itself must also take
    // it out of here.
    std::vector<SDL_Joystick*> attached_;
};

// ---- The controls file ----

struct FileCase {
    const char* name;
    std::string text;
    // Runs after the load and looks at the binding tables directly.
    std::function<void()> check;
};

const Binding& Pitch0() {
    return aAxisBinding[BINDING_PITCH][0];
}

// Each entry is the whole text of a controls file and a check of the tables it leaves behind. The
// name becomes part of the test's name.
const FileCase kFileCases[] = {
    {"a good axis line", Line("axis", "pitch", 0, "axis", 1, 0, 0, 5, "Flight Stick"),
     [] {
         EXPECT_EQ(Pitch0().kind, BINDING_AXIS);
         EXPECT_STREQ(Pitch0().guid, kGuid);
         EXPECT_EQ(Pitch0().number, 1);
         EXPECT_EQ(Pitch0().dead_zone, 5);
         EXPECT_STREQ(Pitch0().name, "Flight Stick");
     }},
    {"control 2 is no control", Line("axis", "pitch", 2, "axis", 1, 0, 0, 5, "Flight Stick"),
     [] {
         // Each action and axis has two controls, 0 and 1. A line for control 2 must leave both as
         // they were, not spill into a neighbouring entry.
         for (const Binding& b : aAxisBinding[BINDING_PITCH])
             EXPECT_EQ(b.kind, BINDING_NONE);
     }},
    {"CR LF is cut, blanks inside the name kept, those at its end dropped",
     "axis yaw 1 " + std::string(kGuid) + " axis 0 0 1 3 My  Rudder Pedals \r\n",
     [] {
         // The trailing blank and the CR go, but the two blanks within the name stay, as a device
         // is also matched by its name.
         const Binding& b = aAxisBinding[BINDING_YAW][1];
         EXPECT_EQ(b.kind, BINDING_AXIS);
         EXPECT_EQ(b.invert, 1);
         EXPECT_STREQ(b.name, "My  Rudder Pedals");
     }},
    {"a button and a hat direction",
     Line("button", "guns", 0, "button", 3, 0, 0, 0, "Stick") +
         Line("button", "view-rear", 1, "hat", 0, 4, 0, 0, "Stick"),
     [] {
         // The words stand for table indices: "guns" is action 0 and "view-rear" is action 17.
         EXPECT_EQ(aButtonBinding[0][0].kind, BINDING_BUTTON);
         EXPECT_EQ(aButtonBinding[0][0].number, 3);
         EXPECT_EQ(aButtonBinding[17][1].kind, BINDING_HAT);
         EXPECT_EQ(aButtonBinding[17][1].hat_direction, 4);
     }},
    // Its tail, past the read buffer, would be a good line on its own.
    {"a line past the buffer is dropped whole",
     "# " + std::string(260, 'x') + " " + Line("axis", "roll", 0, "axis", 2, 0, 0, 0, "Stick") +
         Line("axis", "yaw", 0, "axis", 0, 0, 0, 0, "Stick"),
     [] {
         // A reader that took the rest of the long line for a new line would bind roll. The yaw
         // line after it must still be read, so the rest is skipped up to the line's end and no
         // further.
         EXPECT_EQ(aAxisBinding[BINDING_ROLL][0].kind, BINDING_NONE);
         EXPECT_EQ(aAxisBinding[BINDING_YAW][0].kind, BINDING_AXIS);
     }},
    {"a line of 255 characters is read",
     [] {
         std::string line = Line("axis", "roll", 0, "axis", 2, 0, 0, 0, "S");
         // The z's go in before the line feed and bring the text in front of it to exactly 255
         // characters. They lengthen the name "S", which is why the check looks for "Szz".
         line.insert(line.size() - 1, std::string(255 - (line.size() - 1), 'z'));
         return line;
     }(),
     [] {
         EXPECT_EQ(aAxisBinding[BINDING_ROLL][0].kind, BINDING_AXIS);
         EXPECT_EQ(std::string(aAxisBinding[BINDING_ROLL][0].name).substr(0, 3), "Szz");
     }},
    {"a negative number and a hat direction of 3 are refused",
     Line("button", "guns", 0, "button", -1, 0, 0, 0, "Stick") +
         Line("button", "lock", 0, "hat", 0, 3, 0, 0, "Stick") +
         Line("button", "lock", 1, "hat", 0, 8, 0, 0, "Stick"),
     [] {
         // Hat directions are SDL's bits, of which a binding takes just one: 3 is up and right
         // together and is refused, 8 is left alone and is kept.
         EXPECT_EQ(aButtonBinding[0][0].kind, BINDING_NONE);
         EXPECT_EQ(aButtonBinding[5][0].kind, BINDING_NONE);
         EXPECT_EQ(aButtonBinding[5][1].kind, BINDING_HAT);
     }},
    {"invert and dead zone are kept to what the menu allows",
     Line("axis", "pitch", 0, "axis", 1, 0, 7, 80, "Stick") +
         Line("axis", "pitch", 1, "axis", 1, 0, -2, -4, "Stick"),
     [] {
         // An invert value other than 0 counts as on, so both 7 and -2 become 1. The dead zone is
         // held between 0 and 50, so 80 becomes 50 and -4 becomes 0.
         EXPECT_EQ(aAxisBinding[BINDING_PITCH][0].invert, 1);
         EXPECT_EQ(aAxisBinding[BINDING_PITCH][0].dead_zone, 50);
         EXPECT_EQ(aAxisBinding[BINDING_PITCH][1].invert, 1);
         EXPECT_EQ(aAxisBinding[BINDING_PITCH][1].dead_zone, 0);
     }},
    {"unknown words and kinds are ignored, a later line wins",
     Line("axis", "spin", 0, "axis", 1, 0, 0, 0, "Stick") +
         Line("knob", "pitch", 0, "axis", 1, 0, 0, 0, "Stick") +
         Line("axis", "pitch", 0, "slider", 1, 0, 0, 0, "Stick") +
         Line("axis", "throttle", 0, "axis", 1, 0, 0, 0, "Old") +
         Line("axis", "throttle", 0, "axis", 3, 0, 0, 0, "New") + "axis pitch 0 " + kGuid +
         " axis 1\n",
     [] {
         // Three lines name pitch and none counts: the first word of one is unknown, the kind of
         // another is unknown, and the last ends after the number.
         EXPECT_EQ(Pitch0().kind, BINDING_NONE);
         EXPECT_EQ(aAxisBinding[BINDING_THROTTLE][0].number, 3);
         EXPECT_STREQ(aAxisBinding[BINDING_THROTTLE][0].name, "New");
     }},
    {"device lines are remembered", "device " + std::string(kGuid) + "\n\n#device x\n",
     [] {
         EXPECT_TRUE(bindings_is_remembered(kGuid));
         // A line that begins with # is a comment, even when a known word follows directly.
         EXPECT_FALSE(bindings_is_remembered("x"));
     }},
};

class ControlsFile : public Bindings, public testing::WithParamInterface<FileCase> {};

TEST_P(ControlsFile, LoadsWhatTheLinesSay) {
    // The file has to be in place before controls_load reads it. The checks then see nothing but
    // what its lines set.
    WriteControls(GetParam().text);
    controls_load();
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Lines, ControlsFile, testing::ValuesIn(kFileCases),
                         [](const testing::TestParamInfo<FileCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so every other character becomes an underscore. Entries must
                             // still differ after that, as two equal names are refused.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Bindings, SavedFileReadsBackWithControlBytesInNamesBlanked) {
    bindings_remember_device(kGuid);
    Binding b = {};
    b.kind = BINDING_AXIS;
    std::snprintf(b.guid, sizeof b.guid, "%s", kGuid);
    // Written as it is, the line feed would end the record and start a new line with "Injected".
    // It must be saved as a blank; the 7f at the end becomes one too and is then dropped.
    std::snprintf(b.name, sizeof b.name, "Test Pad\nInjected\x7f");
    b.number = 2;
    b.invert = 1;
    b.dead_zone = 12;
    aAxisBinding[BINDING_ROLL][1] = b;
    // The hat starts as a copy of the axis binding, so the fields that don't suit a hat are set
    // back to 0.
    Binding hat = b;
    hat.kind = BINDING_HAT;
    hat.number = 0;
    hat.hat_direction = 8;
    hat.invert = 0;
    hat.dead_zone = 0;
    std::snprintf(hat.name, sizeof hat.name, "Stick");
    aButtonBinding[22][0] = hat;

    testing::internal::CaptureStderr();
    ASSERT_EQ(controls_save(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "controls: saved " + File() + "\n");
    // The whole file is compared, which fixes its order: two comment lines, the remembered
    // devices, the axes, then the buttons.
    EXPECT_EQ(ReadFile(File()),
              "# Skyreach Prism controls: F10 in the game changes them.\n"
              "# <axis|button> <action> <slot> <device guid> <axis|button|hat> <number> <hat "
              "direction> <invert> <dead zone %> <device name>\n"
              "device " +
                  std::string(kGuid) + "\n" +
                  Line("axis", "roll", 1, "axis", 2, 0, 1, 12, "Test Pad Injected") +
                  Line("button", "escape", 0, "hat", 0, 8, 0, 0, "Stick"));

    // Clearing the tables makes sure that the values checked below come from the file. The folder
    // is set again after the reset so that the load finds the file just written.
    ResetBindingsState();
    controls_set_folder_for_test(dir_.path().c_str());
    controls_load();
    EXPECT_EQ(aAxisBinding[BINDING_ROLL][1].kind, BINDING_AXIS);
    EXPECT_EQ(aAxisBinding[BINDING_ROLL][1].dead_zone, 12);
    EXPECT_STREQ(aAxisBinding[BINDING_ROLL][1].name, "Test Pad Injected");
    EXPECT_EQ(aButtonBinding[22][0].hat_direction, 8);
    EXPECT_TRUE(bindings_is_remembered(kGuid));
}

// A name with control bytes or blanks at its ends is kept in the one form a save reads back, by
// the binding and by the device alike, so the device is still claimed by name after a reload.
TEST_F(Bindings, NamesWithControlBytesAtTheirEndsReloadAsKeptAndClaimTheirDevice) {
    // raw is used both as the joystick's name and as the name in the file; the other fields say
    // what each side must keep of it.
    struct Case {
        const char* raw;
        const char* bound; // the binding's name once loaded
        const char* device;
        bool claimed;
    };
    // The first literal is split because a \x escape takes in every hex digit that follows, and
    // the E of "Edge" is one. In the second case 7f turns into a blank next to the blank already
    // there, so two blanks stay in the middle while those at the ends go.
    const Case cases[] = {
        {"\x01" "Edge Pad\x1f", "Edge Pad", "Edge Pad", true},
        {" \t Edge\x7f Pad \v", "Edge  Pad", "Edge  Pad", true},
        // Nothing left: the device is a "Joystick", which the empty name does not claim.
        {"\x02 \x03", "", "Joystick", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        ResetBindingsState();
        controls_set_folder_for_test(dir_.path().c_str());
        // The device is attached as a game controller, which gets no default bindings, so only the
        // line in the file can claim it.
        SDL_Joystick* pad = Attach(c.raw, SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
        ASSERT_NE(pad, nullptr);
        // Bound under another GUID: only the name can find the device.
        WriteControls(Line("axis", "pitch", 0, "axis", 1, 0, 0, 0, c.raw));
        bindings_ensure_loaded();
        EXPECT_STREQ(Pitch0().name, c.bound);
        EXPECT_EQ(bindings_joystick_is_bound(pad), c.claimed ? 1 : 0);
        const BindingDevice* device = bindings_find_device(&Pitch0());
        EXPECT_EQ(device != nullptr, c.claimed);
        if (device) {
            EXPECT_STREQ(device->name, c.device);
        }

        // Saving and loading the cleaned name must give it back unchanged, or the device would be
        // lost on the next run.
        ASSERT_EQ(controls_save(), 1);
        ResetBindingsState();
        controls_set_folder_for_test(dir_.path().c_str());
        controls_load();
        EXPECT_STREQ(Pitch0().name, c.bound);
        bindings_close_devices();
        CloseAndDetachVirtual(pad);
        // The joystick is already detached, so it leaves the list here; otherwise TearDown would
        // close it a second time. The next case also starts with no device attached.
        attached_.pop_back();
    }
}

TEST_F(Bindings, APathTooLongIsNeitherReadNorWrittenNorCut) {
    // The 1100 characters alone exceed the limit of 1023. The path must then come back empty, as a
    // shortened one could name some other file.
    const std::string deep = dir_.path() + "/" + std::string(1100, 'd');
    controls_set_folder_for_test(deep.c_str());
    testing::internal::CaptureStderr();
    EXPECT_STREQ(controls_path(), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("longer than 1023 characters"), std::string::npos) << log;
    // Serves as a marker: loading without a path must leave the tables alone, so the entry has to
    // survive controls_load.
    aAxisBinding[BINDING_YAW][0].kind = BINDING_AXIS;
    EXPECT_EQ(controls_save(), 0);
    controls_load();
    EXPECT_EQ(aAxisBinding[BINDING_YAW][0].kind, BINDING_AXIS);
}

TEST_F(Bindings, AFileThatCannotBeWrittenGivesZero) {
    // The folder does not exist, and saving must report that with 0 and not create it.
    controls_set_folder_for_test((dir_.path() + "/missing-folder").c_str());
    EXPECT_EQ(controls_save(), 0);
}

// ---- Devices and defaults ----

struct DefaultsCase {
    const char* name;
    int axes, buttons, hats;
    std::function<void(const BindingDevice&)> check;
};

void ExpectAxis(int axis, int control, int number, int dead_zone) {
    const Binding& b = aAxisBinding[axis][control];
    EXPECT_EQ(b.kind, BINDING_AXIS) << axis;
    EXPECT_EQ(b.number, number) << axis;
    EXPECT_EQ(b.dead_zone, dead_zone) << axis;
}
// Looks at control 0, the first to be filled when the tables start out empty.
void ExpectButton(int action, int number) {
    EXPECT_EQ(aButtonBinding[action][0].kind, BINDING_BUTTON) << action;
    EXPECT_EQ(aButtonBinding[action][0].number, number) << action;
}

const DefaultsCase kDefaultsCases[] = {
    {"SR1 Prism virtual rudder pedals", 3, 0, 0,
     [](const BindingDevice&) {
         // Pedals give yaw to their last axis: number 2 of three here, number 1 of two in the next
         // case. The small dead zone of 3 per cent goes with it.
         ExpectAxis(BINDING_YAW, 0, 2, 3);
         EXPECT_EQ(aAxisBinding[BINDING_PITCH][0].kind, BINDING_NONE);
     }},
    {"Crosswind 2-axis", 2, 0, 0, [](const BindingDevice&) { ExpectAxis(BINDING_YAW, 0, 1, 3); }},
    {"SR1 Prism virtual throttle", 3, 8, 0,
     [](const BindingDevice&) {
         // The lever is axis 2 when a throttle has three axes, but axis 0 when it has two, as the
         // smaller throttles below show. It gets no dead zone, since a lever has no centre to rest
         // at.
         ExpectAxis(BINDING_THROTTLE, 0, 2, 0);
         ExpectButton(2, 0);  // afterburner
         ExpectButton(6, 1);  // target
         ExpectButton(20, 2); // comms
         ExpectButton(19, 3); // autopilot
         EXPECT_EQ(aAxisBinding[BINDING_YAW][0].kind, BINDING_NONE);
     }},
    // "tws " is a throttle only with its blank: "TWS" inside a word is any other joystick.
    {"TWS 2-axis", 2, 1, 0,
     [](const BindingDevice&) {
         ExpectAxis(BINDING_THROTTLE, 0, 0, 0);
         ExpectButton(2, 0); // afterburner
         EXPECT_EQ(aAxisBinding[BINDING_YAW][0].kind, BINDING_NONE);
     }},
    {"Twstick Pro", 2, 1, 0,
     [](const BindingDevice&) {
         // Taken as a plain stick, its two axes become yaw and pitch with a dead zone of 5, where
         // a throttle would have put axis 0 on the speed.
         ExpectAxis(BINDING_YAW, 0, 0, 5);
         ExpectAxis(BINDING_PITCH, 0, 1, 5);
         EXPECT_EQ(aAxisBinding[BINDING_THROTTLE][0].kind, BINDING_NONE);
     }},
    {"T.Flight tWcS small", 2, 2, 0,
     [](const BindingDevice&) {
         // The match ignores case. With two buttons, only defaults that use button 0 or 1 may be
         // set.
         ExpectAxis(BINDING_THROTTLE, 0, 0, 0);
         EXPECT_EQ(aButtonBinding[20][0].kind, BINDING_NONE); // no button 2
     }},
    {"SR1 Prism virtual flight stick", 4, 12, 1,
     [](const BindingDevice&) {
         // With four axes, the third is roll with a wider dead zone of 10 and the fourth is the
         // throttle.
         ExpectAxis(BINDING_YAW, 0, 0, 5);
         ExpectAxis(BINDING_PITCH, 0, 1, 5);
         ExpectAxis(BINDING_ROLL, 0, 2, 10);
         ExpectAxis(BINDING_THROTTLE, 0, 3, 0);
         for (int action : {0, 1, 2, 5, 3, 18})
             EXPECT_EQ(aButtonBinding[action][0].kind, BINDING_BUTTON) << action;
         ExpectButton(18, 5); // nav map
         // Each pair is an action and the SDL hat bit that must trigger it: 1 is up, 2 right, 4
         // down and 8 left.
         const int views[4][2] = {{14, 1}, {17, 4}, {15, 8}, {16, 2}};
         for (const auto& view : views) {
             EXPECT_EQ(aButtonBinding[view[0]][0].kind, BINDING_HAT);
             EXPECT_EQ(aButtonBinding[view[0]][0].hat_direction, view[1]);
         }
     }},
    {"Three Axis Stick", 3, 1, 0,
     [](const BindingDevice&) {
         // On a stick with three axes the third becomes the throttle and not roll, unlike on the
         // one with four.
         ExpectAxis(BINDING_THROTTLE, 0, 2, 0);
         EXPECT_EQ(aAxisBinding[BINDING_ROLL][0].kind, BINDING_NONE);
         ExpectButton(0, 0);
         // The only button went to action 0, so action 1 must stay empty and not name a button the
         // device lacks.
         EXPECT_EQ(aButtonBinding[1][0].kind, BINDING_NONE);
     }},
};

// The defaults need only a filled-in BindingDevice, so no joystick is attached here.
class NameDefaults : public GameStateTest, public testing::WithParamInterface<DefaultsCase> {};

TEST_P(NameDefaults, GoIntoTheFirstFreeControls) {
    BindingDevice device = {};
    std::snprintf(device.guid, sizeof device.guid, "%s", kGuid);
    std::snprintf(device.name, sizeof device.name, "%s", GetParam().name);
    device.axes = GetParam().axes;
    device.buttons = GetParam().buttons;
    device.hats = GetParam().hats;
    // The log is captured only to keep it out of the test's output.
    testing::internal::CaptureStderr();
    bindings_apply_defaults(&device);
    testing::internal::GetCapturedStderr();
    GetParam().check(device);
    // A second device of the same kind takes the second controls.
    const Binding first = aAxisBinding[BINDING_YAW][0];
    testing::internal::CaptureStderr();
    bindings_apply_defaults(&device);
    testing::internal::GetCapturedStderr();
    // Not every kind of device binds yaw. Where it does, the second call must find control 0 taken
    // and put the same axis into control 1.
    if (first.kind == BINDING_AXIS) {
        EXPECT_EQ(aAxisBinding[BINDING_YAW][1].number, first.number);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, NameDefaults, testing::ValuesIn(kDefaultsCases),
                         [](const testing::TestParamInfo<DefaultsCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(Bindings, ANewPlainJoystickGetsDefaultsAndTheFileItsDeviceLine) {
    SDL_Joystick* twcs = Attach("Virtual TWCS Throttle", SDL_JOYSTICK_TYPE_THROTTLE, 3, 4, 0);
    SDL_Joystick* pad = Attach("Virtual Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_TRUE(twcs && pad);
    testing::internal::CaptureStderr();
    // There is no controls file yet, so this one call finds the devices, gives the unknown
    // joystick its defaults and writes the file that is read below.
    bindings_ensure_loaded();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bindings_device_count(), 2);
    EXPECT_NE(log.find("controls: joystick Virtual TWCS Throttle (" + Guid(twcs) +
                       "; 3 axes, 4 buttons, 0 hats)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("controls: gamepad Virtual Pad"), std::string::npos) << log;
    EXPECT_NE(log.find("controls: defaults for Virtual TWCS Throttle (3 axes, 4 buttons, 0 hats)"),
              std::string::npos)
        << log;
    ExpectAxis(BINDING_THROTTLE, 0, 2, 0);
    // The pad stays with the joystick layer's controller layout.
    EXPECT_TRUE(bindings_joystick_is_bound(twcs));
    EXPECT_FALSE(bindings_joystick_is_bound(pad));
    // The gamepad is opened and counted but not remembered, so it gets no device line and no
    // defaults.
    EXPECT_FALSE(bindings_is_remembered(Guid(pad).c_str()));
    const std::string file = ReadFile(File());
    EXPECT_NE(file.find("device " + Guid(twcs) + "\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("device " + Guid(pad)), std::string::npos) << file;
    EXPECT_NE(file.find("axis throttle 0 " + Guid(twcs) + " axis 2 0 0 0 Virtual TWCS Throttle\n"),
              std::string::npos)
        << file;

    // The next run knows the device: it keeps exactly the file's bindings.
    bindings_close_devices();
    ResetBindingsState();
    controls_set_folder_for_test(dir_.path().c_str());
    // The file now names the device but binds nothing. A known device gets no defaults, so
    // bindings a player has removed don't come back on the next start.
    WriteControls("device " + Guid(twcs) + "\n");
    testing::internal::CaptureStderr();
    bindings_ensure_loaded();
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.find("defaults"), std::string::npos) << again;
    EXPECT_EQ(aAxisBinding[BINDING_THROTTLE][0].kind, BINDING_NONE);
}

TEST_F(Bindings, ABindingFindsTheDeviceWithItsGuidBeforeOneWithItsName) {
    // Virtual GUIDs come from the name and the type.
    SDL_Joystick* a = Attach("Twin Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0);
    SDL_Joystick* b = Attach("Twin Stick", SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 2, 0);
    ASSERT_TRUE(a && b);
    // The two differ in type so that their GUIDs differ while their names are the same; the test
    // means nothing without that.
    ASSERT_NE(Guid(a), Guid(b));
    WriteControls("device " + Guid(a) + "\ndevice " + Guid(b) + "\n");
    bindings_ensure_loaded();
    // The binding names b by GUID. As a was attached first and has the same name, a search by name
    // alone would stop at a.
    const Binding by_guid = Bound(b, BINDING_AXIS, 0);
    ASSERT_NE(bindings_find_device(&by_guid), nullptr);
    EXPECT_EQ(bindings_find_device(&by_guid)->instance_id, SDL_JoystickInstanceID(b));
    Binding by_name = by_guid;
    // No attached device has this GUID, so the name decides, and the first device with it, a, is
    // found.
    std::snprintf(by_name.guid, sizeof by_name.guid, "%s", kGuid);
    ASSERT_NE(bindings_find_device(&by_name), nullptr);
    EXPECT_EQ(bindings_find_device(&by_name)->instance_id, SDL_JoystickInstanceID(a));
}

// ---- Events and actions ----

TEST_F(Bindings, ClaimedButtonsAndHatsPressKeysOthersPassThrough) {
    SDL_Joystick* stick = Attach("Bench Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 1);
    SDL_Joystick* other = Attach("Bench Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_TRUE(stick && other);
    // A remembered device gets no defaults, so the two bindings set below are the only ones in
    // play.
    WriteControls("device " + Guid(stick) + "\n");
    bindings_ensure_loaded();
    // Attaching joysticks queues events of its own. They are cleared so that what is read later
    // comes from the bindings.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    aButtonBinding[0][0] = Bound(stick, BINDING_BUTTON, 1);
    aButtonBinding[17][0] = Bound(stick, BINDING_HAT, 0, SDL_HAT_DOWN);

    SDL_Event down = ButtonEvent(stick, 1, true);
    EXPECT_EQ(bindings_handle_event(&down), 1);
    SDL_Event up = ButtonEvent(stick, 1, false);
    EXPECT_EQ(bindings_handle_event(&up), 1);
    SDL_Event hat = {};
    hat.type = SDL_JOYHATMOTION;
    hat.jhat.which = SDL_JoystickInstanceID(stick);
    // The hat is moved to a diagonal. The binding is for down, and it must hold as long as the
    // down bit is set, whatever other bit is set with it.
    hat.jhat.value = SDL_HAT_RIGHTDOWN;
    EXPECT_EQ(bindings_handle_event(&hat), 1);
    hat.jhat.value = SDL_HAT_CENTERED;
    EXPECT_EQ(bindings_handle_event(&hat), 1);
    SDL_Event axis = {};
    axis.type = SDL_JOYAXISMOTION;
    axis.jaxis.which = SDL_JoystickInstanceID(stick);
    // Motion of a claimed device's axis is taken although it presses no key; axes are read in
    // bindings_frame. Left alone, the event would reach the joystick layer as well.
    EXPECT_EQ(bindings_handle_event(&axis), 1);
    EXPECT_EQ((std::vector<std::string>{"down Space", "up Space", "down F4", "up F4"}),
              PushedKeys());

    // Events of a device no binding names are the joystick layer's.
    SDL_Event pad_button = ButtonEvent(other, 1, true);
    EXPECT_EQ(bindings_handle_event(&pad_button), 0);
    axis.jaxis.which = SDL_JoystickInstanceID(other);
    EXPECT_EQ(bindings_handle_event(&axis), 0);
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    // Keys that the bindings don't use are left to the caller and put nothing on the queue.
    EXPECT_EQ(bindings_handle_event(&key), 0);
    EXPECT_TRUE(PushedKeys().empty());
}

TEST_F(Bindings, TwoControlsOnOneActionReleaseItWithTheSecond) {
    setenv("SR1_PRISM_BINDINGS_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    // The arguments are the action, the control and whether it is down. An action is held as long
    // as at least one of its two controls holds it.
    bindings_set_action(1, 0, 1);
    bindings_set_action(1, 1, 1);
    bindings_set_action(1, 0, 1); // no change
    // The repeated press of control 0 is not counted again. Were it counted, the action would stay
    // down after both controls had been let go.
    EXPECT_EQ(bindings_action_holders(1), 2);
    bindings_set_action(1, 0, 0);
    // Two presses and one release have given a single key-down, as control 1 still holds the
    // action.
    EXPECT_EQ((std::vector<std::string>{"down Return"}), PushedKeys());
    bindings_set_action(1, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"up Return"}), PushedKeys());
    // One line for each real change of the action, not for each call.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "bindings: missile down\nbindings: missile up\n");
}

TEST_F(Bindings, F10IsTakenAndReleasesHeldActions) {
    bindings_set_action(7, 0, 1);
    // Empties the queue of the key-down just pushed. The trace is switched on only after that, so
    // the log begins with the release.
    PushedKeys();
    setenv("SR1_PRISM_BINDINGS_TRACE", "1", 1);
    // The menu opens on F10 and closes on the Escape already queued; it swallows the key-up.
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    SDL_Event f10 = {};
    f10.type = SDL_KEYDOWN;
    f10.key.keysym.sym = SDLK_F10;
    testing::internal::CaptureStderr();
    // The menu runs inside this call, which returns only once the menu has closed.
    EXPECT_EQ(bindings_handle_event(&f10), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    // The held action is let go before the menu opens, as its real release might go to the menu
    // and leave the key stuck.
    EXPECT_NE(log.find("bindings: faster up\ncontrols: menu open\n"), std::string::npos) << log;
    EXPECT_NE(log.find("controls: menu closed\n"), std::string::npos) << log;
    EXPECT_EQ(PushedKeys(), std::vector<std::string>{});
    f10.type = SDL_KEYUP;
    // The release of F10 is taken as well, so the game never sees half of the key press.
    EXPECT_EQ(bindings_handle_event(&f10), 1);
    EXPECT_EQ(bindings_action_holders(7), 0);
}

// ---- Axes and the flight frame ----

TEST_F(Bindings, AxisValuesFollowDeadZoneAndInvert) {
    SDL_Joystick* stick = Attach("Axis Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 0, 0);
    ASSERT_TRUE(stick);
    bindings_ensure_loaded();
    // 3276 is just under 0.1 of the range, so a dead zone of 10 per cent swallows it. 16384 is a
    // hair above one half at most and still gives about 0 with a dead zone of 50, as the value
    // grows from 0 at the edge of the zone and does not jump.
    const struct {
        int value, invert, dead_zone;
        float want;
    } cases[] = {
        {32767, 0, 10, 1.0f},  {3276, 0, 10, 0.0f},  {32767, 1, 10, -1.0f},
        {-32768, 0, 0, -1.0f}, {16384, 0, 50, 0.0f}, {0, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SetAxis(stick, 1, c.value);
        const Binding b = Bound(stick, BINDING_AXIS, 1, 0, c.invert, c.dead_zone);
        EXPECT_NEAR(bindings_axis_value(&b), c.want, 1e-4) << c.value << " " << c.dead_zone;
    }
    SetAxis(stick, 1, 19660); // 0.6 with dead zone 20: (0.6 - 0.2) / 0.8
    const Binding rescaled = Bound(stick, BINDING_AXIS, 1, 0, 0, 20);
    EXPECT_NEAR(bindings_axis_value(&rescaled), 0.5f, 1e-3);
    // The stick has axes 0 and 1 only. A binding for axis 2, perhaps saved with another device,
    // must read as centred.
    const Binding missing_axis = Bound(stick, BINDING_AXIS, 2);
    EXPECT_EQ(bindings_axis_value(&missing_axis), 0.0f);
}

TEST_F(Bindings, APitchBindingAtRestWritesZeroOnceThenLeavesTheKeyboardAlone) {
    SDL_Joystick* stick = Attach("Pitch Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 0, 0);
    ASSERT_TRUE(stick);
    WriteControls("device " + Guid(stick) + "\n");
    bindings_ensure_loaded();
    aAxisBinding[BINDING_PITCH][0] = Bound(stick, BINDING_AXIS, 1);
    // Forgets what earlier frames wrote, so the first frame starts with the stick taken to be at
    // rest.
    bindings_reset_flight();

    flight::stick[0] = 4; // the keyboard's
    bindings_frame();
    // The axis was at rest from the start, so there is nothing to undo and the keyboard's value
    // stays.
    EXPECT_EQ(flight::stick[0], 4);
    SetAxis(stick, 1, 32767); // pushed forward: nose down
    bindings_frame();
    // Full travel is 9 steps, and pitch has its sign turned, hence -9.
    EXPECT_EQ(flight::stick[0], -9);
    SetAxis(stick, 1, 0);
    bindings_frame();
    // Coming back to rest must write 0 once, or the last deflection would stay. After that the
    // binding writes nothing, and the 4 set below survives.
    EXPECT_EQ(flight::stick[0], 0);
    flight::stick[0] = 4;
    bindings_frame();
    EXPECT_EQ(flight::stick[0], 4);
    EXPECT_EQ(flight::stick[1], 0); // no yaw binding, nothing written
}

// The stick's steps are the axis value x 9 rounded to the nearest step, halves away from zero,
// on both sides of the centre; pitch takes the axis the other way round.
TEST_F(Bindings, StickStepsRoundToTheNearestStepOnBothSides) {
    SDL_Joystick* stick = Attach("Yaw Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 0, 0);
    ASSERT_TRUE(stick);
    WriteControls("device " + Guid(stick) + "\n");
    bindings_ensure_loaded();
    aAxisBinding[BINDING_YAW][0] = Bound(stick, BINDING_AXIS, 0);
    aAxisBinding[BINDING_PITCH][0] = Bound(stick, BINDING_AXIS, 1);
    bindings_reset_flight();
    // Both signs are needed: -2.60 must give -3, where cutting off the fraction gives -2, and so
    // does adding one half first.
    const struct {
        int value, steps; // x 9: the raw value's steps before rounding
    } cases[] = {
        {1800, 0},  {1830, 1},    {-1800, 0},  {-1830, -1}, // 0.49 and 0.50
        {8738, 2},  {9466, 3},    {-8738, -2}, {-9466, -3}, // 2.40 and 2.60
        {32767, 9}, {-32768, -9},
    };
    for (const auto& c : cases) {
        // Both axes get the same value, so one frame checks yaw as it is and pitch with its sign
        // turned.
        SetAxis(stick, 0, c.value);
        SetAxis(stick, 1, c.value);
        bindings_frame();
        EXPECT_EQ(flight::stick[1], c.steps) << c.value;
        EXPECT_EQ(flight::stick[0], -c.steps) << c.value;
    }
}

TEST_F(Bindings, AThrottleMovedOnePerCentKeepsTheSpeedThreeChangeIt) {
    SDL_Joystick* throttle = Attach("Lever", SDL_JOYSTICK_TYPE_THROTTLE, 1, 0, 0);
    ASSERT_TRUE(throttle);
    WriteControls("device " + Guid(throttle) + "\n");
    bindings_ensure_loaded();
    // The binding is put in control 1 with control 0 empty, so the second control must work
    // without the first.
    aAxisBinding[BINDING_THROTTLE][1] = Bound(throttle, BINDING_AXIS, 0);
    bindings_reset_flight();
    flight::max_speed = 40;
    flight::speed = 7 * 256;

    // The position is (1 - axis) / 2, so a raw 0 is 0.5. The first frame only notes it: taking it
    // over would change a speed set from the keyboard though nobody had moved the lever.
    SetAxis(throttle, 0, 0); // half way: only noted
    bindings_frame();
    EXPECT_EQ(flight::speed, 7 * 256);
    // 655 is 0.02 of the axis but 0.01 of the travel, as the axis runs from -1 to 1. So small a
    // move is treated as jitter of the lever.
    SetAxis(throttle, 0, -655); // 1 per cent of the travel back
    bindings_frame();
    EXPECT_EQ(flight::speed, 7 * 256);
    SetAxis(throttle, 0, -1966); // 3 per cent
    bindings_frame();
    // The target is 0.53 of 40 * 256, about 5427, reached from 1792 by adding the difference. The
    // margin of 3 allows for rounding to whole units.
    EXPECT_NEAR(flight::speed, 40 * 256 * 0.53, 3);
    EXPECT_NEAR(bindings_axis_input(BINDING_THROTTLE), 0.53, 1e-3);
    SetAxis(throttle, 0, 32767); // fully forward
    bindings_frame();
    // At 32767 the position is (1 - 1) / 2 = 0, so the whole speed is taken off.
    EXPECT_EQ(flight::speed, 0);
}

TEST_F(Bindings, DescribeNamesKindNumberAndConnection) {
    Binding b = {};
    char text[128];
    bindings_describe(&b, text, sizeof text);
    // An empty control shows a dash, not an empty text.
    EXPECT_STREQ(text, "-");
    b.kind = BINDING_BUTTON;
    b.number = 2;
    std::snprintf(b.name, sizeof b.name, "Gone Stick");
    bindings_describe(&b, text, sizeof text);
    // Numbers are kept from 0 and shown from 1, so 2 reads as "Button 3". No attached device
    // matches the name, hence the note at the end.
    EXPECT_STREQ(text, "Button 3  -  Gone Stick (not connected)");
    b.kind = BINDING_AXIS;
    b.invert = 1;
    b.dead_zone = 5;
    bindings_describe(&b, text, sizeof text);
    EXPECT_STREQ(text, "Axis 3 inverted, dead zone 5%  -  Gone Stick (not connected)");
    b.kind = BINDING_HAT;
    b.hat_direction = 8;
    bindings_describe(&b, text, sizeof text);
    // invert and dead_zone are still set from the axis above, but they mean nothing for a hat and
    // are not shown.
    EXPECT_STREQ(text, "Hat 3 left  -  Gone Stick (not connected)");
    EXPECT_STREQ(bindings_action_label(9), "Full speed (\\)");
    // An index past the last action or axis gives an empty string, not a null pointer, so the
    // result can be printed as it is.
    EXPECT_STREQ(bindings_action_label(23), "");
    EXPECT_STREQ(bindings_axis_label(4), "");
}

} // namespace
