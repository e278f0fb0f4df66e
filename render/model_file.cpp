/*
 * Turns the bytes of a model file and of the nozzle list into ShipModel records, and sets such
 * models out for the gallery view. model_file_parse checks the header, hands each texture to the
 * caller's sink and keeps the number it gets back, then reads the parts, whose texture indexes it
 * maps to those numbers, and last the vertices, which it appends to an array the models share. No
 * file is opened and no GPU call made here: the caller brings the bytes and the sink deals with
 * the pixels. Nozzles come from nozzles_parse alone, and model_file_parse clears them, so a caller
 * that parses a model again must keep them itself.
 */
#include "render/model_file.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// vsnprintf cuts the reason to 319 characters and a terminator, so a long texture name shortens
// the line instead of overrunning the buffer.
void refuse(const char* file, const char* format, ...) {
    char why[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    std::fprintf(stderr, "Direct3D 12: %s: %s\n", file, why);
}

// Little-endian fields from a bounded cursor; every read is checked by the caller first.
struct Cursor {
    const uint8_t* data;
    // `at` must not pass `size`: left() is unsigned and would wrap round to a huge count, and the
    // checks that rely on it would then pass.
    size_t size, at;
    uint64_t left() const { return size - at; }
    // Put together byte by byte, so the position needs no alignment: the bytes 28 00 00 00 (hex)
    // give 40.
    uint32_t u32() {
        const uint8_t* p = data + at;
        at += 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
};

// Turns an index into the file's own texture list into the number the sink gave that texture. A
// negative index or one past the list gives -1, which ModelPart reads as "drawn in its colour", so
// a bad index does not refuse the file.
int32_t map_texture(int32_t index, const std::vector<int>& textures) {
    return index >= 0 && uint64_t(index) < textures.size() ? textures[size_t(index)] : -1;
}

} // namespace

// The first rule broken supplies the reason. ".." is refused wherever it stands, so a plain
// "a..b.png" fails too, and a NUL is refused because the path would end there once passed on as a
// C string.
bool model_texture_name_allowed(const std::string& name, const char* file) {
    const char* why = nullptr;
    if (name.empty())
        why = "is empty";
    else if (name.find('\0') != std::string::npos)
        why = "holds a NUL byte";
    else if (name[0] == '/' || name[0] == '\\')
        why = "begins with a separator";
    else if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) &&
             name[1] == ':')
        why = "begins with a drive";
    else if (name.find("..") != std::string::npos)
        why = "holds \"..\", which could climb out of the models folder";
    if (!why) return true;
    // The name comes from the file: its control bytes are not sent on to the log.
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    refuse(file, "the texture name \"%s\" %s; only files inside the models folder are read",
           shown.c_str(), why);
    return false;
}

float model_span(const ModelVertex* vertices, size_t count) {
    if (!vertices || count == 0) return 0;
    float span = 0;
    // Steps of 5 degrees from 0 to 175 are enough, as the other half turn only swaps lo and hi.
    // Vertices at x = -1 and x = 1 with z = 0 give 2 at k = 0, and smaller extents at every other
    // angle.
    for (int k = 0; k < 36; ++k) {
        const double a = k * kPi / 36;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        float lo = INFINITY, hi = -INFINITY;
        for (size_t i = 0; i < count; ++i) {
            const float p = vertices[i].position[0] * c + vertices[i].position[2] * s;
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        if (hi - lo > span) span = hi - lo;
    }
    return span;
}

bool model_file_parse(const uint8_t* data, size_t size, const char* file, const char* folder,
                      ModelTextureSink& sink, ShipModel* model,
                      std::vector<ModelVertex>* vertices) {
    *model = ShipModel{};
    file = file ? file : "model file";
    folder = folder ? folder : ".";
    if (!data || size < kModelHeaderBytes) {
        refuse(file, "%zu bytes, shorter than the %u-byte header", size, kModelHeaderBytes);
        return false;
    }
    if (std::memcmp(data, "SRM1", 4) != 0) {
        refuse(file, "not a model file (no \"SRM1\" at its start)");
        return false;
    }
    Cursor in{data, size, 4};
    const uint32_t version = in.u32();
    const uint32_t texture_count = in.u32(), part_count = in.u32(), vertex_count = in.u32();
    // The five fields read so far end at byte 20; the rest of the header is skipped, and the
    // textures start right after it.
    in.at = kModelHeaderBytes;
    if (version < 1 || version > 3) {
        refuse(file, "version %u, not 1, 2 or 3", version);
        return false;
    }
    // A part is a texture index, three colour floats and two vertex numbers, 24 bytes; version 3
    // adds a second texture index and three floats, 16 more.
    const uint64_t part_bytes = version == 3 ? 40 : 24;
    // Every texture record is at least its 8 bytes of sizes.
    const uint64_t least = uint64_t(texture_count) * 8 + uint64_t(part_count) * part_bytes +
                           uint64_t(vertex_count) * kModelVertexFileBytes;
    // Checked before the reserve below, so a false count cannot ask for more memory than the
    // file's size justifies. In version 1, 2 textures, 1 part and 3 vertices need at least 16 + 24
    // + 96 = 136 bytes after the header.
    if (least > in.left()) {
        refuse(file, "%u textures, %u parts and %u vertices need more than its %zu bytes",
               texture_count, part_count, vertex_count, size);
        return false;
    }

    std::vector<int> textures;
    textures.reserve(texture_count);
    for (uint32_t t = 0; t < texture_count; ++t) {
        if (in.left() < 8) {
            refuse(file, "ends in texture %u", t);
            return false;
        }
        const uint32_t width = in.u32(), height = in.u32();
        int number = -1;
        // Both sizes 0 mark a named texture: a length and the name follow instead of pixels. With
        // only one of them 0 the texture still counts as inline, with no bytes, and it is up to
        // the sink to refuse it.
        if (width == 0 && height == 0) {
            if (in.left() < 4) {
                refuse(file, "ends in texture %u", t);
                return false;
            }
            const uint32_t length = in.u32();
            if (length < 1 || length > kModelNameMax) {
                refuse(file, "texture %u has a name of %u bytes, not 1 to %u", t, length,
                       kModelNameMax);
                return false;
            }
            if (in.left() < length) {
                refuse(file, "ends in texture %u's name", t);
                return false;
            }
            const std::string name(reinterpret_cast<const char*>(data + in.at), length);
            in.at += length;
            if (!model_texture_name_allowed(name, file)) return false;
            number = sink.named_texture(std::string(folder) + "/" + name, name);
        } else {
            const uint64_t bytes = uint64_t(width) * height * 4;
            if (bytes > in.left()) {
                refuse(file, "texture %u of %ux%u needs more than the %llu bytes left", t, width,
                       height, static_cast<unsigned long long>(in.left()));
                return false;
            }
            number = sink.inline_texture(width, height, data + in.at);
            in.at += size_t(bytes);
        }
        // One failed texture fails the file, yet the textures made before it stay with the sink;
        // nothing here takes them back.
        if (number < 0) {
            refuse(file, "texture %u could not be made", t);
            return false;
        }
        textures.push_back(number);
    }

    const uint64_t rest =
        uint64_t(part_count) * part_bytes + uint64_t(vertex_count) * kModelVertexFileBytes;
    // The first check allowed only 8 bytes for each texture, and names and pixels have used more
    // since. This one covers every part and vertex read below, which is why those loops do not
    // test again.
    if (rest > in.left()) {
        refuse(file, "%u parts and %u vertices need more than the %llu bytes after its textures",
               part_count, vertex_count, static_cast<unsigned long long>(in.left()));
        return false;
    }
    const size_t base = vertices->size();
    // first_vertex is 32 bits wide and counts from the start of the shared array, so the last
    // vertex of this file must still be within its reach.
    if (uint64_t(base) + vertex_count > UINT32_MAX) {
        refuse(file, "its %u vertices do not fit after the %zu of the models before", vertex_count,
               base);
        return false;
    }
    std::vector<ModelPart> parts(part_count);
    for (uint32_t i = 0; i < part_count; ++i) {
        ModelPart& part = parts[i];
        part.texture = map_texture(in.i32(), textures);
        for (float& c : part.colour)
            c = in.f32();
        const uint32_t first = in.u32(), count = in.u32();
        // Added in 64 bits: first = 4294967295 with count = 3 would wrap to 2 in 32 bits and pass.
        if (uint64_t(first) + count > vertex_count) {
            refuse(file, "part %u takes vertices %u to %llu of its %u", i, first,
                   static_cast<unsigned long long>(uint64_t(first) + count), vertex_count);
            return false;
        }
        if (count % 3 != 0) {
            refuse(file, "part %u has %u vertices, not whole triangles", i, count);
            return false;
        }
        // From the file's numbering to the shared array's: with 300 vertices already there, the
        // file's vertex 6 becomes 306.
        part.first_vertex = uint32_t(base + first);
        part.vertex_count = count;
        if (version == 3) {
            // The three floats are read whatever the index, to keep the cursor in step with the
            // 40-byte record, but kept only when there is a second texture to use them.
            const int32_t second = map_texture(in.i32(), textures);
            float parameters[3];
            for (float& p : parameters)
                p = in.f32();
            if (second >= 0) {
                part.second_texture = second;
                std::memcpy(part.second_parameters, parameters, sizeof parameters);
            }
        }
    }

    // Grown only after every check has passed, so a refused file leaves the array as it was. `out`
    // is taken after the resize, which may move the storage.
    vertices->resize(base + vertex_count);
    ModelVertex* out = vertices->data() + base;
    for (uint32_t v = 0; v < vertex_count; ++v) {
        for (int k = 0; k < 3; ++k)
            out[v].position[k] = in.f32();
        for (int k = 0; k < 3; ++k)
            out[v].normal[k] = in.f32();
        for (int k = 0; k < 2; ++k)
            out[v].texcoord[k] = in.f32();
    }
    model->span = model_span(out, vertex_count);
    model->parts = std::move(parts);
    model->part_count = part_count;
    model->loaded = 1;
    return true;
}

// `models` must hold kShipModelTypes entries, since the type read from a line indexes it directly.
// Only the nozzle fields are written, whether or not the type has a model.
void nozzles_parse(const char* text, size_t size, ShipModel* models) {
    if (!text || !models) return;
    size_t at = 0;
    char line[kNozzleLineMax + 1];
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        // A longer line is read as far as its first 2047 characters.
        const size_t length = std::min(end - at, kNozzleLineMax);
        std::memcpy(line, text + at, length);
        line[length] = 0;
        at = end + 1;
        if (line[0] == '#') continue;
        int type = -1, used = 0;
        // sscanf returns 1 even when the ":" is missing; only `used`, set by %n after the colon,
        // shows that the whole prefix matched.
        if (std::sscanf(line, "type %d:%n", &type, &used) != 1 || used == 0) continue;
        if (type < 0 || type >= kShipModelTypes) continue;
        ShipModel& model = models[type];
        model.nozzle_count = 0;
        const char* p = line + used;
        while (model.nozzle_count < kModelNozzleMax) {
            float x, y, z;
            int n = 0;
            if (std::sscanf(p, " %f %f %f%n", &x, &y, &z, &n) != 3 || n == 0) break;
            // Ends the line but keeps the triples before it: "type 5:1 2 3, 4 nan 6" leaves type 5
            // with one nozzle.
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) break;
            float* nozzle = model.nozzles[model.nozzle_count++];
            nozzle[0] = x, nozzle[1] = y, nozzle[2] = z;
            p += n;
            while (*p == ' ' || *p == '\t')
                ++p;
            if (*p == ',') ++p;
        }
    }
}

// Only picks a name, in order of precedence; whether the folder exists is for the caller to test,
// and an empty result means there is none.
std::string model_set_choose_folder(const char* env, const std::string& base, bool base_has_nozzles,
                                    const std::string& developer, bool installed) {
    if (env) return env;
    if (!base.empty() && base_has_nozzles) return base + "../models";
    if (!installed && !developer.empty()) return developer;
    return {};
}

int model_gallery_ships(const char* value, uint32_t ticks, const SpaceScene& camera,
                        bool (*has_model)(int type), float model_scale,
                        SceneShip ships[SCENE_MAX_SHIPS]) {
    if (!value || !has_model) return 0;
    // Written as a negation so that NaN also becomes 1; the radius below is divided by it.
    if (!(model_scale > 0)) model_scale = 1;
    double angle = 0;
    // 1000 ticks turn the ships 0.4 radians, a full turn taking about 15708. Otherwise atof stops
    // at the ":", so "45:3,7" gives 45 degrees.
    if (std::strncmp(value, "spin", 4) == 0)
        angle = double(ticks) * 0.0004;
    else
        angle = std::atof(value) * kPi / 180.0;
    bool listed[kShipModelTypes] = {};
    const char* list = std::strchr(value, ':');
    if (list) {
        // Any character that does not start a number is stepped over, so commas, spaces or other
        // marks may separate types. A ":" with no valid type after it lists nothing, and no ship
        // is shown.
        for (const char* p = list + 1; *p;) {
            char* end = nullptr;
            const long type = std::strtol(p, &end, 10);
            if (end == p) {
                ++p;
                continue;
            }
            if (type >= 0 && type < kShipModelTypes) listed[type] = true;
            p = end;
        }
    }
    // A list gets fewer, larger cells: 390 units apart with columns at -390, 0 and 390, against
    // 260 apart from -650 to 650 for the full set.
    const int columns = list ? 3 : 6;
    const float u = list ? 150.0f : 100.0f, first_row = list ? -0.75f : -1.1f;
    const float* R = camera.camera_right;
    const float* U = camera.camera_up;
    const float* F = camera.camera_forward;
    const float c = float(std::cos(angle)), s = float(std::sin(angle));
    int count = 0;
    for (int type = 0; type < kShipModelTypes && count < SCENE_MAX_SHIPS; ++type) {
        if ((list && !listed[type]) || !has_model(type)) continue;
        // The cell follows the ships placed so far, not the type number, so types without a model
        // leave no gaps.
        const int column = count % columns, row = count / columns;
        const float across = (float(column) - float(columns - 1) / 2.0f) * 2.6f * u;
        const float down = (float(row) + first_row) * 2.6f * u;
        SceneShip& ship = ships[count];
        ship = SceneShip{};
        for (int k = 0; k < 3; ++k) {
            // Built from the camera's axes alone, 1300 units ahead, so the grid stays put in the
            // view however the camera turns.
            ship.position[k] = 1300.0f * F[k] + across * R[k] + down * U[k];
            ship.forward[k] = R[k] * c + F[k] * s;
            ship.up[k] = U[k];
        }
        // right = up x forward: a turntable about the camera's up.
        ship.right[0] = ship.up[1] * ship.forward[2] - ship.up[2] * ship.forward[1];
        ship.right[1] = ship.up[2] * ship.forward[0] - ship.up[0] * ship.forward[2];
        ship.right[2] = ship.up[0] * ship.forward[1] - ship.up[1] * ship.forward[0];
        // Divided by the model scale so that a scale applied to the radius later cancels out: a
        // cell unit of 100 and a scale of 2 give 55.
        ship.radius = 1.1f * u / model_scale;
        ship.sprite_span = 0;
        ship.type = type;
        ship.capital = 0;
        ship.type_group = 2;
        ship.slot = -1;
        ++count;
    }
    return count;
}
