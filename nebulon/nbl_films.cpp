// The demo's films: the full-screen player on the program's clock, the named cutscenes around
// the flights and the start-up sequence that opens the demo.
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_lmov.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_sound.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/paths.h"
#include "platform/standin_log.h"
#include "platform/win32.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPassMs = 8;
constexpr uint32_t kStillWaitMs = 100;
constexpr double kDeviceLatencyS = 512.0 / 48000.0; // one output buffer of the demo's device
constexpr int kMaxFilms = 9;
constexpr int kIntroPositions = 12;
constexpr size_t kPathLimit = PATH_MAX;

struct CutsceneInfo {
    const char* name;
    const char* films[kMaxFilms]; // null-ended; "LANDING7.%02d" numbered by the condition
    const char* song;             // null: none
    int volume;
};
const CutsceneInfo kCutscenes[NBL_CUTSCENES] = {
    {"opening", {"OPEN0", "OPEN1", "OPEN2", "OPEN3"}, "DOCKING.MooV", 30},
    {"launch",
     {"ARMOR", "HALL", "LAUNCH01", "LAUNCH02", "LAUNCH03", "LAUNCH04.00", "LAUNCH06.00",
      "LAUNCH07.00", "LAUNCH08.00"},
     "ARMOR.MooV",
     50},
    {"landing",
     {"LANDING1.00", "LANDING2.00", "LANDING1", "LANDING4.00", "LANDING5.00", "LANDING6.00",
      "LANDING7.%02d"},
     "LANDING.MooV",
     50},
    {"funeral", {"FUNSERV0", "FUNSERVA"}, nullptr, 0},
    {"funeral", {"FUNSERVB"}, nullptr, 0},
    {"stranded", {"BUC"}, "LASTRITE.MooV", 50},
};

bool IsFuneral(int index) {
    return index == NBL_CUTSCENE_FUNERAL_1 || index == NBL_CUTSCENE_FUNERAL_2;
}

// The keys that skip a film when they are let go.
bool IsSkipKey(int key) {
    return key == DEMO_KEY_BACKSPACE || key == DEMO_KEY_RETURN || key == DEMO_KEY_ESCAPE ||
           key == DEMO_KEY_SPACE || key == DEMO_KEY_KP_ENTER;
}

// Whether the file can be opened for reading; the error text says why not.
bool Readable(const std::string& path) {
    FILE* file = OpenFileForReading(path.c_str(), 0);
    if (!file) {
        nbl_fail("Couldn't open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::fclose(file);
    return true;
}

int PathTooLong(const char* what, const std::string& path) {
    return nbl_fail("NBL %s path is too long: %s", what, path.c_str());
}

// The last picture at half brightness: every entry at the natural end, all but the first and
// the last when skipped.
void Darken(NblPalette* palette, bool skipped) {
    const int first = skipped ? 1 : 0, last = skipped ? 254 : 255;
    for (int k = first; k <= last; ++k)
        for (int c = 0; c < 3; ++c)
            palette->rgba[4 * k + c] = uint8_t(palette->rgba[4 * k + c] / 2);
}

// The player's state between passes.
struct Playback {
    int focused = 0;
    int paused = 0;
    int key = 0;         // the skip key pressed in this film, whose release skips it
    int button_held = 0; // the left button pressed in this film
    int window_event = 0;
};

// One event: 2 quit, 1 skip, else 0.
int FilmEvent(Playback* p, const DemoEvent& e) {
    switch (e.kind) {
    case DEMO_EVENT_QUIT:
        return 2;
    case DEMO_EVENT_FOCUS_LOST:
        p->focused = 0;
        p->key = 0;
        p->button_held = 0;
        p->window_event = 1;
        return 0;
    case DEMO_EVENT_FOCUS_GAINED:
        p->focused = demo_window_has_focus();
        p->window_event = 1;
        return 0;
    case DEMO_EVENT_RESIZED:
    case DEMO_EVENT_OTHER:
        p->window_event = 1;
        return 0;
    case DEMO_EVENT_KEY_DOWN:
        if (!p->focused || e.repeat) return 0;
        if (IsSkipKey(e.key)) p->key = e.key;
        if (e.key == 'p') p->paused = !p->paused;
        return 0;
    case DEMO_EVENT_KEY_UP:
        return p->key != 0 && e.key == p->key ? 1 : 0;
    case DEMO_EVENT_BUTTON_DOWN:
        if (p->focused && e.button == 1) p->button_held = 1;
        return 0;
    case DEMO_EVENT_BUTTON_UP:
        return e.button == 1 && p->button_held ? 1 : 0;
    default:
        return 0;
    }
}

int Play(NblMovie* m, int darken) {
    NblPalette palette = m->palette;
    double length_s = double(m->video_frames) / double(m->fps);
    if (m->audio) {
        if (nbl_set_foreground(m->audio, uint32_t(m->audio_length), m->audio_rate, NBL_PCM_U8) != 0)
            return -1;
        double audio_s = double(m->audio_length) / double(m->audio_rate);
        if (nbl_audio_device_open()) audio_s += kDeviceLatencyS;
        if (audio_s > length_s) length_s = audio_s;
    }
    const double length_ms = length_s * 1000.0;
    Playback p;
    p.focused = demo_window_has_focus();
    int audio_paused = 1; // the player started with the device paused
    int played_before = 0;
    double elapsed_ms = 0;
    uint32_t last_ms = demo_window_ticks_ms();
    uint32_t decoded = 1; // frames in the buffer so far: the first
    bool first = true;
    int result = 0;
    for (;;) {
        const uint32_t now = demo_window_ticks_ms();
        if (played_before) elapsed_ms += double(uint32_t(now - last_ms));
        last_ms = now;
        const int can_come = InputCanCome();
        p.window_event = 0;
        DemoEvent event;
        result = 0;
        while (result == 0 && demo_window_next_event(&event, 0))
            result = FilmEvent(&p, event);
        if (result != 0) break;
        const int played = p.focused && !p.paused;
        if (played == audio_paused) {
            audio_paused = !played;
            nbl_audio_pause(audio_paused);
        }
        // The frame due by the clock, and every one before it, decoded in turn.
        const double due = elapsed_ms * double(m->fps) / 1000.0;
        bool changed = first;
        while (decoded < m->video_frames && double(decoded) <= due) {
            const int r = nbl_lmov_next_frame(m);
            if (r < 0) return -1;
            if (r == 0) break;
            ++decoded;
            changed = true;
        }
        if (changed || p.window_event) {
            if (demo_window_present(m->frame, palette.rgba) != 0) return -1;
            first = false;
        }
        const int held = p.key != 0 || p.button_held;
        if (elapsed_ms >= length_ms && !nbl_foreground_playing() && !held) {
            if (!darken) return 0;
            break;
        }
        // Unattended: a film that stands still (paused, unfocused, a key held at its end) would
        // wait for ever for input that cannot come.
        if (!can_come && (!played || (elapsed_ms >= length_ms && held)))
            return nbl_quit_for_no_input("film");
        played_before = played;
        // A film standing still changes only on an event; the wait for one is bounded all the
        // same, so that the pass's own checks still run.
        demo_window_wait_event(now + (played ? kPassMs : kStillWaitMs));
    }
    if (result == 2) return 2;
    Darken(&palette, result == 1);
    if (demo_window_present(m->frame, palette.rgba) != 0) return -1;
    return result;
}

} // namespace

std::string nbl_movie_path(const char* name) {
    return nbl_demo_path(".", (std::string("Movies/") + name + ".dcMov").c_str());
}

int nbl_landing_film_number(int condition) {
    const int c = condition < 0 ? 0 : condition > 100 ? 100 : condition;
    return 2 - c * 41 / 2048;
}

int nbl_cutscene_films(int index, int condition, std::string names[], int capacity) {
    if (index < 0 || index >= NBL_CUTSCENES) return 0;
    int n = 0;
    for (const char* film : kCutscenes[index].films) {
        if (!film || n == capacity) break;
        if (std::strchr(film, '%')) {
            char numbered[32];
            std::snprintf(numbered, sizeof numbered, film, nbl_landing_film_number(condition));
            names[n++] = numbered;
        } else {
            names[n++] = film;
        }
    }
    return n;
}

int nbl_play_movie(const char* path, int darken) {
    nbl_audio_pause(1);
    nbl_stop_foreground();
    NblMovie movie;
    int result = -1;
    if (nbl_lmov_open(path, &movie) == 0) {
        const int r = nbl_lmov_next_frame(&movie);
        if (r == 1)
            result = Play(&movie, darken);
        else if (r == 0)
            nbl_fail("Incomplete NBL LMov streams: %s", path);
    }
    if (result == -1) {
        const std::string inner = sdl_error_text();
        nbl_fail("%s: %s", path, inner.c_str());
    }
    nbl_stop_foreground();
    nbl_lmov_close(&movie);
    return result;
}

int nbl_play_cutscene(int index, int condition) {
    if (index < 0 || index >= NBL_CUTSCENES) return nbl_fail("No NBL cutscene %d", index);
    const CutsceneInfo& c = kCutscenes[index];
    std::string names[kMaxFilms], paths[kMaxFilms];
    const int count = nbl_cutscene_films(index, condition, names, kMaxFilms);
    for (int k = 0; k < count; ++k) {
        paths[k] = nbl_movie_path(names[k].c_str());
        if (paths[k].size() >= kPathLimit) return PathTooLong("movie", paths[k]);
        if (!Readable(paths[k])) {
            std::fprintf(stderr, "Skipping NBL %s: cannot read %s (%s)\n", c.name, paths[k].c_str(),
                         sdl_error_text());
            sdl_set_error_text("");
            return 0;
        }
    }
    const int shown = demo_window_show_pointer(-1);
    demo_window_show_pointer(0);
    nbl_audio_pause(1);
    if (c.song) nbl_music_play(c.song, c.volume);
    int result = 0;
    for (int k = 0; k < count && result == 0; ++k)
        result = nbl_play_movie(paths[k].c_str(), k == count - 1 && !IsFuneral(index));
    demo_window_show_pointer(shown);
    if (index <= NBL_CUTSCENE_LANDING) nbl_music_stop();
    return result;
}

int nbl_play_opening_films() {
    service_note("nbl_play_opening_films");
    return nbl_play_cutscene(NBL_CUTSCENE_OPENING, 0);
}

int nbl_play_launch_films() {
    service_note("nbl_play_launch_films");
    return nbl_play_cutscene(NBL_CUTSCENE_LAUNCH, 0);
}

int nbl_play_landing_film(int condition_percent) {
    service_note("nbl_play_landing_film");
    return nbl_play_cutscene(NBL_CUTSCENE_LANDING, condition_percent);
}

int nbl_play_funeral_film(int part) {
    return nbl_play_cutscene(part == 2 ? NBL_CUTSCENE_FUNERAL_2 : NBL_CUTSCENE_FUNERAL_1, 0);
}

int nbl_play_stranded_film() {
    return nbl_play_cutscene(NBL_CUTSCENE_STRANDED, 0);
}

namespace {

// The film of a start-up position: "Lion", then "INTRO00" to "INTRO10".
std::string IntroFilm(int position) {
    if (position == 0) return "Lion";
    char name[16];
    std::snprintf(name, sizeof name, "INTRO%02d", position - 1);
    return name;
}

// Every file the sequence reads from `from` on: 0 when all are there, 1 when one is missing
// (said on standard error), -1 for a path that does not fit.
int CheckIntroFiles(int from) {
    std::vector<std::string> paths;
    for (int position = from; position < kIntroPositions; ++position) {
        paths.push_back(nbl_movie_path(IntroFilm(position).c_str()));
        if (paths.back().size() >= kPathLimit) return PathTooLong("movie", paths.back());
    }
    char name[32];
    for (int n = 1; n <= 2; ++n) {
        std::snprintf(name, sizeof name, "CMFs/IntroFilm%d.CMF", n);
        paths.push_back(nbl_demo_path(".", name));
    }
    for (int n = 3; n <= 11; ++n) {
        std::snprintf(name, sizeof name, "AIFF/intro.%02d", n);
        paths.push_back(nbl_demo_path(".", name));
    }
    for (const std::string& path : paths) {
        if (path.size() >= kPathLimit) return PathTooLong("intro", path);
        if (!Readable(path)) {
            std::fprintf(stderr, "Skipping NBL startup: cannot read %s (%s)\n", path.c_str(),
                         sdl_error_text());
            sdl_set_error_text("");
            return 1;
        }
    }
    return 0;
}

int (*s_splash)() = nullptr;
int (*s_dialogue)(int part) = nullptr;

int Splash() {
    return s_splash ? s_splash() : nbl_play_splash();
}
int Dialogue(int part) {
    return s_dialogue ? s_dialogue(part) : nbl_play_intro_dialogue(part);
}

// The songs and dialogue that come before a position's film: 0 go on, else the dialogue's end.
int BeforeFilm(int position) {
    switch (position) {
    case 1:
        nbl_music_play("NEBULON1.MooV", 50);
        return 0;
    case 3:
        nbl_music_play("NEBULON1.MooV", 30);
        return 0;
    case 4:
        nbl_music_play("NEBULON2.MooV", 30);
        return 0;
    case 6:
    case 9: {
        nbl_music_play(position == 6 ? "NEBULON3.MooV" : "NEBULON4.MooV", 30);
        const int r = Dialogue(position == 6 ? 0 : 1);
        if (r != 0) return r;
        nbl_music_play("NEBULON4.MooV", 50);
        return 0;
    }
    default:
        return 0;
    }
}

int Intro(int from, int restart) {
    if (!restart) {
        const int r = Splash();
        if (r == 2 || r == -1) return r;
    }
    for (int position = from; position < kIntroPositions; ++position) {
        nbl_audio_pause(1);
        int r = BeforeFilm(position);
        if (r != 0) return r;
        const std::string path = nbl_movie_path(IntroFilm(position).c_str());
        r = nbl_play_movie(path.c_str(), position == 0 || position == kIntroPositions - 1);
        if (position == 0 && r == 1) continue; // a skipped logo goes on with the intro
        if (r != 0) return r;
    }
    return 0;
}

} // namespace

void nbl_films_set_intro_scenes_for_test(int (*splash)(), int (*dialogue)(int part)) {
    s_splash = splash;
    s_dialogue = dialogue;
}

int nbl_run_intro(int mode) {
    service_note(("nbl_run_intro " + std::to_string(mode)).c_str());
    const int restart = mode != 0;
    const int from = restart ? 1 : 0;
    const int check = CheckIntroFiles(from);
    if (check != 0) return check < 0 ? -1 : 0;
    const int shown = demo_window_show_pointer(-1);
    demo_window_show_pointer(0);
    const int result = Intro(from, restart);
    nbl_stop_foreground();
    nbl_music_stop();
    demo_window_show_pointer(shown);
    return result;
}
