// The controls menu (F10): the bindings edited on a page of their own, saved when it closes.
#pragma once

struct SDL_Window;

// Runs the menu on the window until it closes.
void controls_menu_run(SDL_Window* window);
