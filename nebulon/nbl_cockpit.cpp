// The demo cockpit's state: its frame sets, the per-step update (target, lock tones, flash,
// sway, hand, lights, VDU static, message line, radio, damage report, sparks) and the flight's
// hand-overs to it while the demo runs.
#include "nebulon/nbl_cockpit.h"

#include "campaign/pilot_roster.h"
#include "engine/colors.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/simulator.h"
#include "flight/views.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_sound.h"
#include "nebulon/nbl_space.h"
#include "platform/events.h"
#include "platform/standin_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A row's position is the set number that nbl_cockpit_load fills. The columns are chunk type,
// chunk id, the frame count the chunk must have, and whether it comes from the space archive
// instead of the ship archive.
const NblInstrumentSet kNblInstrumentSets[NBL_INSTRUMENT_SETS] = {
    {"PC00", 10, 7, false},  {"PC00", 15, 11, false}, {"PC00", 16, 14, false},
    {"PC00", 17, 14, false}, {"PC00", 18, 1, false},  {"CKPT", 31, 13, true},
    {"PC00", 9, 2, false},   {"CKPT", 1, 14, true},   {"PC00", 12, 1, false},
    {"PC00", 13, 1, false},  {"PC00", 14, 2, false},  {"PC00", 7, 3, false},
    {"CKPT", 6, 8, true},    {"PC00", 6, 16, false},  {"PC00", 19, 1, false},
    {"CKPT", 36, 4, true},   {"CKPT", 5, 4, true},
};

// Sound numbers by reply row and message index. A 0 means there is no line: nbl_update_radio ends
// such a reply without playing anything. Some gaps in the numbering matter, because
// nbl_demo_send_comm_message adds the player's rank to reach the sounds in between.
const int16_t kNblReplySound[NBL_REPLY_ROWS][NBL_REPLY_INDICES] = {
    {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100},
    {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111},
    {112, 113, 114, 115, 121, 122, 123, 129, 130, 131, 132},
    {138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148},
    {149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159},
    {160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170},
    {171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181},
    {182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192},
    {193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 0},
    {203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 0},
    {213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 0},
    {223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 0},
    {233, 234, 235, 236, 237, 238, 239, 245, 246, 247, 248},
    {249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259},
    {260, 261, 262, 263, 269, 270, 271, 272, 278, 279, 280},
    {281, 282, 283, 284, 290, 291, 292, 293, 299, 300, 301},
    {302, 303, 305, 306, 307, 308, 309, 310, 311, 312, 313},
    {314, 315, 316, 317, 318, 319, 320, 321, 322, 323, 324},
    {325, 326, 327, 328, 329, 330, 331, 332, 333, 334, 0},
    {335, 336, 337, 338, 339, 340, 341, 342, 343, 344, 0},
    {345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 0},
    {355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 0},
    {365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 0},
    {375, 376, 377, 378, 379, 380, 381, 382, 383, 384, 0},
    {385, 386, 387, 388, 389, 390, 391, 392, 393, 394, 0},
};

namespace {

constexpr int kSeekingTone = 21;
constexpr int kLockedTone = 22;
constexpr int kVduStatic = 23;
constexpr int kCockpitHit = 24;
constexpr int kDamageAlarm = 32;
// A message with key k speaks sound 79 + k, so key 0 is sound 79.
constexpr int kSpeechBase = 79;
constexpr int kPlayerLineBase = 482;

constexpr int kTextColour = 132;
constexpr int kWarningColour = 212;
constexpr int kBlinkSteps = 20;
constexpr int kHoldSteps = 40;
constexpr int kReplyAttempts = 40;
// Measured in nTimerTicks, unlike the blink and hold lengths above, which count update steps.
constexpr int kRepeatTicks = 1800;
constexpr int kWaitTextLimit = 27;
constexpr int kOutOfAction = 9;
constexpr int kCommVideo = VDU_MODE_COMM_VIDEO;
constexpr int kTargetTracking = COMPONENT_TARGET_TRACKING;

// Both flash tables are indexed by the steps left, so a flash is read from the high end down to
// entry 1. Entry 0 is not reached, because UpdateFlash returns early at zero.
constexpr int kLongFlash[9] = {0, 237, 192, 176, 161, 144, 140, 131, 129};
constexpr int kShortFlash[5] = {0, 253, 236, 212, 191};
// Base x and y of the sparks for each of the three damage spots.
constexpr int kSparkBase[3][2] = {{142, 153}, {33, 134}, {231, 132}};

// The one cockpit state, shared by the update, the loaders and the flight's hand-overs, and open
// to others through nbl_cockpit().
NblCockpit s_cockpit;

int DemoPlay(int sound, int volume) {
    return nbl_play_sound(sound, volume);
}
const NblCockpitSound kDemoSound = {DemoPlay, nbl_stop_sound, nbl_sound_playing};
// The sound calls below go through this table, so nbl_cockpit_set_sound can replace the player
// without touching the cockpit logic.
NblCockpitSound s_sound = kDemoSound;

// Callers read the result three ways: 1 means the sound started, a negative value means it was
// refused, and anything else means try again on a later step.
int Play(int sound, int volume) {
    return s_sound.play(sound, std::clamp(volume, 0, 255));
}
void Stop(int sound) {
    s_sound.stop(sound);
}
int Playing(int sound) {
    return s_sound.playing(sound);
}

bool ValidNav() {
    return cNavPointCount > 0 && cCurrentNavPoint >= 0 && cCurrentNavPoint < cNavPointCount;
}

bool OnScreen(int slot) {
    return asObjectScreenX[slot] != OFF_SCREEN;
}

bool PlayersSide(int slot) {
    return aeShipSide[slot] == aeShipSide[0];
}

// A slot of 0 or more marks a reply as pending, whether its sound has started or is still waiting
// for a voice.
bool ReplyPending() {
    return s_cockpit.reply_slot >= 0;
}

// "Wait for <class>", the whole text cut to the message line's 27 characters.
void PostWaitFor(int slot, int blink, int key) {
    // The type is checked against the class table before the name is read; an unknown type or a
    // missing name leaves just "Wait for ".
    const int type = aeObjectType[slot];
    const char* name = type >= 0 && type < SHIP_CLASS_ROWS ? aShipClass[type].name : nullptr;
    char text[64];
    std::snprintf(text, sizeof text, "Wait for %s", name ? name : "");
    // "Wait for " takes 9 characters, which leaves 18 for the class name. With a shorter text this
    // write lands behind the terminator, still inside the buffer, and changes nothing.
    text[kWaitTextLimit] = '\0';
    nbl_post_message(text, kTextColour, blink, key);
}

// The caller must have checked that the queue is not empty. The message is copied out, so its
// queue place is free for a new one at once.
void StartShown() {
    NblCockpit& c = s_cockpit;
    c.shown = c.queue[c.queue_head];
    c.queue_head = (c.queue_head + 1) % NBL_MESSAGE_QUEUE;
    --c.queue_count;
    c.showing = 1;
    c.visible = 1;
    c.blink_timer = kBlinkSteps;
    // A message without speech is held by the timer. A spoken one starts at 0, because its speech
    // decides how long it stays.
    c.hold_timer = c.shown.key < 0 ? kHoldSteps : 0;
    c.speech_started = 0;
}

// The shown message's speech, tried until a voice takes it; a refused start drops it.
void TryShownSpeech() {
    NblCockpit& c = s_cockpit;
    if (c.shown.key < 0 || c.speech_started) return;
    const int r = Play(kSpeechBase + c.shown.key, 255);
    if (r == 1) {
        c.speech_started = 1;
    } else if (r < 0) {
        // Dropping the key turns the message into a plain text, and the added hold time keeps it
        // readable without its speech. It also stops counting as radio traffic in
        // nbl_demo_comm_in_progress.
        c.shown.key = -1;
        c.hold_timer += kHoldSteps;
    }
}

// Undoes what nbl_demo_send_comm_message set up. The comm video is popped only while it is still
// the mode on top, so a mode chosen since then is left alone.
void EndReply() {
    NblCockpit& c = s_cockpit;
    if (c.reply_sound > 0) Stop(c.reply_sound);
    c.reply_sound = c.reply_slot = c.reply_pilot = c.reply_voice = -1;
    c.reply_started = c.reply_attempts = 0;
    if (GetVduMode(VDU_RIGHT) == kCommVideo) PopVduMode(VDU_RIGHT);
}

void UpdateFlash() {
    NblCockpit& c = s_cockpit;
    c.flash_colour = 0;
    // Outside views 0 to 3 the countdown stands still, so the rest of a flash is shown once such a
    // view returns.
    if (eViewMode < 0 || eViewMode > 3 || nNblHitFlash <= 0) return;
    // Counts above the table's end hold its last entry. A long flash of 10 shows 129 for three
    // steps (10, 9, 8), then 131, 140 and so on up to 237.
    c.flash_colour = bNblHitFlashLocked ? kLongFlash[std::min(nNblHitFlash, 8)]
                                        : kShortFlash[std::min(nNblHitFlash, 4)];
    // The last step clears the long-flash choice, so the next hit gets the short table unless the
    // flag is set again.
    if (nNblHitFlash == 1) bNblHitFlashLocked = 0;
    --nNblHitFlash;
}

int Toward(int value, int target) {
    return value < target ? value + 1 : value > target ? value - 1 : value;
}

void UpdateSway() {
    NblCockpit& c = s_cockpit;
    const int y = anObjectYawRotation[0], p = anObjectPitchRotation[0];
    // Small yaw gives a part swing: a rotation of 1 aims at 6, while 2 or more aims at the full 8.
    // Pitch has no such middle step.
    const int tx = y <= -2 ? -8 : y >= 2 ? 8 : 6 * y;
    const int ty = p <= -1 ? -6 : p >= 1 ? 6 : 0;
    // The flash keeps the sway of the step before, so these copies must be taken before the sway
    // moves. The sway itself closes in by one unit a step, taking eight steps from 0 to 8.
    c.flash_sway_x = c.sway_x;
    c.flash_sway_y = c.sway_y;
    c.sway_x = Toward(c.sway_x, tx);
    c.sway_y = Toward(c.sway_y, ty);
}

// Inputs of 2 to 8 become 1 to 4; larger ones are clamped first, so the frame numbers built from
// this stay in range.
int HalfInput(int v) {
    return std::clamp(v, -8, 8) / 2;
}

void UpdateHandFrame() {
    // Input 1 wins over input 0 when both are pushed. Its positive side gives frames 0 to 3 and
    // its negative side 4 to 7; input 0 gives 8 to 11 and 12 to 15. For example, an input 1 of -8
    // gives 3 + 4 = 7. Values from -1 to 1 on both leave -1, no frame.
    const int g = asPilotInput[1], l = asPilotInput[0];
    int frame = -1;
    if (g >= 2)
        frame = HalfInput(g) - 1;
    else if (g <= -2)
        frame = 3 - HalfInput(g);
    else if (l <= -2)
        frame = 11 - HalfInput(l);
    else if (l >= 2)
        frame = HalfInput(l) + 7;
    s_cockpit.hand_frame = frame;
}

void UpdateLights() {
    NblCockpit& c = s_cockpit;
    // The lamps are worked out on every seventh frame and keep their value in between. The alarm
    // below goes by the stored lamp, so it can sound a few frames after the damage state has
    // changed.
    if (nSpaceFrame % 7 == 0) {
        c.autopilot_light = ValidNav() && CanEngageAutopilot(0) ? 1 : 0;
        c.missile_light = IsTargetOfMissile(0) ? 1 : 0;
        c.damage_light = aasShipShield[0][0] + aasShipShield[0][1] < 10 && RatePlayerDamage() > 2;
    }
    if (nSpaceFrame % 30 == 0 && c.damage_light) Play(kDamageAlarm, 255);
}

void UpdateStatic() {
    NblCockpit& c = s_cockpit;
    const int left = GetVduMode(VDU_LEFT), right = GetVduMode(VDU_RIGHT);
    // Static index 0 is the left display and 1 the right, while display_broken uses 1 and 2 for
    // the same pair. A broken display shows no static.
    c.vdu_static[0] = !c.display_broken[1] && (left == 0 || (left == 1 && ComponentFails(3)));
    c.vdu_static[1] = !c.display_broken[2] && (right == 0 || (right == 3 && ComponentFails(5)) ||
                                               (right == kCommVideo && ComponentFails(4)));
    for (int v = 0; v < 2; ++v)
        if (c.vdu_static[v]) c.static_frame[v] = RandomBetween(0, 2);
    if (c.vdu_static[0] || c.vdu_static[1])
        Play(kVduStatic, 199);
    else
        Stop(kVduStatic);
}

void TakeVduMessages() {
    for (const VduMessage& m : aVduMessage) {
        // The flight's "Need Lock" text is left out of the cockpit's message line.
        if (!m.text || std::strcmp(m.text, "Need Lock") == 0) continue;
        nbl_post_message(m.text, m.colour == acColorIndex[3] ? kWarningColour : kTextColour, 1, -1);
    }
    // Forgotten only after the whole table has been walked, so the texts just queued are not taken
    // again on the next step.
    ForgetVduMessages();
}

void UpdateMouth() {
    NblCockpit& c = s_cockpit;
    // The mouth moves only while a reply is pending and its picture can really be seen. The random
    // draw comes last, so no number is drawn when the picture is hidden.
    if (ReplyPending() && GetVduMode(VDU_RIGHT) == kCommVideo && !c.vdu_static[1] &&
        !c.display_broken[2] && RandomUpTo(3) == 0)
        c.mouth ^= 1;
}

void UpdateDamageReport() {
    NblCockpit& c = s_cockpit;
    // The timer stands still while the report is hidden, and picks up from the same count when the
    // display is back.
    if (GetVduMode(VDU_LEFT) != 1 || c.vdu_static[0] || c.display_broken[1]) return;
    if (++c.report_timer < 30) return;
    c.report_timer = 0;
    // Starts with the component after the present one and wraps round, so damaged components take
    // turns. With no other damaged component the report stays where it is.
    for (int k = 1; k < PLAYER_COMPONENTS; ++k) {
        const int next = (c.report_component + k) % PLAYER_COMPONENTS;
        if (acPlayerComponentDamage[next] > 0) {
            c.report_component = next;
            return;
        }
    }
}

void UpdateSparks() {
    NblCockpit& c = s_cockpit;
    // The stamp skips the update of the frame in which the sparks began, so frame 0 is not passed
    // over at once.
    if (c.spark_frame < 0 || nSpaceFrame == c.spark_stamp) return;
    if (++c.spark_frame <= 7) return;
    // After frame 7 the burst usually ends. A draw of 0 to 2 instead replays it at a new place
    // near the same spot, from 9 left to 19 right of the base x.
    if (RandomBetween(0, 9) > 2) {
        c.spark_frame = -1;
        return;
    }
    c.spark_frame = 0;
    const int w = RandomBetween(0, 9);
    c.spark_x = kSparkBase[c.spark_spot][0] + RandomBetween(0, 19) - w;
    const int s = RandomBetween(0, 6);
    c.spark_y = kSparkBase[c.spark_spot][1] + RandomBetween(0, 14) - s;
}

// Safe for a set that was never filled, as the loop tests the pointer. Resetting the set also
// marks it as not loaded for nbl_load_frame_set.
void FreeFrames(NblFrameSet& set) {
    for (uint32_t i = 0; set.frames && i < set.count; ++i) {
        if (set.frames[i].texture) nbl_texture_destroy(set.frames[i].texture);
        nbl_free_image(&set.frames[i].image);
    }
    delete[] set.frames;
    set = NblFrameSet{};
}

} // namespace

NblCockpit& nbl_cockpit() {
    return s_cockpit;
}

void nbl_cockpit_set_sound(const NblCockpitSound* sound) {
    // The table is copied, so the caller's own struct need not outlive the call. Null brings back
    // the demo's sounds.
    s_sound = sound ? *sound : kDemoSound;
}

void nbl_free_frame_set(int set) {
    if (set >= 0 && set < NBL_COCKPIT_SETS) FreeFrames(s_cockpit.sets[set]);
}

int nbl_load_frame_set(const CmfArchive* archive, const char type[4], uint32_t id,
                       uint32_t expected, int set, const NblPalette& palette) {
    if (set < 0 || set >= NBL_COCKPIT_SETS) return nbl_fail("No NBL cockpit frame set %d", set);
    NblFrameSet& target = s_cockpit.sets[set];
    // A filled set counts as loaded, whatever chunk is asked for; to replace it, call
    // nbl_free_frame_set first.
    if (target.frames) return 0;
    if (!archive) return nbl_fail("No NBL archive for cockpit frame set %.4s/%u", type, id);
    NblBlob blob;
    if (cmf_load_chunk(archive, type, id, &blob) != 0) return -1;
    uint32_t count = 0;
    int result = nbl_frame_count(&blob, &count);
    if (result == 0 && count != expected)
        result = nbl_fail("Unexpected NBL cockpit frame count in %.4s/%u", type, unsigned(id));
    // Frames are built aside and handed to the set only when all of them have loaded, so a failure
    // leaves the set empty and never half filled.
    NblFrameSet built;
    if (result == 0) {
        built.frames = new NblCockpitFrame[count];
        built.count = count;
    }
    for (uint32_t i = 0; result == 0 && i < count; ++i) {
        NblFrame frame;
        NblCockpitFrame& out = built.frames[i];
        if ((result = nbl_frame_get(&blob, i, &frame)) != 0) break;
        out.rect = NblRect{frame.x, frame.y, frame.width, frame.height};
        // An empty frame keeps its rectangle but gets neither texture nor image, so its position
        // in the set still counts.
        if (frame.width == 0 || frame.height == 0) continue;
        if (!(out.texture = nbl_frame_texture(s_cockpit.renderer, &blob, i, palette)) ||
            nbl_decode_image(&blob, i, &out.image) != 0)
            result = -1;
    }
    nbl_blob_free(&blob);
    if (result != 0) {
        FreeFrames(built);
        return -1;
    }
    target = built;
    return 0;
}

void nbl_cockpit_reset() {
    // The drawing hooks are removed before the textures they use are destroyed.
    nbl_set_cockpit_drawing(nullptr);
    for (NblFrameSet& set : s_cockpit.sets)
        FreeFrames(set);
    if (s_cockpit.font.texture) nbl_texture_destroy(s_cockpit.font.texture);
    s_cockpit = NblCockpit{};
}

// Keeps pointers to the context's ship and space archives, so the context must outlive the
// cockpit. On failure the hooks are not installed, and the sets loaded so far stay until
// nbl_cockpit_reset frees them.
int nbl_cockpit_load(NblDemoContext* context) {
    nbl_cockpit_reset();
    NblCockpit& c = s_cockpit;
    c.renderer = context->renderer;
    c.sprite_layer = context->sprite_layer;
    c.ship = &context->ship;
    c.space = &context->space;
    c.palette = context->palette;
    NblPalette white;
    // All entries become opaque white, so the flash and bracket textures carry a shape but no
    // colour of their own.
    std::memset(white.rgba, 255, sizeof white.rgba);
    for (int set = 0; set < NBL_INSTRUMENT_SETS; ++set) {
        const NblInstrumentSet& s = kNblInstrumentSets[set];
        const bool tinted = set == NBL_SET_FLASH || set == NBL_SET_BRACKETS;
        if (nbl_load_frame_set(s.from_space ? c.space : c.ship, s.type, s.id, s.frames, set,
                               tinted ? white : c.palette) != 0)
            return -1;
    }
    if (nbl_load_frame_set(c.space, "VDUS", 1, 4, NBL_SET_LEFT_STATIC, c.palette) != 0 ||
        nbl_load_frame_set(c.space, "VDUS", 2, 4, NBL_SET_RIGHT_STATIC, c.palette) != 0)
        return -1;
    if (nbl_font_load(c.renderer, &c.font, 9, ".") != 0) return -1;
    NblCockpitDrawing drawing;
    drawing.flash = nbl_draw_flash;
    drawing.target_markers = nbl_draw_target_markers;
    drawing.sway = [](int* x, int* y) {
        *x = s_cockpit.sway_x;
        *y = s_cockpit.sway_y;
    };
    drawing.instruments = nbl_draw_instruments;
    drawing.texts = nbl_draw_cockpit_texts;
    drawing.overlays = nbl_draw_cockpit_overlays;
    // Comes last, once the frame sets and the font are there, so the hooks are never installed
    // over a half-loaded cockpit.
    nbl_set_cockpit_drawing(&drawing);
    return 0;
}

void nbl_cockpit_clear_wait_hint() {
    s_cockpit.wait_hint = 0;
}

void nbl_post_message(const char* text, int colour, int blink, int key) {
    NblCockpit& c = s_cockpit;
    if (!text) return;
    service_note((std::string("nbl_post_message ") + text).c_str());
    // A full queue drops the new message; those already waiting are kept.
    if (c.queue_count >= NBL_MESSAGE_QUEUE) return;
    for (int i = 0; i < c.queue_count; ++i) {
        const NblMessage& q = c.queue[(c.queue_head + i) % NBL_MESSAGE_QUEUE];
        // Keyed messages are compared by key alone, plain ones by text. Only waiting messages are
        // searched, so the one now on show can be queued again.
        if (key < 0 ? std::strncmp(q.text, text, NBL_MESSAGE_TEXT) == 0 : q.key == key) return;
    }
    NblMessage& m = c.queue[(c.queue_head + c.queue_count) % NBL_MESSAGE_QUEUE];
    m = NblMessage{};
    std::snprintf(m.text, sizeof m.text, "%s", text);
    // Colour 0 is stored as NBL_COLOUR_HIDDEN, so a message posted with 0 keeps a marker of its
    // own.
    m.colour = uint8_t(colour == 0 ? NBL_COLOUR_HIDDEN : colour);
    m.blink = blink;
    m.key = key < 0 ? -1 : key;
    ++c.queue_count;
}

const NblMessage* nbl_queued_message(int position) {
    const NblCockpit& c = s_cockpit;
    if (position < 0 || position >= c.queue_count) return nullptr;
    return &c.queue[(c.queue_head + position) % NBL_MESSAGE_QUEUE];
}

void nbl_play_player_comm_line(int code) {
    service_note("nbl_play_player_comm_line");
    // One player line at a time: a new code is ignored until the present line has ended. Codes 1
    // to 12 select sounds 483 to 494, and nbl_update_radio does the playing.
    if (code < 1 || code > 12 || s_cockpit.player_line >= 0) return;
    s_cockpit.player_line = kPlayerLineBase + code;
    s_cockpit.player_line_started = 0;
}

void nbl_reset_missile_lock() {
    service_note("nbl_reset_missile_lock");
    // A running or finished count stops the seeking tone and drops to -1; a further reset then
    // finds the timer negative and stops the locked tone.
    if (nLockTimer < 0) {
        Stop(kLockedTone);
    } else {
        s_cockpit.lock_tone_stopped = 1;
        Stop(kSeekingTone);
    }
    s_cockpit.missile_locked = 0;
    nLockTimer = -1;
}

// Only judges the stored target and does not change it. Slot 0 is the player, so it is no valid
// target; ships with maneuver 9 are not either.
int nbl_current_target() {
    const int t = acShipTarget[0];
    if (t < 1 || t > 9 || aeObjectClass[t] < CLASS_FIGHTER || aeSpecialManeuver[t] == kOutOfAction)
        return -1;
    return t;
}

// The lock flag is the game's target lock (bTargetLocked): an automatic pick sets it, the lock
// key toggles it.
void nbl_update_target() {
    NblCockpit& c = s_cockpit;
    const int old = acShipTarget[0];
    int t = nbl_current_target();
    // A target that has become invalid is cleared first, along with the lock count that belonged
    // to it.
    if (t != old) {
        acShipTarget[0] = int8_t(t);
        nLockTimer = -1;
    }
    const int before = acShipTarget[0];
    bool repick = t == -1;
    // While the lock flag is set, the target may leave the screen without being replaced.
    // Unlocked, it is given up when it goes off screen or is on the player's side.
    if (!repick && !bTargetLocked) repick = !OnScreen(t) || PlayersSide(t);
    if (repick) {
        int has_enemy = 0;
        const int count = ListTargetableShips(&has_enemy);
        if (count == 0) {
            acShipTarget[0] = -1;
            c.radar_highlight = t;
        } else if (!(t != -1 && !has_enemy && PlayersSide(t) && (bTargetLocked || OnScreen(t)))) {
            int pick = acCandidateSlot[0];
            for (int i = 0; i < count; ++i)
                if (acCandidateSlot[i] == t) pick = t;
            acShipTarget[0] = int8_t(pick);
            bTargetLocked = 1;
        }
    }
    // A lock count belongs to one target, so any change starts it afresh.
    if (acShipTarget[0] != before) {
        if (before != -1 && acShipTarget[0] == -1) bTargetLocked = 0;
        nLockTimer = -1;
    }
    const int now = acShipTarget[0];
    // Having no target or a friendly one clears the lock and the lead pip, even if the pick above
    // has just set the lock.
    if (now == -1 || PlayersSide(now)) {
        bTargetLocked = 0;
        c.pip_active = 0;
    }
}

void nbl_update_missile_lock() {
    NblCockpit& c = s_cockpit;
    const int t = nbl_current_target();
    if (t == -1 || PlayersSide(t) || acPlayerComponentDamage[kTargetTracking] >= 4) {
        c.pip_active = 0;
        nbl_reset_missile_lock();
        return;
    }
    // Off screen, the timer and the lock are left as they are rather than reset.
    if (!OnScreen(t)) return;
    // Below -1 the timer is a delay that climbs to -1, the idle value. Above 0 it counts down to a
    // lock, and 0 means locked.
    if (nLockTimer < -1) {
        ++nLockTimer;
    } else {
        const int32_t x = asObjectScreenX[t], y = asObjectScreenY[t];
        const WeaponLoadout& loadout = aShipWeapons[0];
        const int mount = nSelectedMissile;
        const int type = mount >= 0 && mount < loadout.count && mount < LOADOUT_MOUNTS
                             ? loadout.mounts[mount].type
                             : -1;
        int steps = 0;
        // The target must lie within 60 units of the screen centre, as 60 * 60 is 3600. Type 31
        // then needs 32 steps; type 29 needs 18 and also a target facing of -65 or less.
        if (x * x + y * y <= 3600 && type == 31) {
            steps = 32;
        } else if (x * x + y * y <= 3600 && type == 29) {
            MeasureEngagement(0, t);
            if (nEngageTargetFacing <= -65) steps = 18;
        }
        if (steps == 0) {
            nbl_reset_missile_lock();
            return;
        }
        if (nLockTimer == -1) {
            nLockTimer = int16_t(steps);
            c.lock_tone_stopped = 0;
        }
        if (nLockTimer > 0) {
            Stop(kSeekingTone);
            Play(kSeekingTone, 2 * x / 5);
            // A failing tracking component pauses the count without losing it. With no failures a
            // 32-step count begins and loses its first step in the same call, so the lock comes on
            // the 32nd.
            if (!nbl_demo_component_fails(kTargetTracking)) {
                --nLockTimer;
                c.missile_locked = nLockTimer == 0;
            }
        }
    }
    if (c.missile_locked) Play(kLockedTone, 255);
}

void nbl_update_message_line() {
    NblCockpit& c = s_cockpit;
    if (c.showing) {
        if (c.blink_timer == 0) {
            c.blink_timer = kBlinkSteps;
            if (c.shown.blink) c.visible = !c.visible;
        } else {
            --c.blink_timer;
        }
        // A plain message starts at 40 and ends when the count falls below 0, on the 41st update.
        // Blinking runs beside it and switches the text on every 21st update.
        --c.hold_timer;
        TryShownSpeech();
        const bool speech_over =
            c.shown.key < 0 || (c.speech_started && !Playing(kSpeechBase + c.shown.key));
        // The message also stays while a reply is pending, even when its own time or speech is
        // over.
        if (speech_over && c.hold_timer < 0 && !ReplyPending()) c.showing = 0;
    }
    // Tested after the old message may have ended, so the next one can take its place in the same
    // step.
    if (!c.showing && !ReplyPending() && c.queue_count > 0) {
        StartShown();
        TryShownSpeech();
    }
}

void nbl_update_radio() {
    NblCockpit& c = s_cockpit;
    // The voice for unnamed enemies is drawn again when the nav point changes and kept in between,
    // so they sound alike throughout one area.
    if (sCurrentMissionNav != c.nav_stamp) {
        c.nav_stamp = sCurrentMissionNav;
        c.enemy_voice = RandomBetween(0, 7);
    }
    if (c.player_line >= 0) {
        if (!c.player_line_started) {
            const int r = Play(c.player_line, 255);
            if (r == 1)
                c.player_line_started = 1;
            else if (r < 0)
                c.player_line = -1;
        } else if (!Playing(c.player_line)) {
            c.player_line = -1;
            c.player_line_started = 0;
        }
    }
    if (ReplyPending()) {
        bool end = aeShipSide[c.reply_slot] == SIDE_NONE || c.reply_sound <= 0;
        if (!end && !c.reply_started) {
            const int r = Play(c.reply_sound, 255);
            // Only refusals use up the 40 attempts; waiting for a free voice costs none. A reply
            // also ends when its ship is gone or it has no sound.
            if (r == 1)
                c.reply_started = 1;
            else if (r < 0 && --c.reply_attempts <= 0)
                end = true;
        } else if (!end && !Playing(c.reply_sound)) {
            end = true;
        }
        if (end) EndReply();
    }
    if (c.player_line < 0 && !nbl_demo_comm_in_progress() && nAutopilotState == 0 &&
        !bSimulatorMode) {
        for (int slot = 1; slot <= NBL_WINGMAN_SLOTS; ++slot) {
            if (aeObjectClass[slot] <= 11 || acShipRadioState[slot] == RADIO_STATE_NONE) continue;
            const int request = acShipRadioState[slot];
            // The request is cleared before it is judged, so a suppressed repeat is dropped rather
            // than tried again on each step.
            acShipRadioState[slot] = RADIO_STATE_NONE;
            const int k = slot - 1;
            // Only requests 4 and 10 are held back, and only if the same slot made the same
            // request less than 1800 ticks ago.
            const bool repeat = request == c.last_request[k] && (request == 4 || request == 10) &&
                                nTimerTicks - c.last_request_tick[k] < kRepeatTicks;
            if (!repeat) {
                c.last_request[k] = request;
                c.last_request_tick[k] = nTimerTicks;
                nbl_demo_send_comm_message(slot, request);
            }
            // Once a reply is set up the loop stops, so requests in later slots stay stored until
            // the radio is free.
            if (nbl_demo_comm_in_progress()) break;
        }
    }
    // Passes on roughly one step in a hundred. It only stores a radio state, which the loop above
    // picks up on a later update.
    if (!ReplyPending() && RandomUpTo(4999) > 4950) {
        for (int slot = 1; slot <= NBL_WINGMAN_SLOTS; ++slot) {
            if (aeObjectClass[slot] <= 11 || aeShipSide[slot] != SIDE_ENEMY ||
                (aeShipObjective[slot] != 4 && aeShipObjective[slot] != 6))
                continue;
            // Enemies with a pilot number speak at once; unnamed ones pass about one time in five,
            // otherwise the next slot is tried.
            if (acShipPilot[slot] != -1 || RandomUpTo(99) < 20) {
                acShipRadioState[slot] = int8_t(RandomBetween(2, 4));
                break;
            }
        }
    }
}

// The order matters: the target is settled before the lock is counted, VDU texts are queued before
// the message line takes one, and static is decided before the mouth and the damage report read
// it.
void nbl_cockpit_update() {
    nbl_update_target();
    if (eViewMode == VIEW_FRONT) nbl_update_missile_lock();
    UpdateFlash();
    UpdateSway();
    UpdateHandFrame();
    if (nNblGunPanelTimer > 0) --nNblGunPanelTimer;
    if (nNblMissilePanelTimer > 0) --nNblMissilePanelTimer;
    if (ValidNav()) UpdateNavBearing(1);
    UpdateLights();
    UpdateStatic();
    TakeVduMessages();
    nbl_update_message_line();
    nbl_update_radio();
    UpdateMouth();
    UpdateDamageReport();
    nbl_update_radar();
    if (eViewMode == VIEW_FRONT) nbl_update_lead_pip();
    UpdateSparks();
}

// ---- The flight's hand-overs ----

int nbl_demo_comm_in_progress() {
    const NblCockpit& c = s_cockpit;
    // A shown message counts only while it has a speech key, so a plain text does not block the
    // radio.
    return ReplyPending() || (c.showing && c.shown.key >= 0) ? 1 : 0;
}

void nbl_demo_send_comm_message(int slot, int index) {
    NblCockpit& c = s_cockpit;
    if (slot < 1 || slot > 9 || index < 0 || index >= NBL_REPLY_INDICES) return;
    // A message that cannot be sent now is dropped, not queued.
    if (nbl_demo_comm_in_progress() || nAutopilotState != 0 || bSimulatorMode ||
        eViewMode != VIEW_FRONT || aeShipSide[slot] == SIDE_NONE)
        return;
    const int pilot = acShipPilot[slot];
    const int side = aeShipSide[slot];
    int voice = 0, row = 0;
    if (pilot == -1) {
        if (side == SIDE_FRIENDLY) {
            voice = row = 12;
        } else {
            voice = 13;
            // Unnamed enemies use rows 18 to 24 for voices 0 to 6, and row 13 for voice 7.
            row = c.enemy_voice == 7 ? 13 : c.enemy_voice + 18;
        }
    } else {
        // Enemy pilots are numbered one higher than their row, so an enemy pilot 1 speaks from row
        // 0, while pilot 0 gives -1 and is refused below.
        voice = row = side == SIDE_ENEMY ? pilot - 1 : pilot;
        // A code that names no face: the row would fall outside both tables.
        if (row > 13 || row < 0) return;
    }
    int sound = kNblReplySound[row][index];
    if (sound != 0 && ((voice == 2 && (index == 3 || index == 6 || index == 10)) ||
                       (voice == 12 && index == 6))) {
        // The table keeps one line per rank (0..4) behind each of these.
        const int rank = pPlayerPilot ? std::clamp(int(pPlayerPilot->sRank), 0, 4) : 0;
        // Row 2, index 3 holds 115, so ranks 0 to 4 give 116 to 120, just before the next entry,
        // 121. Without a pilot record rank 0 is used.
        sound += rank + 1;
    }
    c.reply_slot = slot;
    c.reply_pilot = pilot;
    c.reply_voice = voice;
    c.reply_sound = sound;
    c.reply_started = 0;
    c.reply_attempts = kReplyAttempts;
    // Pushed only if the video is not up already, so that EndReply's single pop brings back the
    // mode from before.
    if (GetVduMode(VDU_RIGHT) != kCommVideo) PushVduMode(VDU_RIGHT, kCommVideo);
}

int nbl_cockpit_waiting() {
    return s_cockpit.wait_hint;
}

void nbl_demo_reach_nav_point(int nav, int forced) {
    NblCockpit& c = s_cockpit;
    c.wait_hint = 0;
    if (nav < 0 || nav >= cNavPointCount || nav >= NAV_POINT_ENTRIES) return;
    const NavPoint& point = aNavPoint[nav];
    const int goal = asShipGoalShip[0];
    // A goal ship that is not in flight has no slot, and then there is neither a wait nor a ship
    // message.
    const int goal_slot = goal >= 0 ? FindSlotOfMissionShip(goal) : -1;
    const bool own = goal >= 0 && point.kind >= 1 && point.kind <= 4 && point.reference == goal;
    const bool current = nav == cCurrentNavPoint;
    const bool visited = IsNavPointVisited(nav) != 0;
    if (current) {
        // At a point of kind 1 there is no waiting when the goal ship's record has state 1. At
        // other kinds this test does not prevent the wait.
        const bool goal_waits = point.kind != 1 || goal < 0 || goal >= MISSION_SHIP_RECORDS ||
                                aMissionShip[goal].state != 1;
        // Waiting returns before the point is marked or advanced, so the same arrival can be
        // judged again later. A forced call skips the wait.
        if (!forced && MustWaitAtNavPoint() && goal_slot != -1 && !own && goal_waits) {
            PostWaitFor(goal_slot, 1, -1);
            c.wait_hint = 1;
            return;
        }
        // Points of kind 1 are passed silently: the current one just advances without being marked
        // as visited, and any other is ignored.
        if (point.kind == 1) {
            AdvanceNavPoint();
            return;
        }
        if (visited)
            nbl_post_message("Already Visited", kTextColour, 0, -1);
        else
            nbl_post_message("Objective Reached", kTextColour, 0, 0);
    } else if (point.kind == 1) {
        return;
    }
    // The visited state was read before the flag is set below, so the goal ship gets this message
    // on the first visit only.
    if (goal_slot != -1 && !visited && own && aeObjectType[goal_slot] != 8)
        QueueShipMessage(goal_slot, 6);
    SetNavPointFlags(nav, NAV_FLAG_VISITED);
    // Advancing comes last, because the steps above still work with the point that was reached.
    if (current) AdvanceNavPoint();
}

int nbl_demo_component_fails(int component) {
    NblCockpit& c = s_cockpit;
    if (component < 0 || component >= PLAYER_COMPONENTS) return 0;
    // The counter goes down per call, not per step, so asking more often about a component makes
    // its failure pass sooner.
    if (c.fail_counter[component] > 0) {
        --c.fail_counter[component];
        return 1;
    }
    const int damage = acPlayerComponentDamage[component];
    // The chance grows with the square of the damage: 0 never fails, 2 fails on draws below 4, and
    // 4 gives 16, above the whole range, so it fails on every draw.
    if (RandomBetween(0, 14) < damage * damage) {
        c.fail_counter[component] = RandomBetween(5, 9);
        return 1;
    }
    return 0;
}

void nbl_demo_cockpit_damage_effect(int spot) {
    NblCockpit& c = s_cockpit;
    // A hit during running sparks is ignored entirely, so it does not break a second display.
    if (spot < 0 || spot > 2 || eViewMode != VIEW_FRONT || bSimulatorMode || c.spark_frame >= 0)
        return;
    // The display stays broken after the sparks have ended; in this code nbl_cockpit_reset is what
    // clears it.
    c.display_broken[spot] = 1;
    c.spark_frame = 0;
    c.spark_spot = spot;
    c.spark_x = kSparkBase[spot][0];
    c.spark_y = kSparkBase[spot][1];
    c.spark_stamp = nSpaceFrame;
    Play(kCockpitHit, 255);
}
