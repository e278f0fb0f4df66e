// Samples: the WAV, AIFF and raw loaders. The files are outside data: every length is checked
// against the bytes there before it is used, and a file that fails a check leaves its sample
// not ready with a warning.
#include "audio/dsp.h"
#include "audio/sound_message.h"
#include "audio/sound_system.h"

#include "platform/byte_order.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns sound files held in memory into Samples that own a copy of their frames. Each loader opens
// with BeginLoad, sets the format, copies through CopyFrames and ends in FinishLoad (0) or
// FailLoad (-1). The WAV and AIFF loaders walk the chunks in file order and need the format before
// the data, because frame_bytes turns a byte length into frames. Samples from sample_new hang in
// one doubly linked list, which sample_delete keeps whole and sound_system_free_samples empties.
constexpr const char* kSample = "sound\\sample";
constexpr uint32_t kLowestRateHz = 4000;
constexpr uint32_t kHighestRateHz = 44100;

// Head of the list, newest sample first; the head's previous is null.
Sample* s_samples = nullptr;

// Compares exactly four bytes with no terminator, so the caller must have checked that they are
// there.
bool IsId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The size handed back is worked out from frames and frame_bytes, so both must still be those of
// the allocation. Changing frame_bytes while data is held would release the wrong size.
void FreeData(Sample* sample) {
    if (sample->data)
        dsp_release_buffer(sample->data, size_t(sample->frames) * sample->frame_bytes);
    sample->data = nullptr;
    sample->frames = 0;
}

// Starts a load: refused on a ready sample.
bool BeginLoad(Sample* sample) {
    if (!sample) return false;
    // The refused sample keeps its data and flags. A failed one has flags 0 and can be loaded
    // again.
    if (sample->flags & SAMPLE_READY) {
        sound_warning(kSample, __LINE__, "sample already ready!");
        return false;
    }
    // Has to come before frame_bytes is zeroed below, as the release size depends on it.
    FreeData(sample);
    sample->flags = SAMPLE_LOADING;
    sample->bits = sample->channels = sample->frame_bytes = sample->rate = 0;
    sample->ratio_numerator = sample->ratio_denominator = 1;
    sample->loop_start = sample->loop_end = 0;
    return true;
}

int FinishLoad(Sample* sample) {
    // Drops the loading flag but keeps the looping flag that an AIFF MARK chunk may have set.
    sample->flags = (sample->flags & SAMPLE_LOOPING) | SAMPLE_READY;
    return 0;
}

// Returns -1 so that a loader can leave with it in one statement. The format fields keep their
// values until the next BeginLoad clears them.
int FailLoad(Sample* sample) {
    FreeData(sample);
    sample->flags = 0;
    sample->loop_start = sample->loop_end = 0;
    return -1;
}

// Copies `frames` whole frames of `source` into the sample's own data.
bool CopyFrames(Sample* sample, const uint8_t* source, uint32_t frames) {
    // A second data chunk in one file thus replaces the first instead of leaking it.
    FreeData(sample);
    const size_t bytes = size_t(frames) * sample->frame_bytes;
    // No frames is a success: data stays null and frames 0, which makes an empty sample.
    if (bytes == 0) return true;
    auto* data = static_cast<uint8_t*>(dsp_alloc(bytes));
    if (!data) {
        sound_warning(kSample, __LINE__, "no memory for %zu bytes of sound data!", bytes);
        return false;
    }
    dsp_copy(data, source, bytes);
    // Data and frames are set together, only after the copy, so FreeData never sees one without
    // the other.
    sample->data = data;
    sample->frames = frames;
    return true;
}

} // namespace

// Reads a big-endian 80-bit extended float as an integer, -1 when it is negative, not finite or
// too large. The rate 44100 is stored as 40 0E AC 44 and six zero bytes: the exponent 16398 gives
// a shift of -48, and the mantissa shifted right by 48 is 0xAC44, or 44100.
int64_t sample_extended_to_integer(const uint8_t* bytes) {
    const uint32_t sign_exponent = read_be16(bytes);
    const uint64_t mantissa = (uint64_t(read_be32(bytes + 2)) << 32) | read_be32(bytes + 6);
    const int exponent = int(sign_exponent & 0x7FFF);
    // Tested before sign and exponent, so a zero mantissa gives 0 whatever they hold.
    if (mantissa == 0) return 0;
    if (exponent == 0x7FFF || (sign_exponent & 0x8000)) return -1;
    // value = mantissa x 2^(exponent - 16383 - 63), truncated.
    const int shift = exponent - 16446;
    if (shift >= 0) {
        // The shift is bounded first so that the second test stays defined; that one finds values
        // that would not fit in int64_t.
        if (shift >= 63 || mantissa > (uint64_t(INT64_MAX) >> shift)) return -1;
        return int64_t(mantissa << shift);
    }
    // Shifting by 64 or more is undefined, and such a value is below 1 anyway. The value 1.0 has a
    // shift of -63 and still comes out as 1.
    if (shift <= -64) return 0;
    // The shift is at least one bit here, so the result always fits the signed type.
    return int64_t(mantissa >> -shift);
}

Sample* sample_new() {
    // Zeroed memory matters: the first load reads flags and data, and the list code relies on null
    // links.
    auto* sample = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
    if (!sample) return nullptr;
    sample->ratio_numerator = sample->ratio_denominator = 1;
    sample->next = s_samples;
    if (s_samples) s_samples->previous = sample;
    s_samples = sample;
    return sample;
}

void sample_delete(Sample* sample) {
    if (!sample) return;
    // Its sounds stop and no voice may read the data once they are freed.
    sound_forget_sample(sample);
    FreeData(sample);
    // A sample without a previous one is the head, so the head moves on to the next.
    if (sample->previous)
        sample->previous->next = sample->next;
    else if (s_samples == sample)
        s_samples = sample->next;
    if (sample->next) sample->next->previous = sample->previous;
    std::free(sample);
}

void sound_system_free_samples() {
    // Ends because each delete takes the head off the list.
    while (s_samples)
        sample_delete(s_samples);
}

// The frames are copied, so the sample holds no pointer into the caller's bytes afterwards.
int sample_load_wav(Sample* sample, const uint8_t* bytes, size_t size) {
    if (!BeginLoad(sample)) return -1;
    // A file too short for a chunk is an empty sample.
    if (!bytes || size < 13) return FinishLoad(sample);
    if (!IsId(bytes, "RIFF")) {
        sound_warning(kSample, __LINE__, "RIFF id not found!");
        return FailLoad(sample);
    }
    if (!IsId(bytes + 8, "WAVE")) {
        sound_warning(kSample, __LINE__, "WAVE id not found!");
        return FailLoad(sample);
    }
    bool have_format = false;
    bool have_data = false;
    size_t at = 12;
    // The subtraction cannot wrap, as at never exceeds size here; the break at the end of the loop
    // keeps it so.
    while (size - at >= 8) {
        const uint8_t* id = bytes + at;
        const uint32_t length = read_le32(bytes + at + 4);
        const size_t body = at + 8;
        // Compared with the bytes that remain, not added to body, so a length such as 0xFFFFFFFF
        // cannot overflow the sum.
        if (length > size - body) {
            sound_warning(kSample, __LINE__, "WAV chunk \"%.4s\" runs past the end of the file!",
                          reinterpret_cast<const char*>(id));
            return FailLoad(sample);
        }
        const uint8_t* p = bytes + body;
        if (IsId(id, "fmt ")) {
            // Sixteen bytes cover the last field read below, the two bytes at offset 14.
            if (length < 16) {
                sound_warning(kSample, __LINE__, "WAV fmt chunk too short!");
                return FailLoad(sample);
            }
            // The data are counted in the frames of the format they came with.
            if (have_data) {
                sound_warning(kSample, __LINE__, "WAV fmt chunk after its data chunk!");
                return FailLoad(sample);
            }
            const uint32_t channels = read_le16(p + 2);
            const uint32_t rate = read_le32(p + 4);
            const uint32_t bits = read_le16(p + 14);
            if (channels != 1 && channels != 2) {
                sound_warning(kSample, __LINE__, "Unsupported number of channels in WAV!");
                return FailLoad(sample);
            }
            if (read_le16(p) != 1) {
                sound_warning(kSample, __LINE__, "Unsupported WAV format!");
                return FailLoad(sample);
            }
            if (rate < kLowestRateHz || rate > kHighestRateHz) {
                sound_warning(kSample, __LINE__, "Unsupported WAV sample rate!");
                return FailLoad(sample);
            }
            if (bits != 8 && bits != 16) {
                sound_warning(kSample, __LINE__, "Unsupported WAV bits per sample!");
                return FailLoad(sample);
            }
            sample->bits = bits;
            sample->channels = channels;
            sample->rate = rate;
            // Stereo 16-bit gives 2 * 16 / 8 = 4, mono 8-bit gives 1. After the checks above it is
            // never 0, so the data chunk can divide by it.
            sample->frame_bytes = channels * bits / 8;
            sample->ratio_numerator = sample->ratio_denominator = 1;
            sample->loop_start = 0;
            have_format = true;
        } else if (IsId(id, "data")) {
            // Without the format there is no frame size to count the data by.
            if (!have_format) {
                sound_warning(kSample, __LINE__, "WAV data chunk before its fmt chunk!");
                return FailLoad(sample);
            }
            // A broken frame at the end is dropped: 10 bytes at 4 bytes a frame give 2 frames.
            if (!CopyFrames(sample, p, length / sample->frame_bytes)) return FailLoad(sample);
            have_data = true;
            // The loop range spans the whole sample by default; the looping flag is not set for a
            // WAV.
            sample->loop_end = sample->frames;
            // 8-bit WAV data are unsigned; the mixer reads signed bytes.
            if (sample->bits == 8)
                for (uint32_t i = 0; i < sample->frames * sample->frame_bytes; ++i)
                    sample->data[i] = uint8_t(sample->data[i] - 128);
        }
        // Chunks start at even offsets, so an odd length has a pad byte after it: a body at 20
        // with length 5 puts the next chunk at 26.
        at = body + length + (length & 1);
        // The pad byte may be absent at the end of the file, leaving at one past size; the loop
        // test would then wrap.
        if (at > size) break;
    }
    // A file without a data chunk still ends up ready, with no frames.
    return FinishLoad(sample);
}

int sample_load_aiff(Sample* sample, const uint8_t* bytes, size_t size) {
    if (!BeginLoad(sample)) return -1;
    if (!bytes || size < 13) return FinishLoad(sample);
    if (!IsId(bytes, "FORM")) {
        sound_warning(kSample, __LINE__, "FORM id not found!");
        return FailLoad(sample);
    }
    if (!IsId(bytes + 8, "AIFF")) {
        sound_warning(kSample, __LINE__, "AIFF id not found!");
        return FailLoad(sample);
    }
    bool have_common = false;
    bool have_data = false;
    // MARK may come before or after SSND. This flag stops SSND from overwriting a loop end that a
    // marker has already set.
    bool have_loop_end = false;
    size_t at = 12;
    while (size - at >= 8) {
        const uint8_t* id = bytes + at;
        const uint32_t length = read_be32(bytes + at + 4);
        const size_t body = at + 8;
        if (length > size - body) {
            sound_warning(kSample, __LINE__, "AIFF chunk \"%.4s\" runs past the end of the file!",
                          reinterpret_cast<const char*>(id));
            return FailLoad(sample);
        }
        const uint8_t* p = bytes + body;
        if (IsId(id, "COMM")) {
            // The rate is ten bytes at offset 8, so the reads below end at byte 18.
            if (length < 18) {
                sound_warning(kSample, __LINE__, "AIFF COMM chunk too short!");
                return FailLoad(sample);
            }
            // New values would change frame_bytes under data already counted and allocated with
            // the old ones.
            if (have_data) {
                sound_warning(kSample, __LINE__, "AIFF COMM chunk after its SSND chunk!");
                return FailLoad(sample);
            }
            // The frame count that COMM holds between these two fields is not read; frames come
            // from the SSND length.
            const uint32_t channels = read_be16(p);
            const uint32_t bits = read_be16(p + 6);
            if (channels < 1 || channels > 2) {
                sound_warning(kSample, __LINE__, "Unsupported number of channels in AIFF!");
                return FailLoad(sample);
            }
            if (bits != 8 && bits != 16) {
                sound_warning(kSample, __LINE__, "Unsupported AIFF bits per sample!");
                return FailLoad(sample);
            }
            const int64_t rate = sample_extended_to_integer(p + 8);
            // The comparison is done in 64-bit signed numbers, so the -1 of a rate that cannot be
            // converted falls below the lowest rate and fails.
            if (rate < kLowestRateHz || rate > kHighestRateHz) {
                sound_warning(kSample, __LINE__, "Unsupported AIFF sample rate!");
                return FailLoad(sample);
            }
            sample->channels = channels;
            sample->bits = bits;
            sample->rate = uint32_t(rate);
            sample->loop_start = 0;
            sample->frame_bytes = channels * bits / 8;
            sample->ratio_numerator = sample->ratio_denominator = 1;
            have_common = true;
        } else if (IsId(id, "SSND")) {
            if (!have_common) {
                sound_warning(kSample, __LINE__, "AIFF SSND chunk before its COMM chunk!");
                return FailLoad(sample);
            }
            // Keeps length - 8 below from wrapping. Those eight bytes precede the frames and are
            // skipped: a length of 408 with 4-byte frames gives 100 frames.
            if (length < 8) {
                sound_warning(kSample, __LINE__, "AIFF SSND chunk too short!");
                return FailLoad(sample);
            }
            if (!CopyFrames(sample, p + 8, (length - 8) / sample->frame_bytes))
                return FailLoad(sample);
            have_data = true;
            // AIFF stores the high byte first, while 16-bit WAV data are kept low byte first.
            // Swapping each pair brings both to one order: 12 34 becomes 34 12.
            if (sample->bits == 16)
                for (uint32_t i = 0; i + 1 < sample->frames * sample->frame_bytes; i += 2) {
                    const uint8_t high = sample->data[i];
                    sample->data[i] = sample->data[i + 1];
                    sample->data[i + 1] = high;
                }
            if (!have_loop_end) sample->loop_end = sample->frames;
        } else if (IsId(id, "MARK")) {
            // The first two markers in file order are taken as loop start and end; their ids are
            // skipped, not matched. The reads are judged together by in.ok before a value is
            // stored.
            ByteReader in{p, length};
            const uint16_t count = in.be16();
            in.take(2);
            const uint32_t first = in.be32();
            // A name of 4 skips 4 + 1 bytes, a name of 3 just 3, so with the length byte they take
            // 6 and 4.
            const uint8_t name_length = in.u8();
            // The name and its length byte together take an even number of bytes.
            in.take(size_t(name_length) + ((name_length + 1) & 1));
            in.take(2);
            const uint32_t second = in.be32();
            if (!in.ok) {
                sound_warning(kSample, __LINE__, "AIFF MARK chunk too short!");
                return FailLoad(sample);
            }
            if (count < 2) {
                sound_warning(kSample, __LINE__, "AIFF MARK chunk without two markers!");
                return FailLoad(sample);
            }
            // Not yet compared with the data, which may follow in a later chunk; the test after
            // the loop does that.
            sample->loop_start = first;
            sample->loop_end = second;
            have_loop_end = true;
            sample->flags |= SAMPLE_LOOPING;
        }
        at = body + length + (length & 1);
        if (at > size) break;
    }
    // The loop must lie inside the data and hold at least one frame.
    if (sample->flags & SAMPLE_LOOPING) {
        if (sample->loop_end == sample->loop_start) {
            sound_warning(kSample, __LINE__, "AIFF loop of no length!");
            return FailLoad(sample);
        }
        // The end is exclusive: with 100 frames a loop from 20 to 100 passes and one to 101 fails.
        // With no frames at all, every loop fails.
        if (sample->loop_start > sample->loop_end || sample->loop_end > sample->frames) {
            sound_warning(kSample, __LINE__, "AIFF loop markers outside the sound data!");
            return FailLoad(sample);
        }
    }
    return FinishLoad(sample);
}

// No header is read and no byte is converted, so the data must already be in the form the mixer
// reads.
int sample_load_raw(Sample* sample, const uint8_t* bytes, size_t length, uint32_t rate, int bits,
                    int channels) {
    if (!BeginLoad(sample)) return -1;
    // Unlike the file loaders this takes any rate but 0. The bits and channels test also keeps
    // frame_bytes from being 0 in the division below.
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0) {
        sound_warning(kSample, __LINE__, "Unsupported raw sample format!");
        return FailLoad(sample);
    }
    sample->bits = uint32_t(bits);
    sample->channels = uint32_t(channels);
    sample->rate = rate;
    sample->frame_bytes = uint32_t(channels * bits / 8);
    sample->ratio_numerator = sample->ratio_denominator = 1;
    sample->loop_start = 0;
    // Null bytes count as no frames and give a ready, empty sample.
    const size_t frames = bytes ? length / sample->frame_bytes : 0;
    // Tested before the cast to 32 bits, which would turn 0x100000000 frames into 0.
    if (frames > 0xFFFFFFFFu) {
        sound_warning(kSample, __LINE__, "raw sample too long!");
        return FailLoad(sample);
    }
    if (!CopyFrames(sample, bytes, uint32_t(frames))) return FailLoad(sample);
    sample->loop_end = sample->frames;
    return FinishLoad(sample);
}
