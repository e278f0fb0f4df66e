// Art the flight keeps resident: the campaign's loaders fill it before a flight.
#pragma once

#include "engine/text.h"

#include <cstdint>

extern uint8_t* pHudArt;
extern uint8_t* pHandArt;
extern uint8_t* pDamageAnimArt;
extern uint8_t* pTargetArt;
constexpr int COMM_FACES = 14;
extern uint8_t* apCommFace[COMM_FACES];
extern uint8_t* pCommBackground;      // the speaker's background frame, side 0
extern uint8_t* pCommBackgroundOther; // the same for the other sides
extern uint8_t* pCommStaticFrames;    // the static and dying frames
extern uint8_t* apFramePicture[2];    // the frame pictures of cockpit views 4 and 7
extern TextWindow spaceTextWindow;    // the message line's window on frameViewport
extern uint8_t* pBackdropSets;        // entry 0 of the module's campaign file
