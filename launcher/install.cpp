#include "launcher/install.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/launcher.h"
#include "launcher/launcher_log.h"
#include "launcher/launcher_ui.h"

namespace {

constexpr const char* kNotTheDisc = "%s: not the Zhorani Chronicle's disc 1";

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
        loff_t in = loff_t(offset);
        size_t left = size;
        while (left > 0) {
            ssize_t n = copy_file_range(image.fd, &in, fd, nullptr, left, 0);
            if (n > 0) {
                left -= size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mkdirat(parent_fd, name, 0755) == 0) {
            *created = true;
        } else if (errno != EEXIST) {
            return -1;
        }
        int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (*created || (errno != ELOOP && errno != ENOTDIR)) return -1;
        if (unlinkat(parent_fd, name, 0) != 0) return -1;
    }
    return -1;
}

// mkdir -p that notes the folders it made, outermost first.
bool make_folders(const std::string& path, std::vector<std::string>* made) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), made))
        return false;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    made->push_back(path);
    return true;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder + "/" + name;
}

} // namespace

int iso_copy_entry(std::string_view name, const IsoEntry& entry, void* context) {
    IsoCopyContext* ctx = static_cast<IsoCopyContext*>(context);
    const std::string disc_path = join(ctx->disc_path, iso_printable_name(name));
    if (!iso_name_is_safe(name)) {
        launcher_log("image: refused the name \"%s\" in %s", iso_printable_name(name).c_str(),
                     ctx->disc_path.c_str());
        return ctx->ok = 0;
    }
    const std::string target_name = iso_name_to_utf8(name);
    const std::string target = ctx->folder + "/" + target_name;
    const std::string relative = join(ctx->relative, target_name);

    if (entry.is_directory) {
        if (ctx->depth + 1 > INSTALL_MAX_FOLDER_DEPTH) {
            launcher_log("image: folder %s lies more than %d folders deep", disc_path.c_str(),
                         INSTALL_MAX_FOLDER_DEPTH);
            return ctx->ok = 0;
        }
        if (!ctx->visited->insert(entry.extent_sector).second) {
            launcher_log("image: folder %s repeats a folder already read", disc_path.c_str());
            return ctx->ok = 0;
        }
        bool created = false;
        int fd = open_or_make_folder(ctx->folder_fd, target_name.c_str(), &created);
        if (fd < 0) {
            launcher_log("can't write %s", target.c_str());
            return ctx->ok = 0;
        }
        if (created) ctx->journal->folders.push_back(relative);
        IsoCopyContext sub = *ctx;
        sub.folder_fd = fd;
        sub.folder = target;
        sub.relative = relative;
        sub.disc_path = disc_path;
        sub.file_count = 0;
        sub.ok = 1;
        sub.depth = ctx->depth + 1;
        int walked = iso_walk_directory(*ctx->image, entry, iso_copy_entry, &sub);
        close(fd);
        ctx->file_count += sub.file_count;
        if (!walked)
            launcher_log("image: folder %s can't be read or is malformed", disc_path.c_str());
        ctx->ok = walked ? sub.ok : 0;
        return ctx->ok;
    }

    // A read-only file from an earlier install goes away with its name; what is created is new,
    // never reached through a link.
    if (unlinkat(ctx->folder_fd, target_name.c_str(), 0) != 0 && errno != ENOENT) {
        launcher_log("can't write %s", target.c_str());
        return ctx->ok = 0;
    }
    int fd = openat(ctx->folder_fd, target_name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        launcher_log("can't write %s", target.c_str());
        return ctx->ok = 0;
    }
    ctx->journal->files.push_back(relative);
    uint8_t* buffer = ctx->buffer->data();
    uint64_t offset = iso_extent_offset(entry);
    uint32_t left = entry.data_length;
    bool kernel_copy = true;
    while (left > 0) {
        uint32_t chunk = left < INSTALL_COPY_CHUNK_BYTES ? left : INSTALL_COPY_CHUNK_BYTES;
        if (!copy_chunk(*ctx->image, offset, chunk, fd, buffer, &kernel_copy)) {
            launcher_log("copy failed at %s", target.c_str());
            ctx->ok = 0;
            break;
        }
        offset += chunk;
        left -= chunk;
    }
    if (close(fd) != 0 && ctx->ok) {
        launcher_log("copy failed at %s", target.c_str());
        ctx->ok = 0;
    }
    ++ctx->file_count;
    return ctx->ok;
}

int iso_check_entry(std::string_view name, const IsoEntry& entry, void* context) {
    IsoCheckContext* ctx = static_cast<IsoCheckContext*>(context);
    const std::string disc_path = join(ctx->disc_path, iso_printable_name(name));
    if (!iso_name_is_safe(name)) {
        ctx->problem =
            "image: refused the name \"" + iso_printable_name(name) + "\" in " + ctx->disc_path;
        return 0;
    }
    if (entry.is_directory) {
        if (ctx->depth + 1 > INSTALL_MAX_FOLDER_DEPTH) {
            ctx->problem = "image: folder " + disc_path + " lies more than " +
                           std::to_string(INSTALL_MAX_FOLDER_DEPTH) + " folders deep";
            return 0;
        }
        if (!ctx->visited->insert(entry.extent_sector).second) {
            ctx->problem = "image: folder " + disc_path + " repeats a folder already read";
            return 0;
        }
        IsoCheckContext sub = *ctx;
        sub.disc_path = disc_path;
        sub.depth = ctx->depth + 1;
        sub.problem.clear();
        int walked = iso_walk_directory(*ctx->image, entry, iso_check_entry, &sub);
        if (!sub.problem.empty()) {
            ctx->problem = sub.problem;
            return 0;
        }
        if (!walked) {
            ctx->problem = "image: folder " + disc_path + " can't be read or is malformed";
            return 0;
        }
        return 1;
    }
    if (iso_extent_offset(entry) + entry.data_length > ctx->image->size_bytes) {
        ctx->problem = "image: " + disc_path + " lies past the end of the image (is it cut short?)";
        return 0;
    }
    return 1;
}

int install_check_tree(const IsoImage& image, const IsoEntry& root, const IsoEntry& game_folder,
                       std::string* problem) {
    std::set<uint32_t> visited{root.extent_sector, game_folder.extent_sector};
    IsoCheckContext ctx;
    ctx.image = &image;
    ctx.disc_path = DISC_GAME_FOLDER;
    ctx.visited = &visited;
    int walked = iso_walk_directory(image, game_folder, iso_check_entry, &ctx);
    if (!ctx.problem.empty()) {
        *problem = ctx.problem;
        return 0;
    }
    if (!walked) {
        *problem =
            std::string("image: folder ") + DISC_GAME_FOLDER + " can't be read or is malformed";
        return 0;
    }
    return 1;
}

void install_take_back(InstallJournal* journal) {
    for (auto it = journal->files.rbegin(); it != journal->files.rend(); ++it)
        unlinkat(journal->root_fd, it->c_str(), 0);
    for (auto it = journal->folders.rbegin(); it != journal->folders.rend(); ++it)
        unlinkat(journal->root_fd, it->c_str(), AT_REMOVEDIR);
    journal->files.clear();
    journal->folders.clear();
}

int install_from_image(const char* image_path, int quiet) {
    const std::string& data = launcher_paths.data;
    IsoImage image;
    if (!iso_open(image_path, &image)) {
        launcher_log("can't open %s", image_path);
        return 0;
    }
    IsoEntry root, game;
    if (!iso_read_root(image, &root) || !iso_find_path(image, root, DISC_GAME_FOLDER, &game) ||
        !game.is_directory) {
        launcher_log(kNotTheDisc, image_path);
        iso_close(&image);
        return 0;
    }
    for (const InstallCheckRow& row : aInstallCheckTable) {
        IsoEntry file;
        if (!iso_find_path(image, game, row.path, &file) || file.is_directory ||
            file.data_length != row.size_bytes) {
            launcher_log("image: %s missing or another size", row.path);
            launcher_log(kNotTheDisc, image_path);
            iso_close(&image);
            return 0;
        }
    }
    // Every name, folder and extent is checked before the first byte is written, so a broken or
    // hostile image installs nothing.
    std::string problem;
    if (!install_check_tree(image, root, game, &problem)) {
        launcher_log("%s", problem.c_str());
        launcher_log(kNotTheDisc, image_path);
        iso_close(&image);
        return 0;
    }

    LauncherUi* ui = launcher_ui();
    if (!quiet) ui->progress_open(INSTALL_PROGRESS_TEXT);

    int ok = 1;
    int file_count = 0;
    std::vector<std::string> made_folders;
    InstallJournal journal;
    if (!make_folders(data, &made_folders) ||
        (journal.root_fd = open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
        launcher_log("can't write %s", data.c_str());
        ok = 0;
    }
    if (ok && unlinkat(journal.root_fd, INSTALL_DONE_MARKER, 0) != 0 && errno != ENOENT) {
        launcher_log("can't write %s/%s", data.c_str(), INSTALL_DONE_MARKER);
        ok = 0;
    }
    if (ok) {
        std::set<uint32_t> visited{root.extent_sector, game.extent_sector};
        std::vector<uint8_t> buffer(INSTALL_COPY_CHUNK_BYTES);
        IsoCopyContext ctx;
        ctx.image = &image;
        ctx.folder_fd = journal.root_fd;
        ctx.folder = data;
        ctx.disc_path = DISC_GAME_FOLDER;
        ctx.visited = &visited;
        ctx.journal = &journal;
        ctx.buffer = &buffer;
        int walked = iso_walk_directory(image, game, iso_copy_entry, &ctx);
        file_count = ctx.file_count;
        ok = walked && ctx.ok;
    }
    if (ok) {
        // Last of all: the mark that the install is complete.
        int fd = openat(journal.root_fd, INSTALL_DONE_MARKER,
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        std::string note =
            "installed " + std::to_string(file_count) + " files from " + image_path + "\n";
        bool written =
            fd >= 0 && write_all(fd, reinterpret_cast<const uint8_t*>(note.data()), note.size());
        if (fd >= 0 && close(fd) != 0) written = false;
        if (!written) {
            launcher_log("can't write %s/%s", data.c_str(), INSTALL_DONE_MARKER);
            if (fd >= 0) unlinkat(journal.root_fd, INSTALL_DONE_MARKER, 0);
            ok = 0;
        }
    }
    if (!ok) {
        install_take_back(&journal);
        for (auto it = made_folders.rbegin(); it != made_folders.rend(); ++it)
            rmdir(it->c_str());
    }
    if (journal.root_fd >= 0) close(journal.root_fd);

    if (!quiet) ui->progress_close();
    iso_close(&image);
    launcher_log("installed %d files from %s into %s: %s", file_count, image_path, data.c_str(),
                 ok ? "done" : "FAILED");
    return ok;
}
