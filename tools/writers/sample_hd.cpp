/*
 * Makes the pack's folders and runs the part writers in turn, stopping at the first that fails.
 */
#include "tools/writers/sample_hd.h"

#include "tools/writers/sky_writer.h"

#include <filesystem>
#include <system_error>

bool sample_hd_make_folder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code decides, not the return value, which is also false when the folder already
    // exists.
    if (!ec) return true;
    if (error) *error = folder.string() + ": can't make the folder: " + ec.message();
    return false;
}

bool sample_hd_write(const std::string& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(dir) / "cutscenes", ec);
    // Skipped after a failure, since a second call would reset ec and lose the first error.
    if (!ec) std::filesystem::create_directories(std::filesystem::path(dir) / "music", ec);
    if (ec) {
        if (error) *error = dir + ": can't make the pack's folders: " + ec.message();
        return false;
    }
    // Files written before a failing part stay on disk.
    return sample_hd_write_movies(dir, error) && sample_hd_write_voices(dir, error) &&
           sample_hd_write_songs(dir, error) && sample_hd_write_models(dir, error) &&
           sample_hd_write_sky(dir, error) && sample_hd_write_rooms(dir, error) &&
           sample_hd_write_cockpits(dir, error);
}
