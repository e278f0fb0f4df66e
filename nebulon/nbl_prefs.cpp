#include "nebulon/nbl_prefs.h"

#include "nebulon/nbl_cmf.h"
#include "platform/win32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int nbl_prefs_bunk_flags(const uint8_t* bytes, size_t length, uint8_t flags[NBL_BUNKS]) {
    std::memset(flags, 0, NBL_BUNKS);
    if (!bytes || length != NBL_PREFS_BYTES) return 0;
    for (int k = 0; k < NBL_BUNKS; ++k)
        flags[k] = bytes[NBL_PREFS_FIRST_SLOT + NBL_PREFS_SLOT_BYTES * size_t(k)] != 0;
    return 1;
}

namespace {

// Keeps the file at `path` under the first free ".bad" name, never replacing one: a hard link
// when the folder takes them (the fresh file then replaces the original name), else a rename
// to a name checked free. 0 with the name, or -1 with errno.
int KeepAside(const std::string& path, std::string* kept) {
    for (int n = 0; n < 1000; ++n) {
        const std::string name = path + ".bad" + (n ? "." + std::to_string(n) : "");
        if (::link(path.c_str(), name.c_str()) == 0) {
            *kept = name;
            return 0;
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK) return -1;
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), name.c_str()) != 0) return -1;
        *kept = name;
        return 0;
    }
    errno = EEXIST;
    return -1;
}

// Writes a fresh file (every slot unused) over `path` through a temporary file beside it: 0, or
// -1 with errno (the temporary file removed).
int WriteFresh(const std::string& path) {
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return -1;
    const std::vector<uint8_t> zeros(NBL_PREFS_BYTES, 0);
    size_t done = 0;
    while (done < zeros.size()) {
        const ssize_t n = ::write(fd, zeros.data() + done, zeros.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    int saved = done == zeros.size() ? 0 : (errno ? errno : EIO);
    if (!saved && ::fsync(fd) != 0) saved = errno;
    if (::close(fd) != 0 && !saved) saved = errno;
    if (!saved && ::rename(name.data(), path.c_str()) != 0) saved = errno;
    if (saved) {
        ::unlink(name.data());
        errno = saved;
        return -1;
    }
    return 0;
}

} // namespace

int nbl_prefs_read(const char* demo_dir, uint8_t flags[NBL_BUNKS], std::string* kept_aside) {
    std::memset(flags, 0, NBL_BUNKS);
    if (kept_aside) kept_aside->clear();
    const std::string path = nbl_demo_path(demo_dir, NBL_PREFS_FILE);
    struct stat st;
    const bool present = ::stat(path.c_str(), &st) == 0;
    if (present && S_ISREG(st.st_mode) && uint64_t(st.st_size) == NBL_PREFS_BYTES) {
        NblBlob blob;
        if (nbl_load_file(path.c_str(), NBL_PREFS_BYTES, &blob) == 0) {
            nbl_prefs_bunk_flags(blob.data, size_t(blob.length), flags);
            nbl_blob_free(&blob);
            sdl_set_error_text("");
            return NBL_PREFS_READ;
        }
    }
    sdl_set_error_text("");
    // Not a file to trust: anything but a plain file is left alone and not replaced.
    if (present && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "NBL carrier: %s is not a file; the bunks show empty.\n",
                     path.c_str());
        return NBL_PREFS_UNWRITABLE;
    }
    std::string kept;
    if (present && KeepAside(path, &kept) != 0) {
        std::fprintf(stderr, "NBL carrier: cannot keep %s aside (%s); the bunks show empty.\n",
                     path.c_str(), std::strerror(errno));
        return NBL_PREFS_UNWRITABLE;
    }
    if (WriteFresh(path) != 0) {
        std::fprintf(stderr, "NBL carrier: cannot write %s (%s); the bunks show empty.\n",
                     path.c_str(), std::strerror(errno));
        return NBL_PREFS_UNWRITABLE;
    }
    // A file that was there and is replaced is named, with where it went: the player's own data
    // is never lost without a word.
    if (!kept.empty())
        std::fprintf(
            stderr, "NBL carrier: %s was %lld bytes, not %zu; kept as %s and written afresh.\n",
            path.c_str(), static_cast<long long>(st.st_size), NBL_PREFS_BYTES, kept.c_str());
    if (kept_aside) *kept_aside = kept;
    return NBL_PREFS_REBUILT;
}
