// The HD ship models on the CPU: the model file ("type%02d.srm", magic "SRM1", versions 1 to 3),
// the engine nozzle file (nozzles.txt), the models folder and the developer's model gallery.
// The files come from outside the program: every count is checked in 64 bits against the bytes
// the file holds before anything is allocated, every part's vertex range must lie within the
// file's own vertices and be whole triangles, and a named texture must lie inside the models
// folder. A refused file gets a line naming it and why, and leaves its type without a model.
#pragma once

#include "render/space_scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kShipModelTypes = 64;
constexpr int kModelNozzleMax = 8;
constexpr uint32_t kModelHeaderBytes = 40;
constexpr uint32_t kModelVertexFileBytes = 32;
constexpr uint32_t kModelNameMax = 259;
constexpr size_t kModelFileLimit = 256u * 1024u * 1024u;
constexpr size_t kNozzleFileLimit = 1u << 20;
constexpr size_t kNozzleLineMax = 2047;

// The same layout in the file and in the vertex buffer.
struct ModelVertex {
    float position[3];
    float normal[3];
    float texcoord[2];
};
static_assert(sizeof(ModelVertex) == 32, "a model vertex is 32 bytes");

struct ModelPart {
    int32_t texture = -1; // model texture number, or -1: drawn in its colour
    float colour[3] = {0, 0, 0};
    uint32_t first_vertex = 0; // in the shared vertex array
    uint32_t vertex_count = 0; // a multiple of 3
    int32_t second_texture = -1;
    float second_parameters[3] = {0, 0, 0};
};

struct ShipModel {
    uint8_t loaded = 0;
    std::vector<ModelPart> parts;
    uint32_t part_count = 0;
    float span = 0; // the widest extent in the x-z plane, model units
    uint32_t nozzle_count = 0;
    float nozzles[kModelNozzleMax][3] = {};
};

// Where a model file's textures go: each answer is the model texture number, or -1 when the
// texture could not be made (which fails the file; the sink says why).
class ModelTextureSink {
  public:
    virtual ~ModelTextureSink() = default;
    // Width x height pixels of 4 bytes (r, g, b, a), rows one after the other.
    virtual int inline_texture(uint32_t width, uint32_t height, const uint8_t* rgba) = 0;
    // `path` is the models folder, "/" and `name`, the name as the file gives it.
    virtual int named_texture(const std::string& path, const std::string& name) = 0;
};

// A named texture's name is a path inside the models folder: not empty, no NUL, no "..", no
// separator or drive at its start. False with a line naming `file`.
bool model_texture_name_allowed(const std::string& name, const char* file);

// Reads the bytes of one model file into `model`, appending its vertices to `vertices` (part
// ranges count from the array's start). True on success; else a line naming `file`, `model`
// cleared and `vertices` as it was.
bool model_file_parse(const uint8_t* data, size_t size, const char* file, const char* folder,
                      ModelTextureSink& sink, ShipModel* model, std::vector<ModelVertex>* vertices);

// The widest of the 36 extents x cos a + z sin a, a = k pi / 36 (0 without vertices).
float model_span(const ModelVertex* vertices, size_t count);

// nozzles.txt: "type <n>:" then up to 8 position triples, each optionally followed by ",";
// every such line first sets the type's count to 0, so its last line wins. Other lines, types
// outside 0..63 and triples that do not scan or are not finite end their line's reading.
void nozzles_parse(const char* text, size_t size, ShipModel* models);

// The models folder: `env` (SR1_PRISM_MODELS) when set; else `base` (ending in a separator)
// "../models" when `base_has_nozzles`; else the developer folder while no HD pack is installed;
// else "".
std::string model_set_choose_folder(const char* env, const std::string& base, bool base_has_nozzles,
                                    const std::string& developer, bool installed);

// The model gallery (SR1_PRISM_MODEL_GALLERY, a developer view): "<degrees>" or "spin" (ticks x
// 0.0004 radians), optionally ":" and a list of types (above 63 ignored). Fills `ships` with
// the types `has_model` answers for, set out before the camera in a grid and turned by the
// angle; returns their number.
int model_gallery_ships(const char* value, uint32_t ticks, const SpaceScene& camera,
                        bool (*has_model)(int type), float model_scale,
                        SceneShip ships[SCENE_MAX_SHIPS]);
