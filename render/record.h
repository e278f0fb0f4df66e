// The video capture's pieces apart from the process and the threads, for tests: the pacing
// arithmetic, the WAV header, the settings and the encoder's arguments; and the clock it runs on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int RECORD_FPS = 60;
constexpr int RECORD_MAX_REPEAT = 30;
constexpr int RECORD_RING_SLOTS = 4;
constexpr size_t RECORD_BASE_MAX = 900; // a base path this long or longer leaves recording off
constexpr int RECORD_WAV_HEADER_BYTES = 44;

enum RecordState : int {
    RECORD_OFF = 0,
    RECORD_REQUESTED = 1,
    RECORD_RUNNING = 2,
    RECORD_DONE = 3
};

struct RecordSettings {
    std::string base;    // empty: not requested
    uint32_t at_ms = 0;  // SDL time the recording starts at
    uint32_t for_ms = 0; // 0: until the program ends
    std::string ffmpeg;
};
// From the environment (SR1_PRISM_RECORD, _RECORD_AT, _RECORD_FOR, _FFMPEG).
RecordSettings record_read_settings();

// Frames owed after `elapsed_ms` of recording with `written` frames handed over: 0..30.
int record_frames_owed(double elapsed_ms, uint64_t written);

// The 44-byte header of a 16-bit stereo PCM file holding `data_bytes` of samples.
void record_wav_header(uint8_t out[RECORD_WAV_HEADER_BYTES], uint32_t data_bytes, uint32_t rate);

// ffmpeg's arguments (argv[0] the path): the GPU encoder's where `has_gpu_encoder`, else
// libx264 at the same constant quality.
std::vector<std::string> record_ffmpeg_arguments(const std::string& ffmpeg, int width, int height,
                                                 const std::string& base, bool has_gpu_encoder);
// Whether an `ffmpeg -encoders` listing names the encoder.
bool record_encoders_list_has(const std::string& listing, const char* encoder);

// The SDL ms clock the pacing reads (the project's clock unless a test sets one); null resets.
void record_set_clock(uint32_t (*now_ms)());
// How long record_stop waits on a writer that gets nothing into the pipe, and for ffmpeg to exit.
void record_set_stop_limits(uint32_t writer_ms, uint32_t ffmpeg_ms);
int record_state();
uint64_t record_frames_written();
// Stops a running recording and puts every global back to its start (tests).
void record_reset_for_test();
