// End to end: a saved game found again as a player finds it. The real sr1-prism on the sample
// data, driven by scripted keys and clicks on the test clock: the first run starts a new
// campaign, saves it into the first bunk and leaves through the airlock; the second run
// continues from the title, points at the sleeping pilot in that bunk, reads "Awaken BLUE.",
// clicks him, answers "Awaken BLUE? (Y/N)" with Y and walks out of the barracks into the bar.
// What the screen says is read from the frame dumps in the sample set's own font.
//
// And the start-up failure a player without a sound device meets: status 1, the reason on
// standard error and in the game's message box.
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/sample_bar_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The barracks' art (file 5 entry 12) and where the room draws bunk 0's sleeping pilot.
constexpr int kRoomsFile = 5, kBarracksEntry = 12, kFirstSleeperFrame = 1;
constexpr int kSleeperX = 109, kSleeperY = 86;
constexpr int kHintFont = 0; // the rooms' hint line

// Where `text`, printed in `font` as the game's printer lays it out (glyph after glyph), stands
// in the picture: every ink pixel in one colour and every other pixel of the glyph cells in
// another. -1, -1 when nowhere.
std::pair<int, int> FindText(const BmpImage& image, const FontPicture& font,
                             const std::string& text) {
    int width = 0;
    for (unsigned char c : text)
        width += font.glyphs[c].width;
    for (int y = 0; y + font.height <= image.height; ++y)
        for (int x = 0; x + width <= image.width; ++x) {
            int ink = -1;
            bool fits = true;
            int left = x;
            for (unsigned char c : text) {
                const FontGlyph& glyph = font.glyphs[c];
                for (int gy = 0; fits && gy < font.height; ++gy)
                    for (int gx = 0; fits && gx < glyph.width; ++gx) {
                        const uint8_t key = glyph.pixels[size_t(gy * glyph.width + gx)];
                        const int pixel = image.index_at(left + gx, y + gy);
                        if (key == font.key_foreground) {
                            if (ink < 0) ink = pixel;
                            fits = pixel == ink;
                        } else if (key == font.key_background && ink >= 0) {
                            fits = pixel != ink;
                        }
                    }
                if (!fits) break;
                left += glyph.width;
            }
            if (fits && ink >= 0) return {x, y};
        }
    return {-1, -1};
}

// The dumps, in order, in which the text is seen.
std::vector<size_t> DumpsShowing(const std::vector<std::string>& dumps, const FontPicture& font,
                                 const std::string& text) {
    std::vector<size_t> seen;
    std::string error;
    for (size_t i = 0; i < dumps.size(); ++i) {
        BmpImage image;
        if (ReadBmpFile(dumps[i], &image, &error) && FindText(image, font, text).first >= 0)
            seen.push_back(i);
    }
    return seen;
}

// The middle of what the sleeper's frame draws (its marker at the hot spot left out), on the
// screen where the room puts it.
bool SleeperMiddle(int* x, int* y) {
    const Shape* art =
        static_cast<const Shape*>(GetPacket(kRoomsFile, kBarracksEntry, PACKET_MAY_FAIL));
    if (!art) return false;
    int w = 0, h = 0, hot_x = 0, hot_y = 0;
    bool found = false;
    if (GetShapeFrameSize(art, kFirstSleeperFrame, &w, &h, &hot_x, &hot_y)) {
        std::vector<uint8_t> buffer(size_t(w) * size_t(h), 255);
        DrawShapeToBuffer(art, kFirstSleeperFrame, buffer.data(), w, h, hot_x, hot_y);
        int left = w, top = h, right = -1, bottom = -1;
        for (int by = 0; by < h; ++by)
            for (int bx = 0; bx < w; ++bx) {
                if (buffer[size_t(by * w + bx)] == 255 || (bx == hot_x && by == hot_y)) continue;
                left = std::min(left, bx);
                right = std::max(right, bx);
                top = std::min(top, by);
                bottom = std::max(bottom, by);
            }
        if (right >= 0) {
            *x = kSleeperX - hot_x + (left + right) / 2;
            *y = kSleeperY - hot_y + (top + bottom) / 2;
            found = true;
        }
    }
    FreeMem(const_cast<Shape*>(art));
    return found;
}

class ContinueEndToEnd : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        folder_ = std::make_unique<SampleDataFolder>(SampleAccess::private_copy);
    }
    void TearDown() override {
        folder_.reset();
        GameStateTest::TearDown();
    }
    ProgramRun Run(const std::string& script, const std::string& dumps) {
        ScriptedRun run;
        run.script = script;
        run.dump_dir = dumps;
        run.dump_ms = 1; // every present: a question box is presented once, then waits
        run.timeout_s = 120;
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "XDG_DATA_HOME=" + home_.path()};
        return RunScripted({BuiltProgram("sr1-prism")}, folder_->dir() / "SR1/GAMEDAT", run);
    }
    std::unique_ptr<SampleDataFolder> folder_;
    TempDir home_;
};

TEST_F(ContinueEndToEnd, ASavedGameIsAwakenedFromItsSleepingPilotAfterARestart) {
    ASSERT_TRUE(folder_->ok());
    int sleeper_x = 0, sleeper_y = 0;
    ASSERT_TRUE(SleeperMiddle(&sleeper_x, &sleeper_y)) << "the sample set has no sleeping pilot";
    const FontPicture font = BuiltinFont(kHintFont);
    const FontPicture box_font = BuiltinFont(FONT_MESSAGE_BOX);

    // Run 1: a new campaign (the simulator's board ended by K), the bar's door to the barracks,
    // bunk 0 saved as BLUE, out through the airlock.
    TempDir dumps1;
    const ProgramRun first = Run("1200 key Return;300 key s;12000 key k;2500 click 300,90;"
                                 "3000 click 123,91;1400 move 123,91;" +
                                     TypeKeys("BLUE") + "500 key Return;2000 click 233,57;"
                                                        "1500 key y;",
                                 dumps1.path());
    ASSERT_FALSE(first.timed_out) << first.errors;
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_NE(first.errors.find("You step out of the airlock"), std::string::npos) << first.errors;

    // Run 2: continue; the pointer on the sleeper, a click on him, Y; the bar's door, and a
    // last move of the pointer in the bar, which it draws before it ends with the script.
    TempDir dumps2;
    const std::string at = std::to_string(sleeper_x) + "," + std::to_string(sleeper_y);
    const ProgramRun second = Run("1200 key Return;300 key c;2500 move " + at + ";1500 click " +
                                      at + ";1500 key y;2500 click 20,60;3000 move 160,100;",
                                  dumps2.path());
    ASSERT_FALSE(second.timed_out) << second.errors;
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.errors.find("runtime error:"), std::string::npos) << second.errors;
    EXPECT_NE(second.errors.find("Title menu: the buttons are up (new campaign, continue)."),
              std::string::npos)
        << second.errors;
    EXPECT_NE(second.errors.find("Title menu: continue."), std::string::npos) << second.errors;
    // The walk ends in the bar, where the script runs out.
    EXPECT_NE(second.errors.find("Bar: no input can come; quitting."), std::string::npos)
        << second.errors;
    EXPECT_EQ(second.errors.find("Barracks: no input can come"), std::string::npos)
        << second.errors;

    // What the screen said, in this order: the hint, the question, the loading box, the bar.
    const std::vector<std::string> dumps = ListFrameDumps(dumps2.path());
    ASSERT_FALSE(dumps.empty());
    const std::vector<size_t> hint = DumpsShowing(dumps, font, "Awaken BLUE.");
    const std::vector<size_t> question = DumpsShowing(dumps, box_font, "Awaken BLUE? (Y/N)");
    const std::vector<size_t> loading = DumpsShowing(dumps, box_font, "Loading Game...");
    ASSERT_FALSE(hint.empty()) << "the sleeper's hint never read \"Awaken BLUE.\"";
    ASSERT_FALSE(question.empty()) << "no \"Awaken BLUE? (Y/N)\"";
    EXPECT_LT(hint.front(), question.front());
    std::string error;
    size_t bar = dumps.size();
    for (size_t i = question.front(); i < dumps.size() && bar == dumps.size(); ++i) {
        BmpImage image;
        if (ReadBmpFile(dumps[i], &image, &error) &&
            image.index_at(0, 0) == sample_bar_marker(0, 0))
            bar = i;
    }
    EXPECT_LT(bar, dumps.size()) << "the bar was never shown after the awakening";
    if (!loading.empty()) {
        EXPECT_LT(loading.front(), bar);
    }
}

// No sound device: the program ends at once as a start-up failure, saying why where a player
// can read it (the "NOTICE" box's line on standard error stands for the box, which a headless
// display never shows, so nothing waits on it).
TEST_F(ContinueEndToEnd, NoSoundDeviceEndsTheStartWithStatusOneAndTheReasonInTheBox) {
    ASSERT_TRUE(folder_->ok());
    ScriptedRun run;
    run.script = "60000 key Return;";
    run.timeout_s = 60;
    run.env = {"SR1_PRISM_TEST_CLOCK=1", "SDL_AUDIODRIVER=no-such-driver",
               "SR1_PRISM_WINDOW=320x200", "XDG_DATA_HOME=" + home_.path()};
    TempDir dumps;
    run.dump_dir = dumps.path();
    const ProgramRun result =
        RunScripted({BuiltProgram("sr1-prism")}, folder_->dir() / "SR1/GAMEDAT", run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(result.errors.find("Failed to init SDL audio: "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("NOTICE: Failed to init SDL audio: "), std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("Title menu reached."), std::string::npos) << result.errors;
}

} // namespace
