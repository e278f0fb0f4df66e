// The software pointer's drawing: its shape drawn into its viewport around presents, and the
// clip that bounds its events. The pointer's state is the event queue's (platform/event_queue.h).
#pragma once

#include <cstdint>

struct Shape;

void SetMouseShape(const Shape* shape, int frame);
void SaveUnderPointer();
void DrawPointer();
void RestoreUnderPointer();
void RefreshPointer();
// 1 when the pointer's viewport is the frame buffer itself (the present then draws it).
int PointerDrawsOnFrameBuffer();
// Copies the frame buffer as it is under the drawn pointer (the OpenGL presenter compares frames
// without it); 0 and nothing copied when `frame` is not the frame buffer or the pointer is not
// drawn on it now.
int CopyFrameWithoutPointer(const uint8_t* frame, uint8_t* frame_copy);
// The pointer viewport's clip; 0 when the pointer has no viewport.
int PointerClipBounds(int* left, int* top, int* right, int* bottom);

// Every global of this module back to its start value (for tests that run one after another).
void ResetPointerState();
