/*
 * Loads the ship models from the models folder onto the GPU and answers the renderer's questions
 * about them. model_set_load empties the set, picks the folder, and parses one file per ship type;
 * the textures are uploaded during parsing through GpuModelTextures, while the vertices gather in
 * one array that goes to a single buffer at the end. Everything lives in s_set, where a texture's
 * number is its place in the list, so numbers and pointers handed out last only until
 * model_set_release. The lookup given to space3d is set last, once models, buffer and nozzles are
 * ready, and is the first thing withdrawn on release.
 */
#include "render/model_set.h"

#include "platform/paths.h"
#include "platform/startup.h"
#include "render/d3d_pipelines.h"
#include "render/d3d_renderer.h"
#include "render/gpu_upload.h"
#include "render/hd_assets.h"
#include "render/image_decode.h"
#include "render/render_services.h"
#include "render/sky.h"
#include "render/space3d.h"
#include "render/texture_mips.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#ifndef PRISM_DEVELOPER_MODELS
#define PRISM_DEVELOPER_MODELS ""
#endif

namespace {

// Parts refer to `textures` by position and to vertices by their place in `vertex_buffer`, so the
// list may only grow while models are in use.
struct ModelSet {
    std::string folder;
    ShipModel models[kShipModelTypes];
    GpuBuffer* vertex_buffer = nullptr;
    uint64_t vertex_bytes = 0;
    std::vector<GpuTexture*> textures;
    std::unordered_map<std::string, int> named; // full path -> model texture number
};
ModelSet s_set;

// Hands the texture to the set, which destroys it in model_set_release; the number returned is its
// index, 0 for the first.
int register_texture(GpuTexture* texture) {
    s_set.textures.push_back(texture);
    return int(s_set.textures.size() - 1);
}

// Tested before any GPU work, so a full set costs no upload. The limit is over all the models
// together, not for each file.
bool textures_full(const char* what) {
    if (s_set.textures.size() < size_t(D3D_MODEL_TEXTURE_COUNT)) return false;
    std::fprintf(stderr, "Direct3D 12: %s: already %d model textures, no more are made\n", what,
                 D3D_MODEL_TEXTURE_COUNT);
    return true;
}

// The GPU's side of a model file's textures.
class GpuModelTextures : public ModelTextureSink {
  public:
    // The offset belongs to the caller and is carried from file to file, so small textures of
    // several models can wait in the staging buffer together.
    explicit GpuModelTextures(uint64_t* staging_offset) : offset_(staging_offset) {}
    int inline_texture(uint32_t width, uint32_t height, const uint8_t* rgba) override {
        return model_texture_upload(width, height, rgba, offset_);
    }
    // Models naming the same path share one texture and one number. Failures are not remembered,
    // so a file that cannot be read is tried again by the next model naming it.
    int named_texture(const std::string& path, const std::string& name) override {
        const auto known = s_set.named.find(path);
        if (known != s_set.named.end()) return known->second;
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        if (!wic_decode_bgra(path.c_str(), &pixels, &w, &h)) {
            std::fprintf(stderr, "Direct3D 12: could not read %s\n", path.c_str());
            return -1;
        }
        // Shrunk before the upload, so the mip chain is built from the reduced size and w and h
        // are the sizes logged below.
        image_halve_to_limit(&pixels, &w, &h, g_d3d.model_image_limit);
        const int number = model_texture_upload_mipmapped(pixels.data(), w, h, offset_);
        if (number < 0) return -1;
        s_set.named.emplace(path, number);
        std::fprintf(stderr, "Direct3D 12: %s, %ux%u\n", name.c_str(), w, h);
        return number;
    }

  private:
    uint64_t* offset_;
};

// Leaves textures, names and folder alone: model_set_load uses it when the vertices fail to
// upload, and model_set_release clears the rest itself. Nozzles go with the models.
void release_models() {
    for (ShipModel& model : s_set.models)
        model = ShipModel{};
    gpu_destroy_buffer(s_set.vertex_buffer);
    s_set.vertex_buffer = nullptr;
    s_set.vertex_bytes = 0;
}

std::string find_folder() {
    char base[4096];
    const std::string base_folder =
        ProgramBaseFolder(base, sizeof base) ? std::string(base) : std::string();
    bool base_has_nozzles = false;
    if (!base_folder.empty()) {
        // Opening nozzles.txt is the test for a models folder beside the program's base folder;
        // its contents are not read here.
        if (FILE* f = OpenFileForReading((base_folder + "../models/nozzles.txt").c_str(), 0)) {
            base_has_nozzles = true;
            std::fclose(f);
        }
    }
    const std::string developer = PRISM_DEVELOPER_MODELS;
    // Without a developer folder the choice cannot depend on an installed HD pack, so
    // hd_assets_installed is not asked.
    return model_set_choose_folder(std::getenv("SR1_PRISM_MODELS"), base_folder, base_has_nozzles,
                                   developer,
                                   developer.empty() ? true : hd_assets_installed() != 0);
}

} // namespace

// A type in range gives a pointer even when its file was not loaded; check `loaded` or ask
// d3d_has_model before drawing.
const ShipModel* model_set_model(int type) {
    return type >= 0 && type < kShipModelTypes ? &s_set.models[type] : nullptr;
}
GpuBuffer* model_set_vertex_buffer() {
    return s_set.vertex_buffer;
}
GpuTexture* model_set_texture(int number) {
    return number >= 0 && size_t(number) < s_set.textures.size() ? s_set.textures[size_t(number)]
                                                                 : nullptr;
}
uint32_t model_set_texture_count() {
    return uint32_t(s_set.textures.size());
}
const std::string& model_set_folder() {
    return s_set.folder;
}

// Takes rows of width x 4 bytes with no padding. The copy is only queued: the pixels must stay in
// the staging buffer until the next d3d_execute_and_wait, and *staging_offset is moved past them
// so that the next texture does not overwrite them.
int model_texture_upload(uint32_t width, uint32_t height, const uint8_t* rgba,
                         uint64_t* staging_offset) {
    if (textures_full("inline model texture")) return -1;
    GpuStaging* staging = d3d_pipelines.staging;
    if (width == 0 || height == 0 || !staging) {
        std::fprintf(stderr, "Direct3D 12: an inline model texture of %ux%u is not made\n", width,
                     height);
        return -1;
    }
    const uint32_t pitch = gpu_row_pitch(width, 4);
    // A texture larger than the whole buffer would not fit even after the restart below, so it is
    // refused before any waiting.
    if (uint64_t(pitch) * height > kGpuStagingBytes) {
        std::fprintf(stderr,
                     "Direct3D 12: an inline model texture of %ux%u spans more than the %llu "
                     "bytes of the staging buffer\n",
                     width, height, static_cast<unsigned long long>(kGpuStagingBytes));
        return -1;
    }
    int64_t at = gpu_staging_place(*staging_offset, pitch, height);
    if (at < 0) {
        // Full: run the copies waiting in it and start again at its beginning.
        if (!d3d_execute_and_wait()) return -1;
        *staging_offset = 0;
        at = gpu_staging_place(0, pitch, height);
    }
    GpuTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = GpuFormat::rgba8;
    desc.name = "create model texture";
    GpuTexture* texture = nullptr;
    if (!d3d_check(gpu_create_texture(desc, &texture), desc.name)) return -1;
    GpuFootprint footprint;
    footprint.offset = uint64_t(at);
    footprint.format = GpuFormat::rgba8;
    footprint.width = width;
    footprint.height = height;
    footprint.row_pitch = pitch;
    uint8_t* memory = gpu_staging_memory(staging);
    // Row by row, because the staging rows are `pitch` bytes apart, which can be more than the
    // width x 4 bytes of a source row.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(memory + footprint.offset + uint64_t(y) * pitch, rgba + size_t(y) * width * 4,
                    size_t(width) * 4);
    if (!d3d_check(gpu_copy_to_texture(staging, footprint, texture, 0, 0, 0),
                   "create model texture")) {
        gpu_destroy_texture(texture);
        return -1;
    }
    *staging_offset = footprint.offset + gpu_footprint_bytes(footprint);
    return register_texture(texture);
}

// For decoded images, which come as BGRA. The whole mip chain goes through a staging buffer of its
// own, sized for it, so the image need not fit in the shared one.
int model_texture_upload_mipmapped(const uint8_t* bgra, uint32_t width, uint32_t height,
                                   uint64_t* staging_offset) {
    if (textures_full("model texture")) return -1;
    // Runs the inline copies still waiting in the shared staging buffer; with those done, its
    // offset can go back to 0.
    if (!d3d_execute_and_wait()) return -1;
    *staging_offset = 0;
    const uint32_t levels = mip_level_count(width, height);
    GpuFootprint footprints[16];
    uint64_t total = 0;
    if (!bgra || !gpu_mip_footprints(GpuFormat::bgra8, width, height, levels, footprints, &total))
        return -1;
    GpuStaging* upload = nullptr;
    if (!d3d_check(gpu_create_staging(total, "large texture upload", &upload),
                   "large texture upload"))
        return -1;
    GpuTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = GpuFormat::bgra8;
    desc.mip_levels = levels;
    desc.name = "create large model texture";
    GpuTexture* texture = nullptr;
    if (!d3d_check(gpu_create_texture(desc, &texture), desc.name)) {
        gpu_destroy_staging(upload);
        return -1;
    }
    uint8_t* memory = gpu_staging_memory(upload);
    std::vector<uint8_t> level(bgra, bgra + size_t(width) * height * 4), next;
    bool copied = true;
    // `level` holds mip i when it is copied and is then halved into `next` for the following one,
    // so each mip is made from the one before: 1024 x 512, then 512 x 256, and so on.
    for (uint32_t i = 0; i < levels && copied; ++i) {
        const GpuFootprint& f = footprints[i];
        for (uint32_t y = 0; y < f.height; ++y)
            std::memcpy(memory + f.offset + uint64_t(y) * f.row_pitch,
                        level.data() + size_t(y) * f.width * 4, size_t(f.width) * 4);
        copied = d3d_check(gpu_copy_to_texture(upload, f, texture, i, 0, 0),
                           "create large model texture");
        if (i + 1 < levels) {
            image_half_level(level.data(), f.width, f.height, 4, &next);
            level.swap(next);
        }
    }
    // The copies read `upload` when they run, not when they are queued, so they are run and waited
    // for here, ahead of its destruction.
    const bool ran = copied && d3d_execute_and_wait();
    gpu_destroy_staging(upload);
    if (!ran) {
        gpu_destroy_texture(texture);
        return -1;
    }
    return register_texture(texture);
}

// Reads the open file to its end and parses it into the model of `type`; the file stays the
// caller's to close. On success the model's part ranges point into `vertices`, so it can be drawn
// only after the caller has uploaded that array.
int model_file_read(FILE* file, const char* path, const char* folder, int type,
                    std::vector<ModelVertex>* vertices, uint64_t* staging_offset) {
    if (!file || type < 0 || type >= kShipModelTypes || !vertices) return 0;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Counted while reading, so the limit holds whatever size the file was said to have.
        if (bytes.size() + got > kModelFileLimit) {
            std::fprintf(stderr, "Direct3D 12: %s: larger than %zu bytes\n", path, kModelFileLimit);
            return 0;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on an error; without this test a file cut short by an
    // error would go to the parser.
    if (std::ferror(file)) {
        std::fprintf(stderr, "Direct3D 12: %s: read error\n", path);
        return 0;
    }
    GpuModelTextures sink(staging_offset);
    ShipModel& model = s_set.models[type];
    const uint32_t nozzles = model.nozzle_count;
    float kept[kModelNozzleMax][3];
    // model_file_parse clears the whole model, but the nozzles come from nozzles.txt, so they are
    // set aside and put back even when the file is refused.
    std::memcpy(kept, model.nozzles, sizeof kept);
    const bool ok =
        model_file_parse(bytes.data(), bytes.size(), path, folder, sink, &model, vertices);
    model.nozzle_count = nozzles;
    std::memcpy(model.nozzles, kept, sizeof kept);
    return ok ? 1 : 0;
}

// A missing nozzles.txt is no error: the models simply keep the nozzles they have.
void nozzles_load(const char* folder) {
    const std::string path = std::string(folder ? folder : ".") + "/nozzles.txt";
    FILE* file = OpenFileForReading(path.c_str(), kNozzleFileLimit);
    if (!file) return;
    std::string text;
    char chunk[8192];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    nozzles_parse(text.data(), text.size(), s_set.models);
}

void model_set_release() {
    // Withdrawn before anything is freed, so space3d has no lookup into a set that is being taken
    // apart.
    space3d_set_model_lookup(nullptr);
    release_models();
    for (GpuTexture* texture : s_set.textures)
        gpu_destroy_texture(texture);
    s_set.textures.clear();
    s_set.named.clear();
    s_set.folder.clear();
}

// Can be called again at any time to reload, as it releases the old set first. Each early return
// therefore leaves an empty set with no lookup, and the game's sprites are drawn.
void model_set_load() {
    model_set_release();
    const std::string folder = find_folder();
    if (folder.empty()) {
        std::fputs("Direct3D 12: no models folder; the game's sprites are drawn\n", stderr);
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        const bool exists = std::filesystem::exists(folder, error);
        std::fprintf(stderr, "Direct3D 12: the models folder %s %s; the game's sprites are drawn\n",
                     folder.c_str(), exists ? "is not a folder" : "does not exist");
        return;
    }
    // Leaves room in path[1024]: the longest accepted folder plus "/type00.srm" and its terminator
    // takes 1012 bytes.
    if (folder.size() > 1000) {
        std::fprintf(stderr, "Direct3D 12: the models folder %s is too long a path\n",
                     folder.c_str());
        return;
    }
    s_set.folder = folder;
    const uint32_t start = gpu_ticks_ms();
    std::vector<ModelVertex> vertices;
    uint64_t staging_offset = 0;
    int loaded = 0;
    for (int type = 0; type < kShipModelTypes; ++type) {
        char path[1024];
        std::snprintf(path, sizeof path, "%s/type%02d.srm", folder.c_str(), type);
        FILE* file = OpenFileForReading(path, kModelFileLimit);
        if (!file) continue;
        if (model_file_read(file, path, folder.c_str(), type, &vertices, &staging_offset)) {
            ++loaded;
        } else {
            // A refused file costs only its own type; the loop goes on with the others.
            s_set.models[type].loaded = 0;
            std::fprintf(stderr, "Direct3D 12: could not load %s\n", path);
        }
        std::fclose(file);
        // Between files the window gets to handle its events, so it does not seem to hang during a
        // long load.
        gpu_pump_window_events();
    }
    // Runs the inline texture copies still waiting in the staging buffer. With no models at all
    // there are no bytes, no vertex buffer is made, and d3d_has_model answers 0 for every type.
    bool uploaded = d3d_execute_and_wait() != 0;
    const uint64_t bytes = uint64_t(vertices.size()) * sizeof(ModelVertex);
    if (uploaded && bytes) {
        uploaded = d3d_check(gpu_create_buffer(bytes, "model vertices", &s_set.vertex_buffer),
                             "model vertices") &&
                   d3d_check(gpu_write_buffer(s_set.vertex_buffer, 0, vertices.data(), bytes),
                             "model vertex upload") &&
                   d3d_execute_and_wait();
    }
    vertices = {};
    if (!uploaded) {
        std::fputs("Direct3D 12: the model vertices could not be uploaded; the game's sprites "
                   "are drawn\n",
                   stderr);
        release_models();
        return;
    }
    s_set.vertex_bytes = bytes;
    std::fprintf(stderr,
                 "Direct3D 12: %d ship models from %s, %u textures, %.0f MB of vertices "
                 "in %u ms\n",
                 loaded, folder.c_str(), model_set_texture_count(), double(bytes) / 1048576.0,
                 gpu_ticks_ms() - start);
    nozzles_load(folder.c_str());
    sky_load(folder.c_str());
    // Static because space3d is given its address and uses it after this function has returned.
    static const Space3dModelLookup kLookup = {d3d_has_model, d3d_model_info};
    space3d_set_model_lookup(&kLookup);
    if (std::getenv("SR1_PRISM_3D_TRACE"))
        for (int type = 0; type < kShipModelTypes; ++type)
            if (s_set.models[type].loaded)
                std::fprintf(stderr, "model type %d: span %.3f of its unit sphere, %d nozzles\n",
                             type, double(s_set.models[type].span),
                             int(s_set.models[type].nozzle_count));
}

int d3d_has_model(int type) {
    const ShipModel* model = model_set_model(type);
    // `loaded` alone is not enough: it is set while parsing, before the shared vertex buffer
    // exists.
    return model && model->loaded && s_set.vertex_buffer ? 1 : 0;
}

// Each output may be null, and none is touched when the type has no model. `nozzles` needs room
// for kModelNozzleMax rows, though only those in use are written: 2 nozzles copy 24 bytes. A
// result of 0 can also mean a model without nozzles, which d3d_has_model tells apart.
int d3d_model_info(int type, float* span, float* model_scale, float nozzles[][3]) {
    if (!d3d_has_model(type)) return 0;
    const ShipModel& model = s_set.models[type];
    if (span) *span = model.span;
    if (model_scale) *model_scale = g_d3d.model_scale;
    if (nozzles) std::memcpy(nozzles, model.nozzles, sizeof(float) * 3 * model.nozzle_count);
    return int(model.nozzle_count);
}
