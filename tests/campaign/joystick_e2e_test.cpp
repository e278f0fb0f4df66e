// End to end: the real sr1-prism flies the sample gunnery mission with the scripted driver's
// virtual pad, then with its virtual HOTAS, on the test clock with a fixed seed. The flight's step
// trace shows the throttle, the stick turning the ship and the view button's view; the pad's
// rumble callback shows the guns and the hits reaching the device.
#include "platform/standin_log.h"
#include "platform/joystick_calibration.h"
#include "tests/campaign/direct_flight.h"
#include "tests/support/sample_fixture.h"
#include "tools/writers/sample_combat_mission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The player's ship and the camera at one simulation step, from the step trace.
struct Step {
    unsigned step = 0;
    int camera = -1;
    unsigned facing = 0;
    int speed = 0;
    int shots = 0; // gun shots in flight (class 8)
};

std::vector<Step> ReadSteps(const std::string& log) {
    std::vector<Step> steps;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        Step s;
        unsigned key = 0;
        int view = 0;
        if (std::sscanf(line.c_str(), "step %u: key %x view %d camera %d", &s.step, &key, &view,
                        &s.camera) == 4) {
            steps.push_back(s);
            continue;
        }
        unsigned at = 0, facing = 0;
        int slot = 0, cls = 0, type = 0, target = 0, objective = 0;
        if (!steps.empty() &&
            std::sscanf(line.c_str(),
                        "  object %d class %d type %d target %d objective %d at %x facing %x",
                        &slot, &cls, &type, &target, &objective, &at, &facing) == 7 &&
            cls == 8)
            ++steps.back().shots;
        if (!steps.empty() &&
            std::sscanf(line.c_str(),
                        "  object 0 class %d type %d target %d objective %d at %x facing %x "
                        "speed %d",
                        &cls, &type, &target, &objective, &at, &steps.back().facing,
                        &steps.back().speed) == 7)
            continue;
    }
    return steps;
}

// The strengths the device's rumble callback saw, in order.
std::vector<std::pair<unsigned, unsigned>> ReadRumble(const std::string& log, const char* device) {
    std::vector<std::pair<unsigned, unsigned>> out;
    const std::string prefix = std::string("autoscript: ") + device + " rumble %u %u";
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        unsigned low = 0, high = 0;
        if (std::sscanf(line.c_str(), prefix.c_str(), &low, &high) == 2) out.push_back({low, high});
    }
    return out;
}

// The game's stick needs the calibration's stepped read; while it is still a stand-in no
// device becomes the game's joystick and these flights have nothing to show.
bool CalibrationIsStandIn() {
    standin_log_begin();
    JoystickDoublePressed(0);
    standin_log_end();
    const std::vector<std::string> calls = standin_log_calls();
    return std::find(calls.begin(), calls.end(), "JoystickDoublePressed") != calls.end();
}

class JoystickEndToEnd : public SharedSampleSet<testing::Test> {
  protected:
    void SetUp() override {
        if (CalibrationIsStandIn()) GTEST_SKIP() << "the joystick calibration is a stand-in";
    }

    static ProgramRun Fly(const char* device_variable, const std::string& axes_mode,
                          const std::string& script) {
        ScriptedRun run;
        run.script = script;
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   std::string(device_variable) + "=1", "SR1_PRISM_FLIGHT_TRACE_STEPS=0-100000"};
        return RunScripted({BuiltProgram("sr1-prism"), "--joystick-debug",
                            "--joystick-axes=" + axes_mode, "Kzfguc", "l",
                            "s" + std::to_string(SAMPLE_COMBAT_SERIES), "m0"},
                           *data_ / "SR1/GAMEDAT", run);
    }

    // The last traced step at or before the given one.
    static Step At(const std::vector<Step>& steps, unsigned step) {
        Step found;
        for (const Step& s : steps)
            if (s.step <= step) found = s;
        return found;
    }
};

// Throttle, stick, trigger and view button, each in its own stretch of the flight; ejecting
// ends a flight that outlives the enemy's guns. The second script is the same flight with the
// trigger left alone (the left trigger moved short of its threshold instead).
std::string PadScript(const char* trigger_axis) {
    return std::string("1000 axis righty -32768;1500 axis righty 0;"
                       "300 axis lefty -24000;800 axis lefty 0;"
                       "300 axis leftx 24000;800 axis leftx 0;300 axis ") +
           trigger_axis + " 32767;1000 axis " + trigger_axis +
           " -32768;"
           "300 pad misc1;"
           "20000 key Left_Ctrl;30 key e";
}

int Shots(const std::vector<Step>& steps) {
    int shots = 0;
    for (const Step& s : steps)
        shots += s.shots;
    return shots;
}

TEST_F(JoystickEndToEnd, AVirtualPadFliesFiresCyclesTheViewAndFeelsTheHits) {
    ProgramRun result = Fly("SR1_PRISM_VIRTUAL_PAD", "twin-stick-roll", PadScript("righttrigger"));
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_NE(result.output.find("SDL joystick slot 0 opened: SR1 Prism virtual pad"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("SDL joystick view 0 -> 1\n"), std::string::npos) << result.output;

    const std::vector<Step> steps = ReadSteps(result.errors);
    ASSERT_GT(steps.size(), 100u) << result.errors.substr(0, 4000);
    const Step first = steps.front();
    const Step last = steps.back();
    // The right stick pushed forward opened the throttle.
    int top_speed = 0;
    for (const Step& s : steps)
        top_speed = std::max(top_speed, s.speed);
    EXPECT_GT(top_speed, first.speed);
    // The left stick turned the ship.
    int turned = 0;
    for (const Step& s : steps)
        turned |= s.facing != first.facing;
    EXPECT_TRUE(turned);
    // The view button went from the front view to the right one.
    EXPECT_EQ(first.camera, 0);
    int right_view = 0;
    for (const Step& s : steps)
        right_view |= s.camera == 1;
    EXPECT_TRUE(right_view);
    EXPECT_GT(last.step, first.step);

    // The right trigger fired the guns: more shots than in the same flight without it.
    ProgramRun quiet = Fly("SR1_PRISM_VIRTUAL_PAD", "twin-stick-roll", PadScript("lefttrigger"));
    ExpectCleanExit(quiet);
    EXPECT_GT(Shots(steps), Shots(ReadSteps(quiet.errors)) + 5);

    // The enemy's hits shook the pad; every rumble stops again.
    const auto rumble = ReadRumble(result.errors, "pad");
    ASSERT_FALSE(rumble.empty()) << result.errors.substr(0, 4000);
    const std::pair<unsigned, unsigned> hits[] = {
        {22528, 28672}, {30720, 32768}, {40960, 36864}, // damage
        {26624, 20480}, {34816, 26624}, {45056, 30720}, // collisions
    };
    int felt_hit = 0;
    std::string felt;
    for (const auto& r : rumble) {
        felt_hit |= std::find(std::begin(hits), std::end(hits), r) != std::end(hits);
        felt += std::to_string(r.first) + "/" + std::to_string(r.second) + " ";
    }
    EXPECT_TRUE(felt_hit) << felt;
    EXPECT_EQ(rumble.back(), (std::pair<unsigned, unsigned>{0, 0}));
}

// The flight stick steers and fires, its throttle axis sets the speed.
const char* const kHotasScript = "1000 jaxis 0.3 -32768;1500 jaxis 0.3 0;"
                                 "300 jaxis 0.1 -24000;800 jaxis 0.1 0;"
                                 "300 jaxis 0.2 24000;800 jaxis 0.2 0;"
                                 "300 jbutton 0.0 1000;"
                                 "3000 key Left_Ctrl;30 key e";

TEST_F(JoystickEndToEnd, AVirtualHotasSteersAndOpensTheThrottle) {
    ProgramRun result = Fly("SR1_PRISM_VIRTUAL_HOTAS", "hotas-yaw", kHotasScript);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    const std::vector<Step> steps = ReadSteps(result.errors);
    ASSERT_GT(steps.size(), 100u) << result.errors.substr(0, 4000);
    const Step first = steps.front();
    int top_speed = 0, turned = 0;
    for (const Step& s : steps) {
        top_speed = std::max(top_speed, s.speed);
        turned |= s.facing != first.facing;
    }
    EXPECT_GT(top_speed, first.speed);
    EXPECT_TRUE(turned);
}

} // namespace
