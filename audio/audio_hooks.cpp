#include "audio/audio_services.h"
#include "audio/music_triggers.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"

namespace {

void StopAudio() {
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
}
