#include "tools/writers/model_writer.h"

#include <bit>
#include <cstdio>

namespace {

void put_f32(Bytes& out, float v) {
    put_le32(out, std::bit_cast<uint32_t>(v));
}

} // namespace

Bytes srm_encode(const SrmModel& model) {
    Bytes out;
    put_bytes(out, "SRM1", 4);
    put_le32(out, model.version);
    put_le32(out, uint32_t(model.textures.size()));
    put_le32(out, uint32_t(model.parts.size()));
    put_le32(out, uint32_t(model.vertices.size()));
    out.resize(40, 0);
    for (const SrmTexture& t : model.textures) {
        put_le32(out, t.width);
        put_le32(out, t.height);
        if (t.width == 0 && t.height == 0) {
            put_le32(out, uint32_t(t.name.size()));
            put_bytes(out, t.name.data(), t.name.size());
        } else {
            put_bytes(out, t.rgba.data(), t.rgba.size());
        }
    }
    for (const SrmPart& p : model.parts) {
        put_le32(out, uint32_t(p.texture));
        for (float c : p.colour)
            put_f32(out, c);
        put_le32(out, p.first_vertex);
        put_le32(out, p.vertex_count);
        if (model.version == 3) {
            put_le32(out, uint32_t(p.second_texture));
            for (float v : p.second_parameters)
                put_f32(out, v);
        }
    }
    for (const SrmVertex& v : model.vertices)
        for (float f : v)
            put_f32(out, f);
    return out;
}

void srm_add_box(std::vector<SrmVertex>* vertices, const float centre[3], float x, float y,
                 float z) {
    const float half[3] = {x, y, z};
    // Each face: its axis, its sign, and the two axes along it (u, v) so that u x v points out.
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const int u = sign > 0 ? a : b, v = sign > 0 ? b : a;
            auto corner = [&](float su, float sv) {
                SrmVertex out{};
                out[axis] = centre[axis] + sign * half[axis];
                out[u] = centre[u] + su * half[u];
                out[v] = centre[v] + sv * half[v];
                out[3 + axis] = float(sign);
                out[6] = (su + 1) / 2;
                out[7] = (1 - sv) / 2;
                return out;
            };
            const SrmVertex c00 = corner(-1, -1), c10 = corner(1, -1), c11 = corner(1, 1),
                            c01 = corner(-1, 1);
            for (const SrmVertex& p : {c00, c10, c11, c00, c11, c01})
                vertices->push_back(p);
        }
}

std::string nozzles_text(const std::vector<NozzleLine>& lines) {
    std::string text = "# engine nozzles: type <n>: x y z, x y z ... (model units)\n";
    for (const NozzleLine& line : lines) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "type %d:", line.type);
        text += buffer;
        for (size_t i = 0; i < line.nozzles.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, "%s %g %g %g", i ? "," : "", line.nozzles[i][0],
                          line.nozzles[i][1], line.nozzles[i][2]);
            text += buffer;
        }
        text += "\n";
    }
    return text;
}
