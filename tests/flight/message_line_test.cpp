// The cockpit message line's layout and its limits, and the canopy damage marks.
#include "tests/flight/cockpit_fixture.h"

#include "engine/colors.h"
#include "flight/nav_map.h"
#include "flight/simulator.h"

#include <string>

namespace {

// The buffer has 8 bytes more than the callee is told of, all filled with '#', so a write past the
// limit shows up. The size passed on includes the terminator, and the returned string is read up
// to it.
std::string Laid(const std::string& text, int chars_per_line) {
    char out[MESSAGE_LAID_OUT_LIMIT + 1 + 8];
    std::memset(out, '#', sizeof out);
    LayOutMessageLine(text.c_str(), chars_per_line, out, MESSAGE_LAID_OUT_LIMIT + 1);
    // Nothing beyond the room it was given.
    for (size_t k = MESSAGE_LAID_OUT_LIMIT + 1; k < sizeof out; ++k)
        EXPECT_EQ(out[k], '#');
    return out;
}

TEST(MessageLine, LinesBreakAtTheirLastSpaceOrAfterAFullLine) {
    struct Case {
        const char* text;
        int chars_per_line;
        const char* laid;
    };
    // At 9 characters, "one two t" is cut back to its last space, which leaves "three fou" to be
    // cut back in the same way, and then "four". The spaces at a break are dropped, a whole run of
    // them too: "ab   cd" gives no blank line and no indented "cd".
    const Case cases[] = {
        {"Objective Reached", 47, "Objective Reached"},
        {"one two three four", 9, "one two\nthree\nfour"},
        {"abcdefghijklmnop", 5, "abcde\nfghij\nklmno\np"}, // no space: cut at the line length
        {"abcde fgh", 5, "abcde\nfgh"},                    // a space right after a full line
        {"ab   cd", 3, "ab\ncd"},
        {"", 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Laid(c.text, c.chars_per_line), c.laid) << c.text;
}

TEST(MessageLine, LongTextsAreCutNeverOverrun) {
    const std::string long_words(300, 'x');
    std::string spaced;
    while (spaced.size() < 300)
        spaced += "radio chatter ";
    for (const std::string& text : {long_words, spaced}) {
        // A width of 1 asks for a break after nearly every letter, the most that breaks can add;
        // 200 is wider than the text that is read, so the limits alone cut it.
        for (int chars_per_line : {1, 5, 29, 47, 200}) {
            const std::string laid = Laid(text, chars_per_line);
            EXPECT_LE(laid.size(), size_t(MESSAGE_LAID_OUT_LIMIT)) << chars_per_line;
            // Breaks replace spaces, so the two texts can only be compared with both removed. What
            // is left of the laid-out text must then be a prefix of what is left of the first 95
            // characters.
            std::string letters;
            for (char c : laid)
                if (c != '\n') letters += c;
            // What is laid out comes from the first 95 characters only.
            const std::string first = text.substr(0, MESSAGE_TEXT_LIMIT);
            std::string first_letters;
            for (char c : first)
                if (c != ' ') first_letters += c;
            std::string laid_letters;
            for (char c : letters)
                if (c != ' ') laid_letters += c;
            EXPECT_EQ(first_letters.compare(0, laid_letters.size(), laid_letters), 0);
        }
    }
    // 47 letters, a break and 39 letters make 87 characters. Only 86 of the 95 letters read get
    // in, so here it is the room for the laid-out text that ends the line, not the text limit.
    EXPECT_EQ(Laid(long_words, 47), std::string(47, 'x') + "\n" + std::string(39, 'x'));
}

using MessageShow = CockpitTest;

TEST_F(MessageShow, ShownUnlessTheNavMapIsOpen) {
    static const char text[] = "Wait for Zarova";
    // The refused call comes first, while the text is still null and the timer 0; after a shown
    // message these checks would mean nothing.
    bNavMapOpen = 1;
    ShowCockpitMessage(text, 80, 20);
    EXPECT_EQ(pMessageText, nullptr);
    EXPECT_EQ(nMessageTimer, 0);
    bNavMapOpen = 0;
    ShowCockpitMessage(text, 80, 20);
    // This compares addresses: the message is kept as a pointer to the caller's text, so that text
    // must outlive its display. Here it is static.
    EXPECT_EQ(pMessageText, text);
    EXPECT_EQ(nMessageColour, 80);
    EXPECT_EQ(nMessageTimer, 20);
}

class DamageMarks : public CockpitTest {
  protected:
    void SetUp() override {
        CockpitTest::SetUp();
        pCockpitDamageMarkArt = SolidFramesShape(4, 3, 60); // spot s: colour 60 + s
    }
};

TEST_F(DamageMarks, WithoutTheCanopyAnimationMarksShowAtOnce) {
    MarkCockpitDamage(1);
    EXPECT_EQ(anCockpitDamageMark[1], 1);
    EXPECT_EQ(Pixel(132, 96), 61);
    EXPECT_EQ(Pixel(224, 5), 0) << "only marked spots";
    // Wiping the screen before the redraw shows that the mark is remembered in anCockpitDamageMark
    // and not just left over as pixels.
    FillScreen(0);
    DrawCockpitDamageMarks();
    EXPECT_EQ(Pixel(132, 96), 61);
    EXPECT_NE(pCockpitDamageMarkArt, nullptr) << "the cockpit's shape stays with its owner";
    // The shape the cockpit keeps is still a live block: reading it again is safe.
    EXPECT_EQ(GetShapeFrameCount(reinterpret_cast<const Shape*>(pCockpitDamageMarkArt)), 4);
    ClearCockpitDamageMarks();
    FillScreen(0);
    DrawCockpitDamageMarks();
    EXPECT_EQ(Pixel(132, 96), 0);
}

TEST_F(DamageMarks, NoMarkInTheSimulatorOrOutsideTheFrontView) {
    bSimulatorMode = 1;
    MarkCockpitDamage(0);
    bSimulatorMode = 0;
    eViewMode = VIEW_CHASE;
    MarkCockpitDamage(2);
    // The front view has to be back before the bad spot numbers are tried, or the view would
    // reject them and their range check would go untested. Valid spots are 0 to 3.
    eViewMode = VIEW_FRONT;
    MarkCockpitDamage(7);
    MarkCockpitDamage(-1);
    for (int32_t mark : anCockpitDamageMark)
        EXPECT_EQ(mark, 0);
}

TEST_F(DamageMarks, CanopyHitAnimationThenTheMark) {
    // With the animation's art loaded, a hit is no longer drawn at once but starts the animation.
    pDamageAnimArt = SolidFramesShape(8, 2, 200);
    pCanopyHitSave = static_cast<uint8_t*>(AllocMem(64, 0));
    // The background colour 9 differs from the marks' 60 to 63 and the animation's 200 to 207, so
    // each pixel read below tells which of the three is there.
    FillScreen(9);
    MarkCockpitDamage(3);
    EXPECT_EQ(nDamageAnimStep, 0x7fff);
    MarkCockpitDamage(0);
    EXPECT_EQ(anCockpitDamageMark[0], 1) << "marked now, drawn later";
    int sounds = 0;
    for (int update = 0; update < 8; ++update) {
        // The background is put back before each animation step draws the next frame.
        RestoreDamageMarkBackground();
        // CountCalls gives a running total, so the difference is what this one step played; the
        // whole animation must play a single sound.
        const int before = CountCalls("PlayPannedWave");
        AnimateDamageMark();
        sounds += CountCalls("PlayPannedWave") - before;
        if (nDamageAnimStep < 8) {
            EXPECT_EQ(Pixel(149, 161), 200 + nDamageAnimStep);
        }
    }
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(nDamageAnimStep, 8);
    // The mark drawn at step 3 is the last one marked; the other waits for the next redraw.
    EXPECT_EQ(Pixel(224, 5), 60);
    // Spot 3 started the animation, but spot 0 was marked after it and is the one drawn. Spot 3
    // still shows the background until all marks are redrawn.
    EXPECT_EQ(Pixel(151, 161), 9);
    DrawCockpitDamageMarks();
    EXPECT_EQ(Pixel(151, 161), 63);
    // Step 8 is the idle state, and it takes one more call in that state to free the art and clear
    // its pointer.
    AnimateDamageMark();
    EXPECT_EQ(pDamageAnimArt, nullptr) << "released once idle";
}

} // namespace
