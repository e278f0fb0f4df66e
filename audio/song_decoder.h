// A remastered song's file decoded to interleaved stereo float at the songs device's rate:
// MP3, AAC/M4A, FLAC, WAV and WMA (as far as the FFmpeg build has their decoders). Used by the
// songs' decoder thread only; one decoder is never shared between threads.
#pragma once

#include <string>
#include <vector>

struct SongDecoder;

enum SongDecodeResult {
    SONG_DECODE_DATA = 0,  // frames were appended
    SONG_DECODE_NONE = 1,  // a read without audio (another stream, a codec still filling)
    SONG_DECODE_END = 2,   // the song gave everything it holds
    SONG_DECODE_ERROR = 3, // a read or decode failed; the song ends here
};

// Opens the song's first audio stream and decodes its first audio, so that a file that opens
// but holds nothing playable (text, a cut header, damaged frames) is refused here. Null with
// `why` set when the file cannot be played.
SongDecoder* song_decoder_open(const char* path, int rate_hz, std::string* why);
void song_decoder_close(SongDecoder* decoder); // null is ignored
// The file's own format, as decoded.
int song_decoder_channels(const SongDecoder* decoder);
int song_decoder_source_rate(const SongDecoder* decoder);
// One read: appends the stereo frames it gave (two floats each) to `frames`.
SongDecodeResult song_decoder_step(SongDecoder* decoder, std::vector<float>* frames,
                                   std::string* why);
// A song that loops: at its end the resampler keeps what it holds, and the rewind there joins
// the start on to the end without a seam (a rewind elsewhere starts afresh).
void song_decoder_set_loops(SongDecoder* decoder, int loops);
// Back to the song's start; 0 when the seek failed (the song then ends). The encoder's priming
// and padding are never handed out, after a rewind as at the open.
int song_decoder_rewind(SongDecoder* decoder);
