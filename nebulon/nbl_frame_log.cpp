/*
 * Appends a text record of the simulation and cockpit state to the file SR1_PRISM_NBL_POSITIONS
 * names. Arming stores the two switches and registers Note with the dump code, which then calls it
 * with the dumped picture's path; disarming takes it out again. Note reads the live game state, so
 * it must run before the next step changes that state. A failed open or close prints one line and
 * does not stop the flight.
 */
#include "nebulon/nbl_frame_log.h"

#include "flight/cockpit.h"
#include "flight/comms.h"
#include "flight/objects.h"
#include "flight/views.h"
#include "nebulon/nbl_cockpit.h"
#include "nebulon/nbl_space.h"
#include "platform/dumps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFirstShotClass = 5, kLastShotClass = 8; // the guns' shots

// Kept here because Note is handed only the dump path; they hold what the last arming call passed.
int s_paused = 0, s_hidden = 0;
bool s_failed = false; // said once a run

// A variable set to an empty string counts as unset, so the log stays off.
const char* LogPath() {
    const char* path = std::getenv("SR1_PRISM_NBL_POSITIONS");
    return path && *path ? path : nullptr;
}

void PrintVector(FILE* f, const FixedVector& v) {
    std::fprintf(f, " %d %d %d", v.x, v.y, v.z);
}

void Note(const char* dump_path) {
    const char* path = LogPath();
    if (!path) return;
    FILE* f = std::fopen(path, "a");
    if (!f) {
        if (!s_failed)
            std::fprintf(stderr, "NBL demo: cannot write the frame log %s: %s\n", path,
                         std::strerror(errno));
        s_failed = true;
        return;
    }
    const NblCockpit& c = nbl_cockpit();
    // Cuts the path after its last slash: "out/f12.bmp" is logged as "f12.bmp", and a path without
    // a slash is written whole.
    const char* name = std::strrchr(dump_path, '/');
    std::fprintf(f,
                 "frame %s step %d view %d paused %d hidden %d sway %d %d target %d "
                 "radar_broken %d pip %d %d %d\n",
                 name ? name + 1 : dump_path, int(nSpaceFrame), int(eViewMode), s_paused, s_hidden,
                 c.sway_x, c.sway_y, nbl_current_target(), c.display_broken[0] ? 1 : 0,
                 int(c.pip_x), int(c.pip_y), c.pip_active);
    std::fprintf(f, "camera");
    PrintVector(f, aShipPosition[CAMERA_SLOT]);
    PrintVector(f, aShipRightVector[CAMERA_SLOT]);
    PrintVector(f, aShipUpVector[CAMERA_SLOT]);
    PrintVector(f, aShipForwardVector[CAMERA_SLOT]);
    std::fprintf(f, "\n");
    const NblRect* hits = nbl_space_hit_rects();
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (aeObjectClass[s] == CLASS_FREE) continue;
        const NblRect& h = hits[s];
        std::fprintf(f, "slot %d class %d side %d pos", s, int(aeObjectClass[s]),
                     int(aeShipSide[s]));
        PrintVector(f, aShipPosition[s]);
        std::fprintf(f, " hit %d %d %d %d blip %d mark %d %d\n", h.x, h.y, h.w, h.h,
                     int(c.blip_frame[s]), int(asRadarMarkX[s]), int(asRadarMarkY[s]));
    }
    // Missiles fly in ship slots, shots in the others.
    int shots = 0, missiles = 0, missile_target = -1;
    // Starts at 1, so slot 0 is not counted, and goes past the ship slots to take in the shots.
    for (int s = 1; s <= LAST_OBJECT_SLOT; ++s) {
        shots += aeObjectClass[s] >= kFirstShotClass && aeObjectClass[s] <= kLastShotClass;
        if (aeObjectClass[s] != CLASS_MISSILE) continue;
        // First means the lowest slot number, not the earliest launch.
        if (missiles++ == 0) missile_target = acShipTarget[s];
    }
    std::fprintf(f, "objects shots %d missiles %d missile_target %d\n", shots, missiles,
                 missile_target);
    const bool shown = c.showing && c.visible && c.shown.colour != NBL_COLOUR_HIDDEN;
    // The text is written even when the shown flag is 0, so a reader must test the flag first.
    std::fprintf(f, "message %d %d %d %s\n", shown ? 1 : 0, int(c.shown.colour),
                 IsCommsMenuOpen() ? 1 : 0, c.shown.text);
    std::fprintf(f, "end\n");
    if (std::fclose(f) != 0 && !s_failed) {
        std::fprintf(stderr, "NBL demo: cannot write the frame log %s: %s\n", path,
                     std::strerror(errno));
        s_failed = true;
    }
}

} // namespace

void nbl_frame_log_arm(int paused, int cockpit_hidden) {
    if (!LogPath()) return;
    s_paused = paused;
    s_hidden = cockpit_hidden;
    dump_set_output_note(Note);
}

void nbl_frame_log_disarm() {
    dump_set_output_note(nullptr);
}
