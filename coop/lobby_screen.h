// The co-op lobby screen: a modal screen over the game where the player hosts a game, types a
// friend's code or picks an open game, waits with the wing, marks ready, picks the mission
// (host), takes a pilot off the wing (host) and launches. It follows the network layer's lobby
// state every frame and changes it only through the network calls. Game thread only.
#pragma once

#include "coop/coop_services.h"

#include <cstdint>

struct SDL_Window;
union SDL_Event;
struct ScreenEvent;

enum LobbyPage { LOBBY_PAGE_CONNECTING = 0, LOBBY_PAGE_OFFLINE, LOBBY_PAGE_BROWSE, LOBBY_PAGE_WING };

// Item ids.
enum {
    LOBBY_ITEM_CLOSE = 1,
    LOBBY_ITEM_PRIVATE = 2,
    LOBBY_ITEM_HOST = 3,
    LOBBY_ITEM_CODE = 4,
    LOBBY_ITEM_JOIN = 5,
    LOBBY_ITEM_QUICK_JOIN = 6,
    LOBBY_ITEM_TRY_AGAIN = 7,
    LOBBY_ITEM_MISSION_BACK = 8,
    LOBBY_ITEM_MISSION_NEXT = 9,
    LOBBY_ITEM_LEAVE = 10,
    LOBBY_ITEM_READY = 11,
    LOBBY_ITEM_LAUNCH = 12,
    LOBBY_ITEM_REMOVE = 20, // + seat 1..3
    LOBBY_ITEM_ROW = 40,    // + row of the open games list
};

constexpr int LOBBY_MAX_ITEMS = 64;
constexpr int LOBBY_CODE_LETTERS = 8;
constexpr int LOBBY_MESSAGE_SIZE = 200;
constexpr uint32_t LOBBY_MESSAGE_MS = 6500;
constexpr uint32_t LOBBY_REMOVE_CONFIRM_MS = 4000;
constexpr uint32_t LOBBY_REDRAW_MS = 32;
constexpr uint32_t LOBBY_LIST_REFRESH_MS = 3000;
constexpr uint32_t LOBBY_OPEN_KEY_POLL_MS = 500;
constexpr int LOBBY_DUMP_EVERY = 30; // the 11th, 41st, ... drawing
constexpr int LOBBY_DEFAULT_WIDTH = 1280;
constexpr int LOBBY_DEFAULT_HEIGHT = 720;

struct LobbyItem {
    int id;
    float left, top, right, bottom;
    int enabled;
};

enum LobbyMessageKind { LOBBY_INFO = 0, LOBBY_GOOD, LOBBY_WARNING, LOBBY_ERROR };

// The test driver's modes (SR1_PRISM_LOBBY_AUTO).
enum { LOBBY_AUTO_OFF = 0, LOBBY_AUTO_HOST, LOBBY_AUTO_JOIN, LOBBY_AUTO_CODE, LOBBY_AUTO_KICK };

struct LobbyScreen {
    int page;
    int previous_state; // the lobby state of the last frame, 4 counted as 3
    int focus, hover;
    int input_mode; // 1 after a controller, 0 after a key or a click
    char code[LOBBY_CODE_LETTERS + 1];
    int code_count;
    int private_game; // kept while the program runs
    int series, mission, mission_is_campaign;
    GameListEntry games[COOPNET_MAX_GAMES];
    int game_count, games_serial;
    uint32_t games_changed_ms, list_request_ms;
    int scroll, visible_rows;
    int pending_seat;
    uint32_t pending_ms;
    char message[LOBBY_MESSAGE_SIZE];
    int message_kind;
    uint32_t message_ms;
    uint32_t occupied;
    char names[COOPNET_SEATS][COOPNET_NAME_SIZE];
    uint32_t entered_ms;
    int error_count;
    int auto_mode, auto_pilots;
    uint32_t auto_ms;
    int auto_hosted, auto_launched;
    // The driver's further settings for runs through the campaign: the host's presses of the
    // mission arrows before it launches (SR1_PRISM_LOBBY_AUTO_STEPS, negative presses go back)
    // and how many sorties to fly before it goes back to the base from the screen a sortie
    // reopened (SR1_PRISM_LOBBY_AUTO_SORTIES, 0 for no end); the sorties come back so far.
    int auto_steps, auto_stepped;
    int auto_sorties, auto_returns;
    int auto_leave; // the driver closes the screen
    int stick_fired[2]; // the left stick's axes: fired, waiting to come back
    int open;
    int drawings;
    LobbyItem items[LOBBY_MAX_ITEMS];
    int item_count;
    // What this frame read of the network, for the drawing.
    int lobby_state, own_seat;
    uint32_t ready_mask;
    int link_state[COOPNET_SEATS];
    char game_code[COOPNET_CODE_SIZE];
    char game_mission[COOPNET_MISSION_SIZE];
    char status[COOPNET_STATUS_SIZE];
};

LobbyScreen* lobby_screen();
extern const char* const kLobbyPageNames[4];


// The campaign's calls as registered (lobby_set_campaign_calls), with the stand-ins in place of
// the unset ones.
const LobbyCampaignCalls& lobby_campaign();
// The lobby's host name as the player knows it ("the lobby" when none is configured).
const char* lobby_host_name();

// The pieces of the screen for tests and the loop.
void lobby_screen_begin(SDL_Window* window); // the opening steps
// One pass: events, update, drawing at the size; 0 once the screen is to close.
int lobby_screen_pass(SDL_Window* window);
void lobby_screen_end();
// What F9 does: 0 it goes to the game, 1 consumed, 2 consumed and the screen opens.
int lobby_open_key_decision(const ScreenEvent& event);
// 1 when the event closes the screen.
int lobby_handle_event(SDL_Window* window, const ScreenEvent& event);
int lobby_update(); // 1 when a launch was accepted
void lobby_do_action(int id);
void lobby_move_focus(int dx, int dy);
int lobby_can_launch();
void lobby_step_mission(int step);
void lobby_set_message(int kind, const char* format, ...);
// "%s, mission %d%s" for a series and mission.
void lobby_format_mission(int series, int mission, char* out, int capacity);
// The initials an avatar shows for a name.
void lobby_initials(const char* name, char out[3]);

// Items, registered while a page is drawn.
void lobby_clear_items();
void lobby_register_item(int id, float left, float top, float right, float bottom, int enabled);
const LobbyItem* lobby_find_item(int id);

// Every global of the screen back to its start value (for tests that run one after another).
void ResetLobbyScreenState();
