/*
 * Runs the radio between the player and other ships: a two-page menu on the right VDU picks a
 * recipient and a message, the message changes the receiver's AI state, and replies come back as
 * text, voice and a talking face. RefreshCommsMenu rebuilds the page from the current flight
 * state, and PickCommsMenuItem either moves to the second page or closes the menu and calls
 * SendCommsMessage. Replies wait as one code per ship in acShipRadioState until PickRadioMessage
 * passes them to PlayRadioMessage. That sets the sender, pilot and face, which UpdateCommVideo
 * uses to animate the picture until EndCommVideo clears them.
 */
#include "flight/comms.h"

#include "audio/audio_services.h"
#include "engine/colors.h"
#include "engine/game_exit.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/demo_flight.h"
#include "flight/flight_keys.h"
#include "flight/flight_pad.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/joystick.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

// While this is set, QueueShipMessage drops whatever the wingman would say; other ships are not
// affected.
int8_t bRadioSilence = 0;
int32_t bCommVideoAvailable = 0;
// Slot of the ship now speaking, -1 for nobody. Sender, pilot and face are set together by
// PlayRadioMessage and cleared together.
int16_t nCommSender = -1;
int16_t nCommPilot = -1;
int16_t nCommFace = -1;
int16_t cTalkFrame = -1;
// Face pictures by face index, loaded when first needed and kept until FreeCommVideo releases the
// one of the current speaker.
uint8_t* apCommFace[COMM_FACES] = {};
uint8_t* pCommBackground = nullptr;
uint8_t* pCommBackgroundOther = nullptr;
uint8_t* pCommStaticFrames = nullptr;

// The index is the message number that SendCommsMessage switches on, so the order of these texts
// must match its cases; entries 4 to 6 are the taunts.
const char* const kCommsMessageText[COMMS_MESSAGES] = {
    "Never mind...",   "Attack my target!", "Help me out here",    "Return to base.",
    "Die, raider!",    "Slag off!",         "Eat vacuum, raider.", "Break and attack.",
    "Keep formation!", "Form on my wing.",  "Keep radio silence",  "Broadcast freely",
    "Request Landing",
};

int16_t nCommsMenuItems = 0;
CommsMenuItem aCommsMenuItem[COMMS_MENU_ITEMS] = {};
// Only the pointer is kept, so a title must outlive the menu page. The title with a ship's name is
// therefore formatted into szCommsTitle and not into a local buffer.
const char* pCommsMenuTitle = nullptr;
// 1 while the recipient is being chosen, 2 while the message is.
int8_t cCommsMenuStage = 1;
int8_t cCommsRecipient = 0;
// 1 while the picture on the VDU matches the item table. AddCommsMenuItem clears it when an entry
// differs, and RefreshCommsMenu then asks for a redraw.
int16_t bCommsMenuDrawn = 0;
char szCommsTitle[COMMS_TITLE_BYTES] = {};
char szRadioLine[RADIO_LINE_BYTES] = {};
// Result buffer of ExpandPilotMacros; the next call overwrites it.
char szExpandedRadioText[RADIO_LINE_BYTES] = {};
// Source of roster names and ranks. It may stay null, in which case speakers are named by ace or
// class name.
bool (*pfnGetCommsPilot)(int pilot, CommsPilot* out) = nullptr;

namespace {

constexpr int COLOUR_HIGHLIGHT = 2; // entry of acColorIndex
constexpr int SOUND_VDU_KEY = 25;
constexpr int SOUND_VDU_WAVE = 23;
constexpr int STATIC_COLOUR = 12; // palette index of the comm video's static
constexpr int OBJECTIVE_ATTACK = 6;
constexpr int OBJECTIVE_ON_WING = 8;
constexpr int OBJECTIVE_BREAK = 9;
constexpr int32_t GOAL_HOLD = 8; // the return-to-base rule of AI level 8
constexpr int16_t NEAR_HOSTILE_RANGE = 14000;
constexpr int16_t LANDING_HOSTILE_RANGE = 20000;
constexpr int16_t ASK_TIMER_FORMED = -150;
constexpr int RADIO_QUEUE_SLOTS = 16;
constexpr int FIRST_ACE_PILOT = 9;
constexpr int LAST_ACE_PILOT = 12;
constexpr int FACE_GENERIC_FRIEND = 12;
constexpr int FACE_GENERIC_ENEMY = 13;
constexpr int TALK_FRAMES = 3;

const char* const kAceName[4] = {"Zidodi", "Vuzaror", "Revoda", "Revivezo"};
const char* const kRankTitle[5] = {"2ND LT.", "1ST LT.", "CAPTAIN", "MAJOR", "LT. COL."};

bool IsFlyingBusy() {
    return bSimulatorMode || nAutopilotState != 0;
}

int Wingman() {
    return IsShipSlot(nWingmanSlot) ? nWingmanSlot : -1;
}

int PlayerTarget() {
    const int target = acShipTarget[0];
    return IsShipSlot(target) ? target : -1;
}

const char* ClassNameOf(int slot) {
    if (!IsObjectSlot(slot)) return "";
    const int32_t type = aeObjectType[slot];
    if (type < 0 || type >= SHIP_CLASS_ROWS || !aShipClass[type].name) return "";
    return aShipClass[type].name;
}

// When there is no lookup function, out still holds empty strings and rank 0, so a caller may
// ignore the result. On success null strings are replaced by empty ones.
bool RosterPilot(int pilot, CommsPilot* out) {
    *out = CommsPilot{"", "", 0};
    if (!pfnGetCommsPilot || !pfnGetCommsPilot(pilot, out)) return false;
    if (!out->call_sign) out->call_sign = "";
    if (!out->name) out->name = "";
    return true;
}

// Appends text to the buffer at `at`, cutting at its end; returns the new length.
size_t Append(char* out, size_t size, size_t at, const char* text, size_t length) {
    // One byte is held back for the terminator: with size 10 and at 7, two characters fit at 7 and
    // 8 and the zero goes to 9. A full buffer gives room 0 and the text is dropped.
    const size_t room = at + 1 < size ? size - 1 - at : 0;
    const size_t n = std::min(room, length);
    std::memcpy(out + at, text, n);
    out[at + n] = '\0';
    return at + n;
}

// The receiver does not take orders while it is busy, by its AI level.
bool IsBusy(int receiver) {
    // Both checks are called with 0 and not with the receiver. Every other AI level takes orders
    // at any time.
    switch (anShipAiLevel[receiver]) {
    case 11:
        return CheckEnemyPresence(0) != 0;
    case 10:
        return FindEnemyOnTail(0) != 0;
    default:
        return false;
    }
}

// A timer of -1 marks a wingman not held in formation, which makes BuildMessagePage stop offering
// "Keep formation!". Disengage leaves the timer alone, so callers that want formation set it
// themselves.
void Engage() {
    bWingmanEngage = 1;
    nWingmanAskTimer = -1;
}
void Disengage() {
    bWingmanEngage = 0;
}
void Acknowledge(int receiver) {
    QueueShipMessage(receiver, RADIO_ACKNOWLEDGE);
}
void Refuse(int receiver) {
    QueueShipMessage(receiver, RADIO_REFUSE);
}

// Decides by AI level: 7 and 11 never go home, 6 goes when no hostile is within 5000 of itself,
// and 10 when none is within 10000 of slot 0. Levels not listed always agree.
bool MayReturnToBase(int receiver) {
    switch (anShipAiLevel[receiver]) {
    case 6:
        return !FindHostileWithin(receiver, 5000);
    case 7:
    case 11:
        return false;
    case 8:
        return aeShipGoal[receiver] == GOAL_HOLD;
    case 9:
        return IsShipGoalMet(0) != 0;
    case 10:
        return !FindHostileWithin(0, 10000);
    default:
        return true;
    }
}

// The ship turns for home: it leaves the area.
int HeadHome(int receiver) {
    SetShipGoal(receiver, GOAL_LEAVE);
    return 1;
}

// The engage flag is cleared before the busy check, so even a refused order ends the engagement.
// Only an accepted one starts the timer at -150.
void FormOnWing(int receiver) {
    Disengage();
    if (IsBusy(receiver)) {
        Refuse(receiver);
        return;
    }
    SetShipObjective(receiver, OBJECTIVE_ON_WING);
    nWingmanAskTimer = ASK_TIMER_FORMED;
    Acknowledge(receiver);
}

// Offers a choice only when there is one. With a single possible recipient it selects that ship at
// once, which sets stage 2, and RefreshCommsMenu then builds the message page in the same call.
void BuildRecipientPage() {
    ResetCommsMenu(bCommsMenuDrawn);
    SetCommsMenuTitle("VID-COM SYSTEM\n\nSend message to?\n\n", "SELECT");
    const int wingman = Wingman();
    const int target = PlayerTarget();
    if (wingman == -1) {
        SetCommsRecipient(acShipTarget[0]);
        return;
    }
    if (!HasLiveTarget() || target == wingman) {
        SetCommsRecipient(wingman);
        return;
    }
    // The value tells PickCommsMenuItem whom to address: 1 is the wingman, 2 and 3 both mean the
    // player's current target, and 0 closes the menu.
    AddCommsMenuItem(ShipSpeakerName(wingman), 1);
    if (aeShipSide[target] == SIDE_ENEMY && aeObjectClass[target] == CLASS_FIGHTER)
        AddCommsMenuItem("ENEMY TARGET", 2);
    // The home carrier can be called at any time, but a friendly fighter only while a hostile is
    // within 14000 of the player.
    if (aeShipSide[target] == SIDE_FRIENDLY &&
        ((aeObjectClass[target] == CLASS_FIGHTER && FindHostileWithin(0, NEAR_HOSTILE_RANGE)) ||
         aeObjectType[target] == TYPE_HOME_CARRIER))
        AddCommsMenuItem(ClassNameOf(target), 3);
    AddCannedItem(MSG_NEVER_MIND);
}

void BuildMessagePage() {
    ResetCommsMenu(bCommsMenuDrawn);
    const int r = cCommsRecipient;
    // The recipient was chosen on an earlier page and is checked again here, because the tables
    // below are indexed with it.
    if (!IsShipSlot(r)) {
        CloseCommsMenu();
        return;
    }
    const bool wingman = r == Wingman();
    if (wingman) {
        if (aeShipObjective[r] == OBJECTIVE_ON_WING && FindHostileWithin(0, NEAR_HOSTILE_RANGE))
            AddCannedItem(MSG_BREAK_AND_ATTACK);
        // With the timer at -150 the wingman is offered "Keep formation!"; at -1 he is offered
        // "Form on my wing.", unless that is already his objective.
        if (nWingmanAskTimer != -1)
            AddCannedItem(MSG_KEEP_FORMATION);
        else if (aeShipObjective[r] != OBJECTIVE_ON_WING)
            AddCannedItem(MSG_FORM_ON_WING);
        AddCannedItem(bRadioSilence ? MSG_BROADCAST : MSG_RADIO_SILENCE);
    }
    // This block also applies to a friendly wingman, so his page can hold both his own orders and
    // the requests to any friend.
    if (aeShipSide[r] == SIDE_FRIENDLY) {
        if (aeObjectType[r] == TYPE_HOME_CARRIER && !bLandingCleared)
            AddCannedItem(MSG_REQUEST_LANDING);
        const int target = PlayerTarget();
        if (HasLiveTarget() && aeShipSide[target] == SIDE_ENEMY)
            AddCannedItem(MSG_ATTACK_MY_TARGET);
        if (GetShipConditionPercent(0) < 50 && FindHostileWithin(0, NEAR_HOSTILE_RANGE))
            AddCannedItem(MSG_HELP_ME);
    }
    if (wingman) AddCannedItem(MSG_RETURN_TO_BASE);
    if (aeShipSide[r] == SIDE_ENEMY)
        for (int m = MSG_TAUNT_FIRST; m <= MSG_TAUNT_LAST; ++m)
            AddCannedItem(m);
    // Tested before "Never mind..." is added, so a page with nothing else on it closes instead of
    // showing that entry alone.
    if (nCommsMenuItems == 0) {
        CloseCommsMenu();
        return;
    }
    AddCannedItem(MSG_NEVER_MIND);
    std::snprintf(szCommsTitle, sizeof szCommsTitle, "VID-COM SYSTEM\n\nTo: %s\n",
                  ShipSpeakerName(r));
    SetCommsMenuTitle(szCommsTitle, "CHOOSE");
}

const uint8_t* BackgroundOf(int side) {
    if (side == 0) return pCommBackground;
    if (side == 1) return pCommBackgroundOther;
    return nullptr;
}

void DrawCommFrame(const uint8_t* art, int frame, const char* what) {
    DrawCockpitArtFrame(&rightVduViewport, rightVduViewport.left, rightVduViewport.top, art, frame,
                        what);
}

bool FacePictured() {
    return nCommFace >= 0 && nCommFace < COMM_FACES && apCommFace[nCommFace] != nullptr;
}

} // namespace

// ---- Menu ----

int IsCommsMenuOpen() {
    return GetVduMode(VDU_RIGHT) == VDU_MODE_COMMS_MENU;
}
int GetCommsMenuStage() {
    return cCommsMenuStage;
}
void SetCommsMenuStage(int stage) {
    cCommsMenuStage = int8_t(stage);
}
void SetCommsRecipient(int slot) {
    cCommsRecipient = int8_t(slot);
    cCommsMenuStage = 2;
}
int HasNoWingman() {
    return nWingmanSlot == -1;
}
int HasLiveTarget() {
    const int target = acShipTarget[0];
    return target != -1 && !IsShipOutOfAction(target);
}
int CanUseComms() {
    return HasLiveTarget() || !HasNoWingman();
}

// A nonzero keep leaves the old entries in place beyond the count, so that AddCommsMenuItem can
// compare the new page with the one on screen. With 0 the table is emptied and the page counts as
// not drawn.
void ResetCommsMenu(int keep) {
    nCommsMenuItems = 0;
    bCommsMenuDrawn = int16_t(keep);
    if (keep == 0) {
        for (CommsMenuItem& item : aCommsMenuItem)
            item.text = nullptr;
        for (int i = 0; i < 4; ++i)
            aCommsMenuItem[i].value = -1;
    }
}

// Texts are compared by pointer, not by content. If entry 1 was drawn as "Help me out here" and
// "Return to base." is now added there, the drawn flag drops to 0. Entries beyond the table's end
// are ignored.
void AddCommsMenuItem(const char* text, int value) {
    if (nCommsMenuItems < 0 || nCommsMenuItems >= COMMS_MENU_ITEMS) return;
    CommsMenuItem& item = aCommsMenuItem[nCommsMenuItems];
    if (bCommsMenuDrawn == 1 && (item.text != text || item.value != value)) bCommsMenuDrawn = 0;
    item.text = text;
    item.value = int8_t(value);
    ++nCommsMenuItems;
}

void AddCannedItem(int value) {
    if (value < 0 || value >= COMMS_MESSAGES) return;
    AddCommsMenuItem(kCommsMessageText[value], value);
}

void SetCommsMenuTitle(const char* title, const char* prompt) {
    ShowNewRightVduMessage(prompt, acColorIndex[COLOUR_HIGHLIGHT], -1);
    pCommsMenuTitle = title;
}

// Only switches the VDU page; the entries appear once RefreshCommsMenu has run.
void OpenCommsMenu() {
    PushVduMode(VDU_RIGHT, VDU_MODE_COMMS_MENU);
    cCommsMenuStage = 1;
}

void ToggleCommsMenu() {
    if (IsCommsMenuOpen()) CloseCommsMenu();
    if (!IsMessageShowing() && !IsCommsMenuOpen() && CanUseComms()) {
        OpenCommsMenu();
        // Clears the entries of an earlier session and the drawn flag, so the refresh that follows
        // is sure to ask for a redraw.
        ResetCommsMenu(0);
        RefreshCommsMenu();
    }
}

// May be called only while the menu is showing; otherwise it shuts the game down. Callers test
// IsCommsMenuOpen or run from code that has.
void CloseCommsMenu() {
    if (!IsCommsMenuOpen()) {
        // Only a fault of the program gets here: the keys check the page first.
        LogPrintf("Comms menu closed while the right VDU shows page %d\n",
                  int(GetVduMode(VDU_RIGHT)));
        EMShutDown();
        ExitGame("!stop");
    }
    PopVduMode(VDU_RIGHT);
}

// The open test is repeated because building a page can close the menu. Stage 1 is handled first
// so that a recipient selected automatically leads straight into the stage 2 page.
void RefreshCommsMenu() {
    if (!IsCommsMenuOpen()) return;
    if (cCommsMenuStage == 1) BuildRecipientPage();
    if (IsCommsMenuOpen() && cCommsMenuStage == 2) BuildMessagePage();
    if (IsCommsMenuOpen() && bCommsMenuDrawn == 0) InvalidateVdu(VDU_RIGHT);
}

// Opens the menu if it is not up, and draws nothing when that fails, for example because there is
// neither a wingman nor a live target.
void DrawCommsMenu() {
    if (!IsCommsMenuOpen()) ToggleCommsMenu();
    if (!IsCommsMenuOpen()) return;
    ClearVdu(VDU_RIGHT);
    PrintWrappedAt(&rightVduWindow, rightVduViewport.left, rightVduViewport.top,
                   pCommsMenuTitle ? pCommsMenuTitle : "", TEXT_CENTRED);
    // The entry the pad's d-pad selects stands out.
    const int highlight = joy_comm_menu_selection();
    // The entry colour is changed in the shared text window, so the old one is saved here and put
    // back after the loop.
    TextWindow* window = pCurrentTextWindow;
    const uint8_t window_colour = window ? window->foreground : 0;
    for (int i = 0; i < nCommsMenuItems && i < COMMS_MENU_ITEMS; ++i) {
        const char* text = aCommsMenuItem[i].text;
        if (window)
            window->foreground = i == highlight ? acColorIndex[COLOUR_HIGHLIGHT] : window_colour;
        // Entries are shown from 1 but picked from 0: the line numbered 3 is index 2 for
        // PickCommsMenuItem.
        PrintText("\n%d %s", i + 1, text ? text : "");
    }
    if (window) window->foreground = window_colour;
    bCommsMenuDrawn = 1;
}

// The key sound plays even when the index has no entry.
void PickCommsMenuItem(int index) {
    PlaySoundEffect(SOUND_VDU_KEY, -1, 0);
    if (index < 0 || index >= nCommsMenuItems || index >= COMMS_MENU_ITEMS) return;
    const int value = aCommsMenuItem[index].value;
    switch (cCommsMenuStage) {
    case 2:
        // The menu goes first because SayRadioMessage stays silent while it is open. "Never
        // mind..." takes this path too, since SendCommsMessage ignores message 0.
        CloseCommsMenu();
        SendCommsMessage(0, cCommsRecipient, value);
        break;
    case 1:
        if (value != 0) {
            SetCommsRecipient(value == 1 ? nWingmanSlot : acShipTarget[0]);
            RefreshCommsMenu();
        } else {
            CloseCommsMenu();
        }
        break;
    default:
        if (cCommsMenuStage == 0) CloseCommsMenu();
        break;
    }
}

// ---- Orders ----

void SendCommsMessage(int sender, int receiver, int message) {
    if (message < 1 || message > 12 || !IsShipSlot(receiver) || !IsShipSlot(sender)) return;
    LogPrintf("Order from slot %d to slot %d: \"%s\"\n", sender, receiver,
              kCommsMessageText[message]);
    switch (message) {
    case MSG_ATTACK_MY_TARGET: {
        // Done before the order is judged, so the wingman counts as engaged even if he refuses
        // this particular target.
        Engage();
        const int t = acShipTarget[sender];
        if (!IsShipSlot(t) || t == receiver || aeShipSide[t] == aeShipSide[receiver] ||
            aeShipGoal[receiver] == GOAL_LEAVE) {
            Refuse(receiver);
        } else {
            AssignObjective(receiver, t, OBJECTIVE_ATTACK);
            Acknowledge(receiver);
        }
        break;
    }
    // Sends the receiver after the first ship, in slot order, of the side opposed to it that has
    // the sender as its target. If nobody is after the sender, it forms on the wing instead, and
    // FormOnWing takes back the engage flag set here.
    case MSG_HELP_ME: {
        Engage();
        for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
            if (aeObjectClass[slot] >= CLASS_FIGHTER && !IsShipOutOfAction(slot) &&
                aeShipSide[slot] != aeShipSide[receiver] && acShipTarget[slot] == sender) {
                AssignObjective(receiver, slot, OBJECTIVE_ATTACK);
                Acknowledge(receiver);
                return;
            }
        }
        FormOnWing(receiver);
        break;
    }
    case MSG_RETURN_TO_BASE:
        if (MayReturnToBase(receiver) && HeadHome(receiver)) {
            Disengage();
            Acknowledge(receiver);
        } else {
            Refuse(receiver);
        }
        break;
    case 4:
    case 5:
    case 6: {
        const int pilot = acShipPilot[receiver];
        const bool ace = pilot >= FIRST_ACE_PILOT && pilot <= LAST_ACE_PILOT;
        // The answer code is the message less 2, so taunts 4, 5 and 6 bring replies 2, 3 and 4.
        // Aces always answer and others on a draw below 70. The draw stands first in the test, so
        // a random number is used up in both cases.
        if (RandomBelow(100) < 70 || ace) QueueShipMessage(receiver, message - 2);
        // A taunt also works as bait: the receiver turns on the sender unless it already targets
        // it or is leaving.
        if (acShipTarget[receiver] != sender && aeShipGoal[receiver] != GOAL_LEAVE)
            AssignObjective(receiver, sender, OBJECTIVE_ATTACK);
        break;
    }
    case MSG_BREAK_AND_ATTACK:
        Engage();
        if (aeShipObjective[receiver] == OBJECTIVE_ON_WING) {
            SetObjectiveKeepTarget(receiver, OBJECTIVE_BREAK);
            Acknowledge(receiver);
        } else {
            Refuse(receiver);
        }
        break;
    case MSG_KEEP_FORMATION:
        Disengage();
        // A busy wingman does not just refuse: he is switched to the break objective while keeping
        // his target.
        if (IsBusy(receiver)) {
            SetObjectiveKeepTarget(receiver, OBJECTIVE_BREAK);
            Refuse(receiver);
        } else {
            nWingmanAskTimer = ASK_TIMER_FORMED;
            Acknowledge(receiver);
        }
        break;
    case MSG_FORM_ON_WING:
        FormOnWing(receiver);
        break;
    case MSG_RADIO_SILENCE:
        // The answer is still heard.
        bRadioSilence = 0;
        // QueueShipMessage would discard this reply with the silence flag up, so the flag is
        // lowered around the call. Once queued, the reply is not checked against it again.
        Acknowledge(receiver);
        bRadioSilence = 1;
        break;
    case MSG_BROADCAST:
        bRadioSilence = 0;
        Acknowledge(receiver);
        break;
    case MSG_REQUEST_LANDING:
        // LandingAllowed counts finished nav points, so their flags must be brought up to date
        // first.
        TallyNavObjectives();
        if (LandingAllowed()) {
            bLandingCleared = 1;
            QueueShipMessage(receiver, RADIO_LANDING_CLEARED);
        } else {
            QueueShipMessage(receiver, RADIO_LANDING_REFUSED);
        }
        break;
    default:
        break;
    }
}

// Marks nav points whose task is fulfilled. Points already done are skipped, which also keeps
// their score from being given twice. Kinds 2 and 4 depend on the state of a mission ship, the
// others on having been visited.
void TallyNavObjectives() {
    const int16_t carrier_ship = asMissionHeader[HEADER_HOME_BASE];
    const int carrier = (carrier_ship >= 0 && carrier_ship < MISSION_SHIPS)
                            ? FindSlotOfMissionShip(carrier_ship)
                            : -1;
    // Only the low byte is the index of the nav point. An index out of range gives radius 0, and
    // then no ship counts as having reached the carrier.
    const int home_nav = asMissionHeader[HEADER_START_NAV] & 0xFF;
    const int32_t radius = home_nav < MISSION_NAV_POINTS ? aMissionNavPoint[home_nav].radius : 0;
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES && aNavPoint[i].kind != -1; ++i) {
        const NavPoint& point = aNavPoint[i];
        if (IsNavPointDone(i) || point.kind > 4 || point.kind < 0) continue;
        bool done = false;
        if (point.kind == 2 || point.kind == 4) {
            if (point.reference < 0 || point.reference >= MISSION_SHIPS) continue;
            MissionShip& m = aMissionShip[point.reference];
            if (point.kind == 4) {
                done = m.state == MISSION_SHIP_GONE;
            } else if (m.goal == GOAL_ROUTE_STOP) {
                done = m.state == 2;
            } else if (m.goal == GOAL_JUMP_IN || m.goal == GOAL_ROUTE) {
                const int slot = FindSlotOfMissionShip(point.reference);
                // The state is stored in the mission ship, so an arrival is remembered even if the
                // point is identified only later or the ship moves away again.
                if (slot != -1 && carrier != -1 && DistanceBetween(slot, carrier) < radius)
                    m.state = 1;
                done = m.state == 1 && IsNavPointIdentified(i);
            } else {
                done = m.state == 0 && IsNavPointIdentified(i);
            }
            // Only kind 2 earns a score; kind 4 is marked done without one.
            if (done && point.kind == 2) AddKillScore(0, m.goal == GOAL_ROUTE_STOP ? 9 : 5, -1);
        } else {
            done = IsNavPointVisited(i) != 0;
        }
        if (done) SetNavPointFlags(i, NAV_FLAG_DONE);
    }
}

// A hostile within 20000 rules landing out whatever else holds. After that one reason is enough:
// fuel below 1000, condition below 50 percent, a kill, or progress at a nav point.
int LandingAllowed() {
    if (FindHostileWithin(0, LANDING_HOSTILE_RANGE)) return 0;
    if (anShipFuel[0] < 1000 || GetShipConditionPercent(0) < 50 || nPlayerKills > 0) return 1;
    for (int i = 0; i < cNavPointCount && i < NAV_POINT_ENTRIES; ++i) {
        const int32_t kind = aNavPoint[i].kind;
        // Kind 1 counts only when visited and kind 2 only when done; for the other kinds either
        // will do.
        if (kind != 1 && IsNavPointDone(i)) return 1;
        if (kind != 2 && IsNavPointVisited(i)) return 1;
    }
    return 0;
}

// ---- Radio ----

void QueueShipMessage(int slot, int code) {
    if (slot < 0 || slot >= RADIO_QUEUE_SLOTS) return;
    if (IsFlyingBusy() || aeObjectClass[slot] == CLASS_FREE) return;
    if (slot == nWingmanSlot && bRadioSilence) {
        // Silence also wipes a reply that was already waiting.
        acShipRadioState[slot] = RADIO_STATE_NONE;
        return;
    }
    if (!IsShipSlot(slot) || aeObjectClass[slot] < CLASS_FIGHTER) return;
    // A ship without a pilot is heard only if it is the home carrier, an enemy, or the mission
    // ship that slot 0 has as its goal.
    if (acShipPilot[slot] == -1 && aeObjectType[slot] != TYPE_HOME_CARRIER) {
        const int goal = asShipGoalShip[0];
        const bool goal_ship = goal >= 0 && goal < MISSION_SHIPS && asShipMissionShip[slot] == goal;
        if (!goal_ship && aeShipSide[slot] != SIDE_ENEMY) return;
    }
    acShipRadioState[slot] = int8_t(code);
}

// Lower slots speak first, and slot 0 is left out because it is the player. Codes left when a
// message comes up wait for a later call.
void PickRadioMessage() {
    if (IsFlyingBusy()) return;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        if (IsMessageShowing()) break;
        if (aeObjectClass[slot] >= CLASS_FIGHTER && acShipRadioState[slot] != RADIO_STATE_NONE) {
            // The code is stored signed, and the cast brings it back to 0 to 255: a stored -56 is
            // read as 200.
            const int code = uint8_t(acShipRadioState[slot]);
            acShipRadioState[slot] = RADIO_STATE_NONE;
            SayRadioMessage(slot, code);
        }
    }
    // The number is drawn on every call that gets here, even while someone is speaking. Only 4999
    // and above lead to unprompted enemy chatter.
    const int16_t chance = RandomUpTo(5000);
    if (chance < 4999 || nCommSender != -1) return;
    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        if (aeShipSide[slot] != SIDE_ENEMY || aeObjectClass[slot] < CLASS_FIGHTER) continue;
        if (aeShipObjective[slot] != 4 && aeShipObjective[slot] != OBJECTIVE_ATTACK) continue;
        // The first attacking enemy with a pilot speaks; those before it without one get a chance
        // each.
        if (acShipPilot[slot] != -1 || RandomUpTo(100) < 20) {
            QueueShipMessage(slot, 2 + RandomUpTo(2));
            return;
        }
    }
}

// A line that cannot be shown now is lost, because PickRadioMessage has already cleared its code.
void SayRadioMessage(int slot, int code) {
    if (IsCommsMenuOpen() || IsFlyingBusy() || eViewMode != VIEW_FRONT || IsMessageShowing())
        return;
    PlayRadioMessage(slot, code);
}

void PlayRadioMessage(int slot, int code) {
    // In a demo the message is handed over whole, and no sender or face is set here.
    if (nbl_demo_running()) {
        nbl_send_comm_message(slot, code);
        return;
    }
    if (!IsShipSlot(slot)) return;
    nCommSender = int16_t(slot);
    nCommPilot = acShipPilot[slot];
    nCommFace = int16_t(CommFaceIndex(nCommPilot, aeShipSide[slot]));
    // A face or line the data do not hold: nobody speaks.
    const char* speech = nullptr;
    if (nCommFace != -1 && code >= 0 && code < RADIO_CODES) speech = apPilotSpeech[nCommFace][code];
    if (!speech) {
        nCommSender = nCommPilot = nCommFace = -1;
        return;
    }
    const int side = aeShipSide[slot];
    bool pictured = false;
    // The picture is optional. If it is switched off or a packet fails to load, the line is still
    // spoken and shown as text.
    if (bCommVideoAvailable && !bCommVideoOff &&
        (apCommFace[nCommFace] || LoadCommFace(nCommFace, 0)) && LoadCommFrames(side)) {
        PushVduMode(VDU_RIGHT, VDU_MODE_COMM_VIDEO);
        ShowVduStatic(VDU_RIGHT, 3, STATIC_COLOUR, SOUND_VDU_WAVE, true);
        DrawCommFrame(BackgroundOf(side), 0, "comm background");
        DrawCommFrame(apCommFace[nCommFace], 0, "comm face");
        pictured = true;
    }
    char line[RADIO_LINE_BYTES];
    std::snprintf(line, sizeof line, "%s: %s", ShipSpeakerName(slot), speech);
    // The voice and the display time both use the line with its macros unexpanded; only the shown
    // and logged text has them filled in.
    voice_play_radio(line);
    const char* expanded = ExpandPilotMacros(line);
    LogPrintf("Radio from slot %d, face %d%s: \"%s\"\n", slot, int(nCommFace),
              pictured ? " shown" : "", expanded);
    ShowRadioText(expanded, MessageFrames(line));
}

void ShowRadioText(const char* text, int frames) {
    // The text is usually ExpandPilotMacros' own buffer, so it is copied to keep a later expansion
    // from changing the line on display.
    std::snprintf(szRadioLine, sizeof szRadioLine, "%s", text ? text : "");
    ShowCockpitMessage(szRadioLine, acColorIndex[COLOUR_HIGHLIGHT], frames);
}

// Replaces $C with the player's call sign, $N and $P with the name and $R with the rank title. Any
// other letter after a '$' vanishes together with it, and text that does not fit is cut.
const char* ExpandPilotMacros(const char* text) {
    char* out = szExpandedRadioText;
    const size_t size = sizeof szExpandedRadioText;
    size_t at = 0;
    out[0] = '\0';
    if (!text) return out;
    CommsPilot player;
    RosterPilot(COMMS_PLAYER_PILOT, &player);
    for (const char* p = text; *p;) {
        if (*p != '$') {
            at = Append(out, size, at, p, 1);
            ++p;
            continue;
        }
        const char letter = p[1];
        // A '$' at the very end ends the line.
        if (letter == '\0') break;
        p += 2;
        const char* insert = "";
        if (letter == 'C') insert = player.call_sign;
        if (letter == 'N' || letter == 'P') insert = player.name;
        // Ranks outside the table are pulled to its ends, so 7 gives "LT. COL.".
        if (letter == 'R') insert = kRankTitle[std::clamp(player.rank, 0, 4)];
        size_t length = std::strlen(insert);
        // Avoids a double full stop: "$R." at rank 0 becomes "2ND LT." and not "2ND LT..", while
        // at rank 2 it becomes "CAPTAIN.".
        if (letter == 'R' && length > 0 && insert[length - 1] == '.' && *p == '.') --length;
        at = Append(out, size, at, insert, length);
    }
    return out;
}

// Tries the roster first, then the ace names, then the ship's class name, so a roster lookup that
// fails still yields a usable name.
const char* ShipSpeakerName(int slot) {
    if (!IsShipSlot(slot)) return "";
    const int pilot = acShipPilot[slot];
    CommsPilot roster;
    if (pilot >= 0 && pilot < COMMS_PLAYER_PILOT && RosterPilot(pilot, &roster))
        return roster.call_sign;
    if (pilot >= FIRST_ACE_PILOT && pilot <= LAST_ACE_PILOT)
        return kAceName[pilot - FIRST_ACE_PILOT];
    return ClassNameOf(slot);
}

// ---- Comm video ----

int CommFaceIndex(int pilot, int side) {
    int face;
    if (pilot == -1)
        face = side == 0 ? FACE_GENERIC_FRIEND : FACE_GENERIC_ENEMY;
    else
        face = side == 1 ? pilot - 1 : pilot;
    return face >= 0 && face < COMM_FACES ? face : -1;
}

int LoadCommFace(int face, int flags) {
    // The generic friendly face has no picture, so such a speaker is heard with text only.
    if (face < 0 || face >= COMM_FACES || face == FACE_GENERIC_FRIEND) return 0;
    if (apCommFace[face]) return 1;
    // Faces 0 to 7 have their own entries 1 to 8; from face 8 on they all load the same shared
    // entry.
    const int entry = face < 8 ? face + 1 : COMM_ENTRY_SHARED_FACE;
    apCommFace[face] =
        static_cast<uint8_t*>(GetPacket(COMM_FILE, entry, uint32_t(flags) | PACKET_MAY_FAIL));
    return apCommFace[face] != nullptr;
}

// Returns 1 only when the static frames and the background of side 0 or 1 are there. Packets
// already loaded are kept, so a repeated call costs no reading.
int LoadCommFrames(int side) {
    if (side == 0 && !pCommBackground)
        pCommBackground =
            static_cast<uint8_t*>(GetPacket(COMM_FILE, COMM_ENTRY_BACKGROUND, PACKET_MAY_FAIL));
    if (side == 1 && !pCommBackgroundOther)
        pCommBackgroundOther = static_cast<uint8_t*>(
            GetPacket(COMM_FILE, COMM_ENTRY_BACKGROUND_OTHER, PACKET_MAY_FAIL));
    if (!pCommStaticFrames)
        pCommStaticFrames =
            static_cast<uint8_t*>(GetPacket(COMM_FILE, COMM_ENTRY_STATIC, PACKET_MAY_FAIL));
    if ((side == 0 || side == 1) && !BackgroundOf(side)) return 0;
    return pCommStaticFrames != nullptr;
}

void FreeCommVideo() {
    // The face to free is found through nCommFace, so this must come before the indices are reset.
    if (nCommFace >= 0 && nCommFace < COMM_FACES) FreeAndClear(&apCommFace[nCommFace]);
    FreeAndClear(&pCommBackground);
    FreeAndClear(&pCommBackgroundOther);
    FreeAndClear(&pCommStaticFrames);
    nCommSender = nCommPilot = nCommFace = -1;
}

// The order matters: the static is shown only while the face is still loaded, so it precedes the
// freeing, and the VDU page is popped last.
void EndCommVideo() {
    if (GetVduMode(VDU_RIGHT) == VDU_MODE_COMM_VIDEO && FacePictured())
        ShowVduStatic(VDU_RIGHT, 1, STATIC_COLOUR, SOUND_VDU_WAVE, true);
    FreeCommVideo();
    if (GetVduMode(VDU_RIGHT) == VDU_MODE_COMM_VIDEO) PopVduMode(VDU_RIGHT);
}

void UpdateCommVideo() {
    const int sender = nCommSender;
    if (!IsShipSlot(sender) || aeShipSide[sender] == SIDE_NONE) {
        EndCommVideo();
        return;
    }
    // The picture changes only on odd drawn frames, at half the display rate.
    if (nCockpitArtOff || (nDrawnFrames & 1) == 0 || !FacePictured() || bCommVideoOff) return;
    const int side = aeShipSide[sender];
    if (aeSpecialManeuver[sender] == SPECIAL_DYING) {
        // For side 0 the static advances with the dying ship's counter, one frame per 5 counts: 4
        // gives frame 0 and 12 gives frame 2. Other sides stay on frame 2.
        const int frame = side != 0 ? 2 : asObjectCounter[sender] / 5;
        DrawCommFrame(pCommStaticFrames, frame, "comm static");
        return;
    }
    // Drawing: the mouth's draws stay off the recorded sequence.
    BeginUnrecordedRandom();
    if (cTalkFrame == -1) cTalkFrame = RandomBetween(0, TALK_FRAMES - 1);
    // One value more than there are frames: a draw of 3 keeps the mouth as it was, 0 to 2 choose
    // its next position.
    const int16_t draw = RandomBetween(0, TALK_FRAMES);
    if (draw < TALK_FRAMES) cTalkFrame = draw;
    EndUnrecordedRandom();
    ClearVdu(VDU_RIGHT);
    DrawCommFrame(BackgroundOf(side), 0, "comm background");
    DrawCommFrame(apCommFace[nCommFace], cTalkFrame, "comm face");
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetCommsState() {
    bRadioSilence = 0;
    bCommVideoAvailable = 0;
    nCommsMenuItems = 0;
    nCommSender = nCommPilot = nCommFace = -1;
    cTalkFrame = -1;
    std::fill(std::begin(apCommFace), std::end(apCommFace), nullptr);
    pCommBackground = nullptr;
    pCommBackgroundOther = nullptr;
    pCommStaticFrames = nullptr;
    std::fill(std::begin(aCommsMenuItem), std::end(aCommsMenuItem), CommsMenuItem{});
    pCommsMenuTitle = nullptr;
    cCommsMenuStage = 1;
    cCommsRecipient = 0;
    bCommsMenuDrawn = 0;
    szCommsTitle[0] = '\0';
    szRadioLine[0] = '\0';
    szExpandedRadioText[0] = '\0';
}
