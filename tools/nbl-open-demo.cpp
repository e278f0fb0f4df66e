// nbl-open-demo DIR: opens a Nebulon demo folder's archives and converts its mission as the demo
// does at start-up, without a window; prints what it found. For the benchmark and for checking
// a demo folder by hand.
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_mission.h"
#include "platform/win32.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nbl-open-demo DIR\n");
        return 2;
    }
    uint64_t entries = 0;
    for (const char* name :
         {"Data.CMF", "PCShipV00.CMF", "Spaceflight.CMF", "ComputerInflight.CMF", "Sounds.CMF"}) {
        std::string path;
        CmfArchive archive;
        if (nbl_demo_archive_path(argv[1], name, &path) != 0 ||
            cmf_open(path.c_str(), &archive) != 0) {
            std::fprintf(stderr, "nbl-open-demo: %s\n", sdl_error_text());
            return 1;
        }
        entries += archive.entry_count;
        cmf_close(&archive);
    }
    auto mission = std::make_unique<NblMission>();
    const std::string data = nbl_demo_path(argv[1], "CMFs/Data.CMF");
    if (nbl_convert_mission_from(data.c_str(), 0, 1, 0, mission.get()) != 0) {
        std::fprintf(stderr, "nbl-open-demo: %s\n", sdl_error_text());
        return 1;
    }
    std::printf("%llu chunks; mission in %.40s, %.40s\n", static_cast<unsigned long long>(entries),
                mission->sector_name, mission->system_name);
    return 0;
}
