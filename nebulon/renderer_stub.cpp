// Stand-in for the demo renderer until it is built: textures are tokens, drawing draws nothing.
#include "nebulon/nbl_renderer.h"
#include "platform/standin_log.h"

namespace {
// Only its address matters: it gives callers a texture pointer that is not null. The byte is not
// read or written here.
char token;
}

NblTexture* nbl_texture_from_argb(NblRenderer*, int, int, const uint32_t*) {
    standin_note("nbl_texture_from_argb");
    return reinterpret_cast<NblTexture*>(&token);
}
int nbl_texture_set_blend(NblTexture*) {
    standin_note("nbl_texture_set_blend");
    return 0;
}
// Nothing to free, since every texture handed out is the same static token; destroying one leaves
// the others as they were.
void nbl_texture_destroy(NblTexture*) {
    standin_note("nbl_texture_destroy");
}
int nbl_texture_set_colour(NblTexture*, uint32_t) {
    standin_note("nbl_texture_set_colour");
    return 0;
}
int nbl_render_copy(NblRenderer*, NblTexture*, const NblRect&, const NblRect&) {
    standin_note("nbl_render_copy");
    return 0;
}
int nbl_render_fill(NblRenderer*, const NblRect&, uint32_t) {
    standin_note("nbl_render_fill");
    return 0;
}
