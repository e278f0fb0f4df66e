// The scene actors of the hangar and landing cinematics (the deck crew's figures with their
// frame scripts), the built-in crew table of the hangar arrival and the fighter type the
// cinematics draw.
#pragma once

#include <cstdint>

struct Viewport;

constexpr int SCENE_ACTORS = 5;
constexpr uint8_t SCENE_ACTOR_NO_SCRIPT = 255;

// Frame-script entries: the top two bits of the low byte say what the entry is.
constexpr int16_t SCENE_SCRIPT_JUMP = 0x80; // + the index to go on at
constexpr int16_t SCENE_SCRIPT_HOLD = 0x40; // stays on the frame before it
constexpr int16_t SCENE_SCRIPT_KIND_MASK = 0xC0;
constexpr int16_t SCENE_SCRIPT_VALUE_MASK = 0x3F;

struct SceneActor {
    int16_t x, y, dx, dy;
    int8_t base_frame;
    uint8_t script_index; // SCENE_ACTOR_NO_SCRIPT: the base frame alone is drawn
    uint8_t flag;         // cleared when the script reaches a hold
    const int16_t* script;
    const uint8_t* art;
    int16_t angle; // degrees
    int16_t scale; // 256 = 1:1
    int8_t flip;   // 0, or 16 mirrored in x
};
extern SceneActor aSceneActor[SCENE_ACTORS];

// Added to every actor's position when it is drawn.
struct SceneOffset {
    int16_t x, y;
};
extern SceneOffset sceneOffset;
// Where the actors draw: sceneViewport in the hangar, frameViewport in the landing approach.
extern Viewport* pSceneActorViewport;

// Stores the actor's motion, art and transform and restarts its frame script.
void SetSceneActor(int x, int y, int dx, int dy, const uint8_t* art, int scale, int angle, int flip,
                   int actor);
// The script entry the actor shows next, advancing its script (the base frame is not added);
// 0 for an actor without a script.
int NextSceneActorFrame(SceneActor* actor);
// Moves the actor by its motion and draws its next frame.
void DrawSceneActor(int actor);

// The deck crew of the hangar arrival: for each fighter type, 32 spots around the fighter.
constexpr int FIGHTER_TYPES = 4;
constexpr int CREW_SPOTS = 32;
constexpr int CREW_PER_DAMAGE = 8;
struct CrewSpot {
    int8_t frame;
    int16_t dx, dy;
};
extern const CrewSpot kCrewSpots[FIGHTER_TYPES][CREW_SPOTS];
// The damage level a hangar scene shows: 0..3.
int ClampDamageLevel(int damage);
// Takes 8 spots per damage level (clamped to 0..3), each drawn at random again until it differs
// from every spot taken before it; returns how many were taken.
int ChooseCrewSpots(int damage, int8_t spots[CREW_SPOTS]);

// A fighter type 0..3 (Vuzeda, Viveda, Zazezuri, Voraze) from a value that may come from a
// save or from data: anything else is taken as the nearest.
int ClampFighterType(int type);
// The player's fighter in the scenes: the type of the player's mission ship, or ePlayerShipType
// when the mission names no ship of its own.
int SceneFighterType();

// Every global of this module back to its start value (for tests).
void ResetSceneActorsState();
