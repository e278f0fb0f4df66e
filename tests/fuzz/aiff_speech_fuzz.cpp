// The demo's AIFF speech and mouth-marker readers on any bytes: accepted speech is whole 16-bit
// frames inside the file, and the mouth markers hold only the shapes there are, closing last.
#include "nebulon/nbl_aiff.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <vector>

FUZZ_TARGET(data, size) {
    NblBlob speech;
    if (nbl_aiff_speech_from_bytes(data, size, "fuzz.aif", &speech) == 0 &&
        (speech.length == 0 || speech.length % 2 != 0 || speech.length > size))
        std::abort();
    nbl_blob_free(&speech);
    std::vector<NblMouthMarker> mouths;
    if (nbl_aiff_markers_from_bytes(data, size, "fuzz.aif", &mouths) == 0) {
        for (const NblMouthMarker& m : mouths)
            if (m.shape < NBL_MOUTH_CLOSED || m.shape > 9) std::abort();
        // Every marker ends with the mouth closed.
        if (!mouths.empty() && mouths.back().shape != NBL_MOUTH_CLOSED) std::abort();
    } else if (!mouths.empty()) {
        std::abort();
    }
    return 0;
}
