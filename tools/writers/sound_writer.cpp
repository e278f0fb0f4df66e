/*
 * Builds WAV and AIFF files from the inside out. A function fills a chunk's body, riff_chunk or
 * iff_chunk wraps it in id, length and padding, and Form joins the finished chunks behind a
 * container header. The two families share this path and differ in byte order. Sample bytes pass
 * through unchanged, so the caller encodes them first with the pcm function that suits the file.
 */
#include "tools/writers/sound_writer.h"

#include <cmath>
#include <cstring>

namespace {

// Copies exactly four characters without a terminator, so shorter ids must be filled up with
// spaces, as "fmt " is.
void PutId(Bytes& out, const char* id) {
    put_bytes(out, id, 4);
}

} // namespace

Bytes riff_chunk(const char* id, const Bytes& body) {
    Bytes out;
    PutId(out, id);
    // The length leaves out the pad byte: a body of 3 bytes says 3 and the chunk takes 12.
    put_le32(out, uint32_t(body.size()));
    put_bytes(out, body.data(), body.size());
    if (body.size() & 1) put_u8(out, 0);
    return out;
}

Bytes iff_chunk(const char* id, const Bytes& body) {
    Bytes out;
    PutId(out, id);
    put_be32(out, uint32_t(body.size()));
    put_bytes(out, body.data(), body.size());
    // As in riff_chunk, the pad keeps the next chunk on an even offset and is not counted in the
    // length.
    if (body.size() & 1) put_u8(out, 0);
    return out;
}

namespace {

Bytes Form(const char* magic, const char* type, const std::vector<Bytes>& chunks, bool big) {
    // The 4 is the form type. The chunks come with their headers and pad bytes, so their sizes add
    // up to the rest.
    size_t length = 4;
    for (const Bytes& c : chunks)
        length += c.size();
    Bytes out;
    PutId(out, magic);
    if (big)
        put_be32(out, uint32_t(length));
    else
        put_le32(out, uint32_t(length));
    PutId(out, type);
    for (const Bytes& c : chunks)
        put_bytes(out, c.data(), c.size());
    return out;
}

} // namespace

Bytes riff_form(const char* type, const std::vector<Bytes>& chunks) {
    return Form("RIFF", type, chunks, false);
}

Bytes iff_form(const char* type, const std::vector<Bytes>& chunks) {
    return Form("FORM", type, chunks, true);
}

Bytes wav_fmt_chunk(uint32_t rate_hz, int bits, int channels, uint16_t format_tag) {
    Bytes body;
    // Bytes in one frame of all channels: 16-bit stereo gives 4, and at 22050 Hz a byte rate of
    // 88200.
    const uint16_t block = uint16_t(channels * bits / 8);
    put_le16(body, format_tag);
    put_le16(body, uint16_t(channels));
    put_le32(body, rate_hz);
    put_le32(body, rate_hz * block);
    put_le16(body, block);
    put_le16(body, uint16_t(bits));
    return riff_chunk("fmt ", body);
}

Bytes wav_data_chunk(const Bytes& pcm) {
    return riff_chunk("data", pcm);
}

Bytes wav_file(uint32_t rate_hz, int bits, int channels, const Bytes& pcm) {
    return riff_form("WAVE", {wav_fmt_chunk(rate_hz, bits, channels), wav_data_chunk(pcm)});
}

// Writes the sign and the exponent, biased by 16383, in 16 bits, then a 64-bit mantissa. 44100 is
// 0.673 * 2^16, so the exponent field is 16398 and the bytes are 40 0E AC 44 followed by zeros.
// Zero has no leading bit to place and stays all zeros.
void put_extended80(Bytes& out, double value) {
    uint16_t sign_exponent = 0;
    uint64_t mantissa = 0;
    if (value < 0) {
        sign_exponent = 0x8000;
        value = -value;
    }
    if (value != 0) {
        int exponent = 0;
        const double fraction = std::frexp(value, &exponent); // value = fraction x 2^exponent
        // The mantissa's top bit is the integer bit: value = mantissa x 2^(e - 16383 - 63).
        mantissa = uint64_t(std::ldexp(fraction, 64));
        // frexp gives a fraction from 0.5 up to 1, while the format counts from 1 up to 2, hence
        // one less.
        sign_exponent |= uint16_t(exponent - 1 + 16383);
    }
    put_be16(out, sign_exponent);
    put_be32(out, uint32_t(mantissa >> 32));
    put_be32(out, uint32_t(mantissa));
}

Bytes aiff_comm_chunk(uint32_t rate_hz, int bits, int channels, uint32_t frames) {
    Bytes body;
    put_be16(body, uint16_t(channels));
    put_be32(body, frames);
    put_be16(body, uint16_t(bits));
    put_extended80(body, double(rate_hz));
    return iff_chunk("COMM", body);
}

Bytes aiff_ssnd_chunk(const Bytes& pcm) {
    Bytes body;
    // These two fields belong to the body, so the chunk's length is 8 more than the PCM.
    put_be32(body, 0); // offset
    put_be32(body, 0); // block size
    put_bytes(body, pcm.data(), pcm.size());
    return iff_chunk("SSND", body);
}

Bytes aiff_mark_chunk(const std::vector<AiffMarker>& markers) {
    Bytes body;
    put_be16(body, uint16_t(markers.size()));
    for (const AiffMarker& m : markers) {
        put_be16(body, m.id);
        put_be32(body, m.position);
        // A null name is written as an empty one.
        const size_t length = m.name ? std::strlen(m.name) : 0;
        put_u8(body, uint8_t(length));
        put_bytes(body, m.name ? m.name : "", length);
        // This pad lies inside the body and counts in the chunk's length. "beg loop" takes 1 + 8 =
        // 9 bytes and gets one more.
        if (!(length & 1)) put_u8(body, 0); // length byte and text together even
    }
    return iff_chunk("MARK", body);
}

namespace {

uint32_t FrameCount(int bits, int channels, size_t bytes) {
    // Counts whole frames only: 10 bytes of 16-bit stereo make 2. channels * bits must be at least
    // 8, or the divisor is 0.
    return uint32_t(bytes / size_t(channels * bits / 8));
}

} // namespace

Bytes aiff_file(uint32_t rate_hz, int bits, int channels, const Bytes& pcm) {
    return iff_form(
        "AIFF", {aiff_comm_chunk(rate_hz, bits, channels, FrameCount(bits, channels, pcm.size())),
                 aiff_ssnd_chunk(pcm)});
}

Bytes aiff_file_looped(uint32_t rate_hz, int bits, int channels, const Bytes& pcm,
                       uint32_t loop_start, uint32_t loop_end) {
    // The loop is carried by two named markers alone, with ids 1 and 2; no instrument chunk refers
    // to them.
    return iff_form(
        "AIFF", {aiff_comm_chunk(rate_hz, bits, channels, FrameCount(bits, channels, pcm.size())),
                 aiff_mark_chunk({{1, loop_start, "beg loop"}, {2, loop_end, "end loop"}}),
                 aiff_ssnd_chunk(pcm)});
}

Bytes pcm16_le(const std::vector<int16_t>& samples) {
    Bytes out;
    for (int16_t s : samples)
        put_le16(out, uint16_t(s));
    return out;
}

Bytes pcm16_be(const std::vector<int16_t>& samples) {
    Bytes out;
    for (int16_t s : samples)
        put_be16(out, uint16_t(s));
    return out;
}

Bytes pcm8_unsigned(const std::vector<int8_t>& samples) {
    Bytes out;
    // Moves the zero line to 128: -128 becomes 0 and 127 becomes 255.
    for (int8_t s : samples)
        put_u8(out, uint8_t(s + 128));
    return out;
}

Bytes pcm8_signed(const std::vector<int8_t>& samples) {
    Bytes out;
    // Keeps the two's complement bits, so -1 becomes 255.
    for (int8_t s : samples)
        put_u8(out, uint8_t(s));
    return out;
}
