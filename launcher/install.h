// Installs the game's data from an ISO 9660 image of disc 1: checks that the image holds the
// game folder with its known files of exact sizes, reads and checks the whole folder tree once,
// then copies that tree into the data folder. Steps go to the setup log.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/install_table.h"
#include "launcher/iso_reader.h"

constexpr uint32_t INSTALL_COPY_CHUNK_BYTES = 1048576;
// Folders below the game folder; the disc has one level.
constexpr int INSTALL_MAX_FOLDER_DEPTH = 8;
// Longest name a folder on this system takes, in bytes.
constexpr size_t INSTALL_MAX_NAME_BYTES = 255;
// Written into the data folder after the last file: an install without it is not complete.
constexpr const char* INSTALL_DONE_MARKER = "prism-install.done";
constexpr const char* INSTALL_PROGRESS_TEXT = "Installing Skyreach from your disc image...";

// Checks the image and installs from it into the launcher's data folder. Quiet: no progress
// window. 1 when everything was copied; after a failure nothing this call wrote is left.
int install_from_image(const char* image_path, int quiet);
// Why the last `install_from_image` failed: its most telling setup-log line ("" after success).
const std::string& install_failure_reason();

// The folders of one image, each read once and kept.
struct InstallReader {
    const IsoImage* image = nullptr;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<IsoRecord>> folders;
    std::string problem; // the log line of the first folder that couldn't be read
};

// The records of a folder ('/'-separated disc path for messages), or nullptr with `problem` set.
const std::vector<IsoRecord>* install_folder(InstallReader* reader, const IsoEntry& folder,
                                             const std::string& disc_path);
// Follows `path` from `start` (at disc path `start_path`). 1 found, 0 not there, -1 when a
// folder on the way can't be read (`problem` says why).
int install_find(InstallReader* reader, const IsoEntry& start, const std::string& start_path,
                 std::string_view path, IsoEntry* found);

// One file or folder of the tree to install.
struct InstallNode {
    std::string name;      // as written here (UTF-8)
    std::string disc_path; // for messages
    IsoEntry entry;
    std::vector<InstallNode> children;
};

// Reads and checks the whole tree below `game_folder` before anything is written: names that
// stay inside their folder and fit this system, folders not nested too deep, every extent inside
// the image and none read or copied twice (so the bytes read and written stay within the image's
// size). 1 with the tree, else 0 with the log line in `problem`.
int install_read_tree(InstallReader* reader, const IsoEntry& root, const IsoEntry& game_folder,
                      InstallNode* tree, std::string* problem);

// What one install created under the data folder, newest last, so that a failed install can
// take it back.
struct InstallJournal {
    int root_fd = -1; // the data folder
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// Where `iso_copy_entry` writes: one target folder.
struct IsoCopyContext {
    const IsoImage* image = nullptr;
    int folder_fd = -1;   // the target folder, opened without following a link
    std::string folder;   // its path, for messages
    std::string relative; // its path under the data folder ("" for the data folder)
    int file_count = 0;
    int ok = 1;
    InstallJournal* journal = nullptr;
    std::vector<uint8_t>* buffer = nullptr; // one copy buffer of INSTALL_COPY_CHUNK_BYTES
};

// Copies one node (a file, or a folder with everything in it) into the target folder. Returns
// the ok flag; the first failure stops every folder above it.
int iso_copy_entry(const InstallNode& node, IsoCopyContext* ctx);

// Removes what the journal lists, newest first.
void install_take_back(InstallJournal* journal);
