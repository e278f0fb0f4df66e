// The game's music front end: track requests by number and queue kind, the three stream files
// the Streamer plays for them, the track numbers the flight chooses its music by, and the old
// DOS music calls that only trace. Game thread only; the Streamer takes
// its own locks.
#pragma once

#include <cstdint>

struct SDL_Window;

constexpr int MUSIC_TRACKS = 41; // 0..40

// Queue kinds.
constexpr int QUEUE_START = 0;     // the track's packet at the next branch point
constexpr int QUEUE_BREAK = 1;     // jump to the track's packet at once
constexpr int QUEUE_SWITCH = 2;    // as QUEUE_START
constexpr int QUEUE_INTERRUPT = 3; // as QUEUE_BREAK
constexpr int QUEUE_STOP = 4;      // stop all music

// Stream kinds (nStreamMusicKind).
constexpr int STREAM_NONE = -1;
constexpr int STREAM_PREFLIGHT = 0;  // "preflite.str"
constexpr int STREAM_POSTFLIGHT = 1; // "posflite.str"
constexpr int STREAM_MISSION = 2;    // "mission.str"

// Tracks the flight music chooses.
constexpr int TRACK_BATTLE = 0;
constexpr int TRACK_TAILED = 1;
constexpr int TRACK_TAILING = 2;
constexpr int TRACK_MISSILE_LOCK = 3;
constexpr int TRACK_BADLY_DAMAGED = 4;
constexpr int TRACK_DAMAGED = 5;
constexpr int TRACK_ACE_KILLED = 6;
constexpr int TRACK_FRIENDLY_LOST = 7;
constexpr int TRACK_WINGMAN_LOST = 8;
constexpr int TRACK_KILL = 9;
constexpr int TRACK_ALL_CLEAR = 10;
constexpr int TRACK_ESCORT_LOST = 11;
constexpr int TRACK_HOME_GOAL_MISSED = 12;
constexpr int TRACK_HOME_GOAL_MET = 13;
constexpr int TRACK_HOME_GOAL_MET_OTHER = 14;
constexpr int TRACK_PATROL_CRUISE = 15;
constexpr int TRACK_FM_INTRO = 19;
constexpr int TRACK_SIMULATOR = 20;

// The branch character a track's queue kinds send (-1: none, the stream only resumes).
int MusicTrackPacket(int track);
// The tracks that set the mission stream's intensity rather than trigger it: 0..5 and 12..18.
bool MusicTrackIsIntensity(int track);

extern int32_t nMusicOn;            // 1: the old "SetMusicOn" state
extern int32_t nStreamMusicKind;    // which stream file is open, STREAM_NONE none
extern uint8_t nStreamMusicPlaying; // bit 0: the Streamer was told to play

// The queue itself: 1 when the request was carried out; 0 for track -1, QUEUE_STOP and the
// skipped repeats of tracks 25, 38, 39 and 40.
int QueueMusic(int track, int kind);
// The old scene-music calls: their traces only.
void SetMusicOn(int on);
void MusicOff();
void MusicOn();
// Wait for the music's end (or a break point) or a key, then stop it.
void WaitMusicBreakpoint(const void* a, const void* b);
void WaitMusicKey();

// The streamed-music front end; each does nothing without the Windows 95 sound library.
void OpenStreamMusic(const char* name); // a missing streams folder ends the program
void PlayStreamMusic();
void StopStreamMusic();
void TriggerStreamMusic(int packet);
void ForceStreamMusic(int packet);
void SetStreamMusicIntensity(int value);
void ClearStreamMusicTrigger();
int GetStreamMusicTrigger();
int GetMusicVolume();
void CloseStreamMusic();
void DestroyStreamMusic(); // the Streamer's shutdown when StartStreamMusic started it

// The Streamer and the remastered songs as the front end calls them; tests put fakes in their
// place.
struct MusicBackEnds {
    const char* (*streams_path)(); // the streams folder with its '/', null when there is none
    int (*streamer_init)();
    void (*streamer_destroy)();
    int (*streamer_open)(const char* path);
    void (*streamer_close)();
    void (*streamer_play)();
    void (*streamer_stop)();
    void (*streamer_trigger)(int character);
    void (*streamer_jump)(int character);
    void (*streamer_set_intensity)(int value);
    void (*streamer_set_volume)(uint16_t volume);
    int (*streamer_get_trigger)();
    int (*streamer_get_volume)();
    void (*streamer_set_option)(int option, uintptr_t value);
    int (*streamer_is_playing)();
    void (*song_request)(int track);
    void (*song_stop)();
};
// Null puts the real back ends back.
void music_set_back_ends(const MusicBackEnds* calls);

// Every global of the music front end back to its start value (for tests).
void ResetMusicTriggerState();
