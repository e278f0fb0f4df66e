// The renderer's side of the 3D space hooks: which object types have HD models (the model set
// answers), and whether the renderer's scene passes draw a scene at all. Until they do, no scene
// is handed over and the game draws every sprite itself.
#pragma once

#include "render/render_services.h"

struct Space3dModelLookup {
    int (*has_model)(int type);
    // The nozzle count, 0 without a model (the same answer as space3d_model_info).
    int (*model_info)(int type, float* span, float* model_scale,
                      float nozzles[SPACE3D_MAX_NOZZLES][3]);
};
void space3d_set_model_lookup(const Space3dModelLookup* lookup); // null: no models
void space3d_set_renderer_draws_scene(int on);
int space3d_renderer_draws_scene();
