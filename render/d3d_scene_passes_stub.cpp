// Stand-in for the backdrop passes still to come: no far object has an HD backdrop yet, so every
// billboard is drawn from the sprite atlas.
#include "render/d3d_scene_passes.h"

#include "platform/standin_log.h"

bool d3d_is_backdrop(int, int) {
    standin_note("d3d_is_backdrop");
    return false;
}
