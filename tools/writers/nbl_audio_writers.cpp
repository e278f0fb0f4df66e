#include "tools/writers/nbl_audio_writers.h"

Bytes nbl_speech_aiff_bytes(const std::vector<int16_t>& samples,
                            const std::vector<AiffMarker>& markers) {
    std::vector<Bytes> chunks = {aiff_comm_chunk(11025, 16, 1, uint32_t(samples.size()))};
    if (!markers.empty()) chunks.push_back(aiff_mark_chunk(markers));
    chunks.push_back(aiff_ssnd_chunk(pcm16_be(samples)));
    return iff_form("AIFF", chunks);
}

Bytes nbl_snd_resource_bytes(const NblSndSpec& spec) {
    Bytes out;
    put_be16(out, 1);      // format 1
    put_be16(out, 1);      // one data type
    put_be16(out, 5);      // sampled sound
    put_be32(out, 0xA0);   // initialisation options
    put_be16(out, 1);      // one command
    put_be16(out, 0x8051); // buffer command, its sound header at an offset
    put_be16(out, 0);
    put_be32(out, spec.header_offset);
    out.resize(spec.header_offset > out.size() ? spec.header_offset : out.size(), 0);
    put_be32(out, 0); // the samples follow the header
    put_be32(out, uint32_t(spec.samples.size()));
    put_be32(out, spec.rate);
    put_be32(out, spec.loop_start);
    put_be32(out, spec.loop_end);
    put_u8(out, spec.encoding);
    put_u8(out, spec.base_note);
    put_bytes(out, spec.samples.data(), spec.samples.size());
    return out;
}
