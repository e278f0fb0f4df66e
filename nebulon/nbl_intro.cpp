// The splash, the intro dialogue and the endings, each a loop of its own over a scene context.
// Their time is the program's fine clock, counted only while the window had focus and the scene
// was not paused in the frame before; a scene that could only wait for ever in an unattended run
// (no focus, or a key held at its end, with no input to come) quits with a line instead.
#include "nebulon/nbl_intro.h"

#include "flight/objects.h"
#include "flight/random.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_lmov.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_scene.h"
#include "nebulon/nbl_scene_script.h"
#include "nebulon/nbl_sound.h"
#include "platform/clock_state.h"
#include "platform/demo_render.h"
#include "platform/demo_window.h"
#include "platform/event_queue.h"
#include "platform/paths.h"
#include "platform/standin_log.h"
#include "platform/win32.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

// Repeated entries weight the random pick: 20, 24 and 28 stand here three times each, 8 and 12
// twice, 0 and 4 once.
const uint8_t kNblStarFrames[NBL_STAR_FRAME_CHOICES] = {20, 0,  4, 24, 28, 28, 20, 20,
                                                        24, 8, 8, 24, 28, 12, 12};

namespace {

constexpr double kSplashMs = 25000;
constexpr uint32_t kFramePassMs = 20;
constexpr double kStarStepMs = 50;
constexpr double kEndingStepMs = 50;
constexpr double kEndingLongestFrameMs = 250;
constexpr uint32_t kEndingPassMs = 8;
constexpr int kEndingCounterEnd = 127;
constexpr double kSpeechBytesPerMs = 22.05; // 11025 Hz, 16-bit
constexpr double kDeviceLatencyMs = 512.0 * 1000.0 / 48000.0;
constexpr int kStarSpread = 4095;
constexpr int32_t kNearest = 2560;     // 10.0 in 8.8
// 147/256 is about 0.574, the cosine of 55 degrees, so a star counts as in view up to some 55
// degrees off the forward axis.
constexpr int64_t kViewCone = 147;     // forward share of the distance, in 1/256
// Half the 320 pixel width, so a point as far to the side as it is ahead lands on the picture's
// edge.
constexpr int64_t kProjection = 40960; // 160.0 in 8.8
constexpr int kHeadAsset[2] = {12, 13};
constexpr int kFirstLine[2] = {3, 10}, kLastLine[2] = {9, 11};
constexpr uint32_t kShipFrame = 13;
constexpr int kShipHome[2][2] = {{50, 50}, {250, 50}};
constexpr int kEndingAsset = 0;
constexpr int kEndingTextColour = 4;
constexpr const char* kSpeechFile = "AIFF/Stranded.aif";
constexpr const char* kDestroyed = "With your carrier destroyed...";
constexpr const char* kTheEnd = "THE END";
constexpr const char* kDrift = "You drift aimlessly through the void...";

void (*s_intro_observer)(const NblIntroFrame&) = nullptr;
void (*s_ending_observer)(const NblEndingFrame&) = nullptr;

// A scene's time: what the fine clock moved while the frame before was focused and unpaused.
struct SceneClock {
    double last = 0;
    double elapsed = 0;
    // Says whether the interval now under way will count; it is decided at its start and used at
    // the next Tick.
    int running = 0;
};
void StartClock(SceneClock* t, const NblSceneContext& c) {
    t->last = clock_now_fine_ms();
    t->elapsed = 0;
    t->running = c.focused && !c.paused;
}
// After the frame's poll: the time added.
double Tick(SceneClock* t, const NblSceneContext& c) {
    // The interval just ended is judged by the state at its start, and only then is the new state
    // taken over. When focus goes, the frame up to that poll still counts and the next ones do
    // not. `last` moves on in a pause too, so the paused time is not added in one lump on return.
    const double now = clock_now_fine_ms();
    const double added = t->running ? now - t->last : 0;
    t->elapsed += added;
    t->last = now;
    t->running = c.focused && !c.paused;
    return added;
}

// The splash and the intro end at once for quit (2) and for back, confirm or a click (1).
int Skip(const NblSceneInput& in) {
    // Tested first, so a quit that arrives in the same poll as a key press is not taken for a
    // plain skip.
    if (in.quit) return 2;
    return in.back || in.confirm || in.click ? 1 : 0;
}

// One frame's input for the splash and the intro: whether input could still come (asked before
// the poll that may take the script's last event), the skip rule's answer, the time it added.
struct FramePoll {
    int can_come = 0;
    int skip = 0;
    double added = 0;
};
FramePoll PollFrame(NblSceneContext* c, SceneClock* t) {
    FramePoll p;
    p.can_come = InputCanCome();
    NblSceneInput in;
    nbl_scene_poll_input(&in, c);
    // Must follow the poll, which is handed the context to update: Tick takes the focus and pause
    // state for the next interval from it.
    p.added = Tick(t, *c);
    p.skip = Skip(in);
    return p;
}

// A scene whose time is up waits until this is 0, so a key or button still down holds it open.
int Held(const NblSceneContext& c) {
    return c.held_key != 0 || c.mouse_held != 0;
}

// The context of a scene over the demo's window and fork.
int SetUp(NblSceneContext* c) {
    const NblDemoContext* d = nbl_demo_context();
    if (!d || !d->renderer) return nbl_fail("The NBL demo is not running");
    c->renderer = d->renderer;
    c->fork_path = d->fork_path;
    c->demo_dir = ".";
    c->focused = demo_window_has_focus();
    return 0;
}

// The way out of a scene, once it freed what it made itself: the error text kept through the
// clean-up, the stream stopped and the context freed; a failure's text under `failure` (a
// format of one %s; null keeps the inner text as it is).
int Leave(NblSceneContext* c, int result, const char* failure) {
    const std::string kept = sdl_error_text();
    nbl_stop_foreground();
    nbl_scene_release(c);
    // Only -1 carries an error text; the results 0, 1 and 2 (ran out, skipped, quit) pass through
    // unchanged.
    if (result == -1) {
        if (failure)
            nbl_fail(failure, kept.c_str());
        else
            sdl_set_error_text(kept.c_str());
    }
    return result;
}

int ClearTarget(NblSceneContext* c) {
    if (demo_render_set_target(reinterpret_cast<SDL_Renderer*>(c->renderer),
                               reinterpret_cast<SDL_Texture*>(c->target)) != 0 ||
        nbl_render_clear(c->renderer) != 0)
        c->sticky_error = -1;
    // Returns the sticky error rather than this call's own outcome, so a failure left from an
    // earlier draw also stops the frame here.
    return c->sticky_error;
}

// ---- The splash ----

int SplashLoop(NblSceneContext* c, const NblBlob& pixels, const NblPalette& palette) {
    nbl_music_play("INTRO.MooV", 50);
    SceneClock t;
    StartClock(&t, *c);
    for (;;) {
        const FramePoll p = PollFrame(c, &t);
        if (p.skip) return p.skip;
        if (demo_window_present(pixels.data, palette.rgba) != 0) return -1;
        const bool over = t.elapsed >= kSplashMs;
        if (over && !Held(*c)) return 0;
        // Reached with no input to come when the clock stands still, or when the time is up and
        // only a held key keeps the scene open; neither could change any more. `can_come` was read
        // before the poll, so a last scripted event still had its effect in this pass.
        if (!p.can_come && (!t.running || over)) return nbl_quit_for_no_input("splash");
        demo_window_delay_ms(kFramePassMs);
    }
}

// ---- The intro dialogue ----

struct Ship {
    int x, y;
};

struct Intro {
    int part = 0; // 0 or 1
    int asset = 12;
    NblIntroStar stars[NBL_STARFIELD_STARS];
    long steps = 0;
    double part_ms = 0; // the part's time over all its lines
    // On the scale of part_ms, not of a line's own clock, so the 50 ms rhythm carries on from one
    // line to the next.
    double last_step_ms = 0;
    int eye = 0;
    long ship_moves = 0;
    // The centres of the two ships in picture pixels; DrawIntro takes half the size off to get the
    // corner.
    Ship ships[2] = {{kShipHome[0][0], kShipHome[0][1]}, {kShipHome[1][0], kShipHome[1][1]}};
    NblTexture* ship = nullptr;          // the small ship, and the same mirrored left to right
    NblTexture* ship_mirrored = nullptr; // (null when its frame is empty)
    int ship_w = 0, ship_h = 0;
};

void FreeIntro(Intro* s) {
    // Run on every way out of the intro once its Intro exists, also when MakeShip failed between
    // the two textures, so MakeShip need not clean up after itself.
    nbl_texture_destroy(s->ship);
    nbl_texture_destroy(s->ship_mirrored);
    s->ship = s->ship_mirrored = nullptr;
}

// The ship's picture, frame 13 of "ST01" 1, as two textures: as drawn, and mirrored.
int MakeShip(NblSceneContext* c, Intro* s) {
    NblSceneShape* shape = nbl_scene_shape(c, s->asset, "ST01", 1);
    if (!shape) return -1;
    // Frames count from 0, so frame 13 needs a shape of at least 14.
    if (shape->frame_count <= kShipFrame)
        return nbl_fail("Invalid NBL carrier frame ST01/1:%u", unsigned(kShipFrame));
    NblImage image;
    if (nbl_decode_image(&shape->chunk, kShipFrame, &image) != 0) return -1;
    const int w = int(image.width), h = int(image.height);
    // An empty frame is no error: both textures stay null and DrawIntro leaves the ships out.
    if (w == 0 || h == 0 || !image.pixels) {
        nbl_free_image(&image);
        return 0;
    }
    const NblPalette& palette = c->assets[s->asset].palette1;
    std::vector<uint32_t> plain(size_t(w) * size_t(h)), mirrored(plain.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t k = image.pixels[size_t(y) * size_t(w) + size_t(x)];
            const uint8_t* e = &palette.rgba[4 * k];
            // Palette index 0 is transparent whatever colour the palette gives it; the others
            // become opaque ARGB, so an entry of 255, 128, 0 turns into 0xFFFF8000.
            const uint32_t argb = k == 0 ? 0u
                                         : 0xFF000000u | uint32_t(e[0]) << 16 |
                                               uint32_t(e[1]) << 8 | e[2];
            plain[size_t(y) * size_t(w) + size_t(x)] = argb;
            // Column x goes to w - 1 - x: in a picture 5 wide, column 1 lands in column 3.
            mirrored[size_t(y) * size_t(w) + size_t(w - 1 - x)] = argb;
        }
    nbl_free_image(&image);
    s->ship = nbl_texture_from_argb(c->renderer, w, h, plain.data());
    s->ship_mirrored = nbl_texture_from_argb(c->renderer, w, h, mirrored.data());
    if (!s->ship || !s->ship_mirrored || nbl_texture_set_blend(s->ship) != 0 ||
        nbl_texture_set_blend(s->ship_mirrored) != 0)
        return -1;
    s->ship_w = w;
    s->ship_h = h;
    return 0;
}

int RandomStep() {
    return RandomUpTo(1) ? 1 : -1;
}
int Towards(int from, int to) {
    return from < to ? 1 : from > to ? -1 : 0;
}
// Moves a ship by one pixel on each axis: towards its home, stopping on an axis that has arrived,
// or at random, where each axis goes either way and never rests.
void MoveShip(Intro* s, int k, bool home) {
    Ship& ship = s->ships[k];
    if (home) {
        ship.x += Towards(ship.x, kShipHome[k][0]);
        ship.y += Towards(ship.y, kShipHome[k][1]);
    } else {
        ship.x += RandomStep();
        ship.y += RandomStep();
    }
}

// One step of the starfield, the eyes and the ships (the draws in that order).
void IntroStep(Intro* s) {
    ++s->steps;
    // The first step places the whole field. Later a star that is off gets a new place with a
    // chance of 1 in 4 per step, and may come out off again. A star once placed stays where it is
    // for the rest of the part, so the sky fills up.
    for (NblIntroStar& star : s->stars)
        if (s->steps == 1 || (star.x == NBL_INTRO_STAR_OFF && RandomUpTo(3) == 0))
            nbl_place_intro_star(&star);
    if (s->steps % 10 == 0) s->eye = RandomUpTo(9);
    if (s->part == 0 && s->steps % 6 == 0) {
        // A cycle of three moves: both ships wander, then ship 0 heads home while 1 wanders, then
        // the reverse. Each ship thus makes one move home for two at random, which pulls it back
        // towards its place.
        const long move = s->ship_moves++ % 3;
        MoveShip(s, 0, move == 1);
        MoveShip(s, 1, move == 2);
    }
}

// Paints back to front: stars, ships, head, eyes, mouth. Frame 0 of the head shape is the face,
// the eyes take frames 11 to 20 and the mouth its number plus 1; a mouth of -1 draws none. Draw
// failures gather in sticky_error, which is tested once before the present.
int DrawIntro(NblSceneContext* c, const Intro& s, int mouth) {
    if (ClearTarget(c) != 0) return -1;
    for (const NblIntroStar& star : s.stars)
        if (star.x != NBL_INTRO_STAR_OFF)
            nbl_scene_draw(c, s.asset, "PLNT", 1, star.frame, star.x, star.y);
    if (s.ship && !c->sticky_error) {
        for (int k = 0; k < 2; ++k) {
            const NblRect at{s.ships[k].x - s.ship_w / 2, s.ships[k].y - s.ship_h / 2, s.ship_w,
                             s.ship_h};
            if (nbl_render_copy(c->renderer, k == 0 ? s.ship : s.ship_mirrored,
                                NblRect{0, 0, s.ship_w, s.ship_h}, at) != 0)
                c->sticky_error = -1;
        }
    }
    nbl_scene_draw(c, s.asset, "TKHD", 13, 0, 0, 10);
    nbl_scene_draw(c, s.asset, "TKHD", 13, s.eye + 11, 0, 10);
    if (mouth >= 0) nbl_scene_draw(c, s.asset, "TKHD", 13, mouth + 1, 0, 10);
    if (c->sticky_error || nbl_scene_present(c, 255) != 0) return -1;
    return 0;
}

// Speaks line n over the head: 0 when it ended, else the scene's result.
int PlayLine(NblSceneContext* c, Intro* s, int n) {
    nbl_audio_pause(1);
    std::string path;
    if (nbl_intro_line_path(n, &path) != 0) return -1;
    NblBlob pcm;
    if (nbl_scene_read_speech(c, path.c_str(), &pcm) != 0) return -1;
    const bool device = nbl_audio_device_open() != 0;
    // The line's length comes from its byte count: 44100 bytes give 2000 ms, and an open device
    // adds 512 / 48000 s, about 10.7 ms, for the sound still in its buffer.
    const double length_ms =
        double(pcm.length) / kSpeechBytesPerMs + (device ? kDeviceLatencyMs : 0.0);
    const int started =
        nbl_set_foreground(pcm.data, uint32_t(pcm.length), NBL_SPEECH_RATE_HZ, NBL_PCM_S16MSB);
    // Freed before the result is tested, so a failed start does not leak the samples.
    nbl_blob_free(&pcm);
    if (started != 0) return -1;
    std::fprintf(stderr, "NBL intro dialogue: line %d at %u ms\n", n, demo_window_ticks_ms());
    SceneClock t;
    StartClock(&t, *c);
    for (;;) {
        const FramePoll p = PollFrame(c, &t);
        s->part_ms += p.added;
        if (p.skip) return p.skip;
        // The first pass of a part steps at once, so the first picture already has its stars.
        // After that a pass makes at most one step: a frame of 200 ms moves the scene once and the
        // lost steps are not made up.
        if (s->steps == 0 || s->part_ms - s->last_step_ms >= kStarStepMs) {
            s->last_step_ms = s->part_ms;
            IntroStep(s);
        }
        int mouth = -1;
        if (c->markers_present) {
            // Marker times count in sixtieths of a second. With a device the mouth follows the
            // stream's own position; without one the line's clock stands in, so 500 ms gives tick
            // 30.
            const int64_t ticks = device ? int64_t(nbl_foreground_ticks())
                                         : int64_t(t.elapsed * 60.0 / 1000.0);
            mouth = nbl_marker_shape_at(c->markers, ticks);
            // The markers may still name a shape after the sound has ended; the mouth is then left
            // out.
            if (device && !nbl_foreground_playing()) mouth = -1;
        }
        if (DrawIntro(c, *s, mouth) != 0) return -1;
        const int playing = nbl_foreground_playing();
        if (s_intro_observer) {
            NblIntroFrame f;
            f.line = n;
            f.line_ms = int64_t(t.elapsed);
            f.mouth = mouth;
            f.eye = s->eye;
            for (const NblIntroStar& star : s->stars)
                f.stars_shown += star.x != NBL_INTRO_STAR_OFF;
            f.speech_playing = playing;
            s_intro_observer(f);
        }
        // Both conditions are needed: the line's time must have passed and the stream must be
        // done. A pause holds the clock back, so a line does not end while the scene is stopped.
        const bool over = t.elapsed >= length_ms && !playing;
        if (over && !Held(*c)) break;
        if (!p.can_come && (!t.running || over)) return nbl_quit_for_no_input("intro dialogue");
        demo_window_delay_ms(kFramePassMs);
    }
    nbl_stop_foreground();
    return 0;
}

int IntroRun(NblSceneContext* c, Intro* s) {
    if (nbl_scene_make_targets(c) != 0) return -1;
    // Loaded before the first line, so a missing shape fails the scene before anything is spoken.
    if (!nbl_scene_shape(c, s->asset, "TKHD", 13) || !nbl_scene_shape(c, s->asset, "PLNT", 1))
        return -1;
    if (s->part == 0 && MakeShip(c, s) != 0) return -1;
    // A result other than 0 ends the whole part: one skip leaves the remaining lines out as well.
    for (int n = kFirstLine[s->part]; n <= kLastLine[s->part]; ++n)
        if (const int r = PlayLine(c, s, n)) return r;
    return 0;
}

// ---- The endings ----

uint32_t Colour(const NblPalette& palette, int k) {
    // Packs red into the low byte, the reverse of the ARGB order MakeShip uses: 255, 128, 0
    // becomes 0x000080FF.
    const uint8_t* e = &palette.rgba[4 * k];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
}

struct Ending {
    int stranded = 0;
    NblEndingStarfield field;
    int counter = 0;
    int song_raised = 0;
};

void DrawCentred(NblSceneContext* c, int baseline, const char* text, uint32_t colour) {
    if (c->sticky_error) return;
    const int x = 160 - nbl_text_width(&c->font, text) / 2;
    if (nbl_draw_text(c->renderer, &c->font, x, baseline, colour, text) != 0) c->sticky_error = -1;
}

int DrawEnding(NblSceneContext* c, const Ending& e) {
    if (ClearTarget(c) != 0) return -1;
    const uint32_t colour = Colour(c->assets[kEndingAsset].palette1, kEndingTextColour);
    NblEndingFrame f;
    f.counter = e.counter;
    // Ending stars are held relative to the picture's centre, so 160 and 120 are added here and
    // not when they are projected.
    auto stars = [&] {
        for (const NblEndingStar& star : e.field.stars)
            if (star.x != NBL_ENDING_STAR_OFF)
                nbl_scene_draw(c, kEndingAsset, "PLNT", 1, star.frame, star.x + 160, star.y + 120);
    };
    // The two forms layer differently: the stranded one draws its stars over the text, the plain
    // one its text over the stars. Stranded shows two lines while the counter is below 127; at 127
    // the first becomes "THE END" and the second goes.
    if (e.stranded) {
        f.line1 = e.counter < kEndingCounterEnd ? kDestroyed : kTheEnd;
        DrawCentred(c, 102, f.line1, colour);
        if (e.counter <= kEndingCounterEnd - 1) {
            f.line2 = kDrift;
            DrawCentred(c, 134, f.line2, colour);
        }
        stars();
    } else {
        stars();
        f.line1 = kTheEnd;
        DrawCentred(c, 110, f.line1, colour);
    }
    if (c->sticky_error || nbl_scene_present(c, 255) != 0) return -1;
    if (s_ending_observer) s_ending_observer(f);
    return 0;
}

void EndingStep(Ending* e) {
    // The music is started anew with 50 once the spoken words have ended; without a recording
    // there is nothing to wait for. The flag keeps later steps from starting it again.
    if (e->stranded && !e->song_raised && !nbl_foreground_playing()) {
        nbl_music_play("LASTRITE.MooV", 50);
        e->song_raised = 1;
    }
    nbl_step_ending_stars(&e->field);
    // Stops at 127, which marks the last text. With one step at the start and one each 50 ms, that
    // takes at least 6.3 s.
    if (e->counter < kEndingCounterEnd) ++e->counter;
}

// The stranded pilot's last words, when the demo has them: 0 (also without them) or -1.
int StartStrandedSpeech() {
    const std::string path = nbl_demo_path(".", kSpeechFile);
    if (path.size() >= PATH_MAX) return nbl_fail("NBL stranded speech path is too long");
    // Opened only to tell a missing recording, which is accepted, from one that is there but
    // cannot be read, which fails the ending.
    std::FILE* probe = OpenFileForReading(path.c_str(), 0);
    if (!probe) {
        sdl_set_error_text(""); // no recording: the music alone
        return 0;
    }
    std::fclose(probe);
    NblBlob pcm;
    if (nbl_read_aiff_speech(path.c_str(), &pcm) != 0) return -1;
    const int r =
        nbl_set_foreground(pcm.data, uint32_t(pcm.length), NBL_SPEECH_RATE_HZ, NBL_PCM_S16MSB);
    nbl_blob_free(&pcm);
    return r;
}

int EndingLoop(NblSceneContext* c, Ending* e) {
    double accumulated = 0;
    double last = clock_now_fine_ms();
    bool first = true;
    for (;;) {
        const int can_come = InputCanCome();
        NblSceneInput in;
        nbl_scene_poll_input(&in, c);
        if (in.quit) return 2;
        const int running = c->focused && !c->paused;
        // Back leaves at any time, confirm and click only while the scene runs. Leaving this way
        // returns 0, unlike a skip of the splash or the intro, which returns 1.
        if (in.back || (running && (in.confirm || in.click))) return 0;
        const double now = clock_now_fine_ms();
        // Adds at most 250 ms a pass, so a long stall yields five or so steps and not a burst:
        // after 400 ms from an empty account, five steps run and 150 ms are dropped. A pause also
        // throws away the part of a step already saved up.
        if (running)
            accumulated += std::min(now - last, kEndingLongestFrameMs);
        else
            accumulated = 0;
        last = now;
        // The first pass steps even without focus, so there is a picture to show; afterwards the
        // scene is redrawn only when a step was made.
        int steps = first ? 1 : 0;
        first = false;
        for (; accumulated >= kEndingStepMs; accumulated -= kEndingStepMs)
            ++steps;
        if (steps > 0) {
            for (int k = 0; k < steps; ++k)
                EndingStep(e);
            if (DrawEnding(c, *e) != 0) return -1;
        }
        // Unattended, the ending is shown to its last text and then left.
        if (!can_come && (!running || e->counter >= kEndingCounterEnd))
            return nbl_quit_for_no_input("ending");
        // Only an idle pass sleeps; one that stepped and drew goes straight back to the poll.
        if (steps == 0) demo_window_delay_ms(kEndingPassMs);
    }
}

int EndingRun(NblSceneContext* c, Ending* e) {
    c->focused = demo_window_has_focus();
    nbl_audio_pause(!c->focused);
    if (nbl_scene_make_targets(c) != 0 || !nbl_scene_shape(c, kEndingAsset, "PLNT", 1) ||
        nbl_font_load(c->renderer, &c->font, 14, c->demo_dir.c_str()) != 0)
        return -1;
    if (e->stranded) {
        nbl_music_play("LASTRITE.MooV", 20);
        if (StartStrandedSpeech() != 0) return -1;
    }
    // Spawning sets each star's x to 0, which marks it as live, so the first step projects the
    // whole field instead of waiting for random respawns.
    for (NblEndingStar& star : e->field.stars)
        nbl_spawn_ending_star(&e->field, &star);
    return EndingLoop(c, e);
}

} // namespace

void nbl_intro_set_frame_observer_for_test(void (*observe)(const NblIntroFrame&)) {
    s_intro_observer = observe;
}

void nbl_ending_set_frame_observer_for_test(void (*observe)(const NblEndingFrame&)) {
    s_ending_observer = observe;
}

int nbl_intro_line_path(int line, std::string* out) {
    char relative[32];
    std::snprintf(relative, sizeof relative, "AIFF/intro.%02d", line);
    *out = nbl_demo_path(".", relative);
    if (out->size() >= PATH_MAX) {
        out->clear();
        return nbl_fail("Cannot resolve NBL intro speech %s", relative);
    }
    return 0;
}

void nbl_place_intro_star(NblIntroStar* star) {
    FixedVector v;
    RandomVec(kStarSpread, v);
    v.x = -v.x;
    v.z = -v.z;
    star->frame = kNblStarFrames[RandomUpTo(NBL_STAR_FRAME_CHOICES - 1)];
    const int64_t length = VecLength(v);
    // Rejects a star nearer than 10.0 or outside the view cone; the first test also keeps the
    // divisions below from meeting a depth of 0. A star at x 2560, y 0, z 5120 passes and lands at
    // 80 + 160 = 240, 120. The cone is wider than the picture, so a placed star may lie beyond its
    // edge and still not count as off.
    if (v.z >= kNearest && length > 0 && int64_t(v.z) * 256 / length > kViewCone) {
        // 64-bit: a component times 160.0 does not fit 32 bits.
        star->x = int32_t((int64_t(v.x) * kProjection / v.z) >> 8) + 160;
        star->y = int32_t((int64_t(v.y) * kProjection / v.z) >> 8) + 120;
    } else {
        star->x = NBL_INTRO_STAR_OFF;
    }
}

void nbl_spawn_ending_star(NblEndingStarfield* field, NblEndingStar* star) {
    // The look-ahead shrinks as the view turns: 20.0 steps of travel while a.x is 1.0, none once
    // it is negative. The star then appears around the point the flight will have reached.
    const int32_t ahead = std::max(0, FixedMul(field->a.x, 5120));
    FixedVector spread, travel, at;
    RandomVec(kStarSpread, spread);
    VecScale(field->v, ahead, travel);
    VecAdd(field->p, spread, at);
    VecAdd(at, travel, star->position);
    star->x = 0;
    star->y = 0;
    star->frame = kNblStarFrames[RandomBelow(NBL_STAR_FRAME_CHOICES)];
    star->life = 0;
}

void nbl_step_ending_stars(NblEndingStarfield* f) {
    // Turns the view a little each step. The other axes are rebuilt by cross products and
    // normalised, since fixed-point rounding would otherwise let the three drift out of square
    // over many steps.
    YawAxes(1, f->a, f->c);
    FixedVector t;
    VecCross(f->c, f->a, t);
    f->b = t;
    VecCross(f->a, f->b, t);
    f->c = t;
    VecNormalize(f->a);
    VecNormalize(f->b);
    VecNormalize(f->c);
    // Shifts the origin back before the coordinates grow too large. Live stars and the viewpoint
    // move by the same amount, so a star 500 ahead is still 500 ahead. Stars that are off are
    // passed over, as respawning gives them a new position.
    if (f->p.z > NBL_ENDING_REBASE_Z) {
        for (NblEndingStar& star : f->stars)
            if (star.x != NBL_ENDING_STAR_OFF) star.position.z -= f->p.z;
        f->p.z = 0;
    }
    VecAdd(f->p, f->v, f->p);
    for (NblEndingStar& star : f->stars) {
        if (star.x == NBL_ENDING_STAR_OFF) {
            // A star that is off returns with a chance of 1 in 4 per step and is then projected in
            // this same step.
            if (RandomBelow(4) != 0) continue;
            nbl_spawn_ending_star(f, &star);
        }
        FixedVector d;
        VecSub(star.position, f->p, d);
        const int64_t length = VecLength(d);
        // Distance wears a star's life down and nearness builds it up to the cap. One that has
        // gathered 5 goes off on its fifth far step; a new one, with life 0, goes off at once if
        // it starts too far away.
        if (length > NBL_ENDING_STAR_FARTHEST) {
            if (--star.life <= 0) {
                star.life = 0;
                star.x = NBL_ENDING_STAR_OFF;
                continue;
            }
        } else if (star.life < NBL_ENDING_STAR_LIFE) {
            ++star.life;
        }
        const int64_t e = VecDot(d, f->a), g = VecDot(d, f->c), h = VecDot(d, f->b);
        // The star's offset is split along the view's axes: g is the depth, e the sideways and h
        // the vertical part. A star that leaves the cone is marked off and may later return at a
        // new place.
        if (g >= kNearest && length > 0 && g * 256 / length > kViewCone) {
            // 64-bit: the distance runs to 2285310 (8.8), times 160.0 far past 32 bits.
            star.x = int32_t((e * kProjection / g) >> 8);
            star.y = int32_t((h * kProjection / g) >> 8);
        } else {
            star.x = NBL_ENDING_STAR_OFF;
        }
    }
}

int nbl_play_splash() {
    service_note("nbl_play_splash");
    nbl_audio_pause(1);
    nbl_stop_foreground();
    NblSceneContext c;
    NblBlob pixels;
    NblPalette palette;
    int result = SetUp(&c);
    if (result == 0) result = nbl_read_splash_pict(c.fork_path.c_str(), &pixels, &palette);
    if (result == 0) result = SplashLoop(&c, pixels, palette);
    nbl_music_stop();
    nbl_blob_free(&pixels);
    return Leave(&c, result, "NBL splash: %s");
}

int nbl_play_intro_dialogue(int part) {
    service_note(("nbl_play_intro_dialogue " + std::to_string(part)).c_str());
    nbl_audio_pause(1);
    nbl_stop_foreground();
    NblSceneContext c;
    Intro s;
    s.part = part == 0 ? 0 : 1;
    s.asset = kHeadAsset[s.part];
    int result = SetUp(&c);
    if (result == 0) result = IntroRun(&c, &s);
    FreeIntro(&s);
    return Leave(&c, result, "NBL intro dialogue: %s");
}

namespace {
int (*s_ending_for_test)(int flag) = nullptr;
} // namespace

void nbl_ending_set_run_for_test(int (*run)(int flag)) {
    s_ending_for_test = run;
}

int nbl_run_stranded_ending(int flag) {
    service_note("nbl_run_stranded_ending");
    if (s_ending_for_test) return s_ending_for_test(flag);
    Ending e;
    e.stranded = flag != 0;
    if (e.stranded) {
        const int film = nbl_play_stranded_film();
        // A quit or a failure of the film returns before the pointer is touched, so there is
        // nothing to restore; other results go on to the ending.
        if (film == 2 || film == -1) return film;
    }
    // Called with -1 for the present state, which is put back after the scene, also when it
    // failed.
    const int shown = demo_window_show_pointer(-1);
    demo_window_show_pointer(0);
    demo_window_set_grab(0);
    NblSceneContext c;
    int result = SetUp(&c);
    const char* form = e.stranded ? "stranded" : "end screen";
    if (result == 0) {
        std::fprintf(stderr, "NBL ending: %s\n", form);
        result = EndingRun(&c, &e);
        std::fprintf(stderr, "NBL ending: %s ended with %d\n", form, result);
    }
    nbl_music_stop();
    demo_window_show_pointer(shown);
    return Leave(&c, result, nullptr);
}
