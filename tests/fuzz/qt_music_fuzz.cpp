// The QuickTime music movie reader on any bytes, with its movie atom in the file and, with the
// file's own movie atom renamed away, taken from a movie resource holding the same bytes. What
// it accepts must be a song the player can run: events sorted, each at or before the media's
// end, on a part that has an instrument, notes within MIDI's keys.
#include "nebulon/nbl_qt_music.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(const QtMusic& m, int result) {
    if (result != 0) {
        if (m.events || m.event_count) std::abort();
        return;
    }
    if (!m.events || m.event_count == 0 || m.event_count > QT_MUSIC_MAX_EVENTS ||
        m.time_scale == 0 || m.time_scale > QT_MUSIC_MAX_TIME_SCALE)
        std::abort();
    for (uint64_t i = 0; i < m.event_count; ++i) {
        const QtMusicEvent& e = m.events[i];
        if (e.time > m.duration || e.part >= QT_MUSIC_PARTS || m.instrument[e.part] == 0 ||
            e.kind > QT_EVENT_CONTROLLER || (e.kind != QT_EVENT_CONTROLLER && e.key > 127) ||
            (i > 0 && nbl_qt_event_order(e, m.events[i - 1])))
            std::abort();
    }
}

} // namespace

FUZZ_TARGET(data, size) {
    QtMusic m;
    Check(m, nbl_qt_music_from_bytes(data, size, nullptr, 0, "fuzz.MooV", &m));
    nbl_qt_music_free(&m);

    std::vector<uint8_t> fork(data, data + size);
    for (size_t i = 0; i + 4 <= fork.size(); ++i)
        if (std::memcmp(&fork[i], "moov", 4) == 0) std::memcpy(&fork[i], "free", 4);
    Check(m, nbl_qt_music_from_bytes(fork.data(), fork.size(), data, size, "fuzz.MooV", &m));
    nbl_qt_music_free(&m);
    return 0;
}
