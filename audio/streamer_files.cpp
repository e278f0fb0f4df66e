// The Streamer's file layer: the open stream file, its chunk buffers and the sub-file handles.
#include "audio/sound_message.h"
#include "audio/streamer.h"
#include "platform/byte_order.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Opens and closes the stream file and serves reads of the sub-files inside it. A handle sits on
// the open or the pending list under the handle mutex. Streamer_read moves it to pending and wakes
// the Streamer thread, whose calls of Streamer_serve_read copy out up to one chunk each until
// nothing remains. CompleteRead then moves the handle back and signals its event. The state mutex
// covers the file, its buffers and the decoded chunk, and is taken before the handle mutex where
// both are held.
std::atomic<uint32_t> Streamer_flags{0};
StreamFile Streamer_file;
uint8_t* Streamer_stored_buffer = nullptr;
uint8_t* Streamer_decoded_buffer = nullptr;
int32_t Streamer_decoded_chunk = -1;
uint32_t Streamer_bytes_per_second = 0;
std::atomic<uint32_t> Streamer_current_packet{0};
uint32_t Streamer_return_depth = 0;
std::atomic<uint32_t> Streamer_service_counter{0};
std::atomic<uint16_t> Streamer_volume{65535};
StreamHandle* Streamer_open_handles = nullptr;
StreamHandle* Streamer_pending_handles = nullptr;
std::mutex Streamer_handle_mutex;
std::mutex Streamer_state_mutex;
Win32Handle* Streamer_event = nullptr;

namespace {

constexpr const char* kModule = "Streamer\\streamer";

StreamerDspCalls s_dsp{};

void WakeThread() {
    if (Streamer_event) win32_set_event(Streamer_event);
}

// Under the handle-list mutex.
void Unlink(StreamHandle* h) {
    // The pending flag tells which list holds the handle, so callers unlink first and change the
    // flag afterwards.
    StreamHandle*& head =
        (h->flags & STREAM_HANDLE_PENDING) ? Streamer_pending_handles : Streamer_open_handles;
    if (h->previous)
        h->previous->next = h->next;
    else if (head == h)
        head = h->next;
    if (h->next) h->next->previous = h->previous;
    h->previous = h->next = nullptr;
}

// The caller holds the handle mutex and sets the flag to match the list.
void PushFront(StreamHandle*& head, StreamHandle* h) {
    h->previous = nullptr;
    h->next = head;
    if (head) head->previous = h;
    head = h;
}

bool IsPending(StreamHandle* h) {
    std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
    return (h->flags & STREAM_HANDLE_PENDING) != 0;
}

// The event is manual-reset, so a read that completes between the check and the wait still lets
// the wait return. Never call this with the state mutex held: the thread needs it to serve the
// read.
void WaitForRead(StreamHandle* h) {
    if (IsPending(h)) win32_wait_for_single_object(h->event, WIN32_INFINITE);
}

void CompleteRead(StreamHandle* h) {
    {
        std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
        Unlink(h);
        h->flags &= ~STREAM_HANDLE_PENDING;
        PushFront(Streamer_open_handles, h);
    }
    // Signalled last, so a thread woken by it finds the handle already on the open list.
    win32_set_event(h->event);
}

void* AllocBuffer(uint32_t size_bytes) {
    // calloc may return null for zero bytes, which would pass for a failure, so a file without
    // chunks gets one byte.
    void* block = std::calloc(1, size_bytes ? size_bytes : 1);
    if (!block) sound_fatal(kModule, __LINE__, "Failed to allocate file_buffer!\n");
    return block;
}

// Reads into `destination`; bytes the file no longer has read as silence.
void ReadOrZero(std::FILE* file, uint8_t* destination, size_t length) {
    size_t got = stream_fread(file, destination, length);
    if (got < length) std::memset(destination + got, 0, length - got);
}

// The copy the loop settles on: the one at `position`, or else the last one compared.
uint32_t NearestCopy(const uint32_t* copies, uint32_t count, uint32_t position) {
    // Needs ascending offsets and a count of at least 1, as copies[last] is read even if the loop
    // never runs. With copies 100, 500, 900 and position 600 it compares 500, then 900, and
    // returns 900.
    uint32_t lo = 0, hi = count, last = 0;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        last = mid;
        if (copies[mid] < position)
            lo = mid + 1;
        else if (copies[mid] > position)
            hi = mid;
        else
            break;
    }
    return copies[last];
}

// Loads chunk `index` into the decoded buffer from the copy nearest to the file's position.
void LoadChunk(uint32_t index) {
    const StreamChunk& c = Streamer_file.chunks[index];
    if (c.copy_count == 0) sound_fatal(kModule, __LINE__, "File chunk without packet!\n");
    std::FILE* file = Streamer_file.file;
    // The position is wherever the last read or seek on this file left it, so the copy chosen can
    // differ from one load to the next.
    const uint32_t offset =
        NearestCopy(Streamer_file.copies + c.first_copy, c.copy_count, stream_ftell(file));
    stream_fseek(file, offset);
    const uint32_t decoded_size = c.end - c.start;
    if (c.stored_size < 0) {
        // A stored_size of -3000 with start 8192 and end 16384 means 3000 packed bytes that must
        // unpack to exactly 8192.
        const uint32_t stored_size = uint32_t(-c.stored_size);
        ReadOrZero(file, Streamer_stored_buffer, stored_size);
        Streamer_unpack(Streamer_stored_buffer, Streamer_decoded_buffer, decoded_size, stored_size);
    } else {
        // An unpacked chunk goes straight into the decoded buffer; the stored buffer is not
        // touched.
        ReadOrZero(file, Streamer_decoded_buffer, uint32_t(c.stored_size));
    }
    Streamer_decoded_chunk = int32_t(index);
}

} // namespace

void Streamer_set_dsp_calls(const StreamerDspCalls* calls) {
    // The table is copied, so the caller's struct may go away. Null clears every call.
    s_dsp = calls ? *calls : StreamerDspCalls{};
}

StreamerDspCalls Streamer_get_dsp_calls() {
    return s_dsp;
}

int Streamer_open(const char* path) {
    if (!(Streamer_flags & STREAMER_STARTED)) {
        sound_warning(kModule, __LINE__, "Streamer not ready to open stream file!\n");
        return -1;
    }
    if (Streamer_flags & STREAMER_FILE_OPEN) Streamer_close();

    Streamer_current_packet = 0;
    Streamer_decoded_chunk = -1;
    Streamer_return_depth = 0;
    // Returns lead into this file's table only.
    std::fill(std::begin(Streamer_return_stack), std::end(Streamer_return_stack), 0u);

    StreamFile loaded;
    // Any earlier file is closed by now, so a failed load leaves none open.
    if (stream_file_load(path, &loaded) != 0) return -1;
    const StreamHeader& h = loaded.header;
    {
        std::lock_guard<std::mutex> lock(Streamer_state_mutex);
        // A plain member copy hands the FILE and the tables to Streamer_file. StreamFile has no
        // destructor, so `loaded` frees nothing when it goes out of scope.
        Streamer_file = loaded;
        if (h.packet_count) {
            Streamer_flags.fetch_or(STREAMER_HAS_AUDIO);
            // A refused DSP stream only clears the audio flag: the open goes on and the sub-files
            // stay readable. With no alloc_stream set, the flag stays.
            if (s_dsp.alloc_stream &&
                s_dsp.alloc_stream(h.ring_size_bytes, h.rate_hz, h.bits, h.channels) != 0) {
                sound_warning(kModule, __LINE__, "No DSP stream for the music of %s\n", path);
                Streamer_flags.fetch_and(~STREAMER_HAS_AUDIO);
            } else if (s_dsp.set_stream_volume) {
                // Muting affects only the DSP stream; Streamer_volume keeps the volume that was
                // asked for.
                const bool muted = s_dsp.song_mutes_game_music && s_dsp.song_mutes_game_music();
                s_dsp.set_stream_volume(muted ? 0 : Streamer_volume.load());
            }
            // 44100 Hz, 2 channels and 16 bits give 176400 bytes per second.
            Streamer_bytes_per_second = uint32_t(h.rate_hz) * h.channels * h.bits / 8;
        }
        Streamer_stored_buffer = static_cast<uint8_t*>(AllocBuffer(h.chunk_buffer_bytes));
        Streamer_decoded_buffer = static_cast<uint8_t*>(AllocBuffer(h.chunk_buffer_bytes));
        Streamer_flags.fetch_or(STREAMER_FILE_OPEN);
    }
    WakeThread();
    return 0;
}

void Streamer_close() {
    if (!(Streamer_flags & STREAMER_STARTED)) {
        sound_warning(kModule, __LINE__, "Streamer not ready to open stream file!\n");
        return;
    }
    if (!(Streamer_flags & STREAMER_FILE_OPEN)) {
        sound_warning(kModule, __LINE__, "Stream file not open!\n");
        return;
    }
    {
        // The file goes away: reads still queued on it end now, with what they have.
        std::lock_guard<std::mutex> state(Streamer_state_mutex);
        // CompleteRead locks the handle mutex itself and std::mutex is not recursive, so the lock
        // is dropped and the list head read again on each pass. The state mutex stays held, which
        // keeps the thread from serving these reads meanwhile.
        while (true) {
            StreamHandle* h;
            {
                std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
                h = Streamer_pending_handles;
            }
            if (!h) break;
            CompleteRead(h);
        }
    }
    // Runs without the state mutex, because Streamer_close_file may wait for a read that the
    // thread can only serve while holding it. Every handle found here is freed, so callers'
    // pointers to them die with the file.
    while (true) {
        StreamHandle* h;
        {
            std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
            h = Streamer_open_handles;
        }
        if (!h) break;
        Streamer_close_file(h);
    }
    {
        std::lock_guard<std::mutex> lock(Streamer_state_mutex);
        // Taken before the mask below clears the bit, since it decides whether the DSP stream is
        // freed.
        const bool had_audio = (Streamer_flags & STREAMER_HAS_AUDIO) != 0;
        Streamer_flags.fetch_and(~(STREAMER_FILE_OPEN | STREAMER_PLAYING | STREAMER_PAUSED |
                                   STREAMER_DSP_STARTED | STREAMER_PAUSE_HALTED |
                                   STREAMER_HAS_AUDIO));
        stream_mfree(Streamer_stored_buffer);
        stream_mfree(Streamer_decoded_buffer);
        Streamer_stored_buffer = Streamer_decoded_buffer = nullptr;
        // Otherwise a chunk with the same index in the next file would pass for already decoded.
        Streamer_decoded_chunk = -1;
        if (had_audio && s_dsp.free_stream) s_dsp.free_stream();
        // Pointers from find_file lead into these tables and end here too.
        stream_file_free(&Streamer_file);
    }
    WakeThread();
}

uint32_t Streamer_set_dev_mode(int on) {
    bool busy;
    {
        std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
        busy = Streamer_open_handles || Streamer_pending_handles;
    }
    if (busy)
        sound_fatal(kModule, __LINE__, "Can't change dev_mode while stream files are open!\n");
    if (on)
        Streamer_flags.fetch_or(STREAMER_DEV_MODE);
    else
        Streamer_flags.fetch_and(~STREAMER_DEV_MODE);
    return Streamer_flags;
}

const StreamSubFile* find_file(uint32_t hash) {
    const StreamSubFile* table = Streamer_file.subfiles;
    uint32_t lo = 0, hi = Streamer_file.header.subfile_count;
    // Binary search over the half-open range lo..hi, relying on the table's order by hash. An
    // empty table gives null.
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (table[mid].hash < hash)
            lo = mid + 1;
        else if (table[mid].hash > hash)
            hi = mid;
        else
            return &table[mid];
    }
    return nullptr;
}

namespace {

// Either `entry` or `file` is set, and Streamer_serve_read picks its path by `file`.
StreamHandle* NewHandle(const StreamSubFile* entry, std::FILE* file, uint32_t size,
                        uint8_t priority) {
    auto* h = static_cast<StreamHandle*>(std::calloc(1, sizeof(StreamHandle)));
    if (!h) sound_fatal(kModule, __LINE__, "open_file failed to allocate memory!\n");
    *h = StreamHandle{};
    h->flags = STREAM_HANDLE_OPEN;
    h->entry = entry;
    h->file = file;
    h->size = size;
    h->priority = priority;
    // Manual-reset and initially unsignalled: once a read completes it stays signalled until the
    // next Streamer_read resets it.
    h->event = win32_create_event(nullptr, 1, 0, nullptr);
    if (!h->event) sound_fatal(kModule, __LINE__, "open_file failed to allocate memory!\n");
    std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
    PushFront(Streamer_open_handles, h);
    return h;
}

} // namespace

StreamHandle* open_file(const char* name, uint8_t priority) {
    if (Streamer_flags & STREAMER_DEV_MODE) {
        std::FILE* file = stream_fopen(name, 1);
        if (!file) {
            sound_warning(kModule, __LINE__, "Failed to find_file in stream, %s!\n", name);
            return nullptr;
        }
        return NewHandle(nullptr, file, stream_flength(file), priority);
    }
    const StreamSubFile* entry = find_file(stream_name_hash(name));
    if (!entry) {
        sound_warning(kModule, __LINE__, "Failed to find_file in stream, %s!\n", name);
        return nullptr;
    }
    return open_file_entry(entry, priority);
}

// The handle keeps the pointer, so `entry` must be a record of the open file's table, not a
// temporary copy.
StreamHandle* open_file_entry(const StreamSubFile* entry, uint8_t priority) {
    return NewHandle(entry, nullptr, entry->size, priority);
}

// Returns the queued length at once while the bytes arrive later, so `destination` must stay valid
// until the read completes.
uint32_t Streamer_read(StreamHandle* h, void* destination, uint32_t length) {
    WaitForRead(h);
    // With size 1000 and position 900, a request for 300 becomes 100. The inner min keeps the
    // subtraction from wrapping; at the end the result is 0 and nothing is queued.
    length = std::min(length, h->size - std::min(h->position, h->size));
    if (length == 0) return 0;
    h->destination = static_cast<uint8_t*>(destination);
    h->remaining = length;
    // Must come before the handle is queued: the thread may complete the read at once, and a later
    // reset would wipe out its signal and leave waiters hanging.
    win32_reset_event(h->event);
    {
        std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
        Unlink(h);
        h->flags |= STREAM_HANDLE_PENDING;
        PushFront(Streamer_pending_handles, h);
    }
    WakeThread();
    return length;
}

uint32_t Streamer_seek(StreamHandle* h, uint32_t position) {
    // Serving moves the position, so a pending read has to finish first or it would carry on from
    // the new place.
    WaitForRead(h);
    h->position = std::min(position, h->size);
    return h->size;
}

uint32_t Streamer_tell(StreamHandle* h) {
    WaitForRead(h);
    return h->position;
}

uint32_t Streamer_size(StreamHandle* h) {
    return h->size;
}

int Streamer_read_pending(StreamHandle* h) {
    return IsPending(h) ? 1 : 0;
}

void Streamer_close_file(StreamHandle* h) {
    if (!h) return;
    WaitForRead(h);
    {
        std::lock_guard<std::mutex> lock(Streamer_handle_mutex);
        Unlink(h);
    }
    // Only a loose file belongs to its handle; packed handles share the stream file, which stays
    // open.
    if (h->file) stream_fclose(h->file);
    win32_close_handle(h->event);
    std::free(h);
}

void Streamer_unpack(const uint8_t* stored, uint8_t* decoded, uint32_t decoded_size,
                     uint32_t stored_size) {
    uint32_t produced = 0;
    int result = stream_unpack_chunk(stored, stored_size, decoded,
                                     Streamer_file.header.chunk_buffer_bytes, &produced);
    // The decoder may fill the whole chunk buffer, so the exact size is checked here. A chunk
    // meant to give 8192 bytes that yields 8000 ends the program.
    if (result != 0 || produced != decoded_size) {
        Message_print("Fatal: LZO stream decode failed (%d, %u/%u)\n", result, produced,
                      decoded_size);
        std::exit(-1);
    }
}

void Streamer_serve_read(StreamHandle* h) {
    h->last_served = Streamer_service_counter;
    // A loose file has no chunks, so the whole read is done in one call.
    if (h->file) {
        stream_fseek(h->file, h->position);
        ReadOrZero(h->file, h->destination, h->remaining);
        h->destination += h->remaining;
        h->position += h->remaining;
        h->remaining = 0;
        CompleteRead(h);
        return;
    }
    const StreamSubFile& s = *h->entry;
    const StreamChunk* chunk = nullptr;
    uint32_t index = 0;
    for (uint32_t k = 0; k < s.chunk_count; ++k) {
        const StreamChunk& c = Streamer_file.chunks[s.first_chunk + k];
        // `end` is exclusive: with chunks 0..4096 and 4096..8192, position 4096 falls in the
        // second.
        if (c.start <= h->position && h->position < c.end) {
            chunk = &c;
            index = s.first_chunk + k;
            break;
        }
    }
    if (!chunk) {
        // No chunk holds this byte (a read past the sub-file's end): it can never come, so the
        // read ends now with silence rather than stay pending and hold its caller for ever.
        sound_warning(kModule, __LINE__, "No chunk holds byte %u of sub-file %08x!\n", h->position,
                      s.hash);
        std::memset(h->destination, 0, h->remaining);
        h->destination += h->remaining;
        h->remaining = 0;
        CompleteRead(h);
        return;
    }
    // Small reads in a row from one chunk reuse the decoded buffer, without reading or unpacking
    // again.
    if (int32_t(index) != Streamer_decoded_chunk) LoadChunk(index);
    // For chunk 4096..8192, position 8000 and 500 bytes remaining, n is 192, copied from buffer
    // offset 3904. The other 308 wait for the next call, which starts at 8192.
    const uint32_t n = std::min(h->remaining, chunk->end - h->position);
    std::memcpy(h->destination, Streamer_decoded_buffer + (h->position - chunk->start), n);
    h->destination += n;
    h->position += n;
    h->remaining -= n;
    // Until then the handle stays on the pending list, to be served again.
    if (h->remaining == 0) CompleteRead(h);
}
