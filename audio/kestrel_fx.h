// The KestrelFX driver of the DOS edition: FM music (one standard MIDI file per instance) and
// FM sound effects (36 built-in effect scripts on 32 slots), on two emulated OPL2 chips,
// rendered at 22050 Hz into 16-bit stereo buffers.
#pragma once

#include "audio/fm_chip.h"

#include <cstddef>
#include <cstdint>

struct FxInstance;

constexpr int FX_OUTPUT_RATE_HZ = 22050;
constexpr int FX_EFFECT_COUNT = 36;
constexpr int FX_EFFECT_SLOTS = 32;

// A music instance playing `midi` with the timbres of `bank`; none when either is refused (the
// reason goes to standard error). The instance keeps its own copies of both.
FxInstance* fx_create_music(const uint8_t* midi, size_t midi_bytes, const uint8_t* bank,
                            size_t bank_bytes, const FmChipFactory& chips = {});
// An effect instance (stereo: chip 1 left, chip 2 right); none when the bank is refused.
FxInstance* fx_create_effects(const uint8_t* bank, size_t bank_bytes,
                              const FmChipFactory& chips = {});
void fx_destroy(FxInstance* fx);

// Adds `frames` stereo frames of the track to `buffer` (interleaved int16) at `gain`
// (0..32767, full at 32767), saturating. Nothing once the track has finished.
void fx_render_music(FxInstance* fx, int16_t* buffer, int frames, int gain);
// The same into a zeroed buffer.
void fx_render_music_alone(FxInstance* fx, int16_t* buffer, int frames, int gain);
// Adds an effect instance's output.
void fx_render_effects(FxInstance* fx, int16_t* buffer, int frames, int gain);

// Starts effect 1..36 at volume and pan 0..127 for `owner`: nonzero when it plays.
int fx_start_effect(FxInstance* fx, int effect, int volume, int pan, uint32_t owner,
                    int32_t priority);
// Every effect slot stopped, every FM voice released, rhythm mode left.
void fx_all_effects_off(FxInstance* fx);

// 1 when the track has ended, or without an instance.
int fx_is_finished(const FxInstance* fx);
// The value of the last marker event the track passed, 0 before the first or without one.
uint32_t fx_marker(const FxInstance* fx);
