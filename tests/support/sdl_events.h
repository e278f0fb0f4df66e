// SDL events built for the tests of layers that never see SDL's headers, handed straight to the
// code under test (not queued). Each call's event stays valid until the next call on the thread.
#pragma once

union SDL_Event;

// A key press or release of SDL's scancode, with its auto-repeat flag.
const SDL_Event* TestKeyEvent(int scancode, bool down, bool repeat = false);
// A game controller's button (SDL's numbering) pressed or released.
const SDL_Event* TestPadButtonEvent(int button, bool down);
