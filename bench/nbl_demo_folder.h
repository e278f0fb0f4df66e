// The sample demo folder for the demo's benchmarks: written to a folder of its own, its ship and
// space archives, palette and cockpit picture opened on a software renderer over a 960 x 720
// surface; all put away again at the end. `error` says what failed (empty: ready).
#pragma once

#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"
#include "tools/writers/sample_nebulon.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

struct NblBenchDemo {
    std::string dir;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<NblDemoContext> context = std::make_unique<NblDemoContext>();
    std::string error;

    // `pattern`: the folder's mkdtemp pattern.
    explicit NblBenchDemo(std::string pattern) {
        if (!mkdtemp(pattern.data())) {
            error = "no temporary folder";
            return;
        }
        dir = pattern;
        if (!sample_nebulon_write(dir, &error)) return;
        NblDemoContext& d = *context;
        if (cmf_open(nbl_demo_path(dir.c_str(), "CMFs/PCShipV00.CMF").c_str(), &d.ship) != 0 ||
            cmf_open(nbl_demo_path(dir.c_str(), "CMFs/Spaceflight.CMF").c_str(), &d.space) != 0 ||
            nbl_read_clut((dir + "/NebulonDemo.rsrc").c_str(), 251, &d.palette) != 0) {
            error = SDL_GetError();
            return;
        }
        surface = SDL_CreateRGBSurfaceWithFormat(0, 960, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface) sdl = SDL_CreateSoftwareRenderer(surface);
        if (!sdl || SDL_RenderSetLogicalSize(sdl, NBL_SCREEN_WIDTH, NBL_SCREEN_HEIGHT) != 0) {
            error = SDL_GetError();
            return;
        }
        d.renderer = reinterpret_cast<NblRenderer*>(sdl);
        d.sprite_layer = nbl_create_sprite_layer(d.renderer);
        NblBlob pc;
        if (cmf_load_chunk(&d.ship, "PC00", 1, &pc) == 0)
            d.cockpit_picture = nbl_frame_texture(d.renderer, &pc, 0, d.palette);
        nbl_blob_free(&pc);
        if (!d.sprite_layer || !d.cockpit_picture) error = SDL_GetError();
    }
    NblBenchDemo(const NblBenchDemo&) = delete;
    NblBenchDemo& operator=(const NblBenchDemo&) = delete;
    ~NblBenchDemo() {
        NblDemoContext& d = *context;
        nbl_demo_set_context_for_test(nullptr);
        if (d.cockpit_picture) nbl_texture_destroy(d.cockpit_picture);
        if (d.sprite_layer) nbl_texture_destroy(d.sprite_layer);
        cmf_close(&d.ship);
        cmf_close(&d.space);
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};
