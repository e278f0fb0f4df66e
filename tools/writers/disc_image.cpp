/*
 * Lays out a disc folder from the install check table and runs an outside ISO tool over it.
 * disc_write_folder hands the path and size of the rows not omitted to write_file, which picks the
 * bytes: the caller's source, sparse markers for streams, or computed placeholders.
 * disc_write_sample_folder turns a sample set into such a source plus extra files and folders,
 * then calls the same function. disc_build_iso is a separate, later step that needs the folder on
 * disk and goes through disc_run_tool.
 */
#include "tools/writers/disc_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher/install_table.h"
#include "tools/writers/sample_data.h"

extern char** environ;

namespace {

// rfind from position 0 can match only at the start, so this is a case-sensitive prefix test.
bool is_stream(const std::string& path) {
    return path.rfind("STREAMS/", 0) == 0;
}

// pwrite may write less than asked, so pointer, size and offset advance together until nothing is
// left. A size of 0 succeeds without a call.
bool write_at(int fd, const void* data, size_t size, uint64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = pwrite(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool make_parent(const std::string& path, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // create_directories also returns false for a folder that already exists, so failure is read
    // from the error code.
    if (ec) {
        *error = "can't make the folder for " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool write_file(const std::string& full, const std::string& rel, uint32_t size,
                const DiscLayoutOptions& options, std::string* error) {
    if (!make_parent(full, error)) return false;
    int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "can't write " + full + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    std::string content;
    if (options.source && options.source(rel, size, &content)) {
        if (content.size() > size) {
            *error = rel + ": the content (" + std::to_string(content.size()) +
                     " bytes) is larger than the disc's file (" + std::to_string(size) + ")";
            ok = false;
        } else {
            // ftruncate lengthens the file to the disc's size with zeros: 10 bytes of content in a
            // 16-byte file leave 6 zeros.
            ok = write_at(fd, content.data(), content.size(), 0) && ftruncate(fd, off_t(size)) == 0;
        }
    } else if (is_stream(rel)) {
        // Sparse: only the markers hold data.
        ok = ftruncate(fd, off_t(size)) == 0;
        for (uint64_t at : disc_stream_marker_offsets(size)) {
            uint8_t marker[16];
            // A marker is cut at the file's end: size 20 gives offsets 0 and 12, the second with
            // min(16, 8) = 8 bytes. Overlapping markers agree, as a byte depends on path and
            // offset alone.
            size_t n = size_t(std::min<uint64_t>(16, size - at));
            for (size_t i = 0; i < n; ++i)
                marker[i] = disc_placeholder_byte(rel, at + i);
            ok = ok && write_at(fd, marker, n, at);
        }
    } else {
        std::string data(size, '\0');
        for (uint32_t i = 0; i < size; ++i)
            data[i] = char(disc_placeholder_byte(rel, i));
        ok = write_at(fd, data.data(), data.size(), 0);
    }
    if (close(fd) != 0) ok = false;
    if (!ok && error->empty()) *error = "can't write " + full + ": " + std::strerror(errno);
    return ok;
}

} // namespace

// Hashes the path with FNV-1a, wrapping at 32 bits, then mixes in the offset. Only the low 16 bits
// of v reach the result, and offset * 131 alone would repeat there every 65536 bytes. The shifted
// terms break that: at offset 65536 they add 256 * 7 + 13 = 1805.
uint8_t disc_placeholder_byte(const std::string& path, uint64_t offset) {
    uint32_t h = 2166136261u;
    for (unsigned char c : path)
        h = (h ^ c) * 16777619u;
    uint64_t v = h + offset * 131 + (offset >> 8) * 7 + (offset >> 16) * 13 + (offset >> 24) * 29;
    return uint8_t(v ^ (v >> 8));
}

std::vector<uint64_t> disc_stream_marker_offsets(uint64_t size_bytes) {
    std::vector<uint64_t> offsets;
    const uint64_t mib = 1048576;
    // Offsets past the end and repeats drop out: exactly 1 MiB gives 0 and 1048568, the latter
    // also being the end offset. Below 8 bytes just 0 is left, and an empty file gets none.
    for (uint64_t at : {uint64_t(0), mib - 8, mib, 2 * mib, size_bytes >= 8 ? size_bytes - 8 : 0})
        if (at < size_bytes && std::find(offsets.begin(), offsets.end(), at) == offsets.end())
            offsets.push_back(at);
    return offsets;
}

bool disc_write_folder(const std::string& root, const DiscLayoutOptions& options,
                       std::string* error) {
    // write_file adds its general message only when `error` is empty, so an old message must not
    // survive into this call.
    error->clear();
    const std::string game = root + "/" + DISC_GAME_FOLDER;
    for (const InstallCheckRow& row : aInstallCheckTable) {
        if (std::find(options.omit.begin(), options.omit.end(), row.path) != options.omit.end())
            continue;
        if (!write_file(game + "/" + row.path, row.path, row.size_bytes, options, error))
            return false;
    }
    // Extras come after the table and truncate, so one with a table row's path replaces that file.
    // `omit` doesn't apply to them.
    for (const auto& [rel, content] : options.extra_files) {
        std::string full = game + "/" + rel;
        if (!make_parent(full, error)) return false;
        int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && write_at(fd, content.data(), content.size(), 0);
        if (fd >= 0 && close(fd) != 0) ok = false;
        if (!ok) {
            *error = "can't write " + full;
            return false;
        }
    }
    for (const std::string& rel : options.extra_folders) {
        std::error_code ec;
        std::filesystem::create_directories(game + "/" + rel, ec);
        if (ec) {
            *error = "can't make " + game + "/" + rel + ": " + ec.message();
            return false;
        }
    }
    return true;
}

bool disc_write_sample_folder(const SampleData& set, const std::string& root, std::string* error) {
    DiscLayoutOptions layout;
    std::map<std::string, bool> in_table;
    for (const InstallCheckRow& row : aInstallCheckTable)
        in_table[row.path] = true;
    for (const auto& [path, bytes] : set.files)
        if (!in_table.count(path))
            layout.extra_files.push_back({path, std::string(bytes.begin(), bytes.end())});
    layout.extra_folders = set.folders;
    // Holding `set` by reference is enough, as `layout` is used up before this function returns.
    // The size is ignored here because write_file refuses content that is too large.
    layout.source = [&set](const std::string& path, uint32_t, std::string* content) {
        auto it = set.files.find(path);
        if (it == set.files.end()) return false;
        content->assign(it->second.begin(), it->second.end());
        return true;
    };
    return disc_write_folder(root, layout, error);
}

// `argv` must hold at least the program's name, since its first element is used unchecked.
int disc_run_tool(const std::vector<std::string>& argv, std::string* output) {
    output->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 1 and 2 stay open across exec, while the pipe's own descriptors close
    // there through O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *output = argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    char buffer[4096];
    // Drain the pipe before waiting: a tool that fills it blocks until someone reads, so waiting
    // first could hang both.
    for (;;) {
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output->append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal gives 128 plus its number, for example 137 for signal 9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool disc_iso_tool_available(DiscIsoTool tool) {
    const char* name = tool == DISC_ISO_XORRISO ? "xorriso" : "genisoimage";
    std::string output;
    return disc_run_tool({name, "-version"}, &output) == 0;
}

bool disc_build_iso(const std::string& root, const std::string& iso_path,
                    const DiscIsoOptions& options, std::string* error) {
    std::vector<std::string> argv;
    // xorriso runs in its mkisofs emulation and takes just the Joliet option; the other three
    // switches are ignored for it.
    if (options.tool == DISC_ISO_XORRISO) {
        argv = {"xorriso", "-as", "mkisofs", "-quiet", "-V", "SR1"};
    } else {
        argv = {"genisoimage", "-quiet", "-V", "SR1"};
        if (options.no_versions) argv.insert(argv.end(), {"-N", "-d"});
        if (options.rock_ridge) argv.push_back("-R");
        if (options.iso_level_4) argv.insert(argv.end(), {"-iso-level", "4"});
    }
    if (options.joliet) argv.push_back("-J");
    argv.insert(argv.end(), {"-o", iso_path, root});
    std::string output;
    int status = disc_run_tool(argv, &output);
    if (status != 0) {
        *error = argv[0] + " failed (" + std::to_string(status) + "): " + output;
        return false;
    }
    return true;
}
