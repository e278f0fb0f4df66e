// End to end under a real X server with no window manager: the game starts in its default window
// mode (fullscreen on the desktop), and a screenshot of the screen shows the whole frame, each
// frame pixel where the presenter's 4:3 letterbox puts it, through the SDL presenter and the
// OpenGL one. Without a window manager the X window keeps its first size unless the game asks
// for the size SDL reports.
#include "platform/presenter.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

using Clock = std::chrono::steady_clock;

bool Exited(pid_t pid, int* status) {
    return waitpid(pid, status, WNOHANG) == pid;
}

// Ends a child: SIGTERM, then SIGKILL when it has not gone within the grace.
void Stop(pid_t pid, int grace_ms) {
    if (pid <= 0) return;
    int status = 0;
    if (Exited(pid, &status)) return;
    kill(pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::milliseconds(grace_ms);
    while (Clock::now() < until) {
        if (Exited(pid, &status)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Starts a program with the given environment, standard input from /dev/null and its output to
// `log` (or /dev/null); -1 when it cannot.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& log, int keep_fd = -1) {
    std::vector<char*> args, envp;
    std::vector<std::string> a = argv, e = env;
    for (std::string& s : a)
        args.push_back(s.data());
    args.push_back(nullptr);
    for (std::string& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* out = log.empty() ? "/dev/null" : log.c_str();
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The environment of this process without the named variables.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& name : names)
            drop = drop || entry.rfind(name + "=", 0) == 0;
        if (!drop) env.push_back(entry);
    }
    return env;
}

// An Xvfb of its own, with no window manager, on the display number it picks itself.
class XServer {
  public:
    // Empty when it started, else why not.
    std::string Start() {
        const std::string xvfb = FindOnPath("Xvfb");
        if (xvfb.empty()) return "Xvfb is not installed";
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        const std::string screen =
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        pid_ = Spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                      "-nolisten", "tcp", "-noreset"},
                     EnvironmentWithout({}), "", "", fds[1]);
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            return "Xvfb did not start";
        }
        // Xvfb writes its display number once it takes connections.
        std::string number;
        pollfd p = {fds[0], POLLIN, 0};
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            Stop(pid_, 2000);
            pid_ = -1;
            return "Xvfb did not report a display";
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        return "";
    }
    ~XServer() { Stop(pid_, 5000); }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// A screenshot of the whole screen through xwd, as 0xRRGGBB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t Be32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 |
           uint32_t(uint8_t(d[at + 2])) << 8 | uint32_t(uint8_t(d[at + 3]));
}

// The XWD file's 32-bit true-colour image; empty with the reason in `error` otherwise.
bool ParseXwd(const std::string& d, Screenshot* shot, std::string* error) {
    if (d.size() < 100) return *error = "short header", false;
    const uint32_t header = Be32(d, 0), version = Be32(d, 4), format = Be32(d, 8);
    const uint32_t width = Be32(d, 16), height = Be32(d, 20), byte_order = Be32(d, 28);
    const uint32_t bits = Be32(d, 44), line = Be32(d, 48);
    const uint32_t masks[3] = {Be32(d, 56), Be32(d, 60), Be32(d, 64)};
    const uint32_t colours = Be32(d, 76);
    // xwd may give a 24-bit depth as 24 bits a pixel while it stores 4 bytes each.
    const uint32_t step = width ? line / width : 0;
    if (version != 7 || format != 2 || (bits != 24 && bits != 32) || (step != 3 && step != 4))
        return *error = "not a 24- or 32-bit ZPixmap of version 7", false;
    if (masks[0] != 0xFF0000u || masks[1] != 0xFF00u || masks[2] != 0xFFu)
        return *error = "not an 8-bit RGB visual", false;
    const size_t pixels = size_t(header) + size_t(colours) * 12;
    if (width == 0 || height == 0 || d.size() < pixels + size_t(line) * height)
        return *error = "image data cut short", false;
    shot->width = int(width);
    shot->height = int(height);
    shot->rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = pixels + size_t(y) * line + size_t(x) * step;
            uint32_t v = 0;
            for (uint32_t i = 0; i < step; ++i) {
                const uint32_t byte = uint8_t(d[at + i]);
                v |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
            }
            shot->rgb[size_t(y) * width + x] = v & 0xFFFFFFu;
        }
    return true;
}

bool TakeScreenshot(const std::string& display, const std::string& path, Screenshot* shot,
                    std::string* error) {
    const std::string xwd = FindOnPath("xwd");
    if (xwd.empty()) return *error = "xwd is not installed", false;
    std::vector<std::string> env = EnvironmentWithout({"DISPLAY"});
    env.push_back("DISPLAY=" + display);
    const pid_t pid = Spawn({xwd, "-root", "-silent", "-out", path}, env, "", "");
    if (pid < 0) return *error = "xwd did not start", false;
    int status = 0;
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!Exited(pid, &status)) {
        if (Clock::now() > until) {
            Stop(pid, 100);
            return *error = "xwd hung", false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return *error = "xwd failed", false;
    return ParseXwd(ReadFile(path), shot, error);
}

// How the screenshot differs from the frame as the presenter places it: the frame pixels whose
// window block shows another colour at its middle, and the bars' pixels that are not black.
struct Difference {
    int frame_pixels = 0;
    int bar_pixels = 0;
    int lit_pixels = 0; // the frame's pixels that are not black: a black frame proves nothing
    std::string first;
};

Difference Compare(const Screenshot& shot, const BmpImage& frame) {
    Difference d;
    int x0 = 0, y0 = 0, w = 0, h = 0;
    display_fit_4x3(shot.width, shot.height, &x0, &y0, &w, &h);
    y0 = shot.height - (y0 + h);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int wx = x0 + int((x + 0.5) * w / 320), wy = y0 + int((y + 0.5) * h / 200);
            const uint32_t want = frame.argb_at(x, y) & 0xFFFFFFu, got = shot.at(wx, wy);
            if (want != 0) ++d.lit_pixels;
            if (want == got) continue;
            if (d.frame_pixels++ == 0) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "frame pixel %d,%d (screen %d,%d) is %06X on the screen, %06X in "
                              "the frame",
                              x, y, wx, wy, unsigned(got), unsigned(want));
                d.first = text;
            }
        }
    for (int wy = 0; wy < shot.height; wy += 9)
        for (int wx : {0, x0 / 2, x0 - 1, x0 + w, shot.width - 1})
            if (wx >= 0 && wx < shot.width && (wx < x0 || wx >= x0 + w) && shot.at(wx, wy) != 0)
                ++d.bar_pixels;
    return d;
}

struct PresenterCase {
    const char* name;
    std::vector<std::string> arguments;
};

class WindowEndToEnd : public testing::TestWithParam<PresenterCase> {};

TEST_P(WindowEndToEnd, DefaultWindowShowsTheWholeFrameWithNoWindowManager) {
    XServer x;
    const std::string why = x.Start();
    if (!why.empty()) GTEST_SKIP() << "no X server for this test: " << why;

    TempDir dumps, home, scratch;
    std::vector<std::string> env =
        EnvironmentWithout({"DISPLAY", "SDL_VIDEODRIVER", "SR1_PRISM_WINDOW", "SR1_PRISM_WINDOWED",
                            "SR1_PRISM_AUTOSCRIPT", "SR1_PRISM_DUMP_DIR", "SR1_PRISM_DUMP_MS",
                            "SR1_PRISM_TEST_CLOCK", "XDG_DATA_HOME"});
    // A key ends the opening logo, another the intro (however far the start-up got by then), and
    // the title menu then stays, as X does nothing there. Every present is dumped, so the newest
    // dump is what the window last showed.
    std::string keys;
    for (int i = 0; i < 5; ++i)
        keys += "1000 key x;";
    env.insert(env.end(),
               {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SR1_PRISM_TEST_CLOCK=1",
                "SR1_PRISM_AUTOSCRIPT=" + keys, "SR1_PRISM_DUMP_DIR=" + dumps.path(),
                "SR1_PRISM_DUMP_MS=1", "XDG_DATA_HOME=" + home.path()});
    std::vector<std::string> argv = {BuiltProgram("sr1-prism")};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const std::string log = scratch.path() + "/game.log";
    const pid_t game = Spawn(argv, env, ProgramSampleGamedat(), log);
    ASSERT_GT(game, 0) << "sr1-prism did not start";

    // Until the newest frame dump stays the same across a screenshot and the screen shows it.
    Difference last;
    bool shown = false, exited = false;
    std::string error;
    const auto until = Clock::now() + std::chrono::seconds(90);
    while (!shown && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        if (Exited(game, &status)) {
            exited = true;
            break;
        }
        // The composed output dumps are large and read by no check here.
        for (const std::string& out : ListFrameDumps(dumps.path(), "out-"))
            std::filesystem::remove(out);
        const std::vector<std::string> before = ListFrameDumps(dumps.path());
        if (before.empty()) continue;
        Screenshot shot;
        ASSERT_TRUE(TakeScreenshot(x.display(), scratch.path() + "/screen.xwd", &shot, &error))
            << error;
        ASSERT_EQ(shot.width, kScreenWidth);
        ASSERT_EQ(shot.height, kScreenHeight);
        const std::vector<std::string> after = ListFrameDumps(dumps.path());
        if (after.back() != before.back()) continue; // the picture moved meanwhile
        BmpImage frame;
        ASSERT_TRUE(ReadBmpFile(before.back(), &frame, &error)) << before.back() << ": " << error;
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.height, 200);
        last = Compare(shot, frame);
        shown = last.frame_pixels == 0 && last.bar_pixels == 0 && last.lit_pixels >= 6400;
    }
    Stop(game, 10000);
    const std::string output = ReadFile(log);
    EXPECT_FALSE(exited) << "the game ended early:\n" << output;
    EXPECT_TRUE(shown) << last.frame_pixels << " frame pixels and " << last.bar_pixels
                       << " bar pixels differ (" << last.lit_pixels
                       << " frame pixels not black); the first: " << last.first << "\n"
                       << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Presenters, WindowEndToEnd,
                         testing::Values(PresenterCase{"Sdl", {}},
                                         PresenterCase{"OpenGl", {"--enhanced"}}),
                         [](const testing::TestParamInfo<PresenterCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
