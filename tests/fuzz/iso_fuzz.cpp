// Disc images from outside the system: the volume descriptors (primary, Joliet), Rock Ridge
// entries and their continuation areas, relocated folders, files in several sections, the
// look-ups of the installer's check and the read of the whole tree before a copy. The input is
// an image from its volume descriptor on: the 32 KiB system area before it is always zeros here.
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "launcher/install.h"
#include "launcher/iso_reader.h"
#include "tests/fuzz/fuzz_init.h"

namespace {

int Count(std::string_view name, const IsoEntry&, void* context) {
    *static_cast<size_t*>(context) += name.size();
    return 1;
}

} // namespace

FUZZ_TARGET(data, size) {
    // The bytes as one directory extent of their own.
    size_t names = 0;
    iso_walk_extent(data, size, Count, &names);

    static int fd = memfd_create("iso-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    static const uint8_t system_area[ISO_VOLUME_DESCRIPTOR_OFFSET] = {};
    if (pwrite(fd, system_area, sizeof system_area, 0) != ssize_t(sizeof system_area)) return 0;
    if (size && pwrite(fd, data, size, sizeof system_area) != ssize_t(size)) return 0;
    IsoImage image;
    image.fd = fd;
    image.size_bytes = sizeof system_area + size;

    IsoEntry root, game;
    if (!iso_read_root(image, &root)) return 0;
    InstallReader reader;
    reader.image = &image;
    if (install_find(&reader, root, "", DISC_GAME_FOLDER, &game) != 1 || !game.is_directory)
        return 0;
    for (const InstallCheckRow& row : aInstallCheckTable) {
        IsoEntry file;
        install_find(&reader, game, DISC_GAME_FOLDER, row.path, &file);
    }
    InstallNode tree;
    std::string problem;
    install_read_tree(&reader, root, game, &tree, &problem);
    return 0;
}
