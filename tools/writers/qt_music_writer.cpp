/*
 * Turns lists of event words into a QuickTime music movie, and a song of notes into such lists.
 * qt_song_movie sorts the events by time and cuts them into samples of words and rests. Mdat
 * writes those words back to back, and Moov describes them with durations, sizes and file offsets.
 * Moov works the offsets out from the same spec, relying on the mdat atom coming first. Atoms are
 * built inside out, payload first, because each begins with its own size.
 */
#include "tools/writers/qt_music_writer.h"

#include <algorithm>
#include <map>

namespace {

constexpr uint32_t kNoteRequestTail = 0xC0010017u;
constexpr uint32_t kNoteRequestEnd = 0x60000000u;

void PutType(Bytes& out, const char* type) {
    put_bytes(out, type, 4);
}
// The size counts the 8 bytes of size and type too, so an atom with no payload has size 8.
Bytes Atom(const char* type, const Bytes& payload) {
    Bytes out;
    put_be32(out, uint32_t(payload.size() + 8));
    PutType(out, type);
    put_bytes(out, payload.data(), payload.size());
    return out;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        put_bytes(out, p.data(), p.size());
    return out;
}
void PutZeros(Bytes& out, size_t n) {
    out.insert(out.end(), n, 0);
}
// The identity matrix: the first two diagonal values are 1.0 in 16.16, the last is 1.0 in 2.30.
void PutMatrix(Bytes& out) {
    const uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m)
        put_be32(out, v);
}
// Fills exactly `room` bytes: a length byte, at most room - 1 characters, then zeros. Longer text
// is cut; `room` must be at least 1.
void PutPascal(Bytes& out, const std::string& text, size_t room) {
    const size_t n = std::min(text.size(), room - 1);
    put_u8(out, uint8_t(n));
    put_bytes(out, text.data(), n);
    PutZeros(out, room - 1 - n);
}

Bytes NoteRequest(int part, uint32_t gm) {
    Bytes out;
    // The low half counts the request's 32-bit words, this one and the tail included: 4 before the
    // names, 8 for each 32-byte name and 3 after them make 23. A field added or resized must
    // change it.
    put_be32(out, 0xF0000000u | uint32_t(part & 0xFFF) << 16 | 23);
    put_u8(out, 0);         // flags
    put_u8(out, 0);         // reserved
    put_be16(out, 8);       // polyphony
    put_be32(out, 0x00010000u); // typical polyphony, 16.16
    put_be32(out, 0);       // synthesiser type: any
    PutPascal(out, "", 32); // synthesiser name
    PutPascal(out, "Part " + std::to_string(part + 1), 32);
    put_be32(out, gm); // instrument number
    put_be32(out, gm); // General MIDI number
    put_be32(out, kNoteRequestTail);
    return out;
}

uint32_t TotalDuration(const QtMusicMovieSpec& spec) {
    if (spec.duration) return spec.duration;
    uint32_t total = 0;
    for (const QtMusicSampleSpec& s : spec.samples)
        total += s.duration;
    return total;
}

Bytes Mdat(const QtMusicMovieSpec& spec) {
    Bytes payload;
    for (const QtMusicSampleSpec& s : spec.samples)
        for (uint32_t w : s.words)
            put_be32(payload, w);
    return Atom("mdat", payload);
}

Bytes Moov(const QtMusicMovieSpec& spec) {
    // The movie and media headers share one time scale, so this value serves the movie, track,
    // edit and media alike.
    const uint32_t duration = TotalDuration(spec);
    Bytes mvhd;
    put_be32(mvhd, 0);
    put_be32(mvhd, 0);
    put_be32(mvhd, 0);
    put_be32(mvhd, spec.time_scale);
    put_be32(mvhd, duration);
    put_be32(mvhd, 0x00010000u);
    put_be16(mvhd, 0x0100);
    PutZeros(mvhd, 10);
    PutMatrix(mvhd);
    PutZeros(mvhd, 24);
    put_be32(mvhd, 2); // next track id

    Bytes tkhd;
    put_be32(tkhd, 0x0000000Fu); // enabled, in movie, preview, poster
    put_be32(tkhd, 0);
    put_be32(tkhd, 0);
    put_be32(tkhd, 1); // track id
    put_be32(tkhd, 0);
    put_be32(tkhd, duration);
    PutZeros(tkhd, 8);
    put_be16(tkhd, 0);
    put_be16(tkhd, 0);
    put_be16(tkhd, 0x0100);
    put_be16(tkhd, 0);
    PutMatrix(tkhd);
    put_be32(tkhd, 0);
    put_be32(tkhd, 0);

    // One edit plays the whole media from time 0 at rate 1.0.
    Bytes elst;
    put_be32(elst, 0);
    put_be32(elst, 1);
    put_be32(elst, duration);
    put_be32(elst, 0);
    put_be32(elst, 0x00010000u);

    Bytes mdhd;
    put_be32(mdhd, 0);
    put_be32(mdhd, 0);
    put_be32(mdhd, 0);
    put_be32(mdhd, spec.time_scale);
    put_be32(mdhd, duration);
    put_be16(mdhd, 0);
    put_be16(mdhd, 0);

    Bytes hdlr;
    put_be32(hdlr, 0);
    PutType(hdlr, "mhlr");
    PutType(hdlr, "musi");
    PutZeros(hdlr, 12);
    put_u8(hdlr, 0);

    Bytes dref;
    put_be32(dref, 0);
    put_be32(dref, 1);
    put_be32(dref, 12);
    PutType(dref, "alis");
    put_be32(dref, 1); // the data is in this file

    Bytes requests;
    for (const auto& [part, gm] : spec.instruments) {
        const Bytes r = NoteRequest(part, gm);
        put_bytes(requests, r.data(), r.size());
    }
    // Closes the list even when there are no instruments.
    put_be32(requests, kNoteRequestEnd);
    Bytes stsd;
    put_be32(stsd, 0);
    put_be32(stsd, 1);
    // The 20 bytes are this size, the type, six zero bytes, the data reference and the flags.
    put_be32(stsd, uint32_t(20 + requests.size())); // the entry: its header and the requests
    PutType(stsd, "musi");
    PutZeros(stsd, 6);
    put_be16(stsd, 1); // data reference
    put_be32(stsd, 0); // flags
    put_bytes(stsd, requests.data(), requests.size());

    // Runs of equal durations, one size for all when they share it, one chunk per sample.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    // Durations 2400, 2400 and 600 become the runs (2, 2400) and (1, 600).
    for (const QtMusicSampleSpec& s : spec.samples) {
        if (!runs.empty() && runs.back().second == s.duration)
            ++runs.back().first;
        else
            runs.push_back({1, s.duration});
    }
    Bytes stts;
    put_be32(stts, 0);
    put_be32(stts, uint32_t(runs.size()));
    for (const auto& [count, delta] : runs) {
        put_be32(stts, count);
        put_be32(stts, delta);
    }
    // A single entry covers every chunk: from chunk 1 on, one sample each, using description 1.
    Bytes stsc;
    put_be32(stsc, 0);
    put_be32(stsc, 1);
    put_be32(stsc, 1);
    put_be32(stsc, 1);
    put_be32(stsc, 1);
    bool same = true;
    for (const QtMusicSampleSpec& s : spec.samples)
        same = same && s.words.size() == spec.samples.front().words.size();
    Bytes stsz;
    put_be32(stsz, 0);
    // A shared size is stated once and no table follows; unequal sizes put 0 here and one size per
    // sample after the count.
    put_be32(stsz, same && !spec.samples.empty()
                       ? uint32_t(spec.samples.front().words.size() * 4)
                       : 0);
    put_be32(stsz, uint32_t(spec.samples.size()));
    if (!same)
        for (const QtMusicSampleSpec& s : spec.samples)
            put_be32(stsz, uint32_t(s.words.size() * 4));
    Bytes stco;
    put_be32(stco, 0);
    put_be32(stco, uint32_t(spec.samples.size()));
    uint32_t offset = 8; // after the "mdat" header at the start of the file
    // With one sample per chunk, chunk offsets are sample offsets: samples of 3 and 2 words start
    // at 8 and 20. The order must match the one in which Mdat writes them.
    for (const QtMusicSampleSpec& s : spec.samples) {
        put_be32(stco, offset);
        offset += uint32_t(s.words.size() * 4);
    }

    const Bytes stbl = Atom("stbl", Join({Atom("stsd", stsd), Atom("stts", stts),
                                          Atom("stsc", stsc), Atom("stsz", stsz),
                                          Atom("stco", stco)}));
    const Bytes minf = Atom("minf", Join({Atom("dinf", Atom("dref", dref)), stbl}));
    const Bytes mdia = Atom("mdia", Join({Atom("mdhd", mdhd), Atom("hdlr", hdlr), minf}));
    const Bytes trak = Atom("trak", Join({Atom("tkhd", tkhd),
                                          spec.edit_list ? Atom("edts", Atom("elst", elst))
                                                         : Bytes{},
                                          mdia}));
    return Atom("moov", Join({Atom("mvhd", mvhd), trak}));
}

} // namespace

uint32_t qt_rest(uint32_t units) {
    return units & 0xFFFFFF;
}
uint32_t qt_marker(uint32_t value) {
    return 0x60000000u | (value & 0x1FFFFFFF);
}
// The key is stored less 32 to fit six bits. Part 1, key 60, velocity 96 and 600 units give
// 0x21730258.
uint32_t qt_note(int part, int key, int velocity, uint32_t units) {
    return 0x20000000u | uint32_t(part & 0x1F) << 24 | uint32_t((key - 32) & 0x3F) << 18 |
           uint32_t(velocity & 0x7F) << 11 | (units & 0x7FF);
}
// The two words belong together, in this order. With `high`, key 100 on part 0 gives 0x90006400;
// without it, key 60 gives 0x9000003C. Velocity and length go in the second word: 96 and 3000
// units give 0x98000BB8.
std::pair<uint32_t, uint32_t> qt_extended_note(int part, int key, int velocity, uint32_t units,
                                               bool high) {
    const uint32_t pitch = high ? uint32_t(key & 0xFF) << 8 : uint32_t(key & 0x7F);
    return {0x90000000u | uint32_t(part & 0xFFF) << 16 | pitch,
            0x80000000u | uint32_t(velocity & 0x7F) << 22 | (units & 0x3FFFFF)};
}
uint32_t qt_controller(int part, int controller, uint16_t value) {
    return 0x40000000u | uint32_t(part & 0x1F) << 24 | uint32_t(controller & 0xFF) << 16 | value;
}

Bytes qt_music_movie_bytes(const QtMusicMovieSpec& spec) {
    return Join({Mdat(spec), Moov(spec)});
}

// The data fork also begins with the mdat atom, so the offsets in `moov` hold for it unchanged.
// `moov` must not be null.
Bytes qt_music_data_fork_bytes(const QtMusicMovieSpec& spec, Bytes* moov) {
    *moov = Moov(spec);
    return Mdat(spec);
}

QtMusicMovieSpec qt_song_movie(const QtSongSpec& song) {
    // Every event word at its time, in the order they are given at one time: controllers and
    // markers first, then the parts' notes in part order.
    std::multimap<uint32_t, std::vector<uint32_t>> at;
    uint32_t end = 0;
    // A multimap keeps equal keys in insertion order, so the order of these three loops sets the
    // order of events at one time.
    for (const QtSongController& c : song.controllers)
        at.insert({c.time, {qt_controller(c.part, c.controller, c.value)}});
    for (uint32_t m : song.markers)
        at.insert({m, {qt_marker(m)}});
    for (const QtSongPart& p : song.parts) {
        uint32_t t = 0;
        for (const QtSongNote& n : p.notes) {
            // A pause adds no event but still moves the part's time on.
            if (n.key > 0) {
                // The short form has 6 bits for the key, 11 for the length and 5 for the part; a
                // note of 2048 units already needs the extended form.
                if (n.key >= 32 && n.key <= 95 && n.units <= 0x7FF && p.part < 32) {
                    at.insert({t, {qt_note(p.part, n.key, n.velocity, n.units)}});
                } else {
                    const auto [w, v] = qt_extended_note(p.part, n.key, n.velocity, n.units,
                                                         n.key >= 96);
                    at.insert({t, {w, v}});
                }
            }
            t += n.units;
        }
        // Only the parts set the length; controllers and markers at or after it reach no sample.
        end = std::max(end, t);
    }
    QtMusicMovieSpec movie;
    movie.time_scale = song.time_scale;
    movie.duration = end;
    for (const QtSongPart& p : song.parts)
        movie.instruments.push_back({p.part, p.instrument});
    // Cut at the sample boundaries, each sample's rests reaching its end.
    uint32_t now = 0;
    auto it = at.begin();
    // `sample_units` must be above 0, or `now` would not advance. A song whose parts add up to 0
    // units gives no samples.
    while (now < end) {
        QtMusicSampleSpec s;
        // One note of 3000 units with samples of 2400 gives samples of 2400 and 600. The note
        // keeps its full length in the first, followed by a rest of 2400; the second is just a
        // rest of 600.
        const uint32_t stop = std::min(end, now + song.sample_units);
        uint32_t t = now;
        // An event exactly at `stop` opens the next sample. `it` carries on from sample to sample,
        // so no event is written twice.
        for (; it != at.end() && it->first < stop; ++it) {
            // Rests alone move the time, not note lengths, so events at one time follow each other
            // with no rest between them.
            if (it->first > t) {
                s.words.push_back(qt_rest(it->first - t));
                t = it->first;
            }
            s.words.insert(s.words.end(), it->second.begin(), it->second.end());
        }
        if (stop > t) s.words.push_back(qt_rest(stop - t));
        s.duration = stop - now;
        movie.samples.push_back(std::move(s));
        now = stop;
    }
    return movie;
}
