/*
 * Expands format strings into characters and puts them on a viewport through one shared current
 * text window. The formatter hands each character to a sink, which either draws it at the window's
 * cursor at once or stores it in the window's buffer, to be laid out later with word wrap.
 * Measuring and drawing both read the current window's font, so a window has to be made current
 * and given a font before text is measured or printed. The rest loads and checks fonts on demand,
 * draws large text from shape frames, reports errors and offers small clock and rectangle helpers.
 */
#include "engine/text.h"

#include "engine/font_glyph.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/popup.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/presenter.h"
#include "platform/win32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>

// The screen, no font, no buffer; white on unpainted.
constexpr TextWindow defaultTextWindow = {
    .viewport = &dibViewport,
    .x = 0,
    .y = 0,
    .font = nullptr,
    .foreground = 15,
    .background = TEXT_UNPAINTED,
    .buffer_start = nullptr,
    .write_position = nullptr,
    .justification = 0,
    .buffer_size_bytes = 0,
};
static TextWindow g_default_window = defaultTextWindow;
// May be null, since SetTextWindow stores whatever it is given; the functions here that use it
// test it first.
TextWindow* pCurrentTextWindow = &g_default_window;
TextWindow screenTextWindow;
Viewport screenTextViewport;
// Filled on demand by SetWindowFont, one slot per font number. Windows hold the bare pointer from
// here, so a window needs its font set again once FreeFont has released that font.
const uint8_t* apLoadedFont[FONT_COUNT] = {};
const Shape* pBigFont = nullptr;

namespace {

// The frames follow the letter range directly: 'z' - 'A' is 57, so the period is 58 and the comma
// 59.
constexpr int BIG_FONT_PERIOD_FRAME = 58;
constexpr int BIG_FONT_COMMA_FRAME = 59;
constexpr int BIG_TEXT_BAND_ROWS = 128;
constexpr int BIG_TEXT_LINE_ROWS = 16;
constexpr int BIG_TEXT_SPACE = 6;

// Keeps the log to one line, where otherwise there would be one for every dropped character.
bool g_warned_unsized_buffer = false;

// Digits come out lowest first and are sent in reverse. Twelve places suffice for the bases in
// use, 10 and 16, as the largest value, 4294967295, has ten decimal digits. The loop body runs
// once even for zero, which prints "0".
void SinkDigits(TextSink sink, uint32_t value, int base) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value % uint32_t(base)];
        value /= uint32_t(base);
    } while (value);
    while (n)
        sink(digits[--n]);
}

void SinkSigned(TextSink sink, int32_t value) {
    if (value < 0) {
        sink('-');
        // Negating as unsigned keeps the lowest value defined: -2147483648 becomes 2147483648
        // without signed overflow.
        SinkDigits(sink, uint32_t(0) - uint32_t(value), 10);
    } else
        SinkDigits(sink, uint32_t(value), 10);
}

bool OnFrameBuffer(const TextWindow* window) {
    return window && ViewportIsScreen(window->viewport);
}

std::string FormatV(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up an argument list, so it works on a copy and leaves the original
    // for the real pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    // One byte more than the text, for the terminator vsnprintf writes; the resize below takes it
    // off again.
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    return text;
}

bool IsBigFontLetter(int c) {
    // The range includes the six characters between 'Z' and 'a', which take frames 26 to 31, so
    // 'a' lands on frame 32.
    return c >= 'A' && c <= 'z';
}

int BigFontFrame(int c) {
    if (IsBigFontLetter(c)) return c - 'A';
    if (c == '.') return BIG_FONT_PERIOD_FRAME;
    if (c == ',') return BIG_FONT_COMMA_FRAME;
    // Callers test for a negative frame and skip the character, with neither a picture nor an
    // advance.
    return -1;
}

// The frame's right edge when drawn unscaled at x = 0.
int BigFontRightEdge(int frame) {
    // Zeroed because GetShapeFrameRect leaves the rectangle untouched for a missing frame; the
    // edge is then 0.
    ScreenRect rect{0, 0, 0, 0};
    GetShapeFrameRect(&rect, 0, 0, pBigFont, frame);
    return rect.right;
}

int BigSpaceScaled(int scale) {
    // The scale is 8.8, so 256 gives 6 pixels and 128 gives 3.
    return scale * 6 / 256;
}

// The letter's advance at a scale: scale / 128 + its transformed right edge at (0, 0) + 1.
int BigLetterAdvanceScaled(int c, int scale) {
    ScreenRect rect{0, 0, 0, 0};
    GetTransformedShapeRect(&frameViewport, 0, 0, pBigFont, c - 'A', 0, scale, 0, &rect);
    // At scale 256 the added gap is 2, so the next letter starts 3 pixels after this one's right
    // edge.
    return (int16_t(scale) >> 7) + rect.right + 1;
}

} // namespace

// ---- The printer ----

void FormatText(TextSink sink, const char* format, TextArgList args) {
    if (!sink || !format) return;
    int next = 0;
    // Gives null once the arguments run out, so a format with too many codes prints nothing for
    // the extra ones.
    auto take = [&]() -> const TextArg* {
        return next < args.count && args.items ? &args.items[next++] : nullptr;
    };
    // An argument of the wrong kind is still consumed, so the codes after it keep their own
    // arguments.
    auto number = [&](int32_t* out) {
        const TextArg* a = take();
        if (!a || a->kind() != TextArg::Kind::Number) return false;
        *out = a->number();
        return true;
    };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            sink(uint8_t(*p));
            continue;
        }
        char code = *++p;
        // A '%' at the very end stops here; going on would step past the terminator.
        if (!code) return;
        TextWindow* window = pCurrentTextWindow;
        int32_t v;
        switch (code) {
        case 'd':
            // The lower-case number codes keep only the low 16 bits: 65535 prints as -1 with 'd',
            // and 70000 as 4464 with 'u'. 'D' and 'U' print all 32.
            if (number(&v)) SinkSigned(sink, int16_t(v));
            break;
        case 'u':
            if (number(&v)) SinkDigits(sink, uint16_t(v), 10);
            break;
        case 'x':
            if (number(&v)) SinkDigits(sink, uint16_t(v), 16);
            break;
        case 'D':
            if (number(&v)) SinkSigned(sink, v);
            break;
        case 'U':
            if (number(&v)) SinkDigits(sink, uint32_t(v), 10);
            break;
        case 'c':
            if (number(&v)) sink(uint8_t(v));
            break;
        case 's': {
            const TextArg* a = take();
            if (a && a->kind() == TextArg::Kind::Text && a->text())
                for (const char* s = a->text(); *s; ++s)
                    sink(uint8_t(*s));
            break;
        }
        // This code and the four after it change the window at once and send nothing to the sink.
        // In a buffered print they therefore take effect before the stored text is drawn by 'P'.
        case 'X':
            if (number(&v) && window) window->x = int16_t(v);
            break;
        case 'Y':
            if (number(&v) && window) window->y = int16_t(v);
            break;
        case 'F':
            if (number(&v) && window) window->foreground = uint8_t(v);
            break;
        case 'B':
            if (number(&v) && window) window->background = uint8_t(v);
            break;
        case 'J':
            if (number(&v) && window) window->justification = uint8_t(v);
            break;
        case 'P':
            // Lays out what the buffer holds so far with the window's present settings; it takes
            // no argument and does not empty the buffer.
            if (window && window->buffer_start) PrintWrapped(window->buffer_start);
            break;
        default:
            // An unknown code prints itself and takes no argument, which is also how "%%" gives a
            // percent sign.
            sink(uint8_t(code));
            break;
        }
    }
}

void SetTextWindow(TextWindow* window) {
    pCurrentTextWindow = window;
}

void SetTextPosition(int x, int y) {
    if (!pCurrentTextWindow) return;
    pCurrentTextWindow->x = int16_t(x);
    pCurrentTextWindow->y = int16_t(y);
}

void SetWindowBuffer(TextWindow* window, char* buffer, size_t size_bytes) {
    if (!window) return;
    window->buffer_start = buffer;
    // The size field has 16 bits, so larger buffers are used only up to 65535 bytes. The window
    // borrows the buffer, which must outlive its use here.
    window->buffer_size_bytes = buffer ? uint16_t(std::min<size_t>(size_bytes, UINT16_MAX)) : 0;
    ResetWindowText(window);
}

void PrintTextArgs(const char* format, TextArgList args) {
    FormatText(PrintChar, format, args);
    // Marked once after the whole text, and only when the window draws on the screen.
    if (OnFrameBuffer(pCurrentTextWindow)) DIBmarkDirty();
}

void PrintBufferedArgs(const char* format, TextArgList args) {
    TextWindow* window = pCurrentTextWindow;
    // Rewinding makes each call overwrite the previous text instead of adding to it.
    if (window) window->write_position = window->buffer_start;
    FormatText(BufferTextChar, format, args);
    if (OnFrameBuffer(pCurrentTextWindow)) DIBmarkDirty();
}

void BufferTextChar(int character) {
    TextWindow* w = pCurrentTextWindow;
    if (!w || !w->buffer_start) return;
    // With no known capacity no write can be bounded, so the character is dropped.
    if (w->buffer_size_bytes == 0) {
        if (!g_warned_unsized_buffer)
            LogPrintf("BufferTextChar: a text window's buffer has no size; its text is dropped\n");
        g_warned_unsized_buffer = true;
        return;
    }
    if (!w->write_position) w->write_position = w->buffer_start;
    size_t used = size_t(w->write_position - w->buffer_start);
    // Room is kept for the character and its terminator, so a 10-byte buffer holds 9 characters;
    // further ones are dropped silently.
    if (used + 1 >= w->buffer_size_bytes) return;
    *w->write_position++ = char(character);
    *w->write_position = '\0';
}

void PrintChar(int character) {
    TextWindow* w = pCurrentTextWindow;
    if (!w) return;
    int c = character & 0xFF;
    if (c == 0) return;
    // A carriage return only goes back to the left edge, while a newline also moves down one font
    // height.
    if (c == '\r' || c == '\n') {
        if (w->viewport) w->x = w->viewport->left;
        if (c == '\n') w->y = int16_t(w->y + GetFontHeight(w->font));
        return;
    }
    // DrawGlyph moves the cursor x on by the width passed here. Nothing wraps at this level;
    // PrintWrapped decides line breaks beforehand.
    DrawGlyph(c, w, GetFontHeight(w->font), GlyphWidth(c), w->y);
}

void PrintWrapped(const char* text) {
    TextWindow* w = pCurrentTextWindow;
    if (!w || !w->viewport || !text) return;
    const int left = w->viewport->left, right = w->viewport->right;
    const char* p = text;
    // Each turn handles one line: skip spaces, measure from the cursor to find where the line
    // ends, place it, print it, then move down if it wrapped.
    for (;;) {
        while (*p == ' ')
            ++p;
        // Kept so that a centred line can put the cursor back where it started.
        const int start_x = w->x;
        const char* line = p;
        const char* end = p;
        const char* last_space = nullptr;
        bool wraps = false, text_ends = false;
        int x = w->x;
        for (const char* q = p;; ++q) {
            int c = uint8_t(*q);
            if (c == 0) {
                end = q;
                text_ends = true;
                break;
            }
            if (c == '\n' || c == '\r') {
                // The break character belongs to the line, so PrintChar makes the move when it is
                // printed. "\r\n" moves down just one row, because the '\r' alone changes only x.
                end = q + 1;
                break;
            }
            int width = GlyphWidth(c);
            // A character has to end before the right edge: with right at 100, an 8-pixel glyph at
            // x 92 already wraps.
            if (x + width < right) {
                if (c == ' ') last_space = q;
                x += width;
                continue;
            }
            // The line ends at a space where it can, and the next turn skips that space. In "AB
            // CD" with no room for the D, the line is "AB" and "CD" moves down whole.
            wraps = true;
            if (c == ' ')
                end = q;
            else if (last_space)
                end = last_space;
            // A word with no space before it on this line: break inside the word. When not
            // even its first character fits, start a fresh line, and on a fresh line print
            // that one character alone, so the text always moves on.
            else if (q > line)
                end = q;
            else if (w->x > left)
                end = q;
            else
                end = q + 1;
            break;
        }
        int printed_width = 0;
        // Break characters are left out, as their entries in the font's width table would shift a
        // centred line.
        for (const char* q = line; q < end; ++q)
            if (*q != '\n' && *q != '\r') printed_width += GlyphWidth(uint8_t(*q));
        // Centring uses the viewport's span, not the cursor: left 10, right 110 and a 41-pixel
        // line give x = 10 + 60 / 2 = 40.
        if (w->justification == TEXT_CENTRED)
            w->x = int16_t(left + ((right - left) - printed_width + 1) / 2);
        for (const char* q = line; q < end; ++q)
            PrintChar(uint8_t(*q));
        if (w->justification == TEXT_CENTRED) w->x = int16_t(start_x);
        // Only a wrapped line needs the move here; a line ended by a break character has already
        // moved while printing. This comes after the centred restore, so a wrapped line starts the
        // next one at the left edge.
        if (wraps) {
            w->x = int16_t(left);
            w->y = int16_t(w->y + GetFontHeight(w->font));
        }
        if (text_ends) return;
        p = end;
    }
}

void PrintWrappedAt(TextWindow* window, int x, int y, const char* text, int justification) {
    if (!window) return;
    SetTextWindow(window);
    window->x = int16_t(x);
    window->y = int16_t(y);
    // The justification applies to this call only and is put back below. The window stays current
    // and its cursor stays where the text ended.
    uint8_t own = window->justification;
    window->justification = uint8_t(justification);
    PrintWrapped(text);
    window->justification = own;
    if (OnFrameBuffer(window)) DIBmarkDirty();
}

void ResetWindowText(TextWindow* window) {
    if (!window) return;
    window->write_position = window->buffer_start;
    // Without a size there may be no room even for the terminator, so nothing is written.
    if (window->buffer_start && window->buffer_size_bytes) window->buffer_start[0] = '\0';
}

int ClearTextWindow(TextWindow* window) {
    if (window && window->viewport)
        FillViewport(window->viewport,
                     window->background == TEXT_UNPAINTED ? 0 : window->background);
    return 0;
}

// ---- Fonts ----

const char* CheckFontData(const uint8_t* font, size_t size) {
    // Gives null for a usable header, else the reason for the log. The size test must come before
    // the height is read, and glyph offsets are not checked here.
    if (!font) return "no data";
    if (size < FONT_HEADER_BYTES) return "shorter than the 772-byte font header";
    if (read_le16s(font) < 0) return "negative line height";
    return nullptr;
}

int SetWindowFont(TextWindow* window, int font_number, int foreground, int background) {
    if (!window) return -1;
    // A bad number returns before anything changes. A failed load, by contrast, still sets the
    // window's font to null and makes the window current.
    if (font_number < 0 || font_number >= FONT_COUNT) {
        LogPrintf("SetWindowFont: there is no font %d\n", font_number);
        return -1;
    }
    if (!apLoadedFont[font_number]) {
        uint8_t* block = static_cast<uint8_t*>(
            GetPacket(FONT_FILE, font_number, font_number == FONT_MESSAGE_BOX ? 16 : 0));
        if (block) {
            // A negative size counts as 0, so the header check rejects the block.
            int64_t size = MemBytesAvailable(block);
            if (const char* problem = CheckFontData(block, size < 0 ? 0 : size_t(size))) {
                // Looked up before the block is freed, since the log line names where the data
                // came from.
                const char* origin = mem_origin(block);
                LogPrintf("font %d (entry %d of data file %d, %s): %s\n", font_number, font_number,
                          FONT_FILE, origin ? origin : "?", problem);
                FreeMem(block);
                block = nullptr;
            }
        }
        // After a failure the slot stays null, so the next call tries to load the font again.
        apLoadedFont[font_number] = block;
    }
    window->font = apLoadedFont[font_number];
    window->foreground = uint8_t(foreground);
    window->background = uint8_t(background);
    pCurrentTextWindow = window;
    return window->font ? 0 : -1;
}

int FreeFont(int font_number) {
    // The message box font is never released here, because ReportError needs it for its box.
    if (font_number < 0 || font_number >= FONT_COUNT || font_number == FONT_MESSAGE_BOX) return 0;
    FreeAndClear(&apLoadedFont[font_number]);
    return 0;
}

int GetFontHeight(const uint8_t* font) {
    return font ? read_le16s(font) : 0;
}

int GlyphWidth(int character) {
    // Measures with the current window's font, so another window's text needs that window made
    // current first.
    const TextWindow* w = pCurrentTextWindow;
    if (!w || !w->font) return 0;
    return w->font[FONT_WIDTHS_AT + (character & 0xFF)];
}

int FindFontNumber(const uint8_t* font) {
    for (int n = 0; n < FONT_COUNT; ++n)
        if (font && apLoadedFont[n] == font) return n;
    return -1;
}

namespace {

// The glyph's data when it lies inside the font's block, else null.
const uint8_t* GlyphData(const uint8_t* font, int64_t font_bytes, int c, int height) {
    const int width = font[FONT_WIDTHS_AT + c];
    // Offsets are 16 bits, split over two tables: low 0x34 and high 0x12 give 0x1234. They count
    // from the start of the font, and a glyph takes width * height bytes.
    const size_t offset = size_t(font[FONT_OFFSET_LOW_AT + c]) |
                          size_t(font[FONT_OFFSET_HIGH_AT + c]) << 8;
    if (int64_t(offset) + int64_t(width) * height > font_bytes) return nullptr;
    return font + offset;
}

} // namespace

int FontGlyphCharacter(const uint8_t* font, int character) {
    // Finds fonts that draw a small letter as its capital: when both glyphs have the same ink
    // pixels the capital is returned, and in every doubtful case the character itself.
    if (character < 'a' || character > 'z' || !font) return character;
    const int64_t font_bytes = MemBytesAvailable(font);
    if (font_bytes < int64_t(FONT_HEADER_BYTES)) return character;
    const int capital = character - 'a' + 'A';
    const int width = font[FONT_WIDTHS_AT + character], height = GetFontHeight(font);
    // Different widths cannot be the same picture, and a height below 1 would leave no pixels to
    // compare and so match by default.
    if (width != font[FONT_WIDTHS_AT + capital] || height < 1) return character;
    const uint8_t* lower = GlyphData(font, font_bytes, character, height);
    const uint8_t* upper = GlyphData(font, font_bytes, capital, height);
    if (!lower || !upper) return character;
    const uint8_t ink = font[2];
    // Only ink against not-ink counts, so glyphs that differ merely in their other pixel values
    // still match.
    for (int i = 0; i < width * height; ++i)
        if ((lower[i] == ink) != (upper[i] == ink)) return character;
    return capital;
}

// ---- Errors ----

void FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The message is complete before EMShutDown runs, so raster_fatal needs nothing more from the
    // arguments.
    std::string text = FormatV(format, args);
    va_end(args);
    EMShutDown();
    raster_fatal(text.c_str());
}

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    // The text goes in as an argument to "%s", so a percent sign inside it is not taken for a
    // code.
    if (ShowMessageBox(FONT_MESSAGE_BOX, "%s", text.c_str())) {
        WaitForFreshKey(1);
        CloseMessageBox();
        return;
    }
    // Without a box the message goes to the log, and the wait for a key still happens.
    LogPrintf("%s\n", text.c_str());
    WaitForFreshKey(1);
}

// ---- Big font ----

int BigTextWidth(const char* text) {
    int width = 0;
    // Stops at a newline, which lets DrawBigTextCentered measure any line by passing its first
    // character. Characters without a frame add nothing.
    for (const char* p = text; p && *p && *p != '\n'; ++p) {
        if (*p == ' ')
            width += BIG_TEXT_SPACE;
        else if (int frame = BigFontFrame(uint8_t(*p)); frame >= 0)
            width += BigFontRightEdge(frame) + 2;
    }
    return width;
}

void DrawBigTextCentered(const Viewport* viewport, const char* text) {
    if (!text) return;
    int lines = 1;
    for (const char* p = text; *p; ++p)
        lines += *p == '\n';
    // Three lines, for example, start at (128 - 48) / 2 = row 40.
    int y = (BIG_TEXT_BAND_ROWS - BIG_TEXT_LINE_ROWS * lines) / 2;
    int x = (FRAME_WIDTH - BigTextWidth(text)) / 2;
    for (const char* p = text; *p; ++p) {
        int c = uint8_t(*p);
        if (c == '\n') {
            y += BIG_TEXT_LINE_ROWS;
            // Each line is centred on its own, measured from the character after the newline.
            x = (FRAME_WIDTH - BigTextWidth(p + 1)) / 2;
        } else if (c == ' ') {
            x += BIG_TEXT_SPACE;
        } else if (int frame = BigFontFrame(c); frame >= 0) {
            DrawShape(viewport, x, y, pBigFont, frame);
            x += BigFontRightEdge(frame) + 2;
        }
    }
    if (ViewportIsScreen(viewport)) DIBmarkDirty();
}

int BigTextWidthScaled(const char* text, int scale) {
    int width = 0;
    for (const char* p = text; p && *p && *p != '\n'; ++p) {
        // Periods and commas have no width here, matching DrawBigTextScaled, which does not draw
        // them. The two must agree or the text drifts off centre.
        if (IsBigFontLetter(uint8_t(*p)))
            width += BigLetterAdvanceScaled(uint8_t(*p), scale);
        else if (*p == ' ')
            width += BigSpaceScaled(scale);
    }
    return width;
}

void DrawBigTextScaled(const char* text, int x, int y, int scale) {
    if (!text) return;
    // The x passed in is the middle of the text, not its left edge.
    x -= BigTextWidthScaled(text, scale) / 2;
    // Raises the row in step with the scale: 8 rows at scale 256, 4 at 128.
    int row = y - (int16_t(scale) >> 5);
    for (const char* p = text; *p && *p != '\n'; ++p) {
        int c = uint8_t(*p);
        if (IsBigFontLetter(c)) {
            DrawShapeScaled(&frameViewport, x, row, pBigFont, c - 'A', 0, scale, 0);
            x += BigLetterAdvanceScaled(c, scale);
        } else if (c == ' ') {
            x += BigSpaceScaled(scale);
        }
    }
}

// ---- Clock and utilities ----

void SplitClockTicks(uint32_t ticks, uint8_t out[4]) {
    // Sixty ticks make a second, and the order is ticks, seconds, minutes, hours. 220000 ticks
    // give {40, 6, 1, 1}; the hours wrap after 23.
    out[0] = uint8_t(ticks % 60);
    out[1] = uint8_t((ticks / 60) % 60);
    out[2] = uint8_t((ticks / 3600) % 60);
    out[3] = uint8_t((ticks / 216000) % 24);
}

void GetClockTime(uint8_t out[4]) {
    SplitClockTicks(GetGameTicks(), out);
}

int PointInRect(int x, int y, const ScreenRect* rect) {
    if (!rect) return 0;
    // Coordinates are cut to 16 bits like the rectangle tests they feed, and all four edges count
    // as inside.
    int16_t sx = int16_t(x), sy = int16_t(y);
    return sx >= rect->left && sx <= rect->right && sy >= rect->top && sy <= rect->bottom;
}

void MergeRects(ScreenRect* out, const ScreenRect* a, const ScreenRect* b) {
    // The result is built in full before it is stored, so out may be the same rectangle as a or b.
    if (!out || !a || !b) return;
    *out = ScreenRect{MinShort(a->left, b->left), MinShort(a->top, b->top),
                      MaxShort(a->right, b->right), MaxShort(a->bottom, b->bottom)};
}

void SyncDisplay() {
    present_idle();
}

void SetPaletteRGB(const uint8_t rgb[768]) {
    DIBsetPaletteRGB(rgb);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetTextState() {
    g_default_window = defaultTextWindow;
    pCurrentTextWindow = &g_default_window;
    std::fill(std::begin(apLoadedFont), std::end(apLoadedFont), nullptr);
    pBigFont = nullptr;
    g_warned_unsized_buffer = false;
}

void EraseLastChar() {
    TextWindow* window = pCurrentTextWindow;
    // Requiring at least one buffered character also keeps the look at the last one below valid.
    if (!window || !window->viewport || !window->buffer_start ||
        window->write_position <= window->buffer_start)
        return;
    std::string pending(window->buffer_start, window->write_position);
    int width = MeasureTextWidth(pending.c_str());
    int last = GlyphWidth(uint8_t(pending.back()));
    int left = window->viewport->left;
    int height = GetFontHeight(window->font);
    HideMouse();
    // Takes the buffered text as one row drawn from the viewport's left edge. With left 10, width
    // 50 and a last glyph of 8, columns 52 to 59 are filled.
    FillBox(window->viewport, left + width - last, window->y, left + width - 1,
            window->y + height - 1, window->background);
    ShowMouse();
    // Only the picture and the cursor step back; the buffer and its write position still hold the
    // character, so shortening them is left to the caller.
    window->x = int16_t(window->x - last);
}
