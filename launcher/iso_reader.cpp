/*
 * Opens an ISO 9660 image and turns its folders into lists of named entries. iso_open gives an
 * image, and iso_read_root then picks the naming scheme (Rock Ridge, else Joliet, else the plain
 * names) and stores it in the image, so it has to run before folders are read. iso_read_folder
 * loads one extent and hands it to iso_parse_folder, which checks its records and decodes their
 * names; the walk and path functions are built on that pair. Folder and continuation reads share a
 * running byte count in the image, which bounds the total work. The functions that take a problem
 * string leave one log line there when they fail.
 */
#include "launcher/iso_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_order.h"

// Returns 1 with the image filled in, or 0 with errno telling why. The image is reset without
// closing a descriptor it may already hold, so an open image has to go through iso_close first.
int iso_open(const char* path, IsoImage* image) {
    *image = IsoImage{};
    // Non-blocking first: opening a FIFO for reading would wait for a writer for ever.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st;
    // Only regular files and block devices pass, because the code below needs a size from lseek
    // and reads at arbitrary offsets.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        int saved = errno;
        if (saved == 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) ||
            S_ISSOCK(st.st_mode))
            saved = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = saved;
        return 0;
    }
    // The type is known by now, so the flag that kept open from hanging is cleared and later reads
    // behave normally.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // close can change errno, so the value of the call that failed is kept across it.
        int saved = errno;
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
    // This is only a hint to the kernel, so its result is ignored.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The image is filled in after the last step that can fail, so a failed open leaves it in its
    // reset state.
    image->fd = fd;
    image->size_bytes = uint64_t(end);
    return 1;
}

void iso_close(IsoImage* image) {
    if (image->fd >= 0) close(image->fd);
    *image = IsoImage{};
}

// Fills the whole buffer or returns 0, in which case part of the buffer may already be
// overwritten. pread takes its own offset, so the file position left at the end by iso_open
// doesn't matter. A size of 0 succeeds without reading.
int iso_read(const IsoImage& image, uint64_t offset, void* buffer, size_t size) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(image.fd, out + done, size - done, off_t(offset + done));
        // A signal can interrupt a read before it delivers anything; that is a retry, not a
        // failure.
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the image came before the buffer was full, which counts as a
        // failure just like an error.
        if (n <= 0) return 0;
        done += size_t(n);
    }
    return 1;
}

// Gives the sections in file order: the entry's own extent first, then those that iso_parse_folder
// appended. A file in one piece yields one section.
std::vector<IsoSection> iso_sections(const IsoEntry& entry) {
    std::vector<IsoSection> sections{{entry.extent_sector, entry.data_length}};
    sections.insert(sections.end(), entry.more_sections.begin(), entry.more_sections.end());
    return sections;
}

// The sum is 64-bit because sections with 32-bit lengths can add up to more: 3 GiB and 2 GiB make
// 5 GiB, past what 32 bits hold.
uint64_t iso_entry_size(const IsoEntry& entry) {
    uint64_t size = entry.data_length;
    for (const IsoSection& s : entry.more_sections)
        size += s.length;
    return size;
}

namespace {

// Reads folder or continuation bytes, counted against the image's size.
int read_counted(const IsoImage& image, uint64_t offset, void* buffer, size_t size,
                 const std::string& what, std::string* problem) {
    if (offset + size > image.size_bytes) {
        *problem = "image: " + what + " lies past the end of the image (is it cut short?)";
        return 0;
    }
    // The total of all counted reads may not exceed the image's size. In an image of 1000 bytes
    // with 900 already counted, a request for 200 is refused. This makes a folder tree that points
    // back into itself end with an error instead of being followed for ever.
    if (image.read_bytes + size > image.size_bytes) {
        *problem = "image: " + what + " makes the folders read more than the image holds";
        return 0;
    }
    // Counted before the read, so a read that fails uses up its share too.
    image.read_bytes += size;
    if (!iso_read(image, offset, buffer, size)) {
        *problem = "image: " + what + " can't be read";
        return 0;
    }
    return 1;
}

// An empty folder path stands for the root, so names there get no leading slash.
std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Strict check: stray continuation bytes, cut-off sequences, overlong forms, surrogates and values
// above 0x10FFFF all fail. iso_name_to_utf8 depends on this to decide whether a name needs
// converting.
bool is_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // n is the number of continuation bytes the lead byte announces; 99 marks a byte that
        // can't start a character.
        size_t n = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 99;
        // Lead bytes 0xC0 and 0xC1 could only spell ASCII in two bytes, so they are refused here.
        // The last test makes sure all n continuation bytes exist before the loop below reads
        // them.
        if (n == 99 || (n == 1 && c < 0xC2) || i + n >= s.size() + (n ? 0 : 1)) return false;
        uint32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k <= n; ++k) {
            unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Three bytes must be needed for the value, and likewise four: E0 80 80 decodes to 0,
        // which fits in one byte, so it is refused.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Expects a code point of at most 0x10FFFF and checks nothing itself. For example, 0x20AC takes
// the three-byte branch and becomes E2 82 AC.
void put_utf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 big-endian (Joliet's UCS-2, surrogate pairs allowed) to UTF-8.
bool utf16be_to_utf8(std::string_view raw, std::string* out) {
    out->clear();
    if (raw.size() % 2) return false;
    for (size_t i = 0; i < raw.size(); i += 2) {
        uint32_t u = (uint32_t(uint8_t(raw[i])) << 8) | uint8_t(raw[i + 1]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The low half of the pair needs bytes i + 2 and i + 3, so a high surrogate at the end
            // of the name is an error.
            if (i + 3 >= raw.size()) return false;
            uint32_t v = (uint32_t(uint8_t(raw[i + 2])) << 8) | uint8_t(raw[i + 3]);
            if (v < 0xDC00 || v > 0xDFFF) return false;
            // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
        put_utf8(u, out);
    }
    return true;
}

// ";N" is a version only when digits follow the semicolon to the end; "NAME." is a name with
// an empty extension.
std::string strip_version(std::string name) {
    // "README.TXT;1" becomes "README.TXT", while "A;B" and "A;" stay as they are.
    size_t semi = name.rfind(';');
    if (semi != std::string::npos && semi + 1 < name.size() &&
        name.find_first_not_of("0123456789", semi + 1) == std::string::npos)
        name.resize(semi);
    // The dot goes only when it is the sole one: "MAKEFILE." becomes "MAKEFILE", but "A.B." keeps
    // its last dot. This runs after the version is cut, so "MAKEFILE.;1" is handled too.
    if (name.size() > 1 && name.back() == '.' && name.find('.') == name.size() - 1) name.pop_back();
    return name;
}

// What a record's Rock Ridge entries say.
struct RockRidge {
    std::string name;
    bool has_name = false;
    bool relocated_here = false; // RE: the folder's real place is where a CL points from
    bool child_link = false;     // CL: this record stands for a relocated folder
    uint32_t child_sector = 0;
    bool has_mode = false;
    uint32_t mode = 0;
    bool link = false;
};

// Collects the entries of one system use area into rr, then calls itself for the continuation area
// if there is one. Results add up in the same rr, which the caller passes in fresh for each
// record. Entries with unknown signatures, or too short for their fields, are stepped over.
bool parse_susp(const IsoImage* image, const uint8_t* area, size_t size, RockRidge* rr, int depth,
                const std::string& what, std::string* problem) {
    size_t i = 0;
    bool continued = false;
    uint32_t ce_sector = 0, ce_offset = 0, ce_length = 0;
    while (i + 4 <= size) {
        const uint8_t* e = area + i;
        size_t length = e[2];
        if (length == 0) break; // padding
        // A length below 4 doesn't even cover the entry's own header, and one beyond the area
        // would read past it. The lower limit also guarantees that the loop moves forward.
        if (length < 4 || length > size - i) {
            *problem = "image: " + what + " has a broken Rock Ridge entry";
            return false;
        }
        auto sig = [&](const char* s) { return e[0] == s[0] && e[1] == s[1]; };
        if (sig("ST")) break;
        if (sig("NM") && length >= 5) {
            if (!(e[4] & 6)) { // not the names of "." and ".."
                // Appended rather than assigned, because a long name may be split over several NM
                // entries, even across a continuation.
                rr->name.append(reinterpret_cast<const char*>(e + 5), length - 5);
                rr->has_name = true;
            }
        } else if (sig("CL") && length >= 12) {
            rr->child_link = true;
            rr->child_sector = read_le32(e + 4);
        } else if (sig("RE")) {
            rr->relocated_here = true;
        } else if (sig("PX") && length >= 36) {
            rr->has_mode = true;
            rr->mode = read_le32(e + 4);
        } else if (sig("SL")) {
            rr->link = true;
        } else if (sig("CE") && length >= 28) {
            // Only noted here and followed after the loop, so that name pieces in the rest of this
            // area come before those in the continuation.
            continued = true;
            ce_sector = read_le32(e + 4);
            ce_offset = read_le32(e + 12);
            ce_length = read_le32(e + 20);
        }
        i += length;
    }
    if (!continued) return true;
    // The depth limit ends chains of continuations that lead back to themselves. A continuation
    // must also fit in its sector: with 2048-byte sectors, offset 2000 leaves room for 48 bytes,
    // so a length of 100 is refused. Testing the offset first keeps the subtraction from wrapping
    // around.
    if (!image || depth >= ISO_MAX_CONTINUATIONS || ce_offset >= ISO_SECTOR_BYTES ||
        ce_length > ISO_SECTOR_BYTES - ce_offset) {
        *problem = "image: " + what + " has a broken Rock Ridge continuation";
        return false;
    }
    std::vector<uint8_t> more(ce_length);
    if (!read_counted(*image, iso_sector_offset(ce_sector) + ce_offset, more.data(), more.size(),
                      what + "'s Rock Ridge continuation", problem))
        return false;
    return parse_susp(image, more.data(), more.size(), rr, depth + 1, what, problem);
}

// Folds ASCII letters only, by the same rule as iso_same_name. The two have to agree, or a folder
// could pass the duplicate check with two names that a lookup can't tell apart.
std::string fold_case(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return folded;
}

} // namespace

// Accepts only a primary volume descriptor (type 1) and takes the root folder from the record
// embedded at byte 156. ISO 9660 stores these numbers in both byte orders, little-endian first, so
// the first copy is read.
int iso_parse_volume_descriptor(const uint8_t* sector, IsoEntry* root) {
    if (sector[0] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0) return 0;
    const uint8_t* record = sector + 156;
    *root = IsoEntry{};
    root->extent_sector = read_le32(record + 2);
    root->data_length = read_le32(record + 10);
    root->is_directory = 1;
    return 1;
}

int iso_read_root(IsoImage& image, IsoEntry* root) {
    uint8_t sector[ISO_SECTOR_BYTES];
    if (!iso_read(image, ISO_VOLUME_DESCRIPTOR_OFFSET, sector, sizeof sector)) return 0;
    if (!iso_parse_volume_descriptor(sector, root)) return 0;
    // Plain names are the starting point, and also what remains when neither extension is found
    // below.
    image.naming = ISO_NAMING_PRIMARY;
    image.susp_skip_bytes = 0;

    // Rock Ridge: the root's own record ("." first in its extent) starts with an SP entry.
    uint8_t first[ISO_SECTOR_BYTES];
    if (root->data_length >= ISO_MIN_RECORD_BYTES &&
        iso_read(image, iso_extent_offset(*root), first, sizeof first)) {
        size_t length = first[0], name_length = first[32];
        // The system use area follows the name, with a pad byte after a name of even length so
        // that it starts at an even offset. The root's own name is one byte long, so this gives 33
        // + 1 + 0 = 34.
        size_t sua = 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
        if (length >= ISO_MIN_RECORD_BYTES && sua + 7 <= length && first[sua] == 'S' &&
            first[sua + 1] == 'P' && first[sua + 4] == 0xBE && first[sua + 5] == 0xEF) {
            image.naming = ISO_NAMING_ROCK_RIDGE;
            // The number of bytes to skip before the system use entries of other records;
            // iso_parse_folder adds it to its own offset.
            image.susp_skip_bytes = first[sua + 6];
            // Rock Ridge wins over Joliet: the primary root is kept and the other descriptors
            // aren't looked at.
            return 1;
        }
    }
    // Otherwise a Joliet tree, for its names, when there is one.
    for (int i = 1; i <= ISO_MAX_VOLUME_DESCRIPTORS; ++i) {
        if (!iso_read(image, ISO_VOLUME_DESCRIPTOR_OFFSET + uint64_t(i) * ISO_SECTOR_BYTES, sector,
                      sizeof sector) ||
            std::memcmp(sector + 1, "CD001", 5) != 0 || sector[0] == 255)
            break;
        // Type 2 alone doesn't mean Joliet; the escape sequence at byte 88 does, with one last
        // character for each of its three levels.
        if (sector[0] == 2 && sector[88] == '%' && sector[89] == '/' &&
            (sector[90] == '@' || sector[90] == 'C' || sector[90] == 'E')) {
            // From here on the Joliet tree replaces the primary one, so the root and the naming
            // have to change together: its names are UTF-16 and would be misread under the other
            // schemes.
            const uint8_t* record = sector + 156;
            *root = IsoEntry{};
            root->extent_sector = read_le32(record + 2);
            root->data_length = read_le32(record + 10);
            root->is_directory = 1;
            image.naming = ISO_NAMING_JOLIET;
            break;
        }
    }
    return 1;
}

// Turns the bytes of one folder extent into records, leaving out the folder itself and its parent.
// Without an image the names are read as plain ones and nothing beyond the given bytes is needed.
// On failure the records found so far stay in the list, so it is only meaningful after a 1.
int iso_parse_folder(const IsoImage* image, const uint8_t* data, size_t size,
                     const std::string& folder_path, std::vector<IsoRecord>* records,
                     std::string* problem) {
    records->clear();
    const IsoNaming naming = image ? image->naming : ISO_NAMING_PRIMARY;
    const std::string folder_name = folder_path.empty() ? "the root folder" : folder_path;
    std::set<std::string> names;
    std::string open_raw; // the identifier of a file whose later sections are still to come
    bool open_sections = false;
    size_t offset = 0;
    int index = 0;
    while (offset < size) {
        size_t record_length = data[offset];
        // With 2048-byte sectors, a zero at offset 2000 moves on to 2048. If that is the end of
        // the data, the loop ends.
        if (record_length == 0) {
            // The rest of this sector is padding: records never cross a sector boundary.
            offset = (offset / ISO_SECTOR_BYTES + 1) * ISO_SECTOR_BYTES;
            continue;
        }
        const std::string at = " (byte " + std::to_string(offset) + ")";
        // This check and the next one come before any field is read, so that the fixed part of the
        // record is known to lie inside the data.
        if (record_length < ISO_MIN_RECORD_BYTES) {
            *problem = "image: folder " + folder_name + " has a record too short to read" + at;
            return 0;
        }
        if (record_length > size - offset) {
            *problem = "image: folder " + folder_name + " has a record that runs past its end" + at;
            return 0;
        }
        const uint8_t* record = data + offset;
        size_t name_length = record[32];
        // A name that runs past its own record would be read from the next one.
        if (33 + name_length > record_length) {
            *problem =
                "image: folder " + folder_name + " has a name that runs past its record" + at;
            return 0;
        }
        // Moved on before the record is judged, so that each continue below leads to the next
        // record. The message suffix was built earlier and still names this record's own start.
        offset += record_length;
        ++index;
        std::string raw(reinterpret_cast<const char*>(record + 33), name_length);
        if (name_length == 1 && (raw[0] == 0 || raw[0] == 1)) {
            // Only the first two records are the folder itself and its parent.
            if (index <= 2) continue;
            *problem = "image: folder " + folder_name + " has a record named \"" +
                       iso_printable_name(raw) + "\" after its first two" + at;
            return 0;
        }

        IsoEntry entry;
        entry.extent_sector = read_le32(record + 2);
        entry.data_length = read_le32(record + 10);
        entry.is_directory = (record[25] & 2) != 0;
        const bool more_follow = (record[25] & 0x80) != 0;

        std::string name;
        if (naming == ISO_NAMING_JOLIET) {
            if (!utf16be_to_utf8(raw, &name)) {
                *problem =
                    "image: folder " + folder_name + " has a Joliet name that isn't UCS-2" + at;
                return 0;
            }
            name = strip_version(name);
        } else {
            name = iso_name_to_utf8(strip_version(raw));
        }
        if (naming == ISO_NAMING_ROCK_RIDGE) {
            // Same offset as in iso_read_root, plus the skip that the SP entry asked for.
            size_t sua = 33 + name_length + (name_length % 2 == 0 ? 1 : 0) + image->susp_skip_bytes;
            RockRidge rr;
            std::string what = join(folder_path, iso_printable_name(name));
            if (sua < record_length &&
                !parse_susp(image, record + sua, record_length - sua, &rr, 0, what, problem))
                return 0;
            if (rr.relocated_here) continue; // listed where its CL record stands
            // The Rock Ridge name replaces the plain one, and the message text is rebuilt so that
            // later errors show the name the file really goes by.
            if (rr.has_name) name = iso_name_to_utf8(rr.name);
            what = join(folder_path, iso_printable_name(name));
            if (rr.link || (rr.has_mode && !S_ISREG(rr.mode) && !S_ISDIR(rr.mode))) {
                *problem = "image: " + what + " is a link or a device, not a file or a folder";
                return 0;
            }
            // The record itself only marks the place, so location, length and folder flag all come
            // from the relocated folder. Its first record describes the folder itself, with the
            // length at byte 10.
            if (rr.child_link) {
                // A folder moved elsewhere to keep the tree shallow: its length is its "."
                // record's.
                uint8_t first[ISO_MIN_RECORD_BYTES];
                if (!read_counted(*image, iso_sector_offset(rr.child_sector), first, sizeof first,
                                  "relocated folder " + what, problem))
                    return 0;
                entry.extent_sector = rr.child_sector;
                entry.data_length = read_le32(first + 10);
                entry.is_directory = 1;
            }
        }

        // Has to come before the duplicate check, since a later section repeats the name of the
        // first. The raw identifiers are compared, not the decoded names.
        if (open_sections) {
            // A later section of the file before it: same identifier, never a folder.
            if (raw != open_raw || entry.is_directory) {
                *problem = "image: " + join(folder_path, iso_printable_name(records->back().name)) +
                           " ends before its last section";
                return 0;
            }
            // The list can't be empty here, because open_sections is only set after a record was
            // added.
            records->back().entry.more_sections.push_back({entry.extent_sector, entry.data_length});
            open_sections = more_follow;
            continue;
        }
        if (more_follow && entry.is_directory) {
            *problem = "image: folder " + join(folder_path, iso_printable_name(name)) +
                       " claims to be stored in sections";
            return 0;
        }
        // Case doesn't count, so "Data" and "DATA" in one folder are an error; lookups by name
        // could only ever reach the first of them.
        if (!names.insert(fold_case(name)).second) {
            *problem =
                "image: folder " + folder_name + " names " + iso_printable_name(name) + " twice";
            return 0;
        }
        records->push_back({name, entry});
        open_sections = more_follow;
        open_raw = raw;
    }
    // The data ended while the last file still announced another section, so its contents would be
    // incomplete.
    if (open_sections) {
        *problem = "image: " + join(folder_path, iso_printable_name(records->back().name)) +
                   " ends before its last section";
        return 0;
    }
    return 1;
}

// Each call reads the extent again and adds it to the image's byte count, so code that visits a
// folder often should keep the records.
int iso_read_folder(const IsoImage& image, const IsoEntry& folder, const std::string& folder_path,
                    std::vector<IsoRecord>* records, std::string* problem) {
    const std::string what = "folder " + (folder_path.empty() ? "/" : folder_path);
    // The upper limit also bounds the buffer allocated below, since the length comes straight from
    // the image.
    if (folder.data_length < 1 || folder.data_length > ISO_MAX_DIRECTORY_BYTES) {
        *problem =
            "image: " + what + " has a length of " + std::to_string(folder.data_length) + " bytes";
        return 0;
    }
    // An extent the image doesn't hold can't be read: no need to make room for it first.
    if (iso_extent_offset(folder) + folder.data_length > image.size_bytes) {
        *problem = "image: " + what + " lies past the end of the image (is it cut short?)";
        return 0;
    }
    std::vector<uint8_t> extent(folder.data_length);
    if (!read_counted(image, iso_extent_offset(folder), extent.data(), extent.size(), what,
                      problem))
        return 0;
    return iso_parse_folder(&image, extent.data(), extent.size(), folder_path, records, problem);
}

namespace {

// Returns 1 even when the visitor stops the walk by returning 0, so a visitor has to report its
// result through the context.
int visit(const std::vector<IsoRecord>& records, IsoVisitor visitor, void* context) {
    for (const IsoRecord& r : records)
        if (!visitor(r.name, r.entry, context)) break;
    return 1;
}

} // namespace

// The whole extent is parsed before the first visit, so a broken folder returns 0 without the
// visitor having seen a single entry.
int iso_walk_extent(const uint8_t* data, size_t size, IsoVisitor visitor, void* context) {
    std::vector<IsoRecord> records;
    std::string problem;
    if (!iso_parse_folder(nullptr, data, size, "", &records, &problem)) return 0;
    return visit(records, visitor, context);
}

int iso_walk_directory(const IsoImage& image, const IsoEntry& directory, IsoVisitor visitor,
                       void* context) {
    std::vector<IsoRecord> records;
    std::string problem;
    if (!iso_read_folder(image, directory, "", &records, &problem)) return 0;
    return visit(records, visitor, context);
}

bool iso_same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = x - 'a' + 'A';
        if (y >= 'a' && y <= 'z') y = y - 'a' + 'A';
        if (x != y) return false;
    }
    return true;
}

// Visitor for iso_find_path: 1 goes on to the next entry, 0 stops at the first match, with the
// entry copied out and found set.
int iso_match_name(std::string_view name, const IsoEntry& entry, void* context) {
    IsoMatchContext* match = static_cast<IsoMatchContext*>(context);
    if (!iso_same_name(name, match->wanted)) return 1;
    *match->entry = entry;
    match->found = 1;
    return 0;
}

// Resolves one component per round by reading that folder afresh. An empty path yields the start
// entry itself. A return of 0 covers both a missing name and an unreadable folder, and found is
// then left untouched.
int iso_find_path(const IsoImage& image, const IsoEntry& start, std::string_view path,
                  IsoEntry* found) {
    IsoEntry current = start;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        // After the last component the rest is empty and the loop ends; a single trailing slash
        // has the same effect, so "A/B/" finds B.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        // Tested at the start of a round, so a file may be the last component but not one in the
        // middle.
        if (!current.is_directory) return 0;
        IsoEntry next;
        IsoMatchContext match{component, &next, 0};
        if (!iso_walk_directory(image, current, iso_match_name, &match) || !match.found) return 0;
        current = next;
    }
    *found = current;
    return 1;
}

// For names that are to become a single path component: both kinds of slash are refused, as are
// control characters, NUL among them. Bytes from 0x80 up pass, so UTF-8 names are accepted.
int iso_name_is_safe(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return 0;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return 0;
    return 1;
}

// A name that isn't valid UTF-8 is taken as Latin-1, where each byte is its own code point: E9
// becomes C3 A9. That is at most two bytes out for one in, which is what the reserve counts on.
std::string iso_name_to_utf8(std::string_view name) {
    if (is_utf8(name)) return std::string(name);
    std::string out;
    out.reserve(name.size() * 2);
    for (unsigned char c : name)
        put_utf8(c, &out);
    return out;
}

// For messages only: control characters become visible escapes, so a line feed shows as \x0A and
// can't break a log line. A backslash already in the name isn't escaped, so the result can't be
// turned back into the name.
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
