// One GL device per test suite on a small hidden window of SDL's offscreen driver (EGL on
// Mesa). Suites skip with the reason when no OpenGL 3.3 context can be made here.
#pragma once

#include "render/gpu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class GpuSuite : public ::testing::Test {
  public:
    static constexpr int kWindowWidth = 64;
    static constexpr int kWindowHeight = 48;
    // Opens the device (clip control allowed or not); false with the reason in skip_reason().
    static bool open(bool clip_control);
    static void close();
    static const std::string& skip_reason();

  protected:
    static void SetUpTestSuite() { open(true); }
    static void TearDownTestSuite() { close(); }
    void SetUp() override;
    void TearDown() override;
};

// The depth suites run once with clip control and once with the z' = 2z - w form.
class GpuSuiteWithoutClipControl : public GpuSuite {
  protected:
    static void SetUpTestSuite() { open(false); }
};

// A program of the full-screen triangle and one fragment shader, with the shared prelude.
GpuProgram* test_program(const char* fragment_source, const char* block = nullptr,
                         const char* sampler0 = nullptr, const char* sampler1 = nullptr,
                         const char* vertex_source = nullptr);
GpuTexture* test_texture(uint32_t width, uint32_t height, GpuFormat format, bool target = true);
GpuPipeline* test_pipeline(GpuProgram* program, GpuFormat format, const GpuState& state = {},
                           bool depth = false);
// rgba16f / depth32f targets read back as floats, 8-bit ones as bytes.
std::vector<float> read_floats(GpuTexture* texture, uint32_t channels);
std::vector<uint8_t> read_bytes(GpuTexture* texture);
// The text of a file under the source tree.
std::string source_file(const char* relative_path);
