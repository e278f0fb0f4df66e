// The flight loop: FlySpace runs one simulation step per pass (input, simulation, drawing,
// cockpit, the recorder's end of step, present) until nArcadeState is nonzero. Also the parts
// of the step that belong to no narrower module: the per-object loops (life counters, motion,
// frame sequences, smoke, the AI dispatch), the frame-skip and drawing sequence, the space
// buffer, the simulator's score line and wave timer, the player's damage grade, and ships
// arriving and leaving by jump.
//
// nArcadeState and nSpaceFrame live in flight/objects.h. Game thread only.
#pragma once

#include <cstdint>

// Flight results (nArcadeState).
enum : int32_t {
    ARCADE_FLYING = 0,
    ARCADE_LANDED = 1, // or the simulator's mission is complete
    ARCADE_EJECTED = 2,
    ARCADE_CARRIER_LOST = 3,
    ARCADE_DEAD = 4, // or the simulator's time ran out
    ARCADE_LEFT = 5, // left by input
};

// Counters. Both are read with masks, so they are unsigned and wrap cleanly.
extern uint16_t nDrawnFrames;       // +1 per drawn frame
extern int16_t sFramesPerDraw;      // 1..5: one step in this many is drawn
extern int16_t sFrameSkipCountdown; // steps left until the next drawn one
extern int16_t nCarrierSlot;        // the carrier's slot once the player has landed, -1 none

// 0 the cockpit art is drawn; 1 the space view fills the screen with the cockpit parts over
// it; -2 while the autopilot runs from that view.
extern int32_t nCockpitArtOff;

// The player's missile in flight, -1 none.
extern int16_t nPlayerMissileSlot;

// The simulator's score.
extern int32_t nArcadeScore;
extern int16_t sArcadeTime;
extern int32_t nWaveBonus;
extern int16_t sArcadeLevel;  // 0-based mission
extern int16_t sArcadeWave;   // 0-based wave
extern int16_t sWaveEndTimer; // drawn frames left of the pause after a wave

// Colours that flash, in 6-bit VGA components.
struct FlashColour {
    int16_t red, green, blue;
};
constexpr int HIT_LAMPS = 6;
constexpr int HIT_LAMP_FIRST_ENTRY = 185; // palette entries 185..190
extern FlashColour aHitLampColour[HIT_LAMPS];
extern FlashColour asSpaceFlashColour;

// ---- The flight ----
// Flies until nArcadeState is nonzero and returns it; startNav -1 is the nav point of the
// player's mission ship. The mission must have been started.
int32_t FlySpace(int16_t startNav);
// One step of the flight loop: keys, the simulation, `draw_frame` (1 when it drew) and the
// cockpit, then the recorder's end of step. Returns what `draw_frame` did; the caller presents.
int32_t RunFlightStep(int32_t (*draw_frame)());
// Why a flight that ended in `state` (an ArcadeState) ended, as the log says it.
const char* FlightEndReason(int32_t state);
// One simulation step. `site` names the function that asked for it: the steps run before a
// flight are counted per asking function, once each.
void SimulateSpaceStep(const char* site = __builtin_FUNCTION());
// The step for scenes: no input and no present; 1 when it drew.
int32_t RunSpaceFrame();
// Each drawn frame is what it moves on of the flight, then its drawing, which changes nothing
// the flight reads: a replay without drawing calls the first alone, and co-op can wrap the
// drawing alone in its view swap.
//
// The hit flash's fade and the frame-skip countdown; on a drawn step the projection, the star
// dust, the engine flares and the depth order the space view is drawn from. 1 when drawn.
int32_t AdvanceSpaceViewState();
// The space view from that state: the objects and, in the front view, the target markers.
void DrawSpaceView();
// AdvanceSpaceViewState, then DrawSpaceView on a drawn step; 1 when drawn.
int32_t RenderSpaceView();
// A flight frame's share of the flight: AdvanceSpaceViewState, then on a drawn step the cockpit
// message's timer (co-op ticks it in its step), the simulator's clock and score and the pause
// after its wave. 1 when drawn.
int32_t AdvanceDrawnFrameState();
// A drawn flight frame's drawing: the space view, the cockpit layers, the copy to the screen.
void DrawFlightFrameLayers();
// AdvanceDrawnFrameState, then DrawFlightFrameLayers on a drawn step; 1 when drawn.
int32_t DrawFlightFrame();
void CopySpaceToScreen();
void ClearSpaceBuffer();
// Gives frameViewport its own buffer while the view wants one: 1 when a buffer was made.
int AllocSpaceBuffer();
void FreeSpaceBuffer();
[[noreturn]] void FatalOutOfMemory(const char* what);

// The pieces of the step, callable on their own.
void RunPeriodicFlightChecks();
void UpdateObjectLifecycles();
void SimulateObjects();
void StepObjectEffects(int slot);
void StepAnimation(int slot);
void RunObjectAi(int slot);
void MoveObject(int slot);
void FadeSpaceFlash();

// ---- The player's ship ----
int16_t RatePlayerDamage(); // 0..3
void ClearPlayerTarget();
int IsDemoChaseOn(); // SR1_PRISM_DEMO_CHASE begins with '1'; read once
void ChaseTargetForPlayer();
void FlashSpaceOnHit();

// ---- Nav points ----
void UpdateCurrentMissionNavPoint();
int16_t FindMissionNavPointAt(int slot);
int16_t DistanceToMissionNavPoint(int slot, int nav);
// The first in-flight nav point of the kind (and, unless missionNav is -1, of that mission nav
// point); -1 none.
int16_t FindNavPointByKind(int32_t kind, int16_t missionNav);

// ---- Jumps ----
void JumpShipIn(int slot);
void ShowJumpInFlash(int slot);
void ShowJumpOutFlash(int slot);

// ---- Simulator ----
void ResetWaveTime();
void ComputeWaveBonus();
// The score line as the drawn frame began.
void DrawArcadeScore();
// A fighting frame's point and second: the time running out loses the flight.
void CountArcadeTime();
void ShowHotSpotPointer();
void ResetPointerFrame();

// Every global of this module back to its start value (for tests that run one after another).
void ResetFlightLoopState();
