// The synthesiser on FluidSynth, set to play dry and plain: no reverb, no chorus, no channel
// kept for drums (every channel takes whatever preset it is given, drum kits included), linear
// interpolation, no shortest note, no memory locking and no lock of its own (every call is made
// under the demo device's lock). The SoundFont is read from memory through the loader's file
// callbacks; its name in FluidSynth's list stands for the block.
#include "nebulon/nbl_synth.h"

#include "nebulon/nbl_cmf.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr char kMemoryPrefix[] = "nbl-memory-sf2:";
constexpr int kScratchFrames = 1024;

struct MemoryFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
};

// "nbl-memory-sf2:<address>:<size>" in hexadecimal, as MemoryName makes it.
void* OpenMemory(const char* name) {
    const size_t prefix = sizeof kMemoryPrefix - 1;
    if (!name || std::strncmp(name, kMemoryPrefix, prefix) != 0) return nullptr;
    uint64_t address = 0, size = 0;
    if (std::sscanf(name + prefix, "%" SCNx64 ":%" SCNx64, &address, &size) != 2) return nullptr;
    auto* f = new (std::nothrow) MemoryFile{reinterpret_cast<const uint8_t*>(uintptr_t(address)),
                                            size, 0};
    return f;
}
int ReadMemory(void* buffer, fluid_long_long_t count, void* handle) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (count < 0 || uint64_t(count) > f->size - f->at) return FLUID_FAILED;
    std::memcpy(buffer, f->data + f->at, size_t(count));
    f->at += uint64_t(count);
    return FLUID_OK;
}
int SeekMemory(void* handle, fluid_long_long_t offset, int origin) {
    auto* f = static_cast<MemoryFile*>(handle);
    long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? (long long)f->at
                                          : origin == SEEK_END   ? (long long)f->size
                                                                 : -1;
    if (base < 0) return FLUID_FAILED;
    const long long to = base + offset;
    if (to < 0 || uint64_t(to) > f->size) return FLUID_FAILED;
    f->at = uint64_t(to);
    return FLUID_OK;
}
fluid_long_long_t TellMemory(void* handle) {
    return fluid_long_long_t(static_cast<MemoryFile*>(handle)->at);
}
int CloseMemory(void* handle) {
    delete static_cast<MemoryFile*>(handle);
    return FLUID_OK;
}

void Quiet() {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
}

class FluidSynth final : public NblSynth {
  public:
    ~FluidSynth() override {
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }
    bool Open(const uint8_t* data, size_t size) {
        Quiet();
        settings_ = new_fluid_settings();
        if (!settings_) return false;
        fluid_settings_setnum(settings_, "synth.sample-rate", NBL_SYNTH_RATE);
        fluid_settings_setint(settings_, "synth.polyphony", NBL_SYNTH_VOICES);
        fluid_settings_setint(settings_, "synth.midi-channels", NBL_SYNTH_CHANNELS);
        fluid_settings_setint(settings_, "synth.audio-channels", 1);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.min-note-length", 0);
        fluid_settings_setint(settings_, "synth.lock-memory", 0);
        fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 0);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        fluid_settings_setint(settings_, "synth.verbose", 0);
        // -12 dB until the first song sets its own volume.
        fluid_settings_setnum(settings_, "synth.gain", std::pow(10.0, -12.0 / 20.0));
        synth_ = new_fluid_synth(settings_);
        if (!synth_) return false;
        // FluidSynth keeps channel 9 of every 16 for drums; here a part is a channel whatever
        // its preset, drum kits included.
        for (int ch = 0; ch < NBL_SYNTH_CHANNELS; ++ch)
            fluid_synth_set_channel_type(synth_, ch, CHANNEL_TYPE_MELODIC);
        fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
        if (!loader) return false;
        fluid_sfloader_set_callbacks(loader, OpenMemory, ReadMemory, SeekMemory, TellMemory,
                                     CloseMemory);
        fluid_synth_add_sfloader(synth_, loader); // the synthesiser owns it now
        char name[64];
        std::snprintf(name, sizeof name, "%s%" PRIx64 ":%" PRIx64, kMemoryPrefix,
                      uint64_t(uintptr_t(data)), uint64_t(size));
        sfont_ = fluid_synth_sfload(synth_, name, 0);
        if (sfont_ == FLUID_FAILED) return false;
        fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_LINEAR);
        return true;
    }

    int find_preset(int bank, int program) override {
        fluid_sfont_t* sfont = fluid_synth_get_sfont_by_id(synth_, sfont_);
        if (!sfont || bank < 0 || program < 0 || program > 127) return -1;
        return fluid_sfont_get_preset(sfont, bank, program) ? nbl_synth_preset(bank, program) : -1;
    }
    void set_preset(int channel, int preset) override {
        if (preset < 0) return;
        fluid_synth_program_select(synth_, channel, sfont_, preset / 128, preset % 128);
    }
    void note_on(int channel, int key, int velocity) override {
        fluid_synth_noteon(synth_, channel, key, std::clamp(velocity, 1, 127));
    }
    void note_off(int channel, int key) override {
        fluid_synth_noteoff(synth_, channel, key);
    }
    void control(int channel, int controller, int value) override {
        if (controller < 0 || controller > 127) return;
        fluid_synth_cc(synth_, channel, controller, std::clamp(value, 0, 127));
        if (controller == 121) set_tuning(channel, 0.0);
    }
    // An offset of the channel's fine tune in cents: it moves the notes playing at once and
    // every note started later, and needs no tuning table (nothing is allocated).
    void set_tuning(int channel, double semitones) override {
        fluid_synth_set_gen(synth_, channel, GEN_FINETUNE, float(semitones * 100.0));
    }
    void pitch_wheel(int channel, int value) override {
        fluid_synth_pitch_bend(synth_, channel, std::clamp(value, 0, 16383));
    }
    void sustain_off(int channel) override {
        fluid_synth_cc(synth_, channel, 64, 0);
    }
    void sounds_off(int channel) override {
        fluid_synth_all_sounds_off(synth_, channel);
    }
    void set_gain(float linear) override {
        fluid_synth_set_gain(synth_, linear);
    }
    void render_add(float* buffer, int frames) override {
        while (frames > 0) {
            const int n = std::min(frames, kScratchFrames);
            fluid_synth_write_float(synth_, n, scratch_, 0, 2, scratch_, 1, 2);
            for (int i = 0; i < 2 * n; ++i)
                buffer[i] += scratch_[i];
            buffer += 2 * n;
            frames -= n;
        }
    }

  private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int sfont_ = FLUID_FAILED;
    float scratch_[2 * kScratchFrames] = {};
};

} // namespace

std::unique_ptr<NblSynth> nbl_synth_load(const uint8_t* soundfont, size_t size, const char* name) {
    auto synth = std::make_unique<FluidSynth>();
    if (!soundfont || !synth->Open(soundfont, size)) {
        nbl_fail("Cannot load NBL SoundFont: %s", name ? name : "(memory)");
        return nullptr;
    }
    return synth;
}
