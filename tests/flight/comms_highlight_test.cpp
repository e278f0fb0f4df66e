// The VID-COM list draws the entry the pad's d-pad selects in the highlight colour.
#include "engine/colors.h"
#include "flight/comms.h"
#include "flight/flight_pad.h"
#include "platform/joystick.h"
#include "render/render_services.h"
#include "tests/flight/vdu_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The colour each entry's number was drawn in, by entry.
class EntryColours {
  public:
    EntryColours() {
        glyphs_.clear();
        shape_set_glyph_hook(Capture);
    }
    ~EntryColours() { render_register_hooks(); }
    // The foreground of the last glyph of the digit, -1 when none was drawn.
    static int Of(int digit) {
        int colour = -1;
        for (const Glyph& g : glyphs_)
            if (g.character == '0' + digit) colour = g.foreground;
        return colour;
    }

  private:
    struct Glyph {
        int character, foreground;
    };
    static void Capture(int, int character, int, int, int, int, const uint8_t*, int, int,
                        int foreground, int, int) {
        glyphs_.push_back({character, foreground});
    }
    static inline std::vector<Glyph> glyphs_;
};

TEST_F(VduTest, TheCommsMenuHighlightsTheEntryTheDpadSelects) {
    aeObjectClass[1] = CLASS_FIGHTER;
    aeShipSide[1] = 0;
    aeSpecialManeuver[1] = -1;
    nWingmanSlot = 1;
    SetVduMode(1, VDU_MODE_STATIC);
    aeVduDrawnMode[1] = VDU_MODE_STATIC;
    const int highlight = acColorIndex[2];
    int plain = -1;
    {
        EntryColours colours;
        SelectVduMode(1, VDU_MODE_COMMS_MENU);
        ASSERT_TRUE(IsCommsMenuOpen());
        ASSERT_GE(nCommsMenuItems, 2);
        EXPECT_EQ(colours.Of(1), highlight);
        plain = colours.Of(2);
        EXPECT_NE(plain, highlight);
        EXPECT_NE(plain, -1);
    }
    // The d-pad's down moves the highlight to the second entry.
    nJoystickMode = JOYSTICK_MODE_4AXIS;
    ASSERT_EQ(joy_comms_menu_button(13), 1);
    EXPECT_EQ(joy_comm_menu_selection(), 1);
    {
        EntryColours colours;
        DrawCommsMenu();
        EXPECT_EQ(colours.Of(1), plain);
        EXPECT_EQ(colours.Of(2), highlight);
    }
    PopAllVduModes(1);
}

} // namespace
