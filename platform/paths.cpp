/*
 * Finds the game's files on a case-sensitive disk and opens or replaces them. ResolveDataPath
 * walks a name folder by folder and compares it with what is really there; the existence test,
 * OpenDataFile and ReplaceDataFile pass their names through it, while OpenFileForReading expects a
 * finished path. Nothing is cached, so each call sees the disk as it is then.
 */
#include "platform/paths.h"

#include "platform/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The first entry of `folder` whose name equals `name` ignoring case, in name order.
static bool FindFolded(const std::string& folder, const std::string& name, std::string& found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        // readdir has no fixed order, so the lowest name in byte order is kept: of Install.dat and
        // INSTALL.DAT the second wins on each run.
        if (!any || found.compare(entry->d_name) > 0) found = entry->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

// With GAMEDAT/INSTALL.DAT on the disk, "gamedat\install.dat" comes back as "GAMEDAT/INSTALL.DAT".
// Empty components are skipped, so doubled and trailing separators vanish; null gives an empty
// string.
std::string ResolveDataPath(const char* path) {
    if (!path) return std::string();
    std::string in(path);
    std::replace(in.begin(), in.end(), '\\', '/');

    std::string out;
    size_t pos = 0;
    if (!in.empty() && in[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool resolving = true;
    while (pos <= in.size()) {
        size_t end = in.find('/', pos);
        if (end == std::string::npos) end = in.size();
        std::string part = in.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;

        std::string folder = out.empty() ? std::string(".") : out;
        std::string candidate = (out.empty() || out.back() == '/') ? out + part : out + "/" + part;
        if (resolving && part != "." && part != ".." && !Exists(candidate)) {
            std::string found;
            if (FindFolded(folder, part, found)) {
                candidate = (out.empty() || out.back() == '/') ? out + found : out + "/" + found;
            } else {
                resolving = false; // the rest does not exist yet: keep it as given
            }
        }
        out = candidate;
    }
    return out;
}

int DataPathExists(const char* path) {
    return path && Exists(ResolveDataPath(path)) ? 1 : 0;
}

FILE* OpenDataFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    const std::string resolved = ResolveDataPath(path);
    // A mode with '+' also writes, so it goes to fopen below.
    if (mode[0] == 'r' && !std::strchr(mode, '+')) return OpenFileForReading(resolved.c_str(), 0);
    return std::fopen(resolved.c_str(), mode);
}

FILE* OpenFileForReading(const char* path, size_t limit_bytes) {
    if (!path) {
        errno = ENOENT;
        return nullptr;
    }
    // Non-blocking, so that a FIFO with no writer opens at once and is then refused.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info;
    const char* problem = nullptr;
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        problem = "a folder, not a file";
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
        error = EINVAL;
    } else if (limit_bytes && uint64_t(info.st_size) > uint64_t(limit_bytes)) {
        problem = "larger than such a file can be";
        error = EFBIG;
    }
    // Non-blocking mode was wanted only for the open; it is taken off again before the stream is
    // made.
    const int flags = error ? 0 : fcntl(fd, F_GETFL);
    if (!error && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    FILE* file = error ? nullptr : fdopen(fd, "rb");
    // fdopen owns the descriptor only when it succeeds, so each failure closes it here. errno is
    // set last, since closing and logging may change it.
    if (!file) {
        if (!error) error = errno;
        close(fd);
        if (problem) LogPrintf("%s: %s; not read.\n", path, problem);
        errno = error;
    }
    return file;
}

// Both names must lie on one file system, because rename cannot move a file to another.
int ReplaceDataFile(const char* path, const char* temporary, const void* data, size_t size) {
    if (!path || !temporary || (!data && size)) {
        errno = EINVAL;
        return 0;
    }
    const std::string target = ResolveDataPath(path);
    const std::string scratch = ResolveDataPath(temporary);
    int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    const char* from = static_cast<const char*>(data);
    size_t left = size;
    int ok = 1;
    while (ok && left > 0) {
        ssize_t n = write(fd, from, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = 0;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        from += n;
        left -= size_t(n);
    }
    // Before the rename, as a crash could otherwise leave the new name on incomplete data.
    if (ok && fsync(fd) != 0) ok = 0;
    if (close(fd) != 0) ok = 0;
    if (ok && std::rename(scratch.c_str(), target.c_str()) != 0) ok = 0;
    if (!ok) {
        // Saved because the remove may overwrite it.
        const int error = errno;
        std::remove(scratch.c_str());
        errno = error;
    }
    return ok;
}
