// The game's main: option words, INSTALL.DAT, initialisation and the title and campaign loop.
#pragma once

int GameMain(int argc, char** argv);
