// Stand-in for the game's music and effect front end until it is built: no sound device, no
// music, no effects. Answers are those of a machine with nothing to play, chosen so that no
// caller waits on sound.
#include "audio/audio_services.h"
#include "platform/standin_log.h"
#include "platform/win32.h"

int32_t nMusicTrack = -1;
int16_t sMusicDone = 1;
int bStreamerStarted = 0;
int32_t nFlightMusicControl = 0;
int32_t nBattleMusic = 0;
int32_t nFlightMusicFirstChoice = 0;
int32_t bSoundEffectsOn = 1;
int32_t nAfterburnerSound = 0;
static int32_t s_slot_sound_playing[1 + 64];
int32_t* const anSlotSoundPlaying = s_slot_sound_playing + 1;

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
