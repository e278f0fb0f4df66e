// The scene actors, their frame scripts and the deck crew's spots.
#include "campaign/scene_actors.h"

#include "engine/shape.h"
#include "engine/viewport.h"
#include "flight/campaign_record.h"
#include "flight/mission.h"
#include "flight/random.h"

#include <algorithm>
#include <iterator>

namespace {

// Keeps five actors whose motion, art and frame scripts live in aSceneActor, and chooses the crew
// spots and the fighter type for the scenes. SetSceneActor gives an actor its motion and art; from
// then on each DrawSceneActor call advances the script through NextSceneActorFrame, moves the
// actor and draws it in the shared viewport at the shared offset. Scripts and base frames come
// from the start table alone, since SetSceneActor leaves them as they are. The crew and fighter
// functions clamp their input to the range of the tables first.
constexpr int16_t J = SCENE_SCRIPT_JUMP;
// Actor 0 walks through six frames; actors 1 and 2 wave.
constexpr int16_t kWalkScript[] = {0, 1, 2, 3, 4, 5, J | 0};
// An entry is shown for one draw, so repeating it makes the frame last: frame 2 stays for five
// draws.
constexpr int16_t kWaveScript[] = {0, 0, 1, 2, 2, 2, 2, 2, 1, 1, J | 0};

// Entries a script may pass through in one draw before it must show a frame: a script of
// jumps and holds alone shows its first entry instead of spinning.
constexpr int kMostEntriesPerDraw = 16;

// Mission ships from this index on are the scenes' own, never the player's fighter.
constexpr int kFirstSceneShip = 32;

// Bits 6 and 7 decide, so a frame number in a script must lie in 0..63; 64 would read as a hold.
int Kind(int16_t entry) {
    return entry & SCENE_SCRIPT_KIND_MASK;
}

} // namespace

// Actors 0..2 hold their built-in scripts; 3 and 4 draw their base frames.
constexpr SceneActor kActorStart[SCENE_ACTORS] = {
    {0, 0, 0, 0, 2, 0, 0, kWalkScript, nullptr, 0, SHAPE_SCALE_ONE, 0},
    {0, 0, 0, 0, 10, 0, 0, kWaveScript, nullptr, 0, SHAPE_SCALE_ONE, 0},
    {0, 0, 0, 0, 13, 0, 0, kWaveScript, nullptr, 0, SHAPE_SCALE_ONE, 0},
    {0, 0, 0, 0, 0, SCENE_ACTOR_NO_SCRIPT, 0, nullptr, nullptr, 0, SHAPE_SCALE_ONE, 0},
    {0, 0, 0, 0, 1, SCENE_ACTOR_NO_SCRIPT, 0, nullptr, nullptr, 0, SHAPE_SCALE_ONE, 0},
};

SceneActor aSceneActor[SCENE_ACTORS] = {kActorStart[0], kActorStart[1], kActorStart[2],
                                        kActorStart[3], kActorStart[4]};
SceneOffset sceneOffset = {0, 0};
Viewport* pSceneActorViewport = &sceneViewport;

// clang-format off
const CrewSpot kCrewSpots[FIGHTER_TYPES][CREW_SPOTS] = {
    {{2, 23, 5}, {3, -112, 16}, {6, -94, -23}, {6, -26, 5}, {1, -38, -4}, {7, -29, -10}, {4, -135, 47}, {0, -32, 34},
     {4, 48, 43}, {6, 35, 10}, {0, 14, 54}, {6, -3, 25}, {2, 5, 14}, {2, -113, 26}, {7, -101, 39}, {6, -137, -16},
     {1, -31, -1}, {3, -18, 63}, {6, -124, 16}, {0, -139, 42}, {0, 45, 26}, {2, -75, 65}, {5, -115, -28}, {5, -109, -11},
     {6, -37, -8}, {7, 45, 30}, {7, -51, 38}, {3, -14, 43}, {0, -134, 20}, {2, 24, -7}, {3, -76, 26}, {2, -58, -5}},
    {{3, -88, 20}, {6, -57, 29}, {7, -139, 63}, {6, -82, -29}, {1, -104, 65}, {2, -149, 8}, {3, -1, 32}, {7, -133, 2},
     {2, -99, 29}, {7, -32, -15}, {0, -92, 45}, {1, -121, -7}, {4, 44, -13}, {7, -2, -4}, {6, -49, -19}, {1, -44, 0},
     {2, 23, 43}, {7, -100, -3}, {7, -100, 56}, {5, 29, -9}, {1, -3, 63}, {4, 9, 7}, {2, 37, 65}, {2, 34, 27},
     {2, -96, 3}, {7, 17, 22}, {0, -59, 30}, {4, -148, 15}, {4, -26, 63}, {3, -11, 51}, {4, -11, 34}, {3, 29, 10}},
    {{2, -107, 64}, {6, -17, 30}, {2, 31, 20}, {7, -66, 7}, {4, 22, 33}, {2, -123, 62}, {0, -50, -17}, {1, -67, -27},
     {0, -148, 10}, {2, -117, 12}, {6, 59, 61}, {4, 29, 33}, {6, -99, 58}, {4, 35, -10}, {2, -50, 28}, {2, -67, -29},
     {3, -43, -29}, {5, 45, 60}, {2, -138, 54}, {3, 57, -21}, {4, 34, 10}, {6, -15, -25}, {6, -44, 6}, {6, 40, 26},
     {1, -81, 31}, {1, -125, 31}, {0, -108, -8}, {5, -91, -12}, {3, -65, 15}, {6, -109, -28}, {4, -104, -28}, {0, -148, 59}},
    {{4, 27, -15}, {5, -142, 45}, {4, -32, 7}, {0, -33, 36}, {0, -99, -19}, {4, -145, 35}, {1, -89, 50}, {0, -81, -3},
     {4, -93, -30}, {4, -32, -6}, {1, 47, 61}, {1, -129, -21}, {7, -97, 55}, {5, -87, -27}, {6, 31, 14}, {0, 9, 36},
     {0, -85, 29}, {1, -79, 54}, {2, 46, 3}, {3, -12, -2}, {5, 41, 52}, {3, -66, 9}, {6, -139, 53}, {4, -94, -8},
     {4, -91, 52}, {3, -139, 36}, {0, -86, 35}, {2, -2, 35}, {5, -133, 34}, {2, -148, -27}, {7, 34, 17}, {4, 53, 17}},
};
// clang-format on

void SetSceneActor(int x, int y, int dx, int dy, const uint8_t* art, int scale, int angle, int flip,
                   int actor) {
    if (actor < 0 || actor >= SCENE_ACTORS) return;
    SceneActor& a = aSceneActor[actor];
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.dx = int16_t(dx);
    a.dy = int16_t(dy);
    a.art = art;
    a.scale = int16_t(scale);
    a.angle = int16_t(angle);
    a.flip = int8_t(flip);
    // Index 0 counts as already shown, so the next draw reads entry 1. An actor without a script
    // keeps its mark and goes on drawing the base frame alone.
    if (a.script_index != SCENE_ACTOR_NO_SCRIPT) a.script_index = 0;
}

// Jumps and holds only move the place to read; the index is stored when a frame is found. From
// index 0 the walk script gives 1, 2, 3, 4, 5, and then its jump gives 0.
int NextSceneActorFrame(SceneActor* actor) {
    if (!actor->script || actor->script_index == SCENE_ACTOR_NO_SCRIPT) return 0;
    int i = actor->script_index;
    int at = i + 1;
    for (int passed = 0; passed < kMostEntriesPerDraw; ++passed) {
        const int16_t entry = actor->script[at];
        switch (Kind(entry)) {
        case 0: // a frame
            actor->script_index = uint8_t(at);
            return entry;
        case SCENE_SCRIPT_JUMP: {
            i = entry & SCENE_SCRIPT_VALUE_MASK;
            const int16_t target = actor->script[i];
            if (Kind(target) == 0) {
                // The index is stored one past the target, so the next draw reads two past it: in
                // the walk script the jump shows entry 0 and the draw after it shows entry 2.
                actor->script_index = uint8_t(i + 1);
                return target;
            }
            at = i;
            break;
        }
        default: // a hold; 11 holds too, where reading it again would never end
            actor->flag = 0;
            if (at == 0) return actor->script[0] & SCENE_SCRIPT_VALUE_MASK;
            // Back to the entry before the hold. When that is a frame its index is stored again,
            // so the next draw meets the same hold: {3, hold} gives 3 on every draw.
            at -= 1;
            break;
        }
    }
    return actor->script[0] & SCENE_SCRIPT_VALUE_MASK;
}

void DrawSceneActor(int actor) {
    if (actor < 0 || actor >= SCENE_ACTORS) return;
    SceneActor& a = aSceneActor[actor];
    const int shown = NextSceneActorFrame(&a);
    // The move comes before drawing, so an actor set at x 100 with dx -4 first appears at 96. It
    // also happens without art or viewport, so a hidden actor keeps its pace.
    a.x = int16_t(a.x + a.dx);
    a.y = int16_t(a.y + a.dy);
    if (!a.art || !pSceneActorViewport) return;
    DrawShapeScaled(pSceneActorViewport, a.x + sceneOffset.x, a.y + sceneOffset.y,
                    reinterpret_cast<const Shape*>(a.art), shown + a.base_frame, a.angle, a.scale,
                    a.flip);
}

int ClampDamageLevel(int damage) {
    return std::clamp(damage, 0, 3);
}

int ChooseCrewSpots(int damage, int8_t spots[CREW_SPOTS]) {
    const int count = CREW_PER_DAMAGE * ClampDamageLevel(damage);
    // At most 24 of the 32 spots are taken, so the redraw has free ones left to hit. At damage 0
    // nothing is written; otherwise only the first count entries are.
    for (int n = 0; n < count; ++n) {
        bool taken = true;
        while (taken) {
            spots[n] = int8_t(RandomBetween(0, CREW_SPOTS - 1));
            taken = std::find(spots, spots + n, spots[n]) != spots + n;
        }
    }
    return count;
}

int ClampFighterType(int type) {
    return std::clamp(type, 0, FIGHTER_TYPES - 1);
}

int SceneFighterType() {
    const int ship = asMissionHeader[HEADER_PLAYER_SHIP];
    // The index comes from mission data, so it is held to the array's bounds as well as below the
    // scenes' own ships before it is used.
    if (ship >= 0 && ship < kFirstSceneShip && ship < MISSION_SHIPS)
        return ClampFighterType(aMissionShip[ship].type);
    return ClampFighterType(ePlayerShipType);
}

void ResetSceneActorsState() {
    std::copy(std::begin(kActorStart), std::end(kActorStart), aSceneActor);
    sceneOffset = {0, 0};
    pSceneActorViewport = &sceneViewport;
}
