// Installs the game's data from an ISO 9660 image of disc 1: checks that the image holds the
// game folder with its known files of exact sizes, checks the whole folder tree, then copies it
// into the data folder. Steps go to the setup log.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/install_table.h"
#include "launcher/iso_reader.h"

constexpr uint32_t INSTALL_COPY_CHUNK_BYTES = 1048576;
// Folders below the game folder; the disc has one level.
constexpr int INSTALL_MAX_FOLDER_DEPTH = 8;
// Written into the data folder after the last file: an install without it is not complete.
constexpr const char* INSTALL_DONE_MARKER = "prism-install.done";
constexpr const char* INSTALL_PROGRESS_TEXT = "Installing Skyreach from your disc image...";

// Checks the image and installs from it into the launcher's data folder. Quiet: no progress
// window. 1 when everything was copied; after a failure nothing this call wrote is left.
int install_from_image(const char* image_path, int quiet);

// What one install created under the data folder, newest last, so that a failed install can
// take it back.
struct InstallJournal {
    int root_fd = -1; // the data folder
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// Context of `iso_copy_entry`: one target folder.
struct IsoCopyContext {
    const IsoImage* image = nullptr;
    int folder_fd = -1;    // the target folder, opened without following a link
    std::string folder;    // its path, for messages
    std::string relative;  // its path under the data folder ("" for the data folder)
    std::string disc_path; // the disc folder being copied, for messages
    int file_count = 0;
    int ok = 1;
    int depth = 0;
    std::set<uint32_t>* visited = nullptr; // folder extents read so far
    InstallJournal* journal = nullptr;
    std::vector<uint8_t>* buffer = nullptr; // one copy buffer of INSTALL_COPY_CHUNK_BYTES
};

// Visitor: copies one record (a file, or a folder with everything in it) into the target
// folder. Returns the ok flag; the first failure stops every walk above it.
int iso_copy_entry(std::string_view name, const IsoEntry& entry, void* context);

// Context of `iso_check_entry`.
struct IsoCheckContext {
    const IsoImage* image = nullptr;
    std::string disc_path;
    int depth = 0;
    std::set<uint32_t>* visited = nullptr;
    std::string problem; // the log line for the first fault found
};

// Visitor: checks one record the way the copy will meet it (a name that stays inside its
// folder, folders not nested too deep nor read twice, data inside the image).
int iso_check_entry(std::string_view name, const IsoEntry& entry, void* context);

// Checks the whole tree below `game_folder` before anything is written. 1 when it can be
// copied as it is, else 0 with the log line in `problem`.
int install_check_tree(const IsoImage& image, const IsoEntry& root, const IsoEntry& game_folder,
                       std::string* problem);

// Removes what the journal lists, newest first.
void install_take_back(InstallJournal* journal);
