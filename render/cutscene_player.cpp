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

// Runs one cue; names and effect numbers from the file are checked first.
void RunCue(const CutsceneCue& cue) {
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
    char file[300], path[4096];
    std::snprintf(file, sizeof file, "%.255s.mp4", name);
    if (!cutscene_find_asset(file, path, sizeof path)) return nullptr;
    return cutscene_video_open(path);
}

} // namespace

const CutscenePlayerIo* cutscene_player_game_io() {
    return &kGameIo;
}

void cutscene_player_set_io(const CutscenePlayerIo* replacement) {
    io = replacement ? replacement : &kGameIo;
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
    bool ran[kCutsceneMaxCues] = {};
    int cues_run = 0;

    io->clear_frame();
    io->set_key(kBlackColour, 200);
    const uint32_t start = io->now_ms();
    uint32_t next_frame = start, t = 0;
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
                RunCue(cues[i]);
            }
        const uint32_t now = io->now_ms();
        if (static_cast<int32_t>(now - next_frame) >= 0) {
            io->present();
            next_frame = now + io->frame_ms();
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
