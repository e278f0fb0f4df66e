// The sound-effect front end: an effect by number, unplaced or at an object, to the FM effect
// driver with DOS data, else to the WAV player.
#include "audio/sound_effects.h"

#include "audio/audio_services.h"
#include "audio/wave_effects.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/win32.h"

#include <cstdio>

int32_t bSoundEffectsOn = 1;
int32_t nAfterburnerSound = 0;
static int32_t s_slot_sound_playing[1 + 64];
// Points one element into the array, so index -1 (an unplaced sound) still falls inside it and
// slots 0..63 follow.
int32_t* const anSlotSoundPlaying = s_slot_sound_playing + 1;

namespace {

const EffectBackEnds kRealBackEnds = {
    [](const char* name, int loop, int level, int pan) { PlayPannedWave(name, loop, level, pan); },
    [](int effect, int volume, int pan, int owner, int loop) {
        return StartDosSoundEffect(effect, volume, pan, owner, loop);
    },
    [] { return gamedata_is_dos_edition(); },
    [] { PlayVduStatic(); },
};
// Not null at any time: effects_set_back_ends swaps a null for the real table, so calls through it
// need no check.
const EffectBackEnds* s_back = &kRealBackEnds;
int (*s_demo_effects)(int effect, int slot) = nullptr;

constexpr int kObjectSlots = 64;
constexpr int kNearestDistance = 10; // a WAV effect nearer than this is the camera's own ship
constexpr int kFarthestFmStep = 117;

// The FM effect's distance steps: 0 beside the camera, one more every 500 units.
int32_t DistanceStep(int32_t distance) {
    // Distances are 8.8 fixed point, so a step is 500 * 256 = 128000 raw: 127999 gives 0, 128000
    // gives 1.
    return distance / 500 / 256;
}

// Marks a sound as playing only once the driver has accepted it. An unplaced effect other than the
// afterburner clears nAfterburnerSound.
int StartFmEffect(int effect, int volume, int pan, int slot, int loop) {
    if (!s_back->start_dos_effect(effect, volume, pan, slot, loop)) return 0;
    if (slot >= 0)
        anSlotSoundPlaying[slot] = 1;
    else
        nAfterburnerSound = effect == SOUND_EFFECT_AFTERBURNER ? 1 : 0;
    return 1;
}

void PlayEffectWave(int effect, int loop, int level, int pan) {
    char name[32];
    // Effects count from 1 but the files from 0: effect 12 plays sfx11.wav.
    std::snprintf(name, sizeof name, "sfx%02i.wav", effect - 1);
    s_back->play_panned_wave(name, loop, level, pan);
}

} // namespace

// Keeps the pointer, not a copy, so the table must outlive its use here.
void effects_set_back_ends(const EffectBackEnds* calls) {
    s_back = calls ? calls : &kRealBackEnds;
}

int SoundEffectPan(int32_t right_dot) {
    // Full right would give 64 + 256 / 4 = 128, one past the range, hence the clamp.
    const int pan = 64 + right_dot / 4;
    return pan < 0 ? 0 : pan > 127 ? 127 : pan;
}

int PlacedWaveLevel(int32_t distance) {
    const int32_t step = DistanceStep(distance);
    if (step > kFarthestFmStep) return -1;
    // Multiplies before dividing to keep precision: step 27 gives 100 * 32000 / 127 = 25196. The
    // last audible step, 117, gives 2519.
    return int((127 - step) * UNPLACED_WAVE_DISTANCE / 127);
}

void audio_set_demo_effects(int (*play_at_ship)(int effect, int slot)) {
    s_demo_effects = play_at_ship;
}

int nbl_play_sound_at_ship(int effect, int slot) {
    return s_demo_effects ? s_demo_effects(effect, slot) : 0;
}

// Returns 1 for a sound handed on and 0 for none. A running demo takes over before the edition or
// slot is looked at, and its hook is not told about loop.
int PlaySoundEffect(int effect, int slot, int loop) {
    if (nbl_demo_running()) return nbl_play_sound_at_ship(effect, slot);
    const bool dos = s_back->dos_edition() != 0;
    if (slot < 0) {
        if (dos) return StartFmEffect(effect, 127, 64, -1, loop);
        PlayEffectWave(effect, loop, UNPLACED_WAVE_DISTANCE, 64);
        return 1;
    }
    if (slot >= kObjectSlots) return 0;
    const SoundPlacement placement = audio_sound_placement();
    if (!placement) return 0;
    int32_t right_dot = 0;
    // The placement call also fills right_dot, so it has to come before the pan is worked out.
    const int32_t distance = placement(slot, &right_dot);
    const int pan = SoundEffectPan(right_dot);
    if (!dos) {
        // Compared with the raw 8.8 value, so the limit is 10/256 of a unit; the FM route has no
        // such limit.
        if (distance < kNearestDistance) return 0;
        const int level = PlacedWaveLevel(distance);
        if (level < 0) return 0;
        // The WAV back end returns nothing, so the slot is marked without waiting for a result.
        anSlotSoundPlaying[slot] = 1;
        PlayEffectWave(effect, loop, level, pan);
        return 1;
    }
    const int32_t step = DistanceStep(distance);
    if (step > kFarthestFmStep) return 0;
    // Steps 0..117 give volumes 127..10, so a sound within reach is never sent at zero.
    return StartFmEffect(effect, 127 - int(step), pan, slot, loop);
}

void PlayVduWave() {
    s_back->play_vdu_wave();
}

void StopSoundEffect(int, int) {
    FlushSoundEffects();
}

void FlushSoundEffects() {
    FlushWaveEffects();
    MonoDebugPrintf("FlushSoundEffects\n");
}

void ResetSoundEffects() {
    FlushSoundEffects();
    nAfterburnerSound = 0;
}

void SoundEffectsOff() {
    ResetSoundEffects();
    bSoundEffectsOn = 0;
}

void SoundEffectsOn() {
    ResetSoundEffects();
    bSoundEffectsOn = 1;
}

// The older effect call of the explosion bursts: its trace only.
int soundFX(int, int, int, int, int, int) {
    DebugPrint("soundFX\n");
    return 0;
}

// Clears the whole array, the element for index -1 included. The back-end table and the demo hook
// stay as set.
void ResetSoundEffectState() {
    bSoundEffectsOn = 1;
    nAfterburnerSound = 0;
    for (int32_t& playing : s_slot_sound_playing)
        playing = 0;
}
