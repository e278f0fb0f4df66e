// The native window kept at the size SDL gives the game. With no window manager to honour it, a
// fullscreen request leaves the X window at its first size while SDL (and so every presenter,
// the window surface and the pointer's mapping) takes the display's size: only a corner of the
// picture would show. The window is made the size SDL reports instead.
#pragma once

struct SDL_Window;

// Asks the native window for SDL's size (at the display's corner when fullscreen) when the two
// differ; 1 when it asked. Called after creation and on every size change.
int window_match_native_size(SDL_Window* window);
