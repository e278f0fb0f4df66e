// A synthesiser that writes down what it is asked, with the frame of its output it was asked at;
// its presets are every General MIDI one but those it is told to lack. Its output is a constant
// so a test can see which frames it rendered.
#pragma once

#include "nebulon/nbl_synth.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class RecordingSynth final : public NblSynth {
  public:
    struct Log {
        std::vector<std::string> calls; // "<frame> <call> <arguments>"
        uint64_t frames = 0;
        float gain = -1;
        int gain_changes = 0;
        std::set<int> lacking; // preset indices it does not have
    };
    explicit RecordingSynth(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    int find_preset(int bank, int program) override {
        const int preset = nbl_synth_preset(bank, program);
        Note("find_preset " + std::to_string(bank) + " " + std::to_string(program));
        return log_->lacking.count(preset) ? -1 : preset;
    }
    void set_preset(int channel, int preset) override { Note("preset", channel, preset); }
    void note_on(int channel, int key, int velocity) override {
        Note("on", channel, key, velocity);
    }
    void note_off(int channel, int key) override { Note("off", channel, key); }
    void control(int channel, int controller, int value) override {
        Note("cc", channel, controller, value);
    }
    void set_tuning(int channel, double semitones) override {
        Note("tuning " + std::to_string(channel) + " " + std::to_string(semitones));
    }
    void pitch_wheel(int channel, int value) override { Note("wheel", channel, value); }
    void sustain_off(int channel) override { Note("sustain_off", channel); }
    void sounds_off(int channel) override { Note("sounds_off", channel); }
    void set_gain(float linear) override {
        log_->gain = linear;
        ++log_->gain_changes;
    }
    void render_add(float* buffer, int frames) override {
        for (int i = 0; i < 2 * frames; ++i)
            buffer[i] += 1.0f;
        log_->frames += uint64_t(frames);
    }

  private:
    void Note(const std::string& what) {
        log_->calls.push_back(std::to_string(log_->frames) + " " + what);
    }
    void Note(const char* what, int a, int b = -1, int c = -1) {
        std::string text = what;
        for (int v : {a, b, c})
            if (v >= 0) text += " " + std::to_string(v);
        Note(text);
    }
    std::shared_ptr<Log> log_;
};
