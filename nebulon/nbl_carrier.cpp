/*
 * Plays one visit aboard the carrier and gives back what it borrowed on the way out.
 * nbl_run_carrier_visit hands the demo's context to nbl_carrier_visit, which builds a Visit, fills
 * it through SetUp and then runs the hub loop, the debriefing or a funeral. A hub pass polls
 * input, lets nbl_hub_input change the NblHub state, advances it with nbl_hub_animate and redraws
 * with nbl_hub_draw when the picture differs from the one shown. Drawing code shares the scene
 * context's sticky error, so after a failure later drawing is skipped and the loop ends with -1.
 */
#include "nebulon/nbl_carrier.h"

#include "campaign/campaign.h"
#include "campaign/pilot_roster.h"
#include "engine/memory.h"
#include "flight/campaign_record.h"
#include "flight/random.h"
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_font.h"
#include "nebulon/nbl_lmov.h"
#include "nebulon/nbl_music.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_scene_script.h"
#include "nebulon/nbl_sound.h"
#include "platform/demo_render.h"
#include "platform/demo_window.h"
#include "platform/standin_log.h"
#include "platform/win32.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The row number is the hotspot's identity: nbl_hub_input, the ramps and nbl_hub_draw test these
// rows by number, so reordering the table changes what a click does.
const NblHotspot kNblRecRoomHotspots[NBL_REC_ROOM_HOTSPOTS] = {
    {173, 76, 216, 106, "Talk to VOZERAZED"},  {137, 99, 182, 191, "Talk to ZOZOZIR"},
    {254, 103, 307, 193, "Talk to DUDAV"},     {250, 65, 318, 127, "Enter BARRACKS"},
    {268, 26, 320, 65, "Check Pilot Ranking"}, {0, 90, 70, 145, "Enter SIMULATOR"},
};
// Rows from NBL_FIRST_BUNK_HOTSPOT on stand for the bunks in order; row minus 3 indexes the
// tracks, the outlines and the bunk flags.
const NblHotspot kNblBarracksHotspots[NBL_BARRACKS_HOTSPOTS] = {
    {235, 57, 260, 114, "Enter BRIEFING ROOM"},
    {50, 56, 85, 113, "Enter RECROOM"},
    {150, 110, 183, 147, "View MEDALS"},
    {0, 71, 59, 92, "BUNK 1"},
    {0, 139, 68, 160, "BUNK 2"},
    {43, 74, 90, 90, "BUNK 3"},
    {11, 114, 88, 131, "BUNK 4"},
    {250, 73, 320, 90, "BUNK 5"},
    {244, 142, 320, 156, "BUNK 6"},
    {224, 75, 255, 88, "BUNK 7"},
    {226, 115, 320, 132, "BUNK 8"},
};

namespace {

// Four characters with no terminating null, so this must not be handed to anything that expects a
// C string.
constexpr char kRoomShapes[4] = {'R', 'C', 'R', 'M'};
constexpr int kRecRoomAsset = 0, kBarracksAsset = 1, kMedalsAsset = 2;
constexpr int kFramePassMs = 20;
constexpr int kBlockedPassMs = 16;
constexpr int kSongVolume = 50;
// Indexed by the rec room's hotspot rows 0 to 2; the values are the script sections that
// nbl_play_scene runs.
constexpr int kTalkSections[3] = {4, 8, 6};
constexpr int kBriefingSection = 0;
constexpr int kDebriefingSection = 2;
constexpr int kLightSound = 35;
constexpr int kLightSoundVolume = 127;
constexpr int kLightCycle = 33;
constexpr uint32_t kKeyboardOutline = 0x87E1F5; // (245, 225, 135) as 0x00BBGGRR
constexpr uint32_t kKillboardColour = 0xC7DCD7;

// Idle programs: a byte with bit 7 set holds the frame before it for (byte & 0x7F) + 1 ticks,
// any other byte shows that frame for one tick; 255 ends the list.
constexpr uint8_t kIdle0[] = {0, 1, 0, 1, 0, 1, 0, 1, 2, 1, 0x80 | 6, 2, 2, 1, 255};
constexpr uint8_t kIdle1[] = {1, 2, 3, 0x80 | 51, 2, 1, 2, 3, 0x80 | 21, 2, 1, 2, 3, 255};
constexpr uint8_t kIdle2[] = {2, 0x80 | 11, 3, 4, 0x80 | 21, 3, 4, 3, 4, 0x80 | 11, 0, 1, 255};
constexpr const uint8_t* kIdlePrograms[3] = {kIdle0, kIdle1, kIdle2};
constexpr int kIdleSelected[3] = {3, 4, 5};

// Wait and Jump operands must stay within 0 to 255, because nbl_step_bunk_tracks keeps only the
// low byte; a plain frame number must leave bits 16 and 17 clear.
constexpr uint32_t Wait(uint32_t n) {
    return 0x10000u | n;
}
constexpr uint32_t Jump(uint32_t n) {
    return 0x20000u | n;
}
constexpr uint32_t kTrackStill[] = {0, Jump(0)};
// The jump goes back to the entry showing frame 2, so after the two waits this program rests on
// that frame for as long as the bunk stays selected.
constexpr uint32_t kTrackBunk1Selected[] = {Wait(20), 1, Wait(20), 2, Jump(3)};
constexpr uint32_t kTrack5[] = {0,        Wait(50), 1,        Wait(20), 0, Wait(30), 1,
                                Wait(20), 2,        Wait(60), 1,        0, Jump(0)};
// The jump takes a step of its own and shows nothing new, so a round lasts eight steps and frame 6
// stands for two of them.
constexpr uint32_t kTrack7[] = {0, 1, 2, 3, 4, 5, 6, Jump(0)};

struct Program {
    const uint32_t* entries;
    int count;
};
template <size_t N> constexpr Program P(const uint32_t (&e)[N]) {
    return {e, int(N)};
}

// Only track 0 depends on the selection; tracks 5 and 7 have a fixed program and the rest stand on
// frame 0. Each program ends in a jump, which keeps a running index inside its entries.
Program TrackProgram(int track, int selection) {
    if (track == 0 && selection == NBL_FIRST_BUNK_HOTSPOT) return P(kTrackBunk1Selected);
    if (track == 5) return P(kTrack5);
    if (track == 7) return P(kTrack7);
    return P(kTrackStill);
}

struct Place {
    int x, y;
};
constexpr Place kBunkPlaces[NBL_BUNKS] = {{0, 55},   {0, 130},   {0, 70},   {0, 110},
                                          {240, 70}, {235, 130}, {215, 70}, {210, 110}};
constexpr Place kBunkOutlines[NBL_BUNKS] = {{43, 78},  {44, 136},  {77, 77},  {75, 120},
                                            {243, 78}, {242, 137}, {219, 77}, {218, 120}};
// Indexed by the row on the board, not by the pilot shown there.
constexpr int kKillboardBaselines[ROSTER_PILOTS] = {54, 76, 97, 117, 136, 157, 177, 197, 215};
constexpr const char* kRankNames[PILOT_RANKS] = {"2LT", "1LT", "CPT", "MAJ", "LTC"};
// The campaign record's decorations: the five award counts first, then the twelve ribbons.
constexpr int kAwardCounts = 5;
constexpr int kMedalFlags = 12;

void Draw(NblSceneContext* c, int asset, int shape, int frame, int x = 0, int y = 0) {
    nbl_scene_draw(c, asset, kRoomShapes, uint32_t(shape), frame, x, y);
}

// Does nothing once an error is recorded, so callers can issue several fills in a row and check
// the sticky error once at the end.
void Fill(NblSceneContext* c, const NblRect& r, uint32_t colour) {
    if (c->sticky_error) return;
    if (nbl_render_fill(c->renderer, r, colour) != 0) c->sticky_error = -1;
}

int Clamp(int v, int lo, int hi) {
    return std::max(lo, std::min(hi, v));
}

// Lets the hub loop tell an empty poll from one that brought something, before it decides that no
// input will ever come.
bool AnyInput(const NblSceneInput& in) {
    return in.quit || in.back || in.confirm || in.click || in.moved || in.step || in.at_key;
}

} // namespace

int nbl_hub_hotspot_count(int room) {
    return room == NBL_ROOM_REC_ROOM   ? NBL_REC_ROOM_HOTSPOTS
           : room == NBL_ROOM_BARRACKS ? NBL_BARRACKS_HOTSPOTS
                                       : 0;
}

// Null goes together with a count of zero, so a caller must check the count or the room before
// indexing the rows.
const NblHotspot* nbl_hub_hotspots(int room) {
    return room == NBL_ROOM_REC_ROOM   ? kNblRecRoomHotspots
           : room == NBL_ROOM_BARRACKS ? kNblBarracksHotspots
                                       : nullptr;
}

// Overlaps are settled by test order. In the rec room (260, 110) lies in rows 3 and 2; row 2 is
// tested later and wins, so the pilot in front of the barracks door gets the click. In the
// barracks (50, 80) lies in rows 1, 3 and 5, and row 5 wins.
int nbl_hub_hit_test(int room, int x, int y) {
    static constexpr int kRecRoomOrder[NBL_REC_ROOM_HOTSPOTS] = {3, 4, 5, 0, 1, 2};
    const NblHotspot* spots = nbl_hub_hotspots(room);
    const int count = nbl_hub_hotspot_count(room);
    int hit = -1;
    for (int k = 0; k < count; ++k) {
        const int row = room == NBL_ROOM_REC_ROOM ? kRecRoomOrder[k] : k;
        const NblHotspot& h = spots[row];
        if (x >= h.left && x < h.right && y >= h.top && y < h.bottom) hit = row;
    }
    return hit;
}

int nbl_hub_step_selection(int room, int selection, int step) {
    const int count = nbl_hub_hotspot_count(room);
    if (count == 0 || step == 0) return selection;
    // A selection outside the rows counts as none, so the first step lands on an end of the list
    // instead of being added to a meaningless number.
    if (selection < 0 || selection >= count) return step > 0 ? 0 : count - 1;
    // Round the rows both ways: -1 from the first row is the last.
    return ((selection + step) % count + count) % count;
}

// Only the direct passages between rec room and barracks reset anything. Coming back from the
// ranking or the medal case keeps the selection, the walker and the tracks as they were left.
void nbl_hub_enter_room(NblHub* hub, int room) {
    const int from = hub->room;
    if (from == NBL_ROOM_BARRACKS && room == NBL_ROOM_REC_ROOM) hub->walker = NBL_WALKER_HIDDEN;
    if (from == NBL_ROOM_REC_ROOM && room == NBL_ROOM_BARRACKS) {
        // Zero also tells nbl_hub_draw that no step has run yet, so the falling point is left out
        // until the first one.
        hub->barracks_time = 0;
        for (NblBunkTrack& t : hub->tracks)
            t = NblBunkTrack{};
        hub->remembered_selection = -1;
    }
    // The rec room's and the barracks' rows mean different things: a selection is not carried
    // from one to the other (the ranking and the medal case come back to the row left).
    if ((from == NBL_ROOM_REC_ROOM && room == NBL_ROOM_BARRACKS) ||
        (from == NBL_ROOM_BARRACKS && room == NBL_ROOM_REC_ROOM)) {
        hub->selection = -1;
        hub->keyboard = 0;
    }
    hub->room = room;
    // Makes the hub loop bring in the next picture with a fade, even when nothing else in it would
    // call for a redraw.
    hub->fade_in = 1;
}

// Turns one pass's input into a state change and at most one action. The order of the tests
// matters: an open message takes the input first, then the two view-only rooms, then back, and
// only then selection and activation.
NblHubAction nbl_hub_input(NblHub* hub, const NblSceneInput& in, int pointer_x, int pointer_y) {
    NblHubAction action;
    // Kept before anything changes, because the room action reports the room left and
    // nbl_hub_enter_room overwrites the field.
    const int from = hub->room;
    const auto go = [&](int room) {
        nbl_hub_enter_room(hub, room);
        action.kind = NblHubAction::ROOM;
        action.value = from;
        return action;
    };
    const auto say = [&](const char* text) {
        hub->message = text;
        hub->selection = -1;
        return action;
    };
    // While a message is up, the key or click that closes it is used up here and does not also
    // activate a hotspot under the pointer.
    if (hub->message) {
        if (in.confirm || in.click || in.back) hub->message = nullptr;
        return action;
    }
    if (hub->room == NBL_ROOM_RANKING || hub->room == NBL_ROOM_MEDALS) {
        if (in.confirm || in.click || in.back)
            return go(hub->room == NBL_ROOM_RANKING ? NBL_ROOM_REC_ROOM : NBL_ROOM_BARRACKS);
        return action;
    }
    if (in.back && hub->room == NBL_ROOM_BARRACKS) {
        go(NBL_ROOM_REC_ROOM);
        hub->selection = -1;
        return action;
    }
    // A click tests the pointer's place again even without movement, so it acts on what lies under
    // the pointer and not on a row chosen by keyboard. Moving off the hotspots clears the
    // selection.
    if (in.moved || in.click) {
        hub->selection = nbl_hub_hit_test(hub->room, pointer_x, pointer_y);
        hub->keyboard = 0;
    }
    // Comes after the pointer, so when both arrive in one pass the step starts from the row under
    // the pointer and the selection counts as the keyboard's.
    if (in.step) {
        hub->selection = nbl_hub_step_selection(hub->room, hub->selection, in.step);
        hub->keyboard = 1;
    }
    // A confirm with nothing selected, or a click beside the hotspots, ends here without an
    // action.
    if (!(in.confirm || in.click) || hub->selection < 0) return action;
    const int s = hub->selection;
    if (hub->room == NBL_ROOM_REC_ROOM) {
        if (s <= 2) {
            action.kind = NblHubAction::TALK;
            action.value = kTalkSections[s];
            return action;
        }
        if (s == 3) return go(NBL_ROOM_BARRACKS);
        if (s == 4) return go(NBL_ROOM_RANKING);
        return say(NBL_SIMULATOR_MESSAGE);
    }
    if (s == 0) {
        action.kind = NblHubAction::BRIEFING;
        action.value = kBriefingSection;
        return action;
    }
    if (s == 1) return go(NBL_ROOM_REC_ROOM);
    if (s == 2) return go(NBL_ROOM_MEDALS);
    return say(NBL_BUNK_MESSAGE);
}

// Each call handles at most one entry per track. Wait(20) therefore takes 21 steps, one to read it
// and twenty to count down, and the frame shown before it stays up meanwhile.
void nbl_step_bunk_tracks(NblBunkTrack tracks[NBL_BUNKS], int selection) {
    for (int k = 0; k < NBL_BUNKS; ++k) {
        NblBunkTrack& t = tracks[k];
        if (t.wait > 0) {
            --t.wait;
            continue;
        }
        const Program p = TrackProgram(k, selection);
        // A track that switched programs may stand past the end of the shorter one.
        if (t.index < 0 || t.index >= p.count) t.index = 0;
        const uint32_t e = p.entries[t.index];
        if (e & 0x10000u) {
            t.wait = int32_t(e & 0xFF);
            ++t.index;
        } else if (e & 0x20000u) {
            t.index = int32_t(e & 0xFF);
        } else {
            t.frame = int32_t(e);
            ++t.index;
        }
    }
}

// Walks the program from its start for each call, so the frame depends on the tick alone and no
// state is kept. The first program adds up to 20 ticks: at tick 12 the walk stops inside the hold
// that covers 10 to 16 and gives frame 1, the last frame byte passed.
int nbl_idle_frame(int pilot, uint32_t tick, int selected) {
    if (pilot < 0 || pilot > 2) return 0;
    if (selected) return kIdleSelected[pilot];
    const uint8_t* program = kIdlePrograms[pilot];
    const auto ticks = [](uint8_t b) { return b & 0x80 ? uint32_t(b & 0x7F) + 1 : 1u; };
    uint32_t total = 0;
    // The end mark 255 has bit 7 set as well, so it must be tested before a byte is read as a
    // hold.
    for (const uint8_t* b = program; *b != 255; ++b)
        total += ticks(*b);
    // The cycle is one tick longer than the program. On that extra tick the loop below runs to the
    // end mark without a break and the last frame stays, so with a total of 20, tick 20 still
    // shows frame 1 and tick 21 starts again.
    const uint32_t m = tick % (total + 1);
    int frame = program[0];
    uint32_t at = 0;
    for (const uint8_t* b = program; *b != 255; ++b) {
        if (!(*b & 0x80)) frame = *b;
        if (m < at + ticks(*b)) break;
        at += ticks(*b);
    }
    return frame;
}

// Advances the state by the ticks passed since the last call. Both step counts are capped, and
// previous_tick still moves to the present, so after a long gap the surplus ticks are dropped, not
// caught up.
void nbl_hub_animate(NblHub* hub, int at_key) {
    // Multiplied before dividing and in 64 bits, so fractions of a tick are not lost: 1000 ms
    // gives 15 and 1100 ms gives 16.
    const uint32_t m = uint32_t(hub->time_ms * 15 / 1000);
    const uint32_t previous = hub->previous_tick;
    // Halving the two ticks separately keeps the half rate right when frames come one tick apart:
    // from 5 to 6 it gives 3 - 2 = 1, where half the difference would give 0 each time and the
    // ramps would never move.
    const int u = int(std::min(m / 2 - previous / 2, 8u));
    const int v = int(std::min(m - previous, 16u));
    // The key restarts the walk even while one is under way. At one pixel a tick, the way from -75
    // to 321 takes 396 ticks, a little over 26 seconds; in the other rooms the walker stands
    // still.
    if (hub->room == NBL_ROOM_REC_ROOM) {
        if (at_key)
            hub->walker = NBL_WALKER_START;
        else if (hub->walker < NBL_WALKER_HIDDEN)
            hub->walker += v;
    }
    if (hub->room == NBL_ROOM_BARRACKS) {
        if (hub->selection != hub->remembered_selection) {
            // Both the bunk left and the bunk reached start their program over, so the selected
            // program begins at its first entry. The frame on show is not touched; rows that are
            // not bunks have no track.
            for (int s : {hub->remembered_selection, hub->selection})
                if (s >= NBL_FIRST_BUNK_HOTSPOT && s < NBL_BARRACKS_HOTSPOTS) {
                    hub->tracks[s - NBL_FIRST_BUNK_HOTSPOT].index = 0;
                    hub->tracks[s - NBL_FIRST_BUNK_HOTSPOT].wait = 0;
                }
            hub->remembered_selection = hub->selection;
        }
        // Runs one step per passed tick, so the light, the tracks and the sound keep their pace
        // when frames are slow.
        if (m != previous)
            for (int k = 0; k < v; ++k) {
                hub->light = RandomUpTo(2);
                nbl_step_bunk_tracks(hub->tracks, hub->selection);
                // Tested before the counter goes up. nbl_hub_draw takes (barracks_time - 1) modulo
                // the same cycle, so the sound falls on the step drawn as phase 21, first on the
                // 22nd step after entering from the rec room.
                if (hub->barracks_time % kLightCycle == 21)
                    nbl_play_sound(kLightSound, kLightSoundVolume);
                ++hub->barracks_time;
            }
    }
    const bool barracks = hub->room == NBL_ROOM_BARRACKS;
    // Grows by the half-rate steps while its condition holds and shrinks otherwise. The ramps run
    // in all rooms, so one whose room was left sinks back to its low end, where -1 means that
    // nothing is drawn.
    const auto ramp = [u](int value, bool grow, int lo, int hi) {
        return Clamp(value + (grow ? u : -u), lo, hi);
    };
    hub->ramp_c = ramp(hub->ramp_c, barracks && hub->selection == 0, -1, 7);
    hub->ramp_b = ramp(hub->ramp_b, barracks && hub->selection == 1, -1, 7);
    hub->ramp_a = ramp(hub->ramp_a, barracks && hub->selection == 2, -1, 4);
    hub->ramp_d = ramp(hub->ramp_d, hub->room == NBL_ROOM_REC_ROOM && hub->selection == 5, 0, 6);
    hub->previous_tick = m;
}

// Changing the sort changes the order of tied pilots: with keys 1, 1, 2 the third pilot is swapped
// with the first, giving 2, 1, 0, where a stable sort would give 2, 0, 1.
std::vector<int> nbl_killboard_order() {
    std::vector<int> order(ROSTER_PILOTS);
    int64_t key[ROSTER_PILOTS];
    for (int p = 0; p < ROSTER_PILOTS; ++p) {
        order[size_t(p)] = p;
        // More kills come first and, between equal kills, fewer sorties: 5 kills in 3 sorties
        // gives 4997, 5 in 10 gives 4990 and 4 in none gives 4000. This holds while sorties stay
        // below 1000.
        key[p] = int64_t(aPilotRoster[p].sKills) * 1000 - aPilotRoster[p].sSorties;
    }
    // The exchange sort the ranking always used: equal keys may end up reversed.
    for (int i = 0; i < ROSTER_PILOTS; ++i)
        for (int j = i + 1; j < ROSTER_PILOTS; ++j)
            if (key[order[size_t(j)]] > key[order[size_t(i)]])
                std::swap(order[size_t(i)], order[size_t(j)]);
    return order;
}

std::string nbl_killboard_name(int pilot) {
    const PilotRecord& r = aPilotRoster[pilot];
    char surname[PILOT_NAME_BYTES + 1] = {};
    std::memcpy(surname, r.szSurname, PILOT_NAME_BYTES); // ends inside its bytes even if damaged
    char line[64];
    // The rank is clamped because it indexes the name table; a damaged record shows the nearest
    // valid rank.
    std::snprintf(line, sizeof line, "%s %-14s", kRankNames[Clamp(r.sRank, 0, PILOT_RANKS - 1)],
                  surname);
    return line;
}

std::string nbl_killboard_score(int pilot) {
    // The bound is tested first because the death flags are asked for squadron pilots only; those
    // further down the roster show their numbers.
    if (pilot < SQUADRON_PILOTS && anPilotDeath[pilot]) return "KIA";
    char line[32];
    std::snprintf(line, sizeof line, "%3d    %3d", aPilotRoster[pilot].sSorties,
                  aPilotRoster[pilot].sKills);
    return line;
}

void nbl_draw_killboard(NblSceneContext* c) {
    Draw(c, kRecRoomAsset, 3, 0);
    if (c->sticky_error) return;
    // Skips its work once an error is recorded, so the rows below need no checks of their own.
    const auto text = [c](int x, int y, const std::string& s) {
        if (!c->sticky_error && nbl_draw_builtin_text(c->renderer, c->builtin_font, x, y,
                                                      kKillboardColour, s.c_str()) != 0)
            c->sticky_error = -1;
    };
    text(46, 34, "PILOT");
    text(217, 34, "M");
    text(252, 34, "K");
    const std::vector<int> order = nbl_killboard_order();
    for (int row = 0; row < ROSTER_PILOTS; ++row) {
        text(46, kKillboardBaselines[row], nbl_killboard_name(order[size_t(row)]));
        text(212, kKillboardBaselines[row], nbl_killboard_score(order[size_t(row)]));
    }
}

// Ribbons come first as frames 1 to 12, one for each flag set, then the awards. An award adds a
// frame per time given, at most three: a count of 5 for the first award adds 13, 14 and 15.
std::vector<int> nbl_medal_frames() {
    std::vector<int> frames;
    for (int k = 0; k < kMedalFlags; ++k)
        if (acDecorations[kAwardCounts + k]) frames.push_back(1 + k);
    static constexpr int kFirst[kAwardCounts] = {13, 16, 19, 22, 23};
    for (int a = 0; a < kAwardCounts; ++a)
        for (int i = 0; i < std::min<int>(acDecorations[a], 3); ++i)
            frames.push_back(kFirst[a] + i);
    return frames;
}

void nbl_draw_medals(NblSceneContext* c) {
    Draw(c, kMedalsAsset, 46, 0);
    for (int frame : nbl_medal_frames())
        Draw(c, kMedalsAsset, 46, frame, -109, -77);
}

// Draws from back to front, so the order of the calls decides what covers what. It only reads the
// hub; a value newly used here must also go into HubPicture, or its changes may not reach the
// screen.
void nbl_hub_draw(NblSceneContext* c, const NblHub& hub, const uint8_t bunks[NBL_BUNKS]) {
    const uint32_t m = uint32_t(hub.time_ms * 15 / 1000);
    const int s = hub.selection;
    switch (hub.room) {
    case NBL_ROOM_REC_ROOM:
        // Drawn before the room's own picture, which therefore lies over the walker. Past 320 the
        // walker is off the right edge and is skipped.
        if (hub.walker <= 320) Draw(c, kRecRoomAsset, 49, int(m % 13), hub.walker, 40);
        Draw(c, kRecRoomAsset, 1, 0);
        if (s == 3) Draw(c, kRecRoomAsset, 1, 1);
        Draw(c, kRecRoomAsset, 34, nbl_idle_frame(0, m, s == 0));
        Draw(c, kRecRoomAsset, 29, nbl_idle_frame(1, m, s == 1));
        Draw(c, kRecRoomAsset, 28, nbl_idle_frame(2, m, s == 2));
        Draw(c, kRecRoomAsset, 11, hub.ramp_d, 0, 85);
        if (s == 4) Draw(c, kRecRoomAsset, 12, 0, 245, 15);
        break;
    case NBL_ROOM_BARRACKS: {
        Draw(c, kBarracksAsset, 13, 0);
        // The three ramps share one shape, in separate frame bands: 1 to 8, 9 to 16 and 17 to 21.
        // Several can show at once while one grows and another fades.
        if (hub.ramp_c >= 0) Draw(c, kBarracksAsset, 13, hub.ramp_c + 1);
        if (hub.ramp_b >= 0) Draw(c, kBarracksAsset, 13, hub.ramp_b + 9);
        if (hub.ramp_a >= 0) Draw(c, kBarracksAsset, 13, hub.ramp_a + 17);
        // Bunks whose flag is clear are left out. The others get frame 0 first and then the
        // track's current frame over it; the outline below appears for any selected bunk, flag or
        // not.
        for (int k = 0; k < NBL_BUNKS; ++k) {
            if (!bunks[k]) continue;
            Draw(c, kBarracksAsset, 15 + k, 0, kBunkPlaces[k].x, kBunkPlaces[k].y);
            Draw(c, kBarracksAsset, 15 + k, hub.tracks[k].frame, kBunkPlaces[k].x,
                 kBunkPlaces[k].y);
        }
        if (s >= NBL_FIRST_BUNK_HOTSPOT && s < NBL_BARRACKS_HOTSPOTS) {
            const Place& o = kBunkOutlines[s - NBL_FIRST_BUNK_HOTSPOT];
            Draw(c, kBarracksAsset, 45, s - NBL_FIRST_BUNK_HOTSPOT, o.x, o.y);
        }
        Draw(c, kBarracksAsset, 23, hub.light, 0, 5);
        Draw(c, kBarracksAsset, 14, 0, 219, 183);
        const uint32_t t = hub.barracks_time;
        if (t != 0 && !c->sticky_error) {
            // Phase within the cycle of 33 steps. From 0 to 20 a point falls 8 pixels a step, from
            // y = 8 to y = 168; from 21 to 26 shape 14 shows frame 1, and from 27 to 32 frame 2.
            const int h = int((t - 1) % kLightCycle);
            // Entry 8 of a palette with four bytes to a colour; the next line packs it as
            // 0x00BBGGRR, the order Fill is given elsewhere.
            const uint8_t* rgb = c->assets[kBarracksAsset].palette1.rgba + 4 * 8;
            const uint32_t point = uint32_t(rgb[2]) << 16 | uint32_t(rgb[1]) << 8 | rgb[0];
            if (h < 21) Fill(c, NblRect{225, 8 * h + 8, 1, 1}, point);
            if (h == 21) Fill(c, NblRect{225, 0, 1, 1}, point);
            if (h >= 21 && h <= 26) Draw(c, kBarracksAsset, 14, 1, 220, 175);
            if (h >= 27) Draw(c, kBarracksAsset, 14, 2, 220, 175);
        }
        break;
    }
    case NBL_ROOM_RANKING:
        nbl_draw_killboard(c);
        break;
    case NBL_ROOM_MEDALS:
        nbl_draw_medals(c);
        break;
    default:
        break;
    }
    if (c->sticky_error) return;
    const char* subtitle = nullptr;
    // A message takes the place of the caption. The room test below matters because the ranking
    // and the medal case keep the selection of the room left but have no rows to index.
    if (hub.message) {
        subtitle = hub.message;
    } else if (hub.room <= NBL_ROOM_BARRACKS && s >= 0 && s < nbl_hub_hotspot_count(hub.room)) {
        const NblHotspot& h = nbl_hub_hotspots(hub.room)[s];
        // Only a keyboard selection is framed. Right and bottom are exclusive, so the far edges
        // are drawn one pixel inside them.
        if (hub.keyboard) {
            const int w = h.right - h.left, ht = h.bottom - h.top;
            Fill(c, NblRect{h.left, h.top, w, 1}, kKeyboardOutline);
            Fill(c, NblRect{h.left, h.bottom - 1, w, 1}, kKeyboardOutline);
            Fill(c, NblRect{h.left, h.top, 1, ht}, kKeyboardOutline);
            Fill(c, NblRect{h.right - 1, h.top, 1, ht}, kKeyboardOutline);
        }
        subtitle = h.caption;
    }
    if (subtitle && !c->sticky_error && nbl_draw_subtitle(c->renderer, &c->font, subtitle) != 0)
        c->sticky_error = -1;
}

// The percentage is rounded down before the comparison: 709 of 1000 gives 70 and 710 gives 71. A
// maximum of zero has its own song and so never reaches the division; the product is formed in 64
// bits so that it cannot overflow.
const char* nbl_debriefing_song(int score, int maximum) {
    if (maximum == 0) return "DEBRIEF1.MooV";
    return int64_t(score) * 100 / maximum >= 71 ? "DEBRIEFI.MooV" : "DEBRIEF0.MooV";
}

void nbl_read_bunk_flags(uint8_t out[NBL_BUNKS]) {
    nbl_prefs_read(".", out, nullptr);
}

namespace {

// What a visit holds beside its scene context, given back on every way out.
struct Visit {
    NblSceneContext c;
    CmfArchive archive;
    NblBlob script;
    uint8_t bunks[NBL_BUNKS] = {};
    SDL_Cursor* kept_cursor = nullptr;
    SDL_Cursor* hand = nullptr;
    SDL_Cursor* shown_cursor = nullptr;
    int pointer_shown = 0;
    uint8_t* saved_series = nullptr;
    uint8_t* series_block = nullptr;

    // Falls back to the kept pointer when no hand could be made, and leaves SDL alone when the
    // wanted cursor is already shown.
    void Cursor(bool hand_wanted) {
        SDL_Cursor* want = hand_wanted && hand ? hand : kept_cursor;
        if (want && want != shown_cursor) SDL_SetCursor(want);
        shown_cursor = want;
    }
    // Also runs after a SetUp that stopped halfway, so optional things are tested first. The order
    // counts: the series table is put back before the block it pointed to is freed, the kept
    // cursor is set before the hand is freed, and the scene context is released before the script
    // it points into.
    ~Visit() {
        if (series_block) {
            pSeriesTable = saved_series;
            FreeMem(series_block);
        }
        nbl_stop_foreground();
        nbl_music_stop();
        if (kept_cursor) SDL_SetCursor(kept_cursor);
        demo_window_show_pointer(pointer_shown);
        if (hand) SDL_FreeCursor(hand);
        nbl_scene_release(&c);
        nbl_blob_free(&script);
        cmf_close(&archive);
    }
};

// Passes the text as an argument, not as the format, so a percent sign in it would do no harm.
int Refuse(const char* text) {
    return nbl_fail("%s", text);
}

int SetUp(Visit& v, NblRenderer* renderer, const char* mission_archive, const char* fork_path,
          const char* demo_dir, int type) {
    nbl_prefs_read(demo_dir, v.bunks, nullptr);
    // The pointer's shape and visibility are saved before the first return, since the destructor
    // puts them back however SetUp ends. The kept cursor belongs to SDL and is not freed here.
    v.kept_cursor = SDL_GetCursor();
    v.shown_cursor = v.kept_cursor;
    v.pointer_shown = demo_window_show_pointer(-1);
    NblSceneContext& c = v.c;
    c.renderer = renderer;
    c.fork_path = fork_path;
    c.demo_dir = demo_dir;
    c.visit_type = type;
    c.focused = demo_window_has_focus();
    nbl_audio_pause(!c.focused);
    if (type < NBL_VISIT_HUB || type > NBL_VISIT_WINGMAN_FUNERAL)
        return Refuse("Unsupported NBL carrier visit");
    if (cmf_open(mission_archive, &v.archive) != 0) return -1;
    const bool briefings = type <= NBL_VISIT_DEBRIEFING;
    if (cmf_load_chunk(&v.archive, "BRF0", briefings ? 5 : 1, &v.script) != 0) return -1;
    // The context borrows the script's bytes, so the blob must outlive the scenes; both live in
    // the Visit.
    c.script = v.script.data;
    c.script_length = v.script.length;
    // Only the hub and the debriefing check the roster chunk. The length is tested before the two
    // bytes are read, and the blob is freed before the refusal can return.
    if (briefings) {
        NblBlob roster;
        if (cmf_load_chunk(&v.archive, "CMP0", 3, &roster) != 0) return -1;
        const bool zede = roster.length >= 2 && roster.data[0] == 5 && roster.data[1] == 4;
        nbl_blob_free(&roster);
        if (!zede) return Refuse("Unsupported NBL carrier roster (expected Zede 1)");
    }
    if (!(c.builtin_font = nbl_builtin_font_texture(renderer))) return -1;
    if (nbl_font_load(renderer, &c.font, 14, demo_dir) != 0) return -1;
    if (nbl_scene_make_targets(&c) != 0) return -1;
    // A window without a system pointer (a headless one) shows the kept pointer throughout.
    v.hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    demo_window_show_pointer(1);
    demo_window_set_grab(0);
    return 0;
}

// Film, scene, film, scene: each part runs only if the one before returned 0, so a failure, back
// or quit skips the rest and becomes the visit's result. The position is checked first, so a
// refused funeral starts no music.
int Funeral(Visit& v, int type) {
    const PilotRecord& player = aPilotRoster[PLAYER_PILOT];
    if (cSeriesNumber != 1 || cMissionNumber != 0 || player.sRank != 0)
        return Refuse("Unsupported NBL funeral (expected fresh Zede 1 pilot)");
    const bool own = type == NBL_VISIT_PLAYER_FUNERAL;
    nbl_music_play("FUNERAL.MooV", kSongVolume);
    int r = nbl_play_funeral_film(1);
    if (r == 0) r = nbl_play_scene(&v.c, own ? 2 : 12);
    if (r == 0) r = nbl_play_funeral_film(2);
    if (r == 0) r = nbl_play_scene(&v.c, own ? 0 : 10);
    if (r == 0 && own) {
        // The scenes draw into a texture; the end screen is run with the window itself as target.
        demo_render_set_target(reinterpret_cast<SDL_Renderer*>(v.c.renderer), nullptr);
        r = nbl_run_stranded_ending(0);
    }
    return r;
}

int Debriefing(Visit& v) {
    NblBlob campaign;
    if (cmf_load_chunk(&v.archive, "CMP0", 2, &campaign) != 0) return -1;
    // The length comes first, as it guards the byte reads here and the copy from offset 40 further
    // down.
    const bool fits = campaign.length >= 128 && campaign.data[0] == 0 && campaign.data[1] == 0 &&
                      campaign.data[2] == 0 && campaign.data[3] == 0 && cSeriesNumber == 1 &&
                      cMissionNumber == 0;
    if (!fits) {
        nbl_blob_free(&campaign);
        return Refuse("Unsupported NBL debriefing campaign (expected Zede 1/Zeriva)");
    }
    v.series_block = static_cast<uint8_t*>(AllocMem(SERIES_RECORD_BYTES, 0));
    if (!v.series_block) {
        nbl_blob_free(&campaign);
        return nbl_fail("Out of memory for the NBL debriefing");
    }
    // Series 1's record: mission 0's sixteen nav-point scores from the demo's campaign.
    std::memcpy(v.series_block + SERIES_FIRST_MISSION + 4, campaign.data + 40, SERIES_NAV_POINTS);
    nbl_blob_free(&campaign);
    // Nothing returns between the allocation and this line, so whenever the destructor finds a
    // block it also finds the table to put back.
    v.saved_series = pSeriesTable;
    pSeriesTable = v.series_block;
    v.c.debriefed_pilot = 0;
    nbl_music_play(nbl_debriefing_song(GetMissionScore(), GetMissionMaxScore()), kSongVolume);
    return nbl_play_scene(&v.c, kDebriefingSection);
}

// What a hub frame's picture depends on: a frame equal to the one on screen is not drawn again.
struct HubPicture {
    int room, selection, keyboard, walker, ramp_c, ramp_b, ramp_a, ramp_d, light;
    // Compared as a pointer, which is enough because the hub's messages are fixed constants.
    const char* message;
    uint32_t tick, barracks_time;
    int32_t frames[NBL_BUNKS];
    bool operator==(const HubPicture&) const = default;
};
// The initialisers follow the order in which HubPicture declares its fields. The tick is the same
// 15 Hz value the drawing uses, so several passes of 20 ms can fall on one tick and be skipped as
// equal.
HubPicture PictureOf(const NblHub& h) {
    HubPicture p{h.room,
                 h.selection,
                 h.keyboard,
                 h.walker,
                 h.ramp_c,
                 h.ramp_b,
                 h.ramp_a,
                 h.ramp_d,
                 h.light,
                 h.message,
                 uint32_t(h.time_ms * 15 / 1000),
                 h.barracks_time,
                 {}};
    for (int k = 0; k < NBL_BUNKS; ++k)
        p.frames[k] = h.tracks[k].frame;
    return p;
}

// Loops until a scene ends the visit, the player quits or something fails. The hub's clock counts
// only time in focus and unpaused, so `last` is set anew after whatever blocks, such as a talk or
// a fade.
int Hub(Visit& v) {
    NblSceneContext& c = v.c;
    NblHub hub;
    uint32_t last = demo_window_ticks_ms();
    bool shown = false; // the window shows `on_screen` at full alpha
    HubPicture on_screen{};
    for (;;) {
        nbl_music_play(hub.room == NBL_ROOM_REC_ROOM || hub.room == NBL_ROOM_RANKING
                           ? "RECROOM.MooV"
                           : "BARRACKS.MooV",
                       kSongVolume);
        // Asked before polling, so input that arrives with this poll is still handled; the visit
        // ends only when none could come and none came.
        const int can_come = nbl_scene_input_can_come();
        NblSceneInput in;
        nbl_scene_poll_input(&in, &c);
        if (in.quit) return 2;
        if (!can_come && !AnyInput(in)) return nbl_quit_for_no_input("carrier");
        // Here back closes a message or leaves a room, so the hub must not stay paused, or the
        // pass would stop before nbl_hub_input sees the key.
        if (in.back && (hub.message || hub.room != NBL_ROOM_REC_ROOM)) c.paused = 0;
        const uint32_t now = demo_window_ticks_ms();
        const bool running = c.focused && !c.paused;
        // `last` moves on even when the hub is not running, so the time away is dropped instead of
        // arriving in one jump. The unsigned difference stays right when the tick counter wraps.
        if (running) hub.time_ms += now - last;
        last = now;
        if (!running) {
            shown = false; // a window given back its focus may have lost its picture
            demo_window_delay_ms(kBlockedPassMs);
            continue;
        }
        const NblHubAction a = nbl_hub_input(&hub, in, c.pointer_x, c.pointer_y);
        // The briefing is the way out of the hub: its result becomes the visit's, while a talk
        // that returns 0 comes back to the room.
        if (a.kind == NblHubAction::BRIEFING) return nbl_play_scene(&c, a.value);
        if (a.kind == NblHubAction::TALK) {
            v.Cursor(false);
            const int r = nbl_play_scene(&c, a.value);
            if (r != 0) return r;
            hub.selection = -1;
            hub.fade_in = 1;
            last = demo_window_ticks_ms();
        }
        if (a.kind == NblHubAction::ROOM) {
            // The hub is already in the new room, but its picture has not been drawn yet, so the
            // fade out still works on the old one.
            const int r = nbl_scene_fade(&c, 0);
            if (r != 0) return r;
            last = demo_window_ticks_ms();
        }
        // Set after the input was handled, so the cursor fits the new room. The ranking and the
        // medal case would otherwise show a hand for the selection they keep.
        v.Cursor(hub.selection >= 0 && !hub.message && hub.room <= NBL_ROOM_BARRACKS);
        nbl_hub_animate(&hub, in.at_key);
        if (a.kind != NblHubAction::NONE) shown = false; // a scene or a fade came between
        const HubPicture picture = PictureOf(hub);
        if (shown && !hub.fade_in && picture == on_screen) {
            demo_window_delay_ms(kFramePassMs);
            continue;
        }
        if (demo_render_set_target(reinterpret_cast<SDL_Renderer*>(c.renderer),
                                   reinterpret_cast<SDL_Texture*>(c.target)) != 0 ||
            nbl_render_clear(c.renderer) != 0)
            return -1;
        nbl_hub_draw(&c, hub, v.bunks);
        if (c.sticky_error) return -1;
        // Cleared before the fade runs, so one room change gives one fade; the other passes
        // present at full alpha.
        if (hub.fade_in) {
            hub.fade_in = 0;
            const int r = nbl_scene_fade(&c, 1);
            if (r != 0) return r;
            last = demo_window_ticks_ms();
        } else if (nbl_scene_present(&c, 255) != 0) {
            return -1;
        }
        shown = true;
        on_screen = picture;
        demo_window_delay_ms(kFramePassMs);
    }
}

} // namespace

int nbl_carrier_visit(NblRenderer* renderer, const char* mission_archive, const char* fork_path,
                      const char* demo_dir, int type) {
    int result = -1;
    // Takes a copy of the error text while the Visit still lives, because the SDL calls in its
    // destructor may replace it. The message is then built after the cleanup, outside the block.
    std::string inner;
    {
        Visit v;
        result = SetUp(v, renderer, mission_archive, fork_path, demo_dir, type);
        if (result == 0) {
            switch (type) {
            case NBL_VISIT_HUB:
                result = Hub(v);
                break;
            case NBL_VISIT_DEBRIEFING:
                result = Debriefing(v);
                break;
            default:
                result = Funeral(v, type);
                break;
            }
        }
        // Only -1 is a failure with a text; 1 and 2 pass to the caller unchanged.
        if (result == -1) inner = sdl_error_text();
    }
    if (result == -1) return nbl_fail("NBL carrier: %s", inner.c_str());
    return result;
}

int nbl_run_carrier_visit(int mode) {
    service_note(("nbl_run_carrier_visit " + std::to_string(mode)).c_str());
    const char* leave_out = std::getenv("SR1_PRISM_NBL_NO_VISITS");
    // Unset, empty or exactly "0" keeps the visits. Any other value skips them and returns 0, the
    // same as a visit that ended normally, so the caller carries on.
    if (leave_out && *leave_out && std::strcmp(leave_out, "0") != 0) {
        std::fprintf(stderr, "NBL carrier: visit %d left out (SR1_PRISM_NBL_NO_VISITS)\n", mode);
        return 0;
    }
    const NblDemoContext* d = nbl_demo_context();
    if (!d || !d->renderer) return nbl_fail("NBL carrier: the demo's window is not open");
    // Traced like the scenes in space, so that an unattended run tells where it went.
    std::fprintf(stderr, "NBL carrier: visit %d\n", mode);
    const int result =
        nbl_carrier_visit(d->renderer, d->data_path.c_str(), d->fork_path.c_str(), ".", mode);
    std::fprintf(stderr, "NBL carrier: visit %d ended with %d\n", mode, result);
    return result;
}
