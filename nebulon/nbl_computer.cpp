/*
 * Runs a cockpit computer as a modal loop over the flight: five pages for navigation, radio
 * messages, guns, weapons and ejection. nbl_computer_run loads the art, begins an NblComputer,
 * then per pass advances the clock, drains events, refreshes the message rows and draws, until an
 * event handler returns something other than NBL_COMPUTER_OPEN. Handlers change the NblComputer
 * directly but pass flight changes on through nbl_flight_act. Flight state is read from shared
 * globals, and the last page is remembered between openings. Selecting a nav point, ejecting the
 * pilot and checking the autopilot are separate entry points on the same flight state.
 */
#include "nebulon/nbl_computer.h"

#include "nebulon/nbl_flight_events.h"

#include "flight/ai_maneuver.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/comms.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/nav_map.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_flight_events.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Indexed by a mount's mount_point, so the order of entries matters. nbl_draw_loadout hands the
// members of an entry to the sprite call as x, y and scale.
const NblHardPoint kNblHardPoints[NBL_HARD_POINTS] = {
    {101, 87, 116},  {84, 87, 116},   {134, 138, 139}, {55, 138, 139},  {93, 124, 157},
    {67, 124, 149},  {84, 89, 147},   {79, 122, 144},  {94, 125, 144},  {108, 122, 144},
    {122, 124, 149}, {101, 89, 147},  {59, 115, 101},  {53, 137, 135},  {63, 120, 140},
    {75, 134, 131},  {86, 131, 149},  {97, 134, 131},  {104, 120, 140}, {117, 137, 135},
    {108, 115, 101}, {47, 122, 140},  {64, 122, 116},  {83, 111, 139},  {76, 114, 149},
    {99, 129, 81},   {100, 102, 150}, {126, 114, 149}, {112, 111, 139}, {136, 122, 116},
    {149, 122, 140}, {50, 50, 256},   {50, 50, 256},   {107, 95, 168},  {76, 95, 168},
    {71, 116, 113},  {86, 129, 117},  {92, 125, 117},  {99, 129, 117},  {117, 116, 113},
};

namespace {

constexpr int kArchiveClut = 250;
constexpr char kPieceType[4] = {'C', 'K', 'P', 'T'};
// Chunk numbers within the CKPT type. They have to match the archive, since cmf_load_chunk finds a
// set by type and number alone.
enum : uint32_t {
    kChunkBackground = 2,
    kChunkTitles = 3,
    kChunkTabs = 4,
    kChunkWeapons = 9,
    kChunkIcons = 10,
    kChunkSilhouettes = 12,
    kChunkEject = 13,
};
// Ten classes, 24 to 33, map onto the ten entries of art->weapons. Class 28 divides the pages: 24
// to 27 are listed as guns, 28 and up as weapons.
constexpr int kFirstWeaponClass = 24;
constexpr int kLastWeaponClass = 33;
constexpr int kFirstMissileClass = 28;
constexpr int kEjectorComponent = 7;
constexpr int kNearHostileRange = 14000;
constexpr int kOnWingObjective = 8;

// Colours of the pages (palette indices).
constexpr int kValueColour = 1;
constexpr int kLabelColour = 249;
constexpr int kOtherColour = 176;
constexpr int kHintColour = 129;

// Serves both as clip rectangle and as click area. InRect counts its last pixel in, so it covers x
// 41 to 257 and y 43 to 187.
const NblRect kDisplay{41, 43, 217, 145};
const NblRect kInfoPanel{178, 43, 80, 138};

// The rows top to bottom, both included, take clicks, while x and y place the lit tab picture. The
// two are kept apart because the click rows leave gaps: y 85 lies between the first two tabs and
// hits neither.
struct Tab {
    int top, bottom, x, y;
};
constexpr Tab kTabs[NBL_COMPUTER_PAGES] = {{65, 82, 262, 65},
                                           {88, 105, 262, 88},
                                           {106, 123, 262, 106},
                                           {125, 142, 262, 125},
                                           {155, 172, 262, 155}};
constexpr int kTabLeft = 262, kTabRight = 296;
constexpr int kEjectX = 263, kEjectY = 179;

// Outlives a single opening: nbl_computer_end stores the page here and nbl_computer_begin starts
// from it.
int s_last_page = NBL_PAGE_NAV;

// Both edges count as inside, so a rectangle given by width or height must have 1 taken off first,
// as InRect does.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}
bool InRect(int x, int y, const NblRect& r) {
    return Inside(x, y, r.x, r.y, r.x + r.w - 1, r.y + r.h - 1);
}

// Slot 0, the player, is left out on purpose. The range test comes first because it guards the
// array reads after it, which lets callers pass -1 for no ship.
bool IsShip(int slot) {
    return slot >= 1 && slot <= 9 && aeObjectClass[slot] >= CLASS_FIGHTER &&
           aeSpecialManeuver[slot] != SPECIAL_DYING;
}

// Gives an empty string rather than null for an unknown type or an unloaded class table, so
// results can go straight into a %s format.
const char* ClassName(int32_t type) {
    if (type < 0 || type >= SHIP_CLASS_ROWS || !aShipClass || !aShipClass[type].name) return "";
    return aShipClass[type].name;
}

// The player's target when it is a live ship of slots 1..9.
int CurrentTarget() {
    const int t = acShipTarget[0];
    return IsShip(t) ? t : -1;
}

// Gives the slot without asking whether the ship still flies; ListRecipients adds the IsShip test
// itself.
int Wingman() {
    return nWingmanSlot >= 1 && nWingmanSlot <= 9 ? nWingmanSlot : -1;
}

// Appends to two parallel arrays owned by the caller. values[i] is a ship slot or an order number,
// depending on the list, and names[i] is its text.
struct Rows {
    int32_t* values;
    char (*names)[NBL_COMM_NAME_BYTES];
    int count = 0;
    bool Has(int32_t v) const { return std::find(values, values + count, v) != values + count; }
    // Rows past NBL_COMM_ROWS are dropped without a word, and longer names are cut to fit. What is
    // added first therefore has priority.
    void Add(int32_t value, const char* name) {
        if (count >= NBL_COMM_ROWS) return;
        values[count] = value;
        std::snprintf(names[count], NBL_COMM_NAME_BYTES, "%s", name ? name : "");
        ++count;
    }
    void Order(int order) { Add(order, nbl_radio_order_text(order)); }
};

// The row order is wingman by call sign, then friendly ships by class name, then an enemy target.
// The values are ship slots, which become c->recipient once chosen.
void ListRecipients(Rows& rows) {
    const int w = Wingman();
    CommsPilot pilot{};
    if (w != -1 && IsShip(w) && acShipPilot[w] >= 0 && acShipPilot[w] <= 7 && pfnGetCommsPilot &&
        pfnGetCommsPilot(acShipPilot[w], &pilot))
        rows.Add(w, pilot.call_sign);
    // Has keeps the wingman from appearing twice. If no call sign was found above, this loop still
    // lists a wingman of the fighter class, under the class name. Other friendly ships are listed
    // if they are the home carrier.
    for (int s = 1; s <= 9; ++s) {
        if (!IsShip(s) || aeShipSide[s] != SIDE_FRIENDLY || rows.Has(s)) continue;
        if ((s == w && aeObjectClass[s] == CLASS_FIGHTER) || aeObjectType[s] == TYPE_HOME_CARRIER)
            rows.Add(s, ClassName(aeObjectType[s]));
    }
    const int t = acShipTarget[0];
    // An enemy can be addressed while it is the player's target and a fighter; ListOrders then
    // offers a taunt.
    if (IsShip(t) && aeShipSide[t] == SIDE_ENEMY && aeObjectClass[t] == CLASS_FIGHTER)
        rows.Add(t, "ENEMY TARGET");
}

// Builds the orders that make sense for slot r at this moment, so the list can change between two
// refreshes. The values are MSG_ numbers, which Activate sends on as they are.
void ListOrders(Rows& rows, int r) {
    if (r == Wingman()) {
        // Offered while the wingman's objective is flying on the wing and a hostile is found
        // within 14000 of slot 0.
        if (aeShipObjective[r] == kOnWingObjective && FindHostileWithin(0, kNearHostileRange))
            rows.Order(MSG_BREAK_AND_ATTACK);
        rows.Order(nWingmanAskTimer == -1 ? MSG_FORM_ON_WING : MSG_KEEP_FORMATION);
        rows.Order(bRadioSilence ? MSG_BROADCAST : MSG_RADIO_SILENCE);
        rows.Order(MSG_RETURN_TO_BASE);
    }
    // r comes from the stored recipient, so its range is tested before it indexes the ship arrays.
    // The side then decides the list: friends get requests, enemies a taunt.
    if (r >= 0 && r < 12 && aeShipSide[r] == SIDE_FRIENDLY) {
        if (aeObjectType[r] == TYPE_HOME_CARRIER && !bLandingCleared)
            rows.Order(MSG_REQUEST_LANDING);
        const int t = CurrentTarget();
        if (t != -1 && !IsShipOutOfAction(t) && aeShipSide[t] == SIDE_ENEMY)
            rows.Order(MSG_ATTACK_MY_TARGET);
        if (GetShipConditionPercent(0) <= 49 && FindHostileWithin(0, kNearHostileRange))
            rows.Order(MSG_HELP_ME);
        if (aeShipSide[0] == SIDE_ENEMY) rows.Order(MSG_TAUNT_FIRST);
    } else if (r >= 0 && r < 12 && aeShipSide[r] == SIDE_ENEMY) {
        rows.Order(MSG_TAUNT_FIRST);
    }
    // Added last, after the conditional rows, so a recipient with no fitting order still leaves
    // something to choose.
    rows.Order(MSG_NEVER_MIND);
}

// Forgetting the held key keeps its release from acting on the new page. Entering the message page
// restarts at the choice of recipient, and the refresh must follow that because the rows depend on
// the recipient.
void SetPage(NblComputer* c, int page) {
    if (page == c->page) return;
    c->page = page;
    c->key = 0;
    if (page == NBL_PAGE_VIDCOM) {
        c->recipient = -1;
        c->row = 0;
    }
    nbl_computer_refresh(c);
}

// Moves the selection of the current page. The sign of s counts for nav points and message rows;
// guns and missiles just go to the next one.
void Step(NblComputer* c, int s) {
    switch (c->page) {
    case NBL_PAGE_NAV:
        nbl_flight_act(NBL_ACT_SELECT_NAV, -1, s < 0 ? -1 : 1);
        break;
    case NBL_PAGE_VIDCOM:
        // Stops at the ends instead of wrapping: with 3 rows, a step of 1 from row 2 stays at 2.
        // The count test is needed because std::clamp requires its lower bound not to exceed its
        // upper, and an empty list would give 0 and -1.
        if (c->count > 0) c->row = std::clamp(c->row + s, 0, c->count - 1);
        break;
    case NBL_PAGE_GUNS:
        nbl_flight_act(NBL_ACT_NEXT_GUN);
        break;
    case NBL_PAGE_WEAPONS:
        nbl_flight_act(NBL_ACT_NEXT_MISSILE);
        break;
    default:
        break;
    }
}

// Carries out the choice on the current page. A result of 0 closes the computer, NBL_COMPUTER_OPEN
// keeps it up.
int Activate(NblComputer* c) {
    switch (c->page) {
    case NBL_PAGE_NAV:
        return 0;
    case NBL_PAGE_VIDCOM: {
        // The flight state may no longer match the rows built earlier, so the list is rebuilt
        // before a value is taken from it.
        nbl_computer_refresh(c);
        if (c->row < 0 || c->row >= c->count) return NBL_COMPUTER_OPEN;
        const int32_t value = c->values[c->row];
        // The first choice picks the recipient and reuses the same rows for the orders. The second
        // finds a recipient set, sends the order and closes.
        if (c->recipient == -1) {
            c->recipient = value;
            c->row = 0;
            nbl_computer_refresh(c);
            return NBL_COMPUTER_OPEN;
        }
        nbl_flight_act(NBL_ACT_COMM_ORDER, value, c->recipient);
        return 0;
    }
    case NBL_PAGE_EJECT:
        // With the ejector at damage 4 or more the request is not even sent, and the computer
        // stays open. Lower damage is left to nbl_eject_pilot.
        if (acPlayerComponentDamage[kEjectorComponent] >= 4) return NBL_COMPUTER_OPEN;
        nbl_flight_act(NBL_ACT_EJECT);
        return 0;
    default:
        return NBL_COMPUTER_OPEN;
    }
}

// Returns 0 for a key that is no digit, and also for '0', since rows are numbered from 1.
int Digit(int key) {
    return key >= '1' && key <= '9' ? key - '0' : 0;
}

// Movement acts at once on the press. Keys that confirm, go back or close are just noted in c->key
// here, and KeyUp acts when the same key is released.
int KeyDown(NblComputer* c, const DemoEvent& e) {
    if (e.repeat) return NBL_COMPUTER_OPEN;
    // Pages where a backward step means something. Elsewhere the left arrow does nothing and
    // Shift+Tab steps forward like Tab.
    const int back_too = c->page == NBL_PAGE_NAV || c->page == NBL_PAGE_VIDCOM;
    switch (e.key) {
    case DEMO_KEY_RIGHT:
        Step(c, 1);
        return NBL_COMPUTER_OPEN;
    case 'n':
        if (c->page == NBL_PAGE_NAV) Step(c, 1);
        return NBL_COMPUTER_OPEN;
    case DEMO_KEY_LEFT:
        if (back_too) Step(c, -1);
        return NBL_COMPUTER_OPEN;
    case DEMO_KEY_TAB:
        Step(c, e.shift && back_too ? -1 : 1);
        return NBL_COMPUTER_OPEN;
    case DEMO_KEY_DOWN:
        // The page is held at the ends, so Down on the last page and Up on the first do nothing.
        SetPage(c, std::min(c->page + 1, NBL_COMPUTER_PAGES - 1));
        return NBL_COMPUTER_OPEN;
    case DEMO_KEY_UP:
        SetPage(c, std::max(c->page - 1, 0));
        return NBL_COMPUTER_OPEN;
    case DEMO_KEY_RETURN:
    case DEMO_KEY_KP_ENTER:
    case DEMO_KEY_ESCAPE:
    case DEMO_KEY_SPACE:
    case DEMO_KEY_BACKSPACE:
    case 'm':
        c->key = e.key;
        return NBL_COMPUTER_OPEN;
    default:
        break;
    }
    // A digit highlights its row on the press and sends on the release. One beyond the fresh list
    // is not noted, so its release is ignored too.
    if (const int d = Digit(e.key); d && c->page == NBL_PAGE_VIDCOM) {
        nbl_computer_refresh(c);
        if (d <= c->count) {
            c->row = d - 1;
            c->key = e.key;
        }
    }
    return NBL_COMPUTER_OPEN;
}

int KeyUp(NblComputer* c, const DemoEvent& e) {
    // A release counts if its press was noted here. A key already held when the computer opened,
    // perhaps the one that opened it, therefore cannot close it, because nbl_computer_begin sets
    // c->key to 0.
    if (!c->key || e.key != c->key) return NBL_COMPUTER_OPEN;
    c->key = 0;
    switch (e.key) {
    // Goes back one level while orders are shown, from the orders to the recipients; otherwise it
    // closes the computer.
    case DEMO_KEY_BACKSPACE:
        if (c->page == NBL_PAGE_VIDCOM && c->recipient != -1) {
            c->recipient = -1;
            c->row = 0;
            nbl_computer_refresh(c);
            return NBL_COMPUTER_OPEN;
        }
        return 0;
    case DEMO_KEY_RETURN:
    case DEMO_KEY_KP_ENTER:
        return Activate(c);
    default:
        break;
    }
    if (const int d = Digit(e.key)) {
        // The list may have become shorter between press and release, so the digit is tested
        // against the count again.
        nbl_computer_refresh(c);
        if (d > c->count) return NBL_COMPUTER_OPEN;
        c->row = d - 1;
        return Activate(c);
    }
    // Reached by the noted keys without a case of their own, Escape, Space and 'm', which close
    // the computer.
    return 0;
}

// The VID-COM row under a pointer, -1 none.
int RowAt(const NblComputer& c, int x, int y) {
    // Rows are 12 pixels high and start at y 90, matching the text lines that nbl_draw_vidcom puts
    // at 100, 112 and so on. For example y 115 falls in 114 to 125, which is row 2.
    if (x < 41 || x > 257) return -1;
    for (int i = 0; i < c.count; ++i)
        if (y >= 90 + 12 * i && y <= 101 + 12 * i) return i;
    return -1;
}

int TabAt(int x, int y) {
    if (x < kTabLeft || x > kTabRight) return -1;
    for (int p = 0; p < NBL_COMPUTER_PAGES; ++p)
        if (y >= kTabs[p].top && y <= kTabs[p].bottom) return p;
    return -1;
}

// Whether the entry's icon box, or else its label box, holds both ends of a click.
bool NavEntryHolds(const NavMapEntry& e, int x0, int y0, int x1, int y1, const NblFont* font) {
    // A box of 15 by 15 pixels around the icon: screen_x 100 gives 97 to 111.
    const int l = e.screen_x - 3, t = e.screen_y - 3, r = e.screen_x + 11, b = e.screen_y + 11;
    if (Inside(x0, y0, l, t, r, b) && Inside(x1, y1, l, t, r, b)) return true;
    // Without a font the width is 0, which puts the right edge one pixel left of the left edge, so
    // the label cannot be hit and the icon alone takes clicks.
    const int width = font ? nbl_text_width(font, e.name) : 0;
    const int ll = e.label_x, lt = e.label_y - 9, lr = e.label_x + width - 1, lb = e.label_y + 1;
    return Inside(x0, y0, ll, lt, lr, lb) && Inside(x1, y1, ll, lt, lr, lb);
}

// Treats a click as valid when press and release fall on the same target, so dragging away cancels
// it. Tabs are tested before the contents of the page.
int Release(NblComputer* c, int x, int y) {
    const int px = c->press_x, py = c->press_y;
    const int tab = TabAt(px, py);
    if (tab != -1 && TabAt(x, y) == tab) {
        SetPage(c, tab);
        return NBL_COMPUTER_OPEN;
    }
    switch (c->page) {
    case NBL_PAGE_NAV:
        for (int i = 0; i < c->nav.count; ++i) {
            const NavMapEntry& e = c->nav.entries[i];
            // Entries without a nav point are drawn on the map but cannot be selected. Among
            // overlapping entries the first in the layout wins.
            if (e.nav < 0) continue;
            if (NavEntryHolds(e, px, py, x, y, c->label_font)) {
                nbl_flight_act(NBL_ACT_SELECT_NAV, e.nav, 1);
                break;
            }
        }
        return NBL_COMPUTER_OPEN;
    case NBL_PAGE_VIDCOM: {
        const int row = RowAt(*c, px, py);
        if (row == -1 || RowAt(*c, x, y) != row) return NBL_COMPUTER_OPEN;
        c->row = row;
        return Activate(c);
    }
    case NBL_PAGE_GUNS:
    case NBL_PAGE_WEAPONS:
        // A click anywhere in the display steps forward, like Tab.
        if (InRect(px, py, kDisplay) && InRect(x, y, kDisplay)) Step(c, 1);
        return NBL_COMPUTER_OPEN;
    case NBL_PAGE_EJECT:
        if (Inside(px, py, kEjectX, kEjectY, 295, 191) && Inside(x, y, kEjectX, kEjectY, 295, 191))
            return Activate(c);
        return NBL_COMPUTER_OPEN;
    default:
        return NBL_COMPUTER_OPEN;
    }
}

} // namespace

// Indexed by the MSG_ number, so the rows must stay in that order. The empty strings hold the
// places of numbers without text, and numbers outside the table also give an empty string.
const char* nbl_radio_order_text(int order) {
    static const char* const kText[] = {"Never mind",
                                        "Attack my target!",
                                        "Help me out here",
                                        "Return to base",
                                        "TAUNT ENEMY",
                                        "",
                                        "",
                                        "Break and attack",
                                        "Keep formation",
                                        "Form on my wing",
                                        "Keep radio silence",
                                        "Broadcast freely",
                                        "Request Landing"};
    return order >= 0 && order < int(std::size(kText)) ? kText[order] : "";
}

// Indexed by a mission ship's goal. A goal outside the table gives an empty string, so the nav
// page shows a blank line.
const char* nbl_mission_order_text(int32_t order) {
    static const char* const kText[] = {"Patrol",  "Escort",     "Strike",    "Defend",
                                        "Wingman", "Flee",       "Goto Warp", "err",
                                        "err",     "Rendezvous", "err"};
    return order >= 0 && order < int32_t(std::size(kText)) ? kText[order] : "";
}

// A recipient of -1 asks for the ships that can be called; another value asks for the orders that
// fit that slot. Both arrays belong to the caller and are filled up to the returned count.
int nbl_list_comm_rows(int recipient, int32_t values[NBL_COMM_ROWS],
                       char names[NBL_COMM_ROWS][NBL_COMM_NAME_BYTES]) {
    Rows rows{values, names};
    if (recipient == -1)
        ListRecipients(rows);
    else
        ListOrders(rows, recipient);
    return rows.count;
}

// A negative nav means step through the order list; otherwise nav is looked for in that list and
// step is ignored. If no position can be selected, the old position is put back at the end.
void nbl_select_nav(int step, int nav) {
    const int count = std::clamp<int>(cNavPointCount, 0, NAV_POINT_ENTRIES);
    if (count == 0) return;
    const int8_t kept = cNavOrderPos;
    if (nav < 0) {
        int pos = std::clamp<int>(cNavOrderPos, 0, count - 1);
        for (int i = 0; i < count; ++i) {
            // Adding count before the second remainder keeps the index from going negative: at
            // position 0 of 4, a step of -1 gives -1, then 3. Positions that cannot be selected
            // are passed over, and with steps of one the starting position is tried last.
            pos = ((pos + step) % count + count) % count;
            if (acNavOrder[pos] < count && SelectNavPoint(pos)) return;
        }
    } else {
        for (int pos = 0; pos < count; ++pos)
            if (acNavOrder[pos] == nav && SelectNavPoint(pos)) return;
    }
    cNavOrderPos = kept;
}

// Returns 1 once the pilot is out. Damage 0 or 1 does not hinder the ejector, and 4 or more blocks
// it silently. In between a draw must come out 0: damage 3 calls RandomUpTo(2), and another result
// plays the sound and leaves the pilot aboard to try again.
int nbl_eject_pilot() {
    const int damage = acPlayerComponentDamage[kEjectorComponent];
    if (damage >= 4) return 0;
    if (damage > 1 && RandomUpTo(int16_t(damage - 1)) != 0) {
        nbl_play_sound(NBL_EJECT_SOUND, 127);
        return 0;
    }
    nArcadeState = ARCADE_EJECTED;
    return 1;
}

int nbl_computer_last_page() {
    return s_last_page;
}

// Clamped because the page later indexes kTabs and the art arrays.
void nbl_computer_set_last_page(int page) {
    s_last_page = std::clamp(page, 0, NBL_COMPUTER_PAGES - 1);
}

// Sets up a fresh session in storage that nbl_computer_run reuses, so leftovers such as a held key
// or a pressed button must be cleared. The press position needs no reset, as it is read only while
// pressed is set.
void nbl_computer_begin(NblComputer* c, uint32_t now_ms, int focus, const NblFont* font) {
    c->page = s_last_page;
    c->recipient = -1;
    c->row = 0;
    c->tick = 0;
    c->eject_frame = 0;
    c->clock_ms = 0;
    c->last_ms = now_ms;
    c->focus = focus;
    c->key = 0;
    c->pressed = 0;
    c->mount_warned = 0;
    c->label_font = font;
    // The map moves the ship-bound nav points, which the flight goes on with.
    nbl_flight_act(NBL_ACT_NAV_FOLLOW);
    // Laid out once per opening, after the nav points have been moved, so the map shows their new
    // places.
    nbl_layout_nav_map(&c->nav, font, 1);
    nbl_computer_refresh(c);
}

void nbl_computer_clock(NblComputer* c, uint32_t now_ms) {
    // Unsigned subtraction stays right when the millisecond counter wraps. The cap keeps a long
    // stall from releasing a burst of ticks.
    const uint32_t elapsed = std::min(now_ms - c->last_ms, NBL_COMPUTER_PASS_CAP_MS);
    c->last_ms = now_ms;
    // last_ms is already updated at this point, so time spent without focus is skipped and not
    // made up on return.
    if (!c->focus) return;
    c->clock_ms += elapsed;
    while (c->clock_ms >= NBL_COMPUTER_TICK_MS) {
        c->clock_ms -= NBL_COMPUTER_TICK_MS;
        // Blinking uses the tick itself, while the eject picture moves on every fifth tick.
        if (++c->tick % 5 != 0) continue;
        // On the eject page the frames run up to the last and then alternate between the last two.
        // On other pages they run back down to 0, so the picture closes gradually after leaving.
        if (c->page == NBL_PAGE_EJECT)
            c->eject_frame =
                c->eject_frame == NBL_EJECT_FRAMES - 1 ? c->eject_frame - 1 : c->eject_frame + 1;
        else if (c->eject_frame > 0)
            --c->eject_frame;
    }
}

// Rebuilds the rows from the current flight state and keeps the highlight within them. An empty
// list gives row -1, and the clamp brings it back to 0 when rows reappear.
void nbl_computer_refresh(NblComputer* c) {
    c->count = nbl_list_comm_rows(c->recipient, c->values, c->names);
    c->row = c->count == 0 ? -1 : std::clamp(c->row, 0, c->count - 1);
}

// Returns NBL_COMPUTER_OPEN to go on, 0 to close and 2 when the application is to quit.
// nbl_computer_run passes the last two on to its caller.
int nbl_computer_event(NblComputer* c, const DemoEvent& e) {
    switch (e.kind) {
    case DEMO_EVENT_QUIT:
        return 2;
    // The matching releases may go to another window, so a held key and a pressed button are
    // forgotten here.
    case DEMO_EVENT_FOCUS_LOST:
        c->focus = 0;
        c->key = 0;
        c->pressed = 0;
        return NBL_COMPUTER_OPEN;
    case DEMO_EVENT_FOCUS_GAINED:
        c->focus = 1;
        return NBL_COMPUTER_OPEN;
    case DEMO_EVENT_KEY_DOWN:
        return KeyDown(c, e);
    case DEMO_EVENT_KEY_UP:
        return KeyUp(c, e);
    case DEMO_EVENT_POINTER_MOTION:
        // The highlight follows the pointer, but leaving the rows keeps the last one, so Enter
        // still has a target.
        if (c->page == NBL_PAGE_VIDCOM)
            if (const int row = RowAt(*c, e.x, e.y); row != -1) c->row = row;
        return NBL_COMPUTER_OPEN;
    case DEMO_EVENT_BUTTON_DOWN:
        if (e.button != 1) return NBL_COMPUTER_OPEN;
        c->pressed = 1;
        c->press_x = e.x;
        c->press_y = e.y;
        c->press_page = c->page;
        c->press_recipient = c->recipient;
        return NBL_COMPUTER_OPEN;
    case DEMO_EVENT_BUTTON_UP: {
        if (e.button != 1 || !c->pressed) return NBL_COMPUTER_OPEN;
        c->pressed = 0;
        // A key may have changed the page or the list while the button was down, and the press
        // would then belong to something no longer shown. For the recipient it matters whether one
        // was chosen, not which.
        if (c->press_page != c->page || (c->press_recipient == -1) != (c->recipient == -1))
            return NBL_COMPUTER_OPEN;
        return Release(c, e.x, e.y);
    }
    default:
        return NBL_COMPUTER_OPEN;
    }
}

void nbl_computer_end(NblComputer* c) {
    s_last_page = c->page;
}

// ---- Art ----

namespace {

// Packs the first palette byte into the lowest bits: bytes 16, 32, 48 become 0x302010. Masking the
// index keeps it within 256 entries.
uint32_t Bgr(const NblPalette& p, int index) {
    const uint8_t* c = &p.rgba[size_t(index & 255) * 4];
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
}

// Emptying the piece afterwards means a second call finds no texture and does nothing.
void FreePiece(NblPiece* p) {
    if (p->texture) nbl_texture_destroy(p->texture);
    *p = NblPiece{};
}

// Frames `first`..`first + count - 1` of one chunk; a frame the set does not have stays empty
// (told once).
int LoadPieces(NblRenderer* renderer, const CmfArchive* archive, const NblPalette& palette,
               uint32_t chunk, uint32_t first, int count, NblPiece* out) {
    // A missing frame ends the loop with the result still 0, so loading goes on without it. After
    // an error, textures made so far remain in out, and the caller has to free them.
    NblBlob set;
    if (cmf_load_chunk(archive, kPieceType, chunk, &set) != 0) return -1;
    uint32_t frames = 0;
    int result = nbl_frame_count(&set, &frames);
    for (int i = 0; result == 0 && i < count; ++i) {
        const uint32_t index = first + uint32_t(i);
        if (index >= frames) {
            std::fprintf(stderr, "computer: CKPT %u has %u frames, frame %u is not drawn\n", chunk,
                         frames, index);
            break;
        }
        NblFrame frame;
        if ((result = nbl_frame_get(&set, index, &frame)) != 0) break;
        out[i].rect = NblRect{frame.x, frame.y, frame.width, frame.height};
        // An empty frame keeps its position but gets no texture, which DrawPiece accepts.
        if (frame.width == 0 || frame.height == 0) continue;
        if (!(out[i].texture = nbl_frame_texture(renderer, &set, index, palette))) result = -1;
    }
    nbl_blob_free(&set);
    return result;
}

// A piece without a texture counts as drawn, so missing art does not stop a page. The frame's own
// offset is added to x and y.
int DrawPiece(NblRenderer* renderer, const NblPiece& p, int x, int y) {
    if (!p.texture) return 0;
    return nbl_render_copy(renderer, p.texture, NblRect{0, 0, p.rect.w, p.rect.h},
                           NblRect{p.rect.x + x, p.rect.y + y, p.rect.w, p.rect.h});
}

int Text(NblRenderer* r, const NblFont& font, const NblPalette& palette, int x, int y, int colour,
         const char* text) {
    return nbl_draw_text(r, &font, x, y, Bgr(palette, colour), text);
}

} // namespace

int nbl_computer_piece(NblRenderer* renderer, const CmfArchive* archive, const NblPalette& palette,
                       uint32_t chunk, uint32_t frame, NblPiece* out) {
    *out = NblPiece{};
    // The piece was emptied just before, so a texture it held must already have been freed by the
    // caller.
    return LoadPieces(renderer, archive, palette, chunk, frame, 1, out);
}

int nbl_computer_load(NblRenderer* renderer, const char* fork_path, int ship_type,
                      NblComputerArt* art) {
    *art = NblComputerArt{};
    // Used after each failure once loading has begun. It relies on art having been emptied above,
    // so parts not reached yet are null when nbl_computer_free meets them.
    auto fail = [&] {
        nbl_computer_free(art);
        return -1;
    };
    // Type 9 shares the silhouette of type 5. The silhouette set is indexed by ship type, hence
    // the range check that follows.
    if (ship_type == 9) ship_type = 5;
    if (ship_type < 0 || ship_type > 5) return nbl_fail("Unsupported NBL computer ship silhouette");
    std::string path;
    if (nbl_demo_archive_path(".", "ComputerInflight.CMF", &path) != 0 ||
        cmf_open(path.c_str(), &art->archive) != 0 ||
        nbl_read_clut(fork_path, kArchiveClut, &art->palette) != 0 ||
        nbl_font_load(renderer, &art->large, 10, ".") != 0 ||
        nbl_font_load(renderer, &art->small, 9, ".") != 0)
        return fail();
    // The nav icons are decoded with a white palette because nbl_draw_nav_info tints them per
    // entry; palette colours would mix with the tint.
    NblPalette white;
    std::memset(white.rgba, 255, sizeof white.rgba);
    const CmfArchive* a = &art->archive;
    const NblPalette& p = art->palette;
    if (LoadPieces(renderer, a, p, kChunkBackground, 0, 1, &art->background) != 0 ||
        LoadPieces(renderer, a, p, kChunkSilhouettes, uint32_t(ship_type), 1, &art->silhouette) !=
            0 ||
        LoadPieces(renderer, a, p, kChunkTitles, 0, 6, art->titles) != 0 ||
        LoadPieces(renderer, a, p, kChunkTabs, 0, NBL_COMPUTER_PAGES, art->tabs) != 0 ||
        LoadPieces(renderer, a, white, kChunkIcons, 0, NBL_NAV_ICON_KINDS, art->icons) != 0 ||
        LoadPieces(renderer, a, p, kChunkEject, 0, NBL_EJECT_FRAMES, art->eject) != 0)
        return fail();
    // Weapon pictures stay decoded images instead of textures, because nbl_draw_rotated_sprite
    // takes an image and draws it through the sprite layer at the scale of the hard point.
    NblBlob set;
    if (cmf_load_chunk(a, kPieceType, kChunkWeapons, &set) != 0) return fail();
    uint32_t frames = 0;
    int result = nbl_frame_count(&set, &frames);
    for (uint32_t i = 0; result == 0 && i < 10 && i < frames; ++i)
        result = nbl_decode_image(&set, i, &art->weapons[i]);
    nbl_blob_free(&set);
    if (result != 0) return fail();
    // A short set is reported but accepted. The entries left over have no pixels, and
    // nbl_draw_loadout skips them.
    if (frames < 10)
        std::fprintf(stderr, "computer: CKPT 9 has %u weapon pictures of 10\n", frames);
    if (!(art->sprite_layer = nbl_create_sprite_layer(renderer))) return fail();
    return 0;
}

// Also undoes a load that stopped halfway, since null textures are skipped. Emptying art at the
// end makes a later call harmless to the textures, as happens when nbl_computer_run frees after a
// failed load.
void nbl_computer_free(NblComputerArt* art) {
    FreePiece(&art->background);
    FreePiece(&art->silhouette);
    for (NblPiece& p : art->titles)
        FreePiece(&p);
    for (NblPiece& p : art->tabs)
        FreePiece(&p);
    for (NblPiece& p : art->icons)
        FreePiece(&p);
    for (NblPiece& p : art->eject)
        FreePiece(&p);
    for (NblImage& image : art->weapons)
        nbl_free_image(&image);
    if (art->sprite_layer) nbl_texture_destroy(art->sprite_layer);
    if (art->large.texture) nbl_texture_destroy(art->large.texture);
    if (art->small.texture) nbl_texture_destroy(art->small.texture);
    cmf_close(&art->archive);
    *art = NblComputerArt{};
}

// ---- Drawing ----

int nbl_draw_nav_info(NblRenderer* r, NblComputerArt* art, const NblComputer& c) {
    // Icons are drawn in a first pass and labels in a second, so no icon covers a neighbour's
    // label.
    const NblPalette& p = art->palette;
    for (int i = 0; i < c.nav.count; ++i) {
        const NavMapEntry& e = c.nav.entries[i];
        // Blinks the icon of the current nav point: shown on ticks 0 to 2 of six, hidden on 3 to
        // 5. Its label stays visible.
        if (e.nav >= 0 && e.nav == cCurrentNavPoint && c.tick % 6 > 2) continue;
        const NblPiece& icon = art->icons[std::clamp<int>(e.icon, 0, NBL_NAV_ICON_KINDS - 1)];
        if (!icon.texture) continue;
        // Entries of the same kind share one texture, so the colour must be set again before each
        // draw.
        if (nbl_texture_set_colour(icon.texture, Bgr(p, e.colour)) != 0 ||
            DrawPiece(r, icon, e.screen_x, e.screen_y) != 0)
            return -1;
    }
    for (int i = 0; i < c.nav.count; ++i) {
        const NavMapEntry& e = c.nav.entries[i];
        if (Text(r, art->large, p, e.label_x, e.label_y, e.colour, e.name) != 0) return -1;
    }
    // Cuts long system and sector names at the edge of the panel.
    if (nbl_render_set_clip(r, &kInfoPanel) != 0) return -1;
    const int16_t player_ship = asMissionHeader[HEADER_PLAYER_SHIP];
    const char* order = player_ship >= 0 && player_ship < MISSION_SHIPS
                            ? nbl_mission_order_text(aMissionShip[player_ship].goal)
                            : "";
    const struct {
        int y, colour;
        const char* text;
    } lines[] = {{52, kValueColour, "ZevOro Nav"},  {63, kValueColour, "Scan"},
                 {85, kLabelColour, "SECTOR:"},     {96, kValueColour, "XR-231.3"},
                 {107, kLabelColour, "SYSTEM:"},    {118, kValueColour, szSystemName},
                 {140, kValueColour, szSectorName}, {151, kValueColour, order}};
    for (const auto& line : lines)
        if (Text(r, art->large, p, 178, line.y, line.colour, line.text) != 0) return -1;
    // The note starts at x 45, left of the info panel, so the wider clip has to be restored first.
    if (nbl_render_set_clip(r, &kDisplay) != 0) return -1;
    return Text(r, art->small, p, 45, 179, kValueColour, GetNavPointNote(cCurrentNavPoint));
}

int nbl_draw_vidcom(NblRenderer* r, NblComputerArt* art, const NblComputer& c) {
    const NblPalette& p = art->palette;
    // The same page serves both steps; the prompts change with whether a recipient is set.
    const bool choosing = c.recipient == -1;
    if (Text(r, art->large, p, 41, 52, kLabelColour, " VID-COM SYSTEM") != 0 ||
        Text(r, art->large, p, 41, 64, kValueColour,
             choosing ? " Send message to?" : " Send message?") != 0 ||
        Text(r, art->large, p, 41, 88, kLabelColour, " SELECT") != 0)
        return -1;
    if (c.count == 0 && Text(r, art->large, p, 41, 100, kOtherColour, " NONE") != 0) return -1;
    for (int i = 0; i < c.count; ++i) {
        char line[NBL_COMM_NAME_BYTES + 8];
        std::snprintf(line, sizeof line, " %d. %s", i + 1, c.names[i]);
        // The 12-pixel spacing must stay in step with RowAt, or clicks would hit a different row
        // from the one shown.
        if (Text(r, art->large, p, 41, 100 + 12 * i, i == c.row ? kValueColour : kOtherColour,
                 line) != 0)
            return -1;
    }
    return Text(r, art->small, p, 42, 179, kValueColour,
                choosing ? "Press <Enter> to select." : "Press <Enter> to send message.");
}

int nbl_draw_loadout(NblRenderer* r, NblComputerArt* art, NblComputer* c) {
    // Draws both the guns and the weapons page, which differ in the mounts they list and in the
    // hint.
    const NblPalette& p = art->palette;
    const bool guns = c->page == NBL_PAGE_GUNS;
    if (DrawPiece(r, art->silhouette, 41, 43) != 0 ||
        Text(r, art->small, p, 46, 172, kHintColour,
             guns ? "Press Tab or -> to select new GUN."
                  : "Press Tab or -> to select new WEAPON.") != 0)
        return -1;
    const WeaponLoadout& loadout = aShipWeapons[0];
    // Checked before the loop because the count limits the index into mounts.
    if (loadout.count < 0 || loadout.count > LOADOUT_MOUNTS)
        return nbl_fail("Invalid NBL computer loadout count");
    int line = 0;
    for (int m = 0; m < loadout.count; ++m) {
        const WeaponMount& mount = loadout.mounts[m];
        // Skips mounts that belong to the other page: type 26 is below 28, so it passes on the
        // guns page and is left out on the weapons page.
        if ((mount.type < kFirstMissileClass) != guns) continue;
        const bool selected = mount.ready == 0;
        char text[64];
        // A mount carries one weapon until it is fired and the mount goes.
        if (guns)
            std::snprintf(text, sizeof text, "%s", ClassName(mount.type));
        else
            std::snprintf(text, sizeof text, "%s (%d)", ClassName(mount.type), 1);
        // line counts the rows listed so far and not the mounts, so skipped mounts leave no gaps.
        if (Text(r, art->large, p, 141, 63 + 12 * line++, selected ? kHintColour : kOtherColour,
                 text) != 0)
            return -1;
        const bool known = mount.type >= kFirstWeaponClass && mount.type <= kLastWeaponClass &&
                           mount.mount_point >= 0 && mount.mount_point < NBL_HARD_POINTS;
        if (!known) {
            // The demo's larger ships mount weapons past the silhouette's hard points: their
            // pictures are left out, the mounts still listed.
            if (!(c->mount_warned & (1u << m)))
                std::fprintf(stderr, "computer: no picture for weapon class %d on hard point %d\n",
                             int(mount.type), int(mount.mount_point));
            // One bit per mount, so the message appears once per opening and not on each pass.
            c->mount_warned |= 1u << m;
            continue;
        }
        // The picture of the selected weapon blinks, hidden on ticks 0 to 9 of twenty and shown on
        // 10 to 19. Its text line is already drawn and stays.
        if (selected && c->tick % 20 <= 9) continue;
        NblImage* image = &art->weapons[mount.type - kFirstWeaponClass];
        if (!image->pixels) continue;
        const NblHardPoint& hp = kNblHardPoints[mount.mount_point];
        if (nbl_draw_rotated_sprite(r, art->sprite_layer, image, p, hp.x, hp.y, 0, hp.scale, 0,
                                    nullptr) != 0)
            return -1;
    }
    return 0;
}

int nbl_computer_draw(NblRenderer* r, NblComputerArt* art, NblComputer* c) {
    // The eject page swaps between titles 4 and 5 every ten ticks; other pages use the title with
    // their own number.
    const int title = c->page == NBL_PAGE_EJECT ? (c->tick % 20 > 9 ? 5 : 4) : c->page;
    // The tabs and the eject picture lie right of the display, from x 262 on, so they are drawn
    // before the clip to kDisplay is set.
    if (nbl_render_clear(r) != 0 || DrawPiece(r, art->background, 0, 0) != 0 ||
        DrawPiece(r, art->titles[title], 41, 43) != 0 ||
        DrawPiece(r, art->tabs[c->page], kTabs[c->page].x, kTabs[c->page].y) != 0 ||
        DrawPiece(r, art->eject[std::clamp(c->eject_frame, 0, NBL_EJECT_FRAMES - 1)], kEjectX,
                  kEjectY) != 0 ||
        nbl_render_set_clip(r, &kDisplay) != 0)
        return -1;
    int result = 0;
    switch (c->page) {
    case NBL_PAGE_NAV:
        result = nbl_draw_nav_info(r, art, *c);
        break;
    case NBL_PAGE_VIDCOM:
        result = nbl_draw_vidcom(r, art, *c);
        break;
    case NBL_PAGE_GUNS:
    case NBL_PAGE_WEAPONS:
        result = nbl_draw_loadout(r, art, c);
        break;
    default:
        break;
    }
    // The clip is removed even if the page failed to draw, and the page's result is returned
    // afterwards.
    if (nbl_render_set_clip(r, nullptr) != 0) return -1;
    return result;
}

// ---- The modal loop ----

namespace {
// When set, nbl_computer_run calls this in place of the whole loop, before it looks for a window.
int (*s_run_for_test)() = nullptr;
}

void nbl_computer_set_run_for_test(int (*run)()) {
    s_run_for_test = run;
}

// Holds the caller until the computer closes. Returns 0 when it was closed, 2 on quit, -1 on an
// error, or what nbl_quit_for_no_input gives when no more input can come.
int nbl_computer_run() {
    if (s_run_for_test) return s_run_for_test();
    NblDemoContext* d = nbl_demo_context();
    NblRenderer* r = d ? d->renderer : nullptr;
    if (!r) return nbl_fail("The NBL computer needs the demo window");
    NblRect clip;
    // The clip, grab and pointer state are noted before they are changed, so the flight gets them
    // back below.
    const int clipped = nbl_render_get_clip(r, &clip);
    const int grabbed = demo_window_grabbed();
    const int pointer_shown = demo_window_show_pointer(-1);
    static NblComputer c; // the nav layout is large
    static NblComputerArt art;
    // Loading comes before the window and sound are taken over. If it fails, the loop is skipped
    // and control goes straight to the restoring steps.
    int result = nbl_computer_load(r, d->fork_path.c_str(), aeObjectType[0], &art);
    if (result == 0) {
        nbl_computer_begin(&c, demo_window_ticks_ms(), demo_window_has_focus(), &art.large);
        demo_window_set_grab(0);
        demo_window_show_pointer(1);
        nbl_audio_pause(1);
        result = NBL_COMPUTER_OPEN;
    }
    while (result == NBL_COMPUTER_OPEN) {
        nbl_computer_clock(&c, demo_window_ticks_ms());
        // Read before the queue is drained: input that was still coming is taken first.
        const int can_come = InputCanCome();
        DemoEvent e;
        while (result == NBL_COMPUTER_OPEN && demo_window_next_event(&e, 0))
            result = nbl_computer_event(&c, e);
        if (result != NBL_COMPUTER_OPEN) break;
        // Tested after the queue is empty, so events still waiting have had their chance to close
        // the computer normally.
        if (!can_come) {
            result = nbl_quit_for_no_input("computer");
            break;
        }
        // Rebuilt just before drawing, so the rows on screen match the flight state after the
        // events.
        nbl_computer_refresh(&c);
        if (nbl_computer_draw(r, &art, &c) != 0 || nbl_present() != 0) {
            result = -1;
            break;
        }
        demo_window_delay_ms(NBL_COMPUTER_PASS_MS);
    }
    // The restoring calls below may overwrite the error text, so it is copied first and put back
    // when the result is -1.
    char kept[512];
    std::snprintf(kept, sizeof kept, "%s", sdl_error_text());
    nbl_render_set_clip(r, clipped ? &clip : nullptr);
    // Without focus the pointer is neither grabbed nor hidden, and the sound stays paused, so
    // another window is not disturbed.
    const int focus = demo_window_has_focus();
    demo_window_set_grab(focus && grabbed);
    demo_window_show_pointer(focus && !pointer_shown ? 0 : 1);
    if (focus) nbl_audio_pause(0);
    nbl_computer_free(&art);
    nbl_computer_end(&c);
    if (result == -1) sdl_set_error_text(kept);
    return result;
}

// ---- The autopilot's check while the demo flies ----

int nbl_demo_check_autopilot(int report) {
    // Returns 1 if the autopilot may engage and 0 if not. With report set, a refusal also posts
    // its reason. The checks run in a fixed order, so with a hazard field and an enemy both near,
    // the field is the one reported.
    const int count = std::clamp<int>(cNavPointCount, 0, NAV_POINT_ENTRIES);
    if (count == 0 || cCurrentNavPoint < 0 || cCurrentNavPoint >= count) return 0;
    constexpr int kRefusalColour = 132;
    auto refuse = [&](const char* text, int key) {
        if (report) nbl_post_message(text, kRefusalColour, 1, key); // blinking
        return 0;
    };
    if (pCurrentField != nullptr) return refuse(kAutopilotHazardNear, 3);
    if (EnemyShipWithin(0, 16000)) return refuse(kAutopilotEnemyNear, 2);
    if (nbl_cockpit_waiting()) {
        // The ship being waited for is the player's goal ship. Types other than 4 to 7 have no
        // message key, so the refusal is then silent.
        const int slot = FindSlotOfMissionShip(asShipGoalShip[0]);
        if (!report || slot < 0 || aeObjectType[slot] < 4 || aeObjectType[slot] > 7) return 0;
        // Indexed by type minus 4: type 5 takes entry 1, which is key 7.
        static constexpr int kWaitKey[4] = {5, 7, 4, 6};
        char text[28];
        std::snprintf(text, sizeof text, "Wait for %s", ClassName(aeObjectType[slot]));
        return refuse(text, kWaitKey[aeObjectType[slot] - 4]);
    }
    // Beyond 7999 from the current nav point the autopilot may engage; at 7999 or nearer the trip
    // is refused as already there.
    if (DistanceToPoint(0, aNavPoint[int(cCurrentNavPoint)].position) > 7999) return 1;
    return refuse(kAutopilotAlreadyNear, 1);
}
