// End to end: the real sr1-prism flies the sample mission with the scripted driver's virtual
// HOTAS. The bindings claim the stick, the throttle and the pedals, give them their name
// defaults and save the controls file beside the program; the next run reads the file back and
// keeps exactly its bindings. In another flight the controls menu (F10) binds a button of the
// virtual pad.
#include "tests/support/bmp_reader.h"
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

    // The frame and output dumps go to `dump_dir`, or to a folder of the run's own.
    ProgramRun Fly(const std::string& steps,
                   const std::vector<std::string>& devices = {"SR1_PRISM_VIRTUAL_HOTAS=1"},
                   const std::string& dump_dir = "") {
        ScriptedRun run;
        // The steps start after the loading; the ejection is pressed until it is taken.
        run.script = steps;
        for (int i = 0; i < 15; ++i)
            run.script += "2000 key Left_Ctrl;30 key e;";
        TempDir dumps;
        run.dump_dir = dump_dir.empty() ? dumps.path() : dump_dir;
        run.dump_ms = 1000;
        run.dump_kinds = "frame,out"; // a check counts the output dumps
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "SR1_PRISM_BINDINGS_TRACE=1"};
        run.env.insert(run.env.end(), devices.begin(), devices.end());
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

struct Rgb {
    unsigned r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb At(const BmpImage& image, int x, int y) {
    const uint32_t p = image.argb_at(x, y);
    return {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
}
bool Holds(const BmpImage& image, int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(image, x, y) == colour) return true;
    return false;
}

TEST_F(BindingsEndToEnd, TheControlsMenuBindsAPadButtonAndSavesIt) {
    // F10 in the flight; four rows down to the guns (over the "BUTTONS" header); Enter and the
    // pad's X button; Escape closes the menu. Afterwards X fires the guns through the binding.
    TempDir dumps;
    const std::string dump = dumps / "menu.bmp";
    ProgramRun run = Fly("6000 key F10;300 key Down;300 key Down;300 key Down;300 key Down;"
                         "300 key Return;300 pad x;600 key Escape;1000 pad x;",
                         {"SR1_PRISM_VIRTUAL_PAD=1", "SR1_PRISM_MENU_DUMP=" + dump}, dumps.path());
    const std::string& log = run.errors;
    const size_t open = log.find("controls: menu open\n");
    const size_t closed = log.find("controls: menu closed\n");
    ASSERT_NE(open, std::string::npos) << log;
    ASSERT_NE(closed, std::string::npos) << log;
    EXPECT_LT(open, closed);
    EXPECT_EQ(Count(log, "controls: menu open\n"), 1) << log;
    const size_t saved = log.find("controls: saved " + ControlsFile() + "\n", open);
    EXPECT_GT(saved, open) << log;
    EXPECT_LT(saved, closed) << log;
    // The pad press in the menu fired nothing; the one after it did.
    const size_t guns = log.find("bindings: guns down\n");
    ASSERT_NE(guns, std::string::npos) << log;
    EXPECT_GT(guns, closed);

    const std::string file = ReadFile(ControlsFile());
    EXPECT_NE(LineOf(file, "button guns 0 ", " button 2 0 0 0 SR1 Prism virtual pad"), "") << file;
    EXPECT_EQ(Count(file, "\ndevice "), 1) << file;

    // The last dump before the close: the 320 x 200 window's page, the bound cell in green and
    // the status line in yellow, over the dimmed grey.
    BmpImage page;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(dump, &page, &error)) << error;
    EXPECT_EQ(page.bits_per_pixel, 24);
    EXPECT_LT(page.stored_height, 0) << "rows top-down";
    ASSERT_EQ(page.width, 320);
    ASSERT_EQ(page.height, 200);
    // u 12: the panel is 288 wide from 16, from 10 to 190; the band 36 high.
    for (auto [x, y] : {std::pair{0, 0}, {15, 100}, {304, 100}, {160, 9}, {160, 190}, {319, 199}})
        EXPECT_EQ(At(page, x, y), (Rgb{39, 39, 39})) << x << "," << y;
    EXPECT_EQ(At(page, 16, 10), (Rgb{(70 * 242 + 13 * 96) / 255, (120 * 242 + 13 * 96) / 255,
                                     (190 * 242 + 13 * 96) / 255}));
    EXPECT_EQ(At(page, 16, 12), (Rgb{(16 * 242 + 13 * 96) / 255, (30 * 242 + 13 * 96) / 255,
                                     (60 * 242 + 13 * 96) / 255}));
    EXPECT_EQ(At(page, 16, 46), (Rgb{12, 18, 33})) << "the panel below the band";
    EXPECT_EQ(At(page, 303, 189), (Rgb{(70 * 242 + 13 * 96) / 255, (120 * 242 + 13 * 96) / 255,
                                       (190 * 242 + 13 * 96) / 255}));
    // Rows 18 high from 58: 4 of them fit above 142, so the guns' row 6 shows as the last of
    // rows 3..6, from 112 to 130; its second column's cell lies left of 16 + 288 * 64 / 100.
    const Rgb selected = {(20 * 242 + 13 * 96) / 255, (40 * 242 + 13 * 96) / 255,
                          (78 * 242 + 13 * 96) / 255};
    EXPECT_EQ(At(page, 28, 121), selected);
    const Rgb green = {(130 * 242 + 13 * 96) / 255, (230 * 242 + 13 * 96) / 255,
                       (150 * 242 + 13 * 96) / 255};
    EXPECT_TRUE(Holds(page, 80, 113, 130, 129, green)) << "the bound guns cell";
    const Rgb yellow = {(255 * 242 + 13 * 96) / 255, (210 * 242 + 13 * 96) / 255,
                        (90 * 242 + 13 * 96) / 255};
    EXPECT_TRUE(Holds(page, 28, 169, 292, 190, yellow)) << "the status line";

    // The presenter showed the page over the game: the window's last output while the menu was
    // open has the panel's top rule nearly opaque over whatever the game drew there.
    std::string output;
    for (size_t at = log.find("output dump ", open); at != std::string::npos && at < closed;
         at = log.find("output dump ", at + 1)) {
        const size_t end = log.find(" at ", at);
        output = log.substr(at + 12, end - at - 12);
    }
    ASSERT_NE(output, "") << log;
    BmpImage shown;
    ASSERT_TRUE(ReadBmpFile(output, &shown, &error)) << error;
    ASSERT_EQ(shown.width, 320);
    const Rgb rule = At(shown, 100, 10);
    const Rgb over_nothing = {70 * 242 / 255, 120 * 242 / 255, 190 * 242 / 255};
    for (auto [got, least] :
         {std::pair{rule.r, over_nothing.r}, {rule.g, over_nothing.g}, {rule.b, over_nothing.b}}) {
        EXPECT_GE(got, least) << rule;
        EXPECT_LE(got, least + 14) << rule;
    }
}

} // namespace
