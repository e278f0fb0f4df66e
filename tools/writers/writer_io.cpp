/*
 * Replaces a file's whole contents with a byte buffer, creating parent folders first.
 */
#include "tools/writers/writer_io.h"

#include <filesystem>
#include <fstream>

bool WriteBytesToFile(const std::string& path, const Bytes& data) {
    std::error_code ec;
    std::filesystem::path p(path);
    // The error code keeps this from throwing; a missing folder then fails the open, giving false.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}
