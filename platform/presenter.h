// The presenters of the 320 x 200 frame: renderer mode, EGA look, window mapping.
#pragma once

#include <cstdint>
#include <SDL.h>

constexpr int RENDERER_SDL = 0;
constexpr int RENDERER_GL = 1;
constexpr int RENDERER_D3D12 = 2;

// Stores 1 or 2; any other value becomes 0.
void display_set_renderer_mode(int mode);
int display_renderer_mode();
int display_renderer_is_gl();
int display_renderer_is_d3d12();
// In OpenGL mode asks for a 3.2 core double-buffered context and adds SDL_WINDOW_OPENGL.
int display_set_gl_attributes(uint32_t* window_flags);
void present_use_ega_palette();
