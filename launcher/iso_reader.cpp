#include "launcher/iso_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/byte_order.h"

int iso_open(const char* path, IsoImage* image) {
    *image = IsoImage{};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = saved;
        return 0;
    }
    // lseek gives the size of block devices too.
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return 0;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    image->fd = fd;
    image->size_bytes = uint64_t(end);
    return 1;
}

void iso_close(IsoImage* image) {
    if (image->fd >= 0) close(image->fd);
    *image = IsoImage{};
}

int iso_read(const IsoImage& image, uint64_t offset, void* buffer, size_t size) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(image.fd, out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += size_t(n);
    }
    return 1;
}

int iso_parse_volume_descriptor(const uint8_t* sector, IsoEntry* root) {
    if (sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0) return 0;
    const uint8_t* record = sector + 156;
    root->extent_sector = read_le32(record + 2);
    root->data_length = read_le32(record + 10);
    root->is_directory = 1;
    return 1;
}

int iso_read_root(const IsoImage& image, IsoEntry* root) {
    uint8_t sector[ISO_SECTOR_BYTES];
    if (!iso_read(image, ISO_VOLUME_DESCRIPTOR_OFFSET, sector, sizeof sector)) return 0;
    return iso_parse_volume_descriptor(sector, root);
}

int iso_walk_extent(const uint8_t* data, size_t size, IsoVisitor visitor, void* context) {
    size_t offset = 0;
    while (offset < size) {
        size_t record_length = data[offset];
        if (record_length == 0) {
            // The rest of this sector is padding: records never cross a sector boundary.
            offset = (offset / ISO_SECTOR_BYTES + 1) * ISO_SECTOR_BYTES;
            continue;
        }
        if (record_length < ISO_MIN_RECORD_BYTES || record_length > size - offset) break;
        const uint8_t* record = data + offset;
        size_t name_length = record[32];
        // A name that runs past its own record would be read from the next one (or from
        // beyond the extent): the directory is malformed.
        if (33 + name_length > record_length) return 0;
        offset += record_length;

        const char* raw = reinterpret_cast<const char*>(record + 33);
        if (name_length == 1 && (raw[0] == 0 || raw[0] == 1)) continue; // itself, its parent
        if (name_length >= ISO_NAME_LIMIT_BYTES) continue;
        std::string_view name(raw, name_length);
        size_t version = name.find(';');
        if (version != std::string_view::npos) name = name.substr(0, version);
        if (!name.empty() && name.back() == '.') name.remove_suffix(1);

        IsoEntry entry;
        entry.extent_sector = read_le32(record + 2);
        entry.data_length = read_le32(record + 10);
        entry.is_directory = (record[25] & 2) != 0;
        if (!visitor(name, entry, context)) break;
    }
    return 1;
}

int iso_walk_directory(const IsoImage& image, const IsoEntry& directory, IsoVisitor visitor,
                       void* context) {
    if (directory.data_length < 1 || directory.data_length > ISO_MAX_DIRECTORY_BYTES) return 0;
    // An extent the image doesn't hold can't be read: no need to make room for it first.
    if (iso_extent_offset(directory) + directory.data_length > image.size_bytes) return 0;
    std::vector<uint8_t> extent(directory.data_length);
    if (!iso_read(image, iso_extent_offset(directory), extent.data(), extent.size())) return 0;
    return iso_walk_extent(extent.data(), extent.size(), visitor, context);
}

static bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = x - 'a' + 'A';
        if (y >= 'a' && y <= 'z') y = y - 'a' + 'A';
        if (x != y) return false;
    }
    return true;
}

int iso_match_name(std::string_view name, const IsoEntry& entry, void* context) {
    IsoMatchContext* match = static_cast<IsoMatchContext*>(context);
    if (!equal_ignoring_ascii_case(name, match->wanted)) return 1;
    *match->entry = entry;
    match->found = 1;
    return 0;
}

int iso_find_path(const IsoImage& image, const IsoEntry& start, std::string_view path,
                  IsoEntry* found) {
    IsoEntry current = start;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!current.is_directory) return 0;
        IsoEntry next;
        IsoMatchContext match{component, &next, 0};
        if (!iso_walk_directory(image, current, iso_match_name, &match) || !match.found) return 0;
        current = next;
    }
    *found = current;
    return 1;
}

int iso_name_is_safe(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return 0;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return 0;
    return 1;
}

std::string iso_name_to_utf8(std::string_view name) {
    std::string out;
    out.reserve(name.size() * 2);
    for (unsigned char c : name) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string iso_printable_name(std::string_view name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(char(c));
        }
    }
    return iso_name_to_utf8(out);
}
