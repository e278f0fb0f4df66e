// The demo's SoundFont synthesiser behind the few operations its music uses: 32 channels, 256
// voices, 48000 Hz interleaved stereo. The music player drives it through this interface only, so
// a test can stand a recording synthesiser in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int NBL_SYNTH_CHANNELS = 32;
constexpr int NBL_SYNTH_VOICES = 256;
constexpr int NBL_SYNTH_RATE = 48000;
// A preset's index: bank x 128 + program (drum kits are bank 128).
constexpr int nbl_synth_preset(int bank, int program) {
    return bank * 128 + program;
}

class NblSynth {
  public:
    virtual ~NblSynth() = default;
    // The preset's index when the SoundFont has it, else -1.
    virtual int find_preset(int bank, int program) = 0;
    virtual void set_preset(int channel, int preset) = 0;
    // Velocity 1..127.
    virtual void note_on(int channel, int key, int velocity) = 0;
    virtual void note_off(int channel, int key) = 0;
    // A MIDI control change, value 0..127; 121 also takes the channel's tuning back to nought.
    virtual void control(int channel, int controller, int value) = 0;
    // The channel's notes sound this many semitones off their keys (playing ones too).
    virtual void set_tuning(int channel, double semitones) = 0;
    virtual void pitch_wheel(int channel, int value) = 0; // 0..16383, 8192 centre
    virtual void sustain_off(int channel) = 0;
    // Every voice of the channel silent at once, releases skipped.
    virtual void sounds_off(int channel) = 0;
    virtual void set_gain(float linear) = 0;
    // Adds `frames` frames to the interleaved stereo buffer; no allocation.
    virtual void render_add(float* buffer, int frames) = 0;
};

// A synthesiser over the SoundFont 2 file held in these bytes (read from memory; the bytes are
// not kept). Null with the error text set when it is not a SoundFont the synthesiser takes.
std::unique_ptr<NblSynth> nbl_synth_load(const uint8_t* soundfont, size_t size, const char* name);
