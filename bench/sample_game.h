// The sample data set for the benchmarks that run the game's own code: written into a folder,
// its file table built, working in its GAMEDAT as the game runs on it. The folder stays for the
// run (the art is read from it on demand).
#pragma once

#include "engine/file_table.h"
#include "engine/view_window.h"
#include "engine/viewport.h"
#include "flight/space_scene.h"
#include "flight/views.h"
#include "platform/dib.h"
#include "tools/writers/sample_data.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// `written` false: the set is written first. `who` names the benchmark in the message.
inline bool EnterSampleGame(const std::string& folder, bool written, const char* who) {
    std::string error;
    if (!written && !sample_data_write(folder, &error)) {
        std::fprintf(stderr, "%s: no sample data: %s\n", who, error.c_str());
        return false;
    }
    const std::string gamedat = folder + "/SR1/GAMEDAT";
    if (chdir(gamedat.c_str()) != 0) return false;
    static std::string install;
    std::ifstream in("INSTALL.DAT", std::ios::binary);
    install.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    static FileTableEntry table[FILE_TABLE_RECORDS];
    pFileTable =
        BuildFileTable(reinterpret_cast<const uint8_t*>(install.data()), install.size(), table);
    return pFileTable != nullptr;
}

// The screen without a window: the frame in memory, mode 19, the full-screen view and the space
// buffer over it.
inline void StartBenchScreen() {
    display_mode = DISPLAY_MODE_VGA;
    DIBmakeDIB();
    alloc_screen(&dibViewport);
    nViewWidth = 320;
    nViewHeight = 200;
    sViewCentreX = 160;
    sViewCentreY = 100;
    cViewWindowIndex = VIEW_WINDOW_FULL_SCREEN;
    nSpaceBufferWanted = 1;
    SetViewportClip(&frameViewport, 0, 0, 319, 199);
    AllocSpaceBuffer();
}
