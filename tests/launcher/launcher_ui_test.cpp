// The desktop user interface: the progress window drawn through SDL's offscreen driver, and
// what happens with no display at all.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "launcher/launcher_ui.h"

namespace {

// Dark pixels of the window: where the text was drawn.
struct Ink {
    // The limits start inside out, so the first dark pixel sets all four, and a blank window keeps
    // `left` above `right`.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int pixels = 0;
    std::vector<int> rows; // dark pixels per row
};

Ink InkOf(LauncherWindow* window) {
    Ink ink;
    SDL_Surface* surface = SDL_GetWindowSurface(launcher_progress_sdl_window(window));
    EXPECT_NE(surface, nullptr);
    // ASSERT needs a function that returns void, so a missing surface is recorded as a failure and
    // yields an Ink with no pixels and no rows.
    if (!surface) return ink;
    ink.rows.assign(size_t(surface->h), 0);
    SDL_LockSurface(surface);
    // The outer two pixels on each side are left out, so a frame drawn there isn't counted as
    // text.
    for (int y = 2; y < surface->h - 2; ++y)
        for (int x = 2; x < surface->w - 2; ++x) {
            // Rows are stepped by `pitch`, which can exceed the width in bytes. The x * 4 needs a
            // surface of 32 bits a pixel.
            uint32_t pixel = *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                          y * surface->pitch + x * 4);
            uint8_t r, g, b;
            SDL_GetRGB(pixel, surface->format, &r, &g, &b);
            // Dark means an average below 110: a sum of 329 counts, 330 doesn't.
            if (r + g + b < 3 * 110) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.pixels;
                ++ink.rows[size_t(y)];
            }
        }
    SDL_UnlockSurface(surface);
    return ink;
}

// Bands of rows holding ink: one per line of text.
int LinesOf(const Ink& ink) {
    int bands = 0;
    // A band starts at an inked row whose upper neighbour is blank, so rows 0, 5, 7, 0, 3 make two
    // bands. A line of text counts once only if its letters together leave no blank row between
    // them.
    for (size_t y = 0; y < ink.rows.size(); ++y)
        if (ink.rows[y] && (y == 0 || !ink.rows[y - 1])) ++bands;
    return bands;
}

TEST(ProgressWindow, IsASmallBorderlessWindowWithItsTextCentred) {
    if (!std::getenv("SDL_VIDEODRIVER")) GTEST_SKIP() << "runs on SDL's offscreen driver";
    LauncherWindow* window =
        launcher_progress_window("Installing Skyreach from your disc image...");
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Window* sdl = launcher_progress_sdl_window(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, LAUNCHER_PROGRESS_WIDTH);
    EXPECT_EQ(h, LAUNCHER_PROGRESS_HEIGHT);
    uint32_t flags = SDL_GetWindowFlags(sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_TRUE(flags & SDL_WINDOW_SKIP_TASKBAR);

    Ink one = InkOf(window);
    ASSERT_GT(one.pixels, 100);
    EXPECT_EQ(LinesOf(one), 1);
    EXPECT_NEAR((one.left + one.right) / 2.0, w / 2.0, 3);
    // The tolerance is wider than sideways, since the ink's middle shifts with the letters that
    // rise above or hang below the line.
    EXPECT_NEAR((one.top + one.bottom) / 2.0, h / 2.0, 5);

    // The line feed alone must make the second line, as both halves are short.
    launcher_progress_set_text(window, "Getting the 3D ships...\n3 of 10");
    EXPECT_EQ(launcher_progress_text(window), "Getting the 3D ships...\n3 of 10");
    Ink two = InkOf(window);
    EXPECT_EQ(LinesOf(two), 2);
    EXPECT_NEAR((two.top + two.bottom) / 2.0, h / 2.0, 5);

    // Too wide for one line: broken between words, kept inside the window.
    launcher_progress_set_text(window, std::string(10, ' ')
                                           .append("word ")
                                           .append([] {
                                               // With the first "word " this makes 41 words, 205
                                               // characters behind the ten leading spaces.
                                               std::string s;
                                               for (int i = 0; i < 40; ++i)
                                                   s += "word ";
                                               return s;
                                           }())
                                           .c_str());
    Ink wrapped = InkOf(window);
    EXPECT_GE(LinesOf(wrapped), 2);
    // The wrapped text must stay at least 8 pixels from either side.
    EXPECT_GE(wrapped.left, 8);
    EXPECT_LE(wrapped.right, w - 8);

    launcher_progress_set_text(window, "");
    // Blank text must leave no dark pixel, which shows that the earlier counts came from the text
    // and not from the background.
    EXPECT_EQ(InkOf(window).pixels, 0);
    launcher_progress_destroy(window);
    launcher_ui_shutdown();
}

TEST(DesktopUi, WithoutADisplayBoxesGoToStandardErrorAndCountAsNo) {
    launcher_ui_shutdown();
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    // Only variables that were set are saved, so the others stay unset after the test. The values
    // are copied because the pointer from getenv may not outlive unsetenv.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names) {
        if (const char* v = std::getenv(n)) saved.push_back({n, v});
        unsetenv(n);
    }
    LauncherUi* ui = launcher_desktop_ui();
    testing::internal::CaptureStderr();
    // The checks are EXPECT and not ASSERT, so a failure still reaches the loop at the end that
    // restores the environment.
    EXPECT_EQ(ui->show_box(LAUNCHER_BOX_INFORMATION, "choose an image"), 0);
    EXPECT_EQ(ui->show_box(LAUNCHER_BOX_QUESTION, "build the ships?"), 0);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Skyreach Prism: choose an image"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Skyreach Prism: build the ships? [no display: taken as No]"),
              std::string::npos);
    // Starts with some text so that the check below proves that pick_image clears the path when no
    // picker is available.
    std::string path = "unchanged";
    EXPECT_EQ(ui->pick_image("title", &path), LAUNCHER_PICK_UNAVAILABLE);
    EXPECT_EQ(path, "");
    // The progress window is skipped quietly.
    ui->progress_open("Installing...");
    // Opening must leave the window closed here, and the two calls that follow must cope with
    // that.
    EXPECT_EQ(ui->progress_is_open(), 0);
    ui->progress_set_text("still nothing");
    ui->progress_close();
    EXPECT_EQ(launcher_progress_window("x"), nullptr);
    for (const auto& [n, v] : saved)
        setenv(n.c_str(), v.c_str(), 1);
}

} // namespace
