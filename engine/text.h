// The text printer, fonts and text windows: all of the game's own text goes through one printer,
// FormatText, whose format strings carry conversions and codes that move the cursor, set colours
// and justification and print the pending line. It writes into the current text window.
//
// FormatText codes, after a '%':
//   d u x   16-bit signed, unsigned, upper-case hexadecimal     D U   32-bit signed, unsigned
//   c       the low byte of a number as one character           s     a text
//   X Y     set the cursor x, y        F B J   set foreground, background, justification
//   P       print the window's pending text word-wrapped        any other character: itself
// No widths or flags: "%5d" prints '5' then 'd'. A '%' that ends the format ends the output.
// Arguments are a typed list: numbers of up to 32 bits and texts. Anything else (64-bit
// numbers, floating point, other pointers) does not compile. A code whose argument is missing
// or of the other kind prints and changes nothing.
//
// Font (entry n of data file 0): int16 line height, the glyph pixel value drawn in the window's
// foreground, the one drawn in its background, 256 glyph widths, 256 low and 256 high bytes of
// the glyphs' data offsets from the font's start; a glyph is height rows of width bytes, 255
// transparent. Glyphs whose data lie outside the font block draw nothing.
//
// Game thread only.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct Viewport;
struct ScreenRect;
struct Shape;

constexpr uint8_t TEXT_CENTRED = 2; // justification: each wrapped line centred
constexpr uint8_t TEXT_UNPAINTED = 255;
constexpr int FONT_COUNT = 4;
constexpr int FONT_FILE = 0;
constexpr int FONT_MESSAGE_BOX = 1; // stays loaded for good
constexpr size_t FONT_HEADER_BYTES = 772;
constexpr int FONT_WIDTHS_AT = 4;
constexpr int FONT_OFFSET_LOW_AT = 260;
constexpr int FONT_OFFSET_HIGH_AT = 516;

struct TextWindow {
    Viewport* viewport; // its clip gives the left and right edges for wrapping
    int16_t x, y;       // top-left corner of the next glyph, in the viewport's coordinates
    const uint8_t* font;
    uint8_t foreground; // for the font's foreground key value
    uint8_t background; // for its background key value; 255 leaves those pixels unpainted
    char* buffer_start; // the pending text, supplied by the window's owner
    char* write_position;
    uint8_t justification;
    uint16_t buffer_size_bytes; // room at buffer_start, its NUL included; text beyond is dropped
};

extern TextWindow* pCurrentTextWindow;
// The full-screen text window on a copy of the screen viewport; the game's initialisation sets
// it up and makes it current.
extern TextWindow screenTextWindow;
extern Viewport screenTextViewport;
// What every pop-up's text window starts from: the screen, no font, no buffer.
extern const TextWindow defaultTextWindow;
extern const uint8_t* apLoadedFont[FONT_COUNT];
// The big display font (a shape), loaded and freed by the scenes that show big text.
extern const Shape* pBigFont;

// One argument of the printer.
class TextArg {
  public:
    enum class Kind : uint8_t { None, Number, Text };

    constexpr TextArg() = default;
    template <class T>
    requires((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <=
             4) constexpr TextArg(T value)
        : kind_(Kind::Number), number_(static_cast<int32_t>(value)) {}
    constexpr TextArg(const char* text) : kind_(Kind::Text), text_(text) {}
    constexpr TextArg(char* text) : kind_(Kind::Text), text_(text) {}
    constexpr TextArg(std::nullptr_t) : kind_(Kind::Text) {}
    TextArg(const uint8_t* text) : kind_(Kind::Text), text_(reinterpret_cast<const char*>(text)) {}
    template <class T> TextArg(T) = delete;

    Kind kind() const { return kind_; }
    int32_t number() const { return number_; }
    const char* text() const { return text_; }

  private:
    Kind kind_ = Kind::None;
    int32_t number_ = 0;
    const char* text_ = nullptr;
};

struct TextArgList {
    const TextArg* items;
    int count;
};

using TextSink = void (*)(int character);

// The printer: every character produced goes to the sink.
void FormatText(TextSink sink, const char* format, TextArgList args);

void SetTextWindow(TextWindow* window);
void SetTextPosition(int x, int y);
// Gives the window its pending-text buffer and empties it.
void SetWindowBuffer(TextWindow* window, char* buffer, size_t size_bytes);

// FormatText into PrintChar: drawn at once, no wrapping.
void PrintTextArgs(const char* format, TextArgList args);
template <class... A> void PrintText(const char* format, const A&... args) {
    const TextArg list[] = {TextArg(args)..., TextArg()};
    PrintTextArgs(format, TextArgList{list, int(sizeof...(A))});
}
// Empties the window's pending text, then FormatText into BufferTextChar; text reaches the
// screen at the code %P.
void PrintBufferedArgs(const char* format, TextArgList args);
template <class... A> void PrintBuffered(const char* format, const A&... args) {
    const TextArg list[] = {TextArg(args)..., TextArg()};
    PrintBufferedArgs(format, TextArgList{list, int(sizeof...(A))});
}
void BufferTextChar(int character);
void PrintChar(int character);
// Word-wrapped into the current window. A word wider than the room on its line is broken
// inside the word.
void PrintWrapped(const char* text);
// Makes the window current, moves its cursor and prints the text word-wrapped with the given
// justification; the window keeps its own justification.
void PrintWrappedAt(TextWindow* window, int x, int y, const char* text, int justification);

// The pending text back to empty.
void ResetWindowText(TextWindow* window);
// Fills the window's viewport with its background (255: colour 0). Returns 0.
int ClearTextWindow(TextWindow* window);

// Fonts 0..3, loaded on first use and cached; puts the font and colours on the window and makes
// it current. 0, or -1 (the window gets no font) for a bad number or a font that is not one.
int SetWindowFont(TextWindow* window, int font_number, int foreground, int background);
// Releases a cached font; font 1 stays. Returns 0.
int FreeFont(int font_number);
int GetFontHeight(const uint8_t* font);
// The width of the character in the current window's font (0 without one).
int GlyphWidth(int character);
// The cache entry that holds the font, or -1.
int FindFontNumber(const uint8_t* font);
// Null, or why `size` bytes at `font` are not a font.
const char* CheckFontData(const uint8_t* font, size_t size);

// The game's fatal and non-fatal error reports (standard printf rules).
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The big font: frame c - 'A' draws 'A'..'z', frame 58 '.', frame 59 ','.
int BigTextWidth(const char* text);
void DrawBigTextCentered(const Viewport* viewport, const char* text);
int BigTextWidthScaled(const char* text, int scale);
void DrawBigTextScaled(const char* text, int x, int y, int scale);

// Sixtieths, seconds, minutes, hours of the game's 60 Hz tick count.
void GetClockTime(uint8_t out[4]);
void SplitClockTicks(uint32_t ticks, uint8_t out[4]);

int PointInRect(int x, int y, const ScreenRect* rect);
void MergeRects(ScreenRect* out, const ScreenRect* a, const ScreenRect* b);
inline int16_t MinShort(int16_t a, int16_t b) {
    return a < b ? a : b;
}
inline int16_t MaxShort(int16_t a, int16_t b) {
    return a > b ? a : b;
}

// The text printer's display calls the fades use.
void SetPaletteRGB(const uint8_t rgb[768]);
void SyncDisplay();
// Backspace in text entry: blanks the last character of the current window's pending text on
// screen and moves the cursor back over it; the caller removes the character itself.
void EraseLastChar();

// Every global of this module back to its start value (for tests that run one after another).
void ResetTextState();
