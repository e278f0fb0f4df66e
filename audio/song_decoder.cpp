// The songs' decoding through FFmpeg's libraries; the one audio file that includes them.
#include "audio/song_decoder.h"

#include "platform/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

// Reads tried while opening before a file that yields no audio is refused.
constexpr int kPrimeReads = 256;

std::string ErrorText(int rc) {
    return ffmpeg_error_text(rc);
}

} // namespace

struct SongDecoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int rate_hz = 0;
    int channels = 0;
    int source_rate = 0;
    int64_t start_time = 0; // the stream's first timestamp, in its own time base
    // The song's samples, counted at the source rate from the start time: the first one after
    // the encoder's priming, and one past the last before its padding (-1: the file's end).
    int64_t first_sample = 0, end_sample = -1;
    int64_t next_sample = 0; // where a frame without a timestamp lies
    // The stream's first packet, priming and all: a seek back to the start goes there, so that
    // the decoder runs through the priming again rather than start cold on the song's first
    // frame (which an AAC decoder makes silent for want of the frame before it).
    int seen_packet = 0;
    int64_t first_packet_ts = AV_NOPTS_VALUE;
    int draining = 0; // the demuxer ended; the codec gives out what it holds
    int ended = 0;
    int loops = 0;
    std::vector<float> primed; // the audio decoded while opening, handed out first
};

namespace {

void Free(SongDecoder* d) {
    swr_free(&d->resampler);
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->codec);
    avformat_close_input(&d->format);
    delete d;
}

// The resampler from the first frame's own layout, format and rate to stereo float.
int MakeResampler(SongDecoder* d, const AVFrame* frame, std::string* why) {
    AVChannelLayout in{};
    int rc = 0;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
        const int count =
            frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : d->channels;
        av_channel_layout_default(&in, count);
    } else {
        rc = av_channel_layout_copy(&in, &frame->ch_layout);
    }
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    if (rc >= 0)
        rc = swr_alloc_set_opts2(&d->resampler, &out, AV_SAMPLE_FMT_FLT, d->rate_hz, &in,
                                 AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    // A mono song is heard at full level on both sides, not 3 dB down as a centre channel.
    if (rc >= 0 && in.nb_channels == 1) {
        const double both_sides[2] = {1.0, 1.0};
        rc = swr_set_matrix(d->resampler, both_sides, 1);
    }
    av_channel_layout_uninit(&in);
    if (rc >= 0) rc = swr_init(d->resampler);
    if (rc < 0) {
        *why = "no resampler for its format (" + ErrorText(rc) + ")";
        return 0;
    }
    return 1;
}

// Converts `count` of the frame's samples from `skip` on (no frame at the end: what the
// resampler still holds).
SongDecodeResult Convert(SongDecoder* d, const AVFrame* frame, int skip, int count,
                         std::vector<float>* out, std::string* why) {
    if (!d->resampler) {
        if (!frame) return SONG_DECODE_NONE;
        if (!MakeResampler(d, frame, why)) return SONG_DECODE_ERROR;
    }
    const int in_frames = frame ? count : 0;
    std::vector<const uint8_t*> in;
    if (frame) {
        const AVSampleFormat format = AVSampleFormat(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels : 1;
        const size_t step = size_t(av_get_bytes_per_sample(format)) * (planar ? 1 : channels);
        for (int plane = 0; plane < (planar ? channels : 1); ++plane)
            in.push_back(frame->extended_data[plane] + size_t(skip) * step);
    }
    const int room = swr_get_out_samples(d->resampler, in_frames);
    if (room < 0) {
        *why = "resampling failed (" + ErrorText(room) + ")";
        return SONG_DECODE_ERROR;
    }
    if (room == 0) return SONG_DECODE_NONE;
    const size_t before = out->size();
    out->resize(before + size_t(room) * 2);
    uint8_t* target = reinterpret_cast<uint8_t*>(out->data() + before);
    const int got =
        swr_convert(d->resampler, &target, room, frame ? in.data() : nullptr, in_frames);
    if (got < 0) {
        out->resize(before);
        *why = "resampling failed (" + ErrorText(got) + ")";
        return SONG_DECODE_ERROR;
    }
    out->resize(before + size_t(got) * 2);
    return got > 0 ? SONG_DECODE_DATA : SONG_DECODE_NONE;
}

// Hands on the part of a decoded frame that belongs to the song: the encoder's priming before
// the song's first sample and its padding after the last are no part of it, and a seek back to
// the start brings the priming again.
SongDecodeResult Emit(SongDecoder* d, const AVFrame* frame, std::vector<float>* out,
                      std::string* why) {
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : d->source_rate;
    int64_t at = d->next_sample;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE && rate > 0)
        at = av_rescale_q(frame->best_effort_timestamp - d->start_time,
                          d->format->streams[d->stream]->time_base, AVRational{1, rate});
    const int64_t end = at + frame->nb_samples;
    d->next_sample = end;
    const int64_t from = std::max(at, d->first_sample);
    const int64_t to = d->end_sample >= 0 ? std::min(end, d->end_sample) : end;
    if (to <= from) return SONG_DECODE_NONE;
    return Convert(d, frame, int(from - at), int(to - from), out, why);
}

SongDecodeResult Step(SongDecoder* d, std::vector<float>* out, std::string* why) {
    if (d->ended) return SONG_DECODE_END;
    int rc = avcodec_receive_frame(d->codec, d->frame);
    if (rc == AVERROR(EAGAIN) && !d->draining) {
        rc = av_read_frame(d->format, d->packet);
        if (rc == AVERROR_EOF) {
            d->draining = 1;
            rc = avcodec_send_packet(d->codec, nullptr);
            if (rc < 0 && rc != AVERROR_EOF) {
                *why = "decoding failed (" + ErrorText(rc) + ")";
                return SONG_DECODE_ERROR;
            }
            return SONG_DECODE_NONE;
        }
        if (rc < 0) {
            *why = "reading failed (" + ErrorText(rc) + ")";
            return SONG_DECODE_ERROR;
        }
        if (d->packet->stream_index != d->stream) {
            av_packet_unref(d->packet);
            return SONG_DECODE_NONE;
        }
        if (!d->seen_packet) {
            d->seen_packet = 1;
            d->first_packet_ts = d->packet->pts != AV_NOPTS_VALUE ? d->packet->pts : d->packet->dts;
        }
        rc = avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            *why = "decoding failed (" + ErrorText(rc) + ")";
            return SONG_DECODE_ERROR;
        }
        rc = avcodec_receive_frame(d->codec, d->frame);
        if (rc == AVERROR(EAGAIN)) return SONG_DECODE_NONE;
    }
    if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && d->draining)) {
        d->ended = 1;
        // A song that loops keeps the resampler's last few frames: they come out in front of
        // its start, which the resampler then joins on to its end without a seam.
        if (d->loops) return SONG_DECODE_END;
        // The resampler's delay is the song's last few frames.
        const SongDecodeResult tail = Convert(d, nullptr, 0, 0, out, why);
        return tail == SONG_DECODE_DATA    ? SONG_DECODE_DATA
               : tail == SONG_DECODE_ERROR ? SONG_DECODE_ERROR
                                           : SONG_DECODE_END;
    }
    if (rc < 0) {
        *why = "decoding failed (" + ErrorText(rc) + ")";
        return SONG_DECODE_ERROR;
    }
    const SongDecodeResult result = Emit(d, d->frame, out, why);
    av_frame_unref(d->frame);
    return result;
}

} // namespace

SongDecoder* song_decoder_open(const char* path, int rate_hz, std::string* why) {
    const FfmpegLogScope log("songs");
    std::string ignored;
    if (!why) why = &ignored;
    if (!path || !path[0] || rate_hz <= 0) {
        *why = "no file or no rate";
        return nullptr;
    }
    // A FIFO or a device in a song's place would hold the decoder thread for ever.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *why = "not a regular file";
        return nullptr;
    }
    auto* d = new (std::nothrow) SongDecoder;
    if (!d) {
        *why = "out of memory";
        return nullptr;
    }
    d->rate_hz = rate_hz;
    int rc = avformat_open_input(&d->format, path, nullptr, nullptr);
    if (rc < 0) {
        *why = "not a sound file FFmpeg knows (" + ErrorText(rc) + ")";
        delete d;
        return nullptr;
    }
    rc = avformat_find_stream_info(d->format, nullptr);
    if (rc < 0) {
        *why = "its streams cannot be read (" + ErrorText(rc) + ")";
        Free(d);
        return nullptr;
    }
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        AVStream* stream = d->format->streams[i];
        if (d->stream < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            d->stream = int(i);
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (d->stream < 0) {
        *why = "no audio stream";
        Free(d);
        return nullptr;
    }
    AVStream* stream = d->format->streams[d->stream];
    if (stream->start_time != AV_NOPTS_VALUE) d->start_time = stream->start_time;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        *why = std::string("no decoder for its ") + avcodec_get_name(stream->codecpar->codec_id) +
               " audio";
        Free(d);
        return nullptr;
    }
    d->codec = avcodec_alloc_context3(decoder);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->codec || !d->packet || !d->frame) {
        *why = "out of memory";
        Free(d);
        return nullptr;
    }
    rc = avcodec_parameters_to_context(d->codec, stream->codecpar);
    // The decoder moves a frame's time past the priming it skips only when it knows the base.
    d->codec->pkt_timebase = stream->time_base;
    if (rc >= 0) rc = avcodec_open2(d->codec, decoder, nullptr);
    if (rc < 0) {
        *why = "its decoder does not open (" + ErrorText(rc) + ")";
        Free(d);
        return nullptr;
    }
    d->channels = d->codec->ch_layout.nb_channels;
    d->source_rate = d->codec->sample_rate;
    if (d->channels <= 0 || d->source_rate <= 0) {
        *why = "no channel count or sample rate";
        Free(d);
        return nullptr;
    }
    // A raw AAC stream says nothing of its priming: an AAC-LC encoder's is one frame, 1024.
    if (std::strcmp(d->format->iformat->name, "aac") == 0 &&
        stream->codecpar->codec_id == AV_CODEC_ID_AAC &&
        stream->codecpar->profile == FF_PROFILE_AAC_LOW && stream->codecpar->initial_padding == 0)
        d->first_sample = 1024;
    // An MP4 file's edit list gives the song's length; what the encoder padded its last frame
    // with lies beyond it.
    if (std::strncmp(d->format->iformat->name, "mov,", 4) == 0 &&
        stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        d->end_sample =
            av_rescale_q(stream->duration, stream->time_base, AVRational{1, d->source_rate});
    for (int i = 0; i < kPrimeReads; ++i) {
        const SongDecodeResult result = Step(d, &d->primed, why);
        if (result == SONG_DECODE_DATA) return d;
        if (result == SONG_DECODE_NONE) continue;
        if (result == SONG_DECODE_END) *why = "no audio in it";
        Free(d);
        return nullptr;
    }
    *why = "no audio in its first reads";
    Free(d);
    return nullptr;
}

void song_decoder_close(SongDecoder* decoder) {
    const FfmpegLogScope log("songs");
    if (decoder) Free(decoder);
}

int song_decoder_channels(const SongDecoder* decoder) {
    return decoder ? decoder->channels : 0;
}

int song_decoder_source_rate(const SongDecoder* decoder) {
    return decoder ? decoder->source_rate : 0;
}

SongDecodeResult song_decoder_step(SongDecoder* decoder, std::vector<float>* frames,
                                   std::string* why) {
    const FfmpegLogScope log("songs");
    std::string ignored;
    if (!why) why = &ignored;
    if (!decoder || !frames) return SONG_DECODE_END;
    if (!decoder->primed.empty()) {
        frames->insert(frames->end(), decoder->primed.begin(), decoder->primed.end());
        decoder->primed.clear();
        return SONG_DECODE_DATA;
    }
    return Step(decoder, frames, why);
}

void song_decoder_set_loops(SongDecoder* decoder, int loops) {
    if (decoder) decoder->loops = loops ? 1 : 0;
}

int song_decoder_rewind(SongDecoder* decoder) {
    const FfmpegLogScope log("songs");
    if (!decoder) return 0;
    decoder->primed.clear();
    int64_t target = decoder->start_time;
    if (decoder->first_packet_ts != AV_NOPTS_VALUE && decoder->first_packet_ts < target)
        target = decoder->first_packet_ts;
    if (av_seek_frame(decoder->format, decoder->stream, target, AVSEEK_FLAG_BACKWARD) < 0) return 0;
    avcodec_flush_buffers(decoder->codec);
    av_frame_unref(decoder->frame);
    // Back from the end of a song that loops, the resampler carries on from its end into its
    // start; otherwise a fresh one, since what the old one held is no neighbour of the start.
    const bool loop_point = decoder->loops && decoder->ended;
    if (decoder->resampler && !loop_point) {
        swr_close(decoder->resampler);
        if (swr_init(decoder->resampler) < 0) return 0;
    }
    decoder->draining = 0;
    decoder->ended = 0;
    decoder->next_sample = 0;
    return 1;
}
