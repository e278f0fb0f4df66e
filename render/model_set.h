// The HD ship models on the GPU: one ShipModel for each of the 64 object types, one shared
// vertex buffer, up to 1024 model textures (texture n at descriptor slot d3d_model_slot(n)) and
// a cache of named texture files, so that a file named by several models is loaded once. Loaded
// once at the renderer's start (model_set_load, declared with the renderer), released at its stop.
#pragma once

#include "render/gpu.h"
#include "render/model_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The entry of a type (null outside 0..63), the vertex buffer (null without models) and a
// model texture (null outside the list).
const ShipModel* model_set_model(int type);
GpuBuffer* model_set_vertex_buffer();
GpuTexture* model_set_texture(int number);
uint32_t model_set_texture_count();
const std::string& model_set_folder();

// A model texture of inline RGBA pixels, one level, through the shared staging buffer: rows 256
// bytes apart, each image at a multiple of 512 from *staging_offset, the buffer run and started
// again when the image would end past it. The texture's number (and the offset past it), or -1
// with a line.
int model_texture_upload(uint32_t width, uint32_t height, const uint8_t* rgba,
                         uint64_t* staging_offset);
// A model texture of BGRA pixels with its whole mip chain, through an upload buffer of its own;
// the staging offset starts again at 0. The texture's number, or -1 with a line.
int model_texture_upload_mipmapped(const uint8_t* bgra, uint32_t width, uint32_t height,
                                   uint64_t* staging_offset);

// Reads one open model file into the entry of `type`, appending its vertices; its named
// textures are looked for in `folder`. 1 on success, 0 with a line.
int model_file_read(FILE* file, const char* path, const char* folder, int type,
                    std::vector<ModelVertex>* vertices, uint64_t* staging_offset);
// "<folder>/nozzles.txt", when there is one.
void nozzles_load(const char* folder);

// Releases the vertex buffer, the textures, the parts and the names of the textures loaded
// (their numbers mean nothing once the textures are gone).
void model_set_release();
