// Communications: the radio lines ships send and the comm video on the right VDU.
//
// Game thread only.
#pragma once

#include <cstdint>

extern int8_t bRadioSilence;
extern int32_t bCommVideoAvailable;
// The slot speaking on the comm video, -1 none.
extern int16_t nCommSender;

// The faces and frames of the comm video, kept resident.
constexpr int COMM_FACES = 14;
extern uint8_t* apCommFace[COMM_FACES];
extern uint8_t* pCommBackground;      // the speaker's background frame, side 0
extern uint8_t* pCommBackgroundOther; // the same for the other sides
extern uint8_t* pCommStaticFrames;    // the static and dying frames

// The items of the comms menu on the right VDU (up to 7).
extern int16_t nCommsMenuItems;

// What the radio and the target page call a ship: its pilot's call sign, an ace's name, else
// its class name ("" for a nameless class).
const char* ShipSpeakerName(int slot);
// A ship's radio line queued (message code).
void QueueShipMessage(int slot, int code);
// The comms menu: closed (popped from the right VDU), or an item picked (from 0).
void CloseCommsMenu();
void PickCommsMenuItem(int index);
// An order from one ship to another (message 1-12).
void SendCommsMessage(int sender, int receiver, int message);
// Frees the face and frames of the comm video.
void FreeCommVideo();
// Ends the comm video on the right VDU (its page is popped).
void EndCommVideo();
// The right VDU's comm video page (mode 6), every cockpit update while it shows.
void UpdateCommVideo();
// The VID-COM menu page (mode 4): opens the menu (pushing its page) when it is not open.
void DrawCommsMenu();
// Rebuilds the menu page when it may have changed.
void RefreshCommsMenu();
// Per step: a queued radio line of a ship is spoken, or chatter picked.
void PickRadioMessage();

// Every global of this module back to its start value (for tests that run one after another).
void ResetCommsState();
