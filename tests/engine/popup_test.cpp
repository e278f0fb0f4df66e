/*
 * Checks pop-up windows, the message box and mouse hot spots by drawing them and reading the
 * screen's pixels back. Windows form a stack: pCurrentTextWindow is the top, link leads to the
 * window below, and g_base lies at the bottom, so the tests check both the pixels and that pointer
 * after opening and closing. HotSpotTest builds on PopupTest because hints are printed with the
 * same fonts. Much of the state is global (current window, message box, pointer, hint), so SetUp
 * and TearDown put back what the next test relies on.
 */
#include "engine/popup.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/pointer.h"
#include "engine/viewport.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/engine/raster_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Lives outside the fixture, so a pointer to it stays valid between tests. SetUp copies the
// default in again, so one test's changes do not reach the next.
TextWindow g_base = defaultTextWindow;

// Fonts 0 and 1 are block fonts, 10 pixels wide, for the life of each test; their pixels are
// the character + 128, so no box colour reads as a character.
constexpr int kShift = 128;
class PopupTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        font0_ = std::make_unique<CachedFont>(0, WriteFont(BlockFont(10, 8, kShift)));
        font1_ = std::make_unique<CachedFont>(1, WriteFont(BlockFont(10, 8, kShift)));
        g_base = defaultTextWindow;
        SetTextWindow(&g_base);
    }
    void TearDown() override {
        // A test that stopped early may leave its box up. It is closed while the screen and fonts
        // still exist, since closing restores pixels and the current window.
        CloseMessageBox();
        // Hot spot tests end with hintTextWindow current, so the base window is put back before
        // the fonts go.
        SetTextWindow(&g_base);
        font0_.reset();
        font1_.reset();
        ScreenTest::TearDown();
    }
    // The characters drawn on row y between two columns, one per 10-pixel cell from the first.
    std::string Text(int y, int from = 0, int to = 319, int* start = nullptr) {
        std::string s;
        int first = -1;
        // Characters 32 to 126 are drawn as pixel values 160 to 254, so box colours such as 37 and
        // 80 are skipped. The first hit fixes the cell grid: in "FIRST 1" the digit is 60 pixels
        // after the F and is read, while the blank cell at 50 adds nothing. Over a patterned
        // screen, callers keep the columns inside the frame so that the pattern is not read as
        // text.
        for (int x = from; x <= to; ++x)
            if (At(x, y) >= 32 + kShift && At(x, y) < 127 + kShift) {
                if (first < 0) first = x;
                if ((x - first) % 10 == 0) s += char(At(x, y) - kShift);
            }
        if (start) *start = first;
        return s;
    }
    std::unique_ptr<CachedFont> font0_, font1_;
};

TEST_F(PopupTest, NestedPopupsClosedInReverseLeaveTheScreenAsItWas) {
    FillScreenPattern();
    const std::vector<uint8_t> before = ScreenCopy();
    PopupWindow a{}, b{};
    // Both corners belong to the box: column 200 is frame, and column 201 still has the old pixel.
    ASSERT_EQ(OpenPopupWindow(&a, 0, ScreenRect{20, 20, 200, 100}, 15, 37, 80), 1);
    EXPECT_EQ(pCurrentTextWindow, &a.text);
    EXPECT_EQ(At(20, 20), 80); // the frame on the box's edge
    EXPECT_EQ(At(200, 100), 80);
    EXPECT_EQ(At(21, 21), 37); // the inside in the background colour
    EXPECT_EQ(At(201, 100), before[100 * 320 + 201]);
    PopupPrintf(&a, 5, 5, 0, "FIRST %d", 1);
    EXPECT_EQ(Text(25, 21, 199), "FIRST1"); // the space is a transparent cell
    // This box overlaps the first in columns 100 to 200 and rows 50 to 100, so the pixels under it
    // include part of that box. This is why the top one has to close first.
    ASSERT_EQ(OpenPopupWindow(&b, -1, ScreenRect{100, 50, 300, 150}, 15, 7, 80), 1);
    EXPECT_EQ(b.link, &a.text);
    PopupPrintf(&b, 5, 5, 0, "SECOND");
    ClosePopupWindow(&b);
    EXPECT_EQ(pCurrentTextWindow, &a.text);
    EXPECT_EQ(Text(25, 21, 199), "FIRST1"); // the space is a transparent cell
    ClosePopupWindow(&a);
    EXPECT_EQ(pCurrentTextWindow, &g_base);
    EXPECT_EQ(ScreenCopy(), before);
    ClosePopupWindow(&a); // a second close does nothing
    EXPECT_EQ(pCurrentTextWindow, &g_base);
}

TEST_F(PopupTest, APopupThatCannotSaveItsAreaLeavesTheStackAlone) {
    std::vector<std::unique_ptr<Viewport>> filler;
    // Takes up the whole surface list with tiny viewports, leaving a pop-up no entry for the copy
    // of its area.
    while (SurfaceCount() < SURFACE_LIST_SIZE) {
        filler.push_back(std::make_unique<Viewport>());
        SetViewportClip(filler.back().get(), 0, 0, 0, 0);
        ASSERT_TRUE(alloc_viewport(filler.back().get(), 0, 0));
    }
    const std::vector<uint8_t> before = ScreenCopy();
    PopupWindow p{};
    EXPECT_EQ(OpenPopupWindow(&p, 0, ScreenRect{20, 20, 60, 60}, 15, 37, 80), 0);
    EXPECT_EQ(pCurrentTextWindow, &g_base);
    EXPECT_EQ(ShowMessageBox(1, "no room"), 0);
    EXPECT_EQ(pMessageBox, nullptr);
    EXPECT_EQ(ScreenCopy(), before);
    // Gives the list entries back before the vector deletes the viewports, so later tests can
    // allocate.
    for (auto& v : filler)
        free_viewport(v.get());
}

TEST_F(PopupTest, MessageBoxIsCentredAroundItsTextAndPresented) {
    FillScreenPattern();
    const std::vector<uint8_t> before = ScreenCopy();
    const uint32_t presents = dib_present_count();
    // Text centred on column 160 covers 110 to 209. The frame stands at 109 and 211, leaving an
    // inside of 110 to 210.
    ASSERT_EQ(ShowMessageBox(1, "%s", "ABCDEFGHIJ"), 1); // 100 pixels
    EXPECT_GT(dib_present_count(), presents);
    ASSERT_NE(pMessageBox, nullptr);
    EXPECT_EQ(pMessageBox->rect.left, 109);
    EXPECT_EQ(pMessageBox->rect.right, 211);
    EXPECT_EQ(pMessageBox->rect.top, 40);
    EXPECT_EQ(pMessageBox->rect.bottom, 60);
    EXPECT_EQ(At(109, 40), acColorIndex[MESSAGE_BOX_FRAME_COLOUR]);
    EXPECT_EQ(At(211, 60), acColorIndex[MESSAGE_BOX_FRAME_COLOUR]);
    EXPECT_EQ(At(110, 41), acColorIndex[MESSAGE_BOX_BACKGROUND_COLOUR]);
    EXPECT_EQ(At(108, 40), before[40 * 320 + 108]);
    int start = -1;
    EXPECT_EQ(Text(46, 110, 210, &start), "ABCDEFGHIJ"); // 6 rows below the top, centred
    EXPECT_EQ(start, 110);
    EXPECT_EQ(Text(45, 110, 210), "");

    const uint32_t before_close = dib_present_count();
    CloseMessageBox();
    EXPECT_EQ(pMessageBox, nullptr);
    EXPECT_GT(dib_present_count(), before_close);
    EXPECT_EQ(ScreenCopy(), before);
    EXPECT_EQ(pCurrentTextWindow, &g_base);
    const uint32_t idle = dib_present_count();
    CloseMessageBox(); // none up: nothing
    EXPECT_EQ(dib_present_count(), idle);
}

TEST_F(PopupTest, OutsideTextPrintsAsTextNeverAsAFormat) {
    // A call sign or a file name holding '%' codes reaches the printer as plain text.
    ASSERT_EQ(ShowMessageBox(1, "%s", "5%d%s%P"), 1);
    EXPECT_EQ(Text(46, pMessageBox->rect.left, pMessageBox->rect.right), "5%d%s%P");
    CloseMessageBox();
    PopupWindow p{};
    ASSERT_EQ(OpenPopupWindow(&p, 0, ScreenRect{0, 100, 319, 140}, 15, 7, 80), 1);
    PopupPrintf(&p, 2, 2, 0, "%s", "A%XB");
    EXPECT_EQ(Text(102, 1, 318), "A%XB");
    ClosePopupWindow(&p);
    // Overlong texts are cut to their buffers; the box stays on the screen.
    const std::string longer(300, 'W');
    // 300 characters of 10 pixels would need 3000 pixels on a screen 320 wide.
    ASSERT_EQ(ShowMessageBox(1, "%s", longer.c_str()), 1);
    EXPECT_GE(pMessageBox->rect.left, 0);
    EXPECT_LE(pMessageBox->rect.right, 319);
    CloseMessageBox();
}

TEST_F(PopupTest, ASecondMessageBoxReplacesTheFirstAndKeepsTheStack) {
    FillScreenPattern();
    const std::vector<uint8_t> before = ScreenCopy();
    ASSERT_EQ(ShowMessageBox(1, "FIRST MESSAGE"), 1);
    // Shown without closing the first. The link to g_base below proves that the old box left the
    // stack, and the final screen comparison that its wider area, 130 pixels of text against 40,
    // was restored too.
    ASSERT_EQ(ShowMessageBox(1, "NEXT"), 1);
    EXPECT_EQ(Text(46, pMessageBox->rect.left + 1, pMessageBox->rect.right - 1), "NEXT");
    EXPECT_EQ(pMessageBox->link, &g_base);
    CloseMessageBox();
    EXPECT_EQ(pCurrentTextWindow, &g_base);
    EXPECT_EQ(ScreenCopy(), before);

    // With a pop-up over the box, the box is left as it is and the text goes to the log.
    ASSERT_EQ(ShowMessageBox(1, "UNDER"), 1);
    PopupWindow over{};
    ASSERT_EQ(OpenPopupWindow(&over, 0, ScreenRect{100, 30, 220, 70}, 15, 7, 80), 1);
    // The box is no longer the top window, so it can't be replaced without disturbing the pop-up
    // above it.
    EXPECT_EQ(ShowMessageBox(1, "REFUSED"), 0);
    EXPECT_EQ(pCurrentTextWindow, &over.text);
    ClosePopupWindow(&over);
    EXPECT_EQ(pCurrentTextWindow, &pMessageBox->text);
    CloseMessageBox();
    EXPECT_EQ(pCurrentTextWindow, &g_base);
    EXPECT_EQ(ScreenCopy(), before);
}

// ---- Hot spots ----

const HotSpot kSpots[] = {
    {3, 10, 10, 50, 50}, // 0
    {4, 40, 40, 90, 90}, // 1: overlaps 0
    {5, 200, 0, 210, 5}, // 2
    {-1, 0, 0, 0, 0},
};
// Runs parallel to kSpots by index; a null entry is a spot without a hint.
const char* const kHints[] = {"FIRST HINT", nullptr, "THIRD"};

TEST(HotSpots, FindHotSpotTable) {
    const struct {
        // (45, 45) lies in spots 0 and 1, and the first match wins here, unlike the pointer's
        // frame, which the last match sets. (0, 0) gives -1 although the end entry's rectangle
        // contains it, so that entry is never tested as a spot.
        int x, y, index;
    } cases[] = {{50, 30, 0}, {10, 10, 0},  {51, 30, -1}, {45, 45, 0}, {90, 90, 1},
                 {205, 5, 2}, {205, 6, -1}, {0, 0, -1},   {-1, 20, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindHotSpot(c.x, c.y, kSpots), c.index) << c.x << "," << c.y;
    EXPECT_EQ(FindHotSpot(10, 10, nullptr), -1);
}

class HotSpotTest : public PopupTest {
  protected:
    void SetUp() override {
        PopupTest::SetUp();
        room_ = dibViewport;
        SetHotSpots(kSpots, kHints, &room_, line_, sizeof line_, 0);
        SetMouseShape(nullptr, 0);
    }
    // Places the pointer directly, with no mouse event, and runs one highlight pass.
    void Point(int x, int y) {
        mouseCursor.x = int16_t(x);
        mouseCursor.y = int16_t(y);
        UpdateHotspotHighlight();
    }
    Viewport room_{};
    char line_[128];
};

TEST_F(HotSpotTest, ThePointerTakesTheLastSpotsFrameAndTheBestHint) {
    EXPECT_EQ(pCurrentTextWindow, &hintTextWindow);
    EXPECT_EQ(hintTextWindow.background, TEXT_UNPAINTED);
    EXPECT_EQ(hintTextWindow.foreground, acColorIndex[0]);
    EXPECT_STREQ(pszHotSpotHint, " ");

    Point(20, 20);
    EXPECT_EQ(mouseCursor.frame, 3);
    EXPECT_STREQ(pszHotSpotHint, "FIRST HINT");
    Point(45, 45); // both: the later spot's frame; it has no hint, so the earlier one's stays
    EXPECT_EQ(mouseCursor.frame, 4);
    EXPECT_STREQ(pszHotSpotHint, "FIRST HINT");
    // Only spot 1 holds this point. Its missing hint now gives null, so a hint does not carry over
    // from the previous pass.
    Point(80, 80);
    EXPECT_EQ(mouseCursor.frame, 4);
    EXPECT_EQ(pszHotSpotHint, nullptr);
    nHotSpotDefaultPointer = 9;
    Point(300, 150);
    EXPECT_EQ(mouseCursor.frame, 9);
    EXPECT_EQ(pszHotSpotHint, nullptr);
}

TEST_F(HotSpotTest, AHitAtIndexTwentyOrBeyondEndsThePass) {
    // Entries 0 to 20 lie far from (10, 10), so the only hit is index 21, and the pointer keeps
    // frame 2 instead of taking 7.
    std::vector<HotSpot> spots(22, HotSpot{1, 300, 190, 310, 195});
    spots[21] = HotSpot{7, 0, 0, 20, 20};
    spots.push_back(HotSpot{-1, 0, 0, 0, 0});
    SetHotSpots(spots.data(), nullptr, &room_, line_, sizeof line_, 0);
    SetMouseShape(nullptr, 2);
    Point(10, 10);
    EXPECT_EQ(mouseCursor.frame, 2); // unchanged
}

TEST_F(HotSpotTest, HintsPrintOnTheHintLineAsText) {
    SelectSpotHint(2);
    ShowHint();
    int start = -1;
    EXPECT_EQ(Text(HINT_LINE_Y, 0, 319, &start), "THIRD");
    EXPECT_EQ(start, 0);
    ClearHint();
    ShowHint(); // no hint: a blank is printed
    EXPECT_STREQ(pszHotSpotHint, " ");
    EXPECT_STREQ(line_, " ");
    // line_ is the buffer given to SetHotSpots; it receives the text with its '%' codes untouched.
    PrintHintLine(&hintTextWindow, "5%s%P");
    EXPECT_STREQ(line_, "5%s%P");
}

TEST_F(HotSpotTest, RoomsSetUpTheirBackBufferOnce) {
    Viewport saved = sceneViewport;
    // An empty scene viewport makes the setup allocate a buffer, which the surface count then
    // shows.
    sceneViewport = Viewport{};
    const int surfaces = SurfaceCount();
    SetupRoomMouse();
    ASSERT_NE(sceneViewport.pixels, nullptr);
    EXPECT_EQ(SurfaceCount(), surfaces + 1);
    EXPECT_EQ(roomBackView.pixels, sceneViewport.pixels);
    EXPECT_EQ(roomScreenView.pixels, dibViewport.pixels);
    EXPECT_EQ(sceneViewport.right, 319);
    EXPECT_EQ(sceneViewport.bottom, 199);
    EXPECT_EQ(ReadPixel(&sceneViewport, 319, 199), 0);
    EXPECT_NE(pfnIdleCallback, nullptr);
    SetupRoomMouse(); // again: the earlier buffer is released first
    EXPECT_EQ(SurfaceCount(), surfaces + 1);
    // Must come before the saved viewport is put back, as that assignment overwrites the only
    // owner of the buffer; roomBackView merely shares its pixels.
    free_viewport(&sceneViewport);
    pfnIdleCallback = nullptr;
    sceneViewport = saved;
}

} // namespace
