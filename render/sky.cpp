/*
 * Reads a text table of backdrops, decodes the matching PNG pictures and uploads them as mipmapped
 * textures, together with one logo picture. Loading first parses the whole table into a local
 * array, then looks for, decodes and uploads each listed number; a failure along the way skips
 * that number and the rest go on. The results live in sky_backdrops and in the logo fields of
 * g_d3d. The query functions hand out a texture only when its loaded flag is set. Each load starts
 * with a release, so it can be repeated.
 */
#include "render/sky.h"

#include "platform/paths.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu.h"
#include "render/gpu_upload.h"
#include "render/image_decode.h"
#include "render/texture_mips.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

SkyBackdrop sky_backdrops[SKY_BACKDROP_COUNT + 1];

namespace {

// Moves p past the number only on success, so calls chain along one line; strtoll skips the white
// space between fields.
bool read_int(const char*& p, long long* out) {
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an ERANGE left by an earlier call would reject a
    // good number.
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return false;
    if (errno == ERANGE) return false;
    *out = v;
    p = end;
    return true;
}

// Has no range test of its own: strtof gives infinity on overflow and also accepts "inf" and
// "nan", and parse_line refuses all of these with isfinite.
bool read_float(const char*& p, float* out) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end == p) return false;
    *out = v;
    p = end;
    return true;
}

// One line, NUL-ended: "n bright a b" and anything after.
bool parse_line(const char* line, int* n, SkyLine* entry) {
    if (line[0] == '#') return false;
    const char* p = line;
    long long number = 0, bright = 0;
    float a = 0, b = 0;
    if (!read_int(p, &number) || !read_int(p, &bright) || !read_float(p, &a) || !read_float(p, &b))
        return false;
    // Tested as long long, before the narrowing to int: 4294967297 would otherwise turn into 1 and
    // pass for a valid number.
    if (number < 1 || number > SKY_BACKDROP_COUNT) return false;
    // A factor that is no number would scale the picture into nothing, or everywhere.
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    *n = int(number);
    entry->listed = 1;
    entry->bright = bright != 0;
    entry->a = a;
    entry->b = b;
    return true;
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The whole of sky.txt; false when it does not open.
bool read_sky_file(const std::string& path, std::string* text) {
    FILE* f = OpenFileForReading(path.c_str(), SKY_FILE_LIMIT_BYTES);
    if (!f) return false;
    char buffer[4096];
    size_t got;
    // A read error ends the loop just as the end of the file does, and the text read so far is
    // kept.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text->append(buffer, got);
    std::fclose(f);
    return true;
}

} // namespace

// Clears the whole table first, entry 0 included, so numbers that are not listed read as empty.
// The text needs no closing NUL, since size bounds it, and a null text counts as empty.
int sky_parse(const char* text, size_t size, SkyLine out[SKY_BACKDROP_COUNT + 1]) {
    for (int n = 0; n <= SKY_BACKDROP_COUNT; ++n)
        out[n] = SkyLine();
    if (!text) size = 0;
    char line[SKY_LINE_LIMIT + 1];
    size_t i = 0;
    while (i < size) {
        size_t length = 0;
        // Characters past the limit are still consumed, or the tail of a long line would be parsed
        // as a line of its own.
        while (i < size && text[i] != '\n') {
            // A NUL inside a line ends what the line says, as it would for a C string.
            if (length < SKY_LINE_LIMIT) line[length++] = text[i] ? text[i] : '\0';
            ++i;
        }
        ++i; // the newline
        line[length] = '\0';
        int n = 0;
        SkyLine entry;
        if (parse_line(line, &n, &entry)) out[n] = entry;
    }
    // Counted from the table, not line by line, so a number listed twice counts once.
    int listed = 0;
    for (int n = 1; n <= SKY_BACKDROP_COUNT; ++n)
        listed += out[n].listed;
    return listed;
}

namespace {

std::string sky_path(const char* models_folder, const char* file) {
    return std::string(models_folder) + "/sky/" + file;
}

void load_logo(const char* models_folder) {
    D3dRenderer& r = g_d3d;
    const std::string path = sky_path(models_folder, "title-logo.png");
    if (!file_exists(path)) return;
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    if (!wic_decode_bgra(path.c_str(), &pixels, &w, &h)) return;
    if (texture_create_with_mips(pixels.data(), w, h, GpuFormat::bgra8, 4, D3D_SLOT_TITLE_LOGO,
                                 &r.logo, "create title logo texture")) {
        r.logo_loaded = 1;
        r.logo_aspect = float(w) / float(h);
        std::fprintf(stderr, "Direct3D 12: title logo in HD (%ux%u)\n", w, h);
        return;
    }
    // What decides is the whole mip chain's footprint in the staging buffer, not the width
    // alone: 2048 x 1024 fails as 4096 x 1024 does.
    const uint64_t chain = texture_mip_chain_bytes(GpuFormat::bgra8, w, h);
    // At 4 bytes a pixel, level 0 of 2048 x 1024 already takes 8,388,608 bytes, the whole 8 MiB,
    // which leaves no room for the smaller levels.
    if (chain > kGpuStagingBytes)
        std::fprintf(stderr,
                     "Direct3D 12: title logo %s (%ux%u) not loaded: its mip chain needs %llu "
                     "bytes of staging, at most %llu\n",
                     path.c_str(), w, h, static_cast<unsigned long long>(chain),
                     static_cast<unsigned long long>(kGpuStagingBytes));
    else
        std::fprintf(stderr,
                     "Direct3D 12: title logo %s (%ux%u) not loaded: its texture could not be "
                     "made\n",
                     path.c_str(), w, h);
}

} // namespace

// Sets only the texture; sky_backdrop_texture goes on returning null until sky_load sets the
// loaded flag too.
int backdrop_texture_create(int n, const uint8_t* bgra, uint32_t width, uint32_t height) {
    if (n < 1 || n > SKY_BACKDROP_COUNT) return 0;
    return texture_create_with_mips(bgra, width, height, GpuFormat::bgra8, 4, d3d_backdrop_slot(n),
                                    &sky_backdrops[n].texture, "create backdrop texture");
}

void sky_load(const char* models_folder) {
    // Comes before the null test, so a null folder just unloads the current set.
    sky_release();
    if (!models_folder) return;
    std::string text;
    if (!read_sky_file(sky_path(models_folder, "sky.txt"), &text)) return;
    SkyLine table[SKY_BACKDROP_COUNT + 1];
    sky_parse(text.data(), text.size(), table);
    // Each number is loaded once, after the whole file is read: a number listed twice takes its
    // last line, and makes no second texture.
    int count = 0;
    for (int n = 1; n <= SKY_BACKDROP_COUNT; ++n) {
        if (!table[n].listed) continue;
        char file[32];
        std::snprintf(file, sizeof file, "backdrop-%02d.png", n);
        const std::string path = sky_path(models_folder, file);
        if (!file_exists(path)) continue;
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        if (!wic_decode_bgra(path.c_str(), &pixels, &w, &h)) continue;
        // The flag and factors are filled in only once the texture exists, so a failed number
        // keeps the empty state sky_release gave it.
        if (!backdrop_texture_create(n, pixels.data(), w, h)) continue;
        SkyBackdrop& b = sky_backdrops[n];
        b.loaded = 1;
        b.bright = table[n].bright;
        b.a = table[n].a;
        b.b = table[n].b;
        ++count;
    }
    std::fprintf(stderr, "Direct3D 12: %d space backdrops in HD from %s/sky\n", count,
                 models_folder);
    load_logo(models_folder);
}

// The pointers must go back to null as well: texture_create_with_mips destroys whatever its holder
// still points to, so a stale one would be destroyed twice.
void sky_release() {
    for (SkyBackdrop& b : sky_backdrops) {
        gpu_destroy_texture(b.texture);
        b = SkyBackdrop();
    }
    gpu_destroy_texture(g_d3d.logo);
    g_d3d.logo = nullptr;
    g_d3d.logo_loaded = 0;
    g_d3d.logo_aspect = 0;
}

GpuTexture* sky_backdrop_texture(int n) {
    if (n < 1 || n > SKY_BACKDROP_COUNT || !sky_backdrops[n].loaded) return nullptr;
    return sky_backdrops[n].texture;
}

int sky_backdrop_loaded(int n) {
    return sky_backdrop_texture(n) != nullptr;
}
