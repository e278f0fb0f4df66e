// The briefing room, the hangar and the ceremony pictures behind the scene player's lines.
#include "campaign/scene_shots.h"

#include "audio/audio_services.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "campaign/campaign.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_player.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/flight_loop.h"
#include "flight/random.h"
#include "platform/byte_order.h"
#include "platform/dib.h"
#include "platform/event_queue.h"

#include <algorithm>

// A null slot means "not loaded": LoadSlot fills a slot only then, so whoever frees a block must
// also clear its slot.
uint8_t* pSceneBackground = nullptr;
uint8_t* pSceneSpeaker = nullptr;
uint8_t* pSceneTalkingHeads = nullptr;
uint8_t* pScenePilotBodies = nullptr;
uint8_t* pScenePilotHeads = nullptr;
uint8_t* pSceneMedalArt = nullptr;
int16_t nCurrentMedal = 0;

namespace {

// In the order of the struct's fields: background 0, floor 80, front 344, wingman 200, door 278.
constexpr HangarLayers kHangarStart = {0, 80, 344, 200, 278};

// The positions are those of pose 0; the head's are shifted by the pose tables, the body's are
// not. Head frames run from head_base for head_count frames.
struct Seat {
    int16_t body_x, body_y, head_x, head_y, scale;
    uint8_t seated, head_base, head_count, idle; // idle: 0 animation A, 1 B
};
// Seats 5 to 7 have the larger scale, 256 against 176, and come last because the seats are drawn
// in index order, so they overlap the others.
constexpr Seat kSeats[BRIEFING_SEATS] = {
    {60, 123, 10, 95, 176, 1, 0, 2, 0},   {316, 123, 264, 94, 176, 1, 2, 1, 0},
    {193, 123, 141, 95, 176, 1, 3, 1, 0}, {250, 124, 199, 93, 176, 1, 4, 1, 0},
    {124, 123, 71, 94, 176, 1, 5, 1, 0},  {103, 122, 29, 76, 256, 1, 6, 2, 1},
    {191, 122, 118, 76, 256, 1, 8, 1, 1}, {287, 122, 212, 76, 256, 1, 9, 1, 1},
};
// Only seats 0 and 5 have two heads, so only they visibly change: seat 0 follows the first row and
// seat 5 the second. For the other seats a 1 falls back to their single head.
constexpr uint8_t kIdleHead[2][IDLE_HEAD_STEPS] = {
    {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1},
};

// Added to the seat's head_x, one column per pose from sitting to standing. The three tables must
// be changed together with the body art, or the head leaves the shoulders.
constexpr int8_t kHeadDx[BRIEFING_SEATS][RISING_POSES] = {
    {0, 0, -2, -2, -1, -2, -4, -3, -5, -7, -7, -4},
    {-1, 0, -2, -3, -3, -4, -3, -4, -6, -8, -7, -6},
    {0, 1, 0, 0, 0, 0, 0, -1, -2, -4, -5, -3},
    {0, -1, -2, -3, -1, -3, -2, -3, -4, -4, -5, -4},
    {2, 0, 0, 0, 0, 0, 0, 0, -2, -3, -4, -2},
    {1, 1, 1, 0, 1, 0, -6, -4, -4, -9, -8, -6},
    {-2, -1, -4, -4, -4, -7, -8, -7, -5, -8, -9, -7},
    {0, 0, 0, 0, 0, -3, -3, -7, -5, -7, -8, -7},
};
// Negative is up: the head of seat 5 climbs from 76 - 8 = 68 in pose 0 to 76 - 61 = 15 in the last
// pose.
constexpr int8_t kHeadDy[BRIEFING_SEATS][RISING_POSES] = {
    {-6, -2, -3, -1, -4, -10, -12, -20, -32, -38, -42, -43},
    {-5, 0, -4, -4, -7, -12, -16, -23, -32, -37, -42, -42},
    {-5, -3, 0, 1, 0, -7, -13, -23, -33, -38, -42, -42},
    {-3, -2, -1, 0, -5, -10, -16, -25, -33, -38, -41, -41},
    {-6, 0, 2, 0, -6, -11, -18, -25, -33, -39, -42, -42},
    {-8, -2, 1, -3, -6, -16, -23, -35, -46, -55, -61, -61},
    {-6, -4, -3, -5, -9, -14, -23, -34, -49, -57, -61, -62},
    {-10, -5, 0, 0, -3, -7, -24, -32, -47, -55, -59, -60},
};
// Degrees kept in 0..359, so a small turn the other way is written as 357 and not as -3.
constexpr int16_t kHeadAngle[BRIEFING_SEATS][RISING_POSES] = {
    {357, 357, 357, 359, 355, 0, 352, 355, 353, 353, 355, 1},
    {355, 0, 354, 354, 352, 354, 355, 355, 352, 352, 353, 350},
    {354, 354, 359, 0, 358, 357, 357, 356, 357, 0, 0, 2},
    {354, 354, 353, 356, 358, 356, 356, 355, 356, 0, 357, 357},
    {0, 0, 0, 0, 358, 0, 358, 0, 0, 4, 0, 359},
    {0, 358, 358, 0, 357, 0, 350, 354, 357, 354, 0, 358},
    {356, 356, 352, 354, 352, 349, 350, 352, 0, 0, 0, 0},
    {0, 0, 0, 359, 0, 350, 354, 350, 356, 357, 357, 357},
};

// The briefing pan: the speed tables of the background, the figure and the foreground, and the
// screen picture's frames.
constexpr int kPanSteps = 32;
// The last entry is held once the pan has run this many steps. At that full speed the background
// moves 4 pixels a step, the figure 6 and the foreground 8, which gives the depth.
constexpr int kPanSpeedSteps = 12;
constexpr int kPanBackground[kPanSpeedSteps] = {1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4};
constexpr int kPanFigure[kPanSpeedSteps] = {1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6};
constexpr int kPanForeground[kPanSpeedSteps] = {2, 2, 3, 4, 4, 4, 5, 5, 5, 6, 7, 8};
// The pan takes one entry per step, so its 32 steps get to entry 31, frame 7, at most; the last
// entry, frame 4, is reached through the key's jump.
constexpr int kPanFrames = 35;
constexpr int kPanFrame[kPanFrames] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                       14, 13, 12, 11, 10, 9,  8,  7,  6,  5,  4};

// The wingman shot: the hangar's base speed per step.
constexpr int kWingmanSteps = 48;
// Each layer adds its own amount to this base and moves only when the sum is positive. At -2 just
// the wingman and the door move, by 1; at 1 the layers move by 1, 2, 3, 4 and 4.
constexpr int8_t kWingmanSpeed[kWingmanSteps] = {
    -2, -2, -1, -1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,
    1,  1,  1,  1,  1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, -1, -1};

constexpr int kRoomSteps = 22;
int sMostAnimationSteps = 0; // 0: every step
constexpr int kRiseSteps = 40;
constexpr int kPinSteps = 32;
constexpr int kBoxLastOffset = 160;
constexpr int kLastPose = RISING_POSES - 1;

// Music: the briefing room, the pilots rising, and each medal's ceremony.
constexpr int kBriefingMusic = 25;
constexpr int kRiseMusic = 26;
constexpr int kMusicBreak = 1;

// Frames of the speaker, the briefing room and the medal art.
constexpr int SPEAKER_REST = 21;
constexpr int SPEAKER_STAND = 22;
constexpr int ROOM_FOREGROUND = 3;
constexpr int MEDAL_COMMANDER = 0;
// Cue codes count from 0, so codes 0 to 10 give frames 1 to 11, just before the pinned medal's
// frame 12.
constexpr int MEDAL_FIRST_MOUTH = 1;
constexpr int MEDAL_PINNED = 12;
constexpr int MEDAL_CEREMONY_LOOP = 38;
constexpr int MEDAL_BOX_INSIDE = 41;
constexpr int MEDAL_BOX_SIDE = 42;
constexpr int MEDAL_BOX_LID_LEFT = 43;
constexpr int MEDAL_BOX_LID_RIGHT = 44;
// These index whatever block pSceneBackground holds. Frame 3 is the foreground in the briefing
// room and the right half here, so the art of the scene must be in the slot before its shot runs.
constexpr int HANGAR_LEFT = 2, HANGAR_RIGHT = 3, HANGAR_FLOOR_A = 4, HANGAR_FLOOR_B = 5;
constexpr int HANGAR_WINGMAN_LAYER = 6, HANGAR_DOOR = 7, HANGAR_FRONT = 8, HANGAR_PILOT0 = 9;
constexpr int STILL_OVERLAY = 8;

// A cue list: 80 records {int16 code, int16 count}, -1 ends it, -2 restarts it.
constexpr int kCueRecords = SCENE_CUE_BUFFER_BYTES / 4;
constexpr int kCueEnd = -1;
constexpr int kCueRestart = -2;

// The block is used in place, without a copy, so the shape is valid only as long as its slot is
// loaded.
const Shape* Art(const uint8_t* block) {
    return reinterpret_cast<const Shape*>(block);
}

void Draw(const uint8_t* art, int x, int y, int frame) {
    DrawShape(&sceneViewport, x, y, Art(art), frame);
}

// A failed load leaves the slot null, and the next call tries again.
void LoadSlot(uint8_t** slot, int entry) {
    if (!*slot) *slot = static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, entry, PACKET_MAY_FAIL));
}

void LoadPilotArt() {
    LoadSlot(&pScenePilotBodies, SCENE_ART_PILOT_BODIES);
    LoadSlot(&pScenePilotHeads, SCENE_ART_PILOT_HEADS);
}

void FreePilotArt() {
    FreeAndClear(&pScenePilotBodies);
    FreeAndClear(&pScenePilotHeads);
}

// The shots draw into the scene viewport first and call this once the picture is complete, so
// half-drawn layers are not shown.
void Present() {
    PresentCinemaBuffer();
    DIBslamReal();
}

// The shared cadence of the scenes: 1 when this step is drawn.
bool DrawDue() {
    // A scene sets the countdown to 1 so that its first step is drawn. With sFramesPerDraw at 3,
    // steps 0, 3 and 6 are then drawn.
    if (--sFrameSkipCountdown > 0) return false;
    sFrameSkipCountdown = sFramesPerDraw;
    return true;
}

// The room behind the speaker: background, the speaker in `speaker_frame`, the stand.
void DrawRoom(int speaker_frame) {
    // Back to front: the background wipes the last speaker frame and the stand covers the
    // speaker's lower part.
    Draw(pSceneBackground, 0, 0, 0);
    Draw(pSceneSpeaker, 241, 60, speaker_frame);
    Draw(pSceneSpeaker, 241, 64, SPEAKER_STAND);
}

// Keeps the lookups in kMedalColumnX and kMedalMusic inside their five entries; a code outside
// 0..4 is treated as medal 0.
int MedalIndex() {
    return nCurrentMedal >= 0 && nCurrentMedal < MEDAL_KINDS ? nCurrentMedal : 0;
}

// The commander of the ceremony over its background; mouth -1 draws him silent.
void DrawCommander(int mouth) {
    Draw(pSceneBackground, 0, 0, 0);
    Draw(pSceneMedalArt, 0, 0, MEDAL_COMMANDER);
    if (mouth >= 0) Draw(pSceneMedalArt, 121, 8, MEDAL_FIRST_MOUTH + mouth);
}

// Records are four bytes of little-endian signed values, so the bytes FF FF read as -1, the end
// mark.
int CueCode(const uint8_t* list, int at) {
    return read_le16s(list + at * 4);
}
int CueCount(const uint8_t* list, int at) {
    return read_le16s(list + at * 4 + 2);
}

// The steps of an animation that run: all but under a bound (SetSceneAnimationBound).
int AnimationSteps(int steps) {
    // A bound of 10 cuts 22 steps to 10; a bound of 0, or one not below the step count, changes
    // nothing.
    return sMostAnimationSteps > 0 && sMostAnimationSteps < steps ? sMostAnimationSteps : steps;
}

} // namespace

HangarLayers hangarLayers = kHangarStart;

void SetSceneAnimationBound(int most_steps) {
    sMostAnimationSteps = most_steps > 0 ? most_steps : 0;
}

// The pose picks the body frame and moves and turns the head to match. The head is drawn first so
// that the body overlaps the neck. Seat 5 in pose 11 has its head at 29 - 6 = 23, 76 - 61 = 15,
// turned to 358, over body frame 11.
void DrawSeatedPilot(int seat, int pose, int head) {
    if (seat < 0 || seat >= BRIEFING_SEATS || pose < 0 || pose >= RISING_POSES) return;
    const Seat& s = kSeats[seat];
    if (!s.seated) return;
    // A head the seat does not have becomes its first one: head 1 is frame 1 for seat 0, but frame
    // 2, the base, for seat 1.
    const int frame = s.head_base + (head >= 0 && head < s.head_count ? head : 0);
    DrawShapeScaled(&sceneViewport, s.head_x + kHeadDx[seat][pose], s.head_y + kHeadDy[seat][pose],
                    Art(pScenePilotHeads), frame, kHeadAngle[seat][pose], s.scale, 0);
    DrawShapeScaled(&sceneViewport, s.body_x, s.body_y + 10, Art(pScenePilotBodies), pose, 0,
                    s.scale, 0);
}

// Only the pilot art is loaded here; the background and the speaker must already be in their
// slots.
void DrawBriefingRoom() {
    LoadPilotArt();
    DrawRoom(SPEAKER_REST);
    for (int seat = 0; seat < BRIEFING_SEATS; ++seat)
        DrawSeatedPilot(seat, 0, 0);
    Present();
}

// The faces and pilots are freed before the screen is loaded, so they are not held in memory
// together; DrawBriefingRoom loads the pilots again. The positions are those the briefing pan
// starts from, with the second half 320 pixels right of the first.
void DrawBriefingScreen() {
    FreeFaceSet();
    FreePilotArt();
    uint8_t* screen = static_cast<uint8_t*>(
        GetPacket(SCENE_ART_FILE, SCENE_ART_BRIEFING_SCREEN, PACKET_MAY_FAIL));
    Draw(pSceneBackground, -96, 0, 1);
    Draw(pSceneBackground, 224, 0, 2);
    Draw(screen, 240, 127, 0);
    Draw(pSceneBackground, 252, 127, ROOM_FOREGROUND);
    Present();
    FreeAndClear(&screen);
}

// The loop index is also the speaker's frame, so a full run of 22 steps ends on frame 21,
// SPEAKER_REST. There is no frame skipping here: each step is presented.
int ShotBriefingRoom(const char* line, int ticks) {
    ShowSubtitle(line);
    int wait = ticks;
    for (int i = 0, steps = AnimationSteps(kRoomSteps); i < steps; ++i) {
        DrawRoom(i);
        for (int seat = 0; seat < BRIEFING_SEATS; ++seat)
            DrawSeatedPilot(seat, 0, kIdleHead[kSeats[seat].idle][i]);
        Present();
        if (KeyHit()) {
            wait = -1;
            break;
        }
    }
    WaitTicksOrKey(wait);
    // Requested after the wait, so the music starts as the shot ends, also when a key cut it
    // short.
    RequestMusic(kBriefingMusic, kMusicBreak, 0);
    return 0;
}

int ShotBriefingPan(const char* line, int ticks) {
    FreeFaceSet();
    FreePilotArt();
    uint8_t* screen = static_cast<uint8_t*>(
        GetPacket(SCENE_ART_FILE, SCENE_ART_BRIEFING_SCREEN, PACKET_MAY_FAIL));
    // Taken before the subtitle is shown and made current again at the end, so the caller keeps
    // its text window.
    TextWindow* const text_window = pCurrentTextWindow;
    ShowSubtitle(line);
    int background = -96, figure = 240, foreground = 252, index = 0;
    int wait = ticks;
    bool jumped = false;
    sFrameSkipCountdown = 1;
    for (int step = 0; step < kPanSteps; ++step) {
        if (DrawDue() || jumped) {
            Draw(pSceneBackground, background, 0, 1);
            Draw(pSceneBackground, background + 320, 0, 2);
            Draw(screen, figure, 127, kPanFrame[index]);
            Draw(pSceneBackground, foreground, 127, ROOM_FOREGROUND);
            Present();
        }
        if (jumped) break;
        const int speed = std::min(step, kPanSpeedSteps - 1);
        // From step 25 the background reads its table backwards and brakes, from 4 pixels a step
        // down to 2 at step 31, while the nearer layers keep full speed.
        const int back = step >= 25 ? kPanSpeedSteps - 1 - (step - 25) : speed;
        background += kPanBackground[back];
        figure += kPanFigure[speed];
        foreground += kPanForeground[speed];
        if (index < kPanFrames - 1) ++index;
        if (KeyHit()) {
            // Straight to the final picture, drawn once more below.
            background = 0;
            figure = 336;
            foreground = 348;
            index = kPanFrames - 1;
            // The loop's increment makes this the last step, which draws the final picture
            // whatever the cadence says and then breaks. One more and the loop would end without
            // drawing it.
            step = kPanSteps - 2;
            wait = -1;
            jumped = true;
        }
    }
    WaitTicksOrKey(wait);
    FreeAndClear(&screen);
    if (text_window) SetTextWindow(text_window);
    return 0;
}

int ShotPilotsRise(const char* line, int ticks) {
    RequestMusic(kRiseMusic, kMusicBreak, 0);
    LoadPilotArt();
    ShowSubtitle(line);
    // 0 is seated and not yet started, 1 to 11 the poses of rising. From pose 1 a pilot needs ten
    // more steps, so one that starts by step 29 stands when the 40 steps are over; a later one is
    // left partway.
    int rise[BRIEFING_SEATS] = {};
    int wait = ticks;
    for (int step = 0; step < kRiseSteps; ++step) {
        for (int seat = 0; seat < BRIEFING_SEATS; ++seat) {
            if (rise[seat] == 0) {
                if (RandomUpTo(5) == 0) rise[seat] = 1;
            } else if (rise[seat] < kLastPose) {
                ++rise[seat];
            }
        }
        DrawRoom(0);
        for (int seat = 0; seat < BRIEFING_SEATS; ++seat)
            DrawSeatedPilot(seat, rise[seat], 0);
        Present();
        if (KeyHit()) {
            // A key also silences the rising music requested at the start, and the wait gets 0
            // ticks.
            StopMusic(0);
            wait = 0;
            break;
        }
    }
    WaitTicksOrKey(wait);
    ClearSubtitleStrip();
    return 0;
}

// Plays the mouth cues from acMouthCues, then closes the mouth and waits for the line's ticks. The
// talking takes as long as the cues do; ticks only sets the wait after it. A list that starts with
// the end mark goes straight to the silent picture.
int ShotCommanderSpeaks(const char* line, int ticks) {
    ShowSubtitle(line);
    int wait = ticks;
    const uint8_t* cues = acMouthCues;
    // The first record is passed over on the first pass; a restart begins at it.
    int at = CueCode(cues, 0) == kCueEnd ? kCueRecords : 1;
    bool drawn_since_restart = false;
    bool key = false;
    // The record limit also stops a list that has no end mark.
    while (at < kCueRecords && !key) {
        const int code = CueCode(cues, at);
        if (code == kCueEnd) break;
        if (code == kCueRestart) {
            // Records with a count of zero draw nothing, so a list of those with a restart ends
            // here as well.
            if (!drawn_since_restart) break; // a list of restarts alone would never end
            drawn_since_restart = false;
            at = 0;
            continue;
        }
        // Each count is drawn twice: code 3 with count 2 presents mouth 3 four times. A negative
        // count draws nothing.
        const int steps = std::max(CueCount(cues, at), 0) * 2;
        for (int k = 0; k < steps; ++k) {
            DrawCommander(code);
            Present();
            drawn_since_restart = true;
            if (KeyHit()) {
                key = true;
                wait = -1;
                break;
            }
        }
        ++at;
    }
    DrawCommander(-1);
    Present();
    WaitTicksOrKey(wait);
    return 0;
}

int ShotMedalPinned(const char* line, int ticks) {
    ShowSubtitle(line);
    int wait = ticks;
    const int column = kMedalColumnX[MedalIndex()];
    for (int step = 0, steps = AnimationSteps(kPinSteps); step < steps; ++step) {
        DrawMedalCase();
        // The medal slides left and down while it grows: scale 51200 / 200 = 256 at step 0 and
        // 51200 / 169 = 302 at step 31, by then 31 pixels left and 62 down. The case is redrawn
        // each step to wipe its last place.
        DrawShapeScaled(&sceneViewport, column - step, 87 + 2 * step, Art(pSceneMedalArt),
                        MEDAL_PINNED, 0, 51200 / (200 - step), 0);
        Present();
        if (KeyHit()) {
            wait = -1;
            break;
        }
    }
    WaitTicksOrKey(wait);
    return 0;
}

int ShotCeremonyLoop(const char* line, int ticks) {
    ShowSubtitle(line);
    StartTimer(ticks);
    // Starting at 1, the frames run 39, 40, 38 and round again. The timer is tested before the
    // first picture, so a timer already done draws nothing.
    for (int n = 1; !TimerDone(); ++n) {
        DrawCommander(-1);
        Draw(pSceneMedalArt, 0, 0, MEDAL_CEREMONY_LOOP + n % 3);
        Present();
        if (KeyHit()) break;
    }
    return 0;
}

// Shots 12 to 15 are redrawn until the timer is done or a key comes, so the star field can move
// behind them; other shots are drawn once.
int ShotStill(int shot, const char* line, int ticks) {
    ShowSubtitle(line);
    if (shot < 12 || shot > 15) {
        Draw(pSceneBackground, 0, 0, 0);
        Present();
        WaitTicksOrKey(ticks);
        return 0;
    }
    StartTimer(ticks);
    do {
        if (bSceneBackdrops) DrawStarField();
        Draw(pSceneBackground, 0, 0, 3);
        // Shots 12 to 15 become frames 4 to 7.
        Draw(pSceneBackground, 0, 0, shot - 8);
        Draw(pSceneBackground, 80, 127, STILL_OVERLAY);
        Present();
        if (KeyHit()) break;
    } while (!TimerDone());
    return 0;
}

void DrawHangarWingman() {
    const HangarLayers& at = hangarLayers;
    Draw(pSceneBackground, at.background, 0, HANGAR_LEFT);
    Draw(pSceneBackground, at.background + 320, 0, HANGAR_RIGHT);
    Draw(pSceneBackground, at.floor - 1, 127, HANGAR_FLOOR_A);
    Draw(pSceneBackground, at.floor, 127, HANGAR_FLOOR_B);
    Draw(pSceneBackground, at.front, 127, HANGAR_FRONT);
    // The wingman comes from the series table: one outside the squadron is not drawn.
    const int wingman = nSeriesWingman;
    // The range is tested first because the number indexes anPilotDeath; a pilot with a nonzero
    // entry there is left out.
    if (wingman >= 0 && wingman < SQUADRON_PILOTS && anPilotDeath[wingman] == 0) {
        // Pilot 0 goes over the wingman layer, the others under it.
        if (wingman != 0) Draw(pSceneBackground, at.wingman, 32, wingman + HANGAR_PILOT0);
        Draw(pSceneBackground, at.wingman, 32, HANGAR_WINGMAN_LAYER);
        if (wingman == 0) Draw(pSceneBackground, at.wingman, 32, HANGAR_PILOT0);
    }
    Draw(pSceneBackground, at.door, 127, HANGAR_DOOR);
}

int ShotWingman(const char* line, int ticks) {
    ShowSubtitle(line);
    // Starts from the same place each time, since the offsets keep their last values after the
    // shot. A full run leaves background -30, floor 8, front 226, wingman 34 and door 112, which
    // DrawHangarWingman can draw again later.
    hangarLayers = kHangarStart;
    int wait = ticks;
    sFrameSkipCountdown = 1;
    for (int step = 0; step < kWingmanSteps; ++step) {
        const int v = kWingmanSpeed[step];
        HangarLayers& at = hangarLayers;
        at.background = int16_t(at.background - std::max(v, 0));
        at.floor = int16_t(at.floor - std::max(v + 1, 0));
        at.front = int16_t(at.front - std::max(v + 2, 0));
        at.wingman = int16_t(at.wingman - std::max(v + 3, 0));
        at.door = int16_t(at.door - std::max(v + 3, 0));
        // The last step is drawn whatever the cadence, so the picture left standing matches the
        // final offsets.
        if (DrawDue() || step == kWingmanSteps - 1) {
            DrawHangarWingman();
            Present();
        }
        if (KeyHit()) {
            wait = -1;
            break;
        }
    }
    WaitTicksOrKey(wait);
    return 0;
}

int ShotMedalBoxOpens(const char* line, int ticks) {
    ShowSubtitle(line);
    int wait = ticks;
    // 81 pictures: the lids part by two pixels each a step, from x 92 and 228 to -68 and 388. The
    // sides are drawn after them so that the lids slide behind.
    for (int i = 0; i <= kBoxLastOffset; i += 2) {
        Draw(pSceneMedalArt, 0, 0, MEDAL_BOX_INSIDE);
        Draw(pSceneMedalArt, 92 - i, 64, MEDAL_BOX_LID_LEFT);
        Draw(pSceneMedalArt, i + 228, 64, MEDAL_BOX_LID_RIGHT);
        Draw(pSceneMedalArt, 0, 64, MEDAL_BOX_SIDE);
        // The right side is the left one's frame, mirrored.
        DrawShapeScaled(&sceneViewport, 319, 64, Art(pSceneMedalArt), MEDAL_BOX_SIDE, 0,
                        SHAPE_SCALE_ONE, SHAPE_FLIP_X);
        Present();
        if (KeyHit()) {
            wait = -1;
            break;
        }
    }
    WaitTicksOrKey(wait);
    RequestMusic(kMedalMusic[MedalIndex()], kMusicBreak, 0);
    return 0;
}

// Clears the slots without freeing their blocks, so the memory must be released or reset by other
// means first.
void ResetSceneShotsState() {
    pSceneBackground = pSceneSpeaker = pSceneTalkingHeads = nullptr;
    pScenePilotBodies = pScenePilotHeads = pSceneMedalArt = nullptr;
    nCurrentMedal = 0;
    hangarLayers = kHangarStart;
    sMostAnimationSteps = 0;
}
