/*
 * Installs the game folder of a disc image into the launcher's data folder, as a whole or not at
 * all. install_from_image first identifies the disc by a table of file sizes, then has
 * install_read_tree build and check the complete tree in memory, and only then starts writing.
 * iso_copy_entry walks that tree with folder descriptors and records what it creates in a journal,
 * which install_take_back uses to undo a failed run. The done marker is removed before the first
 * change and written after the last file, so its presence stands for a complete install. Errors go
 * through note, which keeps the first line as the reason for the caller.
 */
#include "launcher/install.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_ui.h"

namespace {

constexpr const char* kNotTheDisc = "%s: not the Zhorani Chronicle's disc 1";
constexpr const char* kTreeRefused =
    "%s: not installed: its SR1 folder's tree is damaged or unsafe (see the line before)";

// Shared by the whole module and cleared when an install begins, so it describes the latest
// attempt.
std::string failure_reason;

// Logs a line; the first of an install is the reason it failed.
void note(const std::string& line) {
    // The line goes in as an argument, never as the format: it can hold names from the image, and
    // a percent sign in one would otherwise be read as a conversion.
    launcher_log("%s", line.c_str());
    if (failure_reason.empty()) failure_reason = line;
}

// write may take less than it was offered, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, which keeps the loop from
// spinning.
int write_all(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        done += size_t(n);
    }
    return 1;
}

// Appends `size` bytes from `offset` of the image to `fd`: inside the kernel where the two
// files allow it (no trip through our buffer), else through the buffer.
int copy_chunk(const IsoImage& image, uint64_t offset, uint32_t size, int fd, uint8_t* buffer,
               bool* kernel_copy) {
    if (*kernel_copy) {
        // The read position is a local copy, so the image descriptor's own offset doesn't move;
        // the target's offset does, which is how successive chunks line up.
        loff_t in = loff_t(offset);
        size_t left = size;
        while (left > 0) {
            ssize_t n = copy_file_range(image.fd, &in, fd, nullptr, left, 0);
            if (n > 0) {
                left -= size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // These errors mean the kernel can't copy between the two files. The fallback is taken
            // only while nothing of this chunk has been written, as the buffered path starts the
            // chunk from its beginning and would write that part twice. The caller's flag then
            // stays off for the rest of the file.
            bool unsupported = n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                         errno == EOPNOTSUPP);
            if (!unsupported || left != size) return 0; // the image ends early, or a write failed
            *kernel_copy = false;
            break;
        }
        if (*kernel_copy) return 1;
    }
    return iso_read(image, offset, buffer, size) && write_all(fd, buffer, size);
}

// Opens the folder `name` inside `parent_fd`, making it when missing. Whatever else holds the
// name (a file, a planted link) is removed first: nothing is followed out of the data folder.
int open_or_make_folder(int parent_fd, const char* name, bool* created) {
    *created = false;
    // Two rounds are enough: the first may find something that isn't a folder and remove it, the
    // second makes the folder in its place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mkdirat(parent_fd, name, 0755) == 0) {
            *created = true;
        } else if (errno != EEXIST) {
            return -1;
        }
        int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        // ELOOP or ENOTDIR is what a link or plain file in the way gives; other errors can't be
        // cured by removing the name. A folder made just now that won't open is also given up.
        if (*created || (errno != ELOOP && errno != ENOTDIR)) return -1;
        if (unlinkat(parent_fd, name, 0) != 0) return -1;
    }
    return -1;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder + "/" + name;
}

// The sectors each extent of the tree covers, so that none is read or copied twice.
struct Claims {
    // A range of sectors, its end exclusive, with the path kept for the message about a clash.
    struct Claim {
        uint64_t end;
        std::string disc_path;
        bool folder;
    };
    std::map<uint64_t, Claim> by_start;

    // "" when the sectors were free, else the line that refuses the image.
    std::string take(uint32_t sector, uint64_t length, const std::string& disc_path, bool folder) {
        if (length == 0) return ""; // empty files take no sector
        // Rounded up to whole sectors: with 2048-byte sectors, 5000 bytes from sector 100 cover
        // 100 to 102 and end is 103. The 64-bit sums can't wrap for a 32-bit sector number.
        uint64_t start = sector, end = start + (length + ISO_SECTOR_BYTES - 1) / ISO_SECTOR_BYTES;
        // Accepted claims never overlap, so two neighbours settle it: the first one starting at or
        // after start, and the one before it, which may reach past start.
        auto next = by_start.lower_bound(start);
        const Claim* hit = nullptr;
        if (next != by_start.end() && next->first < end) hit = &next->second;
        if (!hit && next != by_start.begin() && std::prev(next)->second.end > start)
            hit = &std::prev(next)->second;
        if (hit) {
            // A folder met twice would be a loop or a second way into the same data; refusing it
            // here stops the recursion from going round.
            if (folder && hit->folder)
                return "image: folder " + disc_path + " repeats a folder already read";
            return "image: " + std::string(folder ? "folder " : "") + disc_path +
                   " lies on the data of " + (hit->folder ? "folder " : "") + hit->disc_path;
        }
        by_start[start] = {end, disc_path, folder};
        return "";
    }
};

// Walks the folder tree depth first and fills the nodes. The first refusal is left in problem and
// ends the walk at every level.
struct TreeReader {
    InstallReader* reader;
    Claims claims;
    std::string problem;

    bool read(InstallNode* folder, int depth) {
        // The pointer leads into the reader's cache, and deeper calls add folders to that cache
        // while this loop still runs. The cache must therefore be a container whose elements stay
        // put on insertion, as in std::map.
        const std::vector<IsoRecord>* records =
            install_folder(reader, folder->entry, folder->disc_path);
        if (!records) {
            problem = reader->problem;
            return false;
        }
        for (const IsoRecord& r : *records) {
            // Two forms of the name: the raw one is later used to create the file, the printable
            // one appears in paths and messages.
            InstallNode node{
                r.name, join(folder->disc_path, iso_printable_name(r.name)), r.entry, {}};
            if (!iso_name_is_safe(r.name)) {
                problem = "image: refused the name \"" + iso_printable_name(r.name) + "\" in " +
                          folder->disc_path;
                return false;
            }
            if (r.name.size() > INSTALL_MAX_NAME_BYTES) {
                problem = "image: the name " + node.disc_path + " is longer than " +
                          std::to_string(INSTALL_MAX_NAME_BYTES) + " bytes";
                return false;
            }
            if (r.entry.is_directory) {
                // The game folder is depth 0 and its direct subfolders depth 1, so the limit
                // counts levels below the game folder.
                if (depth + 1 > INSTALL_MAX_FOLDER_DEPTH) {
                    problem = "image: folder " + node.disc_path + " lies more than " +
                              std::to_string(INSTALL_MAX_FOLDER_DEPTH) + " folders deep";
                    return false;
                }
                // The extent is claimed before the folder is read, so a folder that contains
                // itself is refused on its second appearance.
                problem =
                    claims.take(r.entry.extent_sector, r.entry.data_length, node.disc_path, true);
                if (!problem.empty() || !read(&node, depth + 1)) return false;
            } else {
                for (const IsoSection& s : iso_sections(r.entry)) {
                    // Checked for each section, since a file may be stored in several pieces;
                    // finding a cut image here means the copy never starts.
                    if (iso_sector_offset(s.sector) + s.length > reader->image->size_bytes) {
                        problem = "image: " + node.disc_path +
                                  " lies past the end of the image (is it cut short?)";
                        return false;
                    }
                    problem = claims.take(s.sector, s.length, node.disc_path, false);
                    if (!problem.empty()) return false;
                }
            }
            // Added once its own subtree is complete, so the node can be moved instead of copied.
            folder->children.push_back(std::move(node));
        }
        return true;
    }
};

// Opens `name` in `parent_fd` as a real folder, making it when missing: a link there is refused,
// never followed.
int open_data_component(int parent_fd, const std::string& name, bool* created) {
    *created = false;
    if (mkdirat(parent_fd, name.c_str(), 0755) == 0)
        *created = true;
    else if (errno != EEXIST)
        return -1;
    // Unlike open_or_make_folder, this leaves whatever holds the name where it is and lets the
    // open fail. created stays true if the folder was made but couldn't be opened, so the caller
    // can still remove it.
    return openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

// Returns a reference to the shared string; a caller that needs the text beyond the next install
// must copy it.
const std::string& install_failure_reason() {
    return failure_reason;
}

// Reads a folder once and serves later requests from the cache, keyed by sector and length. The
// lookup of the check table and the tree walk thus work from the same records. A failed read is
// not cached: it returns null and leaves its reason in reader->problem.
const std::vector<IsoRecord>* install_folder(InstallReader* reader, const IsoEntry& folder,
                                             const std::string& disc_path) {
    auto key = std::make_pair(folder.extent_sector, folder.data_length);
    auto it = reader->folders.find(key);
    if (it != reader->folders.end()) return &it->second;
    std::vector<IsoRecord> records;
    if (!iso_read_folder(*reader->image, folder, disc_path, &records, &reader->problem))
        return nullptr;
    return &reader->folders.emplace(key, std::move(records)).first->second;
}

// Follows path one component at a time. Gives 1 when found, 0 when a component is missing or a
// file stands where a folder is needed, and -1 when a folder can't be read; found is written only
// for 1. An empty path yields start itself.
int install_find(InstallReader* reader, const IsoEntry& start, const std::string& start_path,
                 std::string_view path, IsoEntry* found) {
    IsoEntry current = start;
    std::string current_path = start_path;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        // Splits at the first slash: A/B/C gives component A and leaves B/C. With no slash left
        // the path becomes empty, which ends the loop after this component.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (!current.is_directory) return 0;
        const std::vector<IsoRecord>* records = install_folder(reader, current, current_path);
        if (!records) return -1;
        const IsoRecord* next = nullptr;
        // The loop doesn't stop at a match, so of several records with the same name the last one
        // counts.
        for (const IsoRecord& r : *records)
            if (iso_same_name(r.name, component)) next = &r;
        if (!next) return 0;
        current = next->entry;
        current_path = join(current_path, iso_printable_name(next->name));
    }
    *found = current;
    return 1;
}

int install_read_tree(InstallReader* reader, const IsoEntry& root, const IsoEntry& game_folder,
                      InstallNode* tree, std::string* problem) {
    TreeReader walk{reader, {}, ""};
    // The root's own extent is claimed first; nothing else is claimed yet, so this can't clash. A
    // game folder or subfolder that points back at the root is then refused.
    walk.claims.take(root.extent_sector, root.data_length, "/", true);
    *tree = InstallNode{"", DISC_GAME_FOLDER, game_folder, {}};
    std::string clash = walk.claims.take(game_folder.extent_sector, game_folder.data_length,
                                         DISC_GAME_FOLDER, true);
    if (!clash.empty() || !walk.read(tree, 0)) {
        *problem = clash.empty() ? walk.problem : clash;
        return 0;
    }
    return 1;
}

// Copies one node into ctx->folder_fd, calling itself for the children of a folder. Names are
// resolved against open descriptors; the path strings serve the messages and the journal. ctx->ok
// must be non-zero on entry, and after a failure it is 0 and also the return value.
int iso_copy_entry(const InstallNode& node, IsoCopyContext* ctx) {
    const std::string& target_name = node.name;
    const std::string target = ctx->folder + "/" + target_name;
    const std::string relative = join(ctx->relative, target_name);
    if (!iso_name_is_safe(target_name)) {
        note("image: refused the name \"" + iso_printable_name(target_name) + "\" in " +
             node.disc_path);
        return ctx->ok = 0;
    }

    if (node.entry.is_directory) {
        bool created = false;
        int fd = open_or_make_folder(ctx->folder_fd, target_name.c_str(), &created);
        if (fd < 0) {
            note("can't write " + target);
            return ctx->ok = 0;
        }
        // Only folders made by this run are journaled, so one that was there before survives a
        // take-back.
        if (created) ctx->journal->folders.push_back(relative);
        IsoCopyContext sub = *ctx;
        sub.folder_fd = fd;
        sub.folder = target;
        sub.relative = relative;
        // The copied context would carry the parent's count along. With 3 files so far and 2 in
        // the subfolder, adding without this reset would give 3 + 5 instead of 5.
        sub.file_count = 0;
        sub.ok = 1;
        for (const InstallNode& child : node.children)
            if (!iso_copy_entry(child, &sub)) break;
        close(fd);
        ctx->file_count += sub.file_count;
        return ctx->ok = sub.ok;
    }

    // A read-only file from an earlier install goes away with its name; what is created is new,
    // never reached through a link.
    if (unlinkat(ctx->folder_fd, target_name.c_str(), 0) != 0 && errno != ENOENT) {
        note("can't write " + target);
        return ctx->ok = 0;
    }
    int fd = openat(ctx->folder_fd, target_name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        note("can't write " + target);
        return ctx->ok = 0;
    }
    // Recorded before any data is written, so a half-copied file is taken back too.
    ctx->journal->files.push_back(relative);
    uint8_t* buffer = ctx->buffer->data();
    // Each file tries the kernel copy afresh; a fallback in one doesn't slow the next.
    bool kernel_copy = true;
    // Every section in order: a file stored in several is one file here.
    for (const IsoSection& section : iso_sections(node.entry)) {
        uint64_t offset = iso_sector_offset(section.sector);
        uint32_t left = section.length;
        while (left > 0 && ctx->ok) {
            uint32_t chunk = left < INSTALL_COPY_CHUNK_BYTES ? left : INSTALL_COPY_CHUNK_BYTES;
            if (!copy_chunk(*ctx->image, offset, chunk, fd, buffer, &kernel_copy)) {
                note("copy failed at " + target);
                ctx->ok = 0;
                break;
            }
            offset += chunk;
            left -= chunk;
        }
        if (!ctx->ok) break;
    }
    // A delayed write error may show up only when the file is closed, so a failed close counts as
    // a failed copy.
    if (close(fd) != 0 && ctx->ok) {
        note("copy failed at " + target);
        ctx->ok = 0;
    }
    ++ctx->file_count;
    return ctx->ok;
}

// Files go first, then folders from the newest back, so a subfolder is gone before its parent is
// tried. AT_REMOVEDIR removes empty folders only, so one holding anything else stays. Earlier
// files that the run had replaced don't come back.
void install_take_back(InstallJournal* journal) {
    for (auto it = journal->files.rbegin(); it != journal->files.rend(); ++it)
        unlinkat(journal->root_fd, it->c_str(), 0);
    for (auto it = journal->folders.rbegin(); it != journal->folders.rend(); ++it)
        unlinkat(journal->root_fd, it->c_str(), AT_REMOVEDIR);
    journal->files.clear();
    journal->folders.clear();
}

int install_from_image(const char* image_path, int quiet) {
    failure_reason.clear();
    const std::string& data = launcher_paths.data;
    IsoImage image;
    if (!iso_open(image_path, &image)) {
        // errno is looked at straight away, before any other call can change it.
        bool wrong_kind = errno == EISDIR || errno == EINVAL;
        note(std::string("can't open ") + image_path +
             (wrong_kind ? " (it is not a file or a disc device)" : ""));
        return 0;
    }
    // For failures before the first write: logs the specific line, if there is one, and then the
    // closing one. In that order the specific line becomes the stored reason. It also closes the
    // image, so callers just return its result.
    auto refuse = [&](const std::string& line, const char* format) {
        if (!line.empty()) note(line);
        char closing[4096];
        std::snprintf(closing, sizeof closing, format, image_path);
        note(closing);
        iso_close(&image);
        return 0;
    };
    IsoEntry root, game;
    if (!iso_read_root(image, &root)) return refuse("", kNotTheDisc);
    InstallReader reader;
    reader.image = &image;
    int found = install_find(&reader, root, "", DISC_GAME_FOLDER, &game);
    if (found < 0) return refuse(reader.problem, kTreeRefused);
    if (!found || !game.is_directory) return refuse("", kNotTheDisc);
    // Identifies the disc: each listed path must exist as a file of exactly the given size.
    for (const InstallCheckRow& row : aInstallCheckTable) {
        IsoEntry file;
        found = install_find(&reader, game, DISC_GAME_FOLDER, row.path, &file);
        if (found < 0) return refuse(reader.problem, kTreeRefused);
        if (!found || file.is_directory || iso_entry_size(file) != row.size_bytes)
            return refuse(std::string("image: ") + row.path + " missing or another size",
                          kNotTheDisc);
    }
    // The tree is read and checked whole before the first byte is written, and the copy takes
    // exactly what was checked: a broken or hostile image installs nothing.
    InstallNode tree;
    std::string problem;
    if (!install_read_tree(&reader, root, game, &tree, &problem))
        return refuse(problem, kTreeRefused);

    // From here on there is no early return: failures clear ok and run down to the end, where the
    // undo, the descriptors, the progress display and the image are dealt with.
    LauncherUi* ui = launcher_ui();
    if (!quiet) ui->progress_open(INSTALL_PROGRESS_TEXT);

    int ok = 1;
    int file_count = 0;
    InstallJournal journal;
    // The data folder below the launcher's: each step opened without following a link, so a
    // link planted at data or data/SR1 can't send the install elsewhere.
    std::vector<std::pair<int, std::string>> made; // (parent fd, name) of folders made here
    // Kept open until the very end, because the entries in made refer to these descriptors when
    // their folders have to be removed.
    std::vector<int> open_fds;
    int parent = open(launcher_paths.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) open_fds.push_back(parent);
    // The part of data below the launcher's folder: /x and /x/data/SR1 leave data/SR1. This relies
    // on data lying inside that folder; the min keeps substr from throwing when the two are equal.
    std::string below = data.substr(std::min(data.size(), launcher_paths.folder.size() + 1));
    std::string walked = launcher_paths.folder;
    while (ok && parent >= 0 && !below.empty()) {
        size_t slash = below.find('/');
        std::string component = below.substr(0, slash);
        below = slash == std::string::npos ? "" : below.substr(slash + 1);
        walked += "/" + component;
        bool created = false;
        int fd = open_data_component(parent, component, &created);
        // Noted before the descriptor is checked, so a folder that was made but couldn't be opened
        // is removed as well.
        if (created) made.push_back({parent, component});
        if (fd < 0) {
            note("can't write " + data +
                 (errno == ELOOP || errno == ENOTDIR
                      ? " (" + walked + " is a link or a file, not a folder)"
                      : ""));
            ok = 0;
            break;
        }
        open_fds.push_back(fd);
        parent = fd;
    }
    if (ok && parent < 0) {
        note("can't write " + data);
        ok = 0;
    }
    if (ok) journal.root_fd = parent;
    // The old marker goes before anything else changes. If the run is then cut off, no marker is
    // left to claim a complete install; a missing one is normal for a first install.
    if (ok && unlinkat(journal.root_fd, INSTALL_DONE_MARKER, 0) != 0 && errno != ENOENT) {
        note("can't write " + data + "/" + INSTALL_DONE_MARKER);
        ok = 0;
    }
    if (ok) {
        std::vector<uint8_t> buffer(INSTALL_COPY_CHUNK_BYTES);
        // relative must start empty, as journal paths are taken from root_fd and not from the
        // launcher's folder.
        IsoCopyContext ctx;
        ctx.image = &image;
        ctx.folder_fd = journal.root_fd;
        ctx.folder = data;
        ctx.journal = &journal;
        ctx.buffer = &buffer;
        for (const InstallNode& node : tree.children)
            if (!iso_copy_entry(node, &ctx)) break;
        file_count = ctx.file_count;
        ok = ctx.ok;
    }
    if (ok) {
        // Last of all: the mark that the install is complete.
        int fd = openat(journal.root_fd, INSTALL_DONE_MARKER,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        std::string marker =
            "installed " + std::to_string(file_count) + " files from " + image_path + "\n";
        bool written = fd >= 0 && write_all(fd, reinterpret_cast<const uint8_t*>(marker.data()),
                                            marker.size());
        if (fd >= 0 && close(fd) != 0) written = false;
        if (!written) {
            note("can't write " + data + "/" + INSTALL_DONE_MARKER);
            // The marker isn't in the journal, so it is removed by hand, and only if this run
            // created it.
            if (fd >= 0) unlinkat(journal.root_fd, INSTALL_DONE_MARKER, 0);
            ok = 0;
        }
    }
    if (!ok) {
        // The journal's contents go first, then the data folders made on the way down, deepest
        // first, since a folder can be removed only when empty.
        if (journal.root_fd >= 0) install_take_back(&journal);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
    }
    for (auto it = open_fds.rbegin(); it != open_fds.rend(); ++it)
        close(*it);

    if (!quiet) ui->progress_close();
    iso_close(&image);
    // Logged directly rather than through note, so this summary can't become the stored reason.
    launcher_log("installed %d files from %s into %s: %s", file_count, image_path, data.c_str(),
                 ok ? "done" : "FAILED");
    if (ok) failure_reason.clear();
    return ok;
}
