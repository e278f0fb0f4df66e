// Voice recordings of the dialogue: scene lines by their place in the script or by their text,
// radio lines and the films' voices, played on a queued audio device of their own, and the
// voiced scenes that show a line's film with its subtitle.
#include "audio/voice.h"

#include "audio/audio_services.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/audio_device.h"
#include "platform/clock_state.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "platform/standin_log.h"
#include "platform/win32.h"
#include "render/render_services.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A longer scene name is cut to 31 characters when voice_set_scene copies it, and the recording
// names are built from the cut form. The s_scene array has one more byte for the terminator.
constexpr size_t kSceneNameChars = 31;
constexpr int kDeviceFrames = 2048;
constexpr uint32_t kDrainGraceMs = 1000;
// Under the test clock: the slice of a wait for the device, and how long past the line and its
// second the device may lag before the line ends anyway.
constexpr uint32_t kDeviceWaitSliceMs = 5;
constexpr uint32_t kDeviceLagLimitMs = 10000;
constexpr uint32_t kWavLimitBytes = 256u << 20;
// The film fills rows 0 to 151 and the subtitle is printed at row 160, so the text stays clear of
// the picture.
constexpr int kPictureRows = 152;
constexpr int kSubtitleY = 160;
// A room film without a duration of its own lasts by the length of its text: a line of 40 bytes
// gives 40 * 45 + 2000 = 3800 ms.
constexpr uint32_t kRoomMsPerChar = 45, kRoomExtraMs = 2000;

// PlayWav moves a scene line to kPlaying, and UpdatePlaying moves it to kDone once the sound and a
// second of silence are over. kDone then stays until StopLine, the next line or a reset, so a
// caller may ask late and still learn that the line ended.
enum LineState { kIdle = 0, kPlaying = 1, kDone = 2 };

void StopLine();
int UpdatePlaying();

char s_scene[kSceneNameChars + 1];
// The device stays open from line to line and is replaced when a WAV of another format comes.
// Ending the scene or resetting the state closes it.
AudioDevice* s_device = nullptr;
AudioDeviceSpec s_device_spec;
// Counts successful opens. DeviceFor also takes the number of the next disk file from it.
int s_opens = 0;
int s_state = kIdle;
bool s_drained = false; // the queue ran empty at s_drain_ms
uint32_t s_drain_ms = 0;
// Under the test clock the line's time runs on the game's clock from its start for its length;
// the device, which plays in real time, is watched on a clock of its own.
uint32_t s_start_ms = 0, s_length_ms = 0;
uint32_t s_device_start_ms = 0;
bool s_device_drained = false; // the device's queue was seen empty at s_device_drain_ms
uint32_t s_device_drain_ms = 0;
// Set before the attempt, so a missing or unreadable index is not looked for again at each line.
// voice_reset_state clears it together with the index.
bool s_index_tried = false;
VoiceIndex s_index;
VoiceGameHooks s_hooks;

uint32_t GameNow() {
    return win32_get_tick_count();
}
uint32_t (*s_now)() = GameNow;

void RealSleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
uint32_t (*s_device_now)() = audio_device_ticks_ms;
void (*s_device_sleep)(uint32_t ms) = RealSleep;

// An unset or empty variable and exactly "0" mean off; any other value turns the trace on. The
// environment is read at each call.
bool TraceOn() {
    const char* value = std::getenv("SR1_PRISM_VOICE_TRACE");
    return value && value[0] && std::strcmp(value, "0") != 0;
}

int PlayerRank() {
    return s_hooks.player_rank ? s_hooks.player_rank() : -1;
}

// The game's side of a voiced scene.
void GameSubtitle(const char* text, int key, int colour) {
    // The picture rows show the film through the key colour; the back buffer is cleared too, so
    // that nothing copies the old picture back over it.
    Viewport picture = dibViewport;
    if (picture.pixels) {
        // The clip is set on the local copy and covers 320 columns and rows 0 to 151, so the fill
        // or copy below stays within the picture rows.
        SetViewportClip(&picture, 0, 0, 319, kPictureRows - 1);
        if (sceneViewport.pixels) {
            FillViewport(&sceneViewport, key);
            CopyViewport(&sceneViewport, &picture);
        } else {
            FillViewport(&picture, key);
        }
    }
    const TextWindow* window = pCurrentTextWindow;
    if (window && window->viewport && window->viewport->pixels) {
        // The window is cleared even when it has no font, so the previous text goes in either
        // case. The line is passed as an argument, not as the format, so a percent sign in it is
        // plain text.
        FillViewport(window->viewport, key);
        if (window->font) PrintBuffered("%X%Y%F%s%P", 0, kSubtitleY, colour, text);
    }
}

// With no event waiting, the outputs keep what the caller put there.
int GamePollEvent(int* type, int* value) {
    EventRecord record{};
    if (!PollEvent(&record)) return 0;
    *type = record.type;
    *value = record.data;
    return 1;
}

// The entries are matched to the fields of VoiceSceneIo by position, so their order must follow
// the struct. Films travel as void*, which lets a replacement table use a film type of its own.
const VoiceSceneIo kGameIo = {
    [] { return win32_get_tick_count(); },
    [](uint32_t ms) { win32_sleep(ms); },
    [] { PumpEvents(); },
    GamePollEvent,
    [] { FlushEvents(); },
    [] { return cEscapePressed ? 1 : 0; },
    [] { return present_can_show_picture(); },
    [](const uint8_t* pixels, int w, int h) { return present_show_picture(pixels, w, h); },
    [] { present_hide_picture(); },
    [](int key, int rows) { present_set_picture_key(key, rows); },
    [] { present_idle(); },
    [] {
        DIBmarkDirty();
        DIBslamReal();
    },
    [] {
        // A negative frame time becomes 0. Converted to unsigned as it stands, -1 would be
        // 4294967295, and the scene loop would wait that many milliseconds between presents.
        const int32_t ms = nFrameMilliseconds.load();
        return uint32_t(ms > 0 ? ms : 0);
    },
    GameSubtitle,
    [](const char* path) { return static_cast<void*>(cutscene_video_open(path)); },
    [](void* film) { cutscene_video_close(static_cast<CutsceneVideo*>(film)); },
    [](void* film, uint32_t t) {
        return cutscene_video_advance(static_cast<CutsceneVideo*>(film), t);
    },
    [](void* film, int* w, int* h) {
        return cutscene_video_pixels(static_cast<const CutsceneVideo*>(film), w, h);
    },
    [](void* film) { return cutscene_video_rewind(static_cast<CutsceneVideo*>(film)); },
};
const VoiceSceneIo* s_io = &kGameIo;

void Note(const char* call) {
    service_note(call);
}

void LoadIndexOnce() {
    if (s_index_tried) return;
    s_index_tried = true;
    char path[4096];
    if (!cutscene_find_asset("talk/text.tsv", path, sizeof path)) return;
    FILE* file = OpenFileForReading(path, kVoiceIndexLimitBytes);
    if (!file) {
        std::fprintf(stderr, "voice: %s does not open (or is over %zu bytes); no lines by text\n",
                     path, kVoiceIndexLimitBytes);
        return;
    }
    std::string bytes;
    char chunk[65536];
    size_t got;
    // A short last chunk is appended at its real length, and a read error ends the loop like the
    // end of the file: what came before it is still parsed.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);
    voice_index_parse(bytes.data(), bytes.size(), path, &s_index);
    std::fprintf(stderr, "voice: %d recordings by text from %s\n", int(s_index.rows.size()), path);
}

// The recording found by the line's text: its name ("talk/text/...") and the path of the file
// with the extension.
bool FindByText(const char* text, const char* extension, std::string* name, char* path,
                size_t path_size) {
    LoadIndexOnce();
    const std::string key = voice_normalise(text);
    // Text that normalises to nothing has no key to look up, so it counts as not found.
    if (key.empty()) return false;
    const int row = voice_index_find(s_index, key, PlayerRank());
    if (row < 0) return false;
    *name = "talk/text/" + s_index.rows[size_t(row)].name;
    // By now the name is already filled in, even if the file turns out to be absent, so callers
    // may use it just when the result is true.
    return cutscene_find_named_asset((*name + extension).c_str(), path, path_size) != 0;
}

// The line's own recording by its place in the script: the rank variant first when the text
// names the rank.
bool FindByName(int record, const char* text, const char* extension, std::string* name, char* path,
                size_t path_size) {
    const std::string plain = voice_line_name(record);
    const int rank = PlayerRank();
    // With rank 3, a plain name ending in "_r7" is tried first as "_r7_rk3". If that file is
    // absent the plain recording serves for all ranks. A rank of -1, as when no hook is set, skips
    // the variant.
    if (text && std::strstr(text, "$R") && s_hooks.player_rank && rank >= 0) {
        const std::string ranked = plain + "_rk" + std::to_string(rank);
        if (cutscene_find_asset((ranked + extension).c_str(), path, path_size)) {
            *name = ranked;
            return true;
        }
    }
    if (cutscene_find_asset((plain + extension).c_str(), path, path_size)) {
        *name = plain;
        return true;
    }
    return false;
}

// The place in the script wins over the text. The index of texts is therefore loaded only when a
// lookup by place has failed, or when a radio line asks by text.
bool FindLine(int record, const char* text, const char* extension, std::string* name, char* path,
              size_t path_size) {
    return FindByName(record, text, extension, name, path, path_size) ||
           FindByText(text, extension, name, path, path_size);
}

// The buffer size and disk file are left out on purpose: DeviceFor sets both itself, so comparing
// them with a WAV's spec would force a new device for the same format.
bool SameFormat(const AudioDeviceSpec& a, const AudioDeviceSpec& b) {
    return a.rate_hz == b.rate_hz && a.channels == b.channels && a.format == b.format;
}

void CloseDevice() {
    if (!s_device) return;
    audio_startup_lock();
    audio_device_close(s_device);
    s_device = nullptr;
    audio_startup_unlock();
}

// The device for the WAV's format: the open one when it matches, else a new one.
bool DeviceFor(const AudioDeviceSpec& format, const char* path) {
    if (s_device && SameFormat(s_device_spec, format)) return true;
    audio_startup_lock();
    if (s_device) audio_device_close(s_device);
    // Cleared before the open, so that a failed open leaves no pointer to the closed device and
    // the next line simply tries again.
    s_device = nullptr;
    AudioDeviceSpec spec = format;
    spec.frames = kDeviceFrames;
    std::string disk_file;
    // Each device writes to its own numbered file: a base of "out" gives "out.1", then "out.2". A
    // failed open does not use up its number.
    if (const char* base = std::getenv(kVoiceDiskFileVariable); base && *base)
        disk_file = std::string(base) + "." + std::to_string(s_opens + 1);
    spec.disk_file = disk_file.empty() ? nullptr : disk_file.c_str();
    s_device = audio_device_open_queued(spec);
    spec.disk_file = nullptr; // the name lives only for the open
    if (s_device) {
        s_device_spec = spec;
        ++s_opens;
    }
    audio_startup_unlock();
    if (!s_device) {
        std::fprintf(stderr,
                     "voice: no voice device for %d Hz, %d channels (%s); %s stays silent\n",
                     format.rate_hz, format.channels, sdl_error_text(), path);
        return false;
    }
    return true;
}

// Plays the WAV at `path`; a scene line also starts the line state and its log line.
bool PlayWav(const char* path, const std::string& name, bool scene_line) {
    AudioWav wav;
    if (!audio_wav_load(path, kWavLimitBytes, &wav)) {
        std::fprintf(stderr, "voice: %s is not a WAV that plays (%s); the line stays silent\n",
                     path, sdl_error_text());
        return false;
    }
    if (!DeviceFor(wav.spec, path)) {
        audio_wav_free(&wav);
        return false;
    }
    // Lines, radio and film voices share this one queue, so whatever still sounds is cut here. A
    // WAV that failed to load has already returned above and leaves the queue as it was.
    audio_device_clear_queue(s_device);
    // Kept in a local because the WAV is freed before the length is worked out.
    const uint32_t bytes = wav.size_bytes;
    const bool queued = audio_device_queue(s_device, wav.samples, bytes) != 0;
    audio_wav_free(&wav);
    if (!queued) {
        std::fprintf(stderr, "voice: %s could not be queued (%s)\n", path, sdl_error_text());
        return false;
    }
    audio_device_pause(s_device, 0);
    record_voice_start(path);
    if (scene_line) {
        s_state = kPlaying;
        s_drained = false;
        s_drain_ms = 0;
        const uint32_t per_second = uint32_t(s_device_spec.rate_hz) *
                                    uint32_t(s_device_spec.channels) *
                                    uint32_t(audio_sample_bytes(s_device_spec.format));
        // At 22050 Hz, one channel and 2 bytes a sample, 88200 bytes make 88200 * 1000 / 44100 =
        // 2000 ms. The product is taken in 64 bits because it passes the 32-bit range from about
        // 4.3 MB on.
        const uint32_t length_ms = per_second ? uint32_t(uint64_t(bytes) * 1000 / per_second) : 0;
        // Both clocks are read at the start, as the game's clock and the device's clock need not
        // run together. Each later difference must use the start taken from the same clock.
        s_start_ms = s_now();
        s_length_ms = length_ms;
        s_device_start_ms = s_device_now();
        s_device_drained = false;
        s_device_drain_ms = 0;
        std::fprintf(stderr, "voice: %s at %u ms, %u ms long\n", name.c_str(), s_now(), length_ms);
    }
    return true;
}

// A line over a film: the film plays (looping or once) until the line is done, or, without a
// line, until `duration_ms`; Escape or a key or button ends it early.
void RunVoicedScene(void* film, bool looping, const char* text, uint32_t duration_ms,
                    const char* name) {
    const VoiceSceneIo& io = *s_io;
    const char* expanded = s_hooks.expand_text ? s_hooks.expand_text(text) : text;
    const int key = s_hooks.key_colour ? s_hooks.key_colour() : 0;
    const int colour = s_hooks.subtitle_colour ? s_hooks.subtitle_colour() : 0;
    io.draw_subtitle(expanded ? expanded : "", key, colour);
    io.set_key(key, kPictureRows);
    // Input queued before the scene is dropped, or an earlier key press would skip the film at
    // once.
    io.flush_events();
    // Taken once, before the loop. A room film started while a line is under way follows that line
    // and ignores duration_ms; if the line is already done, the scene ends after its first pass.
    const bool with_line = s_state != kIdle;
    const uint32_t start = io.now_ms();
    uint32_t last_present = start;
    uint32_t film_start = start;
    bool film_ended = false;
    for (;;) {
        io.pump();
        const uint32_t now = io.now_ms();
        bool new_frame = false;
        if (!film_ended) {
            const int result = io.advance(film, now - film_start);
            if (result == 1) {
                new_frame = true;
            } else if (result < 0) {
                // A looping film restarts its own time at now and fetches frame 0 in the same
                // pass, so there is no gap. If the rewind fails, the last picture stays up until
                // the scene is over.
                if (looping && io.rewind(film)) {
                    film_start = now;
                    new_frame = io.advance(film, 0) == 1;
                } else {
                    film_ended = true;
                }
            }
        }
        const uint32_t frame_ms = io.frame_ms();
        if (new_frame) {
            int w = 0, h = 0;
            const uint8_t* pixels = io.pixels(film, &w, &h);
            if (pixels) io.show(pixels, w, h);
            // A new frame is handed over at once, but presents are paced by the game's frame time.
            // With 33 ms, a frame arriving 20 ms after the last present just idles, and a later
            // pass presents it.
            if (now - last_present >= frame_ms) {
                io.present();
                last_present = now;
            } else {
                io.idle();
            }
        } else if (now - last_present >= frame_ms) {
            io.present();
            last_present = now;
        } else {
            // Gives up the processor for a moment, since nothing is due and the loop would
            // otherwise spin.
            io.sleep_ms(1);
        }

        int type = 0, value = 0;
        // One event is taken per pass; those of other types are consumed without effect.
        if (io.poll_event(&type, &value) && (type == 2 || type == 3 || type == 5 || type == 10)) {
            StopLine();
            io.flush_events();
            // Empties what is still queued, so that the press that skipped the scene does not also
            // act on whatever runs next.
            while (io.poll_event(&type, &value) != 0) {
            }
            ClearKeysKeepModifiers();
            io.hide();
            io.set_key(-1, 0);
            std::fprintf(stderr, "voiced: %s %u ms (skipped by input event %d, value %d)\n", name,
                         io.now_ms() - start, type, value);
            return;
        }
        bool over = false;
        // A film that plays once is shown to its end even if the voice is shorter, and its last
        // picture holds if the voice is longer. A looping film stops as soon as the line is done.
        // UpdatePlaying must run before s_state is read, because it is what moves the line to
        // kDone.
        if (looping || film_ended)
            over = with_line ? (UpdatePlaying(), s_state == kDone)
                             : io.now_ms() - start >= duration_ms;
        if (over || io.escaped()) break;
    }
    // Besides silencing the device, this takes a finished line from kDone back to kIdle, so
    // voice_is_done returns 0 after the scene.
    StopLine();
    io.hide();
    io.set_key(-1, 0);
    std::fprintf(stderr, "voiced: %s %u ms\n", name, io.now_ms() - start);
}

} // namespace

std::string voice_line_name(int record) {
    int module = 0, series = 0, mission = 0;
    if (s_hooks.position) s_hooks.position(&module, &series, &mission);
    // Position 1, 2, 3, scene "intro" and record 7 give "talk/c1_s2m3_intro_r7". With 31 scene
    // characters and four full-width ints the name still fits in 128 bytes.
    char name[128];
    std::snprintf(name, sizeof name, "talk/c%d_s%dm%d_%s_r%d", module, series, mission, s_scene,
                  record);
    return name;
}

void voice_set_game_hooks(const VoiceGameHooks& hooks) {
    s_hooks = hooks;
}

const VoiceGameHooks& voice_game_hooks() {
    return s_hooks;
}

const VoiceSceneIo* voice_scene_game_io() {
    return &kGameIo;
}

// The pointer is kept, not the table's contents, so the caller's table must outlive its use. Null
// restores the game's own.
void voice_set_scene_io(const VoiceSceneIo* io) {
    s_io = io ? io : &kGameIo;
}

// The running line's start and drain times are readings of this clock, so it should change between
// lines, not during one.
void voice_set_clock(uint32_t (*now_ms)()) {
    s_now = now_ms ? now_ms : GameNow;
}

void voice_set_device_clock(uint32_t (*now_ms)(), void (*sleep_ms)(uint32_t ms)) {
    s_device_now = now_ms ? now_ms : audio_device_ticks_ms;
    s_device_sleep = sleep_ms ? sleep_ms : RealSleep;
}

int voice_device_opens() {
    return s_opens;
}

int voice_device_is_open() {
    return s_device ? 1 : 0;
}

// Returns everything to its start values except the game hooks, which stay set. The index is
// emptied along with its tried flag, so the next lookup by text reads the file again.
void voice_reset_state() {
    if (s_device) {
        audio_device_clear_queue(s_device);
        CloseDevice();
    }
    s_scene[0] = 0;
    hd_assets_remember_misses(0);
    s_device_spec = AudioDeviceSpec{};
    s_opens = 0;
    s_state = kIdle;
    s_drained = false;
    s_drain_ms = 0;
    s_start_ms = s_length_ms = 0;
    s_device_start_ms = 0;
    s_device_drained = false;
    s_device_drain_ms = 0;
    s_index_tried = false;
    s_index = VoiceIndex{};
    s_now = GameNow;
    s_device_now = audio_device_ticks_ms;
    s_device_sleep = RealSleep;
    s_io = &kGameIo;
}

void voice_set_scene(const char* name) {
    Note("voice_set_scene");
    std::snprintf(s_scene, sizeof s_scene, "%s", name ? name : "");
    // A looping script asks for its lines' recordings again at every replay.
    hd_assets_remember_misses(1);
}

int voice_scene_active() {
    Note("voice_scene_active");
    return s_scene[0] != 0;
}

void voice_end_scene() {
    Note("voice_end_scene");
    // The line stops while the device is still open, since StopLine clears its queue and may trace
    // the bytes left.
    StopLine();
    s_scene[0] = 0;
    CloseDevice();
    hd_assets_remember_misses(0);
}

void voice_stop() {
    Note("voice_stop");
    StopLine();
}

namespace {

// Works in any state. The queue is cleared even when no line is active, which also cuts a radio or
// film voice, while record_voice_stop is called just for a line that was playing or done.
void StopLine() {
    if (s_state == kPlaying && TraceOn() && s_device)
        std::fprintf(stderr, "voice: stopped at %u ms with %u bytes left\n", s_now(),
                     audio_device_queued_bytes(s_device));
    if (s_device) audio_device_clear_queue(s_device);
    if (s_state != kIdle) record_voice_stop();
    s_state = kIdle;
}

} // namespace

int voice_play_line(int record, const char* line, int may_be_video) {
    Note("voice_play_line");
    StopLine();
    if (!line || !line[0] || !s_scene[0]) return 0;
    char path[4096];
    std::string name;
    // When the line has a film that can be shown, this returns 0 and starts no sound, leaving the
    // voice to voice_play_video_line. The previous line has been stopped by then in any case.
    if (may_be_video && s_io->can_show() &&
        FindLine(record, line, ".mp4", &name, path, sizeof path))
        return 0;
    if (!FindLine(record, line, ".wav", &name, path, sizeof path)) return 0;
    return PlayWav(path, name, true) ? 1 : 0;
}

// This looks for the file and does not ask whether a picture can be shown, so a 1 here does not
// promise that voice_play_video_line will play it.
int voice_line_has_video(int record, const char* line) {
    Note("voice_line_has_video");
    if (!s_scene[0] || !line || !line[0]) return 0;
    char path[4096];
    std::string name;
    return FindLine(record, line, ".mp4", &name, path, sizeof path) ? 1 : 0;
}

int voice_play_video_line(int record, const char* line) {
    Note("voice_play_video_line");
    if (!s_scene[0] || !line || !s_io->can_show()) return 0;
    char path[4096];
    std::string name;
    if (!FindLine(record, line, ".mp4", &name, path, sizeof path)) return 0;
    const size_t length = std::strlen(path);
    if (length < 4) return 0;
    // The voice is the WAV beside the film: "a/b.mp4" needs "a/b.wav". The length check above
    // keeps the subtraction from wrapping.
    std::string wav(path, length - 4);
    wav += ".wav";
    StopLine();
    // The sound starts first, and without it the film is not opened. If the film then fails to
    // open, the sound is stopped again, so a result of 0 leaves no line playing.
    if (!PlayWav(wav.c_str(), name, true)) return 0;
    void* film = s_io->open_film(path);
    if (!film) {
        StopLine();
        return 0;
    }
    // The duration of 0 is not used, because PlayWav has just put the line in kPlaying and the
    // scene waits for that.
    RunVoicedScene(film, false, line, 0, name.c_str());
    s_io->close_film(film);
    return 1;
}

int voice_play_room_line(const char* room, const char* line, int duration_ms) {
    Note("voice_play_room_line");
    if (!s_scene[0] || !room || !line || !line[0] || !s_io->can_show()) return 0;
    char name[64], path[4096];
    std::snprintf(name, sizeof name, "room-%s", room);
    if (!cutscene_find_mp4(name, path, sizeof path)) return 0;
    void* film = s_io->open_film(path);
    if (!film) return 0;
    const uint32_t ms = duration_ms > 0
                            ? uint32_t(duration_ms)
                            : uint32_t(kRoomMsPerChar * std::strlen(line) + kRoomExtraMs);
    RunVoicedScene(film, true, line, ms, name);
    s_io->close_film(film);
    return 1;
}

void voice_play_radio(const char* text) {
    Note("voice_play_radio");
    if (!text || !text[0]) return;
    char path[4096];
    std::string name;
    // Radio lines are found by text alone and need no active scene. They start without touching
    // the line state, and one with no recording is silently passed over.
    if (!FindByText(text, ".wav", &name, path, sizeof path)) return;
    if (PlayWav(path, name, false)) std::fprintf(stderr, "radio: %s\n", name.c_str());
}

int voice_play_film(const char* name) {
    Note("voice_play_film");
    if (!name || !name[0]) return 0;
    char path[4096];
    const std::string file = std::string(name) + ".wav";
    if (!cutscene_find_named_asset(file.c_str(), path, sizeof path)) return 0;
    if (!PlayWav(path, name, false)) return 0;
    std::fprintf(stderr, "film voice: %s\n", name);
    return 1;
}

void voice_stop_film() {
    Note("voice_stop_film");
    if (s_device) audio_device_clear_queue(s_device);
    record_voice_stop();
}

namespace {

// When the device's queue is first seen empty, on the device's clock.
void NoteDeviceDrain() {
    // Just the first sighting is recorded, because the second of silence is counted from it. No
    // device at all counts as an empty queue.
    if (s_device_drained || (s_device && audio_device_queued_bytes(s_device) > 0)) return;
    s_device_drained = true;
    s_device_drain_ms = s_device_now();
}

} // namespace

int voice_is_queued() {
    Note("voice_is_queued");
    if (s_state != kPlaying) return 0;
    if (clock_is_virtual()) {
        NoteDeviceDrain();
        // The second of grace is left out here, unlike in voice_is_playing. A line of 2000 ms
        // started at 500 gives 1 up to 2499 and 0 from 2500.
        return s_now() - s_start_ms < s_length_ms ? 1 : 0;
    }
    return s_device && audio_device_queued_bytes(s_device) > 0 ? 1 : 0;
}

int voice_is_playing() {
    Note("voice_is_playing");
    return UpdatePlaying();
}

namespace {

// The test clock jumps ahead while the device plays in real time. So the line lasts its length
// and its second on the game's clock, which gives a scripted run one outcome, and then the game's
// clock stands while the device plays the rest of it and a real second of silence after it, so
// that the device sounds what the game meant.
int UpdatePlayingOnTestClock() {
    // Noted on every call, also while the game's clock still has time to run, so the drain time
    // lies close to when the sound really ended.
    NoteDeviceDrain();
    if (s_now() - s_start_ms < s_length_ms + kDrainGraceMs) return 1;
    // For a line of 2000 ms the game's clock must pass 3000 ms first; the device may then take up
    // to 13000 ms from its own start. Once the queue has been seen empty, the limit no longer
    // counts and just the second of silence is awaited.
    const uint32_t limit = s_length_ms + kDrainGraceMs + kDeviceLagLimitMs;
    for (;;) {
        NoteDeviceDrain();
        const uint32_t now = s_device_now();
        if (s_device_drained) {
            if (now - s_device_drain_ms >= kDrainGraceMs) break;
        } else if (now - s_device_start_ms >= limit) {
            std::fprintf(stderr,
                         "voice: the device still plays the line %u ms after it began; "
                         "it ends now\n",
                         now - s_device_start_ms);
            break;
        }
        // This blocks the caller. A replacement device clock must advance, by itself or through
        // the sleep function, or the loop does not end.
        s_device_sleep(kDeviceWaitSliceMs);
    }
    s_state = kDone;
    if (TraceOn())
        std::fprintf(stderr, "voice: done at %u ms (the device drained %u ms after the start)\n",
                     s_now(), s_device_drain_ms - s_device_start_ms);
    return 0;
}

int UpdatePlaying() {
    if (s_state != kPlaying) return 0;
    if (clock_is_virtual()) return UpdatePlayingOnTestClock();
    if (s_device && audio_device_queued_bytes(s_device) > 0) return 1;
    const uint32_t now = s_now();
    // The silence is counted from the first call that finds the queue empty, not from the true end
    // of the sound. Seen empty at 5000 ms, the line is done at the first call from 6000 ms on, so
    // callers have to keep polling.
    if (!s_drained) {
        s_drained = true;
        s_drain_ms = now;
        if (TraceOn()) std::fprintf(stderr, "voice: drained at %u ms\n", now);
        return 1;
    }
    if (now - s_drain_ms < kDrainGraceMs) return 1;
    s_state = kDone;
    if (TraceOn()) std::fprintf(stderr, "voice: done at %u ms\n", now);
    return 0;
}

} // namespace

int voice_is_done() {
    Note("voice_is_done");
    // Moves the state on first, so a caller that polls this function alone still sees the line
    // end. A line that was stopped or did not start is idle and gives 0, not done.
    UpdatePlaying();
    return s_state == kDone ? 1 : 0;
}
