// The demo's CMF1 archives: a little-endian table of typed groups indexing chunks that are
// stored raw or run-length coded. The archive is loaded whole and every offset and length is
// checked against the bytes really there before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An owned block of bytes (free with nbl_blob_free). Empty: null and 0.
struct NblBlob {
    uint8_t* data = nullptr;
    uint64_t length = 0;
    std::string origin; // what it is, for messages ("CMF chunk PC00/1 in ..."); empty: unknown
};
void nbl_blob_free(NblBlob* blob);

struct CmfEntry {
    uint8_t type[4] = {};
    uint32_t id = 0;
    uint32_t offset = 0;
    uint32_t stored_length = 0; // the low 24 bits of the length word
    uint32_t flags = 0;         // its high byte, left in bits 24-31
};
constexpr uint32_t CMF_FLAG_RLE = 0x10000000u;
constexpr uint32_t CMF_RLE_MAX_OUTPUT = 67108864u;
constexpr uint32_t CMF_HEADER_BYTES = 28;

struct CmfArchive {
    uint8_t* file = nullptr;
    uint64_t file_length = 0;
    CmfEntry* index = nullptr;
    uint64_t entry_count = 0;
    std::string path; // the file (or the name given for bytes), for the chunk loader's messages
};

// 0 with the archive loaded and indexed; -1 with the error text set and the archive empty.
int cmf_open(const char* path, CmfArchive* archive);
// The same over bytes already in memory (copied); `name` stands for the path in messages.
int cmf_open_bytes(const uint8_t* data, size_t size, const char* name, CmfArchive* archive);
void cmf_close(CmfArchive* archive);
// 0 with a new block holding the chunk (decoded when coded); -1 with the error text set.
int cmf_load_chunk(const CmfArchive* archive, const char type[4], uint32_t id, NblBlob* out);
// 0 when the stream made exactly `output_size` bytes and was used up exactly; else -1.
int cmf_rle_decode(const uint8_t* input, size_t input_length, uint8_t* output, size_t output_size);

// Formats SDL's error text and returns -1: the Nebulon readers' failure.
int nbl_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds the formatted text to the end of SDL's error text and returns -1: where a failure was,
// for a text that does not say.
int nbl_fail_add(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Loads a whole file of at most `limit_bytes` into a new block; -1 with the error text set.
int nbl_load_file(const char* path, uint64_t limit_bytes, NblBlob* out);

// A file of the demo folder by its name in the demo's own layout, through the case-insensitive
// resolver.
std::string nbl_demo_path(const char* demo_dir, const char* relative);
// An archive named by the demo's data ("CMFs/%s"), kept inside the demo folder: a name that is
// empty, holds "..", a separator or a drive-like "X:" prefix is refused (-1, error text set).
int nbl_demo_archive_path(const char* demo_dir, const char* name, std::string* out);
