/*
 * Runs a modal page on which the player binds a first and a second control to each flight axis and
 * button action. controls_menu_run opens it, repeats passes until one returns 0, then closes it,
 * which also saves the bindings. A pass drains SDL's events, lets a running capture compare the
 * joysticks with their state at its start, redraws the whole page into one 32-bit buffer and shows
 * that as an overlay. Input and drawing share s_state; mouse hits are tested against the
 * rectangles the last draw left in s_cells. The row table must be built and the page sized before
 * anything is drawn, so the entry points that can run without an open menu see to that themselves.
 */
#include "platform/controls_menu.h"

#include "platform/bindings.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/dumps.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "platform/presenter.h"
#include "platform/screen_input.h"
#include "platform/text_face.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Rows ----

enum RowKind { ROW_HEADER, ROW_AXIS, ROW_ACTION };
// One line of the list. The index counts within the row's own kind, so axis 0 and action 0 both
// exist; a header's index is unused, since CellBinding answers null for headers.
struct Row {
    RowKind kind;
    int index; // axis or action
    const char* label;
};
Row s_rows[CONTROLS_MENU_ROWS];

// Fills the table in display order, the axes from row 1 on and the actions right after their
// header. A null label in row 1 therefore means that the table is not built yet, which
// controls_menu_select and controls_menu_draw test for.
void BuildRows() {
    s_rows[CONTROLS_MENU_AXIS_HEADER] = {ROW_HEADER, 0, "FLIGHT AXES"};
    for (int axis = 0; axis < BINDING_AXIS_COUNT; ++axis)
        s_rows[1 + axis] = {ROW_AXIS, axis, bindings_axis_label(axis)};
    s_rows[CONTROLS_MENU_ACTION_HEADER] = {ROW_HEADER, 0, "BUTTONS"};
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        s_rows[CONTROLS_MENU_ACTION_HEADER + 1 + action] = {ROW_ACTION, action,
                                                            bindings_action_label(action)};
}

// Gives a pointer into the live bindings, not a copy, so a write through it takes effect at once.
// Null for a row out of range or a header; callers that write check for it.
Binding* CellBinding(int row, int column) {
    if (row < 0 || row >= CONTROLS_MENU_ROWS) return nullptr;
    const Row& r = s_rows[row];
    if (r.kind == ROW_AXIS) return bindings_axis_binding(r.index, column);
    if (r.kind == ROW_ACTION) return bindings_button_binding(r.index, column);
    return nullptr;
}

// ---- State ----

ControlsMenuState InitialState() {
    // Row 1 is the first axis: the selection must not start on a header, which has no binding to
    // edit.
    ControlsMenuState state = {};
    state.selected_row = 1;
    return state;
}
ControlsMenuState s_state = InitialState();

// Cell rectangles in page pixels, written by DrawPage. A row that has scrolled out of view keeps
// its old rectangles, so an entry counts only while s_row_drawn is true for that row.
ControlsMenuRect s_cells[CONTROLS_MENU_ROWS][BINDING_CONTROLS] = {};
bool s_row_drawn[CONTROLS_MENU_ROWS] = {};
ControlsMenuRect s_panel = {};

// Limits of what a capture looks at. A control numbered past them, such as button index 128, is
// not noticed and cannot be bound from the menu.
constexpr int kSnapshotAxes = 32;
constexpr int kSnapshotButtons = 128;
constexpr int kSnapshotHats = 8;
// What one joystick's controls read when the capture began. The axes stay as first read, while
// buttons and hats are brought up to date on each step so that a fresh press can be told from a
// held one.
struct DeviceLook {
    int16_t axes[kSnapshotAxes];
    uint8_t buttons[kSnapshotButtons];
    uint8_t hats[kSnapshotHats];
};
DeviceLook s_looks[BINDING_DEVICE_LIMIT] = {};

// Formats into the fixed status buffer, cutting what does not fit, and restarts the time for which
// DrawPage shows it.
void SetStatus(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_state.status, sizeof s_state.status, format, args);
    va_end(args);
    s_state.status_ms = clock_now_ms();
}

// ---- Selection ----

void Move(int delta) {
    // Steps by the whole delta again when it lands on a header: a move of 3 that meets one ends 6
    // rows away.
    int target = s_state.selected_row + delta;
    while (target >= 0 && target < CONTROLS_MENU_ROWS && s_rows[target].kind == ROW_HEADER)
        target += delta;
    // A move that runs off either end is dropped, not shortened: Page Down with fewer than 8 rows
    // left keeps the selection where it is.
    if (target < 0 || target >= CONTROLS_MENU_ROWS) return;
    s_state.selected_row = target;
}

// ---- Capture ----

int Clamped(int value, int limit) {
    // Makes a loop bound of a device's count: a negative count gives no iterations, and one above
    // the limit stays within the DeviceLook arrays.
    return std::clamp(value, 0, limit);
}

// Records every open joystick as it stands, so that a lever resting off centre or a button already
// held does not count as the player's choice.
void TakeSnapshot() {
    std::memset(s_looks, 0, sizeof s_looks);
    const int count = std::min(bindings_device_count(), BINDING_DEVICE_LIMIT);
    for (int d = 0; d < count; ++d) {
        const BindingDevice* device = bindings_device(d);
        if (!device || !device->joystick) continue;
        DeviceLook& look = s_looks[d];
        for (int a = 0; a < Clamped(device->axes, kSnapshotAxes); ++a)
            look.axes[a] = SDL_JoystickGetAxis(device->joystick, a);
        for (int b = 0; b < Clamped(device->buttons, kSnapshotButtons); ++b)
            look.buttons[b] = SDL_JoystickGetButton(device->joystick, b);
        for (int h = 0; h < Clamped(device->hats, kSnapshotHats); ++h)
            look.hats[h] = SDL_JoystickGetHat(device->joystick, h);
    }
}

// Only starts the capture; the binding is made by CaptureStep in this or a later pass. The old
// binding stays untouched until then, so a cancel or a timeout has nothing to restore.
void StartCapture() {
    s_state.capturing = 1;
    s_state.capture_start_ms = clock_now_ms();
    TakeSnapshot();
}

// Last step of a successful capture. The caller has already filled in the kind and number, because
// the description shown in the status line is made from the finished binding.
void Bound(Binding* cell, const BindingDevice* device) {
    bindings_set_device(cell, device->instance_id);
    s_state.capturing = 0;
    char text[160];
    bindings_describe(cell, text, sizeof text);
    SetStatus("%s: %s", s_rows[s_state.selected_row].label, text);
}

// Looks once at each joystick for a control that changed since the capture began and binds the
// first one found, in device order. An axis row accepts axes alone, an action row buttons and
// hats, with buttons looked at first.
void CaptureStep() {
    const Row& row = s_rows[s_state.selected_row];
    Binding* cell = CellBinding(s_state.selected_row, s_state.selected_column);
    if (!cell) return;
    const int count = std::min(bindings_device_count(), BINDING_DEVICE_LIMIT);
    for (int d = 0; d < count; ++d) {
        const BindingDevice* device = bindings_device(d);
        if (!device || !device->joystick) continue;
        DeviceLook& look = s_looks[d];
        if (row.kind == ROW_AXIS) {
            for (int a = 0; a < Clamped(device->axes, kSnapshotAxes); ++a) {
                const int now = SDL_JoystickGetAxis(device->joystick, a);
                // Measured from the capture's start and not from the last step, so a slow movement
                // adds up while jitter does not. 16000 is about a quarter of the full travel: a
                // pedal resting at -32768 is taken once it reaches -16768.
                if (std::abs(now - int(look.axes[a])) < 16000) continue;
                *cell = {};
                cell->kind = BINDING_AXIS;
                cell->number = a;
                // The throttle gets no dead zone and the other axes start with 5; the plus and
                // minus keys change it later.
                cell->dead_zone = row.index == BINDING_THROTTLE ? 0 : 5;
                Bound(cell, device);
                return;
            }
            continue;
        }
        for (int b = 0; b < Clamped(device->buttons, kSnapshotButtons); ++b) {
            const uint8_t now = SDL_JoystickGetButton(device->joystick, b) ? 1 : 0;
            const uint8_t was = look.buttons[b];
            // Stored before the test, so a button held when the capture began reads as released
            // once let go, and its next press is then accepted.
            look.buttons[b] = now;
            if (!now || was) continue;
            *cell = {};
            cell->kind = BINDING_BUTTON;
            cell->number = b;
            Bound(cell, device);
            return;
        }
        for (int h = 0; h < Clamped(device->hats, kSnapshotHats); ++h) {
            const uint8_t now = SDL_JoystickGetHat(device->joystick, h);
            const uint8_t was = look.hats[h];
            look.hats[h] = now;
            // Only a hat leaving its centre counts. One already pushed when the capture began has
            // to return to the centre first.
            if (now == SDL_HAT_CENTERED || was != SDL_HAT_CENTERED) continue;
            *cell = {};
            cell->kind = BINDING_HAT;
            cell->number = h;
            // A diagonal sets two bits but a binding holds one direction, so a fixed order
            // decides: up, right, down, left. Up and right together give up.
            cell->hat_direction = (now & SDL_HAT_UP)      ? SDL_HAT_UP
                                  : (now & SDL_HAT_RIGHT) ? SDL_HAT_RIGHT
                                  : (now & SDL_HAT_DOWN)  ? SDL_HAT_DOWN
                                                          : SDL_HAT_LEFT;
            Bound(cell, device);
            return;
        }
    }
}

// ---- Keys and mouse ----

// 1 when the key closes the menu.
int HandleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    // A capture takes over the keyboard: Escape cancels it without closing the menu, and other
    // keys do nothing, so the selection cannot move away from the cell being bound.
    if (s_state.capturing) {
        if (sym == SDLK_ESCAPE) {
            s_state.capturing = 0;
            SetStatus("Not changed.");
        }
        return 0;
    }
    Binding* cell = CellBinding(s_state.selected_row, s_state.selected_column);
    switch (sym) {
    case SDLK_BACKSPACE:
    case SDLK_DELETE:
        if (cell) *cell = {};
        SetStatus("Cleared.");
        return 0;
    case SDLK_TAB:
        // Swaps columns 0 and 1; this relies on there being exactly two.
        s_state.selected_column = 1 - s_state.selected_column;
        return 0;
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER:
        StartCapture();
        return 0;
    case SDLK_ESCAPE:
    case SDLK_F10:
        // Auto-repeat must not close the menu: an Escape held down after cancelling a capture goes
        // on sending key-downs, and by then the capture is off.
        return key.repeat ? 0 : 1;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_MINUS:
    case SDLK_KP_PLUS:
    case SDLK_KP_MINUS:
        // Dead zone and inversion apply to axis bindings alone; on an empty, button or hat cell
        // these keys do nothing.
        if (cell && cell->kind == BINDING_AXIS) {
            const int step = (sym == SDLK_MINUS || sym == SDLK_KP_MINUS) ? -1 : 1;
            cell->dead_zone = std::clamp(cell->dead_zone + step, 0, BINDING_DEAD_ZONE_MAX);
        }
        return 0;
    case SDLK_i:
        if (cell && cell->kind == BINDING_AXIS) {
            cell->invert = cell->invert ? 0 : 1;
            SetStatus(cell->invert ? "Inverted." : "Not inverted.");
        }
        return 0;
    case SDLK_r:
        bindings_reset_defaults();
        SetStatus("Every joystick back to its defaults (gamepads to their built-in layout).");
        return 0;
    case SDLK_UP:
        Move(-1);
        return 0;
    case SDLK_DOWN:
        Move(1);
        return 0;
    case SDLK_PAGEUP:
        Move(-8);
        return 0;
    case SDLK_PAGEDOWN:
        Move(8);
        return 0;
    case SDLK_RIGHT:
        s_state.selected_column = 1;
        return 0;
    case SDLK_LEFT:
        s_state.selected_column = 0;
        return 0;
    default:
        return 0;
    }
}

void HandleWheel(const SDL_MouseWheelEvent& wheel) {
    // No amount, no move (a sideways scroll comes with y = 0).
    if (wheel.y == 0) return;
    // SDL reports a turn away from the user as positive, which moves the selection up by three
    // rows.
    Move(wheel.y < 0 ? 3 : -3);
}

// ---- The page ----

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kPanel{8, 14, 30};
constexpr Colour kBand{16, 30, 60};
constexpr Colour kEdgeRule{70, 120, 190};
constexpr Colour kTitle{255, 190, 70};
constexpr Colour kBandText{150, 180, 220};
constexpr Colour kColumnTitle{120, 140, 170};
constexpr Colour kRule{60, 90, 140};
constexpr Colour kSelected{20, 40, 78};
constexpr Colour kLabel{225, 232, 245};
constexpr Colour kBar{22, 34, 58};
constexpr Colour kBarFill{90, 200, 255};
constexpr Colour kBarTick{200, 210, 230};
constexpr Colour kBoundText{130, 230, 150};
constexpr Colour kEmptyText{90, 100, 120};
constexpr Colour kCaptureOn{255, 210, 90};
constexpr Colour kCaptureOff{255, 160, 40};
constexpr Colour kDeviceText{150, 160, 180};
constexpr Colour kStatus{255, 210, 90};
constexpr Colour kFrame{90, 200, 255}; // the selected cell's frame
// Opacity out of 255, kept in the top byte of each pixel: the panel is about 95 per cent opaque,
// the surround about 59.
constexpr uint8_t kPanelAlpha = 242;
constexpr uint8_t kSurroundAlpha = 150;
constexpr int kDumpGrey = 96;
constexpr int kPageLimit = 16384; // a side beyond this is no window's

const char* const kTitleFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
const char* const kTextFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The drawing buffer and its fonts, kept from pass to pass so that only a change of size makes
// them again. Pixels are stored row by row without padding, with alpha in the top byte, then red,
// green and blue.
struct Page {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    // The faces keep their glyphs once rendered (platform/text_face.h): fitting a text
    // measures each of its glyphs again and again.
    TextFace *title = nullptr, *text = nullptr, *small = nullptr;
    bool fonts_open = false;
};
Page s_page;

void FreeFonts() {
    for (TextFace** face : {&s_page.title, &s_page.text, &s_page.small}) {
        text_face_close(*face);
        *face = nullptr;
    }
    s_page.fonts_open = false;
}

// Gives the storage back instead of only emptying it, and zeroes the size so that the next
// EnsurePage starts afresh.
void FreePage() {
    FreeFonts();
    s_page.pixels.clear();
    s_page.pixels.shrink_to_fit();
    s_page.width = s_page.height = 0;
}

// The layout's unit in pixels, from which text, rows and margins are scaled. A height of 1080
// gives 24; the floor of 12 meets the division without a jump, as 571 / 44 is 12 and 572 / 44 is
// 13.
int UnitOf(int height) {
    return height < 572 ? 12 : height / 44;
}

// The page and its fonts at the size, made again when the size changed. Without a font the page
// still shows, only without that text.
bool EnsurePage(int width, int height) {
    if (width <= 0 || height <= 0 || width > kPageLimit || height > kPageLimit) return false;
    // The usual case in an open menu: the old picture is kept, and DrawPage overwrites every pixel
    // of it.
    if (s_page.width == width && s_page.height == height && !s_page.pixels.empty()) return true;
    // The fonts' sizes follow the unit alone, and the pixels keep their storage while the menu
    // is open: a resize that keeps the unit is no reason to load the fonts again.
    const bool same_fonts =
        s_page.fonts_open && s_page.height > 0 && UnitOf(s_page.height) == UnitOf(height);
    if (!same_fonts) FreeFonts();
    s_page.pixels.assign(size_t(width) * size_t(height), 0);
    s_page.width = width;
    s_page.height = height;
    if (same_fonts) return true;
    const int u = UnitOf(height);
    s_page.title = text_face_open(kTitleFonts, 2, 2 * u);
    s_page.text = text_face_open(&kTextFont, 1, u);
    s_page.small = text_face_open(&kTextFont, 1, 4 * u / 5);
    // Set even when a face failed to open, so that a resize with the same unit does not try the
    // fonts again.
    s_page.fonts_open = true;
    return true;
}

uint32_t Pack(Colour c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

// Everything is drawn inside the panel, where the pixels carry the panel's alpha; around it the
// page holds the dimmed surround alone.
struct Clip {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The panel's rectangle cut to the page. DrawPage must set it before drawing: Fill and PlotGlyph
// index the pixels without any other bounds check.
Clip s_clip;
uint32_t PanelAlpha() {
    return uint32_t(kPanelAlpha) << 24;
}

void Fill(int x, int y, int w, int h, Colour c) {
    const int x0 = std::max(s_clip.x0, x), y0 = std::max(s_clip.y0, y);
    const int x1 = std::min(s_clip.x1, x + w), y1 = std::min(s_clip.y1, y + h);
    // Also catches zero or negative sizes, so callers may pass a width that shrank below nothing
    // on a small page.
    if (x1 <= x0 || y1 <= y0) return;
    const uint32_t value = Pack(c) | PanelAlpha();
    uint32_t* first = &s_page.pixels[size_t(y0) * size_t(s_page.width) + size_t(x0)];
    std::fill_n(first, x1 - x0, value);
    // The other rows as copies of the first: a rectangle may cover most of the page.
    for (int row = y0 + 1; row < y1; ++row)
        std::memcpy(first + size_t(row - y0) * size_t(s_page.width), first,
                    size_t(x1 - x0) * sizeof(uint32_t));
}

// The lines lie inside the rectangle, on its outermost pixels.
void Frame(int x, int y, int w, int h, Colour c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
}

int TextWidth(TextFace* face, const std::string& text) {
    return int(text_face_width(face, text));
}

enum Align { ALIGN_LEFT, ALIGN_RIGHT };

struct GlyphInk {
    Colour colour;
    int x0, y0, x1, y1; // the clip
};

// Called by text_face_draw with each glyph's coverage map; blends the ink's colour over what the
// page already holds, so text must be drawn after its background.
void PlotGlyph(void* context, const TextGlyph& g) {
    const GlyphInk& ink = *static_cast<const GlyphInk*>(context);
    // Blue first, to match the bit positions 0, 8 and 16 that the loop below steps through.
    const uint8_t colour[3] = {ink.colour.b, ink.colour.g, ink.colour.r};
    for (int row = 0; row < g.rows; ++row) {
        const int py = g.top + row;
        if (py < ink.y0 || py >= ink.y1) continue;
        for (int col = 0; col < g.columns; ++col) {
            const int px = g.left + col;
            if (px < ink.x0 || px >= ink.x1) continue;
            const unsigned cover = g.coverage[row * g.pitch + col];
            if (cover == 0) continue;
            uint32_t& pixel = s_page.pixels[size_t(py) * size_t(s_page.width) + size_t(px)];
            uint32_t out = PanelAlpha();
            for (int k = 0; k < 3; ++k) {
                const unsigned back = (pixel >> (8 * k)) & 0xFF;
                // Weighted mean of background and ink, with 127 added to round to the nearest
                // value. Ink 225 over 8 at coverage 128 gives (8 * 127 + 225 * 128 + 127) / 255 =
                // 117.
                out |= ((back * (255 - cover) + colour[k] * cover + 127) / 255) << (8 * k);
            }
            pixel = out;
        }
    }
}

// Single-line text, vertically centred in the box and clipped to it; returns its width.
int Text(TextFace* face, const std::string& text, int x, int y, int w, int h, Colour c,
         Align align = ALIGN_LEFT) {
    // Without a font nothing is drawn and the width is 0, so whatever is placed after this text
    // moves up to its start.
    if (!face || w <= 0 || h <= 0 || text.empty()) return 0;
    const std::string line = text_face_fit(face, text, float(w));
    const int width = TextWidth(face, line);
    const int ascender = text_face_ascender(face);
    const int descender = text_face_descender(face);
    // Centres ascender plus descender in the box, then goes down by the ascender. With a box 36
    // high, an ascender of 18 and a descender of 6, the baseline lies (36 - 24) / 2 + 18 = 24
    // below the top.
    const int baseline = y + (h - (ascender + descender)) / 2 + ascender;
    const int pen = align == ALIGN_RIGHT ? x + w - width : x;
    GlyphInk ink = {c, std::max(s_clip.x0, x), std::max(s_clip.y0, y), std::min(s_clip.x1, x + w),
                    std::min(s_clip.y1, y + h)};
    text_face_draw(face, line, float(pen), baseline, 0.0f, PlotGlyph, &ink);
    return width;
}

// A live bar: centred (-1..1 from the middle) or filled from the left (0..1).
void Bar(int x, int y, int w, int h, float value, bool centred) {
    if (w <= 2 || h <= 0) return;
    Fill(x, y, w, h, kBar);
    if (centred) {
        const int middle = x + w / 2;
        // Half the width stands for a full deflection: -0.5 in a bar 41 wide gives -10, drawn as
        // the ten pixels left of the middle. The tick is drawn last so that the fill does not hide
        // it.
        const int reach = int(std::lround(std::clamp(value, -1.0f, 1.0f) * float(w / 2)));
        if (reach > 0) Fill(middle, y, reach, h, kBarFill);
        if (reach < 0) Fill(middle + reach, y, -reach, h, kBarFill);
        Fill(middle, y, 1, h, kBarTick);
    } else {
        const int reach = int(std::lround(std::clamp(value, 0.0f, 1.0f) * float(w)));
        Fill(x, y, reach, h, kBarFill);
    }
}

// Never less than the fallback, so the layout keeps its spacing when a font is missing or reports
// small lines.
int LineHeight(TextFace* face, int fallback) {
    return face ? std::max(fallback, text_face_line_height(face)) : fallback;
}

// Lists each device with its name, kind and counts, live axis bars and the controls held now.
// These are raw readings, without dead zone or inversion, and numbers are shown from 1 where the
// code counts from 0.
void DrawDevices(int x, int top, int right, int bottom, int u, int row_h) {
    const int w = right - x;
    if (w <= 0) return;
    int y = top;
    Text(s_page.text, "DEVICES", x, y, w, row_h, kTitle);
    y += row_h;
    const int small_h = LineHeight(s_page.small, 4 * u / 5 + 2);
    const int text_h = LineHeight(s_page.text, u + 2);
    const int count = bindings_device_count();
    if (count == 0) {
        Text(s_page.small, "No joystick connected. Plug it in; it shows up here.", x, y, w, small_h,
             kDeviceText);
        return;
    }
    for (int d = 0; d < count; ++d) {
        const BindingDevice* device = bindings_device(d);
        if (!device) continue;
        // At most eight axes, two to a line, rounded up: five axes take (5 + 1) / 2 = 3 lines.
        const int axis_lines = (std::min(device->axes, 8) + 1) / 2;
        const int needed = text_h + small_h * (2 + axis_lines);
        // A device is drawn whole or not at all, and the first one that does not fit ends the
        // list, so nothing runs into the help text below.
        if (y + needed > bottom) break;
        Text(s_page.text, device->name, x, y, w, text_h, kLabel);
        y += text_h;
        const char* kind = !device->is_gamepad ? "joystick"
                           : bindings_joystick_is_bound(device->joystick)
                               ? "gamepad, bound here"
                               : "gamepad, built-in layout until you bind it";
        char info[200];
        std::snprintf(info, sizeof info, "%s, %d axes, %d buttons, %d hats", kind,
                      int(device->axes), int(device->buttons), int(device->hats));
        Text(s_page.small, info, x, y, w, small_h, kDeviceText);
        y += small_h;
        const int half = w / 2;
        const bool live = device->joystick != nullptr;
        for (int a = 0; a < std::min(device->axes, 8); ++a) {
            // Even axes go to the left half, odd ones to the right: index 5 lands in the right
            // half of the third line.
            const int cell_x = x + (a % 2) * half;
            const int line_y = y + (a / 2) * small_h;
            char number[16];
            std::snprintf(number, sizeof number, "%d", a + 1);
            Text(s_page.small, number, cell_x, line_y, u, small_h, kDeviceText);
            // SDL's lowest reading, -32768, comes out slightly below -1; Bar clamps it.
            const float value =
                live ? float(SDL_JoystickGetAxis(device->joystick, a)) / 32767.0f : 0.0f;
            Bar(cell_x + u + u / 4, line_y + small_h / 4, half - 2 * u, std::max(2, small_h / 2),
                value, true);
        }
        y += axis_lines * small_h;
        std::string held = "Held:";
        for (int b = 0; live && b < device->buttons; ++b)
            if (SDL_JoystickGetButton(device->joystick, b)) held += " " + std::to_string(b + 1);
        for (int h = 0; live && h < device->hats; ++h) {
            const uint8_t v = SDL_JoystickGetHat(device->joystick, h);
            if (v == SDL_HAT_CENTERED) continue;
            char part[32];
            std::snprintf(part, sizeof part, " hat%d:%s%s%s%s", h + 1, v & SDL_HAT_UP ? "U" : "",
                          v & SDL_HAT_DOWN ? "D" : "", v & SDL_HAT_LEFT ? "L" : "",
                          v & SDL_HAT_RIGHT ? "R" : "");
            held += part;
        }
        if (held.size() > 200) held.resize(200);
        Text(s_page.small, held, x, y, w, small_h, kBoundText);
        y += small_h;
    }
}

// The page before anything is drawn: the surround, dimmed, and the panel's black nearly opaque,
// row by row as copies of a first one.
void ClearPage(const Clip& panel) {
    const int width = s_page.width, height = s_page.height;
    const uint32_t surround = uint32_t(kSurroundAlpha) << 24;
    std::vector<uint32_t> outside(size_t(width), surround), inside(size_t(width), surround);
    // The offsets go straight into the row buffers, so the panel must already be cut to the page;
    // DrawPage clamps it before the call.
    std::fill(inside.begin() + panel.x0, inside.begin() + panel.x1, PanelAlpha());
    for (int y = 0; y < height; ++y) {
        const bool in_rows = y >= panel.y0 && y < panel.y1;
        std::memcpy(&s_page.pixels[size_t(y) * size_t(width)], (in_rows ? inside : outside).data(),
                    size_t(width) * sizeof(uint32_t));
    }
}

// Redraws everything from the current state on each call and keeps no picture between calls.
// Besides pixels it leaves behind what later code reads: the panel and cell rectangles, the
// drawn-row flags and the scroll position.
void DrawPage() {
    const int width = s_page.width, height = s_page.height;
    const int u = UnitOf(height);
    const uint32_t now = clock_now_ms();

    // Panel.
    const int d = std::min(width - width / 10, 2 * height);
    // Centres a panel that takes 90 per cent of the width but at most twice the height. At 1920 x
    // 1080 it is 1728 wide, from 96 to 1824; at 3440 x 1080 the height limits it to 2160.
    const int left = (width - d) / 2, right = left + d;
    const int top = height / 20, bottom = height - height / 20;
    s_panel = {left, top, d, bottom - top};
    s_clip = {std::clamp(left, 0, width), std::clamp(top, 0, height), std::clamp(right, 0, width),
              std::clamp(bottom, 0, height)};
    s_clip.x1 = std::max(s_clip.x1, s_clip.x0);
    s_clip.y1 = std::max(s_clip.y1, s_clip.y0);
    ClearPage(s_clip);
    Fill(left, top, d, bottom - top, kPanel);
    Fill(left, top, d, 3 * u, kBand);
    Fill(left, top, d, 2, kEdgeRule);
    Fill(left, bottom - 2, d, 2, kEdgeRule);

    // The band.
    const std::string close_text = "F10 or Esc: save and close";
    const int close_w = std::min(TextWidth(s_page.small, close_text), std::max(0, d - 2 * u));
    Text(s_page.small, close_text, right - u - close_w, top, close_w, 3 * u, kBandText,
         ALIGN_RIGHT);
    // The closing hint is placed first, the title gets the room it leaves, and the subtitle starts
    // after the title's real width. On a narrow page the subtitle is therefore the first to go.
    const int title_room = std::max(0, right - u - close_w - u - (left + u));
    const int title_w = Text(s_page.title, "CONTROLS", left + u, top, title_room, 3 * u, kTitle);
    const int sub_x = left + u + title_w + u;
    Text(s_page.text, "Joysticks, HOTAS, rudder pedals and gamepads", sub_x, top,
         right - u - close_w - u - sub_x, 3 * u, kBandText);

    // The list.
    const int list_x = left + u;
    // The list takes 64 per cent of the panel and the devices the rest. For the panel 1728 wide,
    // the list is 1081 pixels: 324 for the label and 378 for each column.
    const int list_right = left + d * 64 / 100;
    const int list_w = std::max(0, list_right - list_x);
    const int label_w = list_w * 30 / 100;
    const int column_w = (list_w - label_w) / 2;
    const int column_x[BINDING_CONTROLS] = {list_x + label_w, list_x + label_w + column_w};
    const int row_h = std::max(1, 3 * u / 2);
    const int rows_top = top + 4 * u;
    // Whole rows between the column titles and the footer. At a height of 1080 that is (1026 - 96
    // - 150) / 36 = 21; a tiny page still shows one.
    const int visible = std::max(1, (bottom - 4 * u - rows_top) / row_h);

    // A reference, so the scroll position is kept in the state and the list moves only when the
    // selection would leave the view.
    int& first = s_state.first_visible;
    const int sel = s_state.selected_row;
    // Scrolling up to the first row of a group brings its header into view with it.
    if (sel < first) first = (sel > 0 && s_rows[sel - 1].kind == ROW_HEADER) ? sel - 1 : sel;
    // Scrolling down puts the selection on the last visible row: row 25 with 21 visible makes row
    // 5 the first.
    if (sel > first + visible - 1) first = std::max(0, sel - visible + 1);
    first = std::clamp(first, 0, CONTROLS_MENU_ROWS - 1);

    const int titles_y = rows_top - row_h;
    Text(s_page.small, "FIRST CONTROL", column_x[0] + u / 2, titles_y, column_w - u, row_h,
         kColumnTitle);
    Text(s_page.small, "SECOND CONTROL", column_x[1] + u / 2, titles_y, column_w - u, row_h,
         kColumnTitle);
    if (first > 0)
        Text(s_page.small, "(more above)", list_x, titles_y, label_w - u / 2, row_h, kColumnTitle);

    // Cleared before each draw, so that rows scrolled out of view stop answering clicks through
    // their old rectangles.
    std::fill(std::begin(s_row_drawn), std::end(s_row_drawn), false);
    const int last = std::min(CONTROLS_MENU_ROWS, first + visible);
    // Counted from the capture's start, so the prompt begins in its bright colour every time.
    const bool blink_on = ((now - s_state.capture_start_ms) / CONTROLS_MENU_BLINK_MS) % 2 == 0;
    for (int r = first; r < last; ++r) {
        const int y = rows_top + (r - first) * row_h;
        const Row& row = s_rows[r];
        if (row.kind == ROW_HEADER) {
            Text(s_page.text, row.label, list_x, y, list_w, row_h - 1, kTitle);
            Fill(list_x, y + row_h - 1, list_w, 1, kRule);
            continue;
        }
        s_row_drawn[r] = true;
        if (r == sel) Fill(list_x, y, list_w, row_h, kSelected);
        int label_text_w = label_w - u / 2;
        if (row.kind == ROW_AXIS) {
            const int bar_w = label_w * 40 / 100;
            label_text_w = label_w - bar_w - u / 2;
            const int bar_h = std::max(2, row_h / 4);
            // The throttle runs from 0 to 1 and fills from the left; the other axes deflect both
            // ways from the middle. The value is the axis as bound, not a raw device reading.
            Bar(list_x + label_w - bar_w - u / 4, y + (row_h - bar_h) / 2, bar_w, bar_h,
                bindings_axis_input(row.index), row.index != BINDING_THROTTLE);
        }
        Text(s_page.text, row.label, list_x + u / 4, y, label_text_w - u / 4, row_h, kLabel);
        for (int c = 0; c < BINDING_CONTROLS; ++c) {
            // Slightly smaller than its slot, so that neighbouring cells stay apart. The same
            // rectangle serves the frame, the text and the mouse test, which keeps what is seen
            // and what is clickable in step.
            const ControlsMenuRect cell = {column_x[c] + 2, y + 1, column_w - 4, row_h - 2};
            s_cells[r][c] = cell;
            const Binding* b = CellBinding(r, c);
            const bool chosen = r == sel && c == s_state.selected_column;
            std::string text;
            Colour colour = kEmptyText;
            if (chosen && s_state.capturing) {
                text = row.kind == ROW_AXIS ? "Move the axis...  (Esc: cancel)"
                                            : "Press a button or hat...  (Esc: cancel)";
                colour = blink_on ? kCaptureOn : kCaptureOff;
            } else {
                char describe[160];
                bindings_describe(b, describe, sizeof describe);
                text = describe;
                if (b && b->kind != BINDING_NONE) colour = kBoundText;
            }
            if (chosen) Frame(cell.x, cell.y, cell.w, cell.h, kFrame);
            Text(s_page.small, text, cell.x + u / 2, cell.y, cell.w - u, cell.h, colour);
        }
    }
    if (last < CONTROLS_MENU_ROWS)
        Text(s_page.small, "(more below)", list_x, rows_top + visible * row_h, list_w, row_h,
             kColumnTitle);

    // Devices, right of the list.
    DrawDevices(list_right + 2 * u, titles_y, right - u, bottom - 4 * u, u, row_h);

    // Help and status.
    const int foot = bottom - 3 * u;
    Fill(left + u, foot, d - 2 * u, 1, kRule);
    // Two such lines fit the footer of 3 units: with a unit of 24, help starts 6 below the rule
    // and status ends at 6 + 30 + 30 = 66 of 72.
    const int line_h = 5 * u / 4;
    Text(s_page.small,
         "Up/Down: action    Left/Right: first or second control    Enter or click: bind (move "
         "the axis, press the button)    Del or right-click: clear    I: invert axis    +/-: dead "
         "zone    R: defaults",
         left + u, foot + u / 4, d - 2 * u, line_h, kBandText);
    if (s_state.status[0] && now - s_state.status_ms < CONTROLS_MENU_STATUS_MS)
        Text(s_page.small, s_state.status, left + u, foot + u / 4 + line_h, d - 2 * u, line_h,
             kStatus);
}

// ---- Window and events ----

void PageSize(SDL_Window* window, int* width, int* height) {
    // Without a window the page still gets a size, so the menu can be drawn and dumped all the
    // same.
    if (!window) {
        *width = CONTROLS_MENU_DEFAULT_WIDTH;
        *height = CONTROLS_MENU_DEFAULT_HEIGHT;
        return;
    }
    SDL_GetWindowSizeInPixels(window, width, height);
}

void HandleMouseButton(SDL_Window* window, const SDL_MouseButtonEvent& button) {
    // A click must not move the selection away from the cell that is waiting for its control.
    if (s_state.capturing) return;
    int x = button.x, y = button.y;
    // Window coordinates to page pixels (they differ on high-density displays).
    if (window && s_page.width > 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w > 0 && h > 0) {
            // Multiplied in 64 bits before dividing, to lose no precision: x = 400 in a window 960
            // wide with a page of 1920 pixels becomes 800.
            x = int(int64_t(x) * s_page.width / w);
            y = int(int64_t(y) * s_page.height / h);
        }
    }
    for (int r = 0; r < CONTROLS_MENU_ROWS; ++r) {
        if (!s_row_drawn[r] || s_rows[r].kind == ROW_HEADER) continue;
        for (int c = 0; c < BINDING_CONTROLS; ++c) {
            const ControlsMenuRect& cell = s_cells[r][c];
            if (x < cell.x || x >= cell.x + cell.w || y < cell.y || y >= cell.y + cell.h) continue;
            s_state.selected_row = r;
            s_state.selected_column = c;
            // The right button clears the cell; any other button selects it and starts a capture,
            // as Enter does.
            if (button.button == SDL_BUTTON_RIGHT) {
                if (Binding* b = CellBinding(r, c)) *b = {};
                SetStatus("Cleared.");
            } else {
                StartCapture();
            }
            return;
        }
    }
}

// 1 when the menu is to close after this pass.
int DrainEvents(SDL_Window* window) {
    // The queue is emptied even after a closing key, and both wishes are remembered until the end.
    // Event types not handled here are dropped, key releases among them, which is why
    // controls_menu_close clears the held keys.
    int close = 0, quit = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            quit = 1;
            break;
        case SDL_KEYDOWN:
            if (HandleKey(event.key)) close = 1;
            break;
        case SDL_MOUSEBUTTONDOWN:
            HandleMouseButton(window, event.button);
            break;
        case SDL_MOUSEWHEEL:
            HandleWheel(event.wheel);
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            // The menu's device list is refreshed first, then the game's joystick code hears of
            // the same change. SDL gives a device index for an added device and an instance id for
            // a removed one, so the event type is passed along.
            bindings_rescan();
            joy_device_event(event.type, event.jdevice.which);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            bindings_rescan();
            joy_device_event(event.type, event.cdevice.which);
            break;
        default:
            break;
        }
    }
    // Put back for the game's own pump, which ends the program as usual.
    if (quit) {
        // Pushed only once the queue is empty: inside the loop, SDL_PollEvent would hand it
        // straight back and the loop would not end.
        SDL_Event again = {};
        again.type = SDL_QUIT;
        again.quit.timestamp = SDL_GetTicks();
        SDL_PushEvent(&again);
    }
    return close || quit;
}

} // namespace

// Points to the live state, so what the caller reads through it changes with later passes.
const ControlsMenuState* controls_menu_state() {
    return &s_state;
}

void controls_menu_select(int row, int column) {
    // May be called before the menu was ever opened, when the row kinds tested next would not be
    // filled in.
    if (s_rows[1].label == nullptr) BuildRows();
    if (row < 0 || row >= CONTROLS_MENU_ROWS || s_rows[row].kind == ROW_HEADER) return;
    if (column < 0 || column >= BINDING_CONTROLS) return;
    s_state.selected_row = row;
    s_state.selected_column = column;
}

// Answers from the last draw: 0 for a header, a row out of view or before anything was drawn, and
// then the rectangle is left untouched. A null rect just asks whether the cell is visible.
int controls_menu_cell_rect(int row, int column, ControlsMenuRect* rect) {
    if (row < 0 || row >= CONTROLS_MENU_ROWS || column < 0 || column >= BINDING_CONTROLS ||
        !s_row_drawn[row])
        return 0;
    if (rect) *rect = s_cells[row][column];
    return 1;
}

ControlsMenuRect controls_menu_panel_rect() {
    return s_panel;
}

// The selection and scroll position survive from the last time the menu was open; capture, status
// and pass count start anew.
void controls_menu_open() {
    BuildRows();
    s_state.selected_row = std::clamp(int(s_state.selected_row), 0, CONTROLS_MENU_ROWS - 1);
    while (s_state.selected_row < CONTROLS_MENU_ROWS - 1 &&
           s_rows[s_state.selected_row].kind == ROW_HEADER)
        ++s_state.selected_row;
    s_state.capturing = 0;
    s_state.status[0] = '\0';
    s_state.status_ms = 0;
    s_state.passes = 0;
    std::fill(std::begin(s_row_drawn), std::end(s_row_drawn), false);
    std::fputs("controls: menu open\n", stderr);
}

// One round of the menu: 1 to go on, 0 to close. Events come first, so that a capture they start
// or cancel is settled before the step below and the drawing show the result.
int controls_menu_pass(SDL_Window* window) {
    const uint32_t start_ms = clock_now_ms();
    int close = DrainEvents(window);
    // A quit signal (SIGTERM, Ctrl+C) ends the menu as well; the game's pump then quits.
    if (clock_quit_requested()) close = 1;

    if (s_state.capturing) {
        // Brings the joystick readings up to date before CaptureStep compares them.
        SDL_JoystickUpdate();
        CaptureStep();
        // Asked again because CaptureStep may just have made the binding; without this, one made
        // at the last moment would be reported as a timeout.
        if (s_state.capturing &&
            clock_now_ms() - s_state.capture_start_ms >= CONTROLS_MENU_CAPTURE_MS) {
            s_state.capturing = 0;
            SetStatus("Nothing moved: not changed.");
        }
    }

    int width = 0, height = 0;
    PageSize(window, &width, &height);
    // Null when the window has no usable size, for instance 0 x 0. The pass then shows nothing new
    // but still updates the audio and waits.
    if (const uint32_t* pixels = controls_menu_draw(width, height)) {
        present_show_overlay(reinterpret_cast<const uint8_t*>(pixels), width, height);
        // The count starts at 0, so the first pass already writes a dump when the variable names a
        // path.
        if (s_state.passes % CONTROLS_MENU_DUMP_PASSES == 0) {
            const char* dump = std::getenv("SR1_PRISM_MENU_DUMP");
            if (dump && *dump) controls_menu_write_dump(dump);
        }
    }
    ++s_state.passes;

    events_update_audio();
    present_idle();
    // The rest of the pass's 10 ms, unless showing the page already took them (a vsynced
    // present); a scripted event ends it early.
    screen_wait_pass(start_ms, CONTROLS_MENU_PASS_MS);
    return close ? 0 : 1;
}

// Ends the menu in order: the overlay goes before the pixels it was made from are freed, and the
// bindings, edited in place until now, are saved after the last edit.
void controls_menu_close() {
    present_hide_overlay();
    present_idle();
    FreePage();
    s_state.capturing = 0;
    controls_save();
    joy_release_bound_devices();
    // The key-ups the menu swallowed (the actions' releases, keys let go while it was open)
    // never reached the game: nothing it held at F10 may stay down.
    ClearKeysKeepModifiers();
    FlushEvents();
    std::fputs("controls: menu closed\n", stderr);
}

void controls_menu_run(SDL_Window* window) {
    // If no window has the keyboard focus either, it stays null and the page takes its default
    // size.
    if (!window) window = SDL_GetKeyboardFocus();
    controls_menu_open();
    while (controls_menu_pass(window)) {
    }
    controls_menu_close();
}

// Returns the page's own buffer, width * height pixels without padding. It belongs to the menu and
// holds good until the page is resized or freed; null when the size is out of range.
const uint32_t* controls_menu_draw(int width, int height) {
    if (!EnsurePage(width, height)) return nullptr;
    if (s_rows[1].label == nullptr) BuildRows();
    DrawPage();
    return s_page.pixels.data();
}

int controls_menu_write_dump(const char* path) {
    if (!path || !*path || s_page.pixels.empty()) return 0;
    const int w = s_page.width, h = s_page.height;
    size_t row_bytes = 0;
    std::vector<uint8_t> file = dump_bmp24_top_down(w, h, &row_bytes);
    // Offset 34 of a BMP header is the size of the image data: the stored row length, padding
    // included, times the height.
    write_le32(&file[34], uint32_t(row_bytes * size_t(h)));
    for (int y = 0; y < h; ++y) {
        // The pixels follow 54 bytes of headers, 14 for the file and 40 for the image.
        uint8_t* out = &file[54 + size_t(y) * row_bytes];
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s_page.pixels[size_t(y) * size_t(w) + size_t(x)];
            const unsigned a = p >> 24;
            for (int k = 0; k < 3; ++k) { // blue, green, red
                const unsigned c = (p >> (8 * k)) & 0xFF;
                // A 24-bit file has no alpha, so the page is laid over a flat grey in place of the
                // game's picture. The black surround at alpha 150 becomes 105 * 96 / 255 = 39.
                out[3 * x + k] = uint8_t((c * a + (255 - a) * kDumpGrey) / 255);
            }
        }
    }
    return dump_write_bytes(path, file);
}

// Frees the page first, which closes its fonts, then puts the state, rectangles and snapshots
// back. The row table stays as built.
void ResetControlsMenuState() {
    FreePage();
    s_state = InitialState();
    std::memset(s_cells, 0, sizeof s_cells);
    std::fill(std::begin(s_row_drawn), std::end(s_row_drawn), false);
    s_panel = {};
    s_clip = {};
    std::memset(s_looks, 0, sizeof s_looks);
}
