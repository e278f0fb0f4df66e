// The GLSL files of render/shaders, compiled into the program at build time.
#pragma once

// The text of one file ("common.glsl", "presenter.vert", ...); null for an unknown name.
const char* gpu_shader_source(const char* file_name);
// The file names, null-terminated, for the start-up check and the tests.
const char* const* gpu_shader_names();
