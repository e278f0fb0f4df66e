// Disc 1 of the game laid out in a folder (the SR1 folder with GAMEDAT, STREAMS and SR1.EXE, the
// 124 files the installer checks, at their exact sizes), and ISO 9660 images of it built with
// Debian's xorriso or genisoimage. The large stream files are sparse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Gives the real content of a file of the disc (path relative to SR1, '/' separated), or
// false to take the placeholder. Content shorter than the file's size is padded with zeros.
using DiscContentSource =
    std::function<bool(const std::string& path, uint32_t size_bytes, std::string* content)>;

struct DiscLayoutOptions {
    DiscContentSource source;
    // More files beside the table's (path relative to SR1, content).
    std::vector<std::pair<std::string, std::string>> extra_files;
    // More (empty) folders, relative to SR1.
    std::vector<std::string> extra_folders;
    // Table rows (by path) left out, for images that miss a file.
    std::vector<std::string> omit;
};

// The placeholder byte at `offset` of the file `path`: it depends on both, so that data copied
// from the wrong file or the wrong place shows.
uint8_t disc_placeholder_byte(const std::string& path, uint64_t offset);

// Offsets of the 16-byte markers in the otherwise empty (sparse) stream files: at the start,
// on both sides of the copy's 1 MiB chunk borders, and at the end.
std::vector<uint64_t> disc_stream_marker_offsets(uint64_t size_bytes);

// Writes `root`/SR1 and everything in it. False with a message.
bool disc_write_folder(const std::string& root, const DiscLayoutOptions& options,
                       std::string* error);

// Disc 1 with a composed sample data set (tools/writers/sample_data.h) in it: its files at the
// table's paths, padded with zeros to the disc's sizes, the rest of the table as placeholders,
// and its other files beside them. False when a sample file is larger than the disc's file of
// that name.
struct SampleData;
bool disc_write_sample_folder(const SampleData& set, const std::string& root, std::string* error);

enum DiscIsoTool {
    DISC_ISO_GENISOIMAGE,
    DISC_ISO_XORRISO,
};

struct DiscIsoOptions {
    DiscIsoTool tool = DISC_ISO_GENISOIMAGE;
    bool no_versions = false; // genisoimage -N -d: no ";1" and no trailing dot
    bool joliet = false;      // a Joliet tree beside the primary one
    bool rock_ridge = false;  // genisoimage -R (xorriso writes Rock Ridge always)
    bool iso_level_4 = false; // genisoimage -iso-level 4: long names, case kept
};

// 1 when the tool is installed.
bool disc_iso_tool_available(DiscIsoTool tool);

// Builds the image of the folder `root` (the one holding SR1). False with the tool's message.
bool disc_build_iso(const std::string& root, const std::string& iso_path,
                    const DiscIsoOptions& options, std::string* error);

// Runs a program (looked up on PATH) to its end; its standard output and error go to
// `output`. The exit status, or -1 when it could not start.
int disc_run_tool(const std::vector<std::string>& argv, std::string* output);
