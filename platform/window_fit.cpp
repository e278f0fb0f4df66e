/*
 * Compares the X11 window's real size with the size SDL reports and, when they differ, moves and
 * resizes the X window directly through Xlib. The display and handle come from SDL, the functions
 * from the Xlib already in the process. When a piece is missing nothing is touched and the answer
 * is 0, which is also the fixed answer of builds without SDL's X11 driver or outside Linux.
 */
#include "platform/window_fit.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(__linux__)
#include <dlfcn.h>
#define PRISM_WINDOW_FIT_X11 1
#endif

namespace {

#ifdef PRISM_WINDOW_FIT_X11
// From the Xlib SDL itself loaded: the game links no X library of its own.
struct XFunctions {
    Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*MoveResizeWindow)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
    int (*Flush)(Display*) = nullptr;
};

const XFunctions* x_functions() {
    static const XFunctions functions = [] {
        XFunctions f;
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so this loads
        // nothing. The static keeps the outcome, found or not.
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!library) return f;
        f.GetWindowAttributes = reinterpret_cast<decltype(f.GetWindowAttributes)>(
            dlsym(library, "XGetWindowAttributes"));
        f.MoveResizeWindow =
            reinterpret_cast<decltype(f.MoveResizeWindow)>(dlsym(library, "XMoveResizeWindow"));
        f.Flush = reinterpret_cast<decltype(f.Flush)>(dlsym(library, "XFlush"));
        // The handle stays open for the life of the process, as SDL's own does.
        return f;
    }();
    // All three or null, so callers need not test single pointers.
    return functions.GetWindowAttributes && functions.MoveResizeWindow && functions.Flush
               ? &functions
               : nullptr;
}

bool x11_window(SDL_Window* window, Display** display, Window* handle) {
    SDL_SysWMinfo info;
    // SDL reads this version to learn the layout of info, so it must be filled in before the
    // query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *handle = info.info.x11.window;
    return *display && *handle;
}

// The Xlib calls, the window's display and handle and its attributes; null when any is missing.
const XFunctions* native_window(SDL_Window* window, Display** display, Window* handle,
                                XWindowAttributes* attributes) {
    // The X11 test comes first, so the one-time lookup waits until SDL has an X11 window.
    const XFunctions* x = x11_window(window, display, handle) ? x_functions() : nullptr;
    return x && x->GetWindowAttributes(*display, *handle, attributes) ? x : nullptr;
}
#endif

} // namespace

int window_match_native_size(SDL_Window* window) {
#ifdef PRISM_WINDOW_FIT_X11
    Display* display = nullptr;
    Window handle = 0;
    XWindowAttributes attributes;
    const XFunctions* x = native_window(window, &display, &handle, &attributes);
    if (!x) return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0 || (attributes.width == w && attributes.height == h)) return 0;
    int left = attributes.x, top = attributes.y;
    SDL_Rect bounds;
    // A fullscreen window goes to its display's corner; if the bounds query fails it keeps its
    // present position.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) &&
        SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0) {
        left = bounds.x;
        top = bounds.y;
    }
    x->MoveResizeWindow(display, handle, left, top, unsigned(w), unsigned(h));
    // Xlib buffers requests; without the flush the resize could wait for later X traffic.
    x->Flush(display);
    return 1;
#else
    (void)window;
    return 0;
#endif
}
