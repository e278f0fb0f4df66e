// Until the game's main is built: find the data, and say plainly when there are none.
#include "campaign/game_main.h"

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/startup.h"

#include <unistd.h>

#include <climits>

int GameMain(int, char**) {
    LogPrintf("Loading INSTALL.DAT\n");
    if (!DataPathExists("GAMEDAT/INSTALL.DAT")) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
        LogPrintf("Unable to open INSTALL.DAT\n");
        LogPrintf("No game data in %s: start sr1-prism in the game's SR1 folder, or install the "
                  "data from the disc image with Play Skyreach Prism.\n",
                  cwd);
        LogPrintf("[SYSTEM]: Exiting Prematurely (LoadInstallData)\n");
        return EXIT_STATUS_FATAL;
    }
    LogPrintf("The title and campaign are not part of this build yet.\n");
    return EXIT_STATUS_OK;
}
