// Backspace in a text window: the last character blanked and the cursor stepped back.
#include "engine/text.h"

#include "engine/viewport.h"
#include "platform/event_queue.h"
#include "tests/engine/raster_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using EraseLastCharTest = ScreenTest;

TEST_F(EraseLastCharTest, BackspaceBlanksTheLastCharacterAndStepsTheCursorBack) {
    FontPicture picture;
    picture.height = 8;
    picture.glyphs['A'] = FontGlyph{5, std::vector<uint8_t>(5 * 8, 1)};
    picture.glyphs['B'] = FontGlyph{3, std::vector<uint8_t>(3 * 8, 1)};
    Bytes font = WriteFont(picture);
    Viewport view = dibViewport;
    // The clip's left edge is 10. With A 5 wide and B 3 wide, the text ends at 10 + 8 = 18, the
    // cursor position set below.
    SetViewportClip(&view, 10, 0, 319, 199);
    char text[16] = "AB";
    TextWindow window = defaultTextWindow;
    window.viewport = &view;
    window.font = font.data();
    window.background = 9;
    window.x = 10 + 8;
    window.y = 20;
    window.buffer_start = text;
    window.write_position = text + 2;
    window.buffer_size_bytes = sizeof text;
    TextWindow* was = pCurrentTextWindow;
    SetTextWindow(&window);
    FillScreenPattern();
    const std::vector<uint8_t> before = ScreenCopy();
    nMouseVisible = 1;

    EraseLastChar();
    // The loop covers B's cell plus two pixels on each side, so a fill that is a column too wide
    // or a row too tall differs from the copy.
    for (int y = 18; y <= 29; ++y) {
        for (int x = 13; x <= 19; ++x) {
            bool blanked = x >= 15 && x <= 17 && y >= 20 && y <= 27; // B: 3 wide after A's 5
            EXPECT_EQ(At(x, y), blanked ? 9 : before[y * FRAME_WIDTH + x]) << x << "," << y;
        }
    }
    EXPECT_EQ(window.x, 15);
    EXPECT_EQ(window.write_position, text + 2); // the caller removes the character
    EXPECT_EQ(nMouseVisible, 1);

    // Nothing pending: nothing to erase.
    window.write_position = text;
    // With the write position at the start of the buffer there is no character whose width could
    // be subtracted, so x has to stay at 15.
    EraseLastChar();
    EXPECT_EQ(window.x, 15);
    nMouseVisible = 0;
    // The window is a local, so the global pointer has to leave it before the test returns.
    SetTextWindow(was);
}

} // namespace
