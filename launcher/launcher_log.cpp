/*
 * Appends lines to one log file whose descriptor is shared by all the functions here. While no log
 * is open, launcher_log does nothing, so callers needn't check first.
 */
#include "launcher/launcher_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static int log_fd = -1;

int launcher_log_open(const char* path) {
    // A second open keeps the current file, even when the path differs.
    if (log_fd >= 0) return 1;
    log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return log_fd >= 0;
}

void launcher_log_close() {
    if (log_fd >= 0) close(log_fd);
    log_fd = -1;
}

int launcher_log_is_open() {
    return log_fd >= 0;
}

// Byte length of the first `characters` UTF-8 characters of `text`.
static size_t utf8_prefix(const std::string& text, int characters) {
    size_t i = 0;
    for (int n = 0; n < characters && i < text.size(); ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

void launcher_log(const char* format, ...) {
    if (log_fd < 0) return;
    va_list args, copy;
    va_start(args, format);
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, hence the copy for it and the
    // original for the real formatting.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::string line(size_t(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    line.resize(size_t(length));
    // Cut by characters, not bytes, and before the line end is added, so a shortened line still
    // ends properly.
    line.resize(utf8_prefix(line, LAUNCHER_LOG_LINE_CHARACTERS));
    line += "\r\n";
    // One write per line, so a reader never sees half a line from us.
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(log_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Gives up quietly: a full disk loses log text but doesn't stop the launcher.
        if (n <= 0) return;
        done += size_t(n);
    }
}
