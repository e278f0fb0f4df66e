// The carrier scene script reader on any bytes (the first byte picks the visit type and the
// section): an accepted section has 1..256 records ending with the end record, every string
// terminated inside its area, every branch target inside the section, and its cues and
// subtitles read within their buffers.
#include "campaign/conversations.h"
#include "campaign/scene_player.h"
#include "nebulon/nbl_scene_script.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>

FUZZ_TARGET(data, size) {
    if (size < 1) return 0;
    const int visit = data[0] & 3;
    const int section = (data[0] >> 2) & 15;
    NblSceneSection s;
    if (nbl_scene_section_from_chunk(data + 1, size - 1, visit, section, &s) != 0) {
        if (!s.records.empty()) std::abort();
        return 0;
    }
    const int count = int(s.records.size());
    if (count < 1 || count > NBL_SCENE_MAX_RECORDS || s.records.back().shot != NBL_SHOT_END)
        std::abort();
    const uint8_t* end = data + size;
    if (s.records_bytes < data + 1 ||
        s.records_bytes + size_t(count) * NBL_SCENE_RECORD_BYTES > end || s.strings < data + 1 ||
        s.strings + s.strings_length > end)
        std::abort();
    const SceneScript script{s.records_bytes, size_t(count) * NBL_SCENE_RECORD_BYTES, s.strings,
                             s.strings_length};
    for (int r = 0; r < count; ++r) {
        const NblSceneRecord& rec = s.records[size_t(r)];
        for (uint16_t offset : {rec.branch, rec.text, rec.lips, rec.face}) {
            if (offset >= s.strings_length) std::abort();
            const void* nul = std::memchr(s.strings + offset, 0, s.strings_length - offset);
            if (!nul ||
                static_cast<const uint8_t*>(nul) - (s.strings + offset) > NBL_SCENE_STRING_MAX)
                std::abort();
        }
        const int target = ResolveSceneBranch(r, script);
        if (target < 0 || target >= count) std::abort();
        uint8_t lips[SCENE_CUE_BUFFER_BYTES], face[SCENE_CUE_BUFFER_BYTES];
        ParseLipSyncCues(s.String(rec.lips), lips);
        ParseExpressionCues(s.String(rec.face), face);
        for (int64_t t : {0, 1, 7, 60, 1000, 123456}) {
            const int m = nbl_cue_value(lips, t, 0), e = nbl_cue_value(face, t, 1);
            if (m < -1 || m > 9 || e < -1 || e > 15) std::abort();
        }
        if (std::strlen(ExpandTextVariables(s.String(rec.text))) > size_t(NBL_SCENE_STRING_MAX))
            std::abort();
    }
    return 0;
}
