// What the launcher shows the user: message boxes, the open-file dialog for the disc image and
// the small progress window. The flow talks to one `LauncherUi`; the desktop one uses SDL's
// message boxes, zenity's file chooser and an SDL window drawn with FreeType, and tests put in
// a scripted one.
#pragma once

#include <string>

struct SDL_Window;

enum LauncherBox {
    LAUNCHER_BOX_INFORMATION, // OK and Cancel
    LAUNCHER_BOX_WARNING,     // OK
    LAUNCHER_BOX_QUESTION,    // Yes and No
    LAUNCHER_BOX_ERROR,       // OK
};

enum LauncherPick {
    LAUNCHER_PICK_CHOSEN,
    LAUNCHER_PICK_CANCELLED,
    LAUNCHER_PICK_UNAVAILABLE, // no dialog could be shown
};

constexpr const char* LAUNCHER_BOX_TITLE = "Skyreach Prism";

class LauncherUi {
  public:
    virtual ~LauncherUi() = default;
    // 1 for OK or Yes, 0 for Cancel, No or a closed box.
    virtual int show_box(LauncherBox kind, const char* text) = 0;
    // The open-file dialog for a disc image that exists.
    virtual LauncherPick pick_image(const char* title, std::string* path) = 0;
    // One progress window at a time; opening it may show nothing (no display).
    virtual void progress_open(const char* text) = 0;
    virtual void progress_set_text(const char* text) = 0;
    virtual void progress_close() = 0;
    virtual int progress_is_open() = 0;
    // Keeps the windows alive while the launcher waits.
    virtual void pump() = 0;
};

// The user interface in use: the desktop one unless a test set another.
LauncherUi* launcher_ui();
// nullptr puts the desktop one back.
void launcher_set_ui(LauncherUi* ui);
LauncherUi* launcher_desktop_ui();

// 1 when an X11 or Wayland display is there: message boxes and the file dialog need one.
int launcher_desktop_present();
// 1 when a window can be made: a desktop, or an SDL video driver asked for by name.
int launcher_video_available();

// The progress window: borderless, 460 x 90, centred on the primary screen, always on top and
// kept out of the task bar, its text centred; none without a display.
struct LauncherWindow;
constexpr int LAUNCHER_PROGRESS_WIDTH = 460;
constexpr int LAUNCHER_PROGRESS_HEIGHT = 90;
constexpr const char* LAUNCHER_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

LauncherWindow* launcher_progress_window(const char* text);
void launcher_progress_set_text(LauncherWindow* window, const char* text);
void launcher_progress_destroy(LauncherWindow* window);
const std::string& launcher_progress_text(const LauncherWindow* window);
SDL_Window* launcher_progress_sdl_window(LauncherWindow* window);
// Handles pending window events (redraws on exposure).
void launcher_pump_messages();
// Shuts the video side of SDL down when the launcher started it.
void launcher_ui_shutdown();
