// The sample HD pack's movies: the launch seen down the tube from the cockpit, the fighter
// leaving the carrier, and the landing on the deck, each drawn here frame by frame and encoded
// by Debian's ffmpeg (libx264) through a pipe, with their cue and field-of-view files and the
// deck officer's radio call the launch's voice cue plays.
#include "tools/writers/sample_hd.h"

#include "tools/writers/sound_writer.h"
#include "tools/writers/writer_io.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

const SampleHdMovie kSampleHdMovies[] = {
    // Shown through the cockpit window while the flight steps behind it.
    {"launch", 1280, 720, 36, 12, 200},
    // 200 rows are coded as 208: the decoder crops them back.
    {"launch-exit-vuzeda", 320, 200, 24, 12, 150},
    {"landing-vuzeda-clean", 400, 240, 36, 12, 100},
    // The rooms' looping backgrounds, behind the game's key colour (tools/writers/sample_hd_rooms).
    {"room-bar", 640, 374, 24, 12, 230},
    {"room-barracks", 640, 374, 24, 12, 60},
};
const int kSampleHdMovieCount = int(sizeof kSampleHdMovies / sizeof kSampleHdMovies[0]);

namespace {

// The cue and field-of-view files, by the name the game asks for.
struct TextFile {
    const char* name;
    const char* text;
};
const TextFile kTextFiles[] = {
    {"launch.txt", "# The launch tube, seen from the cockpit.\nfov 75\n"},
    {"launch-exit-vuzeda.txt", "# The Vuzeda leaves the tube.\n"
                               "sfx 100 12\n"
                               "voice 250 launch-control\n"
                               "text 500 Vuzeda away. Good hunting, pilot.\n"
                               "hold 2500\n"},
    {"landing-damage0.txt", "# A clean landing on the deck.\n"
                            "sfx 300 18\n"
                            "text 800 Welcome home, pilot. Clean landing.\n"
                            "sfx 2200 19\n"},
    {"landing-damage1.txt", "# Home with a few scratches.\n"
                            "sfx 300 18\n"
                            "text 800 Back aboard. The deck crew will patch you up.\n"
                            "sfx 2200 19\n"},
};

// The centre light's colour for frame i: blue the ones, green the tens, far enough apart to
// survive the encode.
int MarkerBlue(int i) {
    return (i % 10) * 25;
}
int MarkerGreen(int i) {
    return (i / 10) * 60;
}

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels; // 0xAARRGGBB: BGRA bytes in memory order
    // Drawing outside the clip rectangle leaves the pixels alone.
    int clip_left = 0, clip_top = 0, clip_right, clip_bottom;
    Canvas(int w, int h)
        : width(w), height(h), pixels(size_t(w) * h, 0), clip_right(w - 1), clip_bottom(h - 1) {}
    static uint32_t Colour(int r, int g, int b) {
        return 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 |
               uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
    }
    void Put(int x, int y, int r, int g, int b) {
        if (x < clip_left || y < clip_top || x > clip_right || y > clip_bottom) return;
        pixels[size_t(y) * width + x] = Colour(r, g, b);
    }
    void Fill(int x0, int y0, int x1, int y1, int r, int g, int b) {
        x0 = std::max(x0, clip_left), y0 = std::max(y0, clip_top);
        x1 = std::min(x1, clip_right), y1 = std::min(y1, clip_bottom);
        if (x0 > x1) return;
        const uint32_t colour = Colour(r, g, b);
        for (int y = y0; y <= y1; ++y)
            std::fill_n(&pixels[size_t(y) * width + x0], x1 - x0 + 1, colour);
    }
    void Line(int x0, int y0, int x1, int y1, int r, int g, int b) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const double f = steps ? double(i) / steps : 0;
            Put(int(std::lround(x0 + (x1 - x0) * f)), int(std::lround(y0 + (y1 - y0) * f)), r, g,
                b);
        }
    }
    void Box(int x0, int y0, int x1, int y1, int thickness, int r, int g, int b) {
        for (int k = 0; k < thickness; ++k) {
            Line(x0 + k, y0 + k, x1 - k, y0 + k, r, g, b);
            Line(x0 + k, y1 - k, x1 - k, y1 - k, r, g, b);
            Line(x0 + k, y0 + k, x0 + k, y1 - k, r, g, b);
            Line(x1 - k, y0 + k, x1 - k, y1 - k, r, g, b);
        }
    }
    void Disc(double cx, double cy, double radius, int r, int g, int b) {
        for (int y = int(cy - radius); y <= int(cy + radius); ++y)
            for (int x = int(cx - radius); x <= int(cx + radius); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    Put(x, y, r, g, b);
    }
};

// Stars rushing out from the centre: `speed` is how far they travel per frame.
void DrawStars(Canvas& c, int frame, double speed, int count) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65536.0;
    };
    const double cx = c.width / 2.0, cy = c.height / 2.0, reach = std::hypot(cx, cy);
    for (int i = 0; i < count; ++i) {
        const double angle = next() * 2 * std::numbers::pi, start = next(), shade = next();
        const double d = std::fmod(start * reach + frame * speed * (0.3 + start), reach);
        const int x = int(cx + std::cos(angle) * d), y = int(cy + std::sin(angle) * d);
        const int v = int(120 + 135 * shade * (d / reach + 0.3));
        c.Put(x, y, v, v, v + 20);
        if (speed > 2 && d > reach / 3)
            c.Line(x, y, int(cx + std::cos(angle) * (d - speed)),
                   int(cy + std::sin(angle) * (d - speed)), v / 2, v / 2, v / 2 + 20);
    }
}

// The launch tube: lit ribs rushing past, the mouth of the tube growing until it opens on
// the stars.
void DrawLaunch(Canvas& c, int frame, int frames) {
    const double f = double(frame) / frames;
    c.Fill(0, 0, c.width - 1, c.height - 1, 18, 22, 30);
    const double cx = c.width / 2.0, cy = c.height / 2.0;
    // The mouth: black space with stars, growing as the fighter nears it.
    const double mouth = c.height * (0.08 + 0.9 * f * f);
    c.clip_left = std::max(0, int(cx - mouth * 1.6)),
    c.clip_right = std::min(c.width - 1, int(cx + mouth * 1.6));
    c.clip_top = std::max(0, int(cy - mouth)),
    c.clip_bottom = std::min(c.height - 1, int(cy + mouth));
    c.Fill(0, 0, c.width - 1, c.height - 1, 0, 0, 0);
    DrawStars(c, frame, 1.5, 400);
    c.clip_left = 0, c.clip_top = 0, c.clip_right = c.width - 1, c.clip_bottom = c.height - 1;
    // The ribs, nearer ones larger and brighter; they move towards the viewer.
    for (int k = 0; k < 12; ++k) {
        const double z = std::fmod(k * 1.0 + 12 - frame * 0.45, 12.0) + 0.6;
        const double half_h = c.height * 0.5 / z * 1.6, half_w = half_h * 1.6;
        if (half_h < mouth) continue;
        const int light = int(std::clamp(255 - z * 16, 70.0, 255.0));
        c.Box(int(cx - half_w), int(cy - half_h), int(cx + half_w), int(cy + half_h),
              std::max(1, int(6 / z)), light / 2, light / 2 + 10, light);
        // Guide lights along the floor of each rib.
        for (int j = -2; j <= 2; ++j)
            c.Disc(cx + j * half_w / 3, cy + half_h - 4 / z, std::max(1.0, 5 / z), light, light,
                   light / 3);
    }
}

// The fighter leaves the carrier: the hull falling away below, the stars streaming past.
void DrawLaunchExit(Canvas& c, int frame, int frames) {
    const double f = double(frame) / frames;
    c.Fill(0, 0, c.width - 1, c.height - 1, 2, 2, 10);
    DrawStars(c, frame, 3.0, 160);
    // The carrier's hull: a grey slab sliding down and away, its deck lights blinking.
    const int top = int(c.height * (0.62 + 0.5 * f)), left = int(-c.width * 0.2 - 60 * f);
    for (int y = top; y < c.height; ++y)
        c.Line(left, y, int(c.width * (0.9 - 0.4 * f)) - (y - top), y, 70, 74, 82);
    for (int k = 0; k < 6; ++k)
        if ((frame + k) % 4 < 2)
            c.Disc(left + 30 + k * 40 * (1 - f * 0.5), top + 6, 2, 255, 90, 40);
    // The engine's glow at the bottom of the view.
    c.Disc(c.width / 2.0, c.height - 6, 10 + 3 * std::sin(frame * 1.3), 120, 160, 255);
}

// The deck comes up to meet the fighter; the landing lights pulse and the fighter stops.
void DrawLanding(Canvas& c, int frame, int frames) {
    const double f = std::min(1.0, double(frame) / (frames * 0.75));
    c.Fill(0, 0, c.width - 1, c.height - 1, 6, 8, 14);
    const int horizon = int(c.height * (0.55 - 0.2 * f));
    c.Fill(0, 0, c.width - 1, horizon / 2, 30, 34, 44); // the bay's ceiling
    for (int y = horizon; y < c.height; ++y) {
        const int shade = 40 + (y - horizon) * 80 / std::max(1, c.height - horizon);
        c.Line(0, y, c.width - 1, y, shade, shade, shade + 8);
    }
    const double cx = c.width / 2.0;
    // The deck's guide lines meet at the bay's back wall.
    for (int k = -4; k <= 4; ++k)
        c.Line(int(cx + k * 8), horizon, int(cx + k * c.width / 6.0), c.height - 1, 220, 200, 60);
    // Lights along the deck, rolling towards the viewer until the fighter stops.
    for (int k = 0; k < 8; ++k) {
        const double z = std::fmod(k + 8 - f * 6, 8.0) + 1;
        const double y = horizon + (c.height - horizon) / z * 0.9;
        const bool lit = (frame / 3 + k) % 2 == 0;
        for (int side : {-1, 1})
            c.Disc(cx + side * c.width * 0.45 / z, y, std::max(1.0, 5 / z), lit ? 255 : 80,
                   lit ? 60 : 30, 30);
    }
}

void DrawFrame(const SampleHdMovie& movie, Canvas& c, int frame) {
    const std::string name = movie.name;
    if (name == "launch")
        DrawLaunch(c, frame, movie.frames);
    else if (name == "launch-exit-vuzeda")
        DrawLaunchExit(c, frame, movie.frames);
    else if (name.rfind("room-", 0) == 0)
        sample_hd_draw_room(name.c_str(), c.width, c.height, frame, movie.frames, c.pixels.data());
    else
        DrawLanding(c, frame, movie.frames);
    // The light at the centre, ringed so that it reads as a beacon.
    const int half = std::max(6, c.width / 32);
    const int x0 = c.width / 2 - half, y0 = c.height / 2 - half;
    c.Fill(x0 - 2, y0 - 2, x0 + 2 * half + 1, y0 + 2 * half + 1, 240, 240, 240);
    c.Fill(x0, y0, x0 + 2 * half - 1, y0 + 2 * half - 1, movie.marker_red, MarkerGreen(frame),
           MarkerBlue(frame));
}

// Runs `argv` (the first found on PATH) with the frames written into its standard input and its
// standard error kept in `log_path`. Returns the exit status, -1 when it did not start.
int RunFed(const std::vector<std::string>& argv, const std::string& log_path,
           const SampleHdMovie& movie, std::string* failure) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *failure = std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        *failure = std::strerror(rc);
        return -1;
    }
    // A program that ends early must not end this one with SIGPIPE.
    void (*old_handler)(int) = std::signal(SIGPIPE, SIG_IGN);
    Canvas canvas(movie.width, movie.height);
    bool fed = true;
    for (int i = 0; i < movie.frames && fed; ++i) {
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0);
        DrawFrame(movie, canvas, i);
        // The pixels go as they lie in memory: ffmpeg is told which order that is.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(canvas.pixels.data());
        const size_t size = canvas.pixels.size() * 4;
        size_t at = 0;
        while (at < size) {
            const ssize_t n = write(fds[1], bytes + at, size - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fed = false;
                break;
            }
            at += size_t(n);
        }
    }
    close(fds[1]);
    std::signal(SIGPIPE, old_handler);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The deck officer's radio call: a buzzing voice through formants, syllable by syllable, with
// the radio's band limit and a squelch click at each end.
Bytes FilmVoiceWav() {
    constexpr uint32_t kRate = 22050;
    constexpr double kSeconds = 1.6;
    const int frames = int(kRate * kSeconds);
    struct Syllable {
        double start, length, f1, f2;
    };
    const Syllable syllables[] = {
        {0.10, 0.18, 700, 1200}, {0.30, 0.14, 400, 2000}, {0.46, 0.22, 600, 1000},
        {0.74, 0.16, 300, 2300}, {0.92, 0.24, 750, 1300}, {1.20, 0.20, 500, 1700},
    };
    std::vector<int16_t> samples(size_t(frames), 0);
    uint32_t noise = 99;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        double v = 0;
        for (const Syllable& s : syllables) {
            const double u = (t - s.start) / s.length;
            if (u < 0 || u > 1) continue;
            const double envelope = std::sin(u * std::numbers::pi);
            const double f0 = 125 + 20 * std::sin(t * 9) - 25 * u;
            for (int h = 1; h < 24; ++h) {
                const double fh = f0 * h;
                const double w = std::exp(-std::pow((fh - s.f1) / 180, 2)) +
                                 0.6 * std::exp(-std::pow((fh - s.f2) / 260, 2));
                v += envelope * w * std::sin(2 * std::numbers::pi * fh * t) / h * 3;
            }
        }
        noise = noise * 1664525u + 1013904223u;
        v += (double((noise >> 9) & 0x3FF) / 1024.0 - 0.5) * 0.04; // the radio's hiss
        if ((t > 0.02 && t < 0.03) || (t > kSeconds - 0.08 && t < kSeconds - 0.07)) v += 0.5;
        samples[size_t(i)] = int16_t(std::clamp(v * 9000, -30000.0, 30000.0));
    }
    return wav_file(kRate, 16, 1, pcm16_le(samples));
}

} // namespace

const SampleHdMovie* sample_hd_movie(const char* name) {
    for (const SampleHdMovie& movie : kSampleHdMovies)
        if (name && std::strcmp(movie.name, name) == 0) return &movie;
    return nullptr;
}

int sample_hd_marker_frame(const uint8_t* bgra, const SampleHdMovie& movie) {
    constexpr int kSlack = 14;
    if (std::abs(bgra[2] - movie.marker_red) > kSlack) return -1;
    const int ones = (bgra[0] + 12) / 25, tens = (bgra[1] + 30) / 60;
    if (std::abs(bgra[0] - MarkerBlue(ones)) > kSlack ||
        std::abs(bgra[1] - MarkerGreen(tens * 10)) > kSlack)
        return -1;
    const int frame = tens * 10 + ones;
    return frame < movie.frames ? frame : -1;
}

bool sample_hd_encode_movie(const SampleHdMovie& movie, const std::string& path,
                            std::string* error) {
    const std::string log = path + ".log";
    const std::vector<std::string> argv = {
        "ffmpeg",    "-v",
        "error",     "-y",
        "-f",        "rawvideo",
        "-pix_fmt",  std::endian::native == std::endian::little ? "bgra" : "argb",
        "-s",        std::to_string(movie.width) + "x" + std::to_string(movie.height),
        "-r",        std::to_string(movie.fps),
        "-i",        "-",
        "-c:v",      "libx264",
        "-preset",   "ultrafast",
        "-crf",      "26",
        "-pix_fmt",  "yuv420p",
        "-g",        std::to_string(movie.fps),
        "-movflags", "+faststart",
        path};
    std::string failure;
    const int status = RunFed(argv, log, movie, &failure);
    std::string said;
    {
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        said = text.str();
    }
    std::remove(log.c_str());
    if (status == 0) return true;
    if (error) {
        *error = path + ": ffmpeg (Debian's, with libx264) could not make the movie: " +
                 (status < 0 ? failure : "exit status " + std::to_string(status));
        if (!said.empty()) *error += ": " + said.substr(0, said.find('\n'));
    }
    return false;
}

bool sample_hd_write_movies(const std::string& dir, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(dir) / "cutscenes";
    if (!sample_hd_make_folder(folder, error)) return false;
    for (const SampleHdMovie& movie : kSampleHdMovies)
        if (!sample_hd_encode_movie(movie, (folder / (std::string(movie.name) + ".mp4")).string(),
                                    error))
            return false;
    for (const TextFile& file : kTextFiles) {
        const std::string path = (folder / file.name).string();
        if (!WriteBytesToFile(path, Bytes(file.text, file.text + std::strlen(file.text)))) {
            if (error) *error = path + ": can't write the file";
            return false;
        }
    }
    const std::string voice = (folder / (std::string(SAMPLE_HD_FILM_VOICE) + ".wav")).string();
    if (!WriteBytesToFile(voice, FilmVoiceWav())) {
        if (error) *error = voice + ": can't write the file";
        return false;
    }
    return true;
}
