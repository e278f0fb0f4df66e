// The sample Nebulon folder's sound: the effects of "CMFs/Sounds.CMF", the afterburner's end in
// the resource fork, and the spoken lines with their mouth markers, all synthesised by code.
#pragma once

#include "tools/writers/nbl_writers.h"

#include <string>
#include <vector>

// The 'snd ' chunks of the sound archive, by sound id.
const std::vector<CmfChunk>& sample_nbl_sound_chunks();
// 'snd ' 500 of the resource fork: the afterburner dying away.
const Bytes& sample_nbl_afterburner_end();
// One spoken line as an AIFF file, and the words its markers name at their frames.
struct SampleNblSpeech {
    std::string path; // inside the demo folder
    std::vector<std::pair<uint32_t, std::string>> words;
    Bytes file;
};
const std::vector<SampleNblSpeech>& sample_nbl_speech();
// One line of lower-case words spoken at `pitch` Hz into the file `path` of the demo folder.
SampleNblSpeech sample_nbl_spoken_line(const std::string& path, const std::string& text,
                                       double pitch, uint32_t seed);
// A line to speak: its file inside the demo folder, its lower-case words, its pitch in Hz.
struct SampleNblLine {
    std::string path;
    std::string words;
    double pitch;
};
// Speaks each line (with the seeds after `seed`, one a line) into its file in the demo folder
// `dir`; false with `error` set.
bool sample_nbl_write_spoken_lines(const std::string& dir, const std::vector<SampleNblLine>& lines,
                                   uint32_t seed, std::string* error);
// Writes the spoken lines into the demo folder `dir`; false with `error` set.
bool sample_nebulon_sound_write(const std::string& dir, std::string* error);
