// MP4 decoding through FFmpeg's libraries; the one file of the game that includes them.
#include "render/cutscene_video.h"

#include "platform/ffmpeg_log.h"
#include "platform/paths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

namespace {

constexpr AVRational kTicks100ns = {1, 10000000};

} // namespace

struct CutsceneVideo {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* pending = nullptr; // the next decoded frame, not yet shown
    AVFrame* newest = nullptr;  // the newest frame due in this advance, converted at its end
    int stream = -1;
    int has_pending = 0;
    int64_t pending_time = 0; // 100 ns from the movie's start
    int64_t frame_time = 0;   // of the frame now in the pixel buffer
    int64_t frame_duration = 333333;
    int64_t start_time = 0; // the stream's first timestamp, in its own time base
    int64_t next_guess = 0; // time given to a frame without a timestamp
    int draining = 0;       // the demuxer ended; the decoder gives out what it holds
    int ended = 0;
    int has_frame = 0;
    int32_t coded_width = 0, coded_height = 0;
    CutsceneAperture aperture = {0, 0, 0, 0};
    int source_format = -1;
    uint32_t converted = 0;
    std::vector<uint8_t> pixels;
};

int64_t cutscene_video_frame_duration(int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) return 333333;
    const int64_t duration = int64_t{10000000} * denominator / numerator;
    return duration > 0 ? duration : 333333;
}

int cutscene_video_aperture(int coded_width, int coded_height, uint64_t crop_left,
                            uint64_t crop_top, uint64_t crop_right, uint64_t crop_bottom,
                            CutsceneAperture* aperture) {
    if (coded_width <= 0 || coded_height <= 0 || coded_width > kCutsceneVideoMaxSide ||
        coded_height > kCutsceneVideoMaxSide)
        return 0;
    const uint64_t w = static_cast<uint64_t>(coded_width), h = static_cast<uint64_t>(coded_height);
    if (crop_left >= w || crop_right >= w - crop_left || crop_top >= h ||
        crop_bottom >= h - crop_top)
        return 0;
    aperture->x = static_cast<int32_t>(crop_left);
    aperture->y = static_cast<int32_t>(crop_top);
    aperture->width = static_cast<int32_t>(w - crop_left - crop_right);
    aperture->height = static_cast<int32_t>(h - crop_top - crop_bottom);
    return 1;
}

namespace {

void LogOpenFailure(const char* path, int code) {
    std::fprintf(stderr, "cutscene: cannot open %s (0x%08lx: %s)\n", path,
                 static_cast<unsigned long>(static_cast<uint32_t>(code)),
                 ffmpeg_error_text(code).c_str());
}

void LogDecodeFailure(const char* path, int code) {
    std::fprintf(stderr, "cutscene: %s cannot be decoded to RGB32 (0x%08lx: %s)\n", path,
                 static_cast<unsigned long>(static_cast<uint32_t>(code)),
                 ffmpeg_error_text(code).c_str());
}

// Time of a decoded frame in 100 ns from the start; frames without a timestamp follow the last.
int64_t FrameTime(CutsceneVideo* video, const AVFrame* frame) {
    const int64_t pts = frame->best_effort_timestamp;
    int64_t time = video->next_guess;
    if (pts != AV_NOPTS_VALUE) {
        const AVRational base = video->format->streams[video->stream]->time_base;
        time = av_rescale_q(pts - video->start_time, base, kTicks100ns);
    }
    video->next_guess = time + video->frame_duration;
    return time;
}

// Reads the frame's size and crop; the pixel buffer follows the aperture. 0 when the frame
// cannot be shown.
int ReadFormat(CutsceneVideo* video, const AVFrame* frame) {
    CutsceneAperture aperture;
    if (!cutscene_video_aperture(frame->width, frame->height, frame->crop_left, frame->crop_top,
                                 frame->crop_right, frame->crop_bottom, &aperture))
        return 0;
    if (frame->width == video->coded_width && frame->height == video->coded_height &&
        frame->format == video->source_format && aperture.x == video->aperture.x &&
        aperture.y == video->aperture.y && aperture.width == video->aperture.width &&
        aperture.height == video->aperture.height)
        return 1;
    SwsContext* scaler = sws_getCachedContext(
        video->scaler, aperture.width, aperture.height, static_cast<AVPixelFormat>(frame->format),
        aperture.width, aperture.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) return 0;
    video->scaler = scaler;
    video->coded_width = frame->width;
    video->coded_height = frame->height;
    video->source_format = frame->format;
    video->aperture = aperture;
    video->pixels.assign(static_cast<size_t>(aperture.width) * aperture.height * 4, 0);
    return 1;
}

// Copies the aperture of the newest due frame into the pixel buffer, as BGRA.
int ConvertFrame(CutsceneVideo* video, AVFrame* frame) {
    if (!ReadFormat(video, frame)) return 0;
    // The decoder leaves the crop to us (the aperture above); this moves the plane pointers.
    if (av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED) < 0) return 0;
    if (frame->width != video->aperture.width || frame->height != video->aperture.height) return 0;
    uint8_t* rows[4] = {video->pixels.data(), nullptr, nullptr, nullptr};
    const int pitches[4] = {video->aperture.width * 4, 0, 0, 0};
    const int done =
        sws_scale(video->scaler, frame->data, frame->linesize, 0, frame->height, rows, pitches);
    if (done != video->aperture.height) return 0;
    ++video->converted;
    return 1;
}

// Decodes until a frame is pending or the movie ends. A read or decode error ends the movie
// as its end would.
void Fetch(CutsceneVideo* video) {
    while (!video->ended && !video->has_pending) {
        int rc = avcodec_receive_frame(video->codec, video->pending);
        if (rc == 0) {
            video->pending_time = FrameTime(video, video->pending);
            video->has_pending = 1;
            return;
        }
        if (rc == AVERROR_EOF) {
            video->ended = 1;
            return;
        }
        if (rc != AVERROR(EAGAIN)) {
            video->ended = 1;
            return;
        }
        if (video->draining) { // EAGAIN after the flush packet: nothing more can come
            video->ended = 1;
            return;
        }
        rc = av_read_frame(video->format, video->packet);
        if (rc == AVERROR_EOF) {
            video->draining = 1;
            if (avcodec_send_packet(video->codec, nullptr) < 0) video->ended = 1;
            continue;
        }
        if (rc < 0) {
            video->ended = 1;
            return;
        }
        if (video->packet->stream_index == video->stream) {
            rc = avcodec_send_packet(video->codec, video->packet);
            // Every frame was received before this send, so EAGAIN cannot come; a damaged
            // packet is skipped as the decoder would conceal it.
            if (rc < 0 && rc != AVERROR_INVALIDDATA) video->ended = 1;
        }
        av_packet_unref(video->packet);
    }
}

void ClearPlayState(CutsceneVideo* video) {
    av_frame_unref(video->pending);
    av_frame_unref(video->newest);
    video->has_pending = 0;
    video->ended = 0;
    video->draining = 0;
    video->has_frame = 0;
    video->frame_time = 0;
    video->next_guess = 0;
}

// Jumps to the key frame at or before `due` (100 ns); the decode that follows drops to it.
// 0 when the seek failed, and the caller decodes its way instead.
int SeekTowards(CutsceneVideo* video, int64_t due) {
    const AVRational base = video->format->streams[video->stream]->time_base;
    const int64_t target = video->start_time + av_rescale_q(due, kTicks100ns, base);
    if (av_seek_frame(video->format, video->stream, target, AVSEEK_FLAG_BACKWARD) < 0) return 0;
    avcodec_flush_buffers(video->codec);
    av_frame_unref(video->pending);
    video->has_pending = 0;
    video->draining = 0;
    video->next_guess = due;
    return 1;
}

} // namespace

CutsceneVideo* cutscene_video_open(const char* path) {
    const FfmpegLogScope log("cutscene");
    if (!path) return nullptr;
    // Only a regular file: a FIFO or device in the movie's place would block the demuxer.
    FILE* probe = OpenFileForReading(path, 0);
    if (!probe) {
        LogOpenFailure(path, AVERROR(errno));
        return nullptr;
    }
    std::fclose(probe);
    auto* video = new (std::nothrow) CutsceneVideo;
    if (!video) return nullptr;
    int rc = avformat_open_input(&video->format, path, nullptr, nullptr);
    if (rc < 0) {
        LogOpenFailure(path, rc);
        delete video;
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    rc = avformat_find_stream_info(video->format, nullptr);
    if (rc >= 0) rc = av_find_best_stream(video->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (rc >= 0) {
        video->stream = rc;
        for (unsigned i = 0; i < video->format->nb_streams; ++i)
            video->format->streams[i]->discard =
                static_cast<int>(i) == rc ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        video->codec = avcodec_alloc_context3(decoder);
        rc = video->codec ? 0 : AVERROR(ENOMEM);
    }
    if (rc >= 0) {
        AVStream* stream = video->format->streams[video->stream];
        rc = avcodec_parameters_to_context(video->codec, stream->codecpar);
        // The crop is applied by ConvertFrame, from the frame's own crop edges.
        video->codec->apply_cropping = 0;
        video->frame_duration =
            cutscene_video_frame_duration(stream->avg_frame_rate.num, stream->avg_frame_rate.den);
        video->start_time = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    }
    if (rc >= 0) rc = avcodec_open2(video->codec, decoder, nullptr);
    if (rc >= 0) {
        video->packet = av_packet_alloc();
        video->pending = av_frame_alloc();
        video->newest = av_frame_alloc();
        if (!video->packet || !video->pending || !video->newest) rc = AVERROR(ENOMEM);
    }
    // The first frame gives the coded size and the crop; a movie without one plays nothing.
    if (rc >= 0) {
        Fetch(video);
        if (!video->has_pending)
            rc = AVERROR_INVALIDDATA;
        else if (!ReadFormat(video, video->pending))
            rc = AVERROR(EINVAL);
    }
    if (rc < 0) {
        LogDecodeFailure(path, rc);
        cutscene_video_close(video);
        return nullptr;
    }
    std::fprintf(stderr, "cutscene: %s %dx%d at %.2f fps\n", path, video->aperture.width,
                 video->aperture.height, 10000000.0 / static_cast<double>(video->frame_duration));
    return video;
}

void cutscene_video_close(CutsceneVideo* video) {
    const FfmpegLogScope log("cutscene");
    if (!video) return;
    av_frame_free(&video->pending);
    av_frame_free(&video->newest);
    av_packet_free(&video->packet);
    avcodec_free_context(&video->codec);
    avformat_close_input(&video->format);
    sws_freeContext(video->scaler);
    delete video;
}

int cutscene_video_advance(CutsceneVideo* video, uint32_t t_ms) {
    const FfmpegLogScope log("cutscene");
    if (!video) return -1;
    const int64_t due = int64_t{t_ms} * 10000;
    Fetch(video);
    if (video->has_pending) {
        if (due < video->pending_time) return 0;
        // Far behind: jump to the key frame before the due frame rather than decode every
        // frame in between; the drop below then decodes from there to the due frame.
        if (due - video->pending_time >= kCutsceneVideoSeekGap100ns && SeekTowards(video, due)) {
            Fetch(video);
            if (!video->has_pending)
                return video->has_frame && due < video->frame_time + video->frame_duration ? 0 : -1;
        }
        // Drop, without converting, every due frame but the newest.
        while (video->has_pending && video->pending_time <= due) {
            av_frame_unref(video->newest);
            av_frame_move_ref(video->newest, video->pending);
            video->frame_time = video->pending_time;
            video->has_pending = 0;
            Fetch(video);
        }
        if (!video->newest->buf[0]) return 0;
        const int ok = ConvertFrame(video, video->newest);
        av_frame_unref(video->newest);
        if (!ok) {
            video->ended = 1;
            av_frame_unref(video->pending);
            video->has_pending = 0;
            return video->has_frame && due < video->frame_time + video->frame_duration ? 0 : -1;
        }
        video->has_frame = 1;
        return 1;
    }
    if (!video->ended) return 0;
    if (video->has_frame && due < video->frame_time + video->frame_duration) return 0;
    return -1;
}

const uint8_t* cutscene_video_pixels(const CutsceneVideo* video, int* width, int* height) {
    if (width) *width = video ? video->aperture.width : 0;
    if (height) *height = video ? video->aperture.height : 0;
    return video ? video->pixels.data() : nullptr;
}

int cutscene_video_rewind(CutsceneVideo* video) {
    const FfmpegLogScope log("cutscene");
    if (!video) return 0;
    if (av_seek_frame(video->format, video->stream, video->start_time, AVSEEK_FLAG_BACKWARD) < 0)
        return 0;
    avcodec_flush_buffers(video->codec);
    ClearPlayState(video);
    return 1;
}

uint32_t cutscene_video_duration_ms(const CutsceneVideo* video) {
    if (!video) return 0;
    int64_t ms = 0;
    const AVStream* stream = video->format->streams[video->stream];
    if (video->format->duration != AV_NOPTS_VALUE && video->format->duration > 0)
        ms = video->format->duration / (AV_TIME_BASE / 1000);
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        ms = av_rescale_q(stream->duration, stream->time_base, {1, 1000});
    return ms > 0 ? static_cast<uint32_t>(ms < int64_t{UINT32_MAX} ? ms : int64_t{UINT32_MAX}) : 0;
}

uint32_t cutscene_video_frames_converted(const CutsceneVideo* video) {
    return video ? video->converted : 0;
}
