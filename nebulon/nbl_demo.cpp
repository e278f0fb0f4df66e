/*
 * Takes the demo from start-up through its repeating sortie cycle to shutdown. nbl_demo_main saves
 * the game state, Start opens window, art, mission and sound, Cycle strings the scenes and the
 * flight together, and Teardown undoes the set-up on success and failure alike. Inside the flight,
 * FlightPasses feeds window events to nbl_flight_event, turns elapsed time into fixed steps, then
 * draws and waits. The context in s_context carries latched input and end requests between these
 * parts. Scene results travel upward as plain ints: -1 failed, 2 quit, other values carry on.
 */
#include "nebulon/nbl_demo.h"

#include "campaign/campaign.h"
#include "campaign/pilot_roster.h"
#include "coop/coop_services.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "nebulon/nbl_computer.h"
#include "nebulon/nbl_frame_log.h"
#include "nebulon/nbl_flight.h"
#include "nebulon/nbl_flight_events.h"
#include "nebulon/nbl_mission.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nebulon_services.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/paths.h"
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The most time one pass may add to the accumulator. With a 50 ms step, a stall of 2000 ms would
// be flown as 250 ms, five steps, not forty.
constexpr uint32_t kElapsedCapMs = 250;
// A paused or unfocused flight changes only on an event; the wait for one is bounded all the
// same, so that each pass's own checks (input that can no longer come) still run.
constexpr uint32_t kIdleWaitMs = 100;
// The comparison is strict: presses 333 ms apart make a double click, 334 ms apart do not.
constexpr uint32_t kDoubleClickMs = 334;
constexpr int kPaletteClut = 251;
constexpr int kDemoSeries = 1;
constexpr int kDemoMission = 0;
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 3;

// Not owned: nbl_demo_main holds the object. Start sets it only after the cockpit and font have
// loaded, and Teardown clears it, so code reachable outside that span has to check for null.
NblDemoContext* s_context = nullptr;
// Tells Teardown how far Start got: while it is 0, events, joystick flight and the frame period
// are left alone.
uint8_t s_running = 0;

// What the demo changes of the game's state and puts back at its end.
struct SavedState {
    // Makes nbl_restore_game_state a no-op when nothing was saved or the state has already been
    // put back.
    bool saved = false;
    Viewport frame{};
    Viewport* pointer_target = nullptr;
    void (*idle)() = nullptr;
    int32_t autopilot_view = 0;
    // Kept apart from `saved` because the pointer's visibility is asked for only once the window
    // is open, later than the rest is saved.
    bool pointer_known = false;
    int pointer_shown = 1;
};
SavedState s_saved;

// Scenes and films answer -1 (failed) or 2 (quit) to end the demo; anything else goes on.
bool Ends(int result) {
    // A 1 therefore passes as "go on"; Cycle relies on that and tests for the title's 1 itself.
    return result == -1 || result == 2;
}

int ArcadeState() {
    return int(nArcadeState);
}
int PlayerKilled() {
    return bPlayerDied != 0;
}

// The demo's own fork, raw or AppleDouble, where a Mac copy or a Mac file system keeps it.
int ReadPalette(NblDemoContext* d) {
    std::string refused; // why a fork that is there was not taken
    // The first candidate that yields the palette wins, and its path is kept because the audio is
    // opened from the same fork.
    for (const char* candidate : {"NebulonDemo.rsrc", "Nebulon Demo/..namedfork/rsrc"}) {
        const std::string path = nbl_demo_path(".", candidate);
        if (nbl_read_clut(path.c_str(), kPaletteClut, &d->palette) == 0) {
            d->fork_path = path;
            return 0;
        }
        // A missing file is passed over silently; one that exists but could not be used adds its
        // reason now, before the next candidate's read can set another error text.
        if (DataPathExists(path.c_str())) refused += std::string(" ") + sdl_error_text();
    }
    return nbl_fail("Cannot read the NBL palette. Preserve the demo's resource fork or place the "
                    "raw fork in NebulonDemo.rsrc.%s",
                    refused.c_str());
}

int OpenArchive(const char* name, CmfArchive* archive) {
    const std::string path = nbl_demo_path(".", (std::string("CMFs/") + name).c_str());
    return cmf_open(path.c_str(), archive);
}

// The cockpit picture: frame 0 of "PC00" 1, decoded whole.
int LoadCockpit(NblDemoContext* d) {
    // Once the chunk is loaded, errors are carried in `result` instead of returned, so that the
    // chunk is freed on success and failure alike. A pixel buffer already allocated stays in the
    // context for Teardown to free.
    NblBlob set;
    if (cmf_load_chunk(&d->ship, "PC00", 1, &set) != 0) return -1;
    NblFrame frame;
    int result = nbl_frame_get(&set, 0, &frame);
    if (result == 0 && (frame.width != DEMO_WINDOW_WIDTH || frame.height != DEMO_WINDOW_HEIGHT))
        result = nbl_fail("NBL cockpit picture PC00/1 is not 320 x 240");
    if (result == 0) {
        // One byte for each pixel: 320 x 240 gives 76800.
        d->cockpit.length = uint64_t(DEMO_WINDOW_WIDTH) * DEMO_WINDOW_HEIGHT;
        d->cockpit.data = static_cast<uint8_t*>(std::malloc(size_t(d->cockpit.length)));
        result = d->cockpit.data ? nbl_frame_decode(&frame, d->cockpit.data, d->cockpit.length)
                                 : nbl_fail("Out of memory");
    }
    if (result == 0 && !(d->cockpit_picture = nbl_frame_texture(d->renderer, &set, 0, d->palette)))
        result = -1;
    if (result != 0) nbl_fail_add(": frame 0 of CMF chunk PC00/1 in %s", d->ship.path.c_str());
    nbl_blob_free(&set);
    return result;
}

// Resets the pilots, converts the mission and starts it, in that order. A negative count from the
// start is a failure; otherwise it is kept, since nbl_flight_begin walks the slots below it to
// load sprites.
int ConvertAndStart(const char* data_path, NblDemoContext* d) {
    nbl_reset_pilots();
    if (nbl_convert_mission(data_path, kDemoSeries, kDemoMission) != 0) return -1;
    const int placed = nbl_start_mission();
    if (placed < 0) return -1;
    d->ships_placed = placed;
    return 0;
}

// The game's frame and pointer as the demo draws them: no idle work, the pointer on the
// frame, the autopilot's full-screen view off, the frame clipped to the space view.
void TakeFrame() {
    // These are the fields nbl_save_game_state keeps, so the save has to come first or the demo's
    // own values would be put back at the end.
    SetIdleCallback(nullptr);
    mouseCursor.viewport = &frameViewport;
    nAutopilotView = 0;
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
}

// Changes the flight's flag and the window's grab together so that the two cannot disagree.
void Grab(NblFlight* f, int grabbed) {
    f->grabbed = grabbed;
    demo_window_set_grab(grabbed);
}

void PointerAt(int x, int y) {
    // Clamped as int before narrowing to 16 bits. With a right edge of 319, an x of 400 becomes
    // 319.
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    mouseCursor.x = int16_t(clamp(x, frameViewport.left, frameViewport.right));
    mouseCursor.y = int16_t(clamp(y, frameViewport.top, frameViewport.bottom));
    bMouseFlight = 1;
}

int Active(const NblFlight& f) {
    return f.input_active && !f.paused;
}
// Stricter than Active: the pilot must also be alive and no ending under way, which keeps the
// computer, the autopilot or an ejection from starting in a flight that is already over.
int Free(const NblFlight& f) {
    return Active(f) && !PlayerKilled() && ArcadeState() == 0;
}

// The action's own answer says only whether it took place. A failure or quit during it comes back
// through end_request, whose sign is mapped to the usual codes: below 0 gives -1, above 0 gives 2.
int Autopilot(NblFlight* f, uint32_t now_ms, int has_focus) {
    if (!nbl_flight_act(NBL_ACT_AUTOPILOT, has_focus ? 1 : 0)) return 0;
    const int32_t end = s_context ? s_context->end_request : 0;
    if (end < 0) return -1;
    if (end > 0) return 2;
    // Grab and pointer are set again from the current focus, and the emptied accumulator drops any
    // part step owed from before the autopilot.
    Grab(f, has_focus);
    demo_window_show_pointer(has_focus ? 0 : 1);
    f->last_pass_ms = now_ms;
    f->accumulator_ms = 0;
    return 0;
}

int Computer(NblFlight* f, uint32_t now_ms, int has_focus) {
    // Input is reset both before and after the modal loop, so that a key or trigger pressed on one
    // side does not act on the other.
    nbl_reset_flight_input();
    if (IsCommsMenuOpen()) nbl_flight_act(NBL_ACT_COMMS_CLOSE);
    const int r = nbl_computer_run();
    if (Ends(r)) return r;
    nbl_reset_flight_input();
    f->last_pass_ms = now_ms;
    f->accumulator_ms = 0;
    if (has_focus) nbl_centre_pointer();
    return 0;
}

void TogglePause(NblFlight* f, uint32_t now_ms, int has_focus) {
    const int was_paused = f->paused;
    f->paused = !f->paused;
    f->last_pass_ms = now_ms;
    nbl_reset_flight_input();
    // The pointer is taken only when this press ends a pause and the window has input. Starting a
    // pause releases it and shows it.
    const int take = f->input_active && was_paused;
    Grab(f, take);
    demo_window_show_pointer(take ? 0 : 1);
    f->accumulator_ms = 0;
    if (!f->paused && has_focus) nbl_centre_pointer();
}

// Keys fall into tiers: pause and the cockpit toggle work even while blocked, most flight keys
// need Active, and the last group needs Free. Repeats are dropped, so holding a key acts once.
// Only the autopilot and the computer can return nonzero. s_context must be set, which
// nbl_flight_event checks before calling.
int Key(NblFlight* f, const DemoEvent& e, uint32_t now_ms, int has_focus) {
    if (e.repeat) return 0;
    NblFlightInput& in = s_context->input;
    const int key = e.key;
    if (key == DEMO_KEY_ESCAPE || key == 'p') {
        TogglePause(f, now_ms, has_focus);
        return 0;
    }
    if (key == DEMO_KEY_F1) {
        if (e.ctrl) {
            s_context->cockpit_hidden = !s_context->cockpit_hidden;
            if (Active(*f)) nbl_centre_pointer();
        }
        return 0;
    }
    // Keys 1 to 7 become picks 0 to 6, and are ignored unless the comms menu is open.
    if (key >= '1' && key <= '7') {
        if (Active(*f) && !PlayerKilled() && IsCommsMenuOpen())
            nbl_flight_act(NBL_ACT_COMMS_PICK, key - '1');
        return 0;
    }
    switch (key) {
    case DEMO_KEY_BACKSPACE:
        if (Active(*f)) nbl_flight_act(NBL_ACT_STOP);
        return 0;
    case DEMO_KEY_RETURN:
    case DEMO_KEY_KP_ENTER:
        // The triggers are only latched in the input record here, whereas the neighbouring keys
        // act at once through nbl_flight_act.
        if (Active(*f)) in.missile = 1;
        return 0;
    case DEMO_KEY_SPACE:
        if (Active(*f)) in.gun = 1;
        return 0;
    case DEMO_KEY_BACKSLASH:
        if (Active(*f)) nbl_flight_act(NBL_ACT_FULL_SPEED);
        return 0;
    case 'g':
        if (Active(*f)) nbl_flight_act(NBL_ACT_NEXT_GUN);
        return 0;
    case 'l':
        if (Active(*f)) nbl_flight_act(NBL_ACT_TARGET_LOCK);
        return 0;
    case 'n':
        if (Active(*f)) nbl_flight_act(NBL_ACT_NEXT_NAV);
        return 0;
    case 't':
        if (Active(*f)) nbl_flight_act(NBL_ACT_CYCLE_TARGET);
        return 0;
    case 'w':
        if (Active(*f)) nbl_flight_act(NBL_ACT_NEXT_MISSILE);
        return 0;
    default:
        break;
    }
    if (!Free(*f)) return 0;
    switch (key) {
    case 'a':
        return Autopilot(f, now_ms, has_focus);
    case 'c':
        nbl_flight_act(NBL_ACT_COMMS_MENU);
        return 0;
    case 'y':
        nbl_flight_act(NBL_ACT_VIEW, 0);
        return 0;
    case 'f':
        nbl_flight_act(NBL_ACT_VIEW, 4);
        return 0;
    case 'd':
        nbl_flight_act(NBL_ACT_VIEW, 14);
        return 0;
    case 'e':
        // Ctrl is required; a plain E does nothing.
        if (e.ctrl) nbl_flight_act(NBL_ACT_EJECT);
        return 0;
    case 'm':
        return Computer(f, now_ms, has_focus);
    default:
        return 0;
    }
}

} // namespace

// Picks the aftermath from the arcade state. State 2 is an ejection, 4 or a killed player gets end
// scene 1 and carrier visit 2, and 3 gets the stranded ending; what remains is a landing. Any
// result other than -1 or 2 lets Cycle begin the next sortie.
int nbl_after_flight() {
    int ejected = 0;
    int r = 0;
    if (ArcadeState() == 2) {
        if (Ends(r = nbl_run_end_scene(2))) return r;
        nArcadeState = ARCADE_EJECTED;
        // The state is read again after this check: if it is now 3, the stranded ending replaces
        // the tallies. Otherwise it is cleared to 0 and the ejection recorded.
        CheckCarrierLost();
        if (ArcadeState() == 3) return nbl_run_stranded_ending(1);
        nArcadeState = 0;
        RecordEjection();
        ejected = 1;
    } else if (ArcadeState() == 4 || PlayerKilled()) {
        if (Ends(r = nbl_run_end_scene(1))) return r;
        return nbl_run_carrier_visit(2);
    } else if (ArcadeState() == 3) {
        return nbl_run_stranded_ending(1);
    }
    // Both tallies run for an ejected pilot too; only the landing film and carrier visit 1 are
    // skipped.
    TallyNavObjectives();
    if (!ejected && Ends(r = nbl_play_landing_film(GetShipConditionPercent(0)))) return r;
    TallyMissionResults();
    if (!ejected && Ends(r = nbl_run_carrier_visit(1))) return r;
    if (bWingmanKilled) return nbl_run_carrier_visit(3);
    return 0;
}

namespace {

void ClearBetweenScenes(NblDemoContext* d) {
    nbl_stop_effects();
    nbl_music_stop();
    nbl_reset_flight_input();
    FlushEvents();
    nbl_cockpit_clear_wait_hint();
    // Cleared so that a request left from the last sortie is not taken by Autopilot as a new one.
    d->end_request = 0;
}

// Any step may fail and return with the set-up half done; Teardown copes because it tests the
// textures and flags before using them. The order matters: the palette read supplies the fork path
// for the audio and the colours for the cockpit, and the window must be open before its renderer
// is fetched.
int Start(NblDemoContext* d, const char* data_path) {
    nNblCampaignModule = 0;
    nCampaignModule = 0;
    nbl_reset_pilots();
    d->data_path = data_path;
    if (nbl_convert_mission(data_path, kDemoSeries, kDemoMission) != 0) return -1;
    if (OpenArchive("PCShipV00.CMF", &d->ship) != 0 ||
        OpenArchive("Spaceflight.CMF", &d->space) != 0)
        return -1;
    if (ReadPalette(d) != 0) return -1;
    if (demo_window_open("Nebulon") != 0) return -1;
    // The answer to -1 is kept as the visibility that Teardown puts back.
    s_saved.pointer_shown = demo_window_show_pointer(-1);
    s_saved.pointer_known = true;
    d->renderer = nbl_window_renderer();
    if (LoadCockpit(d) != 0) return -1;
    if (!(d->sprite_layer = nbl_create_sprite_layer(d->renderer))) return -1;
    if (nbl_cockpit_load(d) != 0) return -1;
    if (nbl_font_load(d->renderer, &d->font, 10, ".") != 0) return -1;
    s_running = 1;
    nbl_cockpit_clear_wait_hint();
    d->end_request = 0;
    s_context = d;
    nbl_swap_ship_classes();
    // The C runtime's generator, for what draws on it beside the game (the simulation's draws
    // come from the flight's own generator, seeded at each mission start).
    std::srand(1);
    const int placed = nbl_start_mission();
    if (placed < 0) return -1;
    d->ships_placed = placed;
    if (nbl_audio_open(d->fork_path.c_str()) != 0) return -1;
    TakeFrame();
    if (nbl_music_open() != 0) return -1;
    demo_window_raise();
    if (demo_window_pump() == 2) return 2;
    const int r = nbl_run_intro(0);
    // Other answers are folded to 0 because nbl_demo_main enters Cycle only on exactly 0.
    return Ends(r) ? r : 0;
}

// The sortie cycle: title, briefing, launch, flight and what follows, until a quit.
int Cycle(const char* data_path, NblDemoContext* d) {
    for (;;) {
        ClearBetweenScenes(d);
        if (ConvertAndStart(data_path, d) != 0) return -1;
        int r = nbl_run_end_scene(0);
        // A 1 from the title plays the intro and returns to the top, where the scene state is
        // cleared and the mission rebuilt before the title shows again.
        if (r == 1) {
            if (Ends(r = nbl_run_intro(1))) return r;
            continue;
        }
        if (Ends(r)) return r;
        // Built a second time so that the briefing and the flight begin from a newly started
        // mission, whatever the title scene did with the first.
        if (ConvertAndStart(data_path, d) != 0) return -1;
        if (nbl_cockpit_load(d) != 0) return -1;
        // The short-circuiting runs the scenes in order and stops at the first that fails or
        // quits, with its code left in r.
        if (Ends(r = nbl_play_opening_films()) || Ends(r = nbl_run_carrier_visit(0)) ||
            Ends(r = nbl_play_launch_films()) || Ends(r = nbl_flight_loop(d)))
            return r;
        nbl_stop_effects();
        nbl_music_stop();
        demo_window_set_grab(0);
        nbl_reset_flight_input();
        FlushEvents();
        if (IsCommsMenuOpen()) CloseCommsMenu();
        if (Ends(r = nbl_after_flight())) return r;
    }
}

void Teardown(NblDemoContext* d) {
    char kept[256];
    // The closing calls below may replace the error text, so it is copied first and put back last,
    // cut to 255 characters if longer.
    std::snprintf(kept, sizeof kept, "%s", sdl_error_text());
    nbl_audio_close();
    win32_set_key_state_array(nullptr);
    nbl_reset_flight_input();
    if (s_running) {
        FlushEvents();
        joy_reset_flight();
        SetDefaultFramePeriod();
    }
    nbl_restore_game_state();
    s_running = 0;
    s_context = nullptr;
    nbl_restore_ship_classes();
    demo_window_set_grab(0);
    if (s_saved.pointer_known) demo_window_show_pointer(s_saved.pointer_shown);
    s_saved.pointer_known = false;
    nbl_free_object_sprites();
    nbl_cockpit_reset();
    // Textures go before demo_window_close, because they belong to the window's renderer.
    if (d->cockpit_picture) nbl_texture_destroy(d->cockpit_picture);
    if (d->sprite_layer) nbl_texture_destroy(d->sprite_layer);
    if (d->font.texture) nbl_texture_destroy(d->font.texture);
    d->cockpit_picture = d->sprite_layer = nullptr;
    d->font = NblFont{};
    joy_shutdown();
    demo_window_close();
    nbl_blob_free(&d->cockpit);
    cmf_close(&d->ship);
    cmf_close(&d->space);
    sdl_set_error_text(kept);
}

} // namespace

// Callers return this 2 as they would a quit by the player.
int nbl_quit_for_no_input(const char* screen) {
    std::fprintf(stderr, "NBL %s: no input can come; quitting.\n", screen);
    return 2;
}

NblDemoContext* nbl_demo_context() {
    return s_context;
}

void nbl_demo_set_context_for_test(NblDemoContext* context) {
    s_context = context;
}

int nbl_demo_is_running() {
    return s_running;
}

// Call once, before the demo changes these fields; a second call after TakeFrame would overwrite
// the game's values with the demo's.
void nbl_save_game_state() {
    s_saved.frame = frameViewport;
    s_saved.pointer_target = mouseCursor.viewport;
    s_saved.idle = pfnIdleCallback;
    s_saved.autopilot_view = nAutopilotView;
    s_saved.saved = true;
}

void nbl_restore_game_state() {
    if (!s_saved.saved) return;
    frameViewport = s_saved.frame;
    mouseCursor.viewport = s_saved.pointer_target;
    SetIdleCallback(s_saved.idle);
    nAutopilotView = s_saved.autopilot_view;
    s_saved.saved = false;
}

// Runs before each mission conversion, so roster changes from one sortie do not reach the next.
// Without a player pilot the names are skipped.
void nbl_reset_pilots() {
    ResetPilotRoster();
    if (!pPlayerPilot) return;
    std::snprintf(pPlayerPilot->szSurname, sizeof pPlayerPilot->szSurname, "%s", "RURARADIR");
    std::snprintf(pPlayerPilot->szCallSign, sizeof pPlayerPilot->szCallSign, "%s", "RIDOZIRU");
}

void nbl_swap_ship_classes() {
    SwapInDemoShipClasses();
}

void nbl_restore_ship_classes() {
    RestoreKeptShipClasses();
}

int nbl_flight_blocked(const NblFlight& f) {
    return f.paused || !f.input_active;
}

// States 1 to 4 or a killed player end the flight; nbl_after_flight then tells them apart.
int nbl_flight_over() {
    const int state = ArcadeState();
    return (state >= 1 && state <= 4) || PlayerKilled();
}

void nbl_flight_begin(NblFlight* f, uint32_t now_ms, int has_focus) {
    *f = NblFlight{};
    // A flight begun without focus starts blocked and with its sound paused; no step runs until a
    // focus event arrives.
    f->input_active = has_focus;
    nbl_choose_flight_song();
    if (!has_focus) nbl_audio_pause(1);
    nbl_reset_flight_input();
    FlushEvents();
    TakeFrame();
    mouseCursor.left = mouseCursor.right = 0;
    nSpaceFrame = 0;
    nDrawnFrames = 0;
    nbl_project_objects();
    nbl_cockpit_update();
    SetFlightFramePeriod();
    // Read after SetFlightFramePeriod so that it picks up the flight's period, and then kept for
    // the whole flight.
    f->step_ms = uint32_t(nFrameMilliseconds.load());
    nbl_flight_record_begin();
    const int placed = s_context ? s_context->ships_placed : 0;
    // Slot 0 is passed over: with four ships placed, slots 1, 2 and 3 are loaded.
    for (int slot = 1; slot < placed; ++slot)
        nbl_load_object_sprites(int(aeObjectType[slot]));
    f->last_pass_ms = now_ms;
    demo_window_raise();
    demo_window_show_pointer(has_focus ? 0 : 1);
    if (has_focus) {
        Grab(f, 1);
        nbl_centre_pointer();
    }
}

// The first switch takes window events and keys, which must work even while paused; pointer and
// wheel events pass on only when input is active and a context exists. A nonzero answer ends the
// flight loop.
int nbl_flight_event(NblFlight* f, const DemoEvent& e, uint32_t now_ms, int has_focus) {
    switch (e.kind) {
    case DEMO_EVENT_JOYSTICK_REMOVED:
        nbl_reset_flight_input();
        return 0;
    case DEMO_EVENT_QUIT:
        // Only flagged here; FlightPasses acts on it after the event queue has been drained.
        f->quit = 1;
        return 0;
    case DEMO_EVENT_FOCUS_LOST:
        nbl_reset_flight_input();
        f->input_active = 0;
        Grab(f, 0);
        demo_window_show_pointer(1);
        return 0;
    case DEMO_EVENT_FOCUS_GAINED:
        f->last_pass_ms = now_ms;
        // Takes the focus as it is now, not as the event says, since it may have been lost again
        // before the event was read.
        f->input_active = has_focus;
        if (has_focus && !f->paused) {
            demo_window_show_pointer(0);
            Grab(f, 1);
            nbl_centre_pointer();
        }
        return 0;
    case DEMO_EVENT_RESIZED:
        if (Active(*f)) {
            // Released and taken again so that the grab applies to the window at its new size.
            Grab(f, 0);
            Grab(f, 1);
        }
        return 0;
    case DEMO_EVENT_KEY_DOWN:
        return s_context ? Key(f, e, now_ms, has_focus) : 0;
    default:
        break;
    }
    if (!Active(*f) || !s_context) return 0;
    NblFlightInput& in = s_context->input;
    switch (e.kind) {
    case DEMO_EVENT_POINTER_MOTION:
        // Moving the mouse takes the steering back from the joystick.
        in.joystick_steering = 0;
        PointerAt(e.x, e.y);
        break;
    case DEMO_EVENT_WHEEL:
        if (!PlayerKilled() && ArcadeState() == 0 && e.wheel_y != 0)
            nbl_flight_act(NBL_ACT_THROTTLE, e.wheel_y > 0 ? 1 : -1);
        break;
    case DEMO_EVENT_BUTTON_DOWN:
        if (e.button == kMouseLeft) in.gun = 1;
        if (e.button != kMouseRight) break;
        PointerAt(e.x, e.y);
        // Presses at 1000 and 1200 ms are 200 apart and count as double. press_seen keeps the
        // first press from being measured against an unset time. Each press becomes the new
        // reference, so a third at 1300 counts as well.
        in.double_click = in.press_seen && e.time_ms - in.last_press_ms < kDoubleClickMs;
        in.last_press_ms = e.time_ms;
        in.press_seen = 1;
        break;
    case DEMO_EVENT_BUTTON_UP:
        if (e.button != kMouseRight) break;
        PointerAt(e.x, e.y);
        in.double_click = 0;
        break;
    default:
        break;
    }
    return 0;
}

// A pass's time runs from the last pass's reading to this one, the draw and the wait included:
// counted from after the wait, the simulation would see only the event drain's time.
int nbl_flight_run_steps(NblFlight* f, uint32_t now_ms) {
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    const uint32_t elapsed = now_ms - f->last_pass_ms;
    f->last_pass_ms = now_ms;
    if (nbl_flight_blocked(*f)) {
        // Time spent blocked is discarded, so the flight does not rush to catch up on resuming.
        f->accumulator_ms = 0;
        return 0;
    }
    f->accumulator_ms += elapsed < kElapsedCapMs ? elapsed : kElapsedCapMs;
    int steps = 0;
    // With a 50 ms step, 20 ms left over and 135 ms elapsed make 155: three steps run and 5 ms
    // stay for the next pass. A zero step would never drain the accumulator, hence the first test.
    // The state is tested before each step, so one that ends the flight is the last.
    while (f->step_ms && f->accumulator_ms >= f->step_ms && ArcadeState() == 0 && !PlayerKilled()) {
        // Milliseconds to sixtieths of a second: 1500 gives 90. The product is 64-bit because 32
        // bits would overflow after about 20 hours.
        nTimerTicks = int32_t(uint64_t(demo_window_ticks_ms()) * 60 / 1000);
        int key_count = 0;
        const uint8_t* keys = demo_window_key_state(&key_count);
        nbl_flight_input_step(keys, key_count, demo_window_pointer_buttons());
        f->accumulator_ms -= f->step_ms;
        ++f->steps;
        ++steps;
    }
    return steps;
}

// Gives the time at which the next step falls due, capped at the idle wait. With the last pass at
// 1000, a 50 ms step and 20 ms accumulated, 30 are owed and the answer is 1030.
uint32_t nbl_flight_next_pass_ms(const NblFlight& f, uint32_t now_ms) {
    const uint32_t idle = now_ms + kIdleWaitMs;
    if (nbl_flight_blocked(f) || f.step_ms == 0) return idle;
    const uint32_t owed = f.accumulator_ms < f.step_ms ? f.step_ms - f.accumulator_ms : 0;
    const uint32_t due = f.last_pass_ms + owed;
    // Compared by signed difference so that the order holds across a wrap of the counter.
    return int32_t(due - idle) < 0 ? due : idle;
}

int nbl_flight_draw(const NblDemoContext& d, int blocked, int paused) {
    // No draw of the drawing's may move the flight's recorded generator: what is drawn, and
    // how often, differs from run to run.
    BeginUnrecordedRandom();
    // The result is held, not returned early, so that the recorded generator is resumed after a
    // failed draw too.
    int result = nbl_draw_space_frame(d);
    if (result == 0 && blocked) result = nbl_draw_pause_overlay(d, 1, paused);
    EndUnrecordedRandom();
    return result;
}

namespace {

int FlightPasses(NblDemoContext* d, NblFlight* f) {
    // The frame changes only with a step, an event or the blocked state: a pass with none of
    // them draws nothing, and the window passes over a picture it shows already.
    int drawn_blocked = -1;
    // Forces the first pass to draw even when no event or step has occurred.
    bool draw = true;
    for (;;) {
        const uint32_t pass_ms = demo_window_ticks_ms();
        // Asked before the queue is drained, so events already waiting, a quit among them, are
        // handled before the loop gives up.
        const int can_come = InputCanCome();
        DemoEvent event;
        while (demo_window_next_event(&event, 1)) {
            const int r =
                nbl_flight_event(f, event, demo_window_ticks_ms(), demo_window_has_focus());
            if (r != 0) return r;
            draw = true;
        }
        if (f->quit) return 2;
        if (!can_come) {
            std::fprintf(stderr, "NBL demo: no input can come; quitting after %ld flight steps.\n",
                         f->steps);
            return 2;
        }
        const int blocked = nbl_flight_blocked(*f);
        // Set on each pass, so the sound follows pause and focus without the event code having to
        // handle it.
        nbl_audio_pause(blocked);
        if (nbl_flight_run_steps(f, demo_window_ticks_ms()) > 0) draw = true;
        if (nbl_flight_over()) {
            std::fprintf(stderr, "NBL demo: the flight ended after %ld steps (arcade state %d%s)\n",
                         f->steps, ArcadeState(), PlayerKilled() ? ", player killed" : "");
            return 0;
        }
        if (draw || blocked != drawn_blocked) {
            if (nbl_flight_draw(*d, blocked, f->paused) != 0) return -1;
            nbl_frame_log_arm(f->paused, d->cockpit_hidden);
            const int presented = nbl_present();
            // Disarmed before the result is tested, so that a failed present does not leave the
            // frame log armed.
            nbl_frame_log_disarm();
            if (presented != 0) return -1;
            drawn_blocked = blocked;
            draw = false;
        }
        // The idle limit counts from the start of the pass, so time spent stepping and drawing
        // shortens the wait.
        demo_window_wait_event(nbl_flight_next_pass_ms(*f, pass_ms));
    }
}

} // namespace

int nbl_flight_loop(NblDemoContext* d) {
    NblFlight flight;
    nbl_flight_begin(&flight, demo_window_ticks_ms(), demo_window_has_focus());
    std::fprintf(stderr, "NBL demo: flight loop\n");
    const int result = FlightPasses(d, &flight);
    // Closes the recording opened in nbl_flight_begin whatever the outcome, including failure and
    // quit.
    nbl_flight_record_end();
    return result;
}

// The state is saved before Start can change it, and Teardown runs whatever Start or Cycle
// answered. A quit (2) is a normal end and is returned as 0; a failure stays -1.
int nbl_demo_main(const char* data_path, int cockpit_off) {
    auto d = std::make_unique<NblDemoContext>();
    d->cockpit_hidden = cockpit_off;
    nbl_save_game_state();
    int result = Start(d.get(), data_path);
    if (result == 0) result = Cycle(data_path, d.get());
    Teardown(d.get());
    return result == 2 ? 0 : result;
}
