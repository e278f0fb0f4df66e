// Stream files of any bytes through the Streamer: opened, every packet read, the choice of the
// next packet walked, every sub-file opened and read whole. A file that opens must serve every read
// to its end, one chunk per service, without touching memory outside its buffers.
#include "audio/streamer.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& FuzzFile() {
    return FuzzInputPath("stream-fuzz", ".str");
}

bool WriteInput(const uint8_t* data, size_t size) {
    return WriteFuzzInput(FuzzFile(), data, size);
}

// A packed chunk the library cannot decode ends the process by design; such sub-files are
// left unread so the run goes on.
bool ChunksDecode(const uint8_t* data, const StreamSubFile& s) {
    const uint32_t capacity = Streamer_file.header.chunk_buffer_bytes;
    std::vector<uint8_t> decoded(capacity);
    for (uint32_t k = 0; k < s.chunk_count; ++k) {
        const StreamChunk& c = Streamer_file.chunks[s.first_chunk + k];
        if (c.stored_size >= 0) continue;
        for (uint32_t n = 0; n < c.copy_count; ++n) {
            uint32_t produced = 0;
            const uint8_t* stored = data + Streamer_file.copies[c.first_copy + n];
            if (stream_unpack_chunk(stored, uint32_t(-c.stored_size), decoded.data(), capacity,
                                    &produced) != 0 ||
                produced != c.end - c.start)
                return false;
        }
    }
    return true;
}

} // namespace

FUZZ_TARGET(data, size) {
    if (!WriteInput(data, size)) return 0;
    Streamer_flags = STREAMER_STARTED;
    if (Streamer_open(FuzzFile().c_str()) == 0) {
        const StreamHeader& h = Streamer_file.header;
        if (Streamer_file.length_bytes != size) std::abort();
        if ((h.packet_count != 0) != ((Streamer_flags & STREAMER_HAS_AUDIO) != 0)) std::abort();
        if (h.packet_count && Streamer_bytes_per_second == 0) std::abort();
        std::vector<uint8_t> pcm;
        for (uint32_t i = 0; i < h.packet_count; ++i) {
            const StreamPacket& p = Streamer_file.packets[i];
            pcm.resize(p.end - p.start);
            if (stream_file_read_packet(&Streamer_file, i, pcm.data(), pcm.size()) !=
                long(pcm.size()))
                std::abort();
        }
        // The playback's choices stay inside the table, whatever the trigger and intensity.
        uint32_t packet = 0;
        for (uint32_t step = 0; h.packet_count && step < 4 * h.packet_count + 64; ++step) {
            Streamer_trigger(int(step % 70));
            Streamer_set_intensity(int(step * 7));
            packet = Streamer_next_packet(packet);
            if (packet >= h.packet_count) std::abort();
            if (step % 5 == 0) {
                Streamer_set_position(packet);
                Streamer_jump(int(step % 130));
                packet = Streamer_get_position();
                if (packet >= h.packet_count) std::abort();
            }
        }
        Streamer_trigger(255);
        Streamer_flags.fetch_and(~STREAMER_END);
        for (uint32_t i = 0; i < h.subfile_count; ++i) {
            const StreamSubFile& s = Streamer_file.subfiles[i];
            if (!ChunksDecode(data, s)) continue;
            StreamHandle* handle = open_file_entry(&s, 0);
            std::vector<uint8_t> out(s.size);
            if (Streamer_read(handle, out.data(), s.size) != s.size) std::abort();
            for (uint32_t pass = 0; Streamer_read_pending(handle); ++pass) {
                if (pass >= s.chunk_count) std::abort();
                Streamer_serve_read(handle);
            }
            if (Streamer_tell(handle) != s.size) std::abort();
            Streamer_close_file(handle);
        }
        Streamer_close();
    }
    Streamer_flags = 0;
    std::remove(FuzzFile().c_str());
    return 0;
}
