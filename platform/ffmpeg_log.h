// FFmpeg's own log lines through ours: warnings and worse only, each one line with the log
// prefix of the part of the game that called FFmpeg on this thread and the FFmpeg component
// that spoke ("cutscene: h264: ..."). Header-only: only the files that include FFmpeg's
// headers include it, and every one of them shares the one callback.
#pragma once

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// The log prefix for what this thread asks of FFmpeg now.
inline thread_local const char* ffmpeg_log_prefix = "media";

inline void ffmpeg_log_line(void* context, int level, const char* format, va_list args) {
    if ((level & 0xff) > AV_LOG_WARNING || !format) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    size_t length = std::strlen(text);
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = 0;
    if (!length) return;
    const char* component = nullptr;
    if (context) {
        const AVClass* kind = *static_cast<const AVClass* const*>(context);
        if (kind) component = kind->item_name ? kind->item_name(context) : kind->class_name;
    }
    // One of our lines for each of FFmpeg's, a message of several lines included.
    for (char* line = text; line;) {
        char* next = std::strchr(line, '\n');
        if (next) *next++ = 0;
        if (*line) {
            if (component && *component)
                std::fprintf(stderr, "%s: %s: %s\n", ffmpeg_log_prefix, component, line);
            else
                std::fprintf(stderr, "%s: %s\n", ffmpeg_log_prefix, line);
        }
        line = next;
    }
}

// While it lives, FFmpeg's lines from this thread carry `prefix`; the first one made routes
// FFmpeg's log through ffmpeg_log_line for the rest of the run.
class FfmpegLogScope {
  public:
    explicit FfmpegLogScope(const char* prefix) : saved_(ffmpeg_log_prefix) {
        static std::once_flag routed;
        std::call_once(routed, [] {
            av_log_set_level(AV_LOG_WARNING);
            av_log_set_callback(ffmpeg_log_line);
        });
        ffmpeg_log_prefix = prefix;
    }
    ~FfmpegLogScope() { ffmpeg_log_prefix = saved_; }
    FfmpegLogScope(const FfmpegLogScope&) = delete;
    FfmpegLogScope& operator=(const FfmpegLogScope&) = delete;

  private:
    const char* saved_;
};

// An FFmpeg error code as its text, for what the user reads.
inline std::string ffmpeg_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0 || !text[0])
        return "error " + std::to_string(code);
    return text;
}
