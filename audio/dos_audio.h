// The DOS music front end: with the DOS edition's data every tune and effect plays on the FM
// driver through its own game mixer device (full mode); with the Windows 95 data only the FM
// intro music (track 19) plays, mixed into the library's device (intro mode). The game-facing
// calls are in audio/audio_services.h; these are the mixing, volume and test-facing ones.
#pragma once

#include "audio/fm_chip.h"
#include "platform/win32.h"

#include <cstdint>

constexpr int DOS_INTRO_TRACK = 19;
constexpr int DOS_SHARED_EFFECT = 8;               // two of it may sound at once
constexpr uint32_t DOS_SHARED_EFFECT_OWNER = 0x40; // and 0x41, alternating

// The driver gain (0..32767) of a volume setting 0..20.
int dos_volume_gain(int setting);

// Converts nMusicVolume and nSFXVolume into the gains when they changed.
void UpdateDosVolumes();
// Intro mode's share of the library's mix: adds the intro music to `bytes` of 16-bit stereo.
void MixDosMusic(uint8_t* buffer, int bytes);
// Full mode's device mix: the buffer zeroed, then the music and the effects added.
void DosAudioCallback(uint8_t* buffer, int bytes);

struct DosAudioGains {
    int music = 0;
    int effects = 0;
};
DosAudioGains dos_audio_gains();
// The track the music driver plays, -1 none.
int dos_audio_playing_track();

// The lock the full mode's device mixes under (null when not in full mode): a test holding it
// keeps the device's callback off while it runs DosAudioCallback itself.
Win32LockSlot* dos_audio_device_lock();

// The chips of the drivers made from now on; an empty factory means the configured core.
void dos_audio_set_chip_factory(const FmChipFactory& chips);
