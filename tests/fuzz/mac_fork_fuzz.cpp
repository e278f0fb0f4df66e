// The resource-fork reader (raw or AppleDouble) on any bytes, with the splash picture and the
// colour tables it holds decoded from whatever resources it finds.
#include "nebulon/nbl_mac.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>

FUZZ_TARGET(data, size) {
    NblBlob pict;
    if (nbl_mac_resource_from_bytes(data, size, "fuzz.rsrc", "PICT", 129, &pict) == 0) {
        NblBlob pixels;
        NblPalette palette;
        if (nbl_decode_splash_pict(pict.data, pict.length, &pixels, &palette) == 0 &&
            pixels.length != 320u * 240u)
            std::abort();
        nbl_blob_free(&pixels);
    }
    nbl_blob_free(&pict);
    for (int16_t id : {int16_t(251), int16_t(-1)}) {
        NblBlob clut;
        if (nbl_mac_resource_from_bytes(data, size, "fuzz.rsrc", "clut", id, &clut) == 0) {
            NblPalette palette;
            nbl_clut_from_bytes(clut.data, clut.length, id, "fuzz.rsrc", &palette);
        }
        nbl_blob_free(&clut);
    }
    // The splash decoder on the bytes themselves too, so its rows are reached without a fork.
    NblBlob pixels;
    NblPalette palette;
    nbl_decode_splash_pict(data, size, &pixels, &palette);
    nbl_blob_free(&pixels);
    return 0;
}
