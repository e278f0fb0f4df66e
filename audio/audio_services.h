// The audio services the platform, flight and campaign code call: the DOS music and effects,
// the Windows 95 sound library and its Streamer, the game's music requests, sound effects,
// volumes, the remastered songs and the voice recordings of the dialogue.
#pragma once

#include <cstdint>

struct SDL_Window;

// Registers the audio's share of the event pump, the presents, the timer waits and the teardown
// with the platform; the game's start-up calls it once.
void audio_register_hooks();

// DOS music and FM sound effects.
int StartDosAudio(int full); // 1 = full DOS mode, 0 = the intro music only; 1 when it runs
void StopDosAudio();
void StopDosSoundEffects();
// An FM effect (1..36; volume and pan 0..127) on the effect driver; nonzero when started.
int StartDosSoundEffect(int effect, int volume, int pan, int owner, int loop);
void UpdateDosMusic();     // at the start of every event pump
int GetDosMusicPosition(); // -1 without DOS audio or a track

// The Windows 95 sound library and its Streamer.
void StartSoundSystem(SDL_Window* window);
void StopSoundSystem();
void UpdateSoundSystem(); // once per DIBslamReal
void StartStreamMusic(SDL_Window* window);
void Streamer_destroy();
extern int bStreamerStarted; // set by StartStreamMusic; the teardown tests it
void PollStreamMusic();      // once per DIBslamReal

// Music requests. Queue kinds:
constexpr int QUEUE_START = 0;     // the track's packet at the next branch point
constexpr int QUEUE_BREAK = 1;     // jump to the track's packet at once
constexpr int QUEUE_SWITCH = 2;    // as QUEUE_START
constexpr int QUEUE_INTERRUPT = 3; // as QUEUE_BREAK
constexpr int QUEUE_STOP = 4;      // stop all music

// Stream kinds.
constexpr int STREAM_NONE = -1;
constexpr int STREAM_PREFLIGHT = 0;  // "preflite.str"
constexpr int STREAM_POSTFLIGHT = 1; // "posflite.str"
constexpr int STREAM_MISSION = 2;    // "mission.str"
extern int32_t nStreamMusicKind;     // which stream file is open, STREAM_NONE none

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

extern int16_t nSoundMode;  // 4 at start; 0 and 3 play no music
extern int32_t nMusicTrack; // the requested track 0..40, -1 none; the FM music follows it
extern int16_t sMusicDone;  // 1 when the current music has finished
int RequestMusic(int track, int kind, int flag);
void RequestMusicStop();
void StopMusic(int frames_left);
int IsMusicDone();
void SetMusBreakpt(const void* a, const void* b);
int LoadSceneMusic(int track);
int FreeSceneMusic(int track);
int CueResidentMusic(int track);
void MusicIdleStub(); // each frame of the landing approach; the old music idle, now nothing
// The remastered songs (audio/songs.h): a song found for a track plays on its own device in
// place of the game's music, which it mutes through the Streamer's volume.
void song_set_death_mode(int on); // for the next request only: track 32 is the death song
void song_request(int track);     // told every track request first; it may mute the game's music
void song_stop();
int song_mutes_game_music(); // nonzero while a song plays in place of the game's music
// Where an object slot lies from the camera, for the placed effects: its distance (8.8), and
// the dot of the unit direction with the camera's right axis through right_dot (-256..256,
// positive on the right). The flight registers it at start-up; unset, placed effects do not
// play.
using SoundPlacement = int32_t (*)(int slot, int32_t* right_dot);
void audio_set_sound_placement(SoundPlacement placement);
SoundPlacement audio_sound_placement();
// While the Nebulon demo runs (nbl_demo_running) its own effects play in place of the game's:
// the demo registers them. nbl_play_sound_at_ship answers 1 when one started (unset: 0).
void audio_set_demo_effects(int (*play_at_ship)(int effect, int slot));
int nbl_play_sound_at_ship(int effect, int slot);

// Sound effects: effects 1..36; slot 0..63 placed at an object, -1 unplaced.
int PlaySoundEffect(int effect, int slot, int flags);
void PlayVduWave();
void StopSoundEffect(int handle, int slot); // stops every playing effect
int soundFX(int sample, int zero, int volume, int pan, int slot, int one);
void ResetSoundEffects();
void FlushSoundEffects();
void SoundEffectsOn();
void SoundEffectsOff();
extern int32_t bSoundEffectsOn;
// 1 while the last effect started without a slot was the afterburner (12); every flush clears it.
extern int32_t nAfterburnerSound;
// 1 while an effect placed at the slot plays; index -1 is the unplaced sounds.
extern int32_t* const anSlotSoundPlaying;

// Volumes: settings 0..20; the sound system takes anVolumeLevel[volume / 2].
extern int32_t nSFXVolume;
extern int32_t nMusicVolume;
extern const int32_t anVolumeLevel[11];
void LoadVolumeSettings();
void SaveVolumeSettings();
void SetSfxVolume(int gain);
void SetMusicVolume(uint16_t gain);

// Voice recordings of the dialogue and the radio.
void voice_set_scene(const char* name);
int voice_scene_active();
void voice_end_scene();
void voice_stop();
int voice_play_line(int record, const char* line, int may_be_video); // 1 when a WAV started
int voice_play_video_line(int record, const char* line);
int voice_line_has_video(int record, const char* line);
int voice_play_room_line(const char* room, const char* line, int duration_ms);
void voice_play_radio(const char* text);
int voice_is_queued();
int voice_is_playing();
int voice_is_done();
// The recording a film cue names (a file in the HD asset folders); 1 when it started.
int voice_play_film(const char* name);
void voice_stop_film();

// What the recordings read of the game: the campaign position for the line names, the player's
// rank (-1 without a pilot) for the rank variants, the text variables' expansion and the
// scene's colours for the voiced scenes' subtitles. The campaign registers them; unset, the
// position is 0, 0, 0, there is no pilot, the text stands as it is and both colours are 0.
struct VoiceGameHooks {
    void (*position)(int* module, int* series, int* mission) = nullptr;
    int (*player_rank)() = nullptr;
    const char* (*expand_text)(const char* line) = nullptr;
    int (*subtitle_colour)() = nullptr;
    int (*key_colour)() = nullptr;
};
void voice_set_game_hooks(const VoiceGameHooks& hooks);
