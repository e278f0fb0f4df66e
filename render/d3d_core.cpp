// The renderer's life: stop, the CPU-updated textures and the frame loop.
#include "render/d3d_renderer.h"
#include "render/render_services.h"

void d3d_release_dynamic_texture(DynamicTexture* record) {
    if (!record) return;
    *record = DynamicTexture();
}

bool d3d_create_dynamic_texture(DynamicTexture* record, uint32_t width, uint32_t height, int) {
    d3d_release_dynamic_texture(record);
    if (!record || width == 0 || height == 0) return false;
    record->upload.assign(size_t(width) * height * 4, 0);
    record->width = width;
    record->height = height;
    return true;
}

void d3d_stop() {
    D3dRenderer& r = g_d3d;
    for (DynamicTexture* t : {&r.frame, &r.picture, &r.plate, &r.hand, &r.overlay})
        d3d_release_dynamic_texture(t);
    d3d_reset_record();
}

int d3d_record_frame() {
    if (!g_d3d.ready || g_d3d.lost) return 0;
    return 0;
}
