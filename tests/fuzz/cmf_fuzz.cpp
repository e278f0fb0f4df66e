// The CMF1 archive reader on any bytes: every entry it indexes must lie inside the file, and
// every chunk must load or fail without reading past its bytes.
#include "nebulon/nbl_cmf.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>

FUZZ_TARGET(data, size) {
    CmfArchive archive;
    if (cmf_open_bytes(data, size, "fuzz.cmf", &archive) != 0) {
        if (archive.file || archive.index) std::abort();
        return 0;
    }
    for (uint64_t i = 0; i < archive.entry_count && i < 64; ++i) {
        const CmfEntry& e = archive.index[i];
        if (uint64_t(e.offset) + e.stored_length > archive.file_length) std::abort();
        NblBlob blob;
        if (cmf_load_chunk(&archive, reinterpret_cast<const char*>(e.type), e.id, &blob) == 0 &&
            !blob.data)
            std::abort();
        nbl_blob_free(&blob);
    }
    cmf_close(&archive);
    return 0;
}
