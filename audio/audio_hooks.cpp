#include "audio/audio_services.h"
#include "audio/dos_audio.h"
#include "audio/game_mixer.h"
#include "audio/music_triggers.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"

namespace {

void StopAudio() {
    voice_end_scene(); // closes the voice device
    DestroyStreamMusic();
    StopSoundSystem();
    StopDosAudio();
}

} // namespace

void audio_register_hooks() {
    events_set_audio_hook(UpdateDosMusic);
    dib_set_audio_hooks(PollStreamMusic, UpdateSoundSystem);
    event_queue_set_voice_hooks(voice_is_playing, voice_is_done);
    startup_set_audio_teardown(StopAudio);
    GameMixerHooks mixer;
    mixer.mix_dos_music = MixDosMusic; // the FM intro music beside the library's mix
    game_mixer_set_hooks(mixer);
}
