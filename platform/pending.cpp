// Minimal event pump and frame layer, enough for start-up and teardown to run headless.
// The full pump, event queue, frame buffer and presenters replace these.
#include "platform/dib.h"
#include "platform/events.h"
#include "platform/startup.h"

#include <cstdlib>
#include <cstring>

int32_t nTimerTicks = 0;
void (*pfnIdleCallback)() = nullptr;
int32_t nConsoleLastKey = 0;
static int s_pump_busy = 0;

int IsPumpBusy() { return s_pump_busy; }

int PumpEvents() {
    if (s_pump_busy) return 1;
    s_pump_busy = 1;
    if (pfnIdleCallback) pfnIdleCallback();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) QuitProgram();
        if (event.type == SDL_KEYUP) nConsoleLastKey = event.key.keysym.sym & 0xFF;
    }
    nTimerTicks = int32_t((uint32_t(SDL_GetTicks()) * 60u) / 1000u);
    s_pump_busy = 0;
    return nProgramRunning;
}

void sdl_set_mouse_grab(int) {}
void sdl_suspend_mouse_grab() {}
void sdl_resume_mouse_grab() {}
void sdl_release_mouse_grab() {}

uint8_t cDIBDirty = 0;
static uint8_t* s_frame = nullptr;

void DIBinstall(SDL_Window*) {
    s_frame = static_cast<uint8_t*>(std::calloc(FRAME_SIZE_BYTES, 1));
    cDIBDirty = 1;
}
void DIBremove() {
    std::free(s_frame);
    s_frame = nullptr;
}
uint8_t* DIBgetBits() { return s_frame; }
void DIBmarkDirty() { cDIBDirty = 1; }
void DIBslamReal() { cDIBDirty = 0; }
void DIBleaveForMessage() {}

#include "platform/presenter.h"

static int s_renderer_mode = RENDERER_SDL;
static int s_ega = 0;
void display_set_renderer_mode(int mode) {
    s_renderer_mode = (mode == RENDERER_GL || mode == RENDERER_D3D12) ? mode : RENDERER_SDL;
}
int display_renderer_mode() { return s_renderer_mode; }
int display_renderer_is_gl() { return s_renderer_mode == RENDERER_GL; }
int display_renderer_is_d3d12() { return s_renderer_mode == RENDERER_D3D12; }
int display_set_gl_attributes(uint32_t* window_flags) {
    if (!window_flags) return 0;
    if (s_renderer_mode != RENDERER_GL) return 1;
    if (SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE) != 0 ||
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1) != 0)
        return 0;
    *window_flags |= SDL_WINDOW_OPENGL;
    return 1;
}
void present_use_ega_palette() { s_ega = 1; }

#include "platform/autoscript.h"
void autoscript_start(uint32_t) {}
int autoscript_is_running() { return 0; }
