/*
 * Sets up what the launcher tests run against and reads back what happened. Disc images are laid
 * out as a folder and then built. FindRecordOffset finds a directory record through the ISO reader
 * and returns a position in the image file that ReadBytesAt and WriteBytesAt accept, so a test can
 * alter one field. MakeLauncherFolder's script and WaitForGameRecord share a format of key, tab
 * and value, and a file that appears by rename. ScriptedUi takes its answers from the front of its
 * queues and records what it was shown.
 */
#include "tests/launcher/launcher_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/byte_order.h"

namespace fs = std::filesystem;

std::string MakeDiscImage(const std::string& folder, const std::string& name,
                          const DiscLayoutOptions& layout, const DiscIsoOptions& iso,
                          std::string* error) {
    // The tree's folder carries the image's name, so two images built under one `folder` keep
    // separate trees.
    std::string root = folder + "/root-" + name;
    if (!disc_write_folder(root, layout, error)) return "";
    std::string image = folder + "/" + name;
    if (!disc_build_iso(root, image, iso, error)) return "";
    return image;
}

std::vector<std::string> LogLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = ReadFile(path);
    size_t start = 0;
    while (start < text.size()) {
        // A last line without CR LF is kept and tagged, so a comparison with the expected lines
        // shows it: "a\r\nb" gives "a" and "b<no CR LF>". A final CR LF adds no empty line after
        // it.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // A missing folder gives the same empty list as one without files.
    if (!fs::exists(folder, ec)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file() || e.is_symlink())
            files.push_back(fs::relative(e.path(), folder).string());
    // Directory order is unspecified, and CompareTrees relies on this order for its equality test
    // and binary searches.
    std::sort(files.begin(), files.end());
    return files;
}

std::string CompareTrees(const std::string& a, const std::string& b) {
    std::vector<std::string> fa = FilesUnder(a), fb = FilesUnder(b);
    // The lists must match before any contents are read, because the loop below opens each name in
    // both trees.
    if (fa != fb) {
        std::string diff = "file lists differ:";
        for (const auto& f : fa)
            if (!std::binary_search(fb.begin(), fb.end(), f)) diff += " only in first: " + f;
        for (const auto& f : fb)
            if (!std::binary_search(fa.begin(), fa.end(), f)) diff += " only in second: " + f;
        return diff;
    }
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (const std::string& f : fa) {
        std::ifstream ia(a + "/" + f, std::ios::binary), ib(b + "/" + f, std::ios::binary);
        uint64_t offset = 0;
        for (;;) {
            ia.read(ba.data(), std::streamsize(ba.size()));
            ib.read(bb.data(), std::streamsize(bb.size()));
            std::streamsize na = ia.gcount(), nb = ib.gcount();
            // Sizes are compared a block at a time: files of 1 MiB + 1 and 1 MiB + 2 bytes pass
            // the first round and differ in the second, 1 against 2.
            if (na != nb) return f + ": sizes differ";
            if (na == 0) break;
            if (std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) {
                for (std::streamsize i = 0; i < na; ++i)
                    if (ba[size_t(i)] != bb[size_t(i)])
                        return f + ": bytes differ at " + std::to_string(offset + uint64_t(i));
            }
            // Holds the bytes of the earlier blocks, so a difference at index 3 of the second
            // block is reported at 1048579.
            offset += uint64_t(na);
        }
    }
    return "";
}

bool FindImageEntry(const std::string& image_path, const std::string& path, IsoEntry* entry) {
    IsoImage image;
    if (!iso_open(image_path.c_str(), &image)) return false;
    IsoEntry root;
    bool ok = iso_read_root(image, &root) && iso_find_path(image, root, path, entry);
    iso_close(&image);
    return ok;
}

int64_t FindRecordOffset(const std::string& image_path, const std::string& folder_path,
                         const std::string& name) {
    IsoEntry folder;
    // The folder is found through the reader, but its records are then walked here from the raw
    // bytes.
    if (!FindImageEntry(image_path, folder_path, &folder)) return -1;
    uint64_t base = iso_extent_offset(folder);
    std::string extent = ReadBytesAt(image_path, base, folder.data_length);
    size_t offset = 0;
    while (offset < extent.size()) {
        uint8_t length = uint8_t(extent[offset]);
        if (length == 0) {
            // ISO 9660 records don't cross a sector boundary, so a zero length means that the rest
            // of the sector is padding. With 2048-byte sectors, 2010 moves on to 2048, and 2048
            // itself to 4096, so the walk can't stall.
            offset = (offset / ISO_SECTOR_BYTES + 1) * ISO_SECTOR_BYTES;
            continue;
        }
        uint8_t name_length = uint8_t(extent[offset + 32]);
        // The name's length is at byte 32 of a record and its text starts at byte 33. The result
        // counts from the start of the image, not of the folder's extent.
        if (extent.compare(offset + 33, name_length, name) == 0 && name_length == name.size())
            return int64_t(base + offset);
        offset += length;
    }
    return -1;
}

std::string ReadBytesAt(const std::string& path, uint64_t offset, size_t size) {
    std::string out(size, '\0');
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    ssize_t n = pread(fd, out.data(), size, off_t(offset));
    close(fd);
    // The result is shorter than `size` when the file ends first, and empty when the read fails.
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

void WriteBytesAt(const std::string& path, uint64_t offset, const std::string& bytes) {
    // Without O_CREAT or O_TRUNC the file must already exist, and the bytes around the write stay
    // as they were.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size())) {
    }
    close(fd);
}

LauncherFolder MakeLauncherFolder(const std::string& path, int linger_ms) {
    LauncherFolder folder;
    folder.path = path;
    folder.game_record = path + "/game-record.txt";
    std::string game = path + "/bin/sr1-prism";
    // The record is written under a ".part" name and renamed, so WaitForGameRecord can't see half
    // of it. The sleep comes after the rename: lingering for 250 ms ("0.250000") doesn't delay the
    // record. The record's path goes into a quoted Python string, so it must hold no quote or
    // backslash.
    WriteFile(game, "#!/usr/bin/python3 -I\n"
                    "import os, sys, time\n"
                    "fds = []\n"
                    "for n in os.listdir('/proc/self/fd'):\n"
                    "    try:\n"
                    "        os.readlink('/proc/self/fd/' + n)\n"
                    "    except OSError:\n"
                    "        continue  # the listing's own descriptor, closed by now\n"
                    "    fds.append(n)\n"
                    "lines = ['arg\\t' + a for a in sys.argv] + ['cwd\\t' + os.getcwd()]\n"
                    "lines += ['fd\\t' + n for n in fds]\n"
                    "record = '" +
                        folder.game_record +
                        "'\n"
                        "with open(record + '.part', 'w') as f:\n"
                        "    f.write('\\n'.join(lines) + '\\n')\n"
                        "os.rename(record + '.part', record)\n"
                        "time.sleep(" +
                        std::to_string(linger_ms / 1000.0) + ")\n");
    chmod(game.c_str(), 0755);
    return folder;
}

void WriteShipsScript(const LauncherFolder& folder, const std::string& python_body) {
    WriteFile(folder.path + "/tools/install_ships.py", python_body);
}

GameRecord WaitForGameRecord(const std::string& path, int timeout_ms) {
    GameRecord record;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (access(path.c_str(), F_OK) != 0) {
        // On a timeout `present` stays false and the other fields stay empty. The file is looked
        // for before the clock, so even a timeout of 0 finds a record that is already there.
        if (std::chrono::steady_clock::now() > deadline) return record;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    record.present = true;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        // Splits at the first tab, so an argument may itself contain tabs.
        std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "arg") record.argv.push_back(value);
        if (key == "cwd") record.cwd = value;
        if (key == "fd") record.fds.push_back(std::stoi(value));
    }
    // Sorted by number, as InheritableDescriptors does, so the two lists can be compared directly.
    std::sort(record.fds.begin(), record.fds.end());
    return record;
}

std::vector<int> InheritableDescriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        // The listing's own descriptor goes away with closedir.
        if (fd == own) continue;
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.push_back(fd);
    }
    closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Every box is recorded, but only information and question boxes use up an answer; other kinds
// return 1. With answers {1}, an information box gets 1 and a question after it gets 0.
int ScriptedUi::show_box(LauncherBox kind, const char* text) {
    boxes.push_back({kind, text});
    if (kind != LAUNCHER_BOX_INFORMATION && kind != LAUNCHER_BOX_QUESTION) return 1;
    if (box_answers.empty()) return 0;
    int answer = box_answers.front();
    box_answers.pop_front();
    return answer;
}

// With no answer queued `path` is left alone; otherwise it is set whatever the result.
LauncherPick ScriptedUi::pick_image(const char*, std::string* path) {
    if (pick_answers.empty()) return LAUNCHER_PICK_CANCELLED;
    Pick pick = pick_answers.front();
    pick_answers.pop_front();
    *path = pick.path;
    return pick.result;
}

void ScriptedUi::progress_open(const char* text) {
    ++progress_opened;
    open_ = true;
    progress_texts.push_back(text);
}

void ScriptedUi::progress_set_text(const char* text) {
    // Text set while the window is closed is dropped, so `progress_texts` holds only what would
    // have been seen.
    if (open_) progress_texts.push_back(text);
}

int ScriptedUi::BoxesOfKind(LauncherBox kind) const {
    return int(
        std::count_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.kind == kind; }));
}
