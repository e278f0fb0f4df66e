// The flight's music and placed effects, chosen from the player's plight, the mission's goal
// and the objects' places.
#include "flight/flight_audio.h"

#include "audio/audio_services.h"
#include "flight/ai_orders.h"
#include "flight/ai_ship_state.h"
#include "flight/fixed_math.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/simulator.h"
#include "platform/dos.h"

#include <iterator>

int32_t nFlightMusicControl = 0;
int32_t nBattleMusic = 0;
int32_t nFlightMusicFirstChoice = 0;
uint16_t nFlyBySlot = 0xFFFF;
int32_t nNextFlyByFrame = 0;

namespace {

// The cruise track by the player's goal code 1..9.
constexpr int kCruiseTrack[10] = {15, 18, 17, 16, 15, 15, 15, 15, 15, 16};

constexpr int kAsteroidPassSound = 6;
constexpr int kFlyBySound = 2;
constexpr uint16_t kNoFlyBy = 0xFFFF;
constexpr int kOffScreen = -32767;
constexpr int kNavKindHome = 1;
constexpr int kNoNamedPilot = 255;

// CheckEnemyPresence's questions.
constexpr int kEnemiesNearPlayer = 1;
constexpr int kEnemiesAttacking = 2;

bool HeadingHome() {
    return cCurrentNavPoint >= 0 && cCurrentNavPoint < NAV_POINT_ENTRIES &&
           aNavPoint[cCurrentNavPoint].kind == kNavKindHome;
}

// The battle music: the first of the player's dangers, else the damage.
int BattleTrack() {
    if (IsTargetOfMissile(0)) return TRACK_MISSILE_LOCK;
    if (FindEnemyOnTail(0)) return TRACK_TAILED;
    if (IsOnPlayerTargetTail(0)) return TRACK_TAILING;
    switch (RatePlayerDamage()) {
    case 2:
    case 3:
        return TRACK_BADLY_DAMAGED;
    case 1:
        return TRACK_DAMAGED;
    default:
        return TRACK_BATTLE;
    }
}

// Dot of (position + velocity x 20 - camera) with (position - camera): small when passing.
int32_t FlyByDot(int slot) {
    FixedVector ahead, predicted, d1, d2;
    VecScale(aShipVelocity[slot], 5120, ahead); // 20 steps on
    VecAdd(aShipPosition[slot], ahead, predicted);
    VecSub(predicted, aShipPosition[CAMERA_SLOT], d1);
    VecSub(aShipPosition[slot], aShipPosition[CAMERA_SLOT], d2);
    return VecDot(d1, d2);
}

} // namespace

int GetCruiseTrack() {
    const int goal = aeShipGoal[0];
    if (HeadingHome()) {
        if (IsShipGoalMet(0) == 0) return TRACK_HOME_GOAL_MISSED;
        return goal == GOAL_PATROL ? TRACK_HOME_GOAL_MET : TRACK_HOME_GOAL_MET_OTHER;
    }
    return goal >= 1 && goal <= 9 ? kCruiseTrack[goal] : TRACK_PATROL_CRUISE;
}

void ChooseFlightMusic() {
    if (!nFlightMusicControl) return;
    if (bSimulatorMode) {
        if (nStreamMusicKind != STREAM_PREFLIGHT || nMusicTrack != TRACK_SIMULATOR)
            RequestMusic(TRACK_SIMULATOR, QUEUE_BREAK, 0);
        MonoDebugPrintf("%d %d\n", int(nStreamMusicKind), int(nMusicTrack));
        return;
    }
    // The first step of a flight chooses at once; then only when the music ended or every
    // 16 frames.
    const bool first = nFlightMusicFirstChoice != 0;
    nFlightMusicFirstChoice = 0;
    const bool scheduled = first || nSpaceFrame % 16 == 0;
    if (!scheduled && !sMusicDone) {
        RequestMusic(-1, QUEUE_BREAK, 0);
        return;
    }
    if (!scheduled) {
        // Chosen because the music ended: when that is comes from the audio, never from the
        // flight, so this choice leaves the flight as it found it. Its questions measure the
        // player's engagements into the AI's shared measures, which the AI reads again before
        // it measures anew; and the battle state waits for the next scheduled choice.
        const EngagementMeasures measures = SaveEngagementMeasures();
        const int track = nBattleMusic == 1 ? BattleTrack() : GetCruiseTrack();
        RestoreEngagementMeasures(measures);
        RequestMusic(track, QUEUE_BREAK, 0);
        return;
    }
    // The scheduled choice is part of the step: its measures stay as the AI then finds them,
    // and recorded flights fly with them.
    int track;
    if (nBattleMusic == 1) {
        track = BattleTrack();
        if (CheckEnemyPresence(kEnemiesNearPlayer) == 0) nBattleMusic = 0;
    } else {
        track = GetCruiseTrack();
        if (CheckEnemyPresence(kEnemiesAttacking) != 0) nBattleMusic = 1;
    }
    RequestMusic(track, QUEUE_BREAK, 0);
}

void PlayKillSting(int quiet, int slot) {
    if (!nFlightMusicControl || bSimulatorMode) return;
    const int side = slot >= 0 && slot < int(std::size(aeShipSide)) ? int(aeShipSide[slot]) : -1;
    int track;
    if (side == SIDE_ENEMY) {
        if (CheckEnemyPresence(kEnemiesNearPlayer) == 0) {
            RequestMusic(TRACK_ALL_CLEAR, QUEUE_BREAK, 0);
            return;
        }
        if (quiet) return;
        // The draw comes from the simulation's generator, in its place in the kill: every
        // replay and co-op peer draws it too, whatever plays their music.
        const int pilot =
            slot < int(std::size(acShipPilot)) ? acShipPilot[slot] & 0xFF : kNoNamedPilot;
        track = pilot == kNoNamedPilot && RandomBetween(0, 3) != 0 ? TRACK_ACE_KILLED : TRACK_KILL;
    } else if (slot == nWingmanSlot) {
        track = TRACK_WINGMAN_LOST;
    } else if (side != SIDE_FRIENDLY) {
        return;
    } else {
        track = TRACK_FRIENDLY_LOST;
        const int goal = aeShipGoal[0];
        const int mission_ship =
            slot < int(std::size(asShipMissionShip)) ? asShipMissionShip[slot] : -1;
        if ((goal == GOAL_ESCORT || goal == GOAL_GUARD) && mission_ship == asShipGoalShip[0])
            track = TRACK_ESCORT_LOST;
    }
    RequestMusic(track, QUEUE_INTERRUPT, 0);
}

// The asteroids that just left the view close by, and the first ship passing the camera.
void PlacedFlightSounds() {
    const int frame = nSpaceFrame;
    uint16_t candidate = nFlyBySlot;
    for (int i = 0; i < OBJECT_SLOTS; ++i) {
        if (candidate == i) {
            candidate = kNoFlyBy;
            nFlyBySlot = kNoFlyBy;
        }
        const int object_class = aeObjectClass[i];
        if (object_class == CLASS_ASTEROID) {
            if (anObjectDistance[i] == 0 && anObjectLastDistance[i] <= 49 &&
                anSlotSoundPlaying[i] == 0)
                PlaySoundEffect(kAsteroidPassSound, i, 0);
        } else if ((object_class == CLASS_FIGHTER || object_class == CLASS_CAPITAL) &&
                   asObjectScreenX[i] != kOffScreen && anObjectDistance[i] <= 1369 &&
                   candidate == kNoFlyBy && FlyByDot(i) <= 220) {
            nFlyBySlot = candidate = uint16_t(i);
            if (nNextFlyByFrame < frame) {
                nNextFlyByFrame = frame + 6;
                PlaySoundEffect(kFlyBySound, i, 0);
            }
        }
    }
}

void UpdateFlightAudio() {
    ChooseFlightMusic();
    if (bSoundEffectsOn == 1) PlacedFlightSounds();
}

int32_t FlightSoundPlacement(int slot, int32_t* right_dot) {
    *right_dot = 0;
    if (!IsObjectSlot(slot)) return 0;
    FixedVector d;
    VecDelta(aShipPosition[CAMERA_SLOT], aShipPosition[slot], d);
    const int32_t distance = VecLength(d);
    VecNormalize(d);
    *right_dot = VecDot(d, aShipRightVector[CAMERA_SLOT]);
    return distance;
}

void ResetFlightAudioState() {
    nFlightMusicControl = 0;
    nBattleMusic = 0;
    nFlightMusicFirstChoice = 0;
    nFlyBySlot = kNoFlyBy;
    nNextFlyByFrame = 0;
}
