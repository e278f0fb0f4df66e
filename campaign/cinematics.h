// The launch, landing and ejection cinematics around a flight, and the cinema buffer the scenes
// draw into: a 320 x 128 picture shown on screen rows 24..151.
#pragma once

#include <cstdint>

struct Shape;

// The pilots running to their fighters before a sortie.
void PlayScrambleScene();
// The fighter rolling out of the hangar.
void PlayHangarDeparture();
// The launch from the carrier before a flight.
void PlayLaunchScene();
// The approach to the carrier in slot carrier_slot after a flight that ended landed.
void PlayLandingApproach(int carrier_slot);
// The fighter rolled back into the hangar, showing damage 0..3.
void PlayHangarArrival(int damage);
// The ejection after a flight that ended ejected; the stranded ending when the carrier is lost.
void PlayEjectionScene();
void PlayStrandedScene();

// The cinema buffer and the scenes' text window with its font.
void OpenCinemaBuffer();
void CloseCinemaBuffer();
void PresentCinemaBuffer();
void SetCinemaTextWindow();
// The text window's area below the picture cleared to the background colour.
void ClearCinemaTextWindow();
void FreeSceneFont();
// A movie's caption cue: the text window's rows cleared to the colour the movie shows through,
// then the text (when any) printed word-wrapped at row 160; the current window is kept.
void ShowMovieCaption(const char* text);
// A movie's title cue: the text (when any) in the big font centred on a cleared frame, drawn on
// the scene buffer and copied to the screen when the buffer exists.
void ShowMovieTitle(const char* text);
// 1 while the cinema buffer is open.
int CinemaBufferIsOpen();
// Every global of the cinema buffer back to its start value (for tests).
void ResetCinemaBufferState();
// The launch-deck line of the funeral (scene shot 17).
void ShowLaunchDeckLine(const char* line, int ticks);

// One edge (0 left, 1 top, 2 right, 3 bottom) of the rectangle the frame covers drawn unscaled
// at (x, y); 0 when the shape has no such frame.
int16_t GetShapeFrameEdge(int x, int y, const Shape* shape, int frame, int edge);

// Art of the cinematics (data file 1).
constexpr int CINEMA_ART_FILE = 1;
enum : int {
    CINEMA_ART_SCRAMBLE = 0,  // 0..2 the scrolling background, the pilots from 3 on
    CINEMA_ART_HANGAR = 1,    // 0 and 1 the left and right halves
    CINEMA_ART_DEPARTURE = 2, // the departure sprite
    CINEMA_ART_COUNTER = 3,   // the counter sprite
    CINEMA_ART_DECK_ACTORS = 4,
    CINEMA_ART_DAMAGE = 5,
    CINEMA_ART_ARRIVAL = 6,
    CINEMA_ART_LAUNCH_BAY = 7, // 0..2 the tube's bay section
    CINEMA_ART_LANDING = 8,    // the carrier's deck: 0, 1, 2 and 8
    CINEMA_ART_CREW = 9,
    CINEMA_ART_ENTRIES = 10,
};
// The fighter's hangar art: entry 8 of the cockpit file (frame 0 the body, 1 and 2 parts).
constexpr int COCKPIT_ENTRY_HANGAR_FIGHTER = 8;
// The ejection's seat (frames 0..5) and pod in data file 2; the view templates in file 8.
constexpr int EJECTION_ART_FILE = 2;
constexpr int EJECTION_ART_SEAT = 1;
constexpr int EJECTION_ART_POD = 2;
constexpr int VIEW_TEMPLATE_FILE = 8;
constexpr int VIEW_TEMPLATE_ENTRY = 8;
constexpr int POD_CLASS_ROW = 56;

// The hangar's state while a hangar scene plays.
constexpr int16_t HANGAR_DAMAGE_HIDDEN = -1000;
struct HangarScene {
    int16_t fighter_x, fighter_y;
    int16_t part_x, part_y;
    int16_t part_scale;   // the Vuzeda's part 1
    int16_t sprite_frame; // the departure's or the arrival's
    int16_t counter_frame;
    int16_t crew_count;
    int8_t crew_spot[32];
    int16_t damage_x, damage_y; // x HANGAR_DAMAGE_HIDDEN: not shown
    int16_t arrival;            // 1 arrival, 0 departure
    int16_t fighter_type;       // 0..3
};
extern HangarScene hangarScene;
// The scramble's movie played, so the departure is skipped.
extern int32_t bSceneMovieShown;

// The funeral's launch deck as the funeral moves it; DrawFuneralFrame draws it with the
// funeral art into the cinema buffer.
constexpr int FUNERAL_SMOKE_PUFFS = 6;
struct FuneralScene {
    int16_t x, y; // the procession
    int16_t counter;
    int16_t casket; // its distance; 112 at the start
    int16_t smoke_counter;
    int16_t guard_pose, rifle_pose;
    int16_t offset_x, offset_y;                                         // the procession offset
    int16_t smoke_x[FUNERAL_SMOKE_PUFFS], smoke_y[FUNERAL_SMOKE_PUFFS]; // x 0: no puff
    int16_t name_plate;
};
extern FuneralScene funeralScene;
// The funeral scene's start values.
void ResetFuneralScene();
// One drawn frame of the funeral's launch deck, presented.
void DrawFuneralFrame();

// One frame of the hangar into the cinema buffer, presented.
void DrawHangarFrame();
// One bay section of the launch tube at the distance.
void DrawLaunchBaySection(int distance);

// Every global of the cinematics back to its start value (for tests).
void ResetCinematicsState();
