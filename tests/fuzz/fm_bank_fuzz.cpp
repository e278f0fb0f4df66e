// Timbre banks of any bytes through the effect instance: a bank that is accepted must serve
// every program, drum, controller and effect without reading outside its records.
#include "audio/kestrel_state.h"
#include "tests/fuzz/fm_silent_chip.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <vector>

FUZZ_TARGET(data, size) {
    const std::vector<uint8_t> input(data, data + size);
    FxInstance* fx = fx_create_effects(input.data(), input.size(), SilentFmChips());
    const size_t records = fx_bank_records(input.data(), input.size(), nullptr);
    if ((fx != nullptr) != (records != 0)) std::abort();
    if (!fx) return 0;
    if (fx->bank.size() != 1 + records * FX_RECORD_BYTES) std::abort();

    // Every program a record carries, and one that none does.
    std::vector<int> programs = {255};
    for (size_t r = 0; r < records; ++r)
        programs.push_back(fx_record(fx, int(r))[47]);
    for (int program : programs) {
        fx_program(fx, 0, program);
        fx_controller(fx, 0, 1, 127);
        fx_dispatch(fx, FxEvent{0, 0, 0, 0, FX_EVENT_CHANNEL, 0xE0, 0x7F, 0x7F});
        for (int note = 0; note < 128; note += 9)
            fx_note_on(fx, 0, note, note);
        for (int t = 0; t < 8; ++t)
            fx_tick_voices(fx);
        fx_controller(fx, 0, 121, 0);
        for (int note = 0; note < 128; note += 9)
            fx_note_off(fx, 0, note);
    }
    for (int note = 35; note < 76; ++note)
        fx_dispatch(fx, FxEvent{0, 0, 0, 0, FX_EVENT_CHANNEL, 0x99, uint8_t(note), 100});
    fx_dispatch(fx, FxEvent{0, 0, 0, 0, FX_EVENT_CHANNEL, 0xB9, 123, 0});
    for (int effect = 1; effect <= FX_EFFECT_COUNT; ++effect)
        fx_start_effect(fx, effect, 100, effect * 3, uint32_t(effect % 10), effect % 3);
    std::vector<int16_t> buffer(2 * 1470);
    for (int n = 0; n < 3; ++n)
        fx_render_effects(fx, buffer.data(), 1470, 32767);
    for (const FxVoice& v : fx->voices)
        if (v.record >= int(records)) std::abort();
    fx_all_effects_off(fx);
    fx_destroy(fx);
    return 0;
}
