// A movie's cue file of any bytes: at most 32 cues of the five kinds, each text ended inside
// its field.
#include "render/hd_assets.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

FUZZ_TARGET(data, size) {
    CutsceneCue cues[kCutsceneMaxCues + 1];
    std::memset(cues, 0x7f, sizeof cues);
    const int count =
        cutscene_parse_cues(reinterpret_cast<const char*>(data), size, cues, kCutsceneMaxCues);
    if (count < 0 || count > kCutsceneMaxCues) std::abort();
    // Nothing is written past the cues read.
    if (cues[count].kind != 0x7f7f7f7fu) std::abort();
    for (int i = 0; i < count; ++i) {
        if (cues[i].kind > CUE_HOLD) std::abort();
        if (!std::memchr(cues[i].text, 0, sizeof cues[i].text)) std::abort();
    }
    return 0;
}
