/*
 * Parses AIFF speech, the mouth shapes spelled by AIFF marker names, and Macintosh sound
 * resources, from bytes that may be damaged. The path-taking readers load a file, pass it to the
 * matching byte reader and free it again. Sizes and offsets are widened to 64 bits and compared
 * with the bytes left before anything is read through them. Samples are copied into a block of
 * their own, so results outlive the input.
 */
#include "nebulon/nbl_aiff.h"

#include "platform/byte_order.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kFileLimit = (uint64_t(1) << 31) - 1;
constexpr uint64_t kMarkChunkLimit = 1048576;
// 11025 Hz as an 80-bit extended number: the only rate the speech is recorded at.
constexpr uint8_t kSpeechRate[10] = {0x40, 0x0C, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
// Kept apart from the real shapes, so that SpellName can tell "nothing yet" from a shape to
// repeat.
constexpr int kNoShape = 10; // before the first letter: stored as closed

// The mouth shape of each letter a..z; 'h' alone repeats the shape before it.
constexpr int8_t kLetterShape[26] = {0, 1, 8, 7, 1, 5, 8, -1, 0, 8, 0, 9, 6,
                                     7, 2, 6, 2, 1, 7, 1, 3,  5, 3, 7, 1, 1};
constexpr int kShapeTh = 9;
constexpr int kShapeCh = 4;

// Reads four bytes; the caller has checked that they are there.
bool IsId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The length is tested first, which keeps the two name checks inside the file.
bool HeaderFits(const uint8_t* file, uint64_t length) {
    return length >= 12 && length <= kFileLimit && IsId(file, "FORM") && IsId(file + 8, "AIFF");
}

// Plain ASCII, independent of the locale.
char Lower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
}

uint8_t* Copy(const uint8_t* from, uint64_t length) {
    // At least one byte, so that a block is never null.
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(length ? length : 1)));
    // Null here means that memory ran out, as a zero length still gets a block.
    if (block && length) std::memcpy(block, from, size_t(length));
    return block;
}

// One marker's name spelled as mouth shapes from `t` on: five ticks a character, then closed.
void SpellName(const uint8_t* name, int length, uint64_t t, int* previous,
               std::vector<NblMouthMarker>* out) {
    // "The" at t = 60 gives shape 9 at 65 for the pair "th", the shape of 'e' at 70 and closed at
    // 75: a pair takes one step of five, not two. `previous` lives on between markers, so a name
    // that starts with a digit repeats the last shape of the marker before.
    for (int k = 0; k < length; ++k) {
        const char c = Lower(name[k]);
        t += 5;
        int shape;
        if ((c == 't' || c == 'c') && k + 1 < length && Lower(name[k + 1]) == 'h') {
            shape = c == 't' ? kShapeTh : kShapeCh;
            ++k;
        } else if (c >= 'a' && c <= 'z' && c != 'h') {
            // The table's entry for 'h' is not reached, as 'h' is handled by the other branches.
            shape = kLetterShape[c - 'a'];
        } else {
            shape = *previous;
        }
        *previous = shape;
        out->push_back({uint32_t(t), shape == kNoShape ? NBL_MOUTH_CLOSED : shape});
    }
    out->push_back({uint32_t(t + 5), NBL_MOUTH_CLOSED});
}

// The markers of one "MARK" chunk body; false when it is malformed.
bool ReadMarkChunk(const uint8_t* body, uint64_t size, std::vector<NblMouthMarker>* out) {
    // The count alone takes two bytes.
    if (size < 2 || size > kMarkChunkLimit) return false;
    // Enough for the whole chunk: a marker of n characters yields at most n + 1 entries and takes
    // more than n + 6 bytes.
    out->reserve(size_t(size));
    const unsigned count = read_be16(body);
    uint64_t at = 2;
    int previous = kNoShape;
    for (unsigned i = 0; i < count; ++i) {
        // Seven bytes are a 2-byte id, which isn't used, a 4-byte position and the name's length
        // byte. `at` never passes `size`, so the subtraction can't wrap.
        if (size - at < 7) return false;
        const uint32_t position = read_be32(body + at + 2);
        const int name_length = body[at + 6];
        // The length byte and the characters together take an even number of bytes.
        const uint64_t padded = uint64_t(name_length + 2) & ~uint64_t(1);
        // With its length byte, a name of 3 characters takes 4 bytes and one of 4 takes 6.
        if (padded > size - at - 6) return false;
        // In 64 bits: a position past 35.8 million frames overflows 32-bit arithmetic.
        const uint64_t t = uint64_t(position) * 60 / NBL_SPEECH_RATE_HZ;
        // Position 22050 is two seconds in, so t = 120.
        SpellName(body + at + 7, name_length, t, &previous, out);
        at += 6 + padded;
    }
    // Bytes left over after the counted markers make the chunk malformed. The caller then empties
    // the partly filled list.
    return at == size;
}

} // namespace

void nbl_sampled_sound_free(NblSampledSound* sound) {
    // The reset that follows makes a second call harmless.
    std::free(sound->samples);
    *sound = NblSampledSound{};
}

int nbl_aiff_speech_from_bytes(const uint8_t* file, uint64_t length, const char* name,
                               NblBlob* out) {
    *out = NblBlob{};
    if (!HeaderFits(file, length)) return nbl_fail("Invalid NBL AIFF header: %s", name);
    auto invalid = [name] { return nbl_fail("Truncated or invalid NBL AIFF chunks: %s", name); };
    const uint64_t form_size = read_be32(file + 4);
    // The form size counts from byte 8, so 4 would be the bare "AIFF" with no chunk.
    if (form_size < 5 || form_size > length - 8) return invalid();
    const uint64_t form_end = form_size + 8;
    bool have_comm = false, have_ssnd = false;
    uint32_t frames = 0;
    const uint8_t* sound = nullptr;
    uint64_t sound_length = 0;
    // Chunks may come in any order, so whether both needed ones were there is settled after the
    // loop.
    for (uint64_t at = 12; at < form_end;) {
        if (form_end - at < 8) return invalid();
        const uint8_t* chunk = file + at;
        const uint64_t size = read_be32(chunk + 4);
        // Odd-sized chunks have a pad byte that their size leaves out: size 5 moves on by 8 + 5 +
        // 1 = 14.
        const uint64_t next = at + 8 + size + (size & 1);
        // Some files' form size leaves out the last 4 bytes: a last "SSND" may end the file there.
        if (next > form_end && !(IsId(chunk, "SSND") && next == length && length == form_end + 4))
            return invalid();
        if (IsId(chunk, "COMM")) {
            if (have_comm || size != 18) return invalid();
            have_comm = true;
            frames = read_be32(chunk + 10);
            // The body starts at chunk + 8: channels, frame count, bits per sample, then the
            // 10-byte rate.
            if (read_be16(chunk + 8) != 1 || read_be16(chunk + 14) != 16 ||
                std::memcmp(chunk + 16, kSpeechRate, sizeof kSpeechRate) != 0)
                return nbl_fail("Unsupported NBL speech format: %s", name);
        } else if (IsId(chunk, "SSND")) {
            if (have_ssnd || size < 8) return invalid();
            const uint64_t offset = read_be32(chunk + 8);
            // Skipped bytes may use up the sound data but not pass it; size >= 8 was checked
            // first, so nothing wraps.
            if (offset > size - 8) return invalid();
            have_ssnd = true;
            sound = chunk + 16 + offset;
            sound_length = size - 8 - offset;
        }
        at = next;
    }
    // Two bytes a frame. Sound data beyond the frame count is accepted and left out of the copy.
    if (!have_comm || !have_ssnd || frames == 0 || uint64_t(frames) * 2 > sound_length)
        return invalid();
    uint8_t* block = Copy(sound, uint64_t(frames) * 2);
    if (!block) return nbl_fail("Out of memory");
    out->data = block;
    out->length = uint64_t(frames) * 2;
    out->origin = name;
    return 0;
}

// More lenient than the speech reader: it goes by the file's length, ignores the form size and
// stops at the first "MARK".
int nbl_aiff_markers_from_bytes(const uint8_t* file, uint64_t length, const char* name,
                                std::vector<NblMouthMarker>* out) {
    out->clear();
    auto malformed = [name, out] {
        // The swap also releases the memory reserved while reading, which clear() would keep.
        std::vector<NblMouthMarker>().swap(*out);
        return nbl_fail("Malformed NBL AIFF mouth markers: %s", name);
    };
    if (!HeaderFits(file, length)) return malformed();
    // Fewer than 8 bytes at the end, or a missing last pad byte, just end the walk.
    for (uint64_t at = 12; at + 8 <= length;) {
        const uint8_t* chunk = file + at;
        const uint64_t size = read_be32(chunk + 4);
        if (size > length - at - 8) return malformed();
        if (IsId(chunk, "MARK")) return ReadMarkChunk(chunk + 8, size, out) ? 0 : malformed();
        at += 8 + size + (size & 1);
    }
    return 0;
}

int nbl_read_aiff_speech(const char* path, NblBlob* out) {
    *out = NblBlob{};
    NblBlob file;
    if (nbl_load_file(path, kFileLimit, &file) != 0) return -1;
    const int r = nbl_aiff_speech_from_bytes(file.data, file.length, path, out);
    // `out` holds its own copy of the samples, so the file can go.
    nbl_blob_free(&file);
    return r;
}

int nbl_read_aiff_markers(const char* path, std::vector<NblMouthMarker>* out) {
    out->clear();
    NblBlob file;
    if (nbl_load_file(path, kFileLimit, &file) != 0) return -1;
    const int r = nbl_aiff_markers_from_bytes(file.data, file.length, path, out);
    nbl_blob_free(&file);
    return r;
}

int nbl_read_snd_resource(const uint8_t* bytes, uint64_t length, NblSampledSound* out) {
    *out = NblSampledSound{};
    // 20 bytes of commands and a 22-byte sound header.
    if (length < 42 || length > kFileLimit) return nbl_fail("Truncated NBL sound resource");
    auto refused = [] { return nbl_fail("Unsupported or malformed NBL snd resource"); };
    // Format 1 with one sampled-sound data type, and one buffer command pointing at the header.
    if (read_be16(bytes) != 1 || read_be16(bytes + 2) != 1 || read_be16(bytes + 4) != 5 ||
        read_be32(bytes + 6) != 0xA0 || read_be16(bytes + 10) != 1 ||
        read_be16(bytes + 12) != 0x8051 || read_be16(bytes + 14) != 0)
        return refused();
    const uint64_t header_at = read_be32(bytes + 16);
    // Both limits together put the whole header after the commands and inside the resource.
    if (header_at < 20 || header_at > length - 22) return refused();
    const uint8_t* header = bytes + header_at;
    const uint64_t count = read_be32(header + 4);
    const uint32_t rate = read_be32(header + 8);
    // The samples must follow the header directly, uncompressed, at 4000 to 48000 Hz in 16.16
    // form. The smallest resource accepted has 43 bytes: header at 20, one sample at 42.
    if (read_be32(header) != 0 || count == 0 || count > length - header_at - 22 ||
        rate < (uint32_t(4000) << 16) || rate > (uint32_t(48000) << 16) || header[20] != 0)
        return refused();
    uint8_t* samples = Copy(header + 22, count);
    if (!samples) return nbl_fail("Out of memory");
    out->samples = samples;
    out->length = count;
    out->rate = rate;
    return 0;
}
