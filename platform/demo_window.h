// The Nebulon demo's own window: 960 x 720, resizable, its renderer drawing a 320 x 240 logical
// picture with nearest scaling. The demo hands it indexed pictures and a palette; each present
// is dumped like the game's frames (dumps.h) for unattended checks.
#pragma once

#include <cstdint>

struct SDL_Cursor;
struct SDL_Renderer;

constexpr int DEMO_WINDOW_WIDTH = 320;
constexpr int DEMO_WINDOW_HEIGHT = 240;

// Initialises SDL's video and opens the window and its renderer: 0, or -1 with SDL's text.
int demo_window_open(const char* title);
// Destroys the renderer and the window and shuts SDL down; safe when nothing is open.
void demo_window_close();
// Draws 320 x 240 palette indices (palette: 256 entries of red, green, blue, alpha) and presents
// them: 0, or -1 with SDL's text. A picture and palette the window already shows are not drawn
// again (still dumped when a dump is due), unless the window lost its contents meanwhile.
int demo_window_present(const uint8_t* pixels, const uint8_t* rgba_palette);
// The window's renderer (SDL's OpenGL one when the presenter is OpenGL, else SDL's default), on
// which the demo draws its textures (platform/demo_render.h); null while no window is open.
SDL_Renderer* demo_window_renderer();
// Presents what the demo drew on the renderer since the last present (dumped as the output is
// when a dump is due): 0, or -1 with SDL's text.
int demo_window_present_drawn();
// What the window did since it opened: pictures expanded, uploaded and presented, and those
// passed over because the window showed them already.
struct DemoWindowCounts {
    long presented = 0;
    long unchanged = 0;
};
DemoWindowCounts demo_window_counts();
// Drains the window's events: 2 when the window was closed or a quit was asked for, else 0.
int demo_window_pump();
// Whether the window has input focus: the demo's scenes advance only while it has. Headless
// windows never get focus; SR1_PRISM_DEMO_FOCUS=1 or demo_window_set_focus_for_test(1) stands
// in for a person clicking the window (-1 returns to the window's own flag).
int demo_window_has_focus();
void demo_window_set_focus_for_test(int focus);
// The program's clock (platform/clock.h: the test clock under SR1_PRISM_TEST_CLOCK=1) and a wait
// on it.
uint32_t demo_window_ticks_ms();
void demo_window_delay_ms(uint32_t ms);
// Sleeps on that clock until an event is waiting, input may have come, a quit signal came or the
// clock reads `deadline_ms` (on the test clock: moves it to the next timer or the deadline).
void demo_window_wait_event(uint32_t deadline_ms);

// The window's events as the demo reads them. Keys are the unshifted key codes: letters are
// 'a'..'z', digits '0'..'9', and the keys below.
enum : int {
    DEMO_KEY_BACKSPACE = 8,
    DEMO_KEY_RETURN = 13,
    DEMO_KEY_ESCAPE = 27,
    DEMO_KEY_SPACE = 32,
    DEMO_KEY_BACKSLASH = 92,
    DEMO_KEY_KP_ENTER = 0x100,
    DEMO_KEY_F1 = 0x101,
    DEMO_KEY_TAB = 0x102,
    DEMO_KEY_LEFT = 0x103,
    DEMO_KEY_RIGHT = 0x104,
    DEMO_KEY_UP = 0x105,
    DEMO_KEY_DOWN = 0x106,
    DEMO_KEY_OTHER = 0x1FF,
};
enum DemoEventKind : int {
    DEMO_EVENT_OTHER = 0,      // nothing the demo reads (or taken by the platform's filter)
    DEMO_EVENT_QUIT,           // the window closed or a quit asked for
    DEMO_EVENT_FOCUS_LOST,     // focus lost or the window minimised
    DEMO_EVENT_FOCUS_GAINED,   // focus gained or the window restored
    DEMO_EVENT_RESIZED,        // size or display changed
    DEMO_EVENT_POINTER_MOTION, // x, y in the 320 x 240 picture
    DEMO_EVENT_WHEEL,          // wheel_y, already negated when the direction is flipped
    DEMO_EVENT_BUTTON_DOWN,    // button 1 left, 3 right; x, y; time_ms
    DEMO_EVENT_BUTTON_UP,
    DEMO_EVENT_KEY_DOWN, // key, repeat, ctrl, shift
    DEMO_EVENT_JOYSTICK_REMOVED,
    DEMO_EVENT_KEY_UP, // key, ctrl, shift
};
struct DemoEvent {
    int kind = DEMO_EVENT_OTHER;
    int key = 0;
    int repeat = 0;
    int ctrl = 0;
    int shift = 0;
    int x = 0, y = 0;
    int wheel_y = 0;
    int button = 0;
    uint32_t time_ms = 0;
};
// The next event, through the platform's own filter first (the demo's flight form when
// `in_flight`): 1 with `event` filled, 0 when none is waiting.
int demo_window_next_event(DemoEvent* event, int in_flight);
// The pointer's grab and the system pointer's visibility (-1 asks without changing).
void demo_window_set_grab(int grabbed);
int demo_window_grabbed();
int demo_window_show_pointer(int shown);
// The system pointer's shape in use (null while SDL's video is down), and a shape to use
// (null: the system's default one).
SDL_Cursor* demo_window_pointer_shape();
void demo_window_set_pointer_shape(SDL_Cursor* shape);
// Shows and raises the window.
void demo_window_raise();
// The keys held (by scan code: the scripted input's, while a script runs) and the pointer's
// buttons (bit 0 left, bit 2 right).
const uint8_t* demo_window_key_state(int* count);
uint32_t demo_window_pointer_buttons();
