#include "engine/lzw.h"

#include <cstring>

// Each dictionary entry is kept as the place in the output where its string was produced and
// its length, so writing an entry is one copy from earlier output instead of a walk down the
// prefix links. The string of entry (prev, byte) is the string of `prev` followed by the first
// byte of the string after it, which is exactly where the output already holds it.
namespace {

struct BitReader {
    const uint8_t* next;
    const uint8_t* end;
    uint64_t bits = 0;
    int count = 0; // bits held in `bits`

    // Tops up to at least 57 bits while input remains.
    void refill() {
        if (end - next >= 8) {
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i)
                word |= uint64_t(next[i]) << (8 * i);
            bits |= word << count;
            next += (63 - count) >> 3;
            count |= 56;
            return;
        }
        while (count <= 56 && next < end) {
            bits |= uint64_t(*next++) << count;
            count += 8;
        }
    }

    // False when the input ends before `width` more bits.
    bool read(int width, int* code) {
        if (count < width) {
            refill();
            if (count < width) return false;
        }
        *code = int(bits & ((uint64_t(1) << width) - 1));
        bits >>= width;
        count -= width;
        return true;
    }
};

// Copies `length` bytes that lie wholly before `to` (from + length <= to). With 16 bytes of
// room after the string it copies whole 16-byte blocks; the bytes past the string that this
// writes lie inside the output and are overwritten by the strings that follow.
inline void CopyEarlier(uint8_t* to, const uint8_t* from, size_t length, bool slack) {
    if (slack) {
        for (size_t done = 0; done < length; done += 16) {
            uint8_t block[16];
            std::memcpy(block, from + done, 16);
            std::memcpy(to + done, block, 16);
        }
        return;
    }
    for (size_t i = 0; i < length; ++i)
        to[i] = from[i];
}

} // namespace

uint64_t lzw_max_decoded_size(uint64_t packed_bytes) {
    // The k-th data code since a reset writes at most k bytes, and no code more than the
    // longest string a full dictionary can hold.
    const uint64_t longest = LZW_MAX_CODE - LZW_FIRST_FREE_CODE + 2;
    uint64_t codes = packed_bytes * 8 / LZW_MIN_WIDTH;
    if (codes <= longest) return codes * (codes + 1) / 2;
    return longest * (longest + 1) / 2 + (codes - longest) * longest;
}

int lzw_decode(const uint8_t* input, size_t input_length, uint8_t* output, size_t capacity,
               size_t* out_count) {
    size_t ignored;
    if (!out_count) out_count = &ignored;
    *out_count = 0;
    if (!input && input_length) return 0;
    if (!output && capacity) return 0;

    BitReader reader{input, input + input_length};
    size_t entry_start[LZW_MAX_CODE + 1];
    uint16_t entry_length[LZW_MAX_CODE + 1];

    int code;
    if (!reader.read(LZW_MIN_WIDTH, &code)) return 0;
    if (code == LZW_END_CODE) return capacity == 0;
    if (code != LZW_RESET_CODE) return 0;

    int width = LZW_MIN_WIDTH;
    int next_code = LZW_FIRST_FREE_CODE;
    int threshold = 1 << LZW_MIN_WIDTH;
    bool have_previous = false;
    size_t previous_start = 0, previous_length = 0;
    size_t written = 0;

    if (!reader.read(width, &code)) return 0;
    for (;;) {
        if (code == LZW_RESET_CODE) {
            width = LZW_MIN_WIDTH;
            next_code = LZW_FIRST_FREE_CODE;
            threshold = 1 << LZW_MIN_WIDTH;
            have_previous = false;
            if (!reader.read(width, &code)) break;
            continue;
        }
        if (code == LZW_END_CODE) {
            *out_count = written;
            return written == capacity;
        }
        if (code > next_code) break;

        size_t room = capacity - written;
        size_t length;
        if (code < 256) {
            if (room < 1) break;
            output[written] = uint8_t(code);
            length = 1;
        } else if (code < next_code) {
            length = entry_length[code];
            if (room < length) break;
            CopyEarlier(output + written, output + entry_start[code], length, room >= length + 16);
        } else {
            // The entry about to be made: the previous string plus its own first byte.
            if (!have_previous) break;
            length = previous_length + 1;
            if (room < length) break;
            CopyEarlier(output + written, output + previous_start, previous_length,
                        room >= length + 16);
            output[written + previous_length] = output[previous_start];
        }

        if (have_previous) {
            if (next_code > LZW_MAX_CODE) break;
            entry_start[next_code] = previous_start;
            entry_length[next_code] = uint16_t(previous_length + 1);
            ++next_code;
            if (next_code == threshold && width < LZW_MAX_WIDTH) {
                ++width;
                threshold <<= 1;
            }
        }
        have_previous = true;
        previous_start = written;
        previous_length = length;
        written += length;
        if (!reader.read(width, &code)) break;
    }
    *out_count = written;
    return 0;
}
