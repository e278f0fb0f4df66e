// The demo's preferences file on any bytes: the flags are 0 or 1 and read only from a file of
// exactly 9074 bytes, at the slots' bytes; read from a folder, a file of that size is left as it
// was, and any other is kept aside unchanged and a fresh file of every slot unused takes its
// place.
#include "nebulon/nbl_prefs.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_init.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

FUZZ_TARGET(data, size) {
    uint8_t flags[NBL_BUNKS];
    const int read = nbl_prefs_bunk_flags(data, size, flags);
    if (read != (size == NBL_PREFS_BYTES)) std::abort();
    for (int k = 0; k < NBL_BUNKS; ++k) {
        const bool used = read && data[NBL_PREFS_FIRST_SLOT + NBL_PREFS_SLOT_BYTES * size_t(k)];
        if (flags[k] != (used ? 1 : 0)) std::abort();
    }

    const std::string& dir = FuzzInputPath("nbl-prefs", ".d");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/" + NBL_PREFS_FILE;
    if (!WriteFuzzInput(file, data, size)) return 0;
    uint8_t from_file[NBL_BUNKS];
    std::string kept;
    const int state = nbl_prefs_read(dir.c_str(), from_file, &kept);
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (std::memcmp(from_file, flags, NBL_BUNKS) != 0) std::abort();
    if (state == NBL_PREFS_READ) {
        if (read != 1 || !kept.empty() || Slurp(file) != input) std::abort();
    } else {
        if (state != NBL_PREFS_REBUILT || read != 0 || kept != file + ".bad") std::abort();
        if (Slurp(kept) != input || Slurp(file) != std::string(NBL_PREFS_BYTES, '\0')) std::abort();
    }
    std::filesystem::remove_all(dir);
    return 0;
}
