// Stand-in for the audio subsystem until it is built: no sound device, no music, no voices.
// Answers are those of a machine with nothing to play, chosen so that no caller waits on sound.
#include "audio/audio_services.h"
#include "platform/standin_log.h"
#include "platform/win32.h"

#include <cstdio>

int32_t nDosMusicTrack = -1;
int bStreamerStarted = 0;
int32_t nFlightMusicControl = 0;
int32_t nBattleMusic = 0;
int32_t nFlightMusicFirstChoice = 0;
int32_t bSoundEffectsOn = 1;
static int32_t s_slot_sound_playing[1 + 64];
int32_t* const anSlotSoundPlaying = s_slot_sound_playing + 1;

static char s_voice_scene[32];

int StartDosAudio(int) {
    standin_note("StartDosAudio");
    std::fputs("audio: the DOS music and sound effects are not part of this build\n", stderr);
    return 0;
}
void StopDosAudio() {
    standin_note("StopDosAudio");
}
void StopDosSoundEffects() {
    standin_note("StopDosSoundEffects");
}
void UpdateDosMusic() {
    standin_note("UpdateDosMusic");
}
int GetDosMusicPosition() {
    standin_note("GetDosMusicPosition");
    return -1;
}

void StartSoundSystem(SDL_Window*) {
    standin_note("StartSoundSystem");
}
void StopSoundSystem() {
    standin_note("StopSoundSystem");
}
void UpdateSoundSystem() {
    standin_note("UpdateSoundSystem");
}
// No Streamer starts, so the started flag stays 0 and the teardown skips Streamer_destroy.
void StartStreamMusic(SDL_Window*) {
    standin_note("StartStreamMusic");
}
void Streamer_destroy() {
    standin_note("Streamer_destroy");
}
void PollStreamMusic() {
    standin_note("PollStreamMusic");
}

int RequestMusic(int, int, int) {
    standin_note("RequestMusic");
    return 1;
}
void RequestMusicStop() {
    standin_note("RequestMusicStop");
}
void StopMusic(int) {
    standin_note("StopMusic");
}
// Nothing plays, so the music is always over: scenes that wait for it end at once.
int IsMusicDone() {
    standin_note("IsMusicDone");
    return 1;
}
// Its log line goes to the debug monitor, which never opens.
void SetMusBreakpt(const void*, const void*) {
    standin_note("SetMusBreakpt");
}
int LoadSceneMusic(int) {
    standin_note("LoadSceneMusic");
    return 0;
}
int FreeSceneMusic(int) {
    standin_note("FreeSceneMusic");
    return 0;
}
int CueResidentMusic(int) {
    standin_note("CueResidentMusic");
    return 0;
}
void song_set_death_mode(int) {
    standin_note("song_set_death_mode");
}
// The cruise track of a mission whose goal code has no entry of its own.
int GetCruiseTrack() {
    standin_note("GetCruiseTrack");
    return 15;
}
void PlayKillSting(int, int) {
    standin_note("PlayKillSting");
}
void UpdateFlightAudio() {
    standin_note("UpdateFlightAudio");
}

int PlaySoundEffect(int, int, int) {
    standin_note("PlaySoundEffect");
    return 0;
}
void PlayVduWave() {
    standin_note("PlayVduWave");
}
void StopSoundEffect(int, int) {
    standin_note("StopSoundEffect");
}
int soundFX(int, int, int, int, int, int) {
    standin_note("soundFX");
    DebugPrint("soundFX\n");
    return 0;
}
void ResetSoundEffects() {
    standin_note("ResetSoundEffects");
}
void FlushSoundEffects() {
    standin_note("FlushSoundEffects");
}
void SoundEffectsOn() {
    standin_note("SoundEffectsOn");
    bSoundEffectsOn = 1;
}
void SoundEffectsOff() {
    standin_note("SoundEffectsOff");
    bSoundEffectsOn = 0;
}

void SetSfxVolume(int) {
    standin_note("SetSfxVolume");
}
void SetMusicVolume(uint16_t) {
    standin_note("SetMusicVolume");
}

// The scene name is kept, so callers that test for an open voice scene see their own.
void voice_set_scene(const char* name) {
    standin_note("voice_set_scene");
    std::snprintf(s_voice_scene, sizeof s_voice_scene, "%s", name ? name : "");
}
int voice_scene_active() {
    standin_note("voice_scene_active");
    return s_voice_scene[0] != 0;
}
void voice_end_scene() {
    standin_note("voice_end_scene");
    s_voice_scene[0] = 0;
}
void voice_stop() {
    standin_note("voice_stop");
}
int voice_play_line(int, const char*, int) {
    standin_note("voice_play_line");
    return 0;
}
int voice_play_video_line(int, const char*) {
    standin_note("voice_play_video_line");
    return 0;
}
int voice_line_has_video(int, const char*) {
    standin_note("voice_line_has_video");
    return 0;
}
int voice_play_room_line(const char*, const char*, int) {
    standin_note("voice_play_room_line");
    return 0;
}
void voice_play_radio(const char*) {
    standin_note("voice_play_radio");
}
int voice_is_queued() {
    standin_note("voice_is_queued");
    return 0;
}
// No line ever starts: never playing, and never a line that has just finished.
int voice_is_playing() {
    standin_note("voice_is_playing");
    return 0;
}
int voice_is_done() {
    standin_note("voice_is_done");
    return 0;
}
