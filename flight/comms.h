// Communications: the VID-COM menu on the right VDU and the orders it sends, the radio lines
// ships speak one at a time on the message line, the comm video with the speaker's face, and
// the landing request's tally of the mission's objectives.
//
// Game thread only; the queue and the chatter run in the simulation step.
#pragma once

#include <cstddef>
#include <cstdint>

extern int8_t bRadioSilence;
extern int32_t bCommVideoAvailable;
// The slot speaking on the comm video, its pilot code and its face; -1 none.
extern int16_t nCommSender;
extern int16_t nCommPilot;
extern int16_t nCommFace;
// The mouth frame 0-2 of the face shown; -1 none yet.
extern int16_t cTalkFrame;

// The faces and frames of the comm video, kept resident.
constexpr int COMM_FACES = 14;
extern uint8_t* apCommFace[COMM_FACES];
extern uint8_t* pCommBackground;      // the speaker's background frame, side 0
extern uint8_t* pCommBackgroundOther; // the same for the other sides
extern uint8_t* pCommStaticFrames;    // the static and dying frames
constexpr int COMM_FILE = 11;
constexpr int COMM_ENTRY_BACKGROUND = 0;
constexpr int COMM_ENTRY_BACKGROUND_OTHER = 9;
constexpr int COMM_ENTRY_SHARED_FACE = 10; // faces 8-11 and 13
constexpr int COMM_ENTRY_STATIC = 11;

// The canned messages by value (0 "Never mind...", 1-12 the orders).
constexpr int COMMS_MESSAGES = 13;
extern const char* const kCommsMessageText[COMMS_MESSAGES];
enum : int {
    MSG_NEVER_MIND = 0,
    MSG_ATTACK_MY_TARGET = 1,
    MSG_HELP_ME = 2,
    MSG_RETURN_TO_BASE = 3,
    MSG_TAUNT_FIRST = 4,
    MSG_TAUNT_LAST = 6,
    MSG_BREAK_AND_ATTACK = 7,
    MSG_KEEP_FORMATION = 8,
    MSG_FORM_ON_WING = 9,
    MSG_RADIO_SILENCE = 10,
    MSG_BROADCAST = 11,
    MSG_REQUEST_LANDING = 12,
};
// Radio codes: the rows of a speaker's speech lines.
enum : int {
    RADIO_ACKNOWLEDGE = 0,
    RADIO_REFUSE = 1,
    RADIO_LANDING_CLEARED = 8,
    RADIO_LANDING_REFUSED = 9,
    RADIO_CODES = 11,
};

// The comms menu (right VDU mode 4): up to 7 items, a title and the stage (1 the recipient,
// 2 the message).
constexpr int COMMS_MENU_ITEMS = 7;
struct CommsMenuItem {
    const char* text;
    int8_t value;
};
extern int16_t nCommsMenuItems;
extern CommsMenuItem aCommsMenuItem[COMMS_MENU_ITEMS];
extern const char* pCommsMenuTitle;
extern int8_t cCommsMenuStage;
extern int8_t cCommsRecipient;
extern int16_t bCommsMenuDrawn;
constexpr size_t COMMS_TITLE_BYTES = 64;
extern char szCommsTitle[COMMS_TITLE_BYTES];

// A radio line: "name: line" and its expansion are cut to this buffer (terminator included).
constexpr size_t RADIO_LINE_BYTES = 96;
extern char szRadioLine[RADIO_LINE_BYTES];
extern char szExpandedRadioText[RADIO_LINE_BYTES];

// What the radio needs of the roster: pilots 0-7 the squadron, 8 the player. The campaign,
// which keeps the roster, answers; unset (or another pilot) the answer is false.
struct CommsPilot {
    const char* call_sign;
    const char* name;
    int rank; // 0 "2ND LT." .. 4 "LT. COL."
};
extern bool (*pfnGetCommsPilot)(int pilot, CommsPilot* out);
constexpr int COMMS_PLAYER_PILOT = 8;

// ---- Menu ----
void ToggleCommsMenu();
void OpenCommsMenu();
// Pops the menu's page; the menu not showing is a program error that stops the game.
void CloseCommsMenu();
void PickCommsMenuItem(int index);
// Rebuilds the page of the current stage; a changed page is repainted.
void RefreshCommsMenu();
// The VID-COM menu page (mode 4): opens the menu (pushing its page) when it is not open.
void DrawCommsMenu();
int IsCommsMenuOpen();
int GetCommsMenuStage();
void SetCommsMenuStage(int stage);
void SetCommsRecipient(int slot);
int HasNoWingman();
int HasLiveTarget();
int CanUseComms();
void ResetCommsMenu(int keep);
void AddCommsMenuItem(const char* text, int value);
void AddCannedItem(int value);
void SetCommsMenuTitle(const char* title, const char* prompt);

// ---- Orders ----
// An order from one ship to another (message 1-12; others are ignored).
void SendCommsMessage(int sender, int receiver, int message);
void TallyNavObjectives();
int LandingAllowed();

// ---- Radio ----
// A ship's radio line queued (message code 0-10); slots outside 0-15 are refused.
void QueueShipMessage(int slot, int code);
// Per step: a queued radio line of a ship is spoken, or chatter picked.
void PickRadioMessage();
void SayRadioMessage(int slot, int code);
void PlayRadioMessage(int slot, int code);
void ShowRadioText(const char* text, int frames);
// $C the player's call sign, $N and $P the player's name, $R the player's rank; '$' with any
// other letter is dropped with it. The result (cut to the line buffer) is szExpandedRadioText.
const char* ExpandPilotMacros(const char* text);
// The name a ship speaks under: a call sign, an ace's name or its class name ("" none).
const char* ShipSpeakerName(int slot);

// ---- Comm video ----
// The face of a pilot code on a side, -1 none.
int CommFaceIndex(int pilot, int side);
// 1 when the face's picture is loaded (face 12 has none: 0).
int LoadCommFace(int face, int flags);
// 1 when the side's background and the static frames are loaded.
int LoadCommFrames(int side);
// Frees the face and frames of the comm video.
void FreeCommVideo();
// Ends the comm video on the right VDU (its page is popped).
void EndCommVideo();
// The right VDU's comm video page (mode 6), every cockpit update while it shows.
void UpdateCommVideo();

// Every global of this module back to its start value (for tests that run one after another).
void ResetCommsState();
