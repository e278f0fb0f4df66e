// The music instance's MIDI file reader: strict about the file's framing, so that a broken track
// is refused whole rather than played in part, and it never reads outside the given bytes.
#include "audio/kestrel_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Each byte is widened before the shift, since a first byte of 0x80 or more would overflow a
// signed int.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// A cursor over one track. It keeps at <= size, so size - at cannot wrap, and a failed read makes
// the whole file be refused.
struct TrackReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Byte(uint8_t* out) {
        if (at >= size) return false;
        *out = data[at++];
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool Quantity(uint32_t* out) {
        // Seven bits per byte, highest first, with the top bit set on all but the last: 0x81 0x48
        // gives 1 * 128 + 72 = 200. A fourth byte that still asks for more is refused.
        uint32_t value = 0;
        for (int n = 0; n < 4; ++n) {
            uint8_t b;
            if (!Byte(&b)) return false;
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = value;
                return true;
            }
        }
        return false;
    }
    bool Skip(size_t bytes) {
        // Compared with the bytes left, because at + bytes could wrap for a huge length.
        if (bytes > size - at) return false;
        at += bytes;
        return true;
    }
};

// A sample position of a rounded time; absurd tempos and deltas saturate instead of overflowing.
uint64_t SamplePosition(double time) {
    // Rounds to the nearest sample. Converting a double beyond the range of uint64_t would be
    // undefined; half the maximum leaves room for the + 1 added to the end position.
    const double rounded = std::floor(time + 0.5);
    return rounded >= 1.8e19 ? UINT64_MAX / 2 : uint64_t(rounded);
}

bool Refuse(std::string* why, const std::string& what) {
    if (why) *why = what;
    return false;
}

// Appends one track's events to the list shared by all tracks. Time is absolute in ticks, and the
// length includes the delta before skipped events, so a pause before the end-of-track event still
// counts.
bool ReadTrack(const uint8_t* data, size_t size, int track, std::vector<FxEvent>* events,
               uint32_t* order, uint64_t* length_ticks, std::string* why) {
    const std::string where = "track " + std::to_string(track) + ": ";
    TrackReader in{data, size};
    uint64_t tick = 0;
    // The status that a following event may omit; 0 means there is none. Channel events set it,
    // system exclusive and meta events clear it, and a marker leaves it as it is.
    uint8_t running = 0;
    while (in.at < size) {
        uint32_t delta;
        if (!in.Quantity(&delta)) return Refuse(why, where + "a delta runs past the track");
        tick += delta;
        const size_t event_at = in.at;
        uint8_t status;
        if (!in.Byte(&status)) return Refuse(why, where + "an event runs past the track");
        if (status < 0x80) {
            if (!running) return Refuse(why, where + "a data byte without a status");
            in.at = event_at; // the byte was the first data byte
            status = running;
        }
        FxEvent event;
        event.tick = tick;
        if (status <= 0xEF) {
            running = status;
            // Program changes and channel pressure carry one data byte, the other channel events
            // two.
            const int count = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
            uint8_t bytes[2] = {0, 0};
            for (int n = 0; n < count; ++n) {
                if (!in.Byte(&bytes[n])) return Refuse(why, where + "an event runs past the track");
                if (bytes[n] & 0x80) return Refuse(why, where + "a data byte of 0x80 or more");
            }
            event.kind = FX_EVENT_CHANNEL;
            event.status = status;
            event.data1 = bytes[0];
            event.data2 = bytes[1];
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!in.Quantity(&length) || !in.Skip(length))
                return Refuse(why, where + "a system exclusive message runs past the track");
            running = 0;
            continue;
        } else if (status == 0xFF) {
            uint8_t type;
            uint32_t length;
            // The order of the tests matters: reading the length moves the cursor, and the bytes
            // left are compared only after that.
            if (!in.Byte(&type) || !in.Quantity(&length) || length > size - in.at)
                return Refuse(why, where + "a meta event runs past the track");
            const uint8_t* body = data + in.at;
            in.at += length;
            running = 0;
            // Other meta events are skipped, end-of-track included: the track ends where its byte
            // count says.
            if (type != 0x51 || length != 3) continue;
            // Big-endian microseconds per quarter note: 07 A1 20 is 500000, or 120 beats a minute.
            const int32_t tempo = int32_t(body[0] << 16 | body[1] << 8 | body[2]);
            if (tempo == 0) return Refuse(why, where + "a tempo of 0");
            event.kind = FX_EVENT_TEMPO;
            event.status = status;
            event.tempo = tempo;
        } else if (status == 0xFE) {
            uint8_t type, length;
            if (!in.Byte(&type) || !in.Byte(&length) || length > size - in.at)
                return Refuse(why, where + "a marker runs past the track");
            const uint8_t* body = data + in.at;
            in.at += length;
            if (type != 3 || length == 0) continue;
            event.kind = FX_EVENT_MARKER;
            event.status = status;
            event.data1 = body[0];
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02X", status);
            return Refuse(why, where + "an unknown status byte " + text);
        }
        // Numbered across all tracks, which settles the order of events that share a tick.
        event.order = (*order)++;
        events->push_back(event);
    }
    *length_ticks = tick;
    return true;
}

} // namespace

// The song is written only after every check has passed, so a refused file leaves it untouched.
bool fx_read_midi(const uint8_t* data, size_t size, FxSong* song, std::string* why) {
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return Refuse(why, "not a MIDI file (no MThd header)");
    const uint32_t header_bytes = Be32(data + 4);
    // The size is at least 14 here, so the subtraction cannot wrap. Headers longer than 6 bytes
    // are accepted and their extra bytes skipped.
    if (header_bytes < 6 || header_bytes > size - 8)
        return Refuse(why, "a header of " + std::to_string(header_bytes) + " bytes");
    const uint16_t format = Be16(data + 8);
    const uint16_t tracks = Be16(data + 10);
    const int16_t division = int16_t(Be16(data + 12));
    if (format > 1) return Refuse(why, "MIDI format " + std::to_string(format));
    if (tracks == 0) return Refuse(why, "no tracks");
    // Negative divisions mean time-code timing, which the arithmetic below does not handle; zero
    // would divide by zero.
    if (division <= 0) return Refuse(why, "a division of " + std::to_string(division));

    std::vector<FxEvent> events;
    events.reserve(256);
    uint32_t order = 0;
    uint64_t song_ticks = 0;
    size_t at = 8 + size_t(header_bytes);
    for (int t = 0; t < tracks; ++t) {
        if (size - at < 8 || std::memcmp(data + at, "MTrk", 4) != 0)
            return Refuse(why, "track " + std::to_string(t) + " of " + std::to_string(tracks) +
                                   " is missing");
        const uint32_t track_bytes = Be32(data + at + 4);
        if (track_bytes > size - at - 8)
            return Refuse(why, "track " + std::to_string(t) + " runs past the file");
        uint64_t track_ticks = 0;
        if (!ReadTrack(data + at + 8, track_bytes, t, &events, &order, &track_ticks, why))
            return false;
        song_ticks = std::max(song_ticks, track_ticks);
        at += 8 + size_t(track_bytes);
    }
    if (at != size) return Refuse(why, std::to_string(size - at) + " bytes after the last track");

    // Merges the tracks into one timeline. On the same tick, earlier tracks come first and each
    // track keeps its file order.
    std::stable_sort(events.begin(), events.end(), [](const FxEvent& a, const FxEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    // Each event's output sample, from the tempo changes before it.
    const double ticks_per_second_scale = double(division) * 1000000.0;
    double tempo = 500000;
    double time = 0;
    uint64_t previous = 0;
    song->events.clear();
    song->events.reserve(events.size());
    for (FxEvent& e : events) {
        // At tempo 500000 and division 96, a delta of 96 ticks adds 11025 samples, half a second.
        // The running time stays unrounded so that rounding errors do not add up over a long
        // track.
        time += tempo * double(e.tick - previous) * 22050.0 / ticks_per_second_scale;
        previous = e.tick;
        if (e.kind == FX_EVENT_TEMPO) {
            tempo = e.tempo;
            continue;
        }
        e.sample_position = SamplePosition(time);
        song->events.push_back(e);
    }
    // The ticks after the last event run at the last tempo.
    uint64_t end_position = SamplePosition(
        double(song_ticks - previous) * 22050.0 * tempo / ticks_per_second_scale + time);
    // The end lies after the last event, so at least one frame is rendered once it has been
    // dispatched. An empty track still lasts one sample.
    if (!song->events.empty() && song->events.back().sample_position >= end_position)
        end_position = song->events.back().sample_position + 1;
    song->end_position = end_position == 0 ? 1 : end_position;
    return true;
}
