/*
 * Runs the co-op lobby screen as a blocking loop: lobby_open_screen begins it, repeats
 * lobby_screen_pass until that returns 0, then ends it. A pass handles input, lets lobby_update
 * turn the network layer's state into a page, messages and focus, and redraws when something
 * happened or the interval ran out. Drawing registers the page's items, and input then finds its
 * targets among those, so focus and hover depend on the last drawing. Keys, pad, mouse and the
 * environment-driven autopilot meet in lobby_do_action. The state sits in s_screen, and the
 * campaign is reached through a replaceable table of calls.
 */
#include "coop/lobby_screen.h"

#include "coop/lobby_draw.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/presenter.h"
#include "platform/screen_input.h"
#include "platform/startup.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef PRISM_LOBBY_HOST
#define PRISM_LOBBY_HOST ""
#endif

// Indexed by s_screen.page when Draw names a dump, so the order must match the LOBBY_PAGE_ values.
const char* const kLobbyPageNames[4] = {"connecting", "offline", "browse", "wing"};

namespace {

// Waits of the autopilot, measured from auto_ms (the screen's opening or the driver's last timed
// step) or from entered_ms, the moment the wing was entered.
constexpr uint32_t kAutoHostMs = 1500;
constexpr uint32_t kAutoLaunchMs = 3000;
constexpr uint32_t kAutoKickMs = 4000;
constexpr uint32_t kAutoJoinMs = 2500;
constexpr uint32_t kAutoLeaveMs = 1500; // the sortie's result shows this long before it leaves
constexpr int kAutoMostSteps = 64;
constexpr uint32_t kPassMs = 10;
// The stick moves the focus at 20001 or more and is armed again at 8999 or less. The gap keeps a
// stick that trembles near one threshold from firing repeatedly.
constexpr int kStickFire = 20001;
constexpr int kStickRest = 8999;

// Shared with callers through lobby_screen(), which hands out a pointer to this one instance.
LobbyScreen s_screen = {};
// Whether text input was already on when the screen opened; lobby_screen_end turns it off only if
// the screen had turned it on.
int s_text_was_active = 0;
uint32_t s_last_draw_ms = 0;

// ---- The campaign's calls and their stand-ins ----

const char* StandinPilotName() {
    return "Pilot";
}
int StandinSeriesCount() {
    return 1;
}
int StandinMissions(int) {
    return 1;
}
const char* StandinSeriesName(int) {
    return "Series 1";
}
// Series count from 1 and missions from 0, as everywhere in this code.
void StandinPosition(int* series, int* mission) {
    *series = 1;
    *mission = 0;
}
void StandinLaunch(int, int) {
}
// Zero means the sortie has not started, so with this default a launched state never closes the
// screen through lobby_update.
int StandinPoll() {
    return 0;
}
const char* StandinResult() {
    return nullptr;
}
void StandinClear() {
}
// Zero leaves F9 to the game: lobby_open_key_decision takes the key only when the campaign was
// polled recently.
int StandinRecentlyPolled(uint32_t) {
    return 0;
}

// Filled by position, so the order has to follow the fields of LobbyCampaignCalls.
const LobbyCampaignCalls kStandins = {
    StandinPilotName, StandinSeriesCount, StandinMissions, StandinSeriesName, StandinPosition,
    StandinLaunch,    StandinPoll,        StandinResult,   StandinClear,      StandinRecentlyPolled,
};
LobbyCampaignCalls s_calls = kStandins;

uint32_t Now() {
    return screen_now_ms();
}

// A launched wing is still the same wing. Counting it as in game keeps the names and focus through
// a launch and avoids announcing the wing again when the state goes back.
int CountedState(int state) {
    return state == COOPNET_LAUNCHED ? COOPNET_IN_GAME : state;
}

int OwnSeat() {
    return coopnet_own_seat();
}

bool IsHost() {
    return OwnSeat() == 0;
}

int Popcount(uint32_t v) {
    return __builtin_popcount(v);
}

// The pilot's name as the network layer takes it.
const char* PilotName() {
    // A campaign may have no name to give yet; the network layer still gets a usable one instead
    // of null.
    const char* name = s_calls.pilot_name();
    return name ? name : "Pilot";
}

// The network layer's threads must be joined before the program ends, whichever way it ends
// (a quit while the screen is open, no input to come): a start lays the stop in the teardown.
void RestartNetwork() {
    // The teardown is set before the start, so there is no moment when threads run without it. The
    // stop in between ends what an earlier attempt left, since this also runs after a failed
    // connection.
    startup_set_network_teardown(coopnet_stop);
    coopnet_stop();
    coopnet_start(PilotName());
}

// Copies the network layer's state into s_screen, giving the page one snapshot per update.
// Decisions such as lobby_can_launch ask the network layer directly instead of relying on this
// copy.
void ReadNetwork() {
    LobbyScreen& s = s_screen;
    s.lobby_state = coopnet_lobby_state();
    s.own_seat = coopnet_own_seat();
    s.ready_mask = coopnet_ready_mask();
    for (int seat = 0; seat < COOPNET_SEATS; ++seat)
        s.link_state[seat] = coopnet_link_state(seat);
    std::snprintf(s.game_code, sizeof s.game_code, "%s", coopnet_game_code());
    coopnet_get_mission(s.game_mission, sizeof s.game_mission);
    std::snprintf(s.status, sizeof s.status, "%s", coopnet_status_text());
}

void RequestList() {
    coopnet_request_game_list();
    // Zero stands for "not asked yet" in lobby_update, so a clock reading of 0 is stored as 1.
    s_screen.list_request_ms = std::max<uint32_t>(1, Now());
}

bool RemovalPending() {
    // Seat 0 is the host, who can't be removed, so 0 serves as "none pending". The unsigned
    // subtraction stays right when the millisecond clock wraps round.
    return s_screen.pending_seat != 0 &&
           Now() - s_screen.pending_ms < LOBBY_REMOVE_CONFIRM_MS;
}

const LobbyItem* FocusedItem() {
    return lobby_find_item(s_screen.focus);
}

// Items are tried in the order they were registered. The close item is passed over because
// lobby_do_action has no case for it; only the mouse handler acts on it. With nothing enabled the
// focus stays as it was.
void FocusFirstEnabled() {
    for (int i = 0; i < s_screen.item_count; ++i) {
        const LobbyItem& item = s_screen.items[i];
        if (item.enabled && item.id != LOBBY_ITEM_CLOSE) {
            s_screen.focus = item.id;
            return;
        }
    }
}

// Acts only if the focused item was registered by the last drawing and is enabled, so a focus left
// from another page does nothing.
void ActOnFocus() {
    const LobbyItem* item = FocusedItem();
    if (item && item->enabled) lobby_do_action(item->id);
}

void FocusNextInOrder(int step) {
    LobbyScreen& s = s_screen;
    int at = -1;
    for (int i = 0; i < s.item_count; ++i)
        if (s.items[i].id == s.focus) at = i;
    // The focused item is not on the page as drawn, so there is no place to step from.
    if (at < 0) {
        FocusFirstEnabled();
        return;
    }
    for (int n = 1; n <= s.item_count; ++n) {
        // The double remainder keeps the index positive when stepping back: with 5 items, at 0 and
        // step -1, -1 % 5 is -1, plus 5 is 4, the last item. The loop ends at n = item_count, back
        // on the starting item, so disabled items can't make it run on.
        const int i = ((at + step * n) % s.item_count + s.item_count) % s.item_count;
        if (s.items[i].enabled) {
            s.focus = s.items[i].id;
            return;
        }
    }
}

// Scrolls by the least amount that shows the row. With 8 visible rows and scroll 0, row 8 gives
// scroll 1, while row 5 changes nothing. A visible count of 0 is taken as 1.
void KeepRowVisible(int row) {
    LobbyScreen& s = s_screen;
    const int visible = std::max(1, s.visible_rows);
    if (row < s.scroll) s.scroll = row;
    if (row >= s.scroll + visible) s.scroll = row - visible + 1;
}

void CancelRemoval() {
    s_screen.pending_seat = 0;
    s_screen.pending_ms = 0;
}

// ---- Input ----

int HandleKey(const ScreenEvent& e) {
    LobbyScreen& s = s_screen;
    // Mode 0 stands for keyboard and mouse, 1 for the pad. The return value is 1 when the key
    // closes the screen.
    s.input_mode = 0;
    const bool wing = s.page == LOBBY_PAGE_WING;
    switch (e.key) {
    case SCREEN_KEY_BACKSPACE:
        if (s.page == LOBBY_PAGE_BROWSE && s.code_count > 0) {
            s.code[--s.code_count] = '\0';
            s.focus = LOBBY_ITEM_CODE;
        }
        return 0;
    case SCREEN_KEY_TAB:
        FocusNextInOrder(e.shift ? -1 : 1);
        return 0;
    case SCREEN_KEY_RETURN:
    case SCREEN_KEY_KP_ENTER:
    case SCREEN_KEY_SPACE:
        // Return in the code field means join, even though the field itself has no action. Space
        // is left out of this and goes the ordinary way.
        if (s.focus == LOBBY_ITEM_CODE && e.key != SCREEN_KEY_SPACE)
            lobby_do_action(LOBBY_ITEM_JOIN);
        else
            ActOnFocus();
        return 0;
    case SCREEN_KEY_ESCAPE:
    case SCREEN_KEY_F9:
        // Escape undoes one thing at a time: a removal waiting for its second press, then the
        // typed code, and only then the screen. F9 skips the step for the code.
        if (RemovalPending()) {
            CancelRemoval();
            return 0;
        }
        if (e.key == SCREEN_KEY_ESCAPE && s.focus == LOBBY_ITEM_CODE && s.code_count > 0) {
            s.code_count = 0;
            s.code[0] = '\0';
            return 0;
        }
        // F9 also opens the screen, so the repeats of a key still held down must not close it
        // again.
        return e.repeat ? 0 : 1;
    case SCREEN_KEY_LEFT_BRACKET:
    case SCREEN_KEY_RIGHT_BRACKET:
        // These keys bypass the items and their enabled flags, so the page and the host's seat are
        // checked here.
        if (wing && IsHost())
            lobby_do_action(e.key == SCREEN_KEY_LEFT_BRACKET ? LOBBY_ITEM_MISSION_BACK
                                                             : LOBBY_ITEM_MISSION_NEXT);
        return 0;
    case SCREEN_KEY_R:
        if (wing && !IsHost()) lobby_do_action(LOBBY_ITEM_READY);
        return 0;
    case SCREEN_KEY_F5:
        RequestList();
        return 0;
    case SCREEN_KEY_LEFT: lobby_move_focus(-1, 0); return 0;
    case SCREEN_KEY_RIGHT: lobby_move_focus(1, 0); return 0;
    case SCREEN_KEY_UP: lobby_move_focus(0, -1); return 0;
    case SCREEN_KEY_DOWN: lobby_move_focus(0, 1); return 0;
    default: return 0;
    }
}

int HandleButton(const ScreenEvent& e) {
    LobbyScreen& s = s_screen;
    s.input_mode = 1;
    const bool wing = s.page == LOBBY_PAGE_WING;
    switch (e.button) {
    case SCREEN_PAD_A: ActOnFocus(); return 0;
    case SCREEN_PAD_B:
        // As with Escape, the first press only withdraws a pending removal; without one, B closes
        // the screen.
        if (RemovalPending()) {
            CancelRemoval();
            return 0;
        }
        return 1;
    case SCREEN_PAD_X:
    case SCREEN_PAD_START:
        // One button serves both roles: the host launches, the others toggle ready.
        // lobby_do_action checks again whether a launch is allowed.
        if (wing) lobby_do_action(IsHost() ? LOBBY_ITEM_LAUNCH : LOBBY_ITEM_READY);
        return 0;
    case SCREEN_PAD_Y: RequestList(); return 0;
    case SCREEN_PAD_LEFT_SHOULDER:
    case SCREEN_PAD_RIGHT_SHOULDER:
        if (wing && IsHost())
            lobby_do_action(e.button == SCREEN_PAD_LEFT_SHOULDER ? LOBBY_ITEM_MISSION_BACK
                                                                 : LOBBY_ITEM_MISSION_NEXT);
        return 0;
    case SCREEN_PAD_DPAD_UP: lobby_move_focus(0, -1); return 0;
    case SCREEN_PAD_DPAD_DOWN: lobby_move_focus(0, 1); return 0;
    case SCREEN_PAD_DPAD_LEFT: lobby_move_focus(-1, 0); return 0;
    case SCREEN_PAD_DPAD_RIGHT: lobby_move_focus(1, 0); return 0;
    default: return 0;
    }
}

// Turns a stick's push into one focus move per axis. A value of 25000 moves once, 15000 afterwards
// does nothing because the axis is still marked as fired, and 8000 arms it for the next push.
void HandleStick(const ScreenEvent& e) {
    if (e.axis != SCREEN_AXIS_LEFT_X && e.axis != SCREEN_AXIS_LEFT_Y) return;
    const int k = e.axis == SCREEN_AXIS_LEFT_X ? 0 : 1;
    int& fired = s_screen.stick_fired[k];
    if (fired) {
        if (e.value >= -kStickRest && e.value <= kStickRest) fired = 0;
        return;
    }
    if (std::abs(e.value) < kStickFire) return;
    fired = 1;
    // Values nearer the centre than kStickFire have returned above, so only the sign matters here.
    const int direction = e.value < 1 ? -1 : 1;
    s_screen.input_mode = 1;
    if (k == 0)
        lobby_move_focus(direction, 0);
    else
        lobby_move_focus(0, direction);
}

// Right and bottom edges are left out, so a point on the border of two adjoining items belongs to
// just one of them.
bool Contains(const LobbyItem& item, float x, float y) {
    return x >= item.left && x < item.right && y >= item.top && y < item.bottom;
}

// 1 when the press closes the screen.
int HandleMouse(SDL_Window* window, const ScreenEvent& e) {
    LobbyScreen& s = s_screen;
    if (e.type == SCREEN_EVENT_MOUSE_WHEEL) {
        // A turn of the wheel moves the list one row, whatever its size; this line holds the lower
        // bound of 0.
        s.scroll = std::max(0, s.scroll + (e.value < 1 ? 1 : -1));
        return 0;
    }
    float sx = 1.0f, sy = 1.0f;
    // The mouse is reported in window units while the items lie in canvas pixels, and the two
    // differ on scaled displays. At a scale of 2, x = 100 is pixel 200.
    screen_window_scale(window, &sx, &sy);
    const float x = float(e.x) * sx, y = float(e.y) * sy;
    s.hover = 0;
    // No early exit: where enabled items overlap, the one registered last wins.
    for (int i = 0; i < s.item_count; ++i)
        if (s.items[i].enabled && Contains(s.items[i], x, y)) s.hover = s.items[i].id;
    if (e.type != SCREEN_EVENT_MOUSE_DOWN) return 0;
    // Tested before the button and the hover, so a press of any button on the close item ends the
    // screen, even if the item is not enabled.
    if (const LobbyItem* close = lobby_find_item(LOBBY_ITEM_CLOSE))
        if (Contains(*close, x, y)) return 1;
    if (e.button != 1 || s.hover == 0) return 0;
    s.input_mode = 0;
    s.focus = s.hover;
    lobby_do_action(s.hover);
    return 0;
}

void HandleText(const ScreenEvent& e) {
    // Gathers the code on the browse page from typed text. Lower case becomes upper case, anything
    // but A to Z is dropped, and letters past LOBBY_CODE_LETTERS are ignored: "ab-c1" adds "ABC".
    // The buffer needs one place more than that for the closing zero.
    LobbyScreen& s = s_screen;
    if (s.page != LOBBY_PAGE_BROWSE) return;
    for (const char* p = e.text; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z' && s.code_count < LOBBY_CODE_LETTERS) {
            s.code[s.code_count++] = c;
            s.code[s.code_count] = '\0';
        }
    }
    s.focus = LOBBY_ITEM_CODE;
}

// ---- Per frame ----

void HostMission(int series, int mission) {
    // Records the host's choice and whether it equals the campaign's own position.
    // lobby_screen_begin uses that flag to move the choice along after a sortie, while a replay
    // picked by hand stays put.
    LobbyScreen& s = s_screen;
    s.series = series;
    s.mission = mission;
    int cs = 1, cm = 0;
    s_calls.campaign_position(&cs, &cm);
    s.mission_is_campaign = cs == series && cm == mission;
}

// Sends what s_screen holds, so HostMission must have run first.
void SendMission() {
    char text[COOPNET_MISSION_SIZE];
    lobby_format_mission(s_screen.series, s_screen.mission, text, sizeof text);
    coopnet_set_mission(text);
}

void RunTestDriver() {
    // Plays the screen without a user, one step at most times per pass, through the same
    // lobby_do_action as real input. It runs last in lobby_update, so it sees this pass's seats
    // and game list.
    LobbyScreen& s = s_screen;
    if (s.auto_mode == LOBBY_AUTO_OFF) return;
    const uint32_t now = Now();
    // Its sorties flown, the driver shows the last one's result a moment and keeps the seat.
    if (s.auto_sorties > 0 && s.auto_returns >= s.auto_sorties) {
        // auto_ms was set when the screen opened, so the result stays up for 1500 ms. Setting
        // auto_leave makes lobby_screen_pass close the screen.
        if (!s.auto_leave && now - s.auto_ms > kAutoLeaveMs) {
            std::fputs("lobby: autopilot goes back to the base\n", stderr);
            s.auto_leave = 1;
        }
        return;
    }
    const int state = coopnet_lobby_state();
    const bool hosting = s.auto_mode == LOBBY_AUTO_HOST || s.auto_mode == LOBBY_AUTO_KICK;
    if (hosting) {
        // auto_hosted limits this to one attempt per opening of the screen.
        if (state == COOPNET_IN_LOBBY && !s.auto_hosted && now - s.auto_ms > kAutoHostMs) {
            s.auto_hosted = 1;
            lobby_do_action(LOBBY_ITEM_HOST);
        }
        if (state != COOPNET_IN_GAME || !IsHost()) return;
        // The steps are made once per opening. The sign gives the direction: -2 presses "mission
        // back" twice.
        if (!s.auto_stepped) {
            s.auto_stepped = 1;
            if (s.auto_steps != 0) {
                for (int i = 0; i < std::abs(s.auto_steps); ++i)
                    lobby_do_action(s.auto_steps > 0 ? LOBBY_ITEM_MISSION_NEXT
                                                     : LOBBY_ITEM_MISSION_BACK);
                char text[COOPNET_MISSION_SIZE];
                lobby_format_mission(s.series, s.mission, text, sizeof text);
                std::fprintf(stderr, "lobby: autopilot picks %s\n", text);
            }
        }
        // Waits for enough pilots, counted with the host, for lobby_can_launch and for 3000 ms in
        // the wing. The launch action sets auto_launched, which prevents a second launch from this
        // opening.
        if (Popcount(s.occupied) >= s.auto_pilots && lobby_can_launch() &&
            now - s.entered_ms > kAutoLaunchMs && !s.auto_launched) {
            std::fputs("lobby: autopilot launches\n", stderr);
            lobby_do_action(LOBBY_ITEM_LAUNCH);
        }
        // Bit 1 of the mask is seat 1. Removal takes two presses, and resetting auto_ms puts more
        // than 4000 ms between them, so the second confirms only if LOBBY_REMOVE_CONFIRM_MS is
        // longer than that.
        if (s.auto_mode == LOBBY_AUTO_KICK && (s.occupied & 2u) && now - s.auto_ms > kAutoKickMs) {
            s.auto_ms = now;
            std::fputs("lobby: autopilot presses remove on seat 1\n", stderr);
            s.focus = LOBBY_ITEM_REMOVE + 1;
            lobby_do_action(LOBBY_ITEM_REMOVE + 1);
        }
        return;
    }
    if (state == COOPNET_IN_LOBBY && now - s.auto_ms >= kAutoJoinMs) {
        // Reset even when no game is open, so the list is tried again 2500 ms later rather than on
        // each pass.
        s.auto_ms = now;
        for (int i = 0; i < s.game_count; ++i) {
            const GameListEntry& g = s.games[i];
            if (g.in_flight || g.pilots >= g.max_pilots) continue;
            std::fprintf(stderr, "lobby: autopilot joins %s\n", g.code);
            // Code mode takes the path of a typed code; join mode presses the game's row.
            if (s.auto_mode == LOBBY_AUTO_CODE) {
                std::snprintf(s.code, sizeof s.code, "%s", g.code);
                s.code_count = int(std::strlen(s.code));
                s.focus = LOBBY_ITEM_CODE;
                lobby_do_action(LOBBY_ITEM_JOIN);
            } else {
                s.focus = LOBBY_ITEM_ROW + i;
                lobby_do_action(LOBBY_ITEM_ROW + i);
            }
            break;
        }
        return;
    }
    const int own = OwnSeat();
    // The ready action is a toggle, so it is pressed only while the own bit is clear. The wait
    // since auto_ms gives the network's mask time to change before another press could undo the
    // first.
    if (state == COOPNET_IN_GAME && own > 0 && !(coopnet_ready_mask() & (1u << own)) &&
        now - s.entered_ms > kAutoJoinMs && now - s.auto_ms > kAutoJoinMs) {
        s.auto_ms = now;
        std::fputs("lobby: autopilot says ready\n", stderr);
        lobby_do_action(LOBBY_ITEM_READY);
    }
}

int AutoModeFromEnv() {
    const char* mode = std::getenv("SR1_PRISM_LOBBY_AUTO");
    if (!mode) return LOBBY_AUTO_OFF;
    if (std::strcmp(mode, "host") == 0) return LOBBY_AUTO_HOST;
    if (std::strcmp(mode, "join") == 0) return LOBBY_AUTO_JOIN;
    if (std::strcmp(mode, "code") == 0) return LOBBY_AUTO_CODE;
    if (std::strcmp(mode, "kick") == 0) return LOBBY_AUTO_KICK;
    return LOBBY_AUTO_OFF;
}

// A whole number from the environment within low..high; `fallback` when unset or anything else.
int AutoNumberFromEnv(const char* name, int low, int high, int fallback) {
    // The whole text must be a number in range. For the steps, -64 to 64 with fallback 0, "12"
    // gives 12, while "12x" and "100" give 0. A number too large for long is cut by strtol to its
    // limit, which falls outside the range too.
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return (*end == '\0' && n >= low && n <= high) ? int(n) : fallback;
}

void Draw(SDL_Window* window) {
    LobbyScreen& s = s_screen;
    int width = 0, height = 0;
    screen_window_pixels(window, LOBBY_DEFAULT_WIDTH, LOBBY_DEFAULT_HEIGHT, &width, &height);
    LobbyCanvas* canvas = lobby_screen_canvas();
    // Without a canvas nothing is shown and s_last_draw_ms stays old, so the next pass tries
    // again.
    if (!lobby_canvas_prepare(canvas, width, height)) return;
    // Focus 0 asks for a fresh choice, but the registered items may be those of the previous page.
    // A first drawing, not presented, registers the new ones; the drawing below then shows the
    // chosen focus. The browse page starts on the first game, or on hosting when the list is
    // empty.
    if (s.focus == 0) {
        lobby_draw_page(canvas);
        FocusFirstEnabled();
        if (s.page == LOBBY_PAGE_BROWSE)
            s.focus = s.game_count == 0 ? LOBBY_ITEM_HOST : LOBBY_ITEM_ROW;
    }
    lobby_draw_page(canvas);
    lobby_canvas_present(canvas);
    s_last_draw_ms = Now();
    // Dumps the 11th drawing since the screen opened and then one in every LOBBY_DUMP_EVERY.
    if (++s.drawings % LOBBY_DUMP_EVERY == 11) lobby_canvas_dump(canvas, kLobbyPageNames[s.page]);
}

} // namespace

LobbyScreen* lobby_screen() {
    return &s_screen;
}

const LobbyCampaignCalls& lobby_campaign() {
    return s_calls;
}

void lobby_set_campaign_calls(const LobbyCampaignCalls* calls) {
    // Starts from the defaults and replaces just the calls that are given, so no entry of s_calls
    // is null and callers need no check. A null table restores all the defaults.
    s_calls = kStandins;
    if (!calls) return;
    if (calls->pilot_name) s_calls.pilot_name = calls->pilot_name;
    if (calls->series_count) s_calls.series_count = calls->series_count;
    if (calls->missions_in_series) s_calls.missions_in_series = calls->missions_in_series;
    if (calls->series_name) s_calls.series_name = calls->series_name;
    if (calls->campaign_position) s_calls.campaign_position = calls->campaign_position;
    if (calls->launch_sortie) s_calls.launch_sortie = calls->launch_sortie;
    if (calls->poll_sortie_start) s_calls.poll_sortie_start = calls->poll_sortie_start;
    if (calls->result_text) s_calls.result_text = calls->result_text;
    if (calls->clear_result_text) s_calls.clear_result_text = calls->clear_result_text;
    if (calls->recently_polled) s_calls.recently_polled = calls->recently_polled;
}

// Gives the bare host for display: whatever ends in "://" at the front goes, then everything from
// the first colon or slash. The environment comes before the built-in value. The result is a
// static buffer that the next call overwrites, or a literal when no name is left.
const char* lobby_host_name() {
    static char host[256];
    const char* address = std::getenv("SR1_PRISM_LOBBY");
    std::string text = address && *address ? address : PRISM_LOBBY_HOST;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) text.erase(0, scheme + 3);
    text = text.substr(0, text.find_first_of(":/"));
    if (text.empty()) return "the lobby";
    std::snprintf(host, sizeof host, "%s", text.c_str());
    return host;
}

void lobby_clear_items() {
    s_screen.item_count = 0;
}

void lobby_register_item(int id, float left, float top, float right, float bottom, int enabled) {
    LobbyScreen& s = s_screen;
    // Items past the limit are still drawn but can't be focused or pressed.
    if (s.item_count >= LOBBY_MAX_ITEMS) return;
    s.items[s.item_count++] = {id, left, top, right, bottom, enabled ? 1 : 0};
}

// The pointer leads into the item array, so it holds only until the page registers its items anew.
const LobbyItem* lobby_find_item(int id) {
    for (int i = 0; i < s_screen.item_count; ++i)
        if (s_screen.items[i].id == id) return &s_screen.items[i];
    return nullptr;
}

// Replaces the one message on show and stamps its time; the same text goes to stderr. Text from
// elsewhere belongs in an argument, never in the format, or its percent signs would be read as
// fields.
void lobby_set_message(int kind, const char* format, ...) {
    LobbyScreen& s = s_screen;
    va_list args;
    va_start(args, format);
    std::vsnprintf(s.message, sizeof s.message, format, args);
    va_end(args);
    s.message_kind = kind;
    s.message_ms = Now();
    std::fprintf(stderr, "lobby: %s\n", s.message);
}

void lobby_format_mission(int series, int mission, char* out, int capacity) {
    int cs = 1, cm = 0;
    s_calls.campaign_position(&cs, &cm);
    const char* name = s_calls.series_name(series);
    // Missions count from 0 inside and from 1 for the reader: mission 2 of "Series 1" reads
    // "Series 1, mission 3", with " (replay)" added when the campaign stands elsewhere. A text too
    // long for the capacity is cut.
    std::snprintf(out, size_t(capacity), "%s, mission %d%s", name ? name : "Campaign",
                  mission + 1, (series == cs && mission == cm) ? "" : " (replay)");
}

// Takes the first letter or digit and the first one that follows a space, hyphen or underscore:
// "red baron" gives "RB". A single word gives its first two characters, "viper" "VI", but only if
// it starts the name: "_ace" gives "A". Null, or a name without letters or digits, gives "?".
void lobby_initials(const char* name, char out[3]) {
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    out[0] = out[1] = out[2] = '\0';
    const char* text = name ? name : "";
    int first = -1;
    for (int i = 0; text[i]; ++i)
        if (alnum(text[i])) {
            first = i;
            break;
        }
    if (first < 0) {
        out[0] = '?';
        return;
    }
    out[0] = upper(text[first]);
    for (int i = first + 1; text[i]; ++i) {
        const char c = text[i];
        if ((c == ' ' || c == '-' || c == '_') && alnum(text[i + 1])) {
            out[1] = upper(text[i + 1]);
            return;
        }
    }
    if (first == 0 && alnum(text[1])) out[1] = upper(text[1]);
}

int lobby_can_launch() {
    // A launch already under way has the state COOPNET_LAUNCHED and so is refused here as well.
    if (coopnet_own_seat() != 0 || coopnet_lobby_state() != COOPNET_IN_GAME) return 0;
    char names[COOPNET_SEATS][COOPNET_NAME_SIZE];
    const uint32_t occupied = coopnet_seat_names(names);
    // The host's bit is added because the host never says ready. With seats 0 and 2 occupied
    // (binary 101) and a mask of 100, the result 101 covers both. A host alone can launch.
    const uint32_t ready = coopnet_ready_mask() | 1u;
    for (int seat = 0; seat < COOPNET_SEATS; ++seat) {
        if (!(occupied & (1u << seat))) continue;
        if (!(ready & (1u << seat))) return 0;
        // Only a link still being made holds the launch back; other link states let it through.
        if (seat != 0 && coopnet_link_state(seat) == COOPNET_LINKING) return 0;
    }
    return 1;
}

void lobby_step_mission(int step) {
    LobbyScreen& s = s_screen;
    const int series_count = std::max(1, s_calls.series_count());
    // A series of 0, before any choice, is brought up to 1.
    int series = std::clamp(s.series, 1, series_count);
    int mission = s.mission + step;
    // Steps run through all series in a ring: past the last mission of the last series comes
    // series 1, mission 0, and back from there comes the last mission of the last series. A series
    // that reports no missions gives mission 0 rather than -1.
    if (mission >= s_calls.missions_in_series(series)) {
        series = series >= series_count ? 1 : series + 1;
        mission = 0;
    } else if (mission < 0) {
        series = series <= 1 ? series_count : series - 1;
        mission = std::max(0, s_calls.missions_in_series(series) - 1);
    }
    HostMission(series, mission);
    SendMission();
}

void lobby_move_focus(int dx, int dy) {
    LobbyScreen& s = s_screen;
    const LobbyItem* from = FocusedItem();
    if (!from) {
        FocusFirstEnabled();
        return;
    }
    // Rows move by their place in the list, since the next one may be scrolled out of view. Beyond
    // either end the search by position below takes over, which leads out of the list.
    if (dy != 0 && s.focus >= LOBBY_ITEM_ROW) {
        const int row = s.focus - LOBBY_ITEM_ROW + dy;
        if (row >= 0 && row < s.game_count) {
            s.focus = LOBBY_ITEM_ROW + row;
            KeepRowVisible(row);
            return;
        }
    }
    const float fx = (from->left + from->right) / 2, fy = (from->top + from->bottom) / 2;
    int best = 0;
    float best_score = 0.0f;
    for (int i = 0; i < s.item_count; ++i) {
        const LobbyItem& item = s.items[i];
        if (!item.enabled || item.id == s.focus) continue;
        const float ox = (item.left + item.right) / 2 - fx, oy = (item.top + item.bottom) / 2 - fy;
        // Distance in the wanted direction; an item must lie more than one pixel ahead. Sideways
        // distance costs 2.2 times as much: moving right, an item 100 ahead and level scores 100,
        // one 40 ahead and 50 lower scores 40 + 110 = 150, so the first wins.
        const float p = ox * float(dx) + oy * float(dy);
        if (p <= 1.0f) continue;
        const float score =
            p + 2.2f * (std::fabs(oy * float(dx)) + std::fabs(ox * float(dy)));
        if (best == 0 || score < best_score) {
            best = item.id;
            best_score = score;
        }
    }
    if (best != 0) s.focus = best;
}

void lobby_do_action(int id) {
    LobbyScreen& s = s_screen;
    const int state = coopnet_lobby_state();
    // Row ids run upward from LOBBY_ITEM_ROW with the length of the list, so they are taken before
    // the fixed ids in the switch.
    if (id >= LOBBY_ITEM_ROW) {
        const int row = id - LOBBY_ITEM_ROW;
        // The list may have shrunk since the row was drawn.
        if (row >= s.game_count) return;
        const GameListEntry& g = s.games[row];
        if (g.in_flight)
            lobby_set_message(LOBBY_WARNING, "That wing is in flight. Try again when it's back.");
        else if (g.pilots >= g.max_pilots)
            lobby_set_message(LOBBY_WARNING, "That wing is full.");
        else if (state != COOPNET_IN_LOBBY)
            lobby_set_message(LOBBY_WARNING, "Not in the lobby just now: try again in a moment.");
        else {
            lobby_set_message(LOBBY_INFO, "Joining %s's wing...", g.host[0] ? g.host : "the host");
            coopnet_join_game(g.code);
        }
        return;
    }
    switch (id) {
    case LOBBY_ITEM_PRIVATE:
        s.private_game = !s.private_game;
        return;
    case LOBBY_ITEM_HOST: {
        if (state != COOPNET_IN_LOBBY) return;
        int series = 1, mission = 0;
        // Hosting begins at the campaign's position; HostMission records it so the stepping
        // buttons go on from there.
        s_calls.campaign_position(&series, &mission);
        HostMission(series, mission);
        char text[COOPNET_MISSION_SIZE];
        lobby_format_mission(series, mission, text, sizeof text);
        coopnet_host_game(text, s.private_game);
        return;
    }
    case LOBBY_ITEM_JOIN:
        // The length alone is checked here: 4 letters or 8. Whether such a game exists is for the
        // network layer to find out.
        if (s.code_count == 4 || s.code_count == 8) {
            lobby_set_message(LOBBY_INFO, "Joining %s...", s.code);
            coopnet_join_game(s.code);
        } else {
            lobby_set_message(LOBBY_WARNING, "A game's code is 4 letters (8 for a private one).");
        }
        return;
    case LOBBY_ITEM_QUICK_JOIN:
        lobby_set_message(LOBBY_INFO, "Looking for an open seat...");
        coopnet_join_game("any");
        return;
    case LOBBY_ITEM_TRY_AGAIN:
        RestartNetwork();
        return;
    case LOBBY_ITEM_MISSION_BACK:
    case LOBBY_ITEM_MISSION_NEXT:
        if (IsHost()) lobby_step_mission(id == LOBBY_ITEM_MISSION_NEXT ? 1 : -1);
        return;
    case LOBBY_ITEM_LEAVE:
        // The seat is asked before leaving, while it still tells host from pilot.
        lobby_set_message(LOBBY_INFO, IsHost() ? "Game closed." : "You left the wing.");
        coopnet_leave_game();
        // The wing's items are about to go, so Draw is left to choose a focus on the next page.
        s.focus = 0;
        return;
    case LOBBY_ITEM_READY: {
        const int own = OwnSeat();
        // The host has seat 0 and needs no ready mark; a negative seat would make the shift below
        // invalid.
        if (own <= 0) return;
        coopnet_set_ready((coopnet_ready_mask() & (1u << own)) ? 0 : 1);
        return;
    }
    case LOBBY_ITEM_LAUNCH:
        // Checked again because the pad reaches this action without going through the item's
        // enabled flag.
        if (!lobby_can_launch()) return;
        s_calls.launch_sortie(s.series, s.mission);
        s.auto_launched = 1;
        return;
    case LOBBY_ITEM_REMOVE + 1:
    case LOBBY_ITEM_REMOVE + 2:
    case LOBBY_ITEM_REMOVE + 3: {
        const int seat = id - LOBBY_ITEM_REMOVE;
        if (!IsHost()) return;
        const uint32_t now = Now();
        // The first press marks the seat, a second on the same seat in time removes it. Pressing
        // seat 3 while seat 2 is pending only moves the mark to 3. A press that comes too late
        // counts as a first one.
        if (s.pending_seat == seat && now - s.pending_ms < LOBBY_REMOVE_CONFIRM_MS) {
            char names[COOPNET_SEATS][COOPNET_NAME_SIZE];
            // The name is fetched before the kick, after which the seat may be empty.
            coopnet_seat_names(names);
            lobby_set_message(LOBBY_INFO, "%s is off the wing.",
                              names[seat][0] ? names[seat] : "The pilot");
            coopnet_kick(seat);
            CancelRemoval();
        } else {
            s.pending_seat = seat;
            s.pending_ms = now;
        }
        return;
    }
    default:
        return;
    }
}

int lobby_update() {
    LobbyScreen& s = s_screen;
    // Returns 1 when a sortie starts and the screen must close. Otherwise it compares the network
    // layer with the last pass, reports the differences, and refreshes page, seats and game list.
    int state = coopnet_lobby_state();
    if (state == COOPNET_CLOSED) {
        // The status text is the sole sign of a removal here, so it is read before leaving the
        // game, and this test depends on its wording.
        if (std::strstr(coopnet_status_text(), "let you go"))
            lobby_set_message(LOBBY_WARNING, "The host took you off the wing.");
        else
            lobby_set_message(LOBBY_WARNING, "The host closed the game.");
        coopnet_leave_game();
        state = coopnet_lobby_state();
    } else if (state == COOPNET_LAUNCHED && s_calls.poll_sortie_start()) {
        return 1;
    }
    const int errors = coopnet_error_count();
    // Comparing the count rather than the text lets the same error be reported when it happens
    // twice.
    if (errors != s.error_count) {
        s.error_count = errors;
        lobby_set_message(LOBBY_ERROR, "The lobby says: %s.", coopnet_status_text());
    }
    s.page = (state == COOPNET_OFF || state == COOPNET_FAILED) ? LOBBY_PAGE_OFFLINE
             : state == COOPNET_CONNECTING                     ? LOBBY_PAGE_CONNECTING
             : state == COOPNET_IN_LOBBY                       ? LOBBY_PAGE_BROWSE
                                                               : LOBBY_PAGE_WING;
    const int counted = CountedState(state);
    if (counted != COOPNET_IN_GAME) {
        // Just out of a wing: its focus means nothing on the page that follows.
        if (s.previous_state == COOPNET_IN_GAME) s.focus = 0;
        s.occupied = 0;
        std::memset(s.names, 0, sizeof s.names);
    } else {
        char names[COOPNET_SEATS][COOPNET_NAME_SIZE] = {};
        const uint32_t occupied = coopnet_seat_names(names);
        const int own = OwnSeat();
        // On entry there is one welcome, and pilots already seated are not announced one by one;
        // the seats stored below become the base for the next pass.
        if (s.previous_state != COOPNET_IN_GAME) {
            s.entered_ms = Now();
            s.focus = own == 0 ? LOBBY_ITEM_LAUNCH : LOBBY_ITEM_READY;
            // A game hosted before this screen chose a mission starts on the campaign's.
            if (own == 0 && s.series < 1) {
                int series = 1, mission = 0;
                s_calls.campaign_position(&series, &mission);
                HostMission(series, mission);
            }
            if (own != 0)
                lobby_set_message(LOBBY_GOOD, "You're on %s's wing.",
                                  names[0][0] ? names[0] : "the host");
            else
                lobby_set_message(LOBBY_GOOD, s.private_game ? "Your private game is open."
                                                             : "Your game is open and listed.");
        } else {
            // Compares this pass's seats with the last one's. Someone who joined is named from the
            // new list, someone who left from the old, because the new one no longer has the name.
            // Seat 0 and the own seat are not announced.
            for (int seat = 1; seat < COOPNET_SEATS; ++seat) {
                if (seat == own) continue;
                const uint32_t bit = 1u << seat;
                if ((occupied & bit) && !(s.occupied & bit))
                    lobby_set_message(LOBBY_GOOD, "%s joined the wing.",
                                      names[seat][0] ? names[seat] : "A pilot");
                else if (!(occupied & bit) && (s.occupied & bit))
                    lobby_set_message(LOBBY_INFO, "%s left the wing.",
                                      s.names[seat][0] ? s.names[seat] : "A pilot");
            }
        }
        s.occupied = occupied;
        std::memcpy(s.names, names, sizeof s.names);
    }
    s.previous_state = counted;
    // Zero, set when the screen opens, asks for a list at once; after that the interval decides.
    if (s.page == LOBBY_PAGE_BROWSE &&
        (s.list_request_ms == 0 || Now() - s.list_request_ms > LOBBY_LIST_REFRESH_MS))
        RequestList();
    GameListEntry games[COOPNET_MAX_GAMES];
    int serial = 0;
    const int count = coopnet_get_game_list(games, COOPNET_MAX_GAMES, &serial);
    // The serial changes with the list, so an unchanged one leaves the games and their time stamp
    // alone.
    if (serial != s.games_serial) {
        s.games_serial = serial;
        s.game_count = std::clamp(count, 0, COOPNET_MAX_GAMES);
        std::memcpy(s.games, games, sizeof(GameListEntry) * size_t(s.game_count));
        s.games_changed_ms = Now();
        // Keeps the focus inside a shorter list: on row 4 of 5 games, a list of 3 moves it to row
        // 2. An empty list sets 0, and Draw chooses anew.
        if (s.focus >= LOBBY_ITEM_ROW && s.focus - LOBBY_ITEM_ROW >= s.game_count)
            s.focus = s.game_count > 0 ? LOBBY_ITEM_ROW + s.game_count - 1 : 0;
    }
    ReadNetwork();
    RunTestDriver();
    return 0;
}

int lobby_handle_event(SDL_Window* window, const ScreenEvent& e) {
    switch (e.type) {
    case SCREEN_EVENT_TEXT: HandleText(e); return 0;
    // The quit was taken from the queue here, so it is put back for the game's own pump to find
    // after the screen closes.
    case SCREEN_EVENT_QUIT: screen_push_quit(); return 1;
    case SCREEN_EVENT_KEY_DOWN: return HandleKey(e);
    case SCREEN_EVENT_PAD_AXIS: HandleStick(e); return 0;
    case SCREEN_EVENT_MOUSE_MOTION:
    case SCREEN_EVENT_MOUSE_DOWN:
    case SCREEN_EVENT_MOUSE_WHEEL: return HandleMouse(window, e);
    case SCREEN_EVENT_PAD_BUTTON_DOWN: return HandleButton(e);
    default: return 0;
    }
}

void lobby_screen_begin(SDL_Window* window) {
    (void)window;
    LobbyScreen& s = s_screen;
    s_text_was_active = screen_text_input_active();
    s.auto_mode = AutoModeFromEnv();
    s.auto_pilots = AutoNumberFromEnv("SR1_PRISM_LOBBY_AUTO_PILOTS", 1, COOPNET_SEATS, 2);
    s.auto_steps =
        AutoNumberFromEnv("SR1_PRISM_LOBBY_AUTO_STEPS", -kAutoMostSteps, kAutoMostSteps, 0);
    s.auto_sorties = AutoNumberFromEnv("SR1_PRISM_LOBBY_AUTO_SORTIES", 0, 1 << 16, 0);
    int state = coopnet_lobby_state();
    // A connection or wing that still stands is kept, so the screen can be closed and opened again
    // without losing the seat.
    if (state == COOPNET_OFF || state == COOPNET_FAILED) {
        RestartNetwork();
        state = coopnet_lobby_state();
    }
    const uint32_t now = Now();
    s.auto_ms = now;
    s.auto_hosted = s.auto_launched = 0;
    s.auto_stepped = s.auto_leave = 0;
    s.pending_seat = 0;
    s.pending_ms = 0;
    s.hover = 0;
    s.list_request_ms = 0;
    s.stick_fired[0] = s.stick_fired[1] = 0;
    s.drawings = 0;
    // Taking the present state and seats as the previous ones keeps lobby_update from welcoming
    // the pilot or announcing the wing again on every opening. The error count below is taken over
    // for the same reason.
    s.previous_state = CountedState(state);
    s.occupied = 0;
    std::memset(s.names, 0, sizeof s.names);
    if (s.previous_state == COOPNET_IN_GAME) s.occupied = coopnet_seat_names(s.names);
    s.error_count = coopnet_error_count();
    s.focus = s.previous_state == COOPNET_IN_GAME ? (IsHost() ? LOBBY_ITEM_LAUNCH : LOBBY_ITEM_READY)
                                                  : 0;
    if (const char* result = s_calls.result_text()) {
        if (*result) {
            // Success is told from the wording alone, so these phrases have to agree with the text
            // the campaign's calls deliver.
            const bool good = std::strncmp(result, "Back from", 9) == 0 ||
                              std::strstr(result, "in your campaign") != nullptr;
            lobby_set_message(good ? LOBBY_GOOD : LOBBY_WARNING, "%s", result);
            ++s.auto_returns;
        }
        // Cleared once taken, so the next opening doesn't show the same result or count it as
        // another return.
        s_calls.clear_result_text();
    }
    // A sortie that counted moved the campaign on: the host's next choice follows it.
    if (s.previous_state == COOPNET_IN_GAME && IsHost() && s.mission_is_campaign) {
        int series = 1, mission = 0;
        s_calls.campaign_position(&series, &mission);
        if (series != s.series || mission != s.mission) {
            HostMission(series, mission);
            SendMission();
        }
    }
    ReadNetwork();
    s.page = (state == COOPNET_OFF || state == COOPNET_FAILED) ? LOBBY_PAGE_OFFLINE
             : state == COOPNET_CONNECTING                     ? LOBBY_PAGE_CONNECTING
             : state == COOPNET_IN_LOBBY                       ? LOBBY_PAGE_BROWSE
                                                               : LOBBY_PAGE_WING;
    if (!s_text_was_active) screen_start_text_input();
    s.open = 1;
    lobby_set_screen_open(1);
    // Backdated past the redraw interval, so the first pass draws even without input; unsigned
    // arithmetic makes this work near clock 0 too.
    s_last_draw_ms = now - LOBBY_REDRAW_MS - 1;
    std::fputs("lobby: open\n", stderr);
}

int lobby_screen_pass(SDL_Window* window) {
    LobbyScreen& s = s_screen;
    const uint32_t start = Now();
    // Read before the pump that may deliver a script's last event.
    const bool input_can_come = s.auto_mode != LOBBY_AUTO_OFF || InputCanCome();
    vchat_update();
    bool redraw = false, close = false;
    ScreenEvent e;
    const SDL_Event* raw = nullptr;
    while (screen_poll_event(&e, &raw)) {
        // Under the autopilot input is read and dropped, so a stray key can't disturb the run; a
        // quit still counts.
        if (s.auto_mode != LOBBY_AUTO_OFF && e.type != SCREEN_EVENT_QUIT) continue;
        // Push to talk comes before the page, and an event it takes goes no further. The missing
        // microphone is mentioned on a press, not on release.
        if (vchat_handle_push_to_talk(raw)) {
            redraw = true;
            if ((e.type == SCREEN_EVENT_KEY_DOWN || e.type == SCREEN_EVENT_PAD_BUTTON_DOWN) &&
                !vchat_has_microphone())
                lobby_set_message(LOBBY_WARNING,
                                  "No microphone found: you'll hear your wing, but they can't "
                                  "hear you");
            continue;
        }
        if (lobby_handle_event(window, e)) close = true;
        if (e.type != SCREEN_EVENT_OTHER) redraw = true;
        // Events after the closing one stay in the queue for the game.
        if (close) break;
    }
    // A quit signal (SIGTERM, Ctrl+C) ends the screen; the game's pump then quits.
    if (screen_quit_requested()) close = true;
    // Skipped when already closing, so an update can't start something on a screen that is about
    // to go.
    if (!close && lobby_update()) {
        std::fputs("lobby: launching\n", stderr);
        close = true;
    }
    if (s.auto_leave) close = true;
    if (!close && (redraw || Now() - s_last_draw_ms > LOBBY_REDRAW_MS)) Draw(window);
    events_update_audio();
    present_idle();
    if (close) return 0;
    // Tested after the close: a script whose last event shut the screen ends normally, while a
    // screen left open with no input to come would wait for ever.
    if (!input_can_come) QuitForNoInput("lobby");
    // Counted from the start of the pass, so time spent drawing is part of the 10 ms.
    screen_wait_pass(start, kPassMs);
    return 1;
}

// Undoes what lobby_screen_begin set up and frees the canvas. The network is left running, so the
// wing stays together while the game goes on.
void lobby_screen_end() {
    present_hide_overlay();
    present_idle();
    lobby_canvas_free(lobby_screen_canvas());
    if (!s_text_was_active) screen_stop_text_input();
    s_screen.open = 0;
    lobby_set_screen_open(0);
    lobby_voice_overlay_forget();
    std::fputs("lobby: closed\n", stderr);
}

void lobby_open_screen(SDL_Window* window) {
    // A second call while the screen is up, from an event handled inside its loop, returns at once
    // instead of nesting.
    if (s_screen.open) return;
    window = screen_pick_window(window);
    lobby_screen_begin(window);
    while (lobby_screen_pass(window)) {
    }
    lobby_screen_end();
}

int lobby_open_key_decision(const ScreenEvent& e) {
    // Answers 0 when the event is the game's, 1 when it is swallowed, 2 when it opens the screen.
    // Releases and repeats of F9 are swallowed too, so the game doesn't see half a key press.
    if ((e.type != SCREEN_EVENT_KEY_DOWN && e.type != SCREEN_EVENT_KEY_UP) ||
        e.key != SCREEN_KEY_F9)
        return 0;
    if (!s_calls.recently_polled(LOBBY_OPEN_KEY_POLL_MS)) return 0;
    return (e.type == SCREEN_EVENT_KEY_DOWN && !e.repeat && !s_screen.open) ? 2 : 1;
}

int lobby_handle_open_key(const SDL_Event* event) {
    const int decision = lobby_open_key_decision(screen_event_from_sdl(event));
    if (decision == 2) lobby_open_screen(screen_window_of_event(event));
    return decision != 0;
}

// Resets the globals of this screen alone; the network layer keeps its state and has to be stopped
// separately.
void ResetLobbyScreenState() {
    s_screen = {};
    s_calls = kStandins;
    s_text_was_active = 0;
    s_last_draw_ms = 0;
}
