// Shared by the GPU layer's own files only.
#pragma once

#include "render/gpu.h"

// Records a failure ("<call> (<object>): <why>") and returns status.
GpuStatus gpu_fail(GpuStatus status, const char* call, const char* object, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// True once when the injected fault is of this kind.
bool gpu_take_fault(GpuFault kind);
