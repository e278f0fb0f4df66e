#include "tests/flight/vdu_fixture.h"

#include "engine/colors.h"
#include "engine/text.h"
#include "flight/campaign_record.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/nav_computer.h"
#include "flight/pilot_controls.h"
#include "flight/target_display.h"
#include "platform/events.h"

#include <cstring>

namespace {

// A wingman in slot 1: someone to talk to, so the comms menu opens (on the wingman's page).
void PutWingman() {
    aeObjectClass[1] = CLASS_FIGHTER;
    aeShipSide[1] = 0;
    aeSpecialManeuver[1] = -1;
    // Must name the same slot that the three lines above fill.
    nWingmanSlot = 1;
}

// ---- Mode stacks ----

TEST_F(VduTest, StacksPushPopAndRefuseWhatTheyCannotHold) {
    struct Op {
        char kind; // s set, u push, o pop, a pop all
        // Read for a set and a push only; the rows give 0 for the two pops.
        int32_t mode;
    };
    struct Case {
        const char* name;
        int vdu;
        std::vector<Op> ops;
        int16_t top;
        // Counts the pushed pages, so 0 means the base page alone.
        int depth;
        bool refused; // a log line says why
    };
    // The stack holds a base and three pushed pages. In the refused push, 5 is the base and 4, 6,
    // 3 fill the stack, so the last 4 changes nothing: the top stays 3 and the depth 3.
    const Case cases[] = {
        {"a push over the base", 1, {{'s', 5}, {'u', 4}}, 4, 1, false},
        {"a pop back to the base", 1, {{'s', 5}, {'u', 4}, {'o', 0}}, 5, 0, false},
        {"three pushes fill the stack", 1, {{'s', 5}, {'u', 4}, {'u', 6}, {'u', 3}}, 3, 3, false},
        {"a fourth push is refused",
         1,
         {{'s', 5}, {'u', 4}, {'u', 6}, {'u', 3}, {'u', 4}},
         3,
         3,
         true},
        {"the base is never popped", 0, {{'s', 1}, {'o', 0}}, 1, 0, true},
        {"a set drops every pushed page", 1, {{'s', 5}, {'u', 4}, {'u', 6}, {'s', 3}}, 3, 0, false},
        {"pop all on the right ends the comm video",
         1,
         {{'s', 5}, {'u', 4}, {'u', 6}, {'a', 0}},
         5,
         0,
         false},
        {"pop all ends where no message end pops a comm video",
         0,
         {{'s', 1}, {'u', 6}, {'u', 6}, {'a', 0}},
         1,
         0,
         false},
    };
    // The stacks carry over from case to case. Each list therefore opens with a set, which drops
    // whatever pages the previous case left pushed.
    for (const Case& c : cases) {
        // Captured per case, so a refusal logged by one case cannot satisfy or spoil another.
        testing::internal::CaptureStderr();
        for (const Op& op : c.ops) {
            if (op.kind == 's') SetVduMode(c.vdu, op.mode);
            if (op.kind == 'u') PushVduMode(c.vdu, op.mode);
            if (op.kind == 'o') PopVduMode(c.vdu);
            if (op.kind == 'a') PopAllVduModes(c.vdu);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(GetVduMode(c.vdu), c.top) << c.name;
        EXPECT_EQ(GetVduDepth(c.vdu), c.depth) << c.name;
        // Works both ways: a refused operation must name its VDU in the log, and an accepted
        // sequence must not.
        EXPECT_EQ(log.find("VDU " + std::to_string(c.vdu)) != std::string::npos, c.refused)
            << c.name << ": " << log;
    }
}

// Only the 16 low bits of a mode count, and any change of the top page erases its line.
TEST_F(VduTest, ChangingTheTopPageErasesTheVdusLine) {
    // The right line keeps the caller's pointer rather than a copy, which the pointer comparisons
    // below rely on, so the text has to outlive the line.
    static const char kText[] = "Objective Reached";
    ShowRightVduMessage(kText, 5, -1);
    // 0x10005 cut to 16 bits is 5, the page already on top, so the line stays.
    SetVduMode(1, 5 + 0x10000); // the same page
    EXPECT_EQ(aVduMessage[1].text, kText);
    // The steps build on each other: the set takes the top from 5 to 3, the push from 3 to 4 and
    // the pop back to 3. The line is shown again first each time because the step before erased
    // it.
    for (int step = 0; step < 3; ++step) {
        ShowRightVduMessage(kText, 5, -1);
        if (step == 0) SetVduMode(1, 3);
        if (step == 1) PushVduMode(1, 4);
        if (step == 2) PopVduMode(1);
        EXPECT_EQ(aVduMessage[1].text, nullptr) << step;
    }
}

// ---- Keys ----

TEST_F(VduTest, TheKeyOfThePageShownActsOnThePage) {
    struct Case {
        const char* name;
        int vdu;
        std::vector<int32_t> stack;
        int32_t mode;
        uint8_t key;
        const char* call; // the page's action, or null
        bool next_gun, next_missile, damage_skip;
        int target = -1; // the player's target afterwards
    };
    // Both weapons rows ask for page 1; only the key left in cFlightKey decides whether the gun or
    // the missile selection moves.
    const Case cases[] = {
        {"weapons page, gun key", 0, {1}, 1, 34, nullptr, true, false, false},
        {"weapons page, missile key", 0, {1}, 1, 28, nullptr, false, true, false},
        {"damage report", 0, {2}, 2, 0, nullptr, false, false, true},
        // From no target, cycling takes the second nearest.
        {"target display", 1, {3}, 3, 0, nullptr, false, false, false, 4},
        {"comms menu", 1, {5, 4}, 4, 0, nullptr, false, false, false},
    };
    // Two enemy fighters on screen within reach, slot 2 the nearer.
    for (int slot : {2, 4}) {
        // The side is taken relative to the player's in slot 0, which makes both ships hostile.
        // They lie at distances 2000 and 4000, so target 4 in the table means the nearer ship was
        // passed over.
        aeObjectClass[slot] = 12;
        aeShipSide[slot] = aeShipSide[0] + 1;
        aeSpecialManeuver[slot] = -1;
        asObjectScreenX[slot] = int16_t(slot * 10);
        asObjectScreenY[slot] = 0;
        anObjectDistance[slot] = slot * 1000;
    }
    PutWingman();
    for (const Case& c : cases) {
        // Setting the base also drops pages still pushed from the previous case, such as the comms
        // menu.
        SetVduMode(c.vdu, c.stack[0]);
        for (size_t i = 1; i < c.stack.size(); ++i)
            PushVduMode(c.vdu, c.stack[i]);
        // Records the requested page as the one already drawn, so the press meets a page that is
        // on the screen and not one waiting to be painted.
        aeVduDrawnMode[c.vdu] = c.mode;
        // Everything a page's action may change is put at a value that means untouched, so a
        // difference after the press can only come from this press.
        acShipTarget[0] = -1;
        nCommsMenuItems = 0;
        nSelectedGunClass = -1;
        nSelectedMissile = -1;
        nDamagePageTimer = 30;
        cFlightKey = c.key;
        const Viewport& panel = c.vdu == 0 ? leftVduViewport : rightVduViewport;
        // Colour 9 is a marker: a clear or a repaint of the panel would overwrite the pixel read
        // near its lower left corner.
        FillViewport(&panel, 9);
        standin_log_begin();
        SelectVduMode(c.vdu, c.mode);
        standin_log_end();
        const auto calls = Calls();
        EXPECT_EQ(GetVduMode(c.vdu), int16_t(c.mode)) << c.name;
        EXPECT_EQ(GetVduDepth(c.vdu), int(c.stack.size()) - 1) << c.name;
        // Not cleared, not painted anew.
        EXPECT_EQ(Pixel(panel.left + 1, panel.bottom - 1), 9) << c.name;
        for (const char* painter :
             {"DrawDamageReport", "DrawTargetDisplay", "DrawCommsMenu", "DrawNavComputer"})
            EXPECT_EQ(CountCall(calls, painter), 0) << c.name << " " << painter;
        if (c.call) {
            EXPECT_EQ(CountCall(calls, c.call), 1) << c.name;
        }
        if (c.mode == VDU_MODE_COMMS_MENU) {
            // The count was zeroed before the press, so a positive one proves the menu was filled
            // during it.
            EXPECT_GT(nCommsMenuItems, 0) << "the menu's page built anew";
        }
        // Only whether a selection was made is compared, not which gun or missile it is, so the
        // loadout may change without breaking this.
        EXPECT_EQ(nSelectedGunClass != -1, c.next_gun) << c.name;
        EXPECT_EQ(nSelectedMissile != -1, c.next_missile) << c.name;
        EXPECT_EQ(nDamagePageTimer == 0, c.damage_skip) << c.name;
        EXPECT_EQ(acShipTarget[0], c.target) << c.name;
        EXPECT_EQ(CountCall(calls, "PlayPannedWave"), 1) << c.name << ": the key's sound";
    }
}

// A page counts as shown when its painter appears in the call log or its heading among the printed
// glyphs. The headings are written without blanks because GlyphLines drops them.
TEST_F(VduTest, TheKeyOfAnotherPageShowsItAtOnce) {
    struct Case {
        const char* name;
        int vdu;
        std::vector<int32_t> stack;
        int32_t mode;
        int depth;
        const char* painter; // a stand-in's call, or the heading the page prints
    };
    // The depths tell replacing from stacking. Asking for 5 while 4 lies over 5 ends at depth 0,
    // whereas asking for 4 over 5 pushes it and gives depth 1.
    const Case cases[] = {
        {"target display over the nav computer", 1, {5}, 3, 0, "AUTOTARGETTING"},
        {"the pushed comms menu goes first", 1, {5, 4}, 5, 0, "COMPNAVIGATION"},
        {"the comms menu opens over the page", 1, {5}, 4, 1, "VID-COM"},
        {"damage report for the weapons page", 0, {1}, 2, 0, "DAMAGEREPORT"},
    };
    PutWingman();
    for (const Case& c : cases) {
        SetVduMode(c.vdu, c.stack[0]);
        for (size_t i = 1; i < c.stack.size(); ++i)
            PushVduMode(c.vdu, c.stack[i]);
        aeVduDrawnMode[c.vdu] = GetVduMode(c.vdu);
        std::string printed;
        {
            // The glyph hook lasts as long as this object, so the press has to happen inside the
            // block. The lines are joined without separators, and a heading is then searched for
            // in the whole text.
            GlyphLines glyphs;
            standin_log_begin();
            SelectVduMode(c.vdu, c.mode);
            standin_log_end();
            for (const std::string& line : glyphs.Lines())
                printed += line;
        }
        EXPECT_EQ(GetVduMode(c.vdu), int16_t(c.mode)) << c.name;
        EXPECT_EQ(GetVduDepth(c.vdu), c.depth) << c.name;
        // No update runs between the press and this check, so the page must have been painted
        // within SelectVduMode itself.
        EXPECT_EQ(aeVduDrawnMode[c.vdu], c.mode) << c.name;
        EXPECT_TRUE(CountCall(Calls(), c.painter) >= 1 ||
                    printed.find(c.painter) != std::string::npos)
            << c.name << ": printed " << printed;
    }

    // Outside the front view the keys do nothing and draw nothing.
    SetVduMode(1, 5);
    eViewMode = VIEW_REAR;
    // Counts random draws, not drawing on the screen: zero means that the press was dropped before
    // the computer's failure test.
    CountDraws();
    SelectVduMode(1, 3);
    EXPECT_EQ(GetVduMode(1), 5);
    EXPECT_EQ(TakeDrawCount(), 0);
}

// Each press draws the computer's failure test, and the comms key the intercom's after it.
TEST_F(VduTest, AFailingComputerOrIntercomGivesStaticInsteadOfThePage) {
    struct Case {
        int32_t mode;
        int computer, intercom;
        int draws;
        int16_t shown;
    };
    // With damage 4 in both, the computer fails first and the intercom is not tested, hence one
    // draw. With only the intercom damaged, page 4 takes two draws and ends in static, while page
    // 3 takes one and is shown as usual.
    const Case cases[] = {
        {3, 0, 0, 1, 3}, {4, 0, 0, 2, 4}, {3, 4, 0, 1, 0},
        {4, 4, 4, 1, 0}, {4, 0, 4, 2, 0}, {3, 0, 4, 1, 3},
    };
    PutWingman();
    for (const Case& c : cases) {
        // A failed press leaves mode 0 on the VDU, so the working page is set again before each
        // case.
        SetVduMode(1, 5);
        aeVduDrawnMode[1] = 5;
        // Component 3 is the computer and component 4 the intercom.
        acPlayerComponentDamage[3] = int8_t(c.computer);
        acPlayerComponentDamage[4] = int8_t(c.intercom);
        CountDraws();
        standin_log_begin();
        SelectVduMode(1, c.mode);
        standin_log_end();
        EXPECT_EQ(TakeDrawCount(), c.draws) << c.mode << " " << c.computer << " " << c.intercom;
        EXPECT_EQ(GetVduMode(1), c.shown) << c.mode << " " << c.computer << " " << c.intercom;
        // The static is heard exactly when the page ends up as mode 0.
        EXPECT_EQ(CountCall(Calls(), "PlayVduStatic") > 0, c.shown == 0);
    }
}

// ---- Message lines ----

TEST_F(VduTest, ALineBlinksItsCountAndGoesAsItsLastBlankPhaseBegins) {
    struct Case {
        int32_t start_tick;
        int blinks;
        int32_t erased_at; // -1: still there at the end
    };
    // A phase lasts 40 ticks and the first of each three is blank, so blank phases begin at
    // multiples of 120. Starting at 100 with two blinks, the text shows for 20 ticks, spends one
    // blink at 120 and the last at 240, where it is erased.
    const Case cases[] = {
        {40, 5, 600},  // blank phases begin at 120, 240, 360, 480, 600
        {0, 5, 480},   // set in a blank phase: the first blink is spent at once
        {40, 1, 120},  // one blink
        {100, 2, 240}, // a short first shown phase still counts
        {40, -1, -1},  // until replaced
    };
    const Viewport& vdu = leftVduViewport;
    for (const Case& c : cases) {
        FillViewport(&leftVduViewport, 0);
        nTimerTicks = c.start_tick;
        ShowLeftVduMessage("Need Lock", acColorIndex[1], c.blinks);
        int32_t erased = -1;
        bool lit_when_shown = true, dark_when_blank = true;
        // Every tick is stepped so that the erasing tick is found exactly; the limit of 1500 lies
        // well past the latest expected one, 600.
        for (int32_t t = c.start_tick; t < 1500 && erased < 0; ++t) {
            nTimerTicks = t;
            UpdateVduMessage(aVduMessage[0]);
            if (!aVduMessage[0].text) erased = t;
            // The message is looked for in the lowest seven pixel rows of the VDU.
            const int lit = LitPixels(vdu.left, vdu.bottom - 6, vdu.right, vdu.bottom);
            if (erased < 0 && (t / 40) % 3 != 0 && c.blinks == -1) lit_when_shown &= lit > 0;
            // Also tested on the tick that erases the line, so dropping the text without wiping
            // its pixels would fail.
            if ((t / 40) % 3 == 0 || erased >= 0) dark_when_blank &= lit == 0;
        }
        EXPECT_EQ(erased, c.erased_at) << c.start_tick << " " << c.blinks;
        EXPECT_TRUE(lit_when_shown) << c.start_tick << " " << c.blinks;
        EXPECT_TRUE(dark_when_blank) << c.start_tick << " " << c.blinks;
    }
}

TEST_F(VduTest, LinesDoNotBlinkOutsideTheFrontView) {
    eViewMode = VIEW_LEFT;
    nTimerTicks = 40;
    ShowLeftVduMessage("Need Lock", 5, 3);
    // The ticks cross eight blank phases, the first at 120 and the last at 960. In the front view
    // the three blinks would be used up; here the count must not move.
    for (int32_t t = 40; t < 1000; ++t) {
        nTimerTicks = t;
        UpdateVduMessage(aVduMessage[0]);
    }
    // The left line points at its own buffer, unlike the right one, which holds the caller's text.
    EXPECT_EQ(aVduMessage[0].text, szLeftVduText);
    EXPECT_EQ(aVduMessage[0].blinks, 3);
}

TEST_F(VduTest, TheSameRightTextKeepsItsBlinkingAndAnotherRestartsIt) {
    static const char kWait[] = "Wait for Didade";
    static const char kReached[] = "Objective Reached";
    nTimerTicks = 40;
    ShowNewRightVduMessage(kWait, 5, 4);
    // Only one blank phase, at tick 120, begins in this range, so the count goes from 4 to 3. If
    // showing the same text again restarted the line, it would still read 4.
    for (int32_t t = 40; t <= 130; ++t) {
        nTimerTicks = t;
        UpdateVduMessage(aVduMessage[1]);
        ShowNewRightVduMessage(kWait, 5, 4); // every frame, as the arrival check does
    }
    EXPECT_EQ(aVduMessage[1].blinks, 3);
    ShowNewRightVduMessage(kReached, 5, 4);
    EXPECT_EQ(aVduMessage[1].text, kReached);
    EXPECT_EQ(aVduMessage[1].blinks, 4);
    // The line now holds the other text, so a late erase meant for the old one must leave it
    // alone.
    EraseRightVduMessageIfText(kWait);
    EXPECT_EQ(aVduMessage[1].text, kReached);
    EraseRightVduMessageIfText(kReached);
    EXPECT_EQ(aVduMessage[1].text, nullptr);
}

TEST_F(VduTest, TheLeftLineKeepsAtMostItsBufferLessOne) {
    const std::string long_text(60, 'X');
    ShowLeftVduMessage(long_text.c_str(), 5, -1);
    ASSERT_EQ(aVduMessage[0].text, szLeftVduText);
    // The last byte of the buffer is kept for the terminator.
    EXPECT_EQ(std::string(szLeftVduText), long_text.substr(0, LEFT_VDU_TEXT_BYTES - 1));

    // Its own text shown again stays whole.
    std::strcpy(szLeftVduText, "3 Units Damaged");
    // Source and destination are the same buffer here, so a copy that cleared the buffer first
    // would lose the text.
    ShowLeftVduMessage(szLeftVduText, 5, -1);
    EXPECT_STREQ(aVduMessage[0].text, "3 Units Damaged");

    // Nothing in the simulator, nor over a broken VDU.
    ForgetVduMessages();
    bSimulatorMode = 1;
    ShowLeftVduMessage("Need Lock", 5, 3);
    EXPECT_EQ(aVduMessage[0].text, nullptr);
    // Switched off again so that the second refusal can only come from the static page, mode 0.
    bSimulatorMode = 0;
    SetVduMode(0, 0);
    ShowLeftVduMessage("Need Lock", 5, 3);
    EXPECT_EQ(aVduMessage[0].text, nullptr);
}

// ---- Components ----

TEST_F(VduTest, AComponentHitDrawsItsFailureOnceAndIsNamedOnTheLeftPage) {
    struct Case {
        const char* name;
        int component, before, amount, cap;
        int32_t left_page;
        int level;
        bool broken;
        const char* message; // null: none
    };
    // The level is the old damage plus the amount, held at the cap: 3 + 2 gives 5, which a cap of
    // 3 cuts to 3. An amount of 0 still names the component on the left page.
    const Case cases[] = {
        {"computer destroyed: both VDUs break", 3, 3, 1, 4, 1, 4, true, nullptr},
        {"computer untouched never fails", 3, 0, 0, 4, 1, 0, false, "Computer sys HIT"},
        {"ion drive on the weapons page", 0, 0, 1, 3, 1, 1, false, "Ion drive HIT"},
        {"capped at the cap", 2, 3, 2, 3, 2, 3, false, "Shield gen'r HIT"},
        {"no line over static", 5, 0, 1, 4, 0, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        // Both pages are set anew because a broken computer turns the two VDUs to mode 0.
        SetVduMode(0, c.left_page);
        SetVduMode(1, 5);
        ForgetVduMessages();
        acPlayerComponentDamage[c.component] = int8_t(c.before);
        CountDraws();
        standin_log_begin();
        EXPECT_EQ(DamagePlayerComponent(c.component, c.amount, c.cap), c.level) << c.name;
        standin_log_end();
        // One draw is made whichever component is hit and whatever the amount, so the random
        // sequence does not depend on the damage.
        EXPECT_EQ(TakeDrawCount(), 1) << c.name;
        EXPECT_EQ(acPlayerComponentDamage[c.component], c.level) << c.name;
        EXPECT_EQ(GetVduMode(1) == 0, c.broken) << c.name;
        if (c.broken) {
            EXPECT_EQ(GetVduMode(0), 0) << c.name;
            EXPECT_EQ(CountCall(Calls(), "PlayPannedWave"), 2) << c.name << ": sound 24 each";
        }
        if (c.message) {
            EXPECT_STREQ(aVduMessage[0].text, c.message) << c.name;
            EXPECT_EQ(aVduMessage[0].blinks, 5) << c.name;
        } else {
            EXPECT_EQ(aVduMessage[0].text, nullptr) << c.name;
        }
    }
}

// ---- Number fields ----

TEST_F(VduTest, AShorterNumberBlanksTheDigitsLeftOver) {
    // A reference, so right_end below is the field's live value and changes with each print.
    const CockpitField& field = aCockpitField[2];
    ASSERT_EQ(field.x, kCockpitFieldPosition[0][0][0]);
    ASSERT_EQ(field.y, kCockpitFieldPosition[0][0][1]);
    // The surroundings get colour 7 so that three outcomes can be told apart: blanked to 0,
    // printed on, or left untouched.
    FillBox(&dibViewport, field.x - 5, field.y - 2, field.x + 60, field.y + 12, 7);
    PrintCockpitField(2, "12345");
    // Copied now because the next, shorter print moves the field's right end.
    const int long_end = field.right_end;
    ASSERT_GT(long_end, field.x + 8);
    PrintCockpitField(2, "1");
    const int short_end = field.right_end;
    // Without a real difference in width the strip checked below would be empty and the test would
    // pass for nothing.
    ASSERT_LT(short_end, long_end);
    const int height = GetFontHeight(cockpitWindow.font);
    EXPECT_EQ(LitPixels(short_end, field.y, long_end - 1, field.y + height - 1), 0);
    EXPECT_GT(LitPixels(field.x, field.y, short_end - 1, field.y + height - 1), 0);
    EXPECT_EQ(Pixel(field.x - 2, field.y), 7) << "nothing left of the field";
    EXPECT_EQ(Pixel(long_end + 2, field.y), 7) << "nothing past the old text";

    // The simulator cockpit has no shield fields: nothing is printed for them.
    ASSERT_EQ(LoadCockpit(4), 0);
    EXPECT_EQ(aCockpitField[4].x, COCKPIT_FIELD_ABSENT);
    FillBox(&dibViewport, 0, 0, 319, 199, 0);
    PrintCockpitField(4, "100");
    EXPECT_EQ(LitPixels(0, 0, 319, 199), 0);
}

// Each cockpit type's layout where its drawing lands: the radar scope around the type's radar
// centre (column 0 plots 5, 13 and 16 above and below it) and the front shield's number at the
// type's field place, drawn just as the same text printed there.
TEST_F(VduTest, EachCockpitTypeDrawsItsRadarAndShieldNumberWhereItsLayoutSays) {
    struct Case {
        int type;
        int radar_x, radar_y;
        int field_x, field_y;
    };
    const Case cases[] = {
        {0, 159, 126, 99, 130},
        {1, 103, 132, 227, 122},
        {2, 160, 39, 38, 164},
        {3, 159, 129, 192, 126},
    };
    // Copies the whole 320 by 200 screen, so the comparison below also catches a stray pixel far
    // from the field.
    auto screen = [] {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                pixels.push_back(uint8_t(Pixel(x, y)));
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("cockpit type " + std::to_string(c.type));
        ASSERT_EQ(LoadCockpit(c.type), 0);
        std::memset(DIBgetBits(), 0, FRAME_SIZE_BYTES);
        // The flag is global, so it is raised for the radar alone and lowered before the field is
        // printed.
        nCockpitArtOff = 1;
        DrawRadar();
        nCockpitArtOff = 0;
        for (int dy : {5, -5, 13, -13, 16, -16})
            EXPECT_EQ(Pixel(c.radar_x, c.radar_y + dy), 170) << dy;
        // The centre and the pixel 4 below it must stay empty, so a column that was simply filled
        // would not pass for the scope.
        EXPECT_EQ(Pixel(c.radar_x, c.radar_y), 0);
        EXPECT_EQ(Pixel(c.radar_x, c.radar_y + 4), 0);

        std::memset(DIBgetBits(), 0, FRAME_SIZE_BYTES);
        PrintCockpitField(4, "88");
        const std::vector<uint8_t> printed = screen();
        // The screen is cleared between the two prints; otherwise the first text would remain and
        // hide a difference in place.
        std::memset(DIBgetBits(), 0, FRAME_SIZE_BYTES);
        SetTextWindow(&cockpitWindow);
        cockpitWindow.x = c.field_x;
        cockpitWindow.y = c.field_y;
        PrintText("%s", "88");
        EXPECT_TRUE(screen() == printed) << "the field is not at " << c.field_x << "," << c.field_y;
        // Two empty screens would also compare equal, so something must really have been printed
        // at the place.
        EXPECT_GT(LitPixels(c.field_x, c.field_y, c.field_x + 20, c.field_y + 10), 0);
    }
}

// ---- Message timer ----

TEST_F(VduTest, TheMessageTimerEndsTheMessageOnItsLastFrame) {
    static const char kLine[] = "Launch missile";
    pMessageText = kLine;
    SetVduMode(1, 5);
    PushVduMode(1, 6);
    // Three frames: the timer reads 3, 2 and 1 with the message showing each time, and the tick
    // made at 1 ends it, clears the text and pops page 6 back to 5.
    SetMessageTimer(3);
    standin_log_begin();
    for (int frame = 3; frame >= 1; --frame) {
        EXPECT_EQ(IsMessageShowing(), 1) << frame;
        EXPECT_EQ(nMessageTimer, frame);
        TickMessageTimer();
    }
    EXPECT_EQ(IsMessageShowing(), 0);
    EXPECT_EQ(pMessageText, nullptr);
    EXPECT_EQ(GetVduMode(1), 5) << "the comm video ended";
    // The video page is pushed again with no message running: an idle tick must not pop it or take
    // the timer below 0.
    PushVduMode(1, 6);
    TickMessageTimer(); // nothing showing: nothing happens
    standin_log_end();
    EXPECT_EQ(nMessageTimer, 0);
    EXPECT_EQ(GetVduMode(1), 6);
}

// ---- The per-step update ----

// In every view the step checks one nav point in turn, the nav computer checks the current
// one and the radio queue is worked; the nav page is painted only in the front view.
TEST_F(VduTest, UpdateCockpitRunsTheSimulationEveryStepAndDrawsOnlyTheFrontView) {
    struct Case {
        const char* name;
        int32_t view;
        int32_t art_off;
        bool painted;
    };
    const Case cases[] = {
        {"front view", VIEW_FRONT, 0, true},
        {"front view without the cockpit art", VIEW_FRONT, 1, true},
        {"another view: the nav computer still works", VIEW_REAR, 0, false},
    };
    for (const Case& c : cases) {
        eViewMode = c.view;
        nCockpitArtOff = c.art_off;
        // Two ship groups, each following its ship: the step checks point 1 (step 1), the nav
        // computer the current point 0.
        cNavPointCount = 2;
        for (int i = 0; i < 2; ++i) {
            // Clears the position the previous case wrote, so the z values checked below must come
            // from this step.
            aNavPoint[i] = NavPoint{};
            aNavPoint[i].kind = 1;
            aNavPoint[i].reference = int8_t(i + 1);
            acNavOrder[i] = uint8_t(i);
            const int slot = 3 + i;
            aeObjectClass[slot] = CLASS_DORMANT;
            asShipMissionShip[slot] = int16_t(i + 1);
            // Point i refers to mission ship i + 1, which flies in slot 3 + i at z 1000 or 2000. A
            // checked point takes over that place, so its z tells that it was checked.
            aShipPosition[slot] = {50000 * 256, 0, 1000 * (i + 1)};
        }
        aNavPoint[2].kind = -1;
        acNavOrder[2] = NAV_ORDER_END;
        cCurrentNavPoint = 0;
        nSpaceFrame = 1;
        // A fighter with a line queued.
        aeObjectClass[5] = CLASS_FIGHTER;
        acShipRadioState[5] = 0;
        // Ends a message that may still be showing from the line queued in the case before.
        EndCockpitMessage();
        SetVduMode(0, VDU_MODE_STATIC);
        SetVduMode(1, 5);
        // Page 5 may still count as drawn from the previous case; invalidating it makes the
        // heading print again wherever the page is painted.
        InvalidateVdu(1);
        GlyphLines glyphs;
        UpdateCockpit();
        EXPECT_EQ(aNavPoint[0].position.z, 1000) << c.name << ": the nav computer's check";
        EXPECT_EQ(aNavPoint[1].position.z, 2000) << c.name << ": the step's check";
        EXPECT_EQ(acShipRadioState[5], RADIO_STATE_NONE) << c.name << ": the queue worked";
        const std::vector<std::string> lines = glyphs.Lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "COMPNAVIGATION") != lines.end(), c.painted)
            << c.name;
    }
    nCockpitArtOff = 0;
}

// The random repairs draw once per step, and a repair draws its kind as well.
TEST_F(VduTest, UpdateCockpitMakesTheRandomRepairs) {
    // Searches for a seed by replaying the generator's steps on a copy of the state. A first draw
    // whose remainder by 501 is 0 or 1 grants a repair, and a second one divisible by 3 picks the
    // shields. Seeds that grant another repair are passed over. The moduli must match those of the
    // update, or the seed found would lead to a different outcome.
    auto find_seed = [](bool repair) {
        for (uint32_t seed = 1;; ++seed) {
            uint32_t state = seed;
            const bool chance = StepRandomLcg(&state) % 501 <= 1;
            if (!repair && !chance) return seed;
            if (repair && chance && StepRandomLcg(&state) % 3 == 0) return seed; // the shields
        }
    };
    for (bool repair : {false, true}) {
        acPlayerComponentDamage[2] = 3;
        ForgetVduMessages();
        ResetSimRandomForTest();
        StartSimRandom(find_seed(repair));
        // Restarts the generator from its present state, so the chosen seed is kept while the
        // counting begins; it has to follow StartSimRandom.
        CountDraws();
        UpdateCockpit();
        // The chance of a repair, its kind, and the radio chatter's chance.
        EXPECT_EQ(TakeDrawCount(), repair ? 3 : 2) << repair;
        // One repair takes off a single level, not the whole damage.
        EXPECT_EQ(acPlayerComponentDamage[2], repair ? 2 : 3) << repair;
        if (repair) {
            EXPECT_STREQ(aVduMessage[0].text, "Shield gen'r FIXD");
        }
    }
}

// One nav point per step in turn, the step counter read as unsigned: a flight past step 32767
// still checks points of the list.
TEST_F(VduTest, TheArrivalCheckTakesEachNavPointInTurnPastTheCountersSignBit) {
    struct Case {
        uint16_t frame;
        int point;
    };
    // The point is the unsigned step modulo 3: 32768 gives 2 and 65535 gives 0. Read as signed,
    // 32768 would be -32768, whose remainder is -2, an index before the list.
    const Case cases[] = {{0, 0}, {1, 1}, {32767, 1}, {32768, 2}, {32770, 1}, {65535, 0}};
    eViewMode = VIEW_REAR;
    SetVduMode(1, VDU_MODE_TARGET); // the nav computer's own check of the current point is off
    cNavPointCount = 3;
    for (int i = 0; i < 3; ++i) {
        aNavPoint[i].kind = 1; // a ship group: the check takes its ship's place
        aNavPoint[i].reference = int8_t(i + 1);
        const int slot = 3 + i;
        aeObjectClass[slot] = CLASS_DORMANT;
        asShipMissionShip[slot] = int16_t(i + 1);
        aShipPosition[slot] = {1000 * (i + 1), 0, 0};
    }
    for (const Case& c : cases) {
        // The points are put back to 0 before each step, so the one that takes its ship's place is
        // the one checked in that step.
        for (int i = 0; i < 3; ++i)
            aNavPoint[i].position = {0, 0, 0};
        // The counter is a signed 16-bit value, so steps from 32768 on are stored as negative
        // numbers.
        nSpaceFrame = int16_t(c.frame);
        UpdateCockpit();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(aNavPoint[i].position.x, i == c.point ? 1000 * (i + 1) : 0)
                << "step " << c.frame << ", point " << i;
    }
}

// ---- The info page ----

TEST_F(VduTest, TheInfoPageListsTheCountersAndTheNavPoints) {
    // The counters get different values, so two of them swapped on the page would show.
    cSeriesNumber = 2;
    cMissionNumber = 1;
    nPlayerKills = 3;
    nWingmanKills = 4;
    nSeriesScore = -5;
    nMissionScore = 120;
    nMedalScore = 7;
    nPromotionPoints = 9;
    cNavPointCount = 12;
    for (NavPoint& point : aNavPoint)
        point.flags = 0;
    // Overlapping flags fix which one wins: done over visited prints A, visited over identified
    // prints V, and identified alone prints S.
    aNavPoint[0].flags = NAV_FLAG_DONE | NAV_FLAG_VISITED;
    aNavPoint[1].flags = NAV_FLAG_VISITED | NAV_FLAG_IDENTIFIED;
    aNavPoint[2].flags = NAV_FLAG_IDENTIFIED;
    aNavPoint[13].flags = NAV_FLAG_DONE; // beyond the count
    SetVduMode(0, VDU_MODE_INFO);
    SetVduMode(1, VDU_MODE_STATIC); // the right VDU prints nothing
    std::vector<std::string> lines;
    {
        // Page 0 must be painted while this object lives; the lines are copied out before the hook
        // is removed.
        GlyphLines glyphs;
        UpdateVdus();
        lines = glyphs.Lines();
    }
    // The heading fits the VDU on one line; the tenth point's digit is the one after '9'.
    const std::vector<std::string> expected = {
        "INFODISPLAY",    "Version:1.03F-95",    "Series2Misn1",     "PCKills=3",  "WingKills=4",
        "SeriesScore=-5", "MissScore120,Medal7", "PromotionScore=9", "OBJECTIVES", "AVS456789:12",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(aeVduDrawnMode[0], VDU_MODE_INFO);
}

} // namespace
