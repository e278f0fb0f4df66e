/*
 * Defines the resident art pointers, null until a loader fills them; the message window starts as
 * a copy of defaultTextWindow.
 */
#include "flight/resident_art.h"

uint8_t* pHudArt = nullptr;
uint8_t* pHandArt = nullptr;
uint8_t* pDamageAnimArt = nullptr;
uint8_t* pTargetArt = nullptr;
uint8_t* apCommFace[COMM_FACES] = {};
uint8_t* pCommBackground = nullptr;
uint8_t* pCommBackgroundOther = nullptr;
uint8_t* pCommStaticFrames = nullptr;
uint8_t* apFramePicture[2] = {};
TextWindow spaceTextWindow = defaultTextWindow;
uint8_t* pBackdropSets = nullptr;
