// The game's orderly exit, through which the engine's checks end the program. The game's main
// owns the exit and its clean-up (campaign/game_main.h) and registers them at start-up; without
// them the message goes to the log and the program exits as a failure.
#pragma once

// `exit_game` must not return.
void engine_set_game_exit(int (*cleanup)(), void (*exit_game)(const char* message, int status));
// Ends the program as a failure after the game's clean-up, with the message.
[[noreturn]] void ExitGame(const char* message);
// The game's clean-up before a fatal report; 0.
int GameExitCleanup();
