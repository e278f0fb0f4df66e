// MIDI tracks of any bytes through the music instance's reader, and an accepted track played
// for up to two seconds on silent chips. An accepted track must be timed in order and end after
// its last event; nothing may be read outside the input.
#include "audio/kestrel_state.h"
#include "tests/fuzz/fm_silent_chip.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <vector>

namespace {

// One melodic record, one drum record among the fixed programs.
std::vector<uint8_t> SmallBank() {
    std::vector<uint8_t> bank(1 + 2 * FX_RECORD_BYTES, 0);
    bank[0] = 2;
    uint8_t* melodic = &bank[1];
    melodic[2] = 0xF4;
    melodic[14] = 16;
    melodic[16] = 5;
    melodic[17] = 9;
    uint8_t* drum = &bank[1 + FX_RECORD_BYTES];
    drum[11] = 7;
    drum[47] = 114;
    return bank;
}

} // namespace

FUZZ_TARGET(data, size) {
    // An exact copy, so that any read past the end is caught.
    const std::vector<uint8_t> input(data, data + size);
    FxSong song;
    std::string why;
    if (!fx_read_midi(input.data(), input.size(), &song, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (song.end_position == 0) std::abort();
    for (size_t i = 1; i < song.events.size(); ++i)
        if (song.events[i].sample_position < song.events[i - 1].sample_position ||
            song.events[i].tick < song.events[i - 1].tick)
            std::abort();
    if (!song.events.empty() && song.events.back().sample_position >= song.end_position)
        std::abort();
    for (const FxEvent& e : song.events)
        if (e.kind == FX_EVENT_TEMPO) std::abort();

    const std::vector<uint8_t> bank = SmallBank();
    FxInstance* fx =
        fx_create_music(input.data(), input.size(), bank.data(), bank.size(), SilentFmChips());
    if (!fx) std::abort();
    std::vector<int16_t> buffer(2 * 1470);
    for (int n = 0; n < 30 && !fx_is_finished(fx); ++n)
        fx_render_music_alone(fx, buffer.data(), 1470, 32767);
    for (const FxVoice& v : fx->voices)
        if (v.record >= int(bank[0]) || (v.record >= 0 && v.channel >= FX_CHANNELS)) std::abort();
    fx_destroy(fx);
    return 0;
}
