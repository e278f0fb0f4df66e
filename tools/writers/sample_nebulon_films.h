// The sample Nebulon demo folder's films and the start-up sequence's other files: LMov films of
// our own drawing and sound under "Movies/", the intro dialogue's two archives and its speech.
#pragma once

#include "tools/writers/writer_io.h"

#include <string>
#include <vector>

// The names of the films written, as the demo asks for them ("Lion", "INTRO00", ...).
std::vector<std::string> sample_nbl_film_names();
// A film's pictures (320 x 240 indices each, in the sample palette) and its sound (8-bit
// unsigned at 8000 Hz; empty for a silent film).
std::vector<std::vector<uint8_t>> sample_nbl_film_frames(const std::string& name);
Bytes sample_nbl_film_sound(const std::string& name);
constexpr uint32_t SAMPLE_NBL_FILM_FPS = 60;
constexpr uint32_t SAMPLE_NBL_FILM_RATE = 8000;
// Writes them into the demo folder `dir`; false with `error` set.
bool sample_nebulon_films_write(const std::string& dir, std::string* error);
