// Controller bindings and the controls file.
#pragma once

union SDL_Event;

// Offered every SDL event by the game's event pump; 1 = consumed.
int bindings_handle_event(const SDL_Event* event);
