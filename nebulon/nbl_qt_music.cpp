/*
 * Turns a QuickTime movie with one music track into a time-sorted list of note and controller
 * events. nbl_qt_music_read loads the file, fetches the movie header from a resource fork if the
 * file has none, and passes both to nbl_qt_music_from_bytes. There Reader checks the headers and
 * tables, records each part's instrument and decodes the samples, refusing whatever falls outside
 * the narrow form it supports. The steps share the QtMusic being filled and must keep their order:
 * the event decoder relies on the duration, the instruments and the event buffer set before it.
 * The result holds no pointers into the loaded bytes.
 */
#include "nebulon/nbl_qt_music.h"

#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_mac.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Stage names for the error text, telling which step refused the file.
constexpr char kMovieAtoms[] = "movie atoms";
constexpr char kMediaHeader[] = "media header";
constexpr char kEditList[] = "edit list";
constexpr char kSampleTables[] = "sample tables";
constexpr char kInstruments[] = "instrument requests";
constexpr char kTimedEvents[] = "timed events";
// Output frames per second; used to refuse media shorter than one frame.
constexpr uint32_t kRate = 48000;

// Atom fields are big-endian. Each byte is widened before the shift, so a high top byte cannot
// overflow a signed int.
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Sets the error text and hands back nbl_fail's result, so that a failed check can return in one
// statement.
int Malformed(const char* stage, const char* path) {
    return nbl_fail("Unsupported or malformed NBL QuickTime music (%s): %s", stage, path);
}

// An atom's payload inside the bytes being read.
struct Span {
    const uint8_t* data = nullptr;
    uint64_t begin = 0, end = 0;
    uint64_t size() const { return end - begin; }
    // Not bounds-checked: compare size() with the end of the field first.
    const uint8_t* at(uint64_t offset) const { return data + begin + offset; }
    uint32_t u32(uint64_t offset) const { return Be32(at(offset)); }
};

// The one atom of `type` inside `parent`: false when it is missing or the search is malformed.
bool Child(const Span& parent, const char type[4], Span* out) {
    uint64_t b = 0, e = 0;
    // Two atoms of the same type count as malformed, so success means exactly one.
    if (nbl_qt_find_atom(parent.data, parent.begin, parent.end, type, &b, &e) != QT_ATOM_FOUND)
        return false;
    *out = Span{parent.data, b, e};
    return true;
}
// Follows nested atom types down from `root`; `out` is set only if the whole path exists. `at` is
// both parent and result, which works because Child builds the new Span before assigning it.
bool Path(const Span& root, std::initializer_list<const char*> types, Span* out) {
    Span at = root;
    for (const char* type : types)
        if (!Child(at, type, &at)) return false;
    *out = at;
    return true;
}

// One parse of one movie header. It owns none of its pointers, and a failed step may leave `music`
// partly filled for nbl_qt_music_from_bytes to free. Sample offsets refer to `file`, even when the
// header came from a resource.
struct Reader {
    const uint8_t* file;
    uint64_t file_size;
    const char* path;
    QtMusic* music;

    int Parse(const Span& moov) {
        Span trak, mdia;
        // Child refuses duplicates, so a movie with two tracks stops here.
        if (!Child(moov, "trak", &trak) || !Child(trak, "mdia", &mdia))
            return Malformed(kMediaHeader, path);
        if (MediaHeader(mdia) != 0) return -1;
        if (EditList(trak) != 0) return -1;
        return SampleTables(mdia);
    }

    int MediaHeader(const Span& mdia) {
        Span hdlr, mdhd;
        // The handler subtype at byte 8 must be music, and the media header must be the 24-byte
        // version 0 form, which puts the time scale at 12 and the duration at 16.
        if (!Child(mdia, "hdlr", &hdlr) || hdlr.size() < 12 ||
            std::memcmp(hdlr.at(8), "musi", 4) != 0 || !Child(mdia, "mdhd", &mdhd) ||
            mdhd.size() != 24 || mdhd.u32(0) != 0)
            return Malformed(kMediaHeader, path);
        const uint32_t scale = mdhd.u32(12), duration = mdhd.u32(16);
        // The products are 64-bit so they cannot wrap. At a scale of 600, a duration of 6000 is 10
        // seconds; a duration of 0 is always refused.
        if (scale < 1 || scale > QT_MUSIC_MAX_TIME_SCALE || uint64_t(duration) * kRate < scale ||
            uint64_t(duration) > uint64_t(QT_MUSIC_MAX_SECONDS) * scale)
            return Malformed(kMediaHeader, path);
        music->time_scale = scale;
        music->duration = duration;
        return 0;
    }

    // No edit list is fine. One that exists must hold a single edit starting at media time 0 at
    // rate 1.0 (0x00010000 in 16.16), so event times need no remapping.
    int EditList(const Span& trak) {
        uint64_t b = 0, e = 0;
        const QtAtomFind edts = nbl_qt_find_atom(trak.data, trak.begin, trak.end, "edts", &b, &e);
        if (edts == QT_ATOM_NOT_FOUND) return 0;
        Span elst;
        if (edts == QT_ATOM_MALFORMED || !Child(Span{trak.data, b, e}, "elst", &elst) ||
            elst.size() != 20 || *elst.at(0) != 0 || elst.u32(4) != 1 || elst.u32(12) != 0 ||
            elst.u32(16) != 0x00010000u)
            return Malformed(kEditList, path);
        return 0;
    }

    int SampleTables(const Span& mdia) {
        Span dref, stbl, stsd, stsz, stco, stsc, stts;
        // The single data reference must carry flag 1, meaning the media is in this same file; the
        // chunk offsets below depend on that.
        if (!Path(mdia, {"minf", "dinf", "dref"}, &dref) || dref.size() != 20 ||
            *dref.at(0) != 0 || dref.u32(4) != 1 || dref.u32(8) != 12 ||
            std::memcmp(dref.at(12), "alis", 4) != 0 || dref.u32(16) != 1)
            return Malformed(kSampleTables, path);
        // One music description must fill the whole table: its size is the atom's less the 8 bytes
        // of version and count. The instrument requests start at byte 28.
        if (!Path(mdia, {"minf", "stbl"}, &stbl) || !Child(stbl, "stsd", &stsd) ||
            stsd.size() <= 27 || *stsd.at(0) != 0 || stsd.u32(4) != 1 ||
            stsd.u32(8) != stsd.size() - 8 || std::memcmp(stsd.at(12), "musi", 4) != 0 ||
            stsd.u32(16) != 0 || Be16(stsd.at(20)) != 0 || Be16(stsd.at(22)) != 1 ||
            stsd.u32(24) != 0)
            return Malformed(kSampleTables, path);
        // The one sample-to-chunk entry says every chunk holds one sample, so chunk offset i is
        // also the offset of sample i.
        if (!Child(stbl, "stsz", &stsz) || stsz.size() < 12 || *stsz.at(0) != 0 ||
            !Child(stbl, "stco", &stco) || stco.size() < 8 || *stco.at(0) != 0 ||
            !Child(stbl, "stsc", &stsc) || stsc.size() != 20 || *stsc.at(0) != 0 ||
            stsc.u32(4) != 1 || stsc.u32(8) != 1 || stsc.u32(12) != 1 || stsc.u32(16) != 1 ||
            !Child(stbl, "stts", &stts) || stts.size() < 16 || *stts.at(0) != 0)
            return Malformed(kSampleTables, path);

        // The layout of the samples.
        const uint32_t common_size = stsz.u32(4), n = stsz.u32(8);
        // The size table exists only when there is no common size. For 3 samples of differing
        // sizes, stsz must be 24 bytes and stco 20.
        if (n < 1 || n > QT_MUSIC_MAX_SAMPLES || stco.u32(4) != n ||
            stsz.size() != (common_size ? 12u : 12u + 4ull * n) || stco.size() != 8u + 4ull * n)
            return Malformed(kSampleTables, path);
        const uint32_t entries = stts.u32(4);
        // Times are stored as runs of equal length, so there can be no more runs than samples.
        if (entries < 1 || entries > n || stts.size() != 8u + 8ull * entries)
            return Malformed(kSampleTables, path);
        uint64_t total = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t size = common_size ? common_size : stsz.u32(12 + 4ull * i);
            const uint64_t offset = stco.u32(8 + 4ull * i);
            // Samples are made of 4-byte words. The offset is compared with the file size before
            // the subtraction, which would otherwise wrap.
            if (size == 0 || size % 4 != 0 || offset < 8 || offset > file_size ||
                size > file_size - offset)
                return Malformed(kSampleTables, path);
            total += size;
        }
        // A 4-byte word yields at most two events, a note's on and off, so 12 bytes need room for
        // 6.
        const uint64_t capacity = total / 2;
        if (capacity > QT_MUSIC_MAX_EVENTS) return Malformed(kSampleTables, path);

        music->events =
            static_cast<QtMusicEvent*>(std::malloc(size_t(capacity) * sizeof(QtMusicEvent)));
        if (!music->events) return nbl_fail("Out of memory");
        // Must come before the events: a note or controller for a part without an instrument is
        // refused.
        if (NoteRequests(Span{stsd.data, stsd.begin + 28, stsd.end}) != 0) return -1;
        return TimedEvents(stsz, stco, stts, n, common_size, capacity);
    }

    // Reads fixed-size requests until the end mark, after which only zero bytes may follow.
    // Running out of bytes before the mark is an error.
    int NoteRequests(const Span& s) {
        uint64_t at = 0;
        for (;;) {
            if (s.size() - at < 4) return Malformed(kInstruments, path);
            const uint32_t w = s.u32(at);
            if (w == QT_NOTE_REQUEST_END) {
                for (uint64_t i = at + 4; i < s.size(); ++i)
                    if (*s.at(i) != 0) return Malformed(kInstruments, path);
                return 0;
            }
            if (w >> 28 != 0xF || s.size() - at < QT_NOTE_REQUEST_BYTES ||
                (w & 0xFFFF) != QT_NOTE_REQUEST_WORDS ||
                s.u32(at + QT_NOTE_REQUEST_BYTES - 4) != QT_NOTE_REQUEST_TAIL)
                return Malformed(kInstruments, path);
            // The part number is in bits 16 to 27, so a first word starting 0xF003 is for part 3.
            const uint32_t part = (w >> 16) & 0xFFF;
            const uint32_t gm = s.u32(at + 84);
            const bool melodic = gm >= 1 && gm <= 128;
            const bool drums = gm >= QT_MUSIC_DRUM_KIT + 1u && gm <= QT_MUSIC_DRUM_KIT + 128u;
            // Zero means no instrument yet, so a non-zero entry is a second request for the same
            // part and is refused.
            if (part >= QT_MUSIC_PARTS || !(melodic || drums) || music->instrument[part] != 0)
                return Malformed(kInstruments, path);
            music->instrument[part] = uint16_t(gm);
            at += QT_NOTE_REQUEST_BYTES;
        }
    }

    // Decodes the samples in order while walking the time runs. `time` and `sequence` carry on
    // from one sample to the next, and each sample's rests must add up to exactly its run's delta.
    int TimedEvents(const Span& stsz, const Span& stco, const Span& stts, uint32_t n,
                    uint32_t common_size, uint64_t capacity) {
        uint64_t time = 0;
        uint32_t sequence = 0;
        uint32_t sample = 0;
        const uint32_t entries = stts.u32(4);
        for (uint32_t e = 0; e < entries; ++e) {
            const uint32_t count = stts.u32(8 + 8ull * e);
            const uint32_t delta = stts.u32(12 + 8ull * e);
            // Checked against the samples still left, so the table reads below stay within n.
            if (count == 0 || count > n - sample) return Malformed(kTimedEvents, path);
            for (uint32_t k = 0; k < count; ++k, ++sample) {
                const uint64_t size = common_size ? common_size : stsz.u32(12 + 4ull * sample);
                const uint64_t offset = stco.u32(8 + 4ull * sample);
                const uint64_t before = time;
                if (before + delta > music->duration) return Malformed(kTimedEvents, path);
                if (nbl_qt_music_events(file + offset, size, music, capacity, &time, &sequence) !=
                        0 ||
                    time != before + delta)
                    return Malformed(kTimedEvents, path);
            }
        }
        // Every sample is timed, the last one ends the media, and the song plays something.
        if (sample != n || time != music->duration || music->event_count == 0)
            return Malformed(kTimedEvents, path);
        // Needed because a note's off is stored right after its on, though it falls later than
        // events decoded after it.
        std::sort(music->events, music->events + music->event_count, nbl_qt_event_order);
        return 0;
    }
};

// The minimum of 8 bytes is one atom header. Only result 1 still needs an error text; the other
// failures have set theirs.
int ReadMovieFile(const char* path, NblBlob* out) {
    const int r = nbl_read_sized_file(path, 8, QT_MUSIC_MAX_FILE, out);
    return r == 1 ? Malformed(kMovieAtoms, path) : r == 0 ? 0 : -1;
}

// The movie resource 'moov' 128 beside the file: its own fork file, the named fork, then the
// AppleDouble file "._<name>" in the same folder. The last reader's error stands when none has
// it.
int ReadMovieResource(const char* path, NblBlob* out) {
    const std::string p = path;
    if (p.size() > 4095) return Malformed(kMovieAtoms, path);
    const size_t slash = p.find_last_of("/\\");
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    // For "MIDI/INTRO.MooV" these are "MIDI/INTRO.MooV.rsrc", "MIDI/INTRO.MooV/..namedfork/rsrc"
    // and "MIDI/._INTRO.MooV".
    const std::string forks[] = {p + ".rsrc", p + "/..namedfork/rsrc",
                                 p.substr(0, name_at) + "._" + p.substr(name_at)};
    int r = -1;
    for (const std::string& fork : forks)
        if ((r = nbl_read_mac_resource(fork.c_str(), "moov", 128, out)) == 0) return 0;
    return r;
}

} // namespace

// On 0 the caller owns the bytes and frees them with nbl_blob_free. A size outside the limits, or
// one that cannot be found, gives 1 with no error text, so the caller can word it; 2 means out of
// memory.
int nbl_read_sized_file(const char* path, uint64_t min_bytes, uint64_t max_bytes, NblBlob* out) {
    *out = NblBlob{};
    FILE* f = OpenFileForReading(path, 0);
    if (!f) return nbl_fail("Couldn't open %s: %s", path, std::strerror(errno));
    long end = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) end = std::ftell(f);
    if (end < 0 || uint64_t(end) < min_bytes || uint64_t(end) > max_bytes) {
        std::fclose(f);
        return 1;
    }
    std::rewind(f);
    // The extra byte keeps the request above zero, since malloc(0) may return null and look like a
    // lack of memory.
    out->data = static_cast<uint8_t*>(std::malloc(size_t(end) + 1));
    if (!out->data) {
        std::fclose(f);
        nbl_fail("Out of memory");
        return 2;
    }
    const size_t got = std::fread(out->data, 1, size_t(end), f);
    std::fclose(f);
    if (got != size_t(end)) {
        nbl_blob_free(out);
        return nbl_fail("Couldn't read %s", path);
    }
    out->length = uint64_t(end);
    return 0;
}

// Clearing the struct makes a second call harmless and leaves no pointer to the freed events.
void nbl_qt_music_free(QtMusic* music) {
    std::free(music->events);
    *music = QtMusic{};
}

// Looks only at the atoms directly inside the range, and reads on to the end after a match so that
// a duplicate or a broken later atom is noticed. The payload bounds mean something only on
// QT_ATOM_FOUND.
QtAtomFind nbl_qt_find_atom(const uint8_t* data, uint64_t begin, uint64_t end, const char type[4],
                            uint64_t* payload_begin, uint64_t* payload_end) {
    bool found = false;
    uint64_t at = begin;
    while (at < end) {
        if (end - at < 8) return QT_ATOM_MALFORMED;
        uint64_t size = Be32(data + at);
        // Size 0 means the atom runs to the end of its parent.
        if (size == 0) size = end - at;
        // A size of at least 8 also guarantees that the loop advances. Size 1, the mark of a
        // 64-bit size, is refused here too.
        if (size < 8 || size > end - at) return QT_ATOM_MALFORMED;
        if (std::memcmp(data + at + 4, type, 4) == 0) {
            if (found) return QT_ATOM_MALFORMED;
            found = true;
            *payload_begin = at + 8;
            *payload_end = at + size;
        }
        at += size;
    }
    return found ? QT_ATOM_FOUND : QT_ATOM_NOT_FOUND;
}

bool nbl_qt_event_order(const QtMusicEvent& a, const QtMusicEvent& b) {
    // The sequence number breaks ties, so events at the same time keep their order in the file,
    // which std::sort alone does not promise.
    return a.time != b.time ? a.time < b.time : a.sequence < b.sequence;
}

// Decodes one sample's words, appending to music->events and moving `time` on. Only rests advance
// the time, so notes with no rest between them sound together. A failure leaves the events added
// so far in place.
int nbl_qt_music_events(const uint8_t* bytes, uint64_t size, QtMusic* music, uint64_t capacity,
                        uint64_t* time, uint32_t* sequence) {
    const uint64_t duration = music->duration;
    // Does not check for room; callers do that first. The narrowing of `when` loses nothing, as it
    // never exceeds the 32-bit duration.
    auto add = [&](uint8_t kind, uint16_t part, uint8_t key, uint16_t value, uint64_t when) {
        music->events[music->event_count++] =
            QtMusicEvent{uint32_t(when), (*sequence)++, part, value, kind, key};
    };
    // Velocity 0 gives a lone note-off at the current time; any other gives an on now and an off
    // after `length`. The part is range-checked before it indexes the instruments.
    auto note = [&](uint32_t part, uint32_t key, uint32_t velocity, uint32_t length) {
        if (part >= QT_MUSIC_PARTS || music->instrument[part] == 0 || key > 127 ||
            *time + length > duration || capacity - music->event_count < 2)
            return false;
        add(velocity ? QT_EVENT_NOTE_ON : QT_EVENT_NOTE_OFF, uint16_t(part), uint8_t(key),
            uint16_t(velocity), *time);
        if (velocity) add(QT_EVENT_NOTE_OFF, uint16_t(part), uint8_t(key), 0, *time + length);
        return true;
    };
    uint64_t at = 0;
    while (at < size) {
        if (size - at < 4) return -1;
        const uint32_t w = Be32(bytes + at);
        at += 4;
        const uint32_t type = w >> 29;
        if (w >> 28 == 0xF) return -1; // a general event belongs in the description
        if (type == 0) {               // rest
            const uint32_t length = w & 0xFFFFFF;
            if (*time + length > duration) return -1;
            *time += length;
        } else if (type == 3) { // marker
        } else if (w >> 28 == 0x9) { // extended note
            if (size - at < 4) return -1;
            const uint32_t v = Be32(bytes + at);
            at += 4;
            // The second word must begin with the bits 10; it carries the velocity and a 22-bit
            // length.
            if (v >> 30 != 2) return -1;
            const uint32_t pitch = w & 0xFFFF;
            uint32_t key = pitch;
            // Values of 128 and up are 8.8 fixed point and must be whole semitones: 0x3C00 gives
            // key 60, while 0x3C80 is refused.
            if (pitch >= 128) {
                if ((pitch & 0xFF) != 0) return -1;
                key = pitch >> 8;
            }
            if (!note((w >> 16) & 0xFFF, key, (v >> 22) & 0x7F, v & 0x3FFFFF)) return -1;
        } else if (type == 1) { // note
            // The short form has a 6-bit pitch counted from 32, so 28 means key 60 and the range
            // is 32 to 95. Its length is at most 2047.
            if (!note((w >> 24) & 0x1F, ((w >> 18) & 0x3F) + 32, (w >> 11) & 0x7F, w & 0x7FF))
                return -1;
        } else if (type == 2) { // controller
            const uint32_t part = (w >> 24) & 0x1F;
            if (music->instrument[part] == 0 || capacity - music->event_count < 1) return -1;
            add(QT_EVENT_CONTROLLER, uint16_t(part), uint8_t((w >> 16) & 0xFF),
                uint16_t(w & 0xFFFF), *time);
        } else {
            return -1;
        }
    }
    return 0;
}

// The resource is consulted only if the file has no movie header at all; a malformed one in the
// file is an error even when a good resource is given.
int nbl_qt_music_from_bytes(const uint8_t* data, uint64_t size, const uint8_t* moov_resource,
                            uint64_t moov_resource_size, const char* path, QtMusic* music) {
    *music = QtMusic{};
    if (size < 8 || size > QT_MUSIC_MAX_FILE) return Malformed(kMovieAtoms, path);
    uint64_t b = 0, e = 0;
    Span moov;
    switch (nbl_qt_find_atom(data, 0, size, "moov", &b, &e)) {
    case QT_ATOM_MALFORMED:
        return Malformed(kMovieAtoms, path);
    case QT_ATOM_FOUND:
        moov = Span{data, b, e};
        break;
    case QT_ATOM_NOT_FOUND:
        if (!moov_resource ||
            nbl_qt_find_atom(moov_resource, 0, moov_resource_size, "moov", &b, &e) !=
                QT_ATOM_FOUND)
            return Malformed(kMovieAtoms, path);
        moov = Span{moov_resource, b, e};
        break;
    }
    Reader reader{data, size, path, music};
    if (reader.Parse(moov) != 0) {
        // Releases the event buffer of a parse that failed midway, so the caller gets an empty
        // struct.
        nbl_qt_music_free(music);
        return -1;
    }
    return 0;
}

int nbl_qt_music_read(const char* path, QtMusic* music) {
    *music = QtMusic{};
    NblBlob file;
    if (ReadMovieFile(path, &file) != 0) return -1;
    uint64_t b = 0, e = 0;
    NblBlob resource;
    const QtAtomFind moov = nbl_qt_find_atom(file.data, 0, file.length, "moov", &b, &e);
    // This search only decides whether the resource is needed. A malformed file goes on with an
    // empty resource, and nbl_qt_music_from_bytes reports it.
    if (moov == QT_ATOM_NOT_FOUND && ReadMovieResource(path, &resource) != 0) {
        nbl_blob_free(&file);
        return -1;
    }
    const int r = nbl_qt_music_from_bytes(file.data, file.length, resource.data, resource.length,
                                          path, music);
    nbl_blob_free(&resource);
    nbl_blob_free(&file);
    return r;
}
