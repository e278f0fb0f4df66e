// Reads back a texture that is no render target: one level, fetched texel for texel into a
// bgra8 target of that level's size (an r8 texture comes back in the red byte, b g r a order).
#pragma once

#include "render/gpu.h"
#include "tests/render/gpu_fixture.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> fetch_level(GpuTexture* texture, uint32_t level, uint32_t w,
                                        uint32_t h) {
    static const char* kFetch = R"(#version 330 core
layout(std140) uniform Level { int level; };
uniform sampler2D source;
out vec4 result;
void main() { result = texelFetch(source, ivec2(gl_FragCoord.xy), level); }
)";
    GpuProgram* program = test_program(kFetch, "Level", "source");
    GpuPipeline* pipeline = test_pipeline(program, GpuFormat::bgra8);
    GpuTexture* target = test_texture(w, h, GpuFormat::bgra8);
    GpuPassDesc pass;
    pass.color = target;
    EXPECT_EQ(gpu_begin_pass(pass), GpuStatus::ok);
    EXPECT_EQ(gpu_set_pipeline(pipeline), GpuStatus::ok);
    const int32_t lod = int32_t(level);
    EXPECT_EQ(gpu_set_constants(0, &lod, 1), GpuStatus::ok);
    EXPECT_EQ(gpu_set_texture(0, texture, nullptr), GpuStatus::ok);
    EXPECT_EQ(gpu_draw(GpuTopology::triangles, 3, 0), GpuStatus::ok);
    gpu_end_pass();
    std::vector<uint8_t> out = read_bytes(target);
    gpu_destroy_texture(target);
    gpu_destroy_pipeline(pipeline);
    gpu_destroy_program(program);
    return out;
}
