// The remastered songs: the song table, the music folder, the requests of the game thread, the
// decks the decoder thread fills and the device's callback mixes.
#include "audio/songs.h"

#include "audio/audio_services.h"
#include "audio/song_decoder.h"
#include "audio/streamer.h"
#include "platform/audio_device.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "render/render_services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#ifndef PRISM_DEVELOPER_MUSIC
#define PRISM_DEVELOPER_MUSIC ""
#endif

namespace {

// Names stand in order of preference: song_for_track takes the first one that has a file. With
// only a "battle" file in the folder, track 4 tries "battle-badly-damaged", then "battle-damaged",
// and ends at "battle". The middle number is the row's own loop flag, so it holds whichever name
// is found.
constexpr SongRow kSongTable[] = {
    {0, 1, {"battle"}},
    {1, 1, {"battle-tailed", "battle"}},
    {2, 1, {"battle-tailing", "battle"}},
    {3, 1, {"battle-missile", "battle"}},
    {4, 1, {"battle-badly-damaged", "battle-damaged", "battle"}},
    {5, 1, {"battle-damaged", "battle"}},
    {6, 0, {"sting-ace", "sting-kill"}},
    {7, 0, {"sting-friendly-lost"}},
    {8, 0, {"sting-wingman-lost"}},
    {9, 0, {"sting-kill"}},
    {10, 0, {"sting-all-clear"}},
    {11, 0, {"sting-escort-lost"}},
    {12, 1, {"cruise-home-lost", "cruise-home", "cruise"}},
    {13, 1, {"cruise-home-won", "cruise-home", "cruise"}},
    {14, 1, {"cruise-home-won", "cruise-home", "cruise"}},
    {15, 1, {"cruise-patrol", "cruise"}},
    {16, 1, {"cruise-defend", "cruise"}},
    {17, 1, {"cruise-strike", "cruise"}},
    {18, 1, {"cruise-escort", "cruise"}},
    {20, 1, {"simulator"}},
    {21, 0, {"simulator-wave"}},
    {22, 0, {"game-over"}},
    {23, 1, {"intro"}},
    {25, 1, {"briefing"}},
    {26, 1, {"briefing-return", "briefing"}},
    {27, 0, {"scramble"}},
    {28, 0, {"return"}},
    {29, 0, {"landing", "return"}},
    {30, 1, {"bar"}},
    {31, 0, {"ejection"}},
    {32, 0, {"funeral"}},
    {SONG_DEATH_TRACK, 0, {"death", "funeral"}},
    {33, 0, {"debriefing-good"}},
    {34, 0, {"debriefing-bad"}},
    {35, 1, {"barracks"}},
    {36, 1, {"office"}},
    {38, 0, {"medal-golden-comet", "medal"}},
    {39, 0, {"medal-star", "medal"}},
    {40, 0, {"medal-gold", "medal"}},
};
// Tried in this order for each name, and the first file that exists wins: "intro.mp3" hides an
// "intro.flac" beside it.
constexpr const char* kExtensions[] = {".mp3", ".m4a", ".aac", ".wma", ".wav", ".flac"};
constexpr size_t kMaxNameChars = 39;
constexpr size_t kMaxPathChars = 519;

// Fade times in seconds.
constexpr double kFadeOut = 1.2, kFadeIn = 0.8;
constexpr double kStingFadeOut = 0.2, kStingFadeIn = 0.05;
constexpr double kReturnFadeIn = 0.5, kReturnFadeOut = 0.2;
constexpr double kResumeFadeIn = 0.5; // a deck still heard comes back up this fast
// An upper bound in milliseconds on how long a sting keeps masked requests out; a sting that ends
// sooner clears s_sting_active and lets them in again.
constexpr uint32_t kStingHoldMs = 20000;
constexpr uint32_t kGameStingHoldMs = 5000;
// Bounds the reads on one deck in one pass, those without audio included, so that the other decks
// and a new request get their turn.
constexpr int kReadsPerPass = 400;

bool IsSting(int track) {
    return (track >= 6 && track <= 11) || track == 21;
}

// SONG_MASKED_TRACKS holds one bit per track, bit 5 for track 5. The range test comes first
// because a shift by a negative count is undefined.
bool IsMasked(int track) {
    return track >= 0 && track <= 20 && ((SONG_MASKED_TRACKS >> track) & 1);
}

// Stereo frames queued ahead of the callback. The decoder thread puts (and may grow the
// buffer); the callback only copies out.
struct FrameQueue {
    std::vector<float> samples;
    // Counted in floats, not frames, so it moves by two for each stereo frame.
    size_t head = 0; // first unread sample
    size_t frames() const { return (samples.size() - head) / 2; }
    void clear() {
        samples.clear();
        head = 0;
    }
    // Read samples are dropped only once they make up at least half the buffer, so an erase never
    // moves more samples than it frees. With 1000 samples and head at 600, 400 move down; with
    // head at 400, nothing moves.
    void put(const std::vector<float>& more) {
        if (head > 0 && head >= samples.size() / 2) {
            samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(head));
            head = 0;
        }
        samples.insert(samples.end(), more.begin(), more.end());
    }
    // Gives fewer frames than wanted when the queue runs short, and the caller must handle the
    // rest. It only moves head, so the audio callback never allocates or frees memory here.
    size_t get(float* out, size_t wanted) {
        const size_t n = std::min(wanted, frames());
        std::memcpy(out, samples.data() + head, n * 2 * sizeof(float));
        head += n * 2;
        return n;
    }
};

// One song's place in the mix, shared under s_mutex. A deck goes from in_use to opened once its
// reader is installed; ended means the decoder has no more to give, finished that the callback has
// also played the queue out. A silent deck keeps its reader and queue, so the song can carry on
// from where it faded.
struct Deck {
    int in_use = 0;
    int needs_open = 0;
    int opened = 0; // a reader and a queue are set up
    int rewind = 0;
    int ended = 0;
    int finished = 0;
    int silent = 0;
    // Set by the callback at the first frame heard; the decoder thread prints the message later
    // and sets reported, so the callback does no printing for it.
    int audible = 0;
    int reported = 0;
    int loops = 0;
    uint32_t silent_since = 0;
    std::string path;
    int channels = 0, rate = 0;
    // The callback moves gain towards target by step at each output frame; other code starts a
    // fade by setting target and step.
    float gain = 0, target = 0, step = 0;
    FrameQueue queue;
    // Swapped under s_mutex but used without it, since opening, reading and seeking would
    // otherwise hold up the callback.
    SongDecoder* reader = nullptr; // the decoder thread's own
};

struct Found {
    std::string name, path;
};

// Found once, read by the game thread only.
bool s_searched = false;
std::string s_folder;
std::vector<Found> s_found;
const char* s_base_override = nullptr;
const char* s_developer_override = nullptr;

// Under s_mutex: the decks, the wanted song, the generations, the return song.
std::mutex s_mutex;
std::condition_variable s_wake;
Deck s_decks[SONG_DECKS];
std::string s_wanted;
int s_wanted_loops = 0;
double s_fade_out = kFadeOut, s_fade_in = kFadeIn;
// A changed wish raises s_generation, and songs_decoder_pass copies it to s_handled when it takes
// the wish up. While the two differ, a request is waiting.
uint32_t s_generation = 0, s_handled = 0;
std::string s_return;
int s_return_loops = 0;
int s_return_pending = 0;
int s_sting_active = 0;
float s_song_gain = 0.8f;
std::string s_failed; // a song the thread could not open, for the game thread
// The callback's copy of one deck's frames, sized before playback starts so that songs_mix need
// not allocate.
std::vector<float> s_scratch;
uint32_t s_assignments = 0;
int s_quit = 0;

// Set while starting, then read only.
int s_rate_hz = SONG_RATE_HZ;
uint32_t (*s_clock)() = audio_device_ticks_ms;
AudioDevice* s_device = nullptr;
Win32Handle* s_thread = nullptr;

// The game thread's own.
int s_started = 0, s_start_attempted = 0;
int s_death_mode = 0;
std::atomic<int> s_muted{0};
// The song asked for last, stings left out, so that a sting knows what to go back to.
std::string s_current;
int s_current_loops = 0;
uint32_t s_sting_until = 0, s_pause_until = 0;

// The decoder thread's own.
std::vector<float> s_chunk;

// Compares millisecond clocks across the 32-bit wrap: with later = 5 and now = 0xFFFFFFFB the
// difference is 10, so later is still ahead. Equal times give false. It holds for distances under
// 2^31 ms, about 24 days.
bool After(uint32_t later, uint32_t now) {
    return int32_t(later - now) > 0;
}

bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string BaseFolder() {
    if (s_base_override) return s_base_override;
    char base[1024];
    return ProgramBaseFolder(base, sizeof base) ? std::string(base) : std::string();
}

// The first directory that exists wins: the environment's, "../music" beside the base, the
// developer's unless HD assets are installed, then "music" under the base. An environment value
// that names no directory is passed over. The base is joined without a slash, so it must end in
// one.
std::string ChooseFolder() {
    const char* env = std::getenv("SR1_PRISM_MUSIC");
    if (env && IsDirectory(env)) return env;
    const std::string base = BaseFolder();
    if (!base.empty() && IsDirectory(base + "../music")) return base + "../music";
    const char* developer = s_developer_override ? s_developer_override : PRISM_DEVELOPER_MUSIC;
    if (developer[0] && !hd_assets_installed() && IsDirectory(developer)) return developer;
    if (!base.empty() && IsDirectory(base + "music")) return base + "music";
    return "";
}

float SongGain() {
    // The environment is read once per process, while the volume below is read at each call. At a
    // setting of 0.8 and a volume of 32768 the result is about 0.4.
    static const double g = [] {
        const char* text = std::getenv("SR1_PRISM_SONG_GAIN");
        if (!text || !text[0]) return 0.8;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // Refuses text with anything after the number, and values outside 0 to 16. The negated
        // comparison also catches NaN, which compares false with everything.
        if (end == text || *end || !(value >= 0) || value > 16) {
            std::fprintf(stderr, "songs: SR1_PRISM_SONG_GAIN \"%s\" is not a gain; 0.8 it is\n",
                         text);
            return 0.8;
        }
        return value;
    }();
    return float(g * double(Streamer_get_volume()) / 65535.0);
}

// The gain change per output frame of a fade over `seconds`.
float FadeStep(double seconds) {
    // Sized for a full way from 0 to 1: at 48000 Hz, 1.2 seconds make 57600 steps of 1/57600. A
    // fade that starts part of the way up is shorter in proportion. The seconds must be above
    // zero.
    return float(1.0 / (double(s_rate_hz) * seconds));
}

// Under s_mutex.
void SetWanted(const std::string& path, int loops, double fade_out, double fade_in,
               const std::string* return_path, int return_loops) {
    // The same song asked for again while still waiting needs no new generation. Once it has been
    // taken up, a repeat does raise one, so that AssignDeck can start a finished song again or
    // bring a fading one back up.
    if (path != s_wanted || s_handled == s_generation) {
        s_wanted = path;
        s_wanted_loops = loops;
        s_fade_out = fade_out;
        s_fade_in = fade_in;
        ++s_generation;
        s_wake.notify_all();
    }
    // A null return path means an ordinary request, which also ends the sting state. A sting
    // passes a string even when there is nothing to go back to; an empty one still counts as
    // pending, and CheckStingEnd then only clears the state.
    s_return = return_path ? *return_path : std::string();
    s_return_loops = return_path ? return_loops : 0;
    s_return_pending = return_path != nullptr;
    if (!return_path) s_sting_active = 0;
}

// Takes s_mutex itself, so a caller that already holds it must use SetWanted instead or it would
// deadlock.
void SetWantedLocked(const std::string& path, int loops, double fade_out, double fade_in,
                     const std::string* return_path = nullptr, int return_loops = 0) {
    std::lock_guard<std::mutex> lock(s_mutex);
    SetWanted(path, loops, fade_out, fade_in, return_path, return_loops);
}

void MuteGameMusic(int muted) {
    if (s_muted.load() == muted) return;
    s_muted.store(muted);
    std::fprintf(stderr, "song: the game's own music %s at %u ms\n",
                 muted ? "muted" : "heard again", unsigned(s_clock()));
    // Sets the volume to the value it already has, after the flag is stored, so that code reached
    // from here that asks song_mutes_game_music gets the new answer.
    Streamer_set_volume(Streamer_get_volume());
}

void FreeDeck(Deck& d) {
    d.in_use = 0;
    d.needs_open = 0;
    d.opened = 0;
    d.silent = 1;
    d.gain = d.target = 0;
    d.queue.clear();
}

// Under s_mutex, on a new generation: the deck the new song needs opening on, or -1.
int AssignDeck() {
    // Only decks still heading up are turned round; one already fading keeps its own step, so a
    // later request does not change the speed of its fade.
    for (Deck& d : s_decks) {
        if (d.in_use && d.target > 0 && d.path != s_wanted) {
            d.target = 0;
            d.step = FadeStep(s_fade_out);
        }
    }
    if (s_wanted.empty()) return -1;
    for (Deck& d : s_decks) {
        if (!d.in_use || d.path != s_wanted) continue;
        const uint32_t now = s_clock();
        // The song is already on a deck. One that finished, or was silent for SONG_CARRY_ON_MS or
        // longer, starts over; one silent for less goes on where it stopped. The unsigned
        // difference stays right when the clock wraps.
        if (d.finished || (d.silent && now - d.silent_since >= SONG_CARRY_ON_MS)) {
            // Only a note for Decode, which seeks without the lock. The queue is emptied here so
            // that frames from the old position are not heard first.
            d.rewind = 1;
            d.ended = d.finished = 0;
            d.gain = 0;
            d.queue.clear();
            std::fprintf(stderr, "song: %s again from the start\n", d.path.c_str());
        } else if (d.silent) {
            std::fprintf(stderr, "song: %s carries on\n", d.path.c_str());
        }
        d.silent = 0;
        d.target = 1;
        // A deck still heard rises from its present gain: from 0.4 the remaining 0.6 takes 0.6 of
        // kResumeFadeIn, 0.3 seconds.
        d.step = FadeStep(d.gain > 0 ? kResumeFadeIn : s_fade_in);
        return -1;
    }
    // An unused deck is taken first, then a silent one, whose kept position is lost. With every
    // deck still heard, deck 0 is cut off.
    int chosen = -1;
    for (int i = 0; i < SONG_DECKS && chosen < 0; ++i)
        if (!s_decks[i].in_use) chosen = i;
    for (int i = 0; i < SONG_DECKS && chosen < 0; ++i)
        if (s_decks[i].silent) chosen = i;
    if (chosen < 0) chosen = 0;
    Deck& d = s_decks[chosen];
    d.queue.clear();
    d.path = s_wanted;
    d.loops = s_wanted_loops;
    d.in_use = 1;
    d.needs_open = 1;
    // With opened at 0, the callback and Decode pass over the deck until songs_decoder_pass has
    // installed its new reader.
    d.opened = d.rewind = d.ended = d.finished = d.silent = d.audible = d.reported = 0;
    d.gain = 0;
    d.target = 1;
    d.step = FadeStep(s_fade_in);
    ++s_assignments;
    std::fprintf(stderr, "song: %s\n", d.path.c_str());
    return chosen;
}

// Under s_mutex: once the sting has played out, the song it interrupted comes back.
void CheckStingEnd() {
    // With a newer request waiting, s_wanted no longer names what the decks play, so the test
    // below would judge the wrong song.
    if (!s_return_pending || s_generation != s_handled) return;
    // A sting whose file did not open has no deck in use, so it counts as played out and the
    // interrupted song returns at once.
    for (const Deck& d : s_decks)
        if (d.in_use && d.path == s_wanted && !d.finished) return;
    s_return_pending = 0;
    s_sting_active = 0;
    if (!s_return.empty()) {
        s_wanted = s_return;
        s_wanted_loops = s_return_loops;
        s_fade_in = kReturnFadeIn;
        s_fade_out = kReturnFadeOut;
        // No wake is needed: this runs in the decoder's own pass, and the thread does not wait
        // while the generations differ.
        ++s_generation;
        std::fprintf(stderr, "song: back to %s after the sting\n", s_wanted.c_str());
    }
    s_return.clear();
}

// Keeps about half a second decoded on one deck; the decoder thread's work outside the lock.
void Decode(int index) {
    Deck& d = s_decks[index];
    SongDecoder* reader = nullptr;
    int rewind = 0, loops = 0;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!d.in_use || !d.opened || !d.reader || d.silent || d.ended) {
            d.rewind = 0;
            return;
        }
        rewind = d.rewind;
        d.rewind = 0;
        // The reader may be used after the lock is released because decks are assigned and readers
        // replaced in this same pass, and songs_shutdown closes them only after the thread has
        // ended.
        reader = d.reader;
        loops = d.loops;
        path = d.path;
    }
    const size_t enough = size_t(s_rate_hz) / 2;
    // Stops a looping song that gives no audio after going back to its start; without it the loop
    // would rewind again and again to no effect.
    bool rewound_without_data = false;
    bool end = false;
    if (rewind) {
        end = !song_decoder_rewind(reader);
        rewound_without_data = true;
    }
    for (int n = 0; n < kReadsPerPass && !end; ++n) {
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            // Looked at before each read, because the callback drains the queue meanwhile. At
            // 48000 Hz decoding stops at 24000 frames.
            if (d.queue.frames() >= enough) return;
        }
        s_chunk.clear();
        std::string why;
        const SongDecodeResult result = song_decoder_step(reader, &s_chunk, &why);
        if (result == SONG_DECODE_DATA) {
            std::lock_guard<std::mutex> lock(s_mutex);
            d.queue.put(s_chunk);
            rewound_without_data = false;
            continue;
        }
        if (result == SONG_DECODE_NONE) continue;
        if (result == SONG_DECODE_ERROR)
            std::fprintf(stderr, "song: %s: %s; it ends here\n", path.c_str(), why.c_str());
        // A looping song goes straight back to its start and its frames follow in the same queue,
        // so the callback sees no end. Only a second end without data between, or a failed seek,
        // marks the deck as ended.
        if (loops && !rewound_without_data && song_decoder_rewind(reader)) {
            rewound_without_data = true;
            continue;
        }
        end = true;
    }
    if (end) {
        std::lock_guard<std::mutex> lock(s_mutex);
        d.ended = 1;
    }
}

void DeviceCallback(void*, uint8_t* buffer, int bytes) {
    // Two floats make a frame of 8 bytes, so a buffer of 4096 bytes asks for 512 frames.
    songs_mix(reinterpret_cast<float*>(buffer), bytes / int(2 * sizeof(float)));
}

uintptr_t DecoderThread(void*) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s_mutex);
            // The timeout makes the thread run a pass about every 20 ms even without a request,
            // which keeps the queues filled and the volume current. A new request wakes it sooner.
            if (!s_quit && s_generation == s_handled)
                s_wake.wait_for(lock, std::chrono::milliseconds(20));
            if (s_quit) break;
        }
        songs_decoder_pass();
    }
    return 0;
}

// Takes no lock, so the decoder thread must have ended before this runs.
void CloseReaders() {
    for (Deck& d : s_decks) {
        song_decoder_close(d.reader);
        d.reader = nullptr;
    }
}

} // namespace

const SongRow* song_row(int track) {
    for (const SongRow& row : kSongTable)
        if (row.track == track) return &row;
    return nullptr;
}

int songs_find() {
    if (s_searched) return int(s_found.size());
    // Set before the search, so an empty result is kept too and the disk is not searched again
    // until songs_reset_state.
    s_searched = true;
    s_folder = ChooseFolder();
    if (s_folder.empty()) return 0;
    for (const SongRow& row : kSongTable) {
        for (const char* name : row.names) {
            if (!name || s_found.size() >= size_t(SONG_MAX_FOUND)) break;
            if (std::strlen(name) > kMaxNameChars) continue;
            // Rows share names, "battle" standing in six of them; a name already found is not
            // listed twice.
            const bool known = std::any_of(s_found.begin(), s_found.end(),
                                           [name](const Found& f) { return f.name == name; });
            if (known) continue;
            for (const char* extension : kExtensions) {
                const std::string path = s_folder + "/" + name + extension;
                std::error_code ec;
                if (path.size() > kMaxPathChars || !std::filesystem::is_regular_file(path, ec))
                    continue;
                s_found.push_back({name, path});
                break;
            }
        }
    }
    std::fprintf(stderr, "songs: %d in %s\n", int(s_found.size()), s_folder.c_str());
    return int(s_found.size());
}

const char* songs_folder() {
    return s_folder.c_str();
}

int songs_found_count() {
    return int(s_found.size());
}

// Either output may be null, and both stay untouched when 0 is returned. The order of the row's
// names decides, not the order in which files were found.
int song_for_track(int track, std::string* path, int* loops) {
    const SongRow* row = song_row(track);
    if (!row) return 0;
    for (const char* name : row->names) {
        if (!name) break;
        for (const Found& f : s_found) {
            if (f.name != name) continue;
            if (path) *path = f.path;
            if (loops) *loops = row->loops;
            return 1;
        }
    }
    return 0;
}

int songs_start() {
    if (s_started) return 1;
    if (s_start_attempted) return 0;
    // One attempt only: after a failure later requests return at once instead of trying the device
    // each time.
    s_start_attempted = 1;
    if (songs_find() == 0) return 0;
    AudioDeviceSpec spec;
    spec.rate_hz = SONG_RATE_HZ;
    spec.channels = 2;
    spec.frames = SONG_DEVICE_FRAMES;
    spec.format = AudioSampleFormat::f32;
    spec.allow_rate_change = 1;
    // Tests capture this device apart from the game's mixer under SDL's disk driver.
    spec.disk_file = std::getenv("SR1_PRISM_SONGS_DISKAUDIOFILE");
    audio_startup_lock();
    s_device = audio_device_open(spec, DeviceCallback, nullptr);
    audio_startup_unlock();
    if (!s_device) {
        std::fprintf(stderr, "songs: no audio device (%s)\n", sdl_error_text());
        return 0;
    }
    // The device may run at another rate than asked for. This must be set before the thread
    // starts, since decoders and fade steps are made for it.
    s_rate_hz = audio_device_rate_hz(s_device);
    s_clock = audio_device_ticks_ms;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_scratch.assign(size_t(4 * SONG_DEVICE_FRAMES) * 2, 0.0f);
        s_song_gain = SongGain();
        s_quit = 0;
    }
    s_thread = win32_create_named_thread("songs", DecoderThread, nullptr);
    if (!s_thread) {
        std::fprintf(stderr, "songs: no audio device (the decoder thread did not start)\n");
        audio_startup_lock();
        audio_device_close(s_device);
        s_device = nullptr;
        audio_startup_unlock();
        return 0;
    }
    // Comes last, when the rate, the scratch buffer and the decoder thread are all in place for
    // the callback.
    audio_device_pause(s_device, 0);
    std::fprintf(stderr, "songs: device at %d Hz, open at %u ms\n", s_rate_hz,
                 unsigned(audio_device_ticks_ms()));
    s_started = 1;
    return 1;
}

// Opens no device and starts no thread: the caller drives songs_decoder_pass and songs_mix itself,
// with its own clock if it gives one.
int songs_start_for_test(int rate_hz, uint32_t (*clock_ms)()) {
    s_start_attempted = 1;
    if (songs_find() == 0) return 0;
    s_rate_hz = rate_hz > 0 ? rate_hz : SONG_RATE_HZ;
    s_clock = clock_ms ? clock_ms : audio_device_ticks_ms;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_scratch.assign(size_t(4 * SONG_DEVICE_FRAMES) * 2, 0.0f);
        s_song_gain = SongGain();
    }
    s_started = 1;
    return 1;
}

void song_request(int track) {
    if (!songs_start()) return;
    const uint32_t now = s_clock();
    int row = track;
    // Death mode serves one request: the first for track 32 uses it up, and the next plays the
    // ordinary row again.
    if (track == 32 && s_death_mode) {
        row = SONG_DEATH_TRACK;
        s_death_mode = 0;
    }
    std::string path;
    int loops = 0;
    const bool found = song_for_track(row, &path, &loops) != 0;
    const bool muted = s_muted.load() != 0;
    // The game has a sting and the folder has none: the song fades out and the game's music is let
    // through. Masked requests are then ignored for kGameStingHoldMs, so that they do not mute it
    // again.
    if (IsSting(track) && !found && muted) {
        s_pause_until = now + kGameStingHoldMs;
        std::fprintf(stderr, "song: paused for the game's sting (track %d)\n", track);
        SetWantedLocked("", 0, kStingFadeOut, kFadeIn);
        MuteGameMusic(0);
        return;
    }
    if (IsSting(track) && found) {
        s_sting_until = now + kStingHoldMs;
        std::fprintf(stderr, "song: sting for track %d\n", track);
        {
            // Both changes are made under one lock, so the decoder thread never sees the sting's
            // flag without its song.
            std::lock_guard<std::mutex> lock(s_mutex);
            s_sting_active = 1;
            // s_current is left alone by stings, so one sting on top of another still goes back to
            // the song. If the game's own music was playing, there is nothing to return to.
            const std::string back = muted ? s_current : std::string();
            SetWanted(path, 0, kStingFadeOut, kStingFadeIn, &back, s_current_loops);
        }
        MuteGameMusic(1);
        return;
    }
    if (IsMasked(track)) {
        if (After(s_pause_until, now)) return;
        // This lock must end with the block, as SetWantedLocked below takes the same mutex.
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_sting_active && After(s_sting_until, now)) return;
    }
    if (found) {
        SetWantedLocked(path, loops, kFadeOut, kFadeIn);
        s_current = path;
        s_current_loops = loops;
        MuteGameMusic(1);
    } else {
        SetWantedLocked("", 0, kFadeOut, kFadeIn);
        s_current.clear();
        s_current_loops = 0;
        MuteGameMusic(0);
    }
}

void song_stop() {
    if (!s_started) return;
    SetWantedLocked("", 0, kFadeOut, kFadeIn);
    s_current.clear();
    s_current_loops = 0;
    MuteGameMusic(0);
}

void song_set_death_mode(int on) {
    s_death_mode = on != 0;
}

int song_mutes_game_music() {
    return s_muted.load();
}

void song_poll() {
    if (!s_started) return;
    std::string failed;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The swap empties s_failed, so a failure is dealt with once.
        failed.swap(s_failed);
    }
    // Silence in its place would hide the failure: the game's own music plays on.
    if (!failed.empty() && failed == s_current) {
        s_current.clear();
        s_current_loops = 0;
        MuteGameMusic(0);
    }
}

void songs_decoder_pass() {
    int opening = -1;
    SongDecoder* old_reader = nullptr;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_song_gain = SongGain();
        if (s_generation != s_handled) {
            // Marked as handled before the file is opened, so a request that arrives during the
            // opening raises the generation again and is taken up in the next pass.
            s_handled = s_generation;
            opening = AssignDeck();
            if (opening >= 0) {
                old_reader = s_decks[opening].reader;
                // Detached under the lock and closed after it; closing and opening touch files,
                // and the callback waits on the same mutex.
                s_decks[opening].reader = nullptr;
                path = s_decks[opening].path;
            }
        }
    }
    if (opening >= 0) {
        song_decoder_close(old_reader);
        std::string why;
        SongDecoder* reader = song_decoder_open(path.c_str(), s_rate_hz, &why);
        std::lock_guard<std::mutex> lock(s_mutex);
        Deck& d = s_decks[opening];
        if (reader) {
            song_decoder_set_loops(reader, d.loops);
            d.reader = reader;
            d.channels = song_decoder_channels(reader);
            d.rate = song_decoder_source_rate(reader);
            d.opened = 1;
            // Room for one second of stereo, twice what Decode aims to keep queued, so that the
            // buffer seldom grows under the lock.
            d.queue.samples.reserve(size_t(s_rate_hz) * 2);
        } else {
            std::fprintf(stderr, "song: %s: %s\n", path.c_str(), why.c_str());
            std::fprintf(stderr, "song: couldn't play %s\n", path.c_str());
            FreeDeck(d);
            s_failed = path;
        }
        d.needs_open = 0;
    }
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        for (Deck& d : s_decks) {
            if (!d.in_use || !d.audible || d.reported) continue;
            d.reported = 1;
            std::fprintf(stderr, "song: %s is playing (%d Hz, %d channels; gain %.2f)\n",
                         d.path.c_str(), d.rate, d.channels, double(s_song_gain));
        }
        CheckStingEnd();
    }
    for (int i = 0; i < SONG_DECKS; ++i)
        Decode(i);
}

void songs_mix(float* stereo, int frames) {
    if (!stereo || frames <= 0) return;
    // Starts from silence, since decks are added to the buffer and a deck that runs short adds
    // nothing for the rest.
    std::memset(stereo, 0, size_t(frames) * 2 * sizeof(float));
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        const size_t capacity = s_scratch.size() / 2;
        const float song_gain = s_song_gain;
        for (Deck& d : s_decks) {
            if (!d.in_use || !d.opened || d.silent) continue;
            // A request larger than the scratch buffer is mixed only as far as that reaches; the
            // rest stays silent.
            const size_t m = std::min(size_t(frames), capacity);
            const size_t e = d.queue.get(s_scratch.data(), m);
            bool heard = false;
            for (size_t i = 0; i < m; ++i) {
                if (d.gain < d.target)
                    d.gain = std::min(d.target, d.gain + d.step);
                else if (d.gain > d.target)
                    d.gain = std::max(d.target, d.gain - d.step);
                // Tested after the gain has moved, so a fade takes its set time even when the
                // queue has run dry.
                if (i >= e) continue;
                const float g = d.gain * song_gain;
                stereo[2 * i] += s_scratch[2 * i] * g;
                stereo[2 * i + 1] += s_scratch[2 * i + 1] * g;
                if (d.gain > 0) heard = true;
            }
            if (heard) d.audible = 1;
            // Faded out, but not finished: queue and reader keep their place for AssignDeck to
            // carry on from.
            if (d.target <= 0 && d.gain <= 0) {
                d.silent = 1;
                d.silent_since = s_clock();
            }
            // Finished only when the queue fell short of this buffer. With 300 frames left of 1024
            // wanted that is now; with exactly 1024 left it is the next call, which gets none.
            if (d.ended && e < m && d.queue.frames() == 0) {
                d.finished = 1;
                d.silent = 1;
                d.silent_since = s_clock();
            }
        }
    }
    for (int i = 0; i < frames * 2; ++i)
        stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
}

void songs_shutdown() {
    if (s_thread) {
        {
            // Setting the flag under the lock keeps it from falling between the thread's test and
            // its wait. The thread is joined first, then the device closed, and only then the
            // readers. s_start_attempted stays set, so songs_start works again only after
            // songs_reset_state.
            std::lock_guard<std::mutex> lock(s_mutex);
            s_quit = 1;
        }
        s_wake.notify_all();
        win32_wait_for_single_object(s_thread, WIN32_INFINITE);
        win32_close_handle(s_thread);
        s_thread = nullptr;
    }
    if (s_device) {
        audio_startup_lock();
        audio_device_close(s_device); // waits for a running callback
        s_device = nullptr;
        audio_startup_unlock();
    }
    CloseReaders();
    s_started = 0;
}

SongDeckView song_deck_view(int deck) {
    SongDeckView v{};
    if (deck < 0 || deck >= SONG_DECKS) return v;
    std::lock_guard<std::mutex> lock(s_mutex);
    const Deck& d = s_decks[deck];
    v.in_use = d.in_use;
    v.opened = d.opened;
    v.silent = d.silent;
    v.ended = d.ended;
    v.finished = d.finished;
    v.audible = d.audible;
    v.path = d.path;
    v.gain = d.gain;
    v.target = d.target;
    v.step = d.step;
    v.queued_frames = d.queue.frames();
    return v;
}

uint32_t songs_deck_assignments() {
    // Counts songs placed on a newly chosen deck; one that carries on or restarts on its own deck
    // adds nothing.
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_assignments;
}

void songs_set_folders_for_test(const char* base, const char* developer) {
    // Only the pointers are kept, so the strings must outlive their use. They matter to the next
    // search, and songs_reset_state leaves them set.
    s_base_override = base;
    s_developer_override = developer;
}

void songs_reset_state() {
    // Must come before the lock: it takes the same mutex and waits for a thread that needs it. The
    // decks can then be replaced, as their readers are closed.
    songs_shutdown();
    std::lock_guard<std::mutex> lock(s_mutex);
    for (Deck& d : s_decks)
        d = Deck();
    s_searched = false;
    s_folder.clear();
    s_found.clear();
    s_wanted.clear();
    s_wanted_loops = 0;
    s_fade_out = kFadeOut;
    s_fade_in = kFadeIn;
    s_generation = s_handled = 0;
    s_return.clear();
    s_return_loops = s_return_pending = s_sting_active = 0;
    s_failed.clear();
    s_scratch.clear();
    s_assignments = 0;
    s_quit = 0;
    s_rate_hz = SONG_RATE_HZ;
    s_clock = audio_device_ticks_ms;
    s_started = s_start_attempted = s_death_mode = 0;
    s_muted.store(0);
    s_current.clear();
    s_current_loops = 0;
    s_sting_until = s_pause_until = 0;
}
