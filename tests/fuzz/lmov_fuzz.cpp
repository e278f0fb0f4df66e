// The LMov film reader and its scanline decoder on any bytes: a film it opens has its records
// and sound inside the file, and every frame decodes or fails without touching memory past the
// frame buffer or the record.
#include "nebulon/nbl_lmov.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>

FUZZ_TARGET(data, size) {
    NblMovie movie;
    if (nbl_lmov_open_bytes(data, size, "fuzz.dcMov", &movie) != 0) {
        if (movie.file || movie.frame || movie.records || movie.audio) std::abort();
        return 0;
    }
    for (uint32_t k = 0; k < movie.record_count; ++k) {
        const NblMovieRecord& r = movie.records[k];
        if (uint64_t(r.offset) + r.length > movie.file_length) std::abort();
    }
    if (movie.audio_length > movie.file_length || movie.video_frames == 0) std::abort();
    for (int frame = 0; frame < 64; ++frame)
        if (nbl_lmov_next_frame(&movie) == 0) break;
    nbl_lmov_close(&movie);
    return 0;
}
