// Our own writers of the HD ship model files ("SRM1", versions 1 to 3, inline and named
// textures) and of nozzles.txt, for the tests and the sample pack.
#pragma once

#include "tools/writers/writer_io.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SrmTexture {
    // Inline: width x height RGBA pixels. Named: width and height 0 and the file's name,
    // relative to the models folder.
    uint32_t width = 0, height = 0;
    Bytes rgba;
    std::string name;
};

struct SrmPart {
    int32_t texture = -1; // index into the file's textures; -1: none
    float colour[3] = {1, 1, 1};
    uint32_t first_vertex = 0, vertex_count = 0;
    int32_t second_texture = -1; // version 3
    float second_parameters[3] = {0, 0, 0};
};

// position x, y, z, normal x, y, z, u, v
using SrmVertex = std::array<float, 8>;

struct SrmModel {
    uint32_t version = 1;
    std::vector<SrmTexture> textures;
    std::vector<SrmPart> parts;
    std::vector<SrmVertex> vertices;
};

Bytes srm_encode(const SrmModel& model);

// Appends the triangles of a box of half-extents (x, y, z) about `centre`, faces outward with
// their normals and texture coordinates 0..1 over each face.
void srm_add_box(std::vector<SrmVertex>* vertices, const float centre[3], float x, float y,
                 float z);

struct NozzleLine {
    int type;
    std::vector<std::array<float, 3>> nozzles;
};
// "type <n>: x y z, x y z" lines under a comment.
std::string nozzles_text(const std::vector<NozzleLine>& lines);
