// The renderer's life on the GPU layer: start and stop, the adapter, the targets, the
// CPU-updated textures, the GPU wait and the frame loop.
#include "render/d3d_renderer.h"
#include "render/render_services.h"

#include "platform/clock_state.h"
#include "render/d3d_interpolate.h"
#include "render/d3d_pipelines.h"
#include "render/gpu.h"
#include "render/hud_atlas.h"
#include "render/model_set.h"
#include "render/sky.h"
#include "render/space3d.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the shared record g_d3d in step with the GPU device through start, resize, each frame and
// stop. d3d_start clears away the last device, then start_on builds the device, pipelines, targets
// and textures in that order and sets ready at the end. d3d_record_frame fits the targets to the
// window, uploads the changed CPU textures, records one pass, presents and waits for the GPU, so
// the CPU does not run ahead into textures still being read. A failed wait or present sets lost,
// and from then on frames are refused and d3d_stop skips its wait.
uint32_t s_gpu_warn_ms = D3D_GPU_WARN_MS;
// Counted from the start of a wait, not from the warning. It is kept no smaller than the warning
// limit, since d3d_wait_gpu subtracts one from the other without a sign.
uint32_t s_gpu_lost_ms = D3D_GPU_LOST_MS;

void destroy(GpuTexture** texture) {
    gpu_destroy_texture(*texture);
    *texture = nullptr;
}

// Holds only the targets whose size follows the window; the 320x200 edge map is left out because a
// resize does not touch it. The GPU must be done with them, so callers on a live device wait
// first.
void release_targets() {
    D3dRenderer& r = g_d3d;
    destroy(&r.depth);
    destroy(&r.scene_target);
    destroy(&r.bloom_a);
    destroy(&r.bloom_b);
    destroy(&r.nebula_target);
}

bool create_target(uint32_t w, uint32_t h, GpuFormat format, const char* name,
                   GpuTexture** out) {
    // The name serves twice: as the texture's label and as the step d3d_check is given with the
    // result.
    GpuTextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.render_target = true;
    desc.name = name;
    return d3d_check(gpu_create_texture(desc, out), name);
}

// The depth buffer and the scene, bloom and nebula targets at the stored size.
bool create_targets() {
    D3dRenderer& r = g_d3d;
    // Clearing all five first means that when the chain below stops at its first failure, the
    // targets after it are null and not left over from the old size. The partial set is the
    // caller's to release: a resize does it directly, a start through d3d_stop.
    release_targets();
    const D3dTargetSizes s = d3d_target_sizes(r.width, r.height);
    return create_target(s.scene_w, s.scene_h, GpuFormat::depth32f, "create depth buffer",
                         &r.depth) &&
           create_target(s.scene_w, s.scene_h, GpuFormat::rgba16f, "create scene target",
                         &r.scene_target) &&
           create_target(s.bloom_w, s.bloom_h, GpuFormat::rgba16f, "create bloom target",
                         &r.bloom_a) &&
           create_target(s.bloom_w, s.bloom_h, GpuFormat::rgba16f, "create bloom target",
                         &r.bloom_b) &&
           create_target(s.nebula_w, s.nebula_h, GpuFormat::rgba16f, "create nebula target",
                         &r.nebula_target);
}

// The adapter is the context's renderer; on this layer there is only ever the one.
void choose_adapter() {
    D3dRenderer& r = g_d3d;
    const GpuDeviceInfo& info = gpu_device_info();
    std::snprintf(r.adapter, sizeof r.adapter, "%s", info.renderer);
    const char* wanted = std::getenv("SR1_PRISM_ADAPTER");
    // The match is a case-sensitive substring of the stored name, and a mismatch only prints a
    // line; the start goes on.
    if (wanted && *wanted && !std::strstr(r.adapter, wanted))
        std::fprintf(stderr,
                     "Direct3D 12: no adapter matches SR1_PRISM_ADAPTER \"%s\"; the only one is "
                     "%s\n",
                     wanted, r.adapter);
    if (info.software)
        std::fprintf(stderr, "Direct3D 12: %s is a software renderer; using it, as it is the "
                             "only adapter\n",
                     r.adapter);
    uint32_t limit = d3d_model_image_limit(std::getenv("SR1_PRISM_MAX_TEXTURE"),
                                           D3D_UNKNOWN_MEMORY_IMAGE_LIMIT);
    // The device's own maximum caps the limit: a limit of 8192 on a device that takes 4096 becomes
    // 4096. A maximum of zero or less counts as unknown and leaves the limit alone.
    if (info.max_texture_size > 0 && limit > uint32_t(info.max_texture_size))
        limit = uint32_t(info.max_texture_size);
    r.model_image_limit = limit;
    std::fprintf(stderr, "Direct3D 12: video memory unknown, model images up to %u\n", limit);
}

bool create_white_texture() {
    GpuTextureDesc desc;
    desc.format = GpuFormat::rgba8;
    desc.name = "create white texture";
    if (!d3d_check(gpu_create_texture(desc, &g_d3d.white), desc.name)) return false;
    // All four bytes are the same, so the channel order of the format does not matter.
    const uint32_t white = 0xFFFFFFFFu;
    return d3d_check(gpu_write_texture(g_d3d.white, 0, 0, 0, 1, 1, &white, 4),
                     "create white texture");
}

// Armed once, at the first start.
void arm_test_fault() {
    // Outlives the renderer, so a stop and a new start do not arm the fault a second time.
    static bool armed = false;
    if (armed) return;
    armed = true;
    const GpuFault fault =
        d3d_test_gpu_fault(std::getenv("SR1_PRISM_TEST_GPU_FAULT"), clock_is_virtual());
    if (fault != GpuFault::none) gpu_inject_fault(fault);
}

bool start_on(SDL_Window* window) {
    D3dRenderer& r = g_d3d;
    // Has to come before the device is created, because one of the faults is that creation
    // failing.
    arm_test_fault();
    if (!d3d_check(gpu_device_create(window), "D3D12CreateDevice")) return false;
    // Set as soon as the device exists: d3d_stop releases nothing without it, and every later
    // return of false here relies on d3d_stop to clear up.
    r.device = 1;
    choose_adapter();
    gpu_window_size(&r.width, &r.height);
    if (r.width == 0 || r.height == 0) {
        std::fputs("Direct3D 12: the window has no size\n", stderr);
        return false;
    }
    if (!d3d_create_presenter_pipeline() || !d3d_create_mesh_pipelines() ||
        !d3d_create_billboard_pipeline() || !d3d_create_sky_pipeline() ||
        !d3d_create_post_pipelines())
        return false;
    d3d_create_dust_pipeline();
    r.bob_strength = d3d_pipelines.tuning.cockpit_bob;
    r.targets_ready = create_targets();
    if (!r.targets_ready) return false;
    if (!d3d_create_dynamic_texture(&r.frame, 320, 200, D3D_SLOT_FRAME)) return false;
    // Without the map the filter runs whole in one program, so a failure here costs only time.
    if (!create_target(320, 200, GpuFormat::rgba8, "create frame edge map", &r.frame_edges))
        r.frame_edges = nullptr;
    if (!create_white_texture()) return false;
    // Flushes out a device lost during the setup above, so that the start fails here and not at
    // the first frame.
    if (!d3d_wait_gpu()) return false;
    r.model_scale = d3d_model_scale(std::getenv("SR1_PRISM_MODEL_SCALE"));
    model_set_load();
    if (!d3d_create_hud_atlas())
        std::fputs("Direct3D 12: no HUD text atlas; the game's text stays as it is\n", stderr);
    // Until this is set d3d_record_frame refuses to draw, so no frame meets a half-built renderer.
    r.ready = 1;
    d3d_smooth_enabled(); // decided, and said, once a renderer's life
    // The scene passes are ready: the game hands its space scene over and leaves out the
    // sprites they draw.
    space3d_set_renderer_draws_scene(1);
    std::fprintf(stderr, "Direct3D 12 renderer on %s (%ux%u)\n", r.adapter, r.width, r.height);
    return true;
}

} // namespace

// SR1_PRISM_TEST_GPU_FAULT: how an end-to-end run of the program meets a failing GPU. Only on
// the test clock, so that no player trips it by accident.
GpuFault d3d_test_gpu_fault(const char* value, int test_clock) {
    if (!value || !*value) return GpuFault::none;
    // A value that is set without the test clock is reported; an unset or empty one has already
    // returned in silence.
    if (!test_clock) {
        std::fputs("Direct3D 12: SR1_PRISM_TEST_GPU_FAULT is ignored without "
                   "SR1_PRISM_TEST_CLOCK=1\n",
                   stderr);
        return GpuFault::none;
    }
    static const struct {
        const char* name;
        GpuFault fault;
        const char* what;
    } kFaults[] = {
        {"create", GpuFault::create, "the device's creation"},
        {"pipeline", GpuFault::pipeline, "the first pipeline's creation"},
        {"present", GpuFault::present, "the first present"},
        {"readback", GpuFault::readback, "the first read-back"},
        {"lost", GpuFault::lost, "the device, at the first present"},
    };
    for (const auto& f : kFaults)
        if (std::strcmp(value, f.name) == 0) {
            std::fprintf(stderr, "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=%s: %s fails\n", value,
                         f.what);
            return f.fault;
        }
    std::fprintf(stderr,
                 "Direct3D 12: SR1_PRISM_TEST_GPU_FAULT=%s is none of create, pipeline, present, "
                 "readback, lost; ignored\n",
                 value);
    return GpuFault::none;
}

void d3d_set_gpu_wait_limits(uint32_t warn_ms, uint32_t lost_ms) {
    // Zero picks the default for either limit, and a lost limit below the warning is raised to it.
    // With 5000 and 2000 both become 5000, and d3d_wait_gpu then gives up at the warning without a
    // second wait.
    s_gpu_warn_ms = warn_ms ? warn_ms : D3D_GPU_WARN_MS;
    if (!lost_ms) lost_ms = D3D_GPU_LOST_MS;
    s_gpu_lost_ms = lost_ms >= s_gpu_warn_ms ? lost_ms : s_gpu_warn_ms;
}

namespace {

// Once per device: why it went away, in the layer's words.
void report_device_removed() {
    D3dRenderer& r = g_d3d;
    // The flag is also set by the timeout in d3d_wait_gpu, which prints its own line, so a later
    // loss adds no second report.
    if (r.device_removed) return;
    r.device_removed = 1;
    std::fprintf(stderr, "Direct3D 12: device removed failed (%s)\n", gpu_reset_reason());
}

} // namespace

bool d3d_wait_gpu() {
    D3dRenderer& r = g_d3d;
    // Without a device there is nothing to wait for, which lets callers wait without checking
    // first.
    if (!r.device) return true;
    // Numbers the waits; fence_completed catches up only when one succeeds. With both at 7, a wait
    // that times out prints fence 8, at 7.
    ++r.fence;
    // The wait comes in two parts. With limits of 2000 and 10000 it warns after 2000 ms, then
    // allows the remaining 8000 ms; a GPU that finishes in that second part counts as a success
    // and the renderer carries on.
    GpuStatus status = gpu_wait(s_gpu_warn_ms);
    if (status == GpuStatus::timeout) {
        std::fprintf(stderr,
                     "Direct3D 12: the GPU hasn't finished after %u s (fence %llu, at %llu; "
                     "device %s)\n",
                     s_gpu_warn_ms / 1000, static_cast<unsigned long long>(r.fence),
                     static_cast<unsigned long long>(r.fence_completed), gpu_reset_reason());
        // Not for ever: a GPU that never finishes is as good as lost.
        status = s_gpu_lost_ms > s_gpu_warn_ms ? gpu_wait(s_gpu_lost_ms - s_gpu_warn_ms)
                                               : GpuStatus::timeout;
        if (status == GpuStatus::timeout) {
            std::fprintf(stderr,
                         "Direct3D 12: the GPU hasn't finished after %u s (fence %llu, at %llu); "
                         "the device is lost\n",
                         s_gpu_lost_ms / 1000, static_cast<unsigned long long>(r.fence),
                         static_cast<unsigned long long>(r.fence_completed));
            r.device_removed = 1;
        }
    }
    if (status == GpuStatus::lost)
        report_device_removed();
    else if (status != GpuStatus::ok && status != GpuStatus::timeout)
        d3d_check(status, "GPU wait");
    // Any result but ok ends this device's use, a plain error as much as a timeout.
    if (status != GpuStatus::ok) {
        r.lost = 1;
        return false;
    }
    r.fence_completed = r.fence;
    return true;
}

void d3d_release_dynamic_texture(DynamicTexture* record) {
    if (!record) return;
    gpu_destroy_texture(record->texture);
    *record = DynamicTexture();
}

bool d3d_create_dynamic_texture(DynamicTexture* record, uint32_t width, uint32_t height, int) {
    if (!record) return false;
    // The GPU may still read the texture this one replaces.
    if (record->texture) d3d_wait_gpu();
    // Resets the whole record, flags and CPU pixels included, so a failed creation below leaves no
    // old size or contents behind.
    d3d_release_dynamic_texture(record);
    GpuTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = GpuFormat::bgra8;
    desc.name = "create texture";
    if (!d3d_check(gpu_create_texture(desc, &record->texture), "create texture")) return false;
    // Four bytes a pixel, 256000 for a 320x200 texture. Widening before the product keeps it from
    // overflowing 32 bits.
    record->upload.assign(size_t(width) * height * 4, 0);
    record->width = width;
    record->height = height;
    return true;
}

void d3d_upload_dynamic_texture(DynamicTexture* record) {
    if (!record || !record->dirty || !record->texture) return;
    // On failure dirty stays set, so the next frame tries again, and d3d_record_frame can tell
    // from it that the upload did not happen.
    if (!d3d_check(gpu_write_texture(record->texture, 0, 0, 0, record->width, record->height,
                                     record->upload.data(), size_t(record->width) * 4),
                   "copy texture"))
        return;
    record->copied = 1;
    record->dirty = 0;
    // Describes the pixels now on the GPU, so it changes only along with them.
    record->opaque = record->upload_opaque;
}

int d3d_start(SDL_Window* window) {
    // Makes a start on a running renderer a restart, and gives start_on a record without a device.
    d3d_stop();
    if (!window) {
        std::fputs("Direct3D 12: no window\n", stderr);
        return 0;
    }
    if (start_on(window)) return 1;
    d3d_stop();
    return 0;
}

void d3d_stop() {
    D3dRenderer& r = g_d3d;
    // Done even without a device, so the game draws its own sprites again whenever the renderer is
    // gone.
    space3d_set_renderer_draws_scene(0);
    if (r.device) {
        // A lost device would only run the wait into its limits again.
        if (!r.lost) d3d_wait_gpu();
        for (DynamicTexture* t : {&r.frame, &r.picture, &r.plate, &r.hand, &r.overlay})
            d3d_release_dynamic_texture(t);
        release_targets();
        destroy(&r.white);
        destroy(&r.frame_edges);
        // Before the pipelines: the HUD's is among them, and the loaders' staging buffer too.
        d3d_release_hud_atlas();
        sky_release();
        model_set_release();
        d3d_release_pipelines();
        // Last of the releases, since everything above was made on this device.
        gpu_device_destroy();
    }
    // Comes after the releases because they find their textures through the record.
    d3d_reset_record();
}

int d3d_resize_if_needed() {
    D3dRenderer& r = g_d3d;
    uint32_t w = 0, h = 0;
    gpu_window_size(&w, &h);
    // A window without a size, as when minimised, keeps the old targets; the caller skips the
    // frame.
    if (w == 0 || h == 0) return 0;
    // After a failed re-creation the size is already the new one, but the targets are missing.
    if (w == r.width && h == r.height && r.targets_ready) return 1;
    // Frames already submitted may still use the targets about to be released.
    if (!d3d_wait_gpu()) return 0;
    r.readback.clear();
    GpuTexture* back = gpu_back_buffer();
    // The back buffer may have the right size already, when an earlier call resized it and then
    // failed on the targets; only the targets are made again then.
    if ((gpu_texture_width(back) != w || gpu_texture_height(back) != h) &&
        !d3d_check(gpu_resize_back_buffer(w, h), "ResizeBuffers"))
        return 0;
    // Stored before create_targets, which works out its sizes from them.
    r.width = w;
    r.height = h;
    r.targets_ready = create_targets();
    if (!r.targets_ready) release_targets();
    return r.targets_ready;
}

int d3d_record_frame() {
    D3dRenderer& r = g_d3d;
    if (!r.ready || r.lost) return 0;
    // Two kinds of failure: 0 when the wait inside lost the device, D3D_FRAME_NOT_DRAWN when only
    // this frame is skipped and a later one may succeed.
    if (!d3d_resize_if_needed()) return r.lost ? 0 : D3D_FRAME_NOT_DRAWN;
    // Read before the upload clears dirty. New before and clean after means that fresh pixels did
    // reach the GPU, which is what the edge step is told.
    const bool frame_new = r.frame.dirty;
    d3d_upload_dynamic_texture(&r.frame);
    d3d_record_frame_edges(frame_new && !r.frame.dirty);
    if (r.picture_shown) d3d_upload_dynamic_texture(&r.picture);
    if (r.plate.filled) d3d_upload_dynamic_texture(&r.plate);
    if (r.hand.filled) d3d_upload_dynamic_texture(&r.hand);
    if (r.overlay_shown && r.overlay.filled) d3d_upload_dynamic_texture(&r.overlay);
    if (r.scene_present) {
        d3d_update_sprites();
        r.scene_new = 0;
    } else {
        // Keeps the sprites of the last scene from being drawn again when there is none.
        r.sprites.vertex_count = 0;
    }
    GpuPassDesc pass;
    pass.clear_color = true;
    pass.name = "back buffer";
    if (!d3d_check(gpu_begin_pass(pass), "list Reset")) {
        r.lost = 1;
        return 0;
    }
    const bool readback = d3d_record_passes();
    gpu_end_pass();
    const GpuStatus presented = gpu_present(1);
    // Said before the wait, whose own failure would take the layer's message's place.
    if (presented != GpuStatus::ok) {
        d3d_check(presented, "Present");
        if (presented == GpuStatus::lost) report_device_removed();
    }
    // Runs even after a failed present, so submitted work gets its chance to finish before the
    // frame is given up.
    const bool waited = d3d_wait_gpu();
    if (presented != GpuStatus::ok) {
        r.lost = 1;
        return 0;
    }
    // d3d_wait_gpu has already set lost and printed why.
    if (!waited) return 0;
    // Only after the wait has the GPU finished the copy that the passes recorded.
    if (readback) d3d_finish_readback();
    return 1;
}
