// A font as a data file holds it and a text as the game's data give it: the input is a 16-bit
// little-endian font length, the font's bytes, then the text. A font the loader's check takes
// is drawn with: the text printed as it stands, as the printer's format, word-wrapped with every
// justification and buffered through the pending text. Every glyph read must stay inside the
// font's block and every pixel inside the viewport.
#include "engine/memory.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/byte_order.h"
#include "tests/fuzz/fuzz_screen.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstring>
#include <string>

FUZZ_TARGET(data, size) {
    Viewport& view = FuzzScreen();
    if (size < 2 || size > (1u << 20)) return 0;
    nGuardedTotal = 0; // a 32-bit statistic that millions of inputs would carry past its range
    const size_t font_size = read_le16(data) <= size - 2 ? read_le16(data) : size - 2;
    const std::string text(reinterpret_cast<const char*>(data + 2 + font_size),
                           size - 2 - font_size);
    uint8_t* font = static_cast<uint8_t*>(AllocMem(uint32_t(font_size), 0));
    if (!font) return 0;
    if (font_size) std::memcpy(font, data + 2, font_size);
    const int64_t available = MemBytesAvailable(font);
    if (CheckFontData(font, available < 0 ? 0 : size_t(available)) != nullptr) {
        FreeMem(font);
        return 0;
    }

    // A narrow window part-way off the viewport's edges, so wrapping and clipping both run.
    static char buffer[256];
    TextWindow window = defaultTextWindow;
    window.viewport = &view;
    window.font = font;
    window.foreground = 15;
    window.background = text.empty() ? 255 : uint8_t(text[0]);
    SetWindowBuffer(&window, buffer, sizeof buffer);
    SetTextWindow(&window);
    SetViewportClip(&view, 250, 150, 319, 199);
    for (int c = 0; c < 256; ++c)
        GlyphWidth(c);
    GetFontHeight(font);
    SetTextPosition(240, 140);
    PrintText("%s", text.c_str());
    PrintText(text.c_str(), 12345, "word", -7);
    SetViewportClip(&view, 0, 0, 319, 199);
    for (int justification = 0; justification <= 3; ++justification)
        PrintWrappedAt(&window, 300 - 90 * justification, 10 + 40 * justification, text.c_str(),
                       justification);
    SetTextPosition(0, 190);
    PrintBuffered("%s%P", text.c_str());
    ClearTextWindow(&window);
    SetTextWindow(nullptr);
    FreeMem(font);
    return 0;
}
