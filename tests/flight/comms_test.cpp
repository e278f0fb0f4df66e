// Communications: the VID-COM menu's pages, the orders and their answers, the landing request,
// the radio queue, radio lines with the pilots' macros and the comm video.
#include "tests/flight/vdu_fixture.h"

#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/flight_keys.h"
#include "flight/nav_computer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the radio code through its global state: a test lays out ships in slots, sends a message,
// picks a menu entry or queues a line, then reads back the slot arrays, the menu and the message
// text. The Comms fixture supplies the player in slot 0, helpers that place a wingman, an enemy
// and a carrier, and a pilot lookup of its own. Answers pass through acShipRadioState: sending or
// queueing stores a code for the speaking slot, and PickRadioMessage speaks it and empties the
// slot. Table tests set up again, row by row, the state their rows depend on.
constexpr int32_t U = 256; // 8.8
constexpr int kWingman = 1;
constexpr int kEnemy = 4;
constexpr int kCarrier = 5;

// Not const, because tests change the rank and names to steer the text; TestPilots copies the
// current values out at each call.
CommsPilot g_player = {"Ace", "Varo", 4};
CommsPilot g_wingman = {"Spike", "Dorn", 1};

// Knows two codes, the player's and 7. For another code it returns false and leaves *out
// untouched.
bool TestPilots(int pilot, CommsPilot* out) {
    if (pilot == COMMS_PLAYER_PILOT) {
        *out = g_player;
        return true;
    }
    if (pilot == 7) {
        *out = g_wingman;
        return true;
    }
    return false;
}

class Comms : public VduTest {
  protected:
    void SetUp() override {
        VduTest::SetUp();
        // Kept so TearDown can put it back; the hook is global and would otherwise go on serving
        // these pilots to later tests.
        saved_pilots_ = pfnGetCommsPilot;
        pfnGetCommsPilot = TestPilots;
        // Undoes what an earlier test did to the player. g_wingman is not renewed here, so a test
        // that renames the wingman has to restore the name itself.
        g_player = {"Ace", "Varo", 4};
        Fighter(0, 0, {0, 0, 0});
        // Row 0 is the type Fighter gives a ship of side 0, so this is full armour for the ship
        // just placed.
        for (int k = 0; k < 4; ++k) // unhurt
            aasShipArmor[0][k] = aShipClass[0].armor[k];
        acShipHullHits[0] = 0;
        acShipTarget[0] = -1;
        nWingmanAskTimer = -1;
        anShipFuel[0] = 100000;
        // The page beneath the menu and the comm video; tests expect to find it again once a radio
        // line ends.
        SetVduMode(1, VDU_MODE_NAV_COMPUTER);
        ForgetVduMessages();
    }
    void TearDown() override {
        pfnGetCommsPilot = saved_pilots_;
        VduTest::TearDown();
    }

    // Also wipes pilot, target, orders, AI level and radio state, so placing a ship again in the
    // same slot starts it afresh. Whatever a test wants different must be set after this call.
    static void Fighter(int slot, int32_t side, FixedVector at) {
        aeObjectClass[slot] = CLASS_FIGHTER;
        aeObjectType[slot] = side == 0 ? 0 : 9;
        aeShipSide[slot] = side;
        aeSpecialManeuver[slot] = -1;
        aShipPosition[slot] = at;
        ResetShipOrientation(slot);
        acShipPilot[slot] = -1;
        acShipRadioState[slot] = RADIO_STATE_NONE;
        acShipTarget[slot] = -1;
        aeShipGoal[slot] = 0;
        aeShipObjective[slot] = 0;
        anShipAiLevel[slot] = 0;
    }
    // The wingman (pilot 7) beside the player.
    static void PutWingman(int32_t objective) {
        // Comes first because Fighter resets the pilot and the objective, which are then filled
        // in. 500 * U is 128000 in raw position units.
        Fighter(kWingman, 0, {500 * U, 0, 0});
        acShipPilot[kWingman] = 7;
        nWingmanSlot = kWingman;
        aeShipObjective[kWingman] = objective;
    }
    // Takes whole units and scales them: 20000 becomes 5120000 raw, well inside an int32_t.
    static void PutEnemy(int32_t z) { Fighter(kEnemy, 1, {0, 0, z * U}); }
    // Unlike Fighter, leaves the slot's radio state, target and goal as they were.
    static void PutCarrier() {
        aeObjectClass[kCarrier] = CLASS_CAPITAL;
        aeObjectType[kCarrier] = TYPE_HOME_CARRIER;
        aeShipSide[kCarrier] = 0;
        aeSpecialManeuver[kCarrier] = -1;
        aShipPosition[kCarrier] = {0, 0, -3000 * U};
        acShipPilot[kCarrier] = -1;
    }
    // Stops at nCommsMenuItems, so entries left over from a longer menu are not reported.
    static std::vector<int> Values() {
        std::vector<int> values;
        for (int i = 0; i < nCommsMenuItems; ++i)
            values.push_back(aCommsMenuItem[i].value);
        return values;
    }

  private:
    bool (*saved_pilots_)(int, CommsPilot*) = nullptr;
};

// The comms key's menu: who may be called, then what may be said, as the situation allows.
TEST_F(Comms, TheMenuOffersWhatTheSituationAllows) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // 1 is the list of recipients, 2 the page of one recipient; not checked when the menu
        // stays closed.
        int stage;
        std::vector<int> values; // the items' values; empty: the menu stays closed
    };
    // The wingman's page changes with its state. Entry 9 (form up) shows at objective 0, 7 (break
    // and attack) at objective 8 with a hostile near, and 8 (keep formation) while
    // nWingmanAskTimer is -150. Entry 10 (radio silence) gives way to 11 (broadcast freely) once
    // silence is on. Each open menu ends with 0, "Never mind...".
    const Case cases[] = {
        {"nobody to talk to", [] {}, 0, {}},
        {"the wingman and no target: straight to its page",
         [] { PutWingman(0); },
         2,
         {9, 10, 3, 0}},
        {"on the wing with a hostile near",
         [] {
             PutWingman(8);
             PutEnemy(10000);
         },
         2,
         {7, 10, 3, 0}},
        {"after forming up; radio silence kept",
         [] {
             PutWingman(8);
             nWingmanAskTimer = -150;
             bRadioSilence = 1;
         },
         2,
         {8, 11, 3, 0}},
        {"no wingman, an enemy target: taunts",
         [] {
             PutEnemy(20000);
             acShipTarget[0] = kEnemy;
         },
         2,
         {4, 5, 6, 0}},
        {"the wingman and an enemy fighter targeted: the recipients",
         [] {
             PutWingman(0);
             PutEnemy(20000);
             acShipTarget[0] = kEnemy;
         },
         1,
         {1, 2, 0}},
        {"the carrier targeted, no wingman",
         [] {
             PutCarrier();
             acShipTarget[0] = kCarrier;
         },
         2,
         {12, 0}},
        {"the carrier, cleared already: nothing to say",
         [] {
             PutCarrier();
             acShipTarget[0] = kCarrier;
             bLandingCleared = 1;
         },
         0,
         {}},
    };
    for (const Case& c : cases) {
        // Starts at 1 to keep the player in slot 0 while removing the previous row's ships.
        for (int slot = 1; slot < SHIP_SLOTS; ++slot)
            aeObjectClass[slot] = CLASS_FREE;
        nWingmanSlot = -1;
        acShipTarget[0] = -1;
        nWingmanAskTimer = -1;
        bRadioSilence = 0;
        bLandingCleared = 0;
        // The previous row may have left its menu up; going back to the nav page gives each toggle
        // the same starting point.
        SetVduMode(1, VDU_MODE_NAV_COMPUTER);
        // Runs after the defaults above, so that a row's own settings win.
        c.arrange();
        ToggleCommsMenu();
        EXPECT_EQ(IsCommsMenuOpen(), c.values.empty() ? 0 : 1) << c.name;
        if (c.values.empty()) continue;
        EXPECT_EQ(GetCommsMenuStage(), c.stage) << c.name;
        EXPECT_EQ(Values(), c.values) << c.name;
    }
    // Picking the wingman from the recipients goes on to its page; "Never mind..." closes.
    SetVduMode(1, VDU_MODE_NAV_COMPUTER);
    // The last table row set this flag and placed the carrier; both are undone before the next
    // scene.
    bLandingCleared = 0;
    aeObjectClass[kCarrier] = CLASS_FREE;
    PutWingman(0);
    PutEnemy(20000);
    acShipTarget[0] = kEnemy;
    ToggleCommsMenu();
    ASSERT_EQ(GetCommsMenuStage(), 1);
    // Index 0 of the recipients {1, 2, 0} is the wingman, hence slot kWingman as the recipient
    // below.
    PickCommsMenuItem(0);
    EXPECT_EQ(GetCommsMenuStage(), 2);
    EXPECT_EQ(cCommsRecipient, kWingman);
    // Entry 1 (attack my target) is new compared with the table's wingman page, because the player
    // now has an enemy targeted.
    EXPECT_EQ(Values(), (std::vector<int>{9, 10, 1, 3, 0}));
    EXPECT_STREQ(pCommsMenuTitle, "VID-COM SYSTEM\n\nTo: Spike\n");
    // The last entry is value 0 whatever the page's length; here it is index 4 of five.
    PickCommsMenuItem(nCommsMenuItems - 1);
    EXPECT_EQ(IsCommsMenuOpen(), 0);
    EXPECT_EQ(acShipRadioState[kWingman], RADIO_STATE_NONE) << "never mind sends nothing";
}

// Each order's effect on the receiver and its answer (0 acknowledge, 1 refuse).
TEST_F(Comms, OrdersAreObeyedOrRefusedAndAnswered) {
    struct Case {
        const char* name;
        int message;
        std::function<void()> arrange;
        int8_t answer;
        int32_t objective; // the receiver's afterwards
        // -150 once the receiver agrees to form up or keep formation, otherwise the -1 set before
        // the order.
        int16_t ask_timer;
    };
    const Case cases[] = {
        {"attack my target", 1, [] { acShipTarget[0] = kEnemy; }, 0, 6, -1},
        {"attack my target: none", 1, [] {}, 1, 0, -1},
        {"attack my target: a friend", 1, [] { acShipTarget[0] = kCarrier; }, 1, 0, -1},
        {"help me: the attacker is taken on", 2, [] { acShipTarget[kEnemy] = 0; }, 0, 6, -1},
        {"help me: nobody attacks, so form up", 2, [] {}, 0, 8, -150},
        {"return to base", 3, [] {}, 0, -1, -1},
        {"return to base: level 7 never", 3, [] { anShipAiLevel[kWingman] = 7; }, 1, 0, -1},
        {"break and attack from the wing", 7, [] { aeShipObjective[kWingman] = 8; }, 0, 9, -1},
        {"break and attack off the wing", 7, [] {}, 1, 0, -1},
        {"keep formation", 8, [] {}, 0, 0, -150},
        {"keep formation while busy", 8,
         [] {
             // Level 11 refuses both formation orders but ends differently: keep formation moves
             // the objective to 9, while form on my wing leaves it at 0.
             anShipAiLevel[kWingman] = 11; // busy while an enemy lives
         },
         1, 9, -1},
        {"form on my wing", 9, [] {}, 0, 8, -150},
        {"form on my wing while busy", 9, [] { anShipAiLevel[kWingman] = 11; }, 1, 0, -1},
        {"keep radio silence: still acknowledged", 10, [] {}, 0, 0, -1},
        {"broadcast freely", 11, [] { bRadioSilence = 1; }, 0, 0, -1},
        {"outside the orders", 13, [] {}, RADIO_STATE_NONE, 0, -1},
    };
    for (const Case& c : cases) {
        // Placing the ships again clears the AI level, objective, targets and answer of the
        // previous row, so a level of 7 or 11 does not carry over.
        PutWingman(0);
        PutEnemy(30000);
        PutCarrier();
        acShipTarget[0] = -1;
        nWingmanAskTimer = -1;
        bRadioSilence = 0;
        c.arrange();
        SendCommsMessage(0, kWingman, c.message);
        EXPECT_EQ(acShipRadioState[kWingman], c.answer) << c.name;
        EXPECT_EQ(aeShipObjective[kWingman], c.objective) << c.name;
        EXPECT_EQ(nWingmanAskTimer, c.ask_timer) << c.name;
        // Objective 6 is an attack. Message 1 takes the player's target and message 2 the ship
        // targeting the player; both are kEnemy in these rows.
        if ((c.message == 1 || c.message == 2) && c.objective == 6) {
            EXPECT_EQ(acShipTarget[kWingman], kEnemy) << c.name;
        }
        if (c.message == 3 && c.answer == 0) {
            EXPECT_EQ(aeShipGoal[kWingman], GOAL_LEAVE) << c.name;
        }
    }
    // The last row set this to 0 and then sent 13, so the check is that a message outside the
    // orders leaves it alone.
    EXPECT_EQ(bRadioSilence, 0);
    SendCommsMessage(0, kWingman, 10);
    EXPECT_EQ(bRadioSilence, 1);
    // Message 10 left its own acknowledgement here; with that cleared, the value read below comes
    // from the queue call alone.
    acShipRadioState[kWingman] = RADIO_STATE_NONE;
    QueueShipMessage(kWingman, 5);
    EXPECT_EQ(acShipRadioState[kWingman], RADIO_STATE_NONE) << "the wingman keeps silent";
}

// A taunted enemy answers (70 percent, aces always) and turns on the sender.
TEST_F(Comms, TauntsMakeTheEnemyAttack) {
    PutEnemy(10000);
    // A named pilot takes the 70 percent chance out of the test, so its result does not hang on a
    // random draw.
    acShipPilot[kEnemy] = 10; // a named ace: always answers
    SendCommsMessage(0, kEnemy, 5);
    // Taunt 5 is answered with code 3 and taunt 6, below, with code 4.
    EXPECT_EQ(acShipRadioState[kEnemy], 3);
    EXPECT_EQ(acShipTarget[kEnemy], 0);
    EXPECT_EQ(aeShipObjective[kEnemy], 6);
    // Leaving: it answers but does not turn.
    PutEnemy(10000);
    acShipPilot[kEnemy] = 9;
    aeShipGoal[kEnemy] = GOAL_LEAVE;
    SendCommsMessage(0, kEnemy, 6);
    EXPECT_EQ(acShipRadioState[kEnemy], 4);
    // Still the -1 that Fighter stored, so the departing ship was not given a target.
    EXPECT_EQ(acShipTarget[kEnemy], -1);
}

// Landing: refused with a hostile within 20000 units whatever was done; else granted once the
// player has done something worth coming home for.
TEST_F(Comms, LandingIsRefusedWithAHostileWithin20000) {
    struct Case {
        const char* name;
        int32_t hostile_z; // 0: none
        int16_t kills;
        int8_t answer;
        int16_t cleared;
    };
    // The limit is exclusive and measured from the player at the origin. The carrier sits at z
    // -3000, so the hostile at 19999 is 22999 from it and still blocks the landing, while one at
    // 20000 does not.
    const Case cases[] = {
        {"a kill, nobody near", 0, 1, RADIO_LANDING_CLEARED, 1},
        {"a kill, a hostile at 19999", 19999, 1, RADIO_LANDING_REFUSED, 0},
        {"a kill, a hostile at 20000", 20000, 1, RADIO_LANDING_CLEARED, 1},
        {"nothing done", 0, 0, RADIO_LANDING_REFUSED, 0},
    };
    for (const Case& c : cases) {
        for (int slot = 1; slot < SHIP_SLOTS; ++slot)
            aeObjectClass[slot] = CLASS_FREE;
        PutCarrier();
        if (c.hostile_z) PutEnemy(c.hostile_z);
        nPlayerKills = c.kills;
        bLandingCleared = 0;
        // With no nav points to count, the kills alone decide whether anything was done.
        cNavPointCount = 0;
        SendCommsMessage(0, kCarrier, MSG_REQUEST_LANDING);
        EXPECT_EQ(acShipRadioState[kCarrier], c.answer) << c.name;
        EXPECT_EQ(bLandingCleared, c.cleared) << c.name;
    }
    // Back to zero so the visited nav point is the sole reason to grant the landing. The last row
    // was refused, so bLandingCleared is 0 until the request below.
    nPlayerKills = 0;
    // A nav point visited counts; the tally marks it done.
    cNavPointCount = 1;
    aNavPoint[0] = NavPoint{};
    aNavPoint[0].kind = 0;
    aNavPoint[0].flags = NAV_FLAG_VISITED;
    aNavPoint[1].kind = -1;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot)
        if (slot != kCarrier) aeObjectClass[slot] = CLASS_FREE;
    SendCommsMessage(0, kCarrier, MSG_REQUEST_LANDING);
    EXPECT_EQ(bLandingCleared, 1);
    EXPECT_EQ(IsNavPointDone(0), 1);
}

TEST_F(Comms, MacrosExpandToThePlayersNameAndRank) {
    struct Case {
        const char* name;
        int rank;
        const char* text;
        const char* expanded;
    };
    // $C gives the call sign, $N and $P both give the name, and $R gives the rank's title. "LT.
    // COL." ends in a '.', so the text's own '.' after it is dropped instead of doubled. Rank 9 is
    // held to 4, the highest used here.
    const Case cases[] = {
        {"call sign", 0, "Go, $C!", "Go, Ace!"},
        {"name twice", 0, "$N or $P", "Varo or Varo"},
        {"rank", 2, "Yes, $R $N", "Yes, CAPTAIN Varo"},
        {"a rank's '.' merges with the text's", 4, "Yes, $R.", "Yes, LT. COL."},
        {"no merge without a '.' after", 0, "$R $N", "2ND LT. Varo"},
        {"an unknown letter drops both", 0, "a$xb", "ab"},
        {"'$$' drops both", 0, "a$$b", "ab"},
        {"a '$' at the end ends the line", 0, "end$", "end"},
        {"a rank out of range is taken as the nearest", 9, "$R", "LT. COL."},
    };
    for (const Case& c : cases) {
        g_player.rank = c.rank;
        EXPECT_STREQ(ExpandPilotMacros(c.text), c.expanded) << c.name;
    }
    // Unset, the roster names nobody: the macros expand to nothing (a rank of 0).
    pfnGetCommsPilot = nullptr;
    // The text around the macros survives, and $R still yields the title of rank 0 because it
    // needs no name.
    EXPECT_STREQ(ExpandPilotMacros("[$C|$N|$R]"), "[||2ND LT.]");
    pfnGetCommsPilot = TestPilots;
    // Growth is cut at the line's buffer.
    g_player.name = "Abcdefghijklm";
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "$N";
    const std::string out = ExpandPilotMacros(text.c_str());
    EXPECT_EQ(out.size(), RADIO_LINE_BYTES - 1);
    EXPECT_EQ(out.substr(0, 13), "Abcdefghijklm");
}

// The wingman speaks its queued answer: its face on the right VDU, the line on the message
// line; the sample's longest line with a long call sign is cut to the line's buffer.
TEST_F(Comms, RadioLinesSpeakWithTheFaceAndAreCut) {
    // The lines must be loaded before the wingman can speak; the assertion ends the test here if
    // they are not.
    LoadPilotSpeech(7);
    ASSERT_NE(apPilotSpeech[7][0], nullptr);
    PutWingman(0);
    bCommVideoAvailable = 1;
    QueueShipMessage(kWingman, 0);
    EXPECT_EQ(acShipRadioState[kWingman], 0);
    // Capture covers the one call, so the log holds what speaking this line printed.
    testing::internal::CaptureStderr();
    PickRadioMessage();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(acShipRadioState[kWingman], RADIO_STATE_NONE);
    // The speaker's call sign is put in front, and the macros are filled from g_player: rank 4,
    // name and call sign.
    EXPECT_STREQ(pMessageText, "Spike: Copy, LT. COL. Varo. On your wing, Ace.");
    EXPECT_NE(log.find("Radio from slot 1, face 7 shown: \"Spike: Copy"), std::string::npos) << log;
    EXPECT_EQ(GetVduMode(1), VDU_MODE_COMM_VIDEO);
    EXPECT_EQ(nCommSender, kWingman);
    EXPECT_EQ(nCommFace, 7);
    EXPECT_GT(LitPixels(rightVduViewport), 0) << "the face";
    EXPECT_EQ(IsMessageShowing(), 1);
    // The line ends: static, the page popped, the video freed.
    EndCockpitMessage();
    EXPECT_EQ(GetVduMode(1), VDU_MODE_NAV_COMPUTER);
    EXPECT_EQ(nCommSender, -1);
    EXPECT_EQ(apCommFace[7], nullptr);

    // With the videos off: the text alone.
    bCommVideoOff = 1;
    g_wingman.call_sign = "Longcallsign1";
    // Called directly, without the queue, so the code to speak is chosen here.
    PlayRadioMessage(kWingman, 10);
    bCommVideoOff = 0;
    EXPECT_EQ(GetVduMode(1), VDU_MODE_NAV_COMPUTER);
    ASSERT_NE(pMessageText, nullptr);
    const std::string line = pMessageText;
    EXPECT_EQ(line.size(), RADIO_LINE_BYTES - 1);
    // 13 letters of call sign, 2 for ": " and 5 for "Ace, " make the 20 compared, so the cut fell
    // at the end of the line and not in the prefix.
    EXPECT_EQ(line.substr(0, 20), "Longcallsign1: Ace, ");
    EndCockpitMessage();
    g_wingman.call_sign = "Spike";
}

// Faces and speech rows come from the pilot codes: codes the tables do not hold give no line.
TEST_F(Comms, PilotCodesOutsideTheTablesGiveNoSpeech) {
    struct Case {
        const char* name;
        int8_t pilot;
        int32_t side;
        int code;
        int face; // CommFaceIndex; -1 none
    };
    // On side 1 the face is one below the pilot code: 9 gives 8, and 0 gives -1, which means no
    // face. Pilot -1 gets a shared face for its side, 12 or 13. The last two rows have a valid
    // face, so it is the code that silences them.
    const Case cases[] = {
        {"a squadron pilot", 3, 0, 0, 3},
        {"an ace on side 1", 9, 1, 0, 8},
        {"no pilot, our side", -1, 0, 0, 12},
        {"no pilot, the enemy", -1, 1, 0, 13},
        {"a pilot code past the faces", 40, 0, 0, -1},
        {"pilot 0 on side 1", 0, 1, 0, -1},
        {"a code past the lines", 3, 0, 11, 3},
        {"a negative code", 3, 0, -1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommFaceIndex(c.pilot, c.side), c.face) << c.name;
        Fighter(2, c.side, {0, 0, 1000 * U});
        acShipPilot[2] = c.pilot;
        // Ends a line the previous row may have started; otherwise IsMessageShowing could report
        // that one.
        EndCockpitMessage();
        PlayRadioMessage(2, c.code);
        // The range checks stand before the table read, so && keeps a face of -1 or a bad code
        // from indexing apPilotSpeech. An empty entry counts as silence too.
        const bool speaks = c.face != -1 && c.code >= 0 && c.code < RADIO_CODES &&
                            apPilotSpeech[c.face][c.code] != nullptr;
        EXPECT_EQ(IsMessageShowing(), speaks ? 1 : 0) << c.name;
        if (!speaks) {
            EXPECT_EQ(nCommSender, -1) << c.name << ": nobody left speaking";
        }
    }
    // The queue has 16 entries: slots outside them are refused.
    for (int slot : {-1, 16, 200})
        QueueShipMessage(slot, 0); // must not write outside acShipRadioState
    // A nameless class speaks under "".
    Fighter(2, 1, {0, 0, 1000 * U});
    aeObjectType[2] = 59;
    EXPECT_STREQ(ShipSpeakerName(2), "");
    // A slot below 0 yields an empty string and not a null pointer, so callers can use the result
    // as text.
    EXPECT_STREQ(ShipSpeakerName(-3), "");
}

// The "To:" title is cut to its buffer.
TEST_F(Comms, TheMenuTitleIsCutToItsBuffer) {
    PutWingman(0);
    // Changed after the wingman is placed but before the menu opens, which is when the title is
    // built.
    g_wingman.call_sign = "A call sign far longer than any the roster would hold, surely";
    ToggleCommsMenu();
    ASSERT_EQ(IsCommsMenuOpen(), 1);
    // A length of exactly one below the buffer shows that the title was cut and still ends in a
    // terminator.
    EXPECT_EQ(std::strlen(szCommsTitle), COMMS_TITLE_BYTES - 1);
    // rfind with position 0 can match at the very start alone, so this tests the prefix.
    EXPECT_EQ(std::string(szCommsTitle).rfind("VID-COM SYSTEM\n\nTo: A call sign", 0), 0u);
    g_wingman.call_sign = "Spike";
}

// Anonymous ships of the player's side speak only as the player's goal ship; enemies may.
TEST_F(Comms, WhoMaySpeak) {
    Fighter(2, 0, {0, 0, 0});
    // The 7 here is a mission ship number, matched against asShipGoalShip[0]; the ship's pilot
    // stays -1. With the goal at -1 the line is refused, with 7 it is taken.
    asShipMissionShip[2] = 7;
    asShipGoalShip[0] = -1;
    QueueShipMessage(2, 4);
    EXPECT_EQ(acShipRadioState[2], RADIO_STATE_NONE);
    asShipGoalShip[0] = 7;
    QueueShipMessage(2, 4);
    EXPECT_EQ(acShipRadioState[2], 4);
    Fighter(3, 1, {0, 0, 0});
    QueueShipMessage(3, 2);
    EXPECT_EQ(acShipRadioState[3], 2);
    bSimulatorMode = 1;
    QueueShipMessage(3, 5);
    bSimulatorMode = 0;
    // The earlier code 2 is still there, so the refused call neither stored 5 nor cleared the
    // slot.
    EXPECT_EQ(acShipRadioState[3], 2) << "nothing in the simulator";
}

} // namespace
