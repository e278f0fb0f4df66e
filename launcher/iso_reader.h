// A small reader for ISO 9660 disc images: the primary volume descriptor and the directory
// records of the primary tree. Joliet, Rock Ridge and multi-extent files are not read; the
// game's disc needs none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t ISO_SECTOR_BYTES = 2048;
constexpr uint64_t ISO_VOLUME_DESCRIPTOR_OFFSET = 16 * uint64_t(ISO_SECTOR_BYTES);
// Directory extents are read whole; a longer one is refused.
constexpr uint32_t ISO_MAX_DIRECTORY_BYTES = 16777216;
// Record names of this many bytes or more are skipped.
constexpr size_t ISO_NAME_LIMIT_BYTES = 64;
constexpr size_t ISO_MIN_RECORD_BYTES = 34;

// An open image. `size_bytes` is where its data end, for the checks of file extents.
struct IsoImage {
    int fd = -1;
    uint64_t size_bytes = 0;
};

// A directory record as the reader keeps it.
struct IsoEntry {
    uint32_t extent_sector = 0;
    uint32_t data_length = 0;
    int is_directory = 0;
};

// Called for every usable record with its cleaned name (version and final dot removed; the
// bytes as the disc has them). Returns 0 to stop the walk, 1 to go on.
using IsoVisitor = int (*)(std::string_view name, const IsoEntry& entry, void* context);

// Opens an image read-only (close-on-exec). 1 on success, else 0 with errno set.
int iso_open(const char* path, IsoImage* image);
void iso_close(IsoImage* image);

// Byte offset of an entry's data: sectors are counted in 64 bits.
inline uint64_t iso_extent_offset(const IsoEntry& entry) {
    return uint64_t(entry.extent_sector) * ISO_SECTOR_BYTES;
}

// Reads exactly `size` bytes at `offset`. 1 when they were all there.
int iso_read(const IsoImage& image, uint64_t offset, void* buffer, size_t size);

// Checks the primary volume descriptor (type 1, "CD001") and gives the root directory.
// 1 on success.
int iso_read_root(const IsoImage& image, IsoEntry* root);
// The same on the descriptor's 2048 bytes.
int iso_parse_volume_descriptor(const uint8_t* sector, IsoEntry* root);

// Walks one directory extent already in memory: 1 when walked (or stopped by the visitor),
// 0 when a record is malformed (its name reaches past the record).
int iso_walk_extent(const uint8_t* data, size_t size, IsoVisitor visitor, void* context);

// Reads a directory's extent and walks it. 1 when the extent could be read and was well
// formed, else 0.
int iso_walk_directory(const IsoImage& image, const IsoEntry& directory, IsoVisitor visitor,
                       void* context);

// Context of `iso_match_name`.
struct IsoMatchContext {
    std::string_view wanted;
    IsoEntry* entry = nullptr;
    int found = 0;
};

// Visitor: when the name equals the wanted one ignoring ASCII case, fills the entry, sets
// found and stops the walk.
int iso_match_name(std::string_view name, const IsoEntry& entry, void* context);

// Follows a '/'-separated path from `start`: every component but the last must be a folder.
// 1 when the whole path was found.
int iso_find_path(const IsoImage& image, const IsoEntry& start, std::string_view path,
                  IsoEntry* found);

// 1 when a cleaned record name can become one component of a path on this system: not empty,
// not "." or "..", and holding no separator ('/' or '\'), NUL or control character.
int iso_name_is_safe(std::string_view name);

// The disc's 8-bit name as UTF-8 (the bytes are taken as Latin-1).
std::string iso_name_to_utf8(std::string_view name);

// A name fit for a log line: control characters and NUL shown as \xNN.
std::string iso_printable_name(std::string_view name);
