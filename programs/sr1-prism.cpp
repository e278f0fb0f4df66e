/*
 * Hands the command line to sr1_main and exits with its result.
 */
#include "programs/game_startup.h"

int main(int argc, char** argv) { return sr1_main(argc, argv); }
