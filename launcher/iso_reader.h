// A small reader for ISO 9660 disc images: the volume descriptors and the directory records of
// one tree, read as the image means them. Rock Ridge names and relocated folders are followed
// when the primary tree has them; otherwise a Joliet tree is preferred for its names; files
// stored in several sections are read as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t ISO_SECTOR_BYTES = 2048;
constexpr uint64_t ISO_VOLUME_DESCRIPTOR_OFFSET = 16 * uint64_t(ISO_SECTOR_BYTES);
// Directory extents are read whole; a longer one is refused.
constexpr uint32_t ISO_MAX_DIRECTORY_BYTES = 16777216;
constexpr size_t ISO_MIN_RECORD_BYTES = 34;
// Volume descriptors looked at after the primary one, for a Joliet tree.
constexpr int ISO_MAX_VOLUME_DESCRIPTORS = 32;
// Rock Ridge continuation areas followed for one record.
constexpr int ISO_MAX_CONTINUATIONS = 16;

enum IsoNaming {
    ISO_NAMING_PRIMARY,    // d-characters, ";N" versions; level 4 names as UTF-8 or Latin-1
    ISO_NAMING_ROCK_RIDGE, // NM names, CL/RE relocation
    ISO_NAMING_JOLIET,     // UCS-2 big-endian names
};

// An open image. `size_bytes` is where its data end, for the checks of extents.
struct IsoImage {
    int fd = -1;
    uint64_t size_bytes = 0;
    IsoNaming naming = ISO_NAMING_PRIMARY;
    uint32_t susp_skip_bytes = 0; // Rock Ridge: bytes before each record's entries
    // Folder and continuation bytes read so far: never more than the image holds.
    mutable uint64_t read_bytes = 0;
};

struct IsoSection {
    uint32_t sector = 0;
    uint32_t length = 0;
};

// A directory record as the reader keeps it.
struct IsoEntry {
    uint32_t extent_sector = 0;
    uint32_t data_length = 0;
    int is_directory = 0;
    // A file stored in several sections: the ones after the first, in order.
    std::vector<IsoSection> more_sections;
};

// Every section of an entry, in order.
std::vector<IsoSection> iso_sections(const IsoEntry& entry);
// The bytes of all its sections.
uint64_t iso_entry_size(const IsoEntry& entry);

// One record of a folder: its name as this system writes it (UTF-8; version and the empty
// extension's dot removed) and its entry.
struct IsoRecord {
    std::string name;
    IsoEntry entry;
};

// Called for every record with its cleaned name. Returns 0 to stop the walk, 1 to go on.
using IsoVisitor = int (*)(std::string_view name, const IsoEntry& entry, void* context);

// Opens an image read-only (close-on-exec): only a regular file or a block device, so that a
// FIFO or a terminal never blocks the open. 1 on success, else 0 with errno set.
int iso_open(const char* path, IsoImage* image);
void iso_close(IsoImage* image);

// Byte offset of a sector: sectors are counted in 64 bits.
inline uint64_t iso_sector_offset(uint32_t sector) {
    return uint64_t(sector) * ISO_SECTOR_BYTES;
}
inline uint64_t iso_extent_offset(const IsoEntry& entry) {
    return iso_sector_offset(entry.extent_sector);
}

// Reads exactly `size` bytes at `offset`. 1 when they were all there.
int iso_read(const IsoImage& image, uint64_t offset, void* buffer, size_t size);

// Checks the primary volume descriptor (type 1, "CD001") and gives the root of the tree to read:
// the primary one (with Rock Ridge when its root says so) or else a Joliet one. Sets the image's
// naming. 1 on success.
int iso_read_root(IsoImage& image, IsoEntry* root);
// The primary descriptor's root on its 2048 bytes.
int iso_parse_volume_descriptor(const uint8_t* sector, IsoEntry* root);

// Reads the records of one folder extent in memory. `image` gives the naming and is where
// Rock Ridge continuation areas and relocated folders are read from (none: primary names).
// `folder_path` names the folder in the problem. 1 when every record could be read as the
// image means it, else 0 with the log line in `problem`: a record too short or running past
// the extent, a name past its record, a "." or ".." record after the first two, one name given
// twice (versions stripped, ASCII case folded), broken sections, Rock Ridge entries that don't
// parse, a link or device.
int iso_parse_folder(const IsoImage* image, const uint8_t* data, size_t size,
                     const std::string& folder_path, std::vector<IsoRecord>* records,
                     std::string* problem);
// Reads a folder's extent (1 byte to 16 MiB, inside the image, within the read budget) and
// parses it.
int iso_read_folder(const IsoImage& image, const IsoEntry& folder, const std::string& folder_path,
                    std::vector<IsoRecord>* records, std::string* problem);

// Walks one directory extent already in memory with primary names: 1 when walked (or stopped
// by the visitor), 0 when it doesn't parse.
int iso_walk_extent(const uint8_t* data, size_t size, IsoVisitor visitor, void* context);
// Reads a directory's extent and walks it. 1 when it could be read and parsed.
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
// 1 when two names are the same ignoring ASCII case.
bool iso_same_name(std::string_view a, std::string_view b);

// Follows a '/'-separated path from `start`: every component but the last must be a folder.
// 1 when the whole path was found.
int iso_find_path(const IsoImage& image, const IsoEntry& start, std::string_view path,
                  IsoEntry* found);

// 1 when a cleaned record name can become one component of a path on this system: not empty,
// not "." or "..", and holding no separator ('/' or '\'), NUL or control character.
int iso_name_is_safe(std::string_view name);

// An 8-bit name as UTF-8: kept when it already is UTF-8, else its bytes taken as Latin-1.
std::string iso_name_to_utf8(std::string_view name);

// A name fit for a log line: control characters and NUL shown as \xNN.
std::string iso_printable_name(std::string_view name);
