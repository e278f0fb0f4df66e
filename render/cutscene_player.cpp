// Movies with cues: the movie plays at its own rate through the picture layer while the timed
// cues run; the 320x200 frame, keyed to show the movie through its black, is presented at the
// game's frame period only.
#include "render/cutscene_player.h"

#include "audio/audio_services.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/presenter.h"
#include "platform/win32.h"
#include "render/cutscene_video.h"
#include "render/hd_assets.h"
#include "render/render_services.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBlackColour = 0; // the scenes' clear colour, through which the movie shows

void (*text_caption)(const char*) = nullptr;
void (*text_title)(const char*) = nullptr;

void GameCaption(const char* text) {
    if (text_caption) text_caption(text);
}
void GameTitle(const char* text) {
    if (text_title) text_title(text);
}

const CutscenePlayerIo kGameIo = {
    [] { return win32_get_tick_count(); },
    [](uint32_t ms) { win32_sleep(ms); },
    [] { PumpEvents(); },
    [] { return cEscapePressed ? 1 : 0; },
    [] { return present_can_show_picture(); },
    [](const uint8_t* pixels, int w, int h) { return present_show_picture(pixels, w, h); },
    [] { present_hide_picture(); },
    [](int key, int rows) { present_set_picture_key(key, rows); },
    [](double degrees) { present_set_fov(degrees); },
    [] { present_idle(); },
    [] {
        DIBmarkDirty();
        DIBslamReal();
    },
    [] {
        return static_cast<uint32_t>(nFrameMilliseconds.load() > 0 ? nFrameMilliseconds.load() : 0);
    },
    [] { FillViewport(&dibViewport, kBlackColour); },
    GameCaption,
    GameTitle,
    [](int effect) { PlaySoundEffect(effect, -1, 0); },
    [](const char* name) { voice_play_film(name); },
    [] { voice_stop_film(); },
};

const CutscenePlayerIo* io = &kGameIo;

const CutsceneGameFrame kNoGameFrame = {nullptr, nullptr, nullptr, nullptr};
CutsceneGameFrame game_frame = kNoGameFrame;

// One game frame behind the movie; `present` false for the frames made up after it.
void RunGameFrame(bool present) {
    const int32_t drew = game_frame.run_space_frame ? game_frame.run_space_frame() : 0;
    if (drew) {
        if (present && game_frame.clear_space_buffer) game_frame.clear_space_buffer();
        if (present && game_frame.copy_space_to_screen) game_frame.copy_space_to_screen();
        if (game_frame.update_cockpit) game_frame.update_cockpit();
    }
    if (present) io->present();
}

// SR1_PRISM_SCENE_TRACE=1 also writes each cue a movie runs, for unattended runs to check.
bool TraceCues() {
    const char* value = std::getenv("SR1_PRISM_SCENE_TRACE");
    return value && *value && *value != '0';
}

// Runs one cue; names and effect numbers from the file are checked first.
void RunCue(const char* movie, const CutsceneCue& cue, uint32_t t) {
    if (TraceCues()) {
        static const char* const kKinds[] = {"sfx", "voice", "text", "title", "hold"};
        std::fprintf(stderr, "cutscene: %s cue %s %u \"%s\" at %u ms\n", movie,
                     cue.kind < 5 ? kKinds[cue.kind] : "?", cue.time, cue.text, t);
    }
    switch (cue.kind) {
    case CUE_SFX:
        if (cue.value < kCutsceneFirstEffect || cue.value > kCutsceneLastEffect) {
            std::fprintf(stderr, "cutscene: effect %d is not in the effect table (%d..%d)\n",
                         cue.value, kCutsceneFirstEffect, kCutsceneLastEffect);
            return;
        }
        io->effect(cue.value);
        return;
    case CUE_VOICE:
        if (cutscene_asset_name_safe(cue.text)) io->voice(cue.text);
        return;
    case CUE_TEXT:
        io->caption(cue.text);
        return;
    case CUE_TITLE:
        io->title(cue.text);
        return;
    default:
        return; // a hold only sets how long the last picture stays
    }
}

CutsceneVideo* OpenMovie(const char* name) {
    char path[4096];
    if (!cutscene_find_mp4(name, path, sizeof path)) return nullptr;
    return cutscene_video_open(path);
}

// The movie's picture at its start, when it has one there.
bool ShowFirstPicture(CutsceneVideo* video) {
    if (cutscene_video_advance(video, 0) != 1) return false;
    int w = 0, h = 0;
    const uint8_t* pixels = cutscene_video_pixels(video, &w, &h);
    io->show(pixels, w, h);
    return true;
}

} // namespace

const CutscenePlayerIo* cutscene_player_game_io() {
    return &kGameIo;
}

void cutscene_player_set_io(const CutscenePlayerIo* replacement) {
    io = replacement ? replacement : &kGameIo;
}

int cutscene_player_escaped() {
    return io->escaped();
}

void cutscene_set_game_frame(const CutsceneGameFrame* frame) {
    game_frame = frame ? *frame : kNoGameFrame;
}

const CutsceneGameFrame* cutscene_player_game_frame() {
    return &game_frame;
}

void cutscene_player_set_text(void (*caption)(const char*), void (*title)(const char*)) {
    text_caption = caption;
    text_title = title;
}

int cutscene_play(const char* name) {
    return cutscene_play_with_cues(name, name);
}

int cutscene_play_with_cues(const char* name, const char* cues_name) {
    if (!name || !io->can_show()) return 0;
    CutsceneVideo* video = OpenMovie(name);
    if (!video) return 0;
    CutsceneCue cues[kCutsceneMaxCues];
    const int count = cutscene_read_cues(cues_name ? cues_name : name, cues, kCutsceneMaxCues);
    uint32_t hold_ms = 0;
    for (int i = 0; i < count; ++i)
        if (cues[i].kind == CUE_HOLD && cues[i].time > hold_ms) hold_ms = cues[i].time;
    if (hold_ms > kCutsceneGameTimeLimitMs) {
        // Only Escape would end such a hold: an unattended run would wait for days.
        std::fprintf(stderr, "cutscene: %s holds its last picture until %u ms; %u ms at most\n",
                     cues_name ? cues_name : name, hold_ms, kCutsceneGameTimeLimitMs);
        hold_ms = kCutsceneGameTimeLimitMs;
    }
    bool ran[kCutsceneMaxCues] = {};
    int cues_run = 0;

    io->clear_frame();
    io->set_key(kBlackColour, 200);
    // The game's present ends with a wait for the frame's deadline, one period after the last
    // present. The first one, with the movie's first picture, which may wait for the game's
    // frame before the movie, goes out before the movie's clock starts; after it, the frame is
    // presented only once a period has passed since the last present came back, so a present
    // never waits while frames are due.
    ShowFirstPicture(video);
    io->present();
    const uint32_t start = io->now_ms();
    uint32_t next_frame = start + io->frame_ms(), t = 0;
    bool movie_ended = false, escaped = false;
    for (;;) {
        io->pump();
        if (io->escaped()) {
            escaped = true;
            break;
        }
        t = io->now_ms() - start;
        bool new_picture = false;
        if (!movie_ended) {
            const int result = cutscene_video_advance(video, t);
            if (result == 1) {
                int w = 0, h = 0;
                const uint8_t* pixels = cutscene_video_pixels(video, &w, &h);
                io->show(pixels, w, h);
                new_picture = true;
            } else if (result < 0) {
                movie_ended = true;
            }
        }
        if (movie_ended && t >= hold_ms) break;
        for (int i = 0; i < count; ++i)
            if (!ran[i] && cues[i].time <= t) {
                ran[i] = true;
                ++cues_run;
                RunCue(name, cues[i], t);
            }
        if (static_cast<int32_t>(io->now_ms() - next_frame) >= 0) {
            io->present();
            next_frame = io->now_ms() + io->frame_ms();
        } else if (new_picture) {
            io->idle();
        } else {
            io->sleep_ms(1);
        }
    }
    bool cleared = false;
    for (int i = 0; i < count; ++i) {
        if (!ran[i]) continue;
        if (cues[i].kind == CUE_VOICE) io->stop_voice();
        if ((cues[i].kind == CUE_TEXT || cues[i].kind == CUE_TITLE) && !cleared) {
            io->clear_frame();
            cleared = true;
        }
    }
    io->hide();
    io->set_key(-1, 0);
    cutscene_video_close(video);
    std::fprintf(stderr, "cutscene: %s finished after %u ms (%d of %d cues)%s\n", name, t, cues_run,
                 count, escaped ? ", escaped" : "");
    return 1;
}

int cutscene_play_in_game_time(const char* name) {
    if (!name || !io->can_show()) return 0;
    CutsceneVideo* video = OpenMovie(name);
    if (!video) return 0;
    io->set_fov(cutscene_read_fov(name));
    // The simulation must end where it would have without the movie: as many game frames as
    // the movie lasts, whatever the pictures did.
    const uint32_t frame_ms = io->frame_ms();
    uint32_t duration_ms = cutscene_video_duration_ms(video);
    if (duration_ms > kCutsceneGameTimeLimitMs) {
        // A damaged file may claim days; the frames made up after it would hold the game.
        std::fprintf(stderr,
                     "cutscene: %s says it lasts %u ms; the game steps behind it for %u ms at "
                     "most\n",
                     name, duration_ms, kCutsceneGameTimeLimitMs);
        duration_ms = kCutsceneGameTimeLimitMs;
    }
    const uint32_t due =
        frame_ms > 0 ? uint32_t((uint64_t(duration_ms) + frame_ms - 1) / frame_ms) : 0;
    uint32_t video_frames = 0, game_frames = 0;

    // The first game frame's present, with the movie's first picture, may wait for the game's
    // frame before the movie: it runs before the movie's clock starts, so that no movie frame
    // falls due during that wait. The later ones are due a period apart from here, as the
    // game's presents are.
    if (ShowFirstPicture(video)) ++video_frames;
    RunGameFrame(true);
    ++game_frames;
    const uint32_t start = io->now_ms();
    uint32_t next_frame = start + frame_ms, t = 0;
    for (;;) {
        io->pump();
        if (io->escaped()) break;
        t = io->now_ms() - start;
        const int result = cutscene_video_advance(video, t);
        if (result < 0) break;
        bool new_picture = false;
        if (result == 1) {
            int w = 0, h = 0;
            const uint8_t* pixels = cutscene_video_pixels(video, &w, &h);
            io->show(pixels, w, h);
            new_picture = true;
            ++video_frames;
        }
        bool frame_due;
        if (due > 0) {
            frame_due = game_frames < due && uint64_t(t) >= uint64_t(game_frames) * frame_ms;
        } else {
            frame_due = static_cast<int32_t>(io->now_ms() - next_frame) >= 0;
        }
        if (frame_due) {
            RunGameFrame(true);
            ++game_frames;
            if (due == 0) next_frame = io->now_ms() + frame_ms;
        } else if (new_picture) {
            io->idle();
        } else {
            io->sleep_ms(1);
        }
    }
    for (; game_frames < due; ++game_frames)
        RunGameFrame(false);
    io->hide();
    io->set_fov(kCutsceneDefaultFov);
    cutscene_video_close(video);
    std::fprintf(stderr, "cutscene: %s finished after %u ms (%u video frames, %u game frames)\n",
                 name, t, video_frames, game_frames);
    return 1;
}
