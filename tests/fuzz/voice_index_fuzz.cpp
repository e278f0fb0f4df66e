// The voices' text index of any bytes: every row it keeps has a text and a recording within
// their limits, and every lookup of a line (its own text, or the input read as a line) ends
// with a row of the index or none.
#include "audio/voice.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

FUZZ_TARGET(data, size) {
    VoiceIndex index;
    const int added =
        voice_index_parse(reinterpret_cast<const char*>(data), size, "text.tsv", &index);
    if (added < 0 || size_t(added) != index.rows.size()) std::abort();
    if (index.capacity < index.rows.size()) std::abort();
    for (const VoiceIndexRow& row : index.rows) {
        if (row.text.empty() || row.name.empty()) std::abort();
        if (row.text.size() > kVoiceTextMaxChars || row.prefix.size() > kVoiceTextMaxChars)
            std::abort();
        if (row.text.find_first_of("\t\n\r") != std::string::npos) std::abort();
    }
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::string key = voice_normalise(line.c_str());
    if (key.size() > kVoiceTextMaxChars) std::abort();
    for (int rank : {-1, 2}) {
        const int found = voice_index_find(index, key, rank);
        if (found < -1 || found >= int(index.rows.size())) std::abort();
    }
    for (size_t i = 0; i < index.rows.size() && i < 16; ++i) {
        const int found = voice_index_find(index, index.rows[i].text, -1);
        if (found < 0 || found >= int(index.rows.size())) std::abort();
    }
    return 0;
}
