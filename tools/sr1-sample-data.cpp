// sr1-sample-data DIR: writes the original sample data set into DIR/SR1.
// sr1-sample-data --dos DIR: writes the DOS edition's variant of it (FM music and timbres, the
// mission file LZW-packed) into DIR/SR1.
// sr1-sample-data --disc DIR: writes it as disc 1 is laid out (DIR/SR1 with the 124 files the
// launcher checks, at their sizes). --iso FILE: builds that disc's ISO 9660 image with xorriso.
// sr1-sample-data --nebulon DIR: writes a sample Nebulon demo folder into DIR.
// sr1-sample-data --hd DIR: writes the sample HD asset pack (DIR/cutscenes, DIR/music,
// DIR/models with its sky/).
#include "tools/writers/disc_image.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_dos.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/sample_nebulon.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: sr1-sample-data DIR\n"
                         "       sr1-sample-data --dos DIR\n"
                         "       sr1-sample-data [--disc DIR] [--iso FILE]\n"
                         "       sr1-sample-data --nebulon DIR\n"
                         "       sr1-sample-data --hd DIR\n"
                         "  DIR         the sample data set in DIR/SR1\n"
                         "  --dos DIR   the DOS edition's sample data set in DIR/SR1\n"
                         "  --disc DIR  disc 1 laid out for the launcher in DIR/SR1\n"
                         "  --iso FILE  disc 1's ISO 9660 image, for \"Play Skyreach Prism\" "
                         "--setup-from FILE\n"
                         "  --nebulon DIR  a Nebulon demo folder in DIR, for sr1-prism --nbl-demo DIR\n"
                         "  --hd DIR    the HD asset pack: movies, voiced lines, songs, ship models "
                         "and the sky in DIR/cutscenes, DIR/music and DIR/models\n");
    return 2;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "sr1-sample-data: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string folder, dos, disc, iso, nebulon, hd;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--nebulon" || a == "--hd") && i + 1 < argc && argv[i + 1][0]) {
            (a == "--hd" ? hd : nebulon) = argv[++i];
        } else if ((a == "--disc" || a == "--iso" || a == "--dos") && i + 1 < argc && argv[i + 1][0]) {
            (a == "--disc" ? disc : a == "--iso" ? iso : dos) = argv[++i];
        } else if (a.empty() || a[0] == '-' || !folder.empty()) {
            return Usage(); // an unknown option is never taken for a folder name
        } else {
            folder = a;
        }
    }
    const int modes = int(!folder.empty()) + int(!dos.empty()) +
                      int(!(disc.empty() && iso.empty())) + int(!nebulon.empty()) +
                      int(!hd.empty());
    if (modes != 1) return Usage();

    std::string error;
    if (!hd.empty()) {
        if (!sample_hd_write(hd, &error)) return Fail(error);
        std::printf("HD asset pack written to %s\n", hd.c_str());
        return 0;
    }
    if (!nebulon.empty()) {
        if (!sample_nebulon_write(nebulon, &error)) return Fail(error);
        std::printf("Nebulon demo folder written to %s\n", nebulon.c_str());
        return 0;
    }
    if (!dos.empty()) {
        if (!sample_data_write_dos(dos, &error)) return Fail(error);
        std::printf("DOS edition sample data written to %s/%s\n", dos.c_str(), SAMPLE_GAME_FOLDER);
        return 0;
    }
    if (!folder.empty()) {
        if (!sample_data_write(folder, &error)) return Fail(error);
        std::printf("sample data written to %s/%s\n", folder.c_str(), SAMPLE_GAME_FOLDER);
        return 0;
    }
    SampleData set;
    if (!sample_compose(set, &error)) return Fail(error);
    namespace fs = std::filesystem;
    std::string layout = disc;
    if (layout.empty()) {
        // Only the image asked for: lay the disc out in a folder of our own beside it.
        std::string pattern = (fs::absolute(iso).parent_path() / ".sr1-disc.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return Fail("can't make a folder beside " + iso + ": " + std::strerror(errno));
        layout = pattern;
    }
    bool ok = disc_write_sample_folder(set, layout, &error);
    if (ok && !disc.empty())
        std::printf("disc 1 laid out in %s/%s\n", disc.c_str(), SAMPLE_GAME_FOLDER);
    if (ok && !iso.empty()) {
        DiscIsoOptions options;
        options.tool = DISC_ISO_XORRISO;
        ok = disc_build_iso(layout, iso, options, &error);
        if (ok) std::printf("disc 1 image written to %s\n", iso.c_str());
    }
    if (disc.empty()) {
        std::error_code ec;
        fs::remove_all(layout, ec);
    }
    return ok ? 0 : Fail(error);
}
