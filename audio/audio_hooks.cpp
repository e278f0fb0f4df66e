#include "audio/audio_services.h"
#include "audio/dos_audio.h"
#include "audio/game_mixer.h"
#include "audio/music_triggers.h"
#include "audio/songs.h"
#include "audio/streamer.h"
#include "render/render_services.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"

namespace {

void StopAudio() {
    songs_shutdown();
    voice_end_scene(); // closes the voice device
    DestroyStreamMusic();
    StopSoundSystem();
    StopDosAudio();
}

void BeforePresent() {
    PollStreamMusic();
    song_poll();
}

} // namespace

void audio_register_hooks() {
    events_set_audio_hook(UpdateDosMusic);
    dib_set_audio_hooks(BeforePresent, UpdateSoundSystem);
    // The Streamer plays the game's music at volume 0 while a song stands in for it.
    StreamerDspCalls dsp = Streamer_get_dsp_calls();
    dsp.song_mutes_game_music = song_mutes_game_music;
    Streamer_set_dsp_calls(&dsp);
    event_queue_set_voice_hooks(voice_is_playing, voice_is_done);
    startup_set_audio_teardown(StopAudio);
    GameMixerHooks mixer;
    mixer.mix_dos_music = MixDosMusic; // the FM intro music beside the library's mix
    // The capture's two tracks, when one runs.
    mixer.record_sfx_audio = record_sfx_audio;
    mixer.record_game_audio = record_game_audio;
    game_mixer_set_hooks(mixer);
}
