// The co-op screens' canvas: a full-window image drawn on the processor (anti-aliased shapes
// from a rounded-box distance, FreeType text through a gamma curve) and blended by the presenter
// over the game. It draws the lobby screen's frame and pages, the wing wait panel and the
// overlay naming who talks. Every size is in units of the window's height (height / 54, 13 to
// 42 pixels). Game thread only.
#pragma once

#include <cstdint>
#include <vector>

struct TextFace;

constexpr int LOBBY_FONTS = 9;
constexpr float LOBBY_UNIT_MIN = 13.0f;
constexpr float LOBBY_UNIT_MAX = 42.0f;
constexpr int LOBBY_CANVAS_LIMIT = 16384; // a side beyond this is no window's

struct LobbyCanvas {
    int width = 0, height = 0;
    float unit = 0.0f;
    std::vector<uint8_t> pixels;   // B, G, R, A premultiplied: what is drawn
    std::vector<uint8_t> output;   // B, G, R, A straight: what the presenter gets
    std::vector<uint8_t> backdrop; // premultiplied, made once per size
    TextFace* fonts[LOBBY_FONTS] = {};
    int clip_top = 0, clip_bottom = 0; // rows that shapes and text are kept to
    int draws = 0;                     // drawings since it was made (for the dumps)
};

struct LobbyColour {
    uint8_t r, g, b, a;
};

struct LobbyRect {
    float left, top, right, bottom;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

float lobby_canvas_unit(int height);
// 1 when the canvas is at that size (made anew when it was not); 0, and everything freed, when it
// cannot be made.
int lobby_canvas_prepare(LobbyCanvas* canvas, int width, int height);
// Straight alpha into the output buffer, handed to the presenter.
void lobby_canvas_present(LobbyCanvas* canvas);
void lobby_canvas_free(LobbyCanvas* canvas);
// With SR1_PRISM_LOBBY_DUMP set: the canvas as "<value>-<name>.bmp" over a dark gradient.
void lobby_canvas_dump(const LobbyCanvas* canvas, const char* name);
// The same file at a path; 1 when written.
int lobby_canvas_write_bmp(const LobbyCanvas* canvas, const char* path);

// One premultiplied pixel to straight alpha (B, G, R, A).
void lobby_unpremultiply(const uint8_t in[4], uint8_t out[4]);
// The text's coverage curve.
uint8_t lobby_gamma(uint8_t value);
// Coverage c (0..255) of the colour over a premultiplied pixel.
void lobby_blend_pixel(uint8_t pixel[4], float coverage, LobbyColour colour);
float lobby_round_box_distance(float px, float py, const LobbyRect& box, float radius);

// Where the lobby's frame lies in a canvas of the size.
struct LobbyFrameLayout {
    float unit;
    LobbyRect panel;
    float header_y; // the header's centre line
    LobbyRect content;
    float hint_y; // the hint row's centre
};
LobbyFrameLayout lobby_frame_layout(int width, int height);
// The wait panel for `pilots` present pilots.
LobbyRect lobby_wait_panel_rect(int width, int height, int pilots);

// The lobby screen's page at the canvas' size (items registered as they are drawn).
void lobby_draw_page(LobbyCanvas* canvas);

// The lobby screen's canvas, for its loop.
LobbyCanvas* lobby_screen_canvas();
// While the lobby screen or the wait panel shows, the talking overlay stays away.
void lobby_set_screen_open(int open);
void lobby_voice_overlay_forget(); // the screen took the overlay over

// Every global of the drawing back to its start value (for tests that run one after another).
void ResetLobbyDrawState();
