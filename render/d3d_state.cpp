/*
 * Holds the renderer's single global record and the small helpers around it. The record is reset
 * in place, after the effects. The other functions derive render target sizes from the window's,
 * read two model settings from text with a fallback for unusable values, and supply the time from
 * a replaceable clock.
 */
#include "render/d3d_renderer.h"

#include "render/d3d_effects.h"

#include "platform/clock_state.h"
#include "platform/win32.h"

#include <cstdlib>
#include <new>

D3dRenderer g_d3d;

namespace {

double platform_now_ms() {
    return clock_now_fine_ms();
}

double (*s_now_ms)() = platform_now_ms;

} // namespace

void d3d_reset_record() {
    d3d_effects_reset();
    // The record is large; reset it in place rather than through a temporary on the stack.
    g_d3d.~D3dRenderer();
    new (&g_d3d) D3dRenderer();
}

// Quarters round down, halves round up, and no side falls below 1: 1281 x 3 gives 320 x 1 and 641
// x 2.
D3dTargetSizes d3d_target_sizes(uint32_t width, uint32_t height) {
    const auto quarter = [](uint32_t side) { return side < 4 ? 1u : side / 4; };
    const auto half = [](uint32_t side) {
        const uint32_t h = (side + 1) / 2;
        return h < 1 ? 1u : h;
    };
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    return {width, height, quarter(width), quarter(height), half(width), half(height)};
}

uint32_t d3d_model_image_limit(const char* max_texture, uint32_t fallback) {
    if (max_texture && *max_texture) {
        char* end = nullptr;
        const long value = std::strtol(max_texture, &end, 10);
        if (end != max_texture && value > 255 && value <= 65536) return uint32_t(value);
    }
    return fallback;
}

float d3d_model_scale(const char* value) {
    if (!value || !*value) return 1;
    char* end = nullptr;
    const float scale = std::strtof(value, &end);
    return (end != value && scale > 0) ? scale : 1;
}

// Null brings the platform clock back, so s_now_ms can be called unchecked.
void d3d_set_clock(double (*now_ms)()) {
    s_now_ms = now_ms ? now_ms : platform_now_ms;
}

double d3d_now_ms() {
    return s_now_ms();
}
