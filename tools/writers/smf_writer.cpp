/*
 * Collects MIDI events as byte strings at absolute ticks and turns them into a type-0 file. The
 * event functions only append to the writer's list, so they may be called in any tick order.
 * smf_build sorts pointers to the events and leaves the list itself alone, so one writer can be
 * built again with other options. It makes the whole track first, as deltas and event bytes, and
 * then puts the two chunk headers round it.
 */
#include "tools/writers/smf_writer.h"

#include <algorithm>

namespace {

void Add(SmfWriter& smf, uint32_t tick, Bytes bytes) {
    smf.events.push_back({tick, std::move(bytes)});
}

uint8_t Status(int kind, int channel) {
    return uint8_t(kind | (channel & 0x0F));
}

uint8_t Data(int value) {
    // Bit 7 marks a status byte, so it must be clear in data: 130 is written as 2.
    return uint8_t(value & 0x7F);
}

// Running status applies to channel messages only, which is why 0xF0 and above are left out.
bool IsChannelStatus(uint8_t status) {
    return status >= 0x80 && status <= 0xEF;
}

} // namespace

void smf_note_on(SmfWriter& smf, uint32_t tick, int channel, int note, int velocity) {
    Add(smf, tick, {Status(0x90, channel), Data(note), Data(velocity)});
}

void smf_note_off(SmfWriter& smf, uint32_t tick, int channel, int note, int velocity) {
    Add(smf, tick, {Status(0x80, channel), Data(note), Data(velocity)});
}

void smf_note(SmfWriter& smf, uint32_t tick, uint32_t length_ticks, int channel, int note,
              int velocity) {
    smf_note_on(smf, tick, channel, note, velocity);
    // Added after the note on, so that a note of length 0 still starts before it ends once the
    // events are sorted.
    smf_note_off(smf, tick + length_ticks, channel, note);
}

void smf_program(SmfWriter& smf, uint32_t tick, int channel, int program) {
    Add(smf, tick, {Status(0xC0, channel), Data(program)});
}

void smf_controller(SmfWriter& smf, uint32_t tick, int channel, int controller, int value) {
    Add(smf, tick, {Status(0xB0, channel), Data(controller), Data(value)});
}

void smf_pitch_bend(SmfWriter& smf, uint32_t tick, int channel, int value) {
    value = std::clamp(value, 0, 16383);
    // The low seven bits go first: the centre, 8192, becomes 0 and 64.
    Add(smf, tick, {Status(0xE0, channel), Data(value), Data(value >> 7)});
}

void smf_tempo(SmfWriter& smf, uint32_t tick, uint32_t us_per_quarter) {
    Add(smf, tick,
        {0xFF, 0x51, 0x03, uint8_t(us_per_quarter >> 16), uint8_t(us_per_quarter >> 8),
         uint8_t(us_per_quarter)});
}

void smf_game_record(SmfWriter& smf, uint32_t tick, uint8_t type, const Bytes& data) {
    // The length byte is written by the build, which refuses more than 255 bytes.
    Bytes bytes = {SMF_GAME_RECORD, type};
    const size_t size = data.size();
    // Only the length byte is capped. The data goes in whole, so that smf_build can see the true
    // size and refuse it.
    bytes.push_back(uint8_t(std::min<size_t>(size, 255)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    Add(smf, tick, std::move(bytes));
}

void smf_marker(SmfWriter& smf, uint32_t tick, uint8_t value) {
    smf_game_record(smf, tick, SMF_GAME_MARKER_TYPE, {value});
}

void smf_raw(SmfWriter& smf, uint32_t tick, const Bytes& bytes) {
    Add(smf, tick, bytes);
}

// The groups are taken lowest first and written back to front. 200 splits into 72 and 1 and comes
// out as 0x81 0x48. The loop runs at least once, so 0 still takes one byte.
void smf_put_varlen(Bytes& out, uint32_t value) {
    value &= SMF_MAX_VARLEN;
    uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value && count < 4);
    while (count > 1)
        out.push_back(uint8_t(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

bool smf_build(const SmfWriter& smf, Bytes* out, std::string* error,
               const SmfBuildOptions& options) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (smf.division == 0 || smf.division > 0x7FFF)
        return fail("the division " + std::to_string(smf.division) +
                    " is not a tick count per quarter note (1..32767)");
    std::vector<const SmfEvent*> order;
    order.reserve(smf.events.size());
    for (const SmfEvent& event : smf.events) {
        // The three bytes taken off are the status, the type and the length. The test looks at the
        // bytes themselves, so it also covers records added through smf_raw.
        if (!event.bytes.empty() && event.bytes[0] == SMF_GAME_RECORD && event.bytes.size() > 3 &&
            event.bytes.size() - 3 > 255)
            return fail("a game record at tick " + std::to_string(event.tick) +
                        " holds more than 255 bytes");
        order.push_back(&event);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const SmfEvent* a, const SmfEvent* b) { return a->tick < b->tick; });

    Bytes track;
    uint32_t tick = 0;
    uint8_t running = 0;
    for (const SmfEvent* event : order) {
        // The sort makes the ticks rise, so this unsigned difference cannot wrap.
        smf_put_varlen(track, event->tick - tick);
        tick = event->tick;
        const Bytes& bytes = event->bytes;
        // An event without bytes leaves just its delta in the track.
        if (bytes.empty()) continue;
        const uint8_t status = bytes[0];
        size_t from = 0;
        if (IsChannelStatus(status)) {
            // running starts at 0, which is no channel status, so the first message keeps its
            // status byte. Two note ons in a row on channel 0 give 90 3C 40 and then, after the
            // delta, only 3E 40.
            if (options.running_status && status == running) from = 1;
            running = status;
        } else if (status != SMF_GAME_RECORD) {
            running = 0;
        }
        track.insert(track.end(), bytes.begin() + long(from), bytes.end());
    }
    if (options.end_of_track) {
        // The end never comes before the last event: with that at tick 96 and end_tick 192 the
        // delta is 96, and with end_tick 0 it is 0.
        const uint32_t end = std::max(tick, options.end_tick);
        smf_put_varlen(track, end - tick);
        track.insert(track.end(), {0xFF, 0x2F, 0x00});
    }

    Bytes file;
    put_bytes(file, "MThd", 4);
    put_be32(file, 6);
    put_be16(file, 0);
    put_be16(file, 1);
    put_be16(file, smf.division);
    put_bytes(file, "MTrk", 4);
    put_be32(file, uint32_t(track.size()));
    file.insert(file.end(), track.begin(), track.end());
    *out = std::move(file);
    return true;
}
