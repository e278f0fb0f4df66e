/*
 * Keeps the two registered exit callbacks and supplies the fallback for each.
 */
#include "engine/game_exit.h"

#include "platform/console.h"
#include "platform/startup.h"

namespace {

int (*s_cleanup)() = nullptr;
void (*s_exit_game)(const char*, int) = nullptr;

} // namespace

void engine_set_game_exit(int (*cleanup)(), void (*exit_game)(const char* message, int status)) {
    s_cleanup = cleanup;
    s_exit_game = exit_game;
}

void ExitGame(const char* message) {
    if (s_exit_game) s_exit_game(message, EXIT_STATUS_FATAL);
    // Reached when no exit is registered, as a registered one must not return. A null message is
    // logged as empty text.
    LogPrintf("%s", message ? message : "");
    ExitProgram(EXIT_STATUS_FATAL);
}

int GameExitCleanup() {
    return s_cleanup ? s_cleanup() : 0;
}
