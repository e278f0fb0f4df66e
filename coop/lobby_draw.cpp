// The lobby's frame and pages, the wing wait panel and the talking overlay, laid out in units of
// the canvas (u) on the canvas' shapes and text.
#include "coop/lobby_draw.h"

#include "coop/coop_services.h"
#include "coop/lobby_canvas.h"
#include "coop/lobby_screen.h"
#include "platform/presenter.h"
#include "platform/screen_input.h"
#include "platform/standin_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Colours are red, green, blue and alpha, not premultiplied; the blend does that.
constexpr LobbyColour kText{242, 244, 248, 255};
constexpr LobbyColour kSecondary{154, 163, 181, 255};
constexpr LobbyColour kDim{104, 114, 134, 255};
constexpr LobbyColour kAccent{106, 168, 255, 255};
constexpr LobbyColour kStrong{61, 139, 255, 255};
constexpr LobbyColour kGood{56, 214, 150, 255};
constexpr LobbyColour kWarning{255, 186, 82, 255};
constexpr LobbyColour kError{255, 94, 98, 255};
constexpr LobbyColour kPanelTop{14, 19, 30, 250};
constexpr LobbyColour kPanelBottom{7, 9, 14, 250};
constexpr LobbyColour kPanelBorder{150, 180, 240, 46};
constexpr LobbyColour kDivider{150, 178, 235, 34};
constexpr LobbyColour kShadow{0, 0, 0, 200};
constexpr LobbyColour kDarkBlue{10, 16, 32, 255};

// Indexes into the canvas' fonts, in the order of kFonts in lobby_canvas.cpp.
enum { FONT_TITLE, FONT_HEADING, FONT_NAME, FONT_CODE, FONT_CAPTION, FONT_BODY, FONT_BODY_BOLD,
       FONT_SMALL, FONT_BUTTON };

LobbyColour White(int alpha) {
    return {255, 255, 255, uint8_t(alpha)};
}

// The canvas of the drawing in hand and its unit.
LobbyCanvas* C = nullptr;
// Set together with C by Begin; the 13 merely stands until the first drawing. The helpers below
// use both unchecked, so they may run only after a Begin.
float u = 13.0f;

float U(float units) {
    return units * u;
}

// The page, the wait panel and the voice overlay each call this before drawing. It also opens the
// clip rows to the full height, so a narrowed clip can't carry over from an earlier drawing.
void Begin(LobbyCanvas* canvas) {
    C = canvas;
    u = canvas->unit;
    canvas->clip_top = 0;
    canvas->clip_bottom = canvas->height;
}

// ---- Icons ----

void CheckMark(float cx, float cy, float size, float width, LobbyColour colour) {
    // Both strokes share the elbow point, where their round ends join without a notch.
    canvas_line(C, cx - 0.45f * size, cy, cx - 0.12f * size, cy + 0.32f * size, width, colour);
    canvas_line(C, cx - 0.12f * size, cy + 0.32f * size, cx + 0.45f * size, cy - 0.32f * size,
                width, colour);
}

void Cross(float cx, float cy, float size, float width, LobbyColour colour) {
    const float h = 0.35f * size;
    canvas_line(C, cx - h, cy - h, cx + h, cy + h, width, colour);
    canvas_line(C, cx - h, cy + h, cx + h, cy - h, width, colour);
}

void Plus(float cx, float cy, float size, float width, LobbyColour colour) {
    const float h = 0.5f * size;
    canvas_line(C, cx - h, cy, cx + h, cy, width, colour);
    canvas_line(C, cx, cy - h, cx, cy + h, width, colour);
}

// The sign mirrors the shape about cx, so both directions take the same room.
void Chevron(float cx, float cy, float size, float width, LobbyColour colour, bool right) {
    const float s = right ? 1.0f : -1.0f;
    canvas_line(C, cx - s * 0.22f * size, cy - 0.45f * size, cx + s * 0.22f * size, cy, width,
                colour);
    canvas_line(C, cx + s * 0.22f * size, cy, cx - s * 0.22f * size, cy + 0.45f * size, width,
                colour);
}

// Three bars standing on `bottom`, the first `lit` in the colour and the rest faint. Together they
// are 3 x 0.26 + 2 x 0.12 = 1.02 heights wide, which callers must leave free.
void SignalBars(float x, float bottom, float height, int lit, LobbyColour colour) {
    const float w = 0.26f * height, gap = 0.12f * height;
    const float heights[3] = {0.45f, 0.72f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const float left = x + float(i) * (w + gap);
        canvas_fill(C, {left, bottom - heights[i] * height, left + w, bottom}, 1.0f,
                    i < lit ? colour : White(30));
    }
}

void VoiceBars(float x, float cy, float height, float t_s, LobbyColour colour) {
    const float rel[5] = {0.42f, 0.86f, 0.6f, 1.0f, 0.48f};
    const float w = 0.13f * height, gap = 0.09f * height;
    for (int i = 0; i < 5; ++i) {
        const float k = 1.7f * float(i);
        // Bars swing between half and all of their own height once a second, each 1.7 radians
        // further on, so they don't move in step. A constant t_s gives a still picture, as the
        // voice overlay uses.
        const float h = height * rel[i] * (0.75f + 0.25f * std::sin(6.2831853f * t_s + k));
        const float left = x + float(i) * (w + gap);
        canvas_fill(C, {left, cy - h / 2.0f, left + w, cy + h / 2.0f}, w / 2.0f, colour);
    }
}

// Three rings at a third, two thirds and all of the radius carry 6, 12 and 18 dashes, so a dash is
// about equally long on each. The sweep line goes round in 3.6 seconds.
void RadarIcon(float cx, float cy, float size, uint32_t now_ms) {
    // At least one pixel, or the lines would fade out on small canvases.
    const float r = size / 2.0f, w = std::max(1.0f, U(0.08f));
    for (int i = 1; i <= 3; ++i)
        canvas_dashed_ring(C, cx, cy, r * float(i) / 3.0f, w, lobby_alpha(kAccent, 0.45f),
                           6 * i);
    canvas_line(C, cx - r, cy, cx + r, cy, w, White(30));
    canvas_line(C, cx, cy - r, cx, cy + r, w, White(30));
    const float a = 6.2831853f * float(now_ms % 3600) / 3600.0f;
    canvas_line(C, cx, cy, cx + r * std::cos(a), cy + r * std::sin(a), 1.5f * w, kAccent);
}

void Emblem(float cx, float cy, float size) {
    canvas_glow(C, {cx - size / 2, cy - size / 2, cx + size / 2, cy + size / 2}, size / 2,
                size / 2, lobby_alpha(kStrong, 0.35f));
    const float h = size / 2;
    // The dark triangle goes first and the bright one over it, which leaves a shadowed notch
    // below.
    const float dark[6] = {cx - 0.8f * h, cy + 0.9f * h, cx, cy - 0.3f * h, cx + 0.8f * h,
                           cy + 0.9f * h};
    canvas_triangle(C, dark, {8, 12, 22, 255});
    const float arrow[6] = {cx - 0.8f * h, cy + 0.5f * h, cx, cy - h, cx + 0.8f * h,
                            cy + 0.5f * h};
    canvas_triangle(C, arrow, kAccent);
}

// Drawn from the back to the front: glow, darkened disc, ring, initials. The mix takes 72% of the
// dark blue, so the light text stays readable on any seat colour.
void Avatar(float cx, float cy, float radius, const char* name, LobbyColour colour) {
    const LobbyRect box = {cx - radius, cy - radius, cx + radius, cy + radius};
    canvas_glow(C, box, radius, U(0.6f), lobby_alpha(colour, 0.3f));
    canvas_disc(C, cx, cy, radius, lobby_mix(colour, kDarkBlue, 0.72f));
    canvas_ring(C, cx, cy, radius, 1.5f, lobby_alpha(colour, 0.8f));
    // Room for two bytes and the terminator, which is as much as lobby_initials may write.
    char initials[3];
    lobby_initials(name, initials);
    canvas_text(C, FONT_HEADING, initials, cx, cy, LOBBY_CENTRE, kText);
}

// ---- Pieces ----

void Divider(float x0, float x1, float y) {
    // One pixel high at any canvas size, as the 1 isn't scaled by the unit.
    canvas_fill(C, {x0, y, x1, y + 1.0f}, 0.0f, kDivider);
}

float Caption(const char* text, float x, float y, LobbyColour colour,
              LobbyAlign align = LOBBY_LEFT) {
    return canvas_text(C, FONT_CAPTION, text, x, y, align, colour, U(0.14f));
}

// A pill around a caption; `dot` >= 0 puts a pulsing dot of that strength before it. Its width.
float Chip(const char* text, float x, float cy, LobbyColour colour, LobbyAlign align,
           float dot = -1.0f) {
    // The same spacing goes into the measuring and the drawing; if they differed, the text
    // wouldn't sit centred in the pill.
    const float spacing = U(0.12f);
    const float tw = canvas_text_width(C, FONT_CAPTION, text, spacing);
    // The pill is the text plus 1.1 units, and 0.6 more with a dot.
    const float pad = U(0.55f), dot_room = dot >= 0.0f ? U(0.6f) : 0.0f;
    const float w = tw + 2 * pad + dot_room, h = U(1.15f);
    // The alignment says which part of the pill is at x: its left end, middle or right end. The
    // text inside is then placed from the left.
    const float left = align == LOBBY_LEFT ? x : align == LOBBY_CENTRE ? x - w / 2 : x - w;
    const LobbyRect box = {left, cy - h / 2, left + w, cy + h / 2};
    canvas_fill(C, box, h / 2, lobby_alpha(colour, 0.14f));
    canvas_outline(C, box, h / 2, 1.0f, lobby_alpha(colour, 0.45f));
    if (dot >= 0.0f) {
        const float dx = left + pad + U(0.2f);
        canvas_glow(C, {dx - U(0.2f), cy - U(0.2f), dx + U(0.2f), cy + U(0.2f)}, U(0.2f),
                    U(0.35f), lobby_alpha(colour, 0.5f * dot));
        canvas_disc(C, dx, cy, U(0.2f), lobby_alpha(colour, dot));
    }
    canvas_text(C, FONT_CAPTION, text, left + pad + dot_room, cy, LOBBY_LEFT, colour, spacing);
    return w;
}

// A key cap and its label; where the next hint starts.
float KeyHint(float x, float cy, const char* key, const char* label) {
    // The minimum of 1.1 units keeps a one-letter cap close to square beside its height of 1.2;
    // longer names widen it.
    const float kw = std::max(U(1.1f), canvas_text_width(C, FONT_CAPTION, key) + U(0.6f));
    const float h = U(1.2f);
    const LobbyRect cap = {x, cy - h / 2, x + kw, cy + h / 2};
    canvas_fill(C, cap, U(0.25f), White(14));
    canvas_outline(C, cap, U(0.25f), 1.0f, White(40));
    canvas_fill(C, {cap.left + 2, cap.bottom - 1.0f, cap.right - 2, cap.bottom}, 0.0f, White(22));
    canvas_text(C, FONT_CAPTION, key, x + kw / 2, cy, LOBBY_CENTRE, kText);
    const float lw = canvas_text(C, FONT_SMALL, label, x + kw + U(0.45f), cy, LOBBY_LEFT,
                                 kSecondary);
    // The result feeds the next call's x, so a row of hints packs itself by the widths of its
    // labels.
    return x + kw + U(0.45f) + lw + U(1.3f);
}

void SectionPanel(const LobbyRect& r) {
    canvas_fill_gradient(C, r, U(0.7f), White(12), White(6));
    canvas_outline(C, r, U(0.7f), 1.0f, kDivider);
}

// Focus from keys or controller and hover from the pointer light an item alike. A disabled item
// isn't lit even while it has the focus.
bool Lit(int id, int enabled) {
    const LobbyScreen* s = lobby_screen();
    return enabled && (s->focus == id || s->hover == id);
}

// Grows the box and its radius by the same gap, so the ring runs parallel to the item's own
// corners.
void FocusRing(const LobbyRect& r, float radius) {
    const float g = U(0.16f);
    canvas_outline(C, {r.left - g, r.top - g, r.right + g, r.bottom + g}, radius + g, 2.0f,
                   lobby_alpha(kAccent, 0.9f));
}

enum ButtonStyle { STYLE_PRIMARY, STYLE_OUTLINE, STYLE_PLAIN, STYLE_DANGER, STYLE_GOOD };
enum Icon { ICON_NONE, ICON_CHECK, ICON_PLUS, ICON_CHEVRON };

// Registers its rectangle while drawing, so what can be pressed matches what is shown and needs no
// second layout. A disabled button is registered as well, with its flag, and looks the same in any
// style.
void Button(int id, const LobbyRect& r, const char* label, int style, int enabled, int icon) {
    lobby_register_item(id, r.left, r.top, r.right, r.bottom, enabled);
    const bool lit = Lit(id, enabled);
    const float radius = r.height() / 2;
    LobbyColour label_colour = kDim;
    if (!enabled) {
        canvas_fill(C, r, radius, White(12));
        canvas_outline(C, r, radius, 1.0f, White(18));
    } else if (style == STYLE_PRIMARY || style == STYLE_GOOD) {
        const bool good = style == STYLE_GOOD;
        const LobbyColour main = good ? kGood : kStrong;
        const LobbyColour light = good ? LobbyColour{120, 240, 190, 255} : kAccent;
        // Lighting widens the glow from 0.6 to 1.1 units and nearly doubles its strength.
        canvas_glow(C, r, radius, U(0.6f + (lit ? 0.5f : 0.0f)),
                    lobby_alpha(main, lit ? 0.55f : 0.3f));
        canvas_fill_gradient(C, r, radius, lit ? light : lobby_mix(light, main, 0.15f), main);
        canvas_outline(C, r, radius, 1.0f, White(60));
        label_colour = good ? LobbyColour{0, 36, 22, 255} : LobbyColour{0, 20, 47, 255};
    } else if (style == STYLE_OUTLINE) {
        canvas_fill(C, r, radius, White(lit ? 28 : 16));
        canvas_outline(C, r, radius, 1.0f, lit ? lobby_alpha(kAccent, 0.6f) : White(34));
        label_colour = kText;
    } else if (style == STYLE_PLAIN) {
        // This style has no body until it is lit.
        if (lit) canvas_fill(C, r, radius, White(14));
        label_colour = lit ? kText : kSecondary;
    } else {
        canvas_fill(C, r, radius, lobby_alpha(kError, lit ? 0.26f : 0.16f));
        canvas_outline(C, r, radius, 1.0f, lobby_alpha(kError, 0.75f));
        label_colour = {255, 190, 190, 255};
    }
    const float spacing = U(0.08f);
    const float tw = canvas_text_width(C, FONT_BUTTON, label, spacing);
    const float icon_room = icon != ICON_NONE ? U(1.2f) : 0.0f;
    const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Icon and text are centred as one block: the icon takes 1.2 units at its left, and the icon's
    // centre sits 0.7 units before the text.
    const float text_left = cx - (tw + icon_room) / 2 + icon_room;
    const float ix = text_left - U(0.7f), isz = U(0.8f), iw = std::max(1.5f, U(0.12f));
    if (icon == ICON_CHECK) CheckMark(ix, cy, isz, iw, label_colour);
    if (icon == ICON_PLUS) Plus(ix, cy, isz, iw, label_colour);
    if (icon == ICON_CHEVRON) Chevron(ix, cy, isz, iw, label_colour, true);
    canvas_text(C, FONT_BUTTON, label, text_left, cy, LOBBY_LEFT, label_colour, spacing,
                r.width() - icon_room);
    // Drawn last, over the button, and for focus alone: the pointer lights a button without
    // putting a ring on it.
    if (enabled && lobby_screen()->focus == id) FocusRing(r, radius);
}

// ---- Frame ----

const char* StatusChipText(int state, LobbyColour* colour) {
    // States other than the three tested here, including a game joined or launched, read as
    // online. A new failure state needs its own branch or it would show as such.
    if (state == COOPNET_CONNECTING) {
        *colour = kWarning;
        return "CONNECTING";
    }
    if (state == COOPNET_OFF || state == COOPNET_FAILED) {
        *colour = kError;
        return "OFFLINE";
    }
    *colour = kGood;
    return "ONLINE";
}

// Each hint starts where the one before ended, so leaving one out closes the gap. The caps name
// what the input does on the current page and seat, and must follow the input code when that
// changes.
void DrawHints(float x, float cy) {
    const LobbyScreen* s = lobby_screen();
    const bool wing = s->page == LOBBY_PAGE_WING;
    const bool host = s->own_seat == 0;
    // Mode 1 shows the controller's buttons, the other modes the keyboard's keys.
    if (s->input_mode == 1) {
        x = KeyHint(x, cy, "A", "Select");
        x = KeyHint(x, cy, "B", wing ? "Back to the base" : "Close");
        if (!wing)
            x = KeyHint(x, cy, "Y", "Refresh");
        else
            x = KeyHint(x, cy, "X", host ? "Launch" : "Ready");
        if (wing && host) x = KeyHint(x, cy, "LB RB", "Mission");
        if (wing) KeyHint(x, cy, "SHARE", "Hold to talk");
        return;
    }
    x = KeyHint(x, cy, "ARROWS", "Move");
    x = KeyHint(x, cy, "ENTER", "Select");
    if (s->page == LOBBY_PAGE_BROWSE) x = KeyHint(x, cy, "A-Z", "Code");
    if (wing && !host) x = KeyHint(x, cy, "R", "Ready");
    if (wing && host) x = KeyHint(x, cy, "[ ]", "Mission");
    if (wing) x = KeyHint(x, cy, "~", "Hold to talk");
    KeyHint(x, cy, "ESC", wing ? "Back to base, keep the seat" : "Close");
}

void DrawMessage(const LobbyFrameLayout& f, uint32_t now) {
    const LobbyScreen* s = lobby_screen();
    if (!s->message[0]) return;
    // An unsigned difference, so the age stays right when the millisecond clock wraps round to 0.
    const uint32_t age = now - s->message_ms;
    if (age >= LOBBY_MESSAGE_MS) return;
    float opacity = 1.0f;
    // Fades in over 200 ms and out over the last 500: full in between, half at an age of 100 or
    // with 250 left.
    if (age < 200) opacity = float(age) / 200.0f;
    if (age > LOBBY_MESSAGE_MS - 500) opacity = float(LOBBY_MESSAGE_MS - age) / 500.0f;
    const LobbyColour kinds[4] = {kAccent, kGood, kWarning, kError};
    // Held to the array's range, so an unexpected kind still picks a colour.
    const LobbyColour kc = kinds[std::clamp(s->message_kind, 0, 3)];
    const float max_text = 0.42f * f.panel.width();
    // The same limit sizes the pill and cuts the text, so a long message fills its pill instead of
    // running out of it.
    const float tw = std::min(canvas_text_width(C, FONT_BODY_BOLD, s->message), max_text);
    const float w = tw + U(2.6f), h = U(2.4f);
    const float right = f.content.right;
    const LobbyRect pill = {right - w, f.hint_y - h / 2, right, f.hint_y + h / 2};
    // Scales the alpha each layer already has, so glow, fill, outline and text fade together and
    // keep their proportions.
    auto fade = [opacity](LobbyColour c) {
        c.a = uint8_t(float(c.a) * opacity);
        return c;
    };
    canvas_glow(C, pill, h / 2, U(0.8f), fade(lobby_alpha(kc, 0.25f)));
    canvas_fill(C, pill, h / 2, fade(lobby_mix(kc, {8, 10, 16, 255}, 0.82f)));
    canvas_outline(C, pill, h / 2, 1.0f, fade(kc));
    canvas_disc(C, pill.left + U(0.9f), f.hint_y, U(0.22f), fade(kc));
    canvas_text(C, FONT_BODY_BOLD, s->message, pill.left + U(1.6f), f.hint_y, LOBBY_LEFT,
                fade(kText), 0.0f, max_text);
}

// Paints what the pages share and returns the rectangle left for the page. It registers the close
// button, so the item list must have been cleared before it.
LobbyRect DrawFrame(uint32_t now) {
    const LobbyScreen* s = lobby_screen();
    // Overwrites each pixel, alpha included, so the last frame needs no clearing. Both buffers
    // have the same size from lobby_canvas_prepare.
    std::memcpy(C->pixels.data(), C->backdrop.data(), C->pixels.size());
    const LobbyFrameLayout f = lobby_frame_layout(C->width, C->height);
    const LobbyRect& p = f.panel;
    const float radius = U(1.2f);
    // The shadow is the panel's box moved 0.8 units down, painted first so that the panel covers
    // its middle.
    canvas_glow(C, {p.left, p.top + U(0.8f), p.right, p.bottom + U(0.8f)}, radius, U(2.6f),
                kShadow);
    canvas_fill_gradient(C, p, radius, kPanelTop, kPanelBottom);
    canvas_outline(C, p, radius, 1.0f, kPanelBorder);
    // The highlight along the top edge, brightest in the middle.
    {
        const int y = int(p.top) + 1;
        // The line below writes straight into the pixels without ShadeRows' clipping, so the row
        // and the columns are checked here.
        if (y >= 0 && y < C->height) {
            const int x0 = std::max(0, int(p.left + radius)),
                      x1 = std::min(C->width, int(p.right - radius));
            for (int x = x0; x < x1; ++x) {
                const float t = (float(x) + 0.5f - p.left) / p.width();
                // 1 in the middle and 0 at both ends, then squared: a quarter of the way along,
                // 0.5 gives a coverage of 0.25 x 200 = 50.
                const float k = 1.0f - 2.0f * std::fabs(t - 0.5f);
                lobby_blend_pixel(&C->pixels[(size_t(y) * size_t(C->width) + size_t(x)) * 4],
                                  k * k * 200.0f, White(255));
            }
        }
        const float gx0 = p.left + 0.3f * p.width(), gx1 = p.left + 0.7f * p.width();
        canvas_glow(C, {gx0, p.top, gx1, p.top + 1.0f}, 0.0f, U(1.4f),
                    lobby_alpha(kStrong, 0.16f));
    }
    // Header.
    const float hy = f.header_y, left = p.left + U(2.0f), right = p.right - U(2.0f);
    Emblem(left + U(0.8f), hy, U(1.6f));
    // The divider and the two lines beside it are placed from the title's measured width, whatever
    // font was opened.
    const float title_w =
        canvas_text(C, FONT_TITLE, "CO-OP", left + U(2.3f), hy, LOBBY_LEFT, kText, U(0.12f));
    const float div_x = left + U(2.3f) + title_w + U(0.9f);
    canvas_fill(C, {div_x, hy - U(0.9f), div_x + 1.0f, hy + U(0.9f)}, 0.0f, kDivider);
    canvas_text(C, FONT_BODY, "Fly the campaign as a wing", div_x + U(0.9f), hy - U(0.45f),
                LOBBY_LEFT, kSecondary);
    canvas_text(C, FONT_SMALL, "Up to four pilots, each in their own cockpit", div_x + U(0.9f),
                hy + U(0.5f), LOBBY_LEFT, kDim);
    // Close button, status chip, call sign.
    const float close_r = U(0.95f), close_x = right - close_r;
    lobby_register_item(LOBBY_ITEM_CLOSE, close_x - close_r, hy - close_r, close_x + close_r,
                        hy + close_r, 1);
    const bool close_lit = Lit(LOBBY_ITEM_CLOSE, 1);
    canvas_disc(C, close_x, hy, close_r, White(close_lit ? 26 : 10));
    Cross(close_x, hy, U(0.9f), std::max(1.5f, U(0.11f)), close_lit ? kText : kSecondary);
    if (s->focus == LOBBY_ITEM_CLOSE) FocusRing({close_x - close_r, hy - close_r,
                                                 close_x + close_r, hy + close_r}, close_r);
    LobbyColour chip_colour;
    const char* chip = StatusChipText(s->lobby_state, &chip_colour);
    // While connecting, the dot's strength swings between 0.35 and 1, once in about 1.6 seconds
    // (260 ms x 2 pi); otherwise it is steady.
    const float dot = s->lobby_state == COOPNET_CONNECTING
                          ? 0.35f + 0.65f * (0.5f + 0.5f * std::sin(float(now) / 260.0f))
                          : 1.0f;
    const float chip_w = Chip(chip, close_x - close_r - U(1.0f), hy, chip_colour, LOBBY_RIGHT, dot);
    const float name_right = close_x - close_r - U(1.0f) - chip_w - U(1.2f);
    // The name is cut at 12 units, and the width returned is that of the cut name, so the caption
    // stays next to it.
    const float name_w = canvas_text(C, FONT_BODY_BOLD, lobby_campaign().pilot_name(), name_right,
                                     hy, LOBBY_RIGHT, kText, 0.0f, U(12.0f));
    Caption("CALLSIGN", name_right - name_w - U(0.6f), hy, kDim, LOBBY_RIGHT);
    Divider(f.content.left, f.content.right, hy + U(2.0f));
    DrawHints(f.content.left, f.hint_y);
    DrawMessage(f, now);
    return f.content;
}

// ---- Pages ----

void DrawConnecting(const LobbyRect& c, uint32_t now) {
    // The centre is lifted two units to make room for the text below the spinner.
    const float cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2 - U(2.0f);
    canvas_spinner(C, cx, cy, U(1.6f), U(0.28f), kAccent, now);
    canvas_text(C, FONT_HEADING, "Reaching the lobby", cx, cy + U(3.4f), LOBBY_CENTRE, kText);
    const std::string line = std::string(lobby_host_name()) +
                             " introduces the PCs; the game itself goes straight between them.";
    canvas_text(C, FONT_BODY, line, cx, cy + U(5.0f), LOBBY_CENTRE, kSecondary, 0.0f,
                c.width());
}

void DrawOffline(const LobbyRect& c) {
    const LobbyScreen* s = lobby_screen();
    const float cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2 - U(2.0f);
    canvas_disc(C, cx, cy, U(1.9f), lobby_alpha(kError, 0.14f));
    canvas_ring(C, cx, cy, U(1.9f), 2.0f, kError);
    Cross(cx, cy, U(1.6f), std::max(2.0f, U(0.16f)), kError);
    canvas_text(C, FONT_HEADING, "Can't reach the lobby", cx, cy + U(3.6f), LOBBY_CENTRE, kText);
    // The reported status wins; the general advice fills in when it is empty.
    const char* status = s->status[0] ? s->status
                                      : "Check the PC's connection to the internet, then try again.";
    canvas_text(C, FONT_BODY, status, cx, cy + U(5.2f), LOBBY_CENTRE, kSecondary, 0.0f,
                0.8f * c.width());
    Button(LOBBY_ITEM_TRY_AGAIN, {cx - U(5.5f), cy + U(7.0f), cx + U(5.5f), cy + U(9.4f)},
           "TRY AGAIN", STYLE_OUTLINE, 1, ICON_NONE);
}

// Drops leading spaces, then raises a first letter from a to z. Any other first byte stays as it
// is, accented letters included, and text of spaces alone becomes empty.
std::string UpperFirst(std::string text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return "";
    text.erase(0, i);
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// The mission text before its first comma and the rest, its first letter upper-cased.
void SplitMission(const char* mission, std::string* head, std::string* rest) {
    // A null mission counts as empty and gets the stand-by heading. "Series 1, first flight"
    // splits into "Series 1" and "First flight". Callers test the rest for being empty before
    // drawing it.
    const std::string text = mission ? mission : "";
    const size_t comma = text.find(',');
    if (text.empty()) {
        *head = "Campaign mission";
        rest->clear();
    } else if (comma == std::string::npos) {
        *head = text;
        rest->clear();
    } else {
        *head = text.substr(0, comma);
        *rest = UpperFirst(text.substr(comma + 1));
    }
}

// Besides drawing, it writes the number of visible rows and the corrected scroll back to the
// screen state, as just the layout knows how many rows fit. The rows' items are registered here
// too.
void DrawGamesList(const LobbyRect& r, uint32_t now) {
    LobbyScreen* s = lobby_screen();
    SectionPanel(r);
    const float x = r.left + U(0.9f), w = r.width();
    const float cap_y = r.top + U(1.3f);
    const float cw = Caption("OPEN GAMES", x, cap_y, kSecondary);
    int open = 0;
    // Counts the games not yet in flight, full ones included, so the number can exceed that of the
    // games one can join.
    for (int i = 0; i < s->game_count; ++i) open += s->games[i].in_flight ? 0 : 1;
    char count[16];
    std::snprintf(count, sizeof count, "%d", open);
    Chip(count, x + cw + U(0.6f), cap_y, kStrong, LOBBY_LEFT);
    // The spinner shows for 700 ms from the last request, however soon the answer came, and a time
    // of 0 means no request. Short as it is, it makes a refresh noticeable.
    if (s->list_request_ms && now - s->list_request_ms < 700)
        canvas_spinner(C, r.right - U(1.5f), cap_y, U(0.5f), U(0.14f), kAccent, now);
    else
        canvas_text(C, FONT_SMALL, "Updates by itself", r.right - U(0.9f), cap_y, LOBBY_RIGHT,
                    kDim);
    if (s->game_count == 0) {
        // Kept at 1 with no rows, the same minimum as for a filled list.
        s->visible_rows = 1;
        const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - U(2.0f);
        RadarIcon(cx, cy, U(2.6f), now);
        canvas_text(C, FONT_HEADING, "No open games yet", cx, cy + U(4.2f), LOBBY_CENTRE, kText);
        const std::string line =
            std::string("Host one: it shows up here and on ") + lobby_host_name() + ".";
        canvas_text(C, FONT_BODY, line, cx, cy + U(5.7f), LOBBY_CENTRE, kSecondary, 0.0f,
                    w - U(1.8f));
        return;
    }
    // The columns start at the left margin and at 30%, 66% and 83% of the panel's width. Texts
    // below are cut to the distance to the next column, less a gap of 0.8 units.
    const float col[4] = {r.left + U(0.9f), r.left + 0.30f * w, r.left + 0.66f * w,
                          r.left + 0.83f * w};
    const float heads_y = r.top + U(3.0f);
    const char* heads[4] = {"HOST", "MISSION", "PILOTS", "CODE"};
    for (int i = 0; i < 4; ++i)
        Caption(heads[i], col[i], heads_y, kDim);
    const float row_h = U(3.3f), rows_top = r.top + U(4.1f), rows_bottom = r.bottom - U(1.4f);
    // Whole rows only: 20 units of room for rows of 3.3 give 6. The minimum of 1 covers a panel
    // too low for any.
    const int visible = std::max(1, int((rows_bottom - rows_top) / row_h));
    s->visible_rows = visible;
    // The scroll keeps the focused row in sight and stays within the list.
    if (s->focus >= LOBBY_ITEM_ROW) {
        const int row = s->focus - LOBBY_ITEM_ROW;
        // Moves the scroll no further than needed: with 6 rows visible, focus on row 8 takes the
        // scroll from 0 to 3.
        if (row < s->scroll) s->scroll = row;
        if (row >= s->scroll + visible) s->scroll = row - visible + 1;
    }
    // The list can have shrunk since the last frame, so the scroll is brought back into range
    // before rows are read with it.
    s->scroll = std::clamp(s->scroll, 0, std::max(0, s->game_count - visible));
    // Rows are confined to their area by the clip rows, saved here and put back after the loop.
    // Without that the rest of the page would be cut to the list.
    const int saved_top = C->clip_top, saved_bottom = C->clip_bottom;
    C->clip_top = std::max(saved_top, int(rows_top));
    C->clip_bottom = std::min(saved_bottom, int(std::ceil(rows_top + float(visible) * row_h)));
    for (int i = s->scroll; i < s->game_count && i < s->scroll + visible; ++i) {
        const GameListEntry& g = s->games[i];
        const float top = rows_top + float(i - s->scroll) * row_h, cy = top + row_h / 2;
        const LobbyRect row = {r.left + U(0.4f), top + 1, r.right - U(0.4f), top + row_h - 1};
        // The item id is the game's index in the list, not its place on the screen, so scrolling
        // doesn't change which game an id means.
        const int id = LOBBY_ITEM_ROW + i;
        const bool full = g.pilots >= g.max_pilots;
        // A game in flight or full stays in the list, greyed and registered as disabled.
        const int enabled = !g.in_flight && !full;
        lobby_register_item(id, row.left, row.top, row.right, row.bottom, enabled);
        const bool focused = s->focus == id;
        // Focus is shown on a disabled row too, so someone moving with the keys can see where they
        // are; hover needs an enabled one.
        if (focused) {
            canvas_fill(C, row, U(0.5f), lobby_alpha(kAccent, 0.12f));
            canvas_fill(C, {row.left, row.top + U(0.5f), row.left + U(0.22f), row.bottom - U(0.5f)},
                        U(0.11f), kAccent);
            Chevron(row.right - U(1.0f), cy, U(0.9f), std::max(1.5f, U(0.12f)), kAccent, true);
        } else if (s->hover == id && enabled) {
            canvas_fill(C, row, U(0.5f), White(8));
        }
        if (i + 1 < s->game_count && !focused)
            canvas_fill(C, {row.left + U(0.5f), top + row_h - 1, row.right - U(0.5f), top + row_h},
                        0.0f, White(10));
        const LobbyColour text = enabled ? kText : kDim;
        canvas_text(C, FONT_NAME, g.host[0] ? g.host : "Pilot", col[0], cy, LOBBY_LEFT, text, 0.0f,
                    col[1] - col[0] - U(0.8f));
        std::string head, rest;
        SplitMission(g.mission, &head, &rest);
        const float mw = col[2] - col[1] - U(0.8f);
        const float hw = canvas_text(C, FONT_BODY_BOLD, head, col[1], cy - U(0.45f), LOBBY_LEFT,
                                     text, 0.0f, mw);
        (void)hw;
        if (!rest.empty())
            canvas_text(C, FONT_SMALL, rest, col[1], cy + U(0.6f), LOBBY_LEFT, kSecondary, 0.0f,
                        mw);
        // The dots are limited to four, which is what the column has room for, and a negative
        // number draws none.
        const int seats = std::clamp(g.max_pilots, 0, 4);
        for (int k = 0; k < seats; ++k) {
            const float dx = col[2] + U(0.3f) + float(k) * U(0.95f);
            // Filled dots are pilots and dashed ones free seats: 2 of 4 gives two of each.
            if (k < g.pilots)
                canvas_disc(C, dx, cy - U(0.45f), U(0.3f), g.in_flight ? kWarning : kAccent);
            else
                canvas_dashed_ring(C, dx, cy - U(0.45f), U(0.3f), 1.0f, White(90), 3);
        }
        char state[32];
        if (g.in_flight)
            std::snprintf(state, sizeof state, "In flight");
        else if (full)
            std::snprintf(state, sizeof state, "Full");
        else
            std::snprintf(state, sizeof state, "%d of %d", g.pilots, g.max_pilots);
        canvas_text(C, FONT_SMALL, state, col[2], cy + U(0.6f), LOBBY_LEFT,
                    g.in_flight ? kWarning : kSecondary);
        canvas_text(C, FONT_HEADING, g.code, col[3], cy, LOBBY_LEFT, enabled ? kAccent : kDim,
                    U(0.08f), r.right - col[3] - U(2.0f));
    }
    // Put back before the two notes below, which lie outside the rows' area.
    C->clip_top = saved_top;
    C->clip_bottom = saved_bottom;
    if (s->scroll > 0)
        canvas_text(C, FONT_SMALL, "more above", r.right - U(0.9f), heads_y, LOBBY_RIGHT, kDim);
    if (s->scroll + visible < s->game_count)
        canvas_text(C, FONT_SMALL, "more below", r.right - U(0.9f), r.bottom - U(0.75f),
                    LOBBY_RIGHT, kDim);
}

void DrawHostPanel(const LobbyRect& r) {
    LobbyScreen* s = lobby_screen();
    SectionPanel(r);
    const float x = r.left + U(1.2f), inner = r.width() - U(2.4f);
    Caption("HOST", x, r.top + U(1.3f), kAccent);
    canvas_text(C, FONT_HEADING, "Lead a wing", x, r.top + U(2.7f), LOBBY_LEFT, kText, 0.0f,
                inner);
    canvas_text_wrapped(C, FONT_BODY,
                        "Fly a mission of your campaign with up to three friends as extra "
                        "pilots. You pick the mission and launch it.",
                        {x, r.top + U(3.6f), x + inner, r.bottom - U(8.2f)}, kSecondary);
    // From the bottom: the button, the mission it starts on, a divider, the switch.
    const LobbyRect button = {x, r.bottom - U(1.2f) - U(2.5f), x + inner, r.bottom - U(1.2f)};
    const float starts_y = button.top - U(1.2f);
    const float divider_y = starts_y - U(1.1f);
    const float switch_y = divider_y - U(1.4f);
    const float track_w = U(2.3f), track_h = U(1.3f);
    const LobbyRect track = {x, switch_y - track_h / 2, x + track_w, switch_y + track_h / 2};
    // The area to press spans the panel's inner width and 2.2 units of height, so the label works
    // as well as the small switch.
    lobby_register_item(LOBBY_ITEM_PRIVATE, x, switch_y - U(1.1f), x + inner, switch_y + U(1.1f),
                        1);
    if (s->private_game) {
        canvas_glow(C, track, track_h / 2, U(0.5f), lobby_alpha(kStrong, 0.4f));
        canvas_fill(C, track, track_h / 2, kStrong);
    } else {
        canvas_fill(C, track, track_h / 2, White(28));
    }
    const float knob_r = track_h / 2 - U(0.18f);
    // The knob's centre stops half a track height from either end, where it is concentric with the
    // round end.
    canvas_disc(C, s->private_game ? track.right - track_h / 2 : track.left + track_h / 2,
                switch_y, knob_r, kText);
    if (s->focus == LOBBY_ITEM_PRIVATE) FocusRing(track, track_h / 2);
    canvas_text(C, FONT_BODY_BOLD, "Private game", track.right + U(0.8f), switch_y - U(0.42f),
                LOBBY_LEFT, Lit(LOBBY_ITEM_PRIVATE, 1) ? kText : kSecondary, 0.0f,
                inner - track_w - U(0.8f));
    canvas_text(C, FONT_SMALL, "Not listed: friends join with the code", track.right + U(0.8f),
                switch_y + U(0.5f), LOBBY_LEFT, kDim, 0.0f, inner - track_w - U(0.8f));
    Divider(x, x + inner, divider_y);
    const float sw = Caption("STARTS ON", x, starts_y, kDim);
    // Stand until campaign_position overwrites them. The mission counts from 0, as the wing page
    // adds 1 to show it.
    int series = 1, mission = 0;
    lobby_campaign().campaign_position(&series, &mission);
    char text[COOPNET_MISSION_SIZE];
    lobby_format_mission(series, mission, text, sizeof text);
    canvas_text(C, FONT_BODY_BOLD, text, x + sw + U(0.6f), starts_y, LOBBY_LEFT, kText, 0.0f,
                inner - sw - U(0.6f));
    // Hosting needs the lobby itself, so the button is greyed in any other state.
    Button(LOBBY_ITEM_HOST, button, "HOST A GAME", STYLE_PRIMARY,
           s->lobby_state == COOPNET_IN_LOBBY, ICON_PLUS);
}

void DrawJoinPanel(const LobbyRect& r, uint32_t now) {
    const LobbyScreen* s = lobby_screen();
    SectionPanel(r);
    const float x = r.left + U(1.2f), inner = r.width() - U(2.4f);
    Caption("JOIN", x, r.top + U(1.3f), kAccent);
    canvas_text(C, FONT_HEADING, "Have a code?", x, r.top + U(2.7f), LOBBY_LEFT, kText, 0.0f,
                inner);
    const LobbyRect field = {x, r.top + U(3.8f), x + inner, r.top + U(6.4f)};
    lobby_register_item(LOBBY_ITEM_CODE, field.left, field.top, field.right, field.bottom, 1);
    const bool focused = s->focus == LOBBY_ITEM_CODE;
    canvas_fill(C, field, U(0.55f), {0, 0, 0, 90});
    if (focused) {
        canvas_glow(C, field, U(0.55f), U(0.6f), lobby_alpha(kAccent, 0.3f));
        canvas_outline(C, field, U(0.55f), 1.5f, kAccent);
    } else {
        canvas_outline(C, field, U(0.55f), 1.0f, White(40));
    }
    const float fy = (field.top + field.bottom) / 2;
    // Starts at the text's left and moves on by the width of the letters typed, so the caret
    // follows the last one. With no letters it stands before the prompt.
    float caret_x = field.left + U(0.8f);
    if (s->code_count > 0)
        caret_x += canvas_text(C, FONT_HEADING, s->code, caret_x, fy, LOBBY_LEFT, kText, U(0.3f)) +
                   U(0.2f);
    else
        canvas_text(C, FONT_BODY, "Type the 4 or 8 letters", caret_x, fy, LOBBY_LEFT, kDim, 0.0f,
                    inner - U(1.6f));
    // On for 530 ms, off for the next 530, and shown just while the field has the focus.
    if (focused && (now / 530) % 2 == 0)
        canvas_fill(C, {caret_x, fy - U(0.65f), caret_x + 2.0f, fy + U(0.65f)}, 0.0f, kAccent);
    // The two buttons share the inner width equally, less the gap.
    const float gap = U(0.8f), bw = (inner - gap) / 2;
    const LobbyRect join = {x, r.bottom - U(1.2f) - U(2.5f), x + bw, r.bottom - U(1.2f)};
    const LobbyRect quick = {x + bw + gap, join.top, x + inner, join.bottom};
    // A code is complete at 4 or 8 letters, and joining also needs the lobby. At 5 letters the
    // button goes back to grey.
    const int can_join =
        (s->code_count == 4 || s->code_count == 8) && s->lobby_state == COOPNET_IN_LOBBY;
    Button(LOBBY_ITEM_JOIN, join, "JOIN", can_join ? STYLE_PRIMARY : STYLE_OUTLINE, can_join,
           ICON_CHEVRON);
    Button(LOBBY_ITEM_QUICK_JOIN, quick, "QUICK JOIN", STYLE_OUTLINE,
           s->lobby_state == COOPNET_IN_LOBBY, ICON_NONE);
}

void DrawBrowse(const LobbyRect& c, uint32_t now) {
    // The list takes 62% of the width and the two panels the rest, with 0.6 units given up on each
    // side of the split, a gutter of 1.2.
    const float list_w = 0.62f * c.width() - U(0.6f);
    DrawGamesList({c.left, c.top, c.left + list_w, c.bottom}, now);
    const float rx = c.left + 0.62f * c.width() + U(0.6f);
    const float split = c.top + 0.55f * c.height();
    DrawHostPanel({rx, c.top, c.right, split - U(0.6f)});
    DrawJoinPanel({rx, split + U(0.6f), c.right, c.bottom}, now);
}

// Seat 0 is the host's. The fallback starts with a capital because it opens a sentence in some of
// the status lines.
const char* HostName(const LobbyScreen* s) {
    return s->names[0][0] ? s->names[0] : "The host";
}

void DrawSeatCard(int seat, const LobbyRect& r, uint32_t now) {
    const LobbyScreen* s = lobby_screen();
    const float cx = (r.left + r.right) / 2, radius = U(0.8f);
    char caption[32];
    // One bit per seat. An open seat draws its placeholder and returns, so the code below can
    // count on a pilot being there.
    if (!(s->occupied & (1u << seat))) {
        canvas_fill(C, r, radius, White(5));
        canvas_outline(C, r, radius, 1.0f, White(34), U(0.45f));
        std::snprintf(caption, sizeof caption, "PILOT %d", seat + 1);
        Caption(caption, r.left + U(1.0f), r.top + U(1.4f), kDim);
        const float py = r.top + 0.44f * r.height();
        canvas_dashed_ring(C, cx, py, U(1.7f), 1.5f, White(60), 8);
        Plus(cx, py, U(1.1f), std::max(1.5f, U(0.12f)), kSecondary);
        canvas_text(C, FONT_BODY_BOLD, "Open seat", cx, r.top + 0.72f * r.height(), LOBBY_CENTRE,
                    kSecondary, 0.0f, r.width() - U(1.0f));
        canvas_text(C, FONT_SMALL, "Share the code", cx, r.top + 0.72f * r.height() + U(1.1f),
                    LOBBY_CENTRE, kDim, 0.0f, r.width() - U(1.0f));
        return;
    }
    const bool own = seat == s->own_seat;
    // The host has no ready switch and counts as ready; the others go by their bit.
    const bool ready = seat == 0 || (s->ready_mask & (1u << seat));
    const LobbyColour seat_colour = seat == 0 ? kAccent : ready ? kGood : kWarning;
    if (own) {
        canvas_glow(C, r, radius, U(0.8f), lobby_alpha(kAccent, 0.22f));
        canvas_fill_gradient(C, r, radius, White(16), White(6));
        canvas_outline(C, r, radius, 1.5f, lobby_alpha(kAccent, 0.55f));
    } else {
        canvas_fill_gradient(C, r, radius, White(16), White(6));
        canvas_outline(C, r, radius, 1.0f, kDivider);
    }
    // The strip along the top edge takes the seat's colour, the same as the avatar and the chip:
    // accent for the host, green for ready, amber for not ready.
    canvas_fill(C, {r.left + radius, r.top, r.right - radius, r.top + 2.0f}, 1.0f, seat_colour);
    if (seat == 0)
        std::snprintf(caption, sizeof caption, "PILOT %d  \xC2\xB7  LEAD", seat + 1);
    else
        std::snprintf(caption, sizeof caption, "PILOT %d", seat + 1);
    Caption(caption, r.left + U(1.0f), r.top + U(1.4f), kDim);
    if (own) Caption("YOU", r.right - U(1.0f), r.top + U(1.4f), kAccent, LOBBY_RIGHT);
    const float ay = r.top + 0.4f * r.height(), ar = U(1.75f);
    if (vchat_seat_talking(seat)) {
        // One's own glow follows the microphone's level, held to 0..1; the others glow at full
        // strength. At level 0 the bars still show.
        const float level = own ? std::clamp(vchat_talk_level(), 0.0f, 1.0f) : 1.0f;
        const float pulse = 0.5f + 0.5f * std::sin(float(now) / 140.0f);
        canvas_glow(C, {cx - ar, ay - ar, cx + ar, ay + ar}, ar, U(1.0f),
                    lobby_alpha(kGood, (0.25f + 0.3f * pulse) * level));
        VoiceBars(r.left + U(0.9f), r.top + U(2.8f), U(1.0f), float(now) / 1000.0f, kGood);
    }
    Avatar(cx, ay, ar, s->names[seat], seat_colour);
    canvas_text(C, FONT_NAME, s->names[seat][0] ? s->names[seat] : "Pilot", cx, ay + U(2.9f),
                LOBBY_CENTRE, kText, 0.0f, r.width() - U(1.0f));
    const char* chip = seat == 0 ? "HOST" : ready ? "READY" : "NOT READY";
    Chip(chip, cx, ay + U(2.9f) + U(1.7f), seat_colour, LOBBY_CENTRE);
    // The link row.
    const float ly = r.bottom - U(1.3f);
    const char* link = nullptr;
    // -1 stands for no link to show, so neither bars nor spinner are drawn. The host sees a link
    // on each joiner's card, a joiner sees their own on the host's card and on theirs, and other
    // joiners' cards stay without.
    int link_state = -1;
    if (s->own_seat == 0 && seat == 0) {
        link = "You launch the mission";
    } else if ((s->own_seat == 0 && seat != 0) || (s->own_seat != 0 && (seat == 0 || own))) {
        // A joiner reads their own seat's entry for both cards, because the link is the one
        // between them and the host.
        link_state = s->link_state[s->own_seat == 0 ? seat : s->own_seat];
        link = link_state == COOPNET_DIRECT          ? "Direct link"
               : link_state == COOPNET_THROUGH_LOBBY ? "Through the lobby"
                                                     : "Linking";
    }
    if (link) {
        float tx = r.left + U(1.0f);
        // A state above 0 gets bars, three for a direct link and two otherwise; 0 gets the
        // spinner. Either takes 1.1 units before the text.
        if (link_state > 0) {
            SignalBars(tx, ly + U(0.4f), U(0.8f), link_state == COOPNET_DIRECT ? 3 : 2, kGood);
            tx += U(1.1f);
        } else if (link_state == 0) {
            canvas_spinner(C, tx + U(0.35f), ly, U(0.35f), U(0.1f), kWarning, now);
            tx += U(1.1f);
        }
        canvas_text(C, FONT_SMALL, link, tx, ly, LOBBY_LEFT, kSecondary, 0.0f,
                    r.right - tx - U(0.6f));
    }
    // The remove button (the host's, on joiners' cards).
    if (s->own_seat == 0 && seat != 0) {
        // Both looks of the button register the same id, so the focus stays on it and the second
        // press reaches the same seat.
        const int id = LOBBY_ITEM_REMOVE + seat;
        // Just the seat pressed last asks for confirmation, and the question lapses after
        // LOBBY_REMOVE_CONFIRM_MS. The round button then returns on the next drawing.
        const bool pending = s->pending_seat == seat &&
                             screen_now_ms() - s->pending_ms < LOBBY_REMOVE_CONFIRM_MS;
        if (pending) {
            const LobbyRect pill = {r.right - U(0.6f) - U(5.6f), r.top + U(2.5f) - U(0.8f),
                                    r.right - U(0.6f), r.top + U(2.5f) + U(0.8f)};
            lobby_register_item(id, pill.left, pill.top, pill.right, pill.bottom, 1);
            canvas_fill(C, pill, pill.height() / 2, lobby_alpha(kError, 0.22f));
            canvas_outline(C, pill, pill.height() / 2, 1.0f, kError);
            canvas_text(C, FONT_CAPTION, "REMOVE? PRESS AGAIN", (pill.left + pill.right) / 2,
                        (pill.top + pill.bottom) / 2, LOBBY_CENTRE, {255, 190, 190, 255}, U(0.06f),
                        pill.width() - U(0.4f));
            if (s->focus == id) FocusRing(pill, pill.height() / 2);
        } else {
            const float bx = r.right - U(0.6f) - U(0.75f), by = r.top + U(2.5f);
            // The area is the square around the disc, so its corners react as well.
            lobby_register_item(id, bx - U(0.75f), by - U(0.75f), bx + U(0.75f), by + U(0.75f), 1);
            const bool lit = Lit(id, 1);
            canvas_disc(C, bx, by, U(0.75f), lit ? lobby_alpha(kError, 0.3f) : White(12));
            Cross(bx, by, U(0.7f), std::max(1.5f, U(0.1f)), lit ? kText : kSecondary);
            if (s->focus == id)
                FocusRing({bx - U(0.75f), by - U(0.75f), bx + U(0.75f), by + U(0.75f)}, U(0.75f));
        }
    }
}

void DrawCodeBoxes(const char* code, float left, float cy) {
    const int n = int(std::strlen(code));
    const bool long_code = n > 4;
    // Codes of more than four letters get smaller boxes: eight take 8 x 2.3 + 7 x 0.35 = 20.85
    // units, four take 12.3. DrawWing repeats these sizes to place its text, so change them in
    // both.
    const float bw = U(long_code ? 2.3f : 2.7f), gap = U(long_code ? 0.35f : 0.5f);
    const float bh = 1.15f * bw;
    for (int i = 0; i < n; ++i) {
        const float x = left + float(i) * (bw + gap);
        const LobbyRect box = {x, cy - bh / 2, x + bw, cy + bh / 2};
        canvas_fill_gradient(C, box, U(0.4f), White(30), White(8));
        canvas_outline(C, box, U(0.4f), 1.0f, lobby_alpha(kAccent, 0.35f));
        // canvas_text takes a string, so each letter gets a terminator of its own.
        const char letter[2] = {code[i], 0};
        canvas_text(C, FONT_CODE, letter, x + bw / 2, cy, LOBBY_CENTRE, kText);
    }
}

void DrawWing(const LobbyRect& c, uint32_t now) {
    LobbyScreen* s = lobby_screen();
    const bool host = s->own_seat == 0;
    const float panel_h = U(7.6f);
    const float split = c.left + 0.47f * c.width();
    const LobbyRect code_panel = {c.left, c.top, split - U(0.6f), c.top + panel_h};
    const LobbyRect mission_panel = {split + U(0.6f), c.top, c.right, c.top + panel_h};
    // The code.
    SectionPanel(code_panel);
    Caption("GAME CODE", code_panel.left + U(1.2f), code_panel.top + U(1.3f), kAccent);
    const int n = int(std::strlen(s->game_code));
    // The sizes of DrawCodeBoxes, needed to find where the boxes end. For four letters the text
    // starts 1.2 + 4 x 3.2 + 0.7 = 14.7 units into the panel.
    const float bw = U(n > 4 ? 2.3f : 2.7f), gap = U(n > 4 ? 0.35f : 0.5f);
    const float boxes_y = code_panel.top + U(4.5f);
    DrawCodeBoxes(s->game_code, code_panel.left + U(1.2f), boxes_y);
    const float tx = code_panel.left + U(1.2f) + float(n) * (bw + gap) + U(0.7f);
    const float tw = code_panel.right - tx - U(1.0f);
    canvas_text(C, FONT_BODY, host && s->private_game ? "Private: only this code gets in"
                                                      : "Listed in the lobby",
                tx, boxes_y - U(0.5f), LOBBY_LEFT, kSecondary, 0.0f, tw);
    canvas_text(C, FONT_SMALL, "Tell your wingmen", tx, boxes_y + U(0.55f), LOBBY_LEFT, kDim, 0.0f,
                tw);
    // The mission.
    SectionPanel(mission_panel);
    const float mx = mission_panel.left + U(1.2f);
    Caption("MISSION", mx, mission_panel.top + U(1.3f), kAccent);
    // The host's text is made from the series and mission picked here; a joiner shows the text
    // that came with the game.
    char text[COOPNET_MISSION_SIZE];
    if (host)
        lobby_format_mission(s->series, s->mission, text, sizeof text);
    else
        std::snprintf(text, sizeof text, "%s", s->game_mission);
    std::string head, rest;
    SplitMission(text, &head, &rest);
    // Keeps the mission's name clear of the two arrows, which a joiner doesn't have. Their discs
    // reach 5.7 units in from the panel's right edge, and the text ends 6.8 units from it.
    const float arrows_room = host ? U(5.6f) : 0.0f;
    const float mw = mission_panel.right - mx - U(1.2f) - arrows_room;
    canvas_text(C, FONT_TITLE, head, mx, mission_panel.top + U(3.1f), LOBBY_LEFT, kText, 0.0f, mw);
    if (host) {
        char line[64];
        std::snprintf(line, sizeof line, "Mission %d of %d", s->mission + 1,
                      lobby_campaign().missions_in_series(s->series));
        canvas_text(C, FONT_BODY, line, mx, mission_panel.top + U(4.7f), LOBBY_LEFT, kSecondary,
                    0.0f, mw);
        if (s->mission_is_campaign)
            Chip("COUNTS IN YOUR CAMPAIGN", mx, mission_panel.top + U(6.2f), kGood, LOBBY_LEFT);
        else
            Chip("REPLAY: DOESN'T COUNT", mx, mission_panel.top + U(6.2f), kWarning, LOBBY_LEFT);
        const float ay = (mission_panel.top + mission_panel.bottom) / 2;
        const float next_x = mission_panel.right - U(1.2f) - U(1.0f);
        const float back_x = next_x - U(2.5f);
        // First the back arrow, then the next one; the last argument of Chevron turns the second
        // to the right.
        for (int k = 0; k < 2; ++k) {
            const int id = k == 0 ? LOBBY_ITEM_MISSION_BACK : LOBBY_ITEM_MISSION_NEXT;
            const float ax = k == 0 ? back_x : next_x;
            const LobbyRect disc = {ax - U(1.0f), ay - U(1.0f), ax + U(1.0f), ay + U(1.0f)};
            lobby_register_item(id, disc.left, disc.top, disc.right, disc.bottom, 1);
            const bool lit = Lit(id, 1);
            canvas_disc(C, ax, ay, U(1.0f), lit ? lobby_alpha(kStrong, 0.35f) : White(16));
            Chevron(ax, ay, U(1.1f), std::max(1.5f, U(0.13f)), lit ? kText : kSecondary, k == 1);
            if (s->focus == id) FocusRing(disc, U(1.0f));
        }
    } else {
        if (!rest.empty())
            canvas_text(C, FONT_BODY, rest, mx, mission_panel.top + U(4.7f), LOBBY_LEFT,
                        kSecondary, 0.0f, mw);
        canvas_text(C, FONT_SMALL, "The host picks", mx, mission_panel.top + U(6.2f), LOBBY_LEFT,
                    kDim, 0.0f, mw);
    }
    // The seat cards and the bottom row.
    const float row_h = U(2.6f);
    const LobbyRect bottom = {c.left, c.bottom - row_h, c.right, c.bottom};
    const float cards_top = code_panel.bottom + U(1.2f), cards_bottom = bottom.top - U(1.2f);
    // Four cards with three gaps of 1.2 units fill the width. The 4 and 3 are written out, so a
    // different COOPNET_SEATS would need them changed.
    const float card_w = (c.width() - 3 * U(1.2f)) / 4;
    for (int seat = 0; seat < COOPNET_SEATS; ++seat) {
        const float x = c.left + float(seat) * (card_w + U(1.2f));
        DrawSeatCard(seat, {x, cards_top, x + card_w, cards_bottom}, now);
    }
    // The status line.
    char status[160];
    LobbyColour colour = kWarning;
    // Drops the host's bit: seats 0, 1 and 3 are 1011 in binary and leave 1010. Zero then means
    // that the host is alone.
    const uint32_t joiners = s->occupied & ~1u;
    if (s->lobby_state == COOPNET_LAUNCHED) {
        std::snprintf(status, sizeof status, "Back at the base. %s opens the next mission.",
                      HostName(s));
    } else if (host) {
        // Holds the first joiner who isn't ready. Seat 0 is the host's and can't be the answer, so
        // 0 serves as "nobody" and also ends the loop on the first find.
        int waiting = 0;
        for (int seat = 1; seat < COOPNET_SEATS && !waiting; ++seat)
            if ((joiners & (1u << seat)) && !(s->ready_mask & (1u << seat))) waiting = seat;
        // One link still being made is enough to clear it. The messages go in order of what holds
        // up the launch: no joiners, someone not ready, links, and then the green light.
        bool linked = true;
        for (int seat = 1; seat < COOPNET_SEATS; ++seat)
            if ((joiners & (1u << seat)) && s->link_state[seat] == COOPNET_LINKING) linked = false;
        if (!joiners)
            std::snprintf(status, sizeof status,
                          "Waiting for wingmen to join. You can launch alone too.");
        else if (waiting)
            std::snprintf(status, sizeof status, "Waiting for %s to get ready.",
                          s->names[waiting][0] ? s->names[waiting] : "Pilot");
        else if (linked)
            std::snprintf(status, sizeof status, "Everyone's ready. Launch when you are."),
                colour = kGood;
        else
            std::snprintf(status, sizeof status, "Linking the PCs...");
    } else if (s->own_seat > 0 && (s->ready_mask & (1u << s->own_seat))) {
        std::snprintf(status, sizeof status, "You're ready. %s launches the mission.",
                      HostName(s));
        colour = kGood;
    } else {
        std::snprintf(status, sizeof status, "Say you're ready when you are (R).");
    }
    const float by = (bottom.top + bottom.bottom) / 2;
    canvas_disc(C, c.left + U(0.5f), by, U(0.28f), colour);
    // The text starts 1.3 units in and is cut 26.2 units before the right edge, just short of the
    // leave button at 26.
    canvas_text(C, FONT_BODY, status, c.left + U(1.3f), by, LOBBY_LEFT, kSecondary, 0.0f,
                c.width() - U(27.5f));
    Button(LOBBY_ITEM_LEAVE, {c.right - U(26.0f), bottom.top, c.right - U(15.4f), bottom.bottom},
           host ? "CLOSE GAME" : "LEAVE GAME", STYLE_PLAIN, 1, ICON_NONE);
    const LobbyRect main = {c.right - U(14.6f), bottom.top, c.right, bottom.bottom};
    if (host) {
        // Counts the occupied seats, the host's included, so 1 means flying alone.
        const int pilots = __builtin_popcount(s->occupied);
        Button(LOBBY_ITEM_LAUNCH, main, pilots > 1 ? "LAUNCH" : "LAUNCH ALONE", STYLE_PRIMARY,
               lobby_can_launch(), ICON_CHEVRON);
    } else {
        // The seat is tested first, as a shift by a negative number isn't defined.
        const bool ready = s->own_seat > 0 && (s->ready_mask & (1u << s->own_seat));
        // Works in the joined state alone; once the game has launched, the button is greyed.
        Button(LOBBY_ITEM_READY, main, ready ? "READY" : "I'M READY",
               ready ? STYLE_GOOD : STYLE_PRIMARY, s->lobby_state == COOPNET_IN_GAME,
               ready ? ICON_CHECK : ICON_NONE);
    }
}

// ---- The wait panel and the talking overlay ----

LobbyCanvas s_wait;
// Counts the panel's drawings to choose which ones are dumped; hiding the panel starts it again.
int s_wait_draws = 0;
LobbyCanvas s_voice;
// Set while the presenter holds the voice overlay, so that silence hides it once and doesn't
// remove an overlay that belongs to something else.
int s_voice_shown = 0;
int s_voice_draws = 0;
// While this is set the voice overlay stays away, since both would go to the presenter's one
// overlay.
int s_screen_open = 0;
LobbyCanvas s_lobby;

} // namespace

// Depends on the size alone and touches no state, so it gives the same rectangles whenever it is
// called for a canvas of that size.
LobbyFrameLayout lobby_frame_layout(int width, int height) {
    LobbyFrameLayout f = {};
    f.unit = lobby_canvas_unit(height);
    const float uu = f.unit, w = float(width), h = float(height);
    // The size asked for, or the window less a small margin. At 1920 x 1080 and a unit of 20 that
    // is 1480 x 920, a panel from 220, 80 to 1700, 1000.
    const float pw = std::min(74.0f * uu, w - 3.0f * uu);
    const float ph = std::min(46.0f * uu, h - 2.5f * uu);
    f.panel = {(w - pw) / 2, (h - ph) / 2, (w + pw) / 2, (h + ph) / 2};
    f.header_y = f.panel.top + 2.6f * uu;
    f.content = {f.panel.left + 2.0f * uu, f.header_y + 3.2f * uu, f.panel.right - 2.0f * uu,
                 f.panel.bottom - 4.4f * uu};
    f.hint_y = f.panel.bottom - 1.8f * uu;
    return f;
}

LobbyRect lobby_wait_panel_rect(int width, int height, int pilots) {
    const float uu = lobby_canvas_unit(height);
    // Two units of height per pilot, which is the row step in lobby_draw_wait_panel, on top of 12
    // for the heading and the clock. Four pilots make 20 units.
    const float pw = 30.0f * uu, ph = 2.0f * float(pilots + 6) * uu;
    return {(float(width) - pw) / 2, (float(height) - ph) / 2, (float(width) + pw) / 2,
            (float(height) + ph) / 2};
}

LobbyCanvas* lobby_screen_canvas() {
    return &s_lobby;
}

// Needs a prepared canvas and does nothing without one. It just draws: handing the result to the
// presenter is left to the caller.
void lobby_draw_page(LobbyCanvas* canvas) {
    if (!canvas || canvas->pixels.empty()) return;
    Begin(canvas);
    // The drawing registers the items again as it goes, so those of the last page must be gone
    // first or they could still be pressed.
    lobby_clear_items();
    const uint32_t now = screen_now_ms();
    const LobbyRect content = DrawFrame(now);
    switch (lobby_screen()->page) {
    case LOBBY_PAGE_CONNECTING: DrawConnecting(content, now); break;
    case LOBBY_PAGE_OFFLINE: DrawOffline(content); break;
    case LOBBY_PAGE_BROWSE: DrawBrowse(content, now); break;
    // A page value other than the three above is drawn as the wing.
    default: DrawWing(content, now); break;
    }
    ++canvas->draws;
}

void lobby_set_screen_open(int open) {
    s_screen_open = open;
}

// Clears the note without hiding anything, for when the overlay on the screen is no longer the
// voice one. Silence then won't take the other one down.
void lobby_voice_overlay_forget() {
    s_voice_shown = 0;
}

// Draws one frame and presents it, so the spinners move only as often as it is called. `present`
// has a bit for each seat to wait for and `arrived` one for each seat already there.
void lobby_draw_wait_panel(const char* title, const char* subtitle, uint32_t present,
                           uint32_t arrived, int seconds) {
    service_note("lobby_draw_wait_panel");
    // With no window to show it on and no dump asked for, nobody would see it.
    SDL_Window* window = screen_pick_window(nullptr);
    const char* dump = std::getenv("SR1_PRISM_LOBBY_DUMP");
    if (!window && !(dump && *dump)) return;
    int width = 0, height = 0;
    screen_window_pixels(window, LOBBY_DEFAULT_WIDTH, LOBBY_DEFAULT_HEIGHT, &width, &height);
    // Cheap while the window keeps its size. After a failure nothing is shown and the canvas is
    // left empty.
    if (!lobby_canvas_prepare(&s_wait, width, height)) return;
    Begin(&s_wait);
    std::memcpy(C->pixels.data(), C->backdrop.data(), C->pixels.size());
    const uint32_t now = screen_now_ms();
    int pilots = 0;
    // Adds up the seat bits, as the panel's height depends on the number of rows.
    for (int seat = 0; seat < COOPNET_SEATS; ++seat) pilots += (present >> seat) & 1;
    const LobbyRect p = lobby_wait_panel_rect(width, height, pilots);
    const float radius = U(1.2f);
    canvas_glow(C, {p.left, p.top + U(0.8f), p.right, p.bottom + U(0.8f)}, radius, U(2.6f),
                kShadow);
    canvas_fill_gradient(C, p, radius, kPanelTop, kPanelBottom);
    canvas_outline(C, p, radius, 1.0f, kPanelBorder);
    const float cx = (p.left + p.right) / 2;
    const float spin_y = p.top + U(3.0f);
    canvas_spinner(C, cx, spin_y, U(1.1f), U(0.22f), kAccent, now);
    const float title_y = spin_y + U(2.6f), sub_y = title_y + U(1.5f);
    canvas_text(C, FONT_HEADING, title ? title : "", cx, title_y, LOBBY_CENTRE, kText, 0.0f,
                p.width() - U(4.0f));
    canvas_text(C, FONT_BODY, subtitle ? subtitle : "", cx, sub_y, LOBBY_CENTRE, kSecondary, 0.0f,
                p.width() - U(4.0f));
    Divider(p.left + U(2.0f), p.right - U(2.0f), sub_y + U(1.2f));
    char names[COOPNET_SEATS][COOPNET_NAME_SIZE] = {};
    coopnet_seat_names(names);
    float y = sub_y + U(2.6f);
    // Seats without a bit are skipped and take no row, so the list has no holes: y moves on just
    // for those drawn.
    for (int seat = 0; seat < COOPNET_SEATS; ++seat) {
        if (!(present & (1u << seat))) continue;
        const bool here = arrived & (1u << seat);
        const float ix = p.left + U(3.0f);
        if (here) {
            canvas_disc(C, ix, y, U(0.6f), lobby_alpha(kGood, 0.18f));
            CheckMark(ix, y, U(0.7f), std::max(1.5f, U(0.11f)), kGood);
        } else {
            canvas_spinner(C, ix, y, U(0.5f), U(0.14f), kWarning, now);
        }
        canvas_text(C, FONT_BODY_BOLD, names[seat][0] ? names[seat] : "Pilot", ix + U(1.4f), y,
                    LOBBY_LEFT, kText, 0.0f, U(13.0f));
        const char* state = here ? "At the start" : seat == 0 ? "On the way" : "In the briefing";
        canvas_text(C, FONT_SMALL, state, p.right - U(2.0f), y, LOBBY_RIGHT,
                    here ? kGood : kSecondary);
        y += U(2.0f);
    }
    char elapsed[32];
    // Minutes and two-digit seconds, 125 giving 2:05; a negative time shows as 0:00.
    std::snprintf(elapsed, sizeof elapsed, "%d:%02d", std::max(0, seconds) / 60,
                  std::max(0, seconds) % 60);
    canvas_text(C, FONT_SMALL, elapsed, cx, p.bottom - U(1.5f), LOBBY_CENTRE, kDim);
    // Dumps the drawings 6, 46, 86 and so on, the first a little after the panel appears. It comes
    // before present, though either order would dump the same pixels.
    if (++s_wait_draws % 40 == 6) lobby_canvas_dump(&s_wait, "wait");
    lobby_canvas_present(&s_wait);
    present_idle();
}

void lobby_hide_wait_panel() {
    service_note("lobby_hide_wait_panel");
    // An empty canvas means that no panel is up, so extra calls are harmless and don't hide
    // another overlay.
    if (s_wait.pixels.empty()) return;
    present_hide_overlay();
    // Besides the memory this matters to lobby_draw_voice_overlay, which takes a filled wait
    // canvas as a sign to stay away.
    lobby_canvas_free(&s_wait);
    s_wait_draws = 0;
}

// Takes a bit for each seat heard and shows a name pill for each, stacked from the top left. It
// has to be called with 0 as well, since that is what takes the overlay down.
void lobby_draw_voice_overlay(uint32_t talking) {
    // The lobby page and the wait panel go before the voice overlay. This returns ahead of the
    // hiding below, which would otherwise remove their picture.
    if (s_screen_open || !s_wait.pixels.empty()) return;
    if (!talking) {
        if (s_voice_shown) present_hide_overlay();
        s_voice_shown = 0;
        lobby_canvas_free(&s_voice);
        return;
    }
    int width = 0, height = 0;
    screen_window_pixels(screen_pick_window(nullptr), LOBBY_DEFAULT_WIDTH, LOBBY_DEFAULT_HEIGHT,
                         &width, &height);
    if (!lobby_canvas_prepare(&s_voice, width, height)) return;
    Begin(&s_voice);
    // Cleared to transparent in place of the backdrop, so the game shows through around the pills.
    // Without it, the pills of those now silent would remain from the last drawing.
    std::fill(C->pixels.begin(), C->pixels.end(), uint8_t(0));
    char names[COOPNET_SEATS][COOPNET_NAME_SIZE] = {};
    coopnet_seat_names(names);
    float cy = U(2.0f);
    for (int seat = 0; seat < COOPNET_SEATS; ++seat) {
        if (!(talking & (1u << seat))) continue;
        const char* name = names[seat][0] ? names[seat] : "Pilot";
        // The extra 3.6 units hold the bars at the left, the text's start at 2.6 and one unit of
        // end space.
        const float w = canvas_text_width(C, FONT_BODY_BOLD, name) + U(3.6f), h = U(1.9f);
        const LobbyRect pill = {U(1.4f), cy - h / 2, U(1.4f) + w, cy + h / 2};
        canvas_glow(C, pill, h / 2, U(0.6f), lobby_alpha(kGood, 0.22f));
        canvas_fill(C, pill, h / 2, {7, 11, 19, 214});
        canvas_outline(C, pill, h / 2, 1.0f, lobby_alpha(kGood, 0.75f));
        VoiceBars(pill.left + U(0.7f), cy, U(1.05f), 0.0f, kGood);
        canvas_text(C, FONT_BODY_BOLD, name, pill.left + U(2.6f), cy, LOBBY_LEFT, kText);
        // Steps 2.4 units for pills 1.9 high, and just for those talking, so the stack closes up
        // when somebody stops.
        cy += U(2.4f);
    }
    // Counted after the test, so the first drawing is dumped and then one in ten.
    if (s_voice_draws++ % 10 == 0) lobby_canvas_dump(&s_voice, "voice");
    lobby_canvas_present(&s_voice);
    s_voice_shown = 1;
}

// Brings the file's state back to that of a fresh start. It hides nothing at the presenter, and C
// is cleared because it may point to one of the canvases freed here.
void ResetLobbyDrawState() {
    lobby_canvas_free(&s_wait);
    lobby_canvas_free(&s_voice);
    lobby_canvas_free(&s_lobby);
    s_wait_draws = s_voice_draws = 0;
    s_voice_shown = 0;
    s_screen_open = 0;
    C = nullptr;
    u = 13.0f;
}
