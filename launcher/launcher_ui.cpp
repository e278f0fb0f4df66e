/*
 * Shows message boxes, a file chooser and a small progress window, and holds the pointer to the
 * user interface in use. The desktop interface forwards its progress calls to the free functions,
 * which start SDL video on first need, draw text into a canvas in memory and copy that to the
 * window. File-wide state is the video flag, the window that exposure events repaint and the
 * current interface. The pump has to be called regularly while the launcher waits, or an uncovered
 * window isn't redrawn.
 */
#include "launcher/launcher_ui.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "launcher/launcher_process.h"
#include "platform/utf8.h"

namespace {

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// True while this code holds SDL's video subsystem; pumping and shutdown do nothing to SDL without
// it.
bool video_started = false;

// Later calls return at once. A failed start leaves the flag false, so the next call tries again.
bool start_video() {
    if (video_started) return true;
    if (!launcher_video_available()) return false;
    // Hints are read when video starts, so they come before SDL_InitSubSystem. SDL would otherwise
    // keep the screen saver from running.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A window this small needs no GPU context: draw it in plain memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    video_started = true;
    return true;
}

} // namespace

int launcher_desktop_present() {
    return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY");
}

int launcher_video_available() {
    return launcher_desktop_present() || env_set("SDL_VIDEODRIVER");
}

// ---------------------------------------------------------------------------------------------
// Progress window

struct LauncherWindow {
    // Each pointer may be null in a partly built window; launcher_progress_destroy copes with
    // that.
    SDL_Window* window = nullptr;
    SDL_Surface* canvas = nullptr;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string text;
};

namespace {

constexpr int kFontPixels = 15;
constexpr int kMarginPixels = 12;
constexpr uint32_t kBackground = 0xFFF0F0F0;
constexpr uint32_t kBorder = 0xFF7A7A7A;
constexpr uint32_t kInk = 0xFF000000;

// FreeType gives advances in 1/64 pixel: 576 >> 6 is 9 pixels. A character that can't be loaded
// counts as 0 wide, matching paint, which skips it without moving the pen.
int advance_of(FT_Face face, uint32_t code) {
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return 0;
    return int(face->glyph->advance.x >> 6);
}

// Sums the same whole-pixel advances that paint moves its pen by, so centring fits what is drawn.
// utf8_next moves `i` on.
int width_of(FT_Face face, const std::string& line) {
    int width = 0;
    for (size_t i = 0; i < line.size();)
        width += advance_of(face, utf8_next(line, &i));
    return width;
}

// Breaks the text at its line breaks, then between words where a line is too wide.
std::vector<std::string> layout_lines(FT_Face face, const std::string& text, int max_width) {
    // Greedy: a word joins the line while the result fits. A single word wider than `max_width`
    // stays whole on its own line. Empty text gives one empty line, and so does an empty
    // paragraph, which keeps blank lines in the text.
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
        std::string line;
        size_t word_start = 0;
        // `<=` lets an empty paragraph, or the empty word after a final space, take its turn;
        // substr accepts a start equal to the size.
        while (word_start <= paragraph.size()) {
            size_t space = paragraph.find(' ', word_start);
            std::string word = paragraph.substr(
                word_start, space == std::string::npos ? space : space - word_start);
            std::string tried = line.empty() ? word : line + " " + word;
            // An empty line takes any word, whatever its width; otherwise a too wide word would
            // first push an empty line.
            if (!line.empty() && width_of(face, tried) > max_width) {
                lines.push_back(line);
                line = word;
            } else {
                line = tried;
            }
            if (space == std::string::npos) break;
            word_start = space + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Mixes ink into one pixel by glyph coverage, 0 to 255. The bounds leave out the outermost pixels,
// so glyphs that stick out neither overwrite the border nor write outside the canvas.
void blend(SDL_Surface* canvas, int x, int y, uint8_t coverage) {
    if (x < 1 || y < 1 || x >= canvas->w - 1 || y >= canvas->h - 1 || coverage == 0) return;
    uint32_t* pixel =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(canvas->pixels) + y * canvas->pitch) + x;
    uint32_t out = 0xFF000000;
    // One colour channel per turn, with 127 added to round to nearest. Background 240 under black
    // ink at coverage 128 gives (240 * 127 + 127) / 255 = 120.
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t back = (*pixel >> shift) & 0xFF, ink = (kInk >> shift) & 0xFF;
        out |= ((back * (255 - coverage) + ink * coverage + 127) / 255) << shift;
    }
    *pixel = out;
}

// Redraws the whole window from its stored text, so it serves a new text and an exposure alike.
void paint(LauncherWindow* w) {
    SDL_Surface* canvas = w->canvas;
    // The border is what remains of this fill after the inside is painted one pixel smaller on
    // each side.
    SDL_FillRect(canvas, nullptr, kBorder);
    SDL_Rect inside{1, 1, canvas->w - 2, canvas->h - 2};
    SDL_FillRect(canvas, &inside, kBackground);
    if (w->face) {
        FT_Face face = w->face;
        std::vector<std::string> lines = layout_lines(face, w->text, canvas->w - 2 * kMarginPixels);
        int line_height = int(face->size->metrics.height >> 6);
        int ascender = int(face->size->metrics.ascender >> 6);
        // Centres the block of lines: two lines of 18 pixels in a height of 90 start at (90 - 36)
        // / 2 = 27. With too many lines this goes negative and blend cuts off the excess.
        int top = (canvas->h - line_height * int(lines.size())) / 2;
        for (size_t n = 0; n < lines.size(); ++n) {
            int pen_x = (canvas->w - width_of(face, lines[n])) / 2;
            // FreeType places glyphs from the baseline, which lies one ascender below the top of
            // the line.
            int baseline = top + int(n) * line_height + ascender;
            for (size_t i = 0; i < lines[n].size();) {
                // `i` has already moved on, so skipping a character that fails to load can't loop
                // forever.
                if (FT_Load_Char(face, utf8_next(lines[n], &i), FT_LOAD_RENDER) != 0) continue;
                FT_GlyphSlot g = face->glyph;
                for (unsigned row = 0; row < g->bitmap.rows; ++row)
                    for (unsigned col = 0; col < g->bitmap.width; ++col)
                        blend(canvas, pen_x + g->bitmap_left + int(col),
                              baseline - g->bitmap_top + int(row),
                              g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col]);
                pen_x += int(g->advance.x >> 6);
            }
        }
    }
    // Fetched anew for each paint, since SDL may replace a window's surface. The blit converts
    // from the canvas format to the window's.
    SDL_Surface* target = SDL_GetWindowSurface(w->window);
    if (target) {
        SDL_BlitSurface(canvas, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(w->window);
    }
}

// The window that exposure events repaint and that shutdown destroys; not an extra owner, so
// destroying the window has to clear it.
LauncherWindow* open_window = nullptr;

} // namespace

// Returns null when video can't start or the window or canvas can't be made. The caller passes the
// result to launcher_progress_destroy when done.
LauncherWindow* launcher_progress_window(const char* text) {
    if (!start_video()) return nullptr;
    LauncherWindow* w = new LauncherWindow;
    w->text = text;
    w->window = SDL_CreateWindow(
        LAUNCHER_BOX_TITLE, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
        LAUNCHER_PROGRESS_WIDTH, LAUNCHER_PROGRESS_HEIGHT,
        SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR |
            SDL_WINDOW_UTILITY | SDL_WINDOW_SHOWN);
    // blend reads pixels as 32-bit ARGB, so this format and its masks belong together.
    w->canvas = SDL_CreateRGBSurfaceWithFormat(0, LAUNCHER_PROGRESS_WIDTH, LAUNCHER_PROGRESS_HEIGHT,
                                               32, SDL_PIXELFORMAT_ARGB8888);
    if (!w->window || !w->canvas) {
        launcher_progress_destroy(w);
        return nullptr;
    }
    // Without the font the window still shows, only without its text.
    if (FT_Init_FreeType(&w->library) == 0 &&
        FT_New_Face(w->library, LAUNCHER_FONT_PATH, 0, &w->face) == 0) {
        // Width 0 means the same as the height.
        FT_Set_Pixel_Sizes(w->face, 0, kFontPixels);
    } else {
        w->face = nullptr;
    }
    // Set before pumping, so that a first exposure event already finds the window to repaint.
    open_window = w;
    paint(w);
    launcher_pump_messages();
    return w;
}

void launcher_progress_set_text(LauncherWindow* window, const char* text) {
    if (!window) return;
    window->text = text;
    paint(window);
}

void launcher_progress_destroy(LauncherWindow* window) {
    if (!window) return;
    // Cleared first, so that neither the pump nor shutdown reaches a deleted window.
    if (open_window == window) open_window = nullptr;
    // The face goes before its library, because FT_Done_FreeType also frees the faces still open
    // in it.
    if (window->face) FT_Done_Face(window->face);
    if (window->library) FT_Done_FreeType(window->library);
    if (window->canvas) SDL_FreeSurface(window->canvas);
    if (window->window) SDL_DestroyWindow(window->window);
    delete window;
}

// Needs a window, where the calls around it accept null. The reference is good until the window is
// destroyed.
const std::string& launcher_progress_text(const LauncherWindow* window) {
    return window->text;
}

SDL_Window* launcher_progress_sdl_window(LauncherWindow* window) {
    return window ? window->window : nullptr;
}

// Empties SDL's whole event queue: events other than exposures are dropped, so other code polling
// for events won't see them.
void launcher_pump_messages() {
    if (!video_started) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED &&
            open_window)
            paint(open_window);
    }
}

void launcher_ui_shutdown() {
    // The window goes while SDL video is still up.
    if (open_window) launcher_progress_destroy(open_window);
    if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Lets a later progress window start video again.
    video_started = false;
}

// ---------------------------------------------------------------------------------------------
// The desktop user interface

namespace {

class DesktopUi : public LauncherUi {
  public:
    // Buttons carry the number to return: 1 for OK and Yes, 0 for Cancel and No. A box closed
    // without a button leaves -1, which also comes out as 0.
    int show_box(LauncherBox kind, const char* text) override {
        static const SDL_MessageBoxButtonData ok[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1,
             "OK"}};
        static const SDL_MessageBoxButtonData ok_cancel[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "OK"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"}};
        static const SDL_MessageBoxButtonData yes_no[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"}};
        SDL_MessageBoxData box{};
        box.title = LAUNCHER_BOX_TITLE;
        box.message = text;
        switch (kind) {
        case LAUNCHER_BOX_INFORMATION:
            box.flags = SDL_MESSAGEBOX_INFORMATION;
            box.buttons = ok_cancel;
            box.numbuttons = 2;
            break;
        case LAUNCHER_BOX_WARNING:
            box.flags = SDL_MESSAGEBOX_WARNING;
            box.buttons = ok;
            box.numbuttons = 1;
            break;
        case LAUNCHER_BOX_QUESTION:
            // SDL has no question icon, so this kind borrows the information one.
            box.flags = SDL_MESSAGEBOX_INFORMATION;
            box.buttons = yes_no;
            box.numbuttons = 2;
            break;
        case LAUNCHER_BOX_ERROR:
            box.flags = SDL_MESSAGEBOX_ERROR;
            box.buttons = ok;
            box.numbuttons = 1;
            break;
        }
        box.flags |= SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        int button = -1;
        // Asks for a real desktop, not merely an SDL driver named in the environment. If SDL fails
        // to show the box, the text also goes to standard error below.
        if (launcher_desktop_present() && SDL_ShowMessageBox(&box, &button) == 0)
            return button == 1;
        // No display to ask on: the text goes to standard error and counts as Cancel or No.
        const char* answer = kind == LAUNCHER_BOX_INFORMATION ? " [no display: taken as Cancel]"
                             : kind == LAUNCHER_BOX_QUESTION  ? " [no display: taken as No]"
                                                              : "";
        std::fprintf(stderr, "%s: %s%s\n", LAUNCHER_BOX_TITLE, text, answer);
        return 0;
    }

    // `path` stays empty unless the result is LAUNCHER_PICK_CHOSEN.
    LauncherPick pick_image(const char* title, std::string* path) override {
        path->clear();
        if (!launcher_desktop_present()) return LAUNCHER_PICK_UNAVAILABLE;
        // Linux globs are case-sensitive: the one filter takes both spellings.
        std::vector<std::string> argv = {"zenity", "--file-selection",
                                         std::string("--title=") + title,
                                         "--file-filter=Disc images (*.iso) | *.iso *.ISO"};
        std::string output;
        int status = -1;
        if (!launcher_run_collect(argv, &output, &status)) return LAUNCHER_PICK_UNAVAILABLE;
        // zenity exits with 1 when the user cancels. Other non-zero codes, including 128 + signal,
        // mean that the dialog itself didn't work.
        if (status == 1) return LAUNCHER_PICK_CANCELLED;
        if (status != 0) return LAUNCHER_PICK_UNAVAILABLE;
        // Removes just the newline zenity adds; a name that itself ends in one keeps it.
        if (!output.empty() && output.back() == '\n') output.pop_back();
        struct stat st;
        // A name that doesn't exist, or a directory, is treated as no choice.
        if (output.empty() || stat(output.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            return LAUNCHER_PICK_CANCELLED;
        *path = output;
        return LAUNCHER_PICK_CHOSEN;
    }

    void progress_open(const char* text) override {
        // Closing first keeps to one window and frees the one before.
        progress_close();
        window_ = launcher_progress_window(text);
    }
    void progress_set_text(const char* text) override { launcher_progress_set_text(window_, text); }
    void progress_close() override {
        launcher_progress_destroy(window_);
        window_ = nullptr;
    }
    int progress_is_open() override { return window_ != nullptr; }
    void pump() override { launcher_pump_messages(); }

  private:
    // Null while closed, and also when opening could show nothing; the calls that use it accept
    // null.
    LauncherWindow* window_ = nullptr;
};

DesktopUi desktop_ui;
LauncherUi* current_ui = &desktop_ui;

} // namespace

LauncherUi* launcher_ui() {
    return current_ui;
}
// The interface isn't owned: whoever sets it keeps it alive until another is set.
void launcher_set_ui(LauncherUi* ui) {
    current_ui = ui ? ui : &desktop_ui;
}
LauncherUi* launcher_desktop_ui() {
    return &desktop_ui;
}
