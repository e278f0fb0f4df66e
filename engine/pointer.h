// The software pointer's drawing: its shape drawn into its viewport around presents, and the
// clip that bounds its events. The pointer's state is the event queue's (platform/event_queue.h).
#pragma once

struct Shape;

void SetMouseShape(const Shape* shape, int frame);
void SaveUnderPointer();
void DrawPointer();
void RestoreUnderPointer();
void RefreshPointer();
// 1 when the pointer's viewport is the frame buffer itself (the present then draws it).
int PointerDrawsOnFrameBuffer();
// The pointer viewport's clip; 0 when the pointer has no viewport.
int PointerClipBounds(int* left, int* top, int* right, int* bottom);

// Every global of this module back to its start value (for tests that run one after another).
void ResetPointerState();
