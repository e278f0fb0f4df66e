// The game's music front end: track requests by number and queue kind, the three stream files
// the Streamer plays for them, and the old DOS music calls that only trace. The queue kinds, the
// stream kinds and the tracks the flight chooses are in the contract (audio/audio_services.h).
// Game thread only; the Streamer takes its own locks.
#pragma once

#include "audio/audio_services.h"

#include <cstdint>

struct SDL_Window;

constexpr int MUSIC_TRACKS = 41; // 0..40

// The branch character a track's queue kinds send (-1: none, the stream only resumes).
int MusicTrackPacket(int track);
// The tracks that set the mission stream's intensity rather than trigger it: 0..5 and 12..18.
bool MusicTrackIsIntensity(int track);

extern int32_t nMusicOn;            // 1: the old "SetMusicOn" state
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
