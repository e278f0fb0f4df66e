// End to end: the real sr1-prism flies the sample mission with the scripted driver's virtual
// HOTAS. The bindings claim the stick, the throttle and the pedals, give them their name
// defaults and save the controls file beside the program; the next run reads the file back and
// keeps exactly its bindings.
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>
#include <string>

namespace {

class BindingsEndToEnd : public SharedSampleSet<testing::Test> {
  protected:
    // The program is copied to a folder of the test's own, so the controls file it keeps
    // beside itself is this test's alone.
    void SetUp() override {
        ASSERT_TRUE(written_);
        program_ = bin_ / "sr1-prism";
        std::error_code error;
        std::filesystem::copy_file(BuiltProgram("sr1-prism"), program_,
                                   std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << error.message();
    }

    ProgramRun Fly(const std::string& steps) {
        ScriptedRun run;
        // The steps start after the loading; the ejection is pressed until it is taken.
        run.script = steps;
        for (int i = 0; i < 15; ++i)
            run.script += "2000 key Left_Ctrl;30 key e;";
        TempDir dumps;
        run.dump_dir = dumps.path();
        run.dump_ms = 1000;
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "SR1_PRISM_VIRTUAL_HOTAS=1", "SR1_PRISM_BINDINGS_TRACE=1"};
        ProgramRun result = RunScripted({program_, "Kzfguc", "l"}, *data_ / "SR1/GAMEDAT", run);
        EXPECT_FALSE(result.timed_out) << result.errors;
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.errors.find("Flight over: state 2"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("runtime error:"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find("ERROR: AddressSanitizer"), std::string::npos)
            << result.errors;
        return result;
    }

    std::string ControlsFile() const { return bin_ / "sr1-prism-controls.txt"; }

    TempDir bin_;
    std::string program_;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The line that starts and ends as given, or "".
std::string LineOf(const std::string& text, const std::string& start, const std::string& end) {
    for (const std::string& line : Lines(text))
        if (line.rfind(start, 0) == 0 && line.size() >= start.size() + end.size() &&
            line.compare(line.size() - end.size(), end.size(), end) == 0)
            return line;
    return "";
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(BindingsEndToEnd, TheVirtualHotasIsBoundByNameAndTheFileIsReadBackNextRun) {
    // Guns on the stick's button 0, the afterburner on the throttle's button 0 (the stick's
    // button 2 holds the first control), the front view on the hat.
    ProgramRun first =
        Fly("6000 jbutton 0.0;500 jbutton 1.0;500 jhat 0.0 1;300 jhat 0.0 0;1000 jaxis 1.2 -32768;"
            "1000 jaxis 0.1 20000;1000 jaxis 0.1 0;");
    const std::string& log = first.errors;
    EXPECT_TRUE(Has(log, "controls: joystick SR1 Prism virtual flight stick (")) << log;
    EXPECT_TRUE(Has(log, "controls: defaults for SR1 Prism virtual flight stick (4 axes, 12 "
                         "buttons, 1 hats)\n"))
        << log;
    EXPECT_TRUE(Has(log, "controls: defaults for SR1 Prism virtual throttle (3 axes, 8 buttons, "
                         "0 hats)\n"))
        << log;
    EXPECT_TRUE(Has(log, "controls: defaults for SR1 Prism virtual rudder pedals (3 axes, 0 "
                         "buttons, 0 hats)\n"))
        << log;
    EXPECT_TRUE(Has(log, "controls: saved " + ControlsFile() + "\n")) << log;
    for (const char* trace :
         {"bindings: guns down\n", "bindings: guns up\n", "bindings: afterburner down\n",
          "bindings: view-front down\n", "bindings: view-front up\n"})
        EXPECT_TRUE(Has(log, trace)) << trace << log;

    std::string file = ReadFile(ControlsFile());
    EXPECT_EQ(file.rfind("# Skyreach Prism controls: F10 in the game changes them.\n", 0), 0u)
        << file;
    EXPECT_EQ(Count(file, "\ndevice "), 3) << file;
    EXPECT_NE(LineOf(file, "axis throttle 1 ", " axis 2 0 0 0 SR1 Prism virtual throttle"), "")
        << file;
    EXPECT_NE(LineOf(file, "axis yaw 1 ", " axis 2 0 0 3 SR1 Prism virtual rudder pedals"), "")
        << file;

    // The player moves the guns to the stick's button 3: the next run keeps exactly that.
    const std::string guns = LineOf(file, "button guns 0 ",
                                    " button 0 0 0 0 SR1 Prism virtual "
                                    "flight stick");
    ASSERT_NE(guns, "") << file;
    std::string edited;
    for (const std::string& line : Lines(file)) {
        if (line.rfind("button lock 0 ", 0) == 0) continue;
        if (line == guns)
            edited += guns.substr(0, 14 + 33) + "button 3 0 0 0 SR1 Prism virtual flight stick\n";
        else
            edited += line + "\n";
    }
    file = edited;
    ASSERT_TRUE(WriteFile(ControlsFile(), file));

    ProgramRun second = Fly("6000 jbutton 0.0;500 jbutton 0.3;");
    const std::string& again = second.errors;
    EXPECT_FALSE(Has(again, "controls: defaults")) << again;
    EXPECT_FALSE(Has(again, "controls: saved")) << again;
    EXPECT_TRUE(Has(again, "controls: joystick SR1 Prism virtual throttle (")) << again;
    // Button 0 is bound to nothing now; button 3 fires the guns.
    EXPECT_EQ(Count(again, "bindings: guns down\n"), 1) << again;
    EXPECT_FALSE(Has(again, "bindings: lock")) << again;
    EXPECT_EQ(ReadFile(ControlsFile()), file);
}

} // namespace
