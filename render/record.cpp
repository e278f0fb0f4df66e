// The video capture: ffmpeg started as a child process reads raw BGRA frames from a pipe that a
// writer thread feeds from a four-slot ring; the game mixer's callback writes two WAV tracks and
// the voice player a log of its lines beside the video.
//
// Threads: the game thread paces, hands frames over, starts and stops; the "record writer"
// thread writes the pipe; the audio callback writes the WAV files. The state and the frame count
// are atomics; the WAV files and the voices log belong to the recording and are used only under
// its file lock.
#include "render/record.h"
#include "render/render_services.h"
#include "platform/win32.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* GPU_ENCODER = "h264_nvenc";
constexpr int PIPE_BYTES = 16 << 20;
constexpr int kStatusUnknown = -2; // the child was reaped elsewhere

// Null means the project's tick count. ElapsedMs and the start time both go through NowMs, so a
// test clock moves the pacing but not the waits in record_stop and WaitChild, which use the steady
// clock.
uint32_t (*s_now_ms)() = nullptr;
uint32_t s_writer_limit_ms = 5000;
uint32_t s_ffmpeg_limit_ms = 20000;

uint32_t NowMs() {
    return s_now_ms ? s_now_ms() : win32_get_tick_count();
}

// One WAV file being written. The rate stays 0 until the first samples bring it; at_last_header is
// the value of data_bytes when the header was last rewritten.
struct WavTrack {
    std::FILE* file = nullptr;
    uint32_t rate = 0;
    uint32_t data_bytes = 0;
    uint32_t at_last_header = 0;
    bool started = false;
};

// A ring entry whose repeat count also says who owns it: at 0 the game thread may fill the pixels,
// above 0 they belong to the writer until it sets the count back to 0.
struct Slot {
    std::vector<uint8_t> pixels;
    int repeat = 0;
};

// The single recording's state. The slots' repeat counts, stop and writer_done change under
// ring_lock once the writer runs; size, pipe and pixel buffers are set in Start before the thread
// exists, so the writer reads them without the lock.
struct Recording {
    std::atomic<int> state{RECORD_OFF};
    std::atomic<uint64_t> frames_written{0}; // handed to the ring, repeats counted
    std::atomic<uint64_t> frames_sent{0};    // wholly written into the pipe
    std::atomic<uint64_t> bytes_sent{0};     // into the pipe, for the stop's progress check
    std::atomic<bool> write_failed{false};
    std::atomic<bool> abandon{false}; // the writer drops what is left without writing
    bool settings_read = false;
    RecordSettings settings;
    int width = 0, height = 0;
    uint32_t start_ms = 0;
    bool exit_registered = false;

    std::mutex ring_lock;
    std::condition_variable ring_changed;
    Slot ring[RECORD_RING_SLOTS];
    int write_index = 0, read_index = 0;
    bool stop = false;
    bool writer_done = false;
    std::thread writer;
    int pipe_fd = -1;
    pid_t ffmpeg = -1;
    std::string encoder;

    std::mutex file_lock; // the WAV tracks and the voices log
    WavTrack wav[2];
    std::FILE* voices = nullptr;
};

Recording& R() {
    static Recording* r = new Recording; // outlives the exit handlers that stop it
    return *r;
}

// The subtraction is done in 32 bits so that it survives the clock's wrap: a start at 0xfffffff0
// and a clock now at 0x10 give 32 ms.
double ElapsedMs(const Recording& r) {
    return double(uint32_t(NowMs() - r.start_ms));
}

std::string GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

uint32_t ParseMs(const char* name) {
    const std::string v = GetEnv(name);
    if (v.empty()) return 0;
    char* end = nullptr;
    // strtoull reports overflow only through errno and never clears it, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    // The minus sign needs its own test because strtoull accepts it and wraps the value. Trailing
    // text such as the "s" of "10s" is refused through *end.
    if (errno || *end || v[0] == '-' || n > 0xffffffffull) {
        std::fprintf(stderr, "record: %s=%s is not a time in ms; 0 is used\n", name, v.c_str());
        return 0;
    }
    return uint32_t(n);
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Rewrites the header at the start with the current byte count, then returns to the end so that
// the next samples append. The first call, at 0 bytes, also reserves the 44 bytes the samples
// follow. Rewriting during the recording keeps the file readable up to the last header if the
// program dies.
void WriteWavHeader(WavTrack& t) {
    uint8_t header[RECORD_WAV_HEADER_BYTES];
    record_wav_header(header, t.data_bytes, t.rate);
    std::fseek(t.file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, t.file);
    std::fflush(t.file);
    std::fseek(t.file, 0, SEEK_END);
    t.at_last_header = t.data_bytes;
}

// Spawns `args` with stdin from `in_fd` and stdout (and stderr) into `out_fd`; -1 on failure.
pid_t Spawn(const std::vector<std::string>& args, int in_fd, int out_fd, int* error) {
    // The pointers borrow the strings of `args`, which outlive the spawn call; the list must end
    // in a null.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without an input the child gets /dev/null, so it can't read from the game's own terminal.
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 clears close-on-exec on the copies only. Descriptors opened with O_CLOEXEC, as the
    // callers' are, therefore reach the child just as its standard streams; a stray copy of a
    // pipe's write end would hide the end of file from its reader.
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    // The child starts with the default SIGPIPE, whatever the game set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // A bare name is looked up on PATH; a path is run as it stands.
    const int rc = args[0].find('/') == std::string::npos
                       ? posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                       : posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number and need not set errno, hence the separate `error`
    // output.
    if (rc != 0) {
        *error = rc;
        return -1;
    }
    return pid;
}

// Waits for the child up to `limit_ms`; its wait status, -1 when it was still running (it is then
// killed and reaped), or kStatusUnknown when it cannot be waited for.
int WaitChild(pid_t pid, uint32_t limit_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        // Typically ECHILD: something else collected the child, or SIGCHLD is ignored, and its
        // status is lost.
        if (got < 0 && errno != EINTR) return kStatusUnknown;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // SIGKILL can't be caught, so the blocking wait that follows ends soon and leaves no zombie
    // behind.
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// Asks ffmpeg once which encoders it has; false when the list cannot be read.
bool HasGpuEncoder(const std::string& ffmpeg) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    int error = 0;
    const pid_t pid = Spawn({ffmpeg, "-hide_banner", "-encoders"}, -1, fds[1], &error);
    // The read loop ends at end of file, which comes only when no write end is open; the parent's
    // copy has to go first.
    close(fds[1]);
    std::string listing;
    if (pid > 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0)
                listing.append(buffer, size_t(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
            if (listing.size() > (4u << 20)) break;
        }
    }
    // Closed before the wait: if the loop stopped at its 4 MiB cap, a child still writing gets
    // SIGPIPE, which Spawn restored to its default, instead of blocking on a full pipe.
    close(fds[0]);
    if (pid > 0) WaitChild(pid, 10000);
    // A failed spawn leaves the listing empty and ends here as well, so the caller falls back to
    // libx264.
    if (!record_encoders_list_has(listing, GPU_ENCODER)) return false;
    // An ffmpeg built with the encoder lists it even where no GPU can run it: one blank frame
    // tells whether it opens here.
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return false;
    const pid_t trial = Spawn({ffmpeg, "-hide_banner", "-loglevel", "quiet", "-f", "lavfi", "-i",
                               "color=c=black:s=256x256:r=60:d=0.05", "-frames:v", "1", "-c:v",
                               GPU_ENCODER, "-f", "null", "-"},
                              -1, null_fd, &error);
    close(null_fd);
    if (trial < 0) return false;
    const int status = WaitChild(trial, 10000);
    // WaitChild's -1 and -2 aren't wait statuses and must be excluded before the W macros look at
    // the value.
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes all of `bytes`, waiting for room in the pipe; false when the pipe fails or the
// recording is abandoned.
bool WriteAll(Recording& r, const uint8_t* data, size_t bytes) {
    while (bytes) {
        if (r.abandon.load()) return false;
        // The pipe is non-blocking and the wait is cut into 100 ms pieces, so a stalled ffmpeg
        // can't keep this thread from seeing `abandon`.
        pollfd p{r.pipe_fd, POLLOUT, 0};
        const int ready = poll(&p, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;
        // With the read end closed, poll reports POLLERR: ffmpeg has gone and no later write can
        // succeed.
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        const ssize_t n = write(r.pipe_fd, data, bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        // Counted for each partial write, not each frame, so record_stop sees progress inside a
        // large frame. A 1920x1080 frame is 8,294,400 bytes, at least eight fillings of a 1 MiB
        // pipe.
        r.bytes_sent.fetch_add(uint64_t(n));
        data += n;
        bytes -= size_t(n);
    }
    return true;
}

// Takes the slots in ring order and sends each one `repeat` times. The lock is held while looking
// at a slot and released during the pipe writes.
void WriterThread() {
    Recording& r = R();
    const size_t frame_bytes = size_t(r.width) * size_t(r.height) * 4;
    std::unique_lock<std::mutex> lock(r.ring_lock);
    for (;;) {
        Slot& slot = r.ring[r.read_index];
        if (slot.repeat == 0) {
            // Stop is looked at only when the next slot is empty, so the frames already queued are
            // sent before the thread ends.
            if (r.stop) break;
            r.ring_changed.wait(lock);
            continue;
        }
        const int repeat = slot.repeat;
        // The pixels can be read without the lock because the slot's count stays above 0 until the
        // writes are over, and record_write_frame fills a slot only at 0.
        lock.unlock();
        for (int i = 0; i < repeat; ++i) {
            // After a failure the frames are dropped, so that the game never waits on them.
            if (r.write_failed.load()) break;
            if (!WriteAll(r, slot.pixels.data(), frame_bytes)) {
                r.write_failed.store(true);
                break;
            }
            r.frames_sent.fetch_add(1);
        }
        lock.lock();
        // Freed after a failure too; otherwise record_write_frame would wait for ever once the
        // ring was full.
        slot.repeat = 0;
        r.read_index = (r.read_index + 1) % RECORD_RING_SLOTS;
        r.ring_changed.notify_all();
    }
    r.writer_done = true;
    r.ring_changed.notify_all();
}

// Does nothing when the recording has already ended, since record_stop acts only on a running one.
void AtExitStop() {
    record_stop();
}

// Opens the log and the pipe, chooses the encoder, starts ffmpeg, then sets up the ring, the side
// files and the writer. On failure it closes its descriptors and returns false with the state
// unchanged; record_frames_due then marks the recording done, so it isn't tried again.
bool Start(Recording& r, int width, int height) {
    const std::string& base = r.settings.base;
    const std::string& ffmpeg = r.settings.ffmpeg;
    // A dying ffmpeg must turn the writes into errors, not end the game.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string log_path = base + "-ffmpeg.log";
    const int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) {
        std::fprintf(stderr, "record: can't write %s (%s); nothing is recorded\n", log_path.c_str(),
                     std::strerror(errno));
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "record: can't make the pipe to ffmpeg (%s)\n", std::strerror(errno));
        close(log_fd);
        return false;
    }
    // As big as the system lets an unprivileged process have, up to 16 MiB.
    if (fcntl(fds[1], F_SETPIPE_SZ, PIPE_BYTES) < 0) fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    // This can take seconds, as it runs ffmpeg up to twice. The start time is read further down,
    // so the probe isn't counted as recording time and owes no frames.
    const bool gpu = HasGpuEncoder(ffmpeg);
    r.encoder = gpu ? GPU_ENCODER : "libx264";
    int error = 0;
    r.ffmpeg =
        Spawn(record_ffmpeg_arguments(ffmpeg, width, height, base, gpu), fds[0], log_fd, &error);
    // With the read end open only in ffmpeg, its death turns the writes into errors; a copy kept
    // here would leave the writer facing a pipe that is merely full.
    close(fds[0]);
    close(log_fd);
    if (r.ffmpeg < 0) {
        std::fprintf(stderr, "record: can't start ffmpeg (%s): %s\n", ffmpeg.c_str(),
                     std::strerror(error));
        close(fds[1]);
        return false;
    }
    r.pipe_fd = fds[1];
    // Only the write end becomes non-blocking. The two ends of a pipe have separate status flags,
    // so ffmpeg's stdin still blocks as it expects.
    fcntl(r.pipe_fd, F_SETFL, fcntl(r.pipe_fd, F_GETFL) | O_NONBLOCK);
    r.width = width;
    r.height = height;
    // Buffers are allocated once per recording; at 1920x1080 the four slots take 33,177,600 bytes.
    for (Slot& s : r.ring) {
        s.pixels.assign(size_t(width) * size_t(height) * 4, 0);
        s.repeat = 0;
    }
    r.write_index = r.read_index = 0;
    r.stop = false;
    r.writer_done = false;
    r.frames_written = 0;
    r.frames_sent = 0;
    r.bytes_sent = 0;
    r.write_failed = false;
    r.abandon = false;
    {
        // A file that can't be opened stays null, and WavAppend and VoiceLine skip it; the video
        // goes on without it.
        std::lock_guard<std::mutex> files(r.file_lock);
        r.voices = std::fopen((base + "-voices.txt").c_str(), "w");
        r.wav[0] = WavTrack{};
        r.wav[1] = WavTrack{};
        r.wav[0].file = std::fopen((base + ".wav").c_str(), "wb");
        r.wav[1].file = std::fopen((base + "-sfx.wav").c_str(), "wb");
    }
    r.start_ms = NowMs();
    r.writer = std::thread(WriterThread);
    // Set after the files, the start time and the ring are ready, because the audio callback and
    // the voice player test this state before they use them.
    r.state = RECORD_RUNNING;
    if (!r.exit_registered) {
        r.exit_registered = true;
        std::atexit(AtExitStop);
    }
    std::fprintf(stderr, "record: %s.mkv %dx%d at %d fps, from %u ms, encoder %s\n", base.c_str(),
                 width, height, RECORD_FPS, unsigned(r.start_ms), r.encoder.c_str());
    return true;
}

// Appends to track 0 (the mix) or 1 (the effects). The state is tested before the lock to return
// early; the file is tested again under it, since record_stop may have closed the track in
// between.
void WavAppend(int which, const uint8_t* samples, int frames, int rate) {
    Recording& r = R();
    if (r.state.load() != RECORD_RUNNING || frames <= 0 || !samples) return;
    std::lock_guard<std::mutex> files(r.file_lock);
    WavTrack& t = r.wav[which];
    if (!t.file) return;
    // The first samples fix the track's rate for the header; the rate passed with later ones is
    // ignored.
    if (!t.started) {
        t.started = true;
        t.rate = uint32_t(rate);
        WriteWavHeader(t);
        // Notes how far into the video the mix begins, so that the sound can be lined up with the
        // picture. Without a voices log the line goes to stderr.
        if (which == 0) {
            std::FILE* out = r.voices ? r.voices : stderr;
            std::fprintf(out, "audio %u\n", unsigned(ElapsedMs(r)));
            std::fflush(out);
        }
    }
    // A frame is two 16-bit samples, 4 bytes.
    const size_t bytes = size_t(frames) * 4;
    if (std::fwrite(samples, 1, bytes, t.file) != bytes) return;
    t.data_bytes += uint32_t(bytes);
    // About once per second of sound: at 44,100 Hz, each time another 176,400 bytes have been
    // added.
    if (t.data_bytes - t.at_last_header >= t.rate * 4) WriteWavHeader(t);
}

// Null writes a "stop" line and a name a "start" line, each with its time in the recording. Each
// line is flushed, so it survives a crash.
void VoiceLine(const char* name) {
    Recording& r = R();
    if (r.state.load() != RECORD_RUNNING) return;
    std::lock_guard<std::mutex> files(r.file_lock);
    if (!r.voices) return;
    if (name)
        std::fprintf(r.voices, "start %u %s\n", unsigned(ElapsedMs(r)), name);
    else
        std::fprintf(r.voices, "stop %u\n", unsigned(ElapsedMs(r)));
    std::fflush(r.voices);
}

// Reads the environment on the first call and moves the state to requested when a base path is
// set. Functions that use R() directly see RECORD_OFF until something has called this.
Recording& Settled() {
    Recording& r = R();
    if (!r.settings_read) {
        r.settings_read = true;
        r.settings = record_read_settings();
        r.state = r.settings.base.empty() ? RECORD_OFF : RECORD_REQUESTED;
    }
    return r;
}

} // namespace

RecordSettings record_read_settings() {
    RecordSettings s;
    const std::string base = GetEnv("SR1_PRISM_RECORD");
    // A path that is too long is reported and the base left empty, which means the same as no
    // request.
    if (!base.empty() && base.size() >= RECORD_BASE_MAX)
        std::fprintf(stderr,
                     "record: SR1_PRISM_RECORD is %zu characters long (%zu at most); "
                     "nothing is recorded\n",
                     base.size(), RECORD_BASE_MAX - 1);
    else
        s.base = base;
    s.at_ms = ParseMs("SR1_PRISM_RECORD_AT");
    s.for_ms = ParseMs("SR1_PRISM_RECORD_FOR");
    s.ffmpeg = GetEnv("SR1_PRISM_FFMPEG");
    // A bare name has no slash, so Spawn looks it up on PATH.
    if (s.ffmpeg.empty()) s.ffmpeg = "ffmpeg";
    return s;
}

// Counts from the total handed over, not from the last call, so rounding never builds up. The + 1
// makes the first frame due at 0 ms. At 1000 ms 61 are due; with 58 written, 3 are owed. At 2000
// ms with 1 written, 120 are owed and 30 returned; the rest stay owed to later calls.
int record_frames_owed(double elapsed_ms, uint64_t written) {
    if (elapsed_ms < 0) elapsed_ms = 0;
    const uint64_t due = uint64_t(elapsed_ms * RECORD_FPS / 1000.0) + 1;
    // Keeps the unsigned subtraction below from wrapping when more has been written than is due.
    if (written >= due) return 0;
    const uint64_t owed = due - written;
    return owed > uint64_t(RECORD_MAX_REPEAT) ? RECORD_MAX_REPEAT : int(owed);
}

// Numbers are little-endian, as WAV requires. The RIFF size leaves out its own first 8 bytes,
// hence 44 - 8 = 36 plus the samples. The byte rate is rate * 4, so 44,100 Hz gives 176,400.
void record_wav_header(uint8_t out[RECORD_WAV_HEADER_BYTES], uint32_t data_bytes, uint32_t rate) {
    std::memcpy(out, "RIFF", 4);
    Put32(out + 4, data_bytes + 36);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, 16);
    Put16(out + 20, 1);
    Put16(out + 22, 2);
    Put32(out + 24, rate);
    Put32(out + 28, rate * 4);
    Put16(out + 32, 4);
    Put16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    Put32(out + 40, data_bytes);
}

// Raw frames carry no header, so format, size and rate must stand before "-i", where they describe
// the input. "-y" overwrites an older file without a question, which matters because stdin carries
// the frames.
std::vector<std::string> record_ffmpeg_arguments(const std::string& ffmpeg, int width, int height,
                                                 const std::string& base, bool has_gpu_encoder) {
    std::vector<std::string> a = {ffmpeg,
                                  "-hide_banner",
                                  "-loglevel",
                                  "warning",
                                  "-y",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "bgra",
                                  "-video_size",
                                  std::to_string(width) + "x" + std::to_string(height),
                                  "-framerate",
                                  std::to_string(RECORD_FPS),
                                  "-i",
                                  "-"};
    if (has_gpu_encoder)
        a.insert(a.end(),
                 {"-c:v", GPU_ENCODER, "-preset", "p6", "-rc", "vbr", "-cq", "16", "-b:v", "0"});
    else // constant quality 16 at a slow preset, as the GPU encoder's settings ask
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "slow", "-crf", "16"});
    a.insert(a.end(), {"-pix_fmt", "yuv420p", base + ".mkv"});
    return a;
}

bool record_encoders_list_has(const std::string& listing, const char* encoder) {
    // Lines are " V....D name   description": the name stands between blanks.
    const std::string name = std::string(" ") + encoder + " ";
    return listing.find(name) != std::string::npos;
}

void record_set_clock(uint32_t (*now_ms)()) {
    s_now_ms = now_ms;
}

void record_set_stop_limits(uint32_t writer_ms, uint32_t ffmpeg_ms) {
    s_writer_limit_ms = writer_ms;
    s_ffmpeg_limit_ms = ffmpeg_ms;
}

int record_state() {
    return R().state.load();
}

uint64_t record_frames_written() {
    return R().frames_written.load();
}

// True while waiting for the start time as well as while running; false again once the recording
// has ended or failed to start.
int record_requested() {
    const int s = Settled().state.load();
    return s == RECORD_REQUESTED || s == RECORD_RUNNING;
}

int record_running() {
    return Settled().state.load() == RECORD_RUNNING;
}

// Drives the recording: starts it when its time comes, stops it when its length is reached, and
// otherwise returns how often the present's frame must be repeated to keep the video at 60 fps.
int record_frames_due(int width, int height) {
    Recording& r = Settled();
    int state = r.state.load();
    if (state == RECORD_REQUESTED) {
        // The start time is compared with the clock itself, not with the time since the first
        // call.
        if (NowMs() < r.settings.at_ms) return 0;
        if (width <= 0 || height <= 0 || !Start(r, width, height)) {
            r.state = RECORD_DONE;
            return 0;
        }
        state = RECORD_RUNNING;
    }
    if (state != RECORD_RUNNING) return 0;
    const double elapsed = ElapsedMs(r);
    // Tested before the size, so a recording also ends on time while the window has another size.
    if (r.settings.for_ms && elapsed >= r.settings.for_ms) {
        record_stop();
        return 0;
    }
    // The raw stream can't change its size. Nothing is sent while the sizes differ; the frames
    // missed stay owed and are made up, at most 30 a call, once the size fits again.
    if (width != r.width || height != r.height) return 0;
    return record_frames_owed(elapsed, r.frames_written.load());
}

// Copies the frame once into the next slot with its repeat count; the writer does the repeating.
// When all slots are taken the calling thread waits for the writer.
void record_write_frame(const uint8_t* pixels, int width, int height, int pitch, int repeat) {
    Recording& r = R();
    if (r.state.load() != RECORD_RUNNING || repeat <= 0 || !pixels) return;
    if (width != r.width || height != r.height || pitch < width * 4) return;
    std::unique_lock<std::mutex> lock(r.ring_lock);
    Slot& slot = r.ring[r.write_index];
    r.ring_changed.wait(lock, [&] { return slot.repeat == 0; });
    // The copy runs unlocked so that the writer can go on with other slots. It won't touch this
    // one, whose count is still 0.
    lock.unlock();
    // Rows are packed because ffmpeg expects no padding: at a width of 1366 a row is 5464 bytes
    // even if the pitch is 5632.
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(slot.pixels.data() + row * size_t(y), pixels + size_t(pitch) * size_t(y), row);
    lock.lock();
    // Publishing the count under the lock, after the copy, hands the complete pixels to the
    // writer.
    slot.repeat = repeat;
    r.write_index = (r.write_index + 1) % RECORD_RING_SLOTS;
    r.ring_changed.notify_all();
    r.frames_written.fetch_add(uint64_t(repeat));
}

void record_game_audio(const uint8_t* samples, int frames, int rate) {
    WavAppend(0, samples, frames, rate);
}

void record_sfx_audio(const uint8_t* samples, int frames, int rate) {
    WavAppend(1, samples, frames, rate);
}

void record_voice_start(const char* name) {
    // Null would mean a stop to VoiceLine, so a start without a name passes an empty one.
    VoiceLine(name ? name : "");
}

void record_voice_stop() {
    VoiceLine(nullptr);
}

// Ends a running recording in a fixed order: drain the ring, join the writer, close the pipe, wait
// for ffmpeg, finish the side files, report. It blocks the caller meanwhile.
void record_stop() {
    Recording& r = R();
    int running = RECORD_RUNNING;
    // The exchange lets one caller through. Calls before a start, repeated calls and the exit
    // handler return here, and new audio and voice lines are refused from now on.
    if (!r.state.compare_exchange_strong(running, RECORD_DONE)) return;
    bool drained = true;
    {
        // What is queued is written while ffmpeg keeps reading, however slowly it encodes; once
        // it has taken nothing for the writer limit, the rest is given up.
        std::unique_lock<std::mutex> lock(r.ring_lock);
        r.stop = true;
        r.ring_changed.notify_all();
        // The limit measures time without progress, not the whole drain: each change in the byte
        // count restarts it.
        uint64_t bytes = r.bytes_sent.load();
        auto idle_since = std::chrono::steady_clock::now();
        while (!r.writer_done) {
            r.ring_changed.wait_for(lock, std::chrono::milliseconds(50));
            const auto now = std::chrono::steady_clock::now();
            if (r.bytes_sent.load() != bytes) {
                bytes = r.bytes_sent.load();
                idle_since = now;
            } else if (now - idle_since >= std::chrono::milliseconds(s_writer_limit_ms)) {
                drained = false;
                break;
            }
        }
    }
    if (!drained) {
        r.abandon = true; // the writer leaves its pipe wait within a tenth of a second
        std::fprintf(stderr, "record: ffmpeg stopped reading; the frames still queued are "
                             "dropped\n");
    }
    if (r.writer.joinable()) r.writer.join();
    // Closing the last write end is ffmpeg's end of input, on which it completes the file, so it
    // must come before the wait. It comes after the join because the writer uses the descriptor.
    close(r.pipe_fd);
    r.pipe_fd = -1;
    const int status = WaitChild(r.ffmpeg, s_ffmpeg_limit_ms);
    r.ffmpeg = -1;
    {
        std::lock_guard<std::mutex> files(r.file_lock);
        for (WavTrack& t : r.wav) {
            if (!t.file) continue;
            // The last periodic header can lag behind the samples, so the final size is written
            // here. A track that got no sound stays an empty file.
            if (t.started) WriteWavHeader(t);
            std::fclose(t.file);
            t.file = nullptr;
        }
        if (r.voices) std::fclose(r.voices);
        r.voices = nullptr;
    }
    const char* base = r.settings.base.c_str();
    const unsigned long long sent = r.frames_sent.load();
    const unsigned long long queued = r.frames_written.load();
    const bool exited_0 = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exited_0 && !r.write_failed.load() && drained) {
        std::fprintf(stderr, "record: %llu frames to %s.mkv\n", sent, base);
        return;
    }
    char how[96];
    // Tested first because kStatusUnknown is negative too and would otherwise be reported as a
    // kill.
    if (status == kStatusUnknown)
        std::snprintf(how, sizeof how, "ended with a status that could not be read");
    else if (status < 0)
        std::snprintf(how, sizeof how, "did not exit within %u ms and was killed",
                      unsigned(s_ffmpeg_limit_ms));
    else if (WIFEXITED(status))
        std::snprintf(how, sizeof how, "exited with status %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        std::snprintf(how, sizeof how, "was ended by signal %d", WTERMSIG(status));
    else
        std::snprintf(how, sizeof how, "ended");
    std::fprintf(stderr,
                 "record: ffmpeg %s%s; %llu of %llu frames reached it; %s.mkv may be "
                 "incomplete (see %s-ffmpeg.log)\n",
                 how, r.write_failed.load() ? " after a failed write" : "", sent, queued, base,
                 base);
}

// Stops first, so that the writer and ffmpeg are gone before their state is cleared. The exit
// handler stays registered, and its flag is kept so that it isn't added twice.
void record_reset_for_test() {
    record_stop();
    Recording& r = R();
    r.state = RECORD_OFF;
    r.settings_read = false;
    r.settings = RecordSettings{};
    r.frames_written = 0;
    r.frames_sent = 0;
    r.write_failed = false;
    r.abandon = false;
    r.width = r.height = 0;
    s_now_ms = nullptr;
    s_writer_limit_ms = 5000;
    s_ffmpeg_limit_ms = 20000;
}
