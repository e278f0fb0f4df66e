// A hidden window on SDL's offscreen driver drawn by the software renderer, and read-back of
// what it shows; usable by the tests of layers that never see SDL's headers.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// SDL video with a hidden window; the presenter's renderer is the software one, and the window
// surface is not made through an OpenGL renderer either (the offscreen driver's OpenGL goes
// through Mesa, whose allocations the leak checker reports).
class HiddenWindow {
  public:
    explicit HiddenWindow(int width = 960, int height = 600);
    ~HiddenWindow();
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;
    SDL_Window* get() const { return window_; }

  private:
    bool ok_ = false;
    SDL_Window* window_ = nullptr;
};

// SDL's text for its last failure.
const char* TestVideoError();

// What the window's renderer last drew, as 0xAARRGGBB rows; empty when it cannot be read.
std::vector<uint32_t> ReadRendererOutput(SDL_Window* window, int* width, int* height);
