#include "engine/text.h"

#include "engine/file_table.h"
#include "engine/font_glyph.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/raster.h"
#include "engine/shape.h"
#include "engine/viewport.h"
#include "platform/startup.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/install_writer.h"
#include "tools/writers/packet_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The printer's arguments are typed: numbers up to 32 bits and texts, nothing else.
static_assert(std::is_constructible_v<TextArg, int16_t>);
static_assert(std::is_constructible_v<TextArg, uint32_t>);
static_assert(std::is_constructible_v<TextArg, const char*>);
static_assert(!std::is_constructible_v<TextArg, int64_t>);
static_assert(!std::is_constructible_v<TextArg, unsigned long>);
static_assert(!std::is_constructible_v<TextArg, double>);
static_assert(!std::is_constructible_v<TextArg, const int*>);

std::string g_sunk;
TextWindow g_after_tests = defaultTextWindow;
void Sink(int c) {
    g_sunk += char(c);
}

template <class... A> std::string Format(const char* format, const A&... args) {
    g_sunk.clear();
    const TextArg list[] = {TextArg(args)..., TextArg()};
    FormatText(Sink, format, TextArgList{list, int(sizeof...(A))});
    return g_sunk;
}

using FormatText = GameStateTest;

TEST_F(FormatText, ConversionsCodesAndOddities) {
    EXPECT_EQ(Format("%x", 255), "FF");
    EXPECT_EQ(Format("%x", 0x1ABCD), "ABCD");
    EXPECT_EQ(Format("%d", int32_t(65535)), "-1");
    EXPECT_EQ(Format("%d", -32768), "-32768");
    EXPECT_EQ(Format("%u", -1), "65535");
    EXPECT_EQ(Format("%D", int32_t(-100000)), "-100000");
    EXPECT_EQ(Format("%D", int32_t(INT32_MIN)), "-2147483648");
    EXPECT_EQ(Format("%U", uint32_t(100000)), "100000");
    EXPECT_EQ(Format("%U", uint32_t(4000000000u)), "4000000000");
    EXPECT_EQ(Format("%c%c", 0x141, 'b'), "Ab");
    EXPECT_EQ(Format("<%s>", "text"), "<text>");
    EXPECT_EQ(Format("%q"), "q");
    EXPECT_EQ(Format("%%"), "%");
    EXPECT_EQ(Format("%5d", 7), "5d"); // no widths: '5' then 'd', and no argument read
    EXPECT_EQ(Format("ab%"), "ab");    // a '%' that ends the format ends the output
    // A missing argument, or one of the other kind, prints nothing and is used up.
    EXPECT_EQ(Format("[%d][%s]"), "[][]");
    EXPECT_EQ(Format("[%d][%s][%d]", "text", 5, 6), "[][][6]");
    EXPECT_EQ(Format("[%s]", nullptr), "[]");
    // A '%' inside a text argument is text.
    EXPECT_EQ(Format("%s", "100%d%s%P"), "100%d%s%P");
}

TEST_F(FormatText, ClockSplitAndRectangles) {
    uint8_t t[4];
    SplitClockTicks(216000, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{0, 0, 0, 1}));
    SplitClockTicks(3661 * 60 + 7, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{7, 1, 1, 1}));
    SplitClockTicks(24u * 216000u + 59, t);
    EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{59, 0, 0, 0}));

    ScreenRect r{10, 20, 30, 40};
    EXPECT_EQ(PointInRect(30, 40, &r), 1);
    EXPECT_EQ(PointInRect(10, 20, &r), 1);
    EXPECT_EQ(PointInRect(31, 25, &r), 0);
    EXPECT_EQ(PointInRect(65536 + 15, 25, &r), 1); // 16-bit compares
    ScreenRect a{5, 25, 12, 50}, m;
    MergeRects(&m, &r, &a);
    EXPECT_EQ(m.left, 5);
    EXPECT_EQ(m.top, 20);
    EXPECT_EQ(m.right, 30);
    EXPECT_EQ(m.bottom, 50);
    EXPECT_EQ(MinShort(-3, 2), -3);
    EXPECT_EQ(MaxShort(-3, 2), 2);
}

// A text window over the screen (or part of it) with the block font as font 0.
class TextTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        font_ = std::make_unique<CachedFont>(0, WriteFont(BlockFont()));
        view_ = dibViewport;
        window_ = defaultTextWindow;
        window_.viewport = &view_;
        SetWindowBuffer(&window_, buffer_, sizeof buffer_);
        ASSERT_EQ(SetWindowFont(&window_, 0, 15, 255), 0);
    }
    void TearDown() override {
        SetTextWindow(&g_after_tests);
        font_.reset();
        ScreenTest::TearDown();
    }
    // The character whose block covers the cell at (x, y), or 0.
    char CellAt(int x, int y) { return char(At(x, y)); }
    // Each row of 8-pixel cells that holds text, as a string from the column where it starts.
    std::string Row(int y, int* start = nullptr) {
        std::string s;
        int first = -1;
        for (int x = 0; x < 320; ++x)
            if (At(x, y) >= 32 && At(x, y) < 127) {
                if (first < 0) first = x;
                if ((x - first) % 8 == 0) s += char(At(x, y));
            }
        if (start) *start = first;
        return s;
    }

    std::unique_ptr<CachedFont> font_;
    Viewport view_{};
    TextWindow window_{};
    char buffer_[256];
};

TEST_F(TextTest, CodesMoveTheCursorAndSetTheColours) {
    PrintBuffered("%X%Y%F%B%J%s%P", 10, 20, 33, 44, 0, "AB");
    EXPECT_EQ(window_.foreground, 33);
    EXPECT_EQ(window_.background, 44);
    EXPECT_EQ(CellAt(10, 20), 'A');
    EXPECT_EQ(CellAt(18, 27), 'B');
    EXPECT_EQ(CellAt(9, 20), 0);
    EXPECT_EQ(CellAt(26, 20), 0);
}

TEST_F(TextTest, BufferedTextReachesTheScreenAtPOnly) {
    PrintBuffered("%X%YAB", 0, 0);
    EXPECT_EQ(CellAt(0, 0), 0);
    EXPECT_STREQ(buffer_, "AB");
    // The second call starts over; text after a %P is appended behind the printed text.
    PrintBuffered("%X%YCD%PEF", 0, 0);
    EXPECT_EQ(Row(0), "CD");
    EXPECT_STREQ(buffer_, "CDEF");
    PrintBuffered("%X%Y%P", 0, 40); // the buffer is not emptied: a bare %P prints it again
    EXPECT_EQ(Row(40), "CDEF");
}

TEST_F(TextTest, BufferedTextNeverRunsPastItsBuffer) {
    char small[6] = "xxxxx";
    SetWindowBuffer(&window_, small, sizeof small);
    PrintBuffered("ABCDEFGHIJ%P");
    EXPECT_STREQ(small, "ABCDE");
    EXPECT_EQ(Row(0), "ABCDE");
}

struct WrapCase {
    const char* text;
    int right;
    uint8_t justification;
    std::vector<std::pair<std::string, int>> lines; // text and first x of each line
};

TEST_F(TextTest, WrappingTable) {
    const WrapCase cases[] = {
        {"HELLO WORLD", 59, TEXT_CENTRED, {{"HELLO", 10}, {"WORLD", 10}}},
        {"HELLO WORLD", 59, 0, {{"HELLO", 0}, {"WORLD", 0}}},
        {"HELLO   WORLD", 59, 0, {{"HELLO", 0}, {"WORLD", 0}}}, // spaces after a wrap dropped
        {"AB\nCD", 200, 0, {{"AB", 0}, {"CD", 0}}},             // no blank line after '\n'
        {"ABC DE", 200, 0, {{"ABCDE", 0}}},                     // a space is a transparent cell
        // A word wider than the window is broken inside the word, wherever it stands.
        {"ABCDEFGHIJKL", 59, 0, {{"ABCDEFG", 0}, {"HIJKL", 0}}},
        {"AB CDEFGHIJKLMNOP", 59, 0, {{"AB", 0}, {"CDEFGHI", 0}, {"JKLMNOP", 0}}},
    };
    for (const WrapCase& c : cases) {
        std::memset(Screen(), 0, FRAME_SIZE_BYTES);
        SetViewportClip(&view_, 0, 0, c.right, 199);
        window_.justification = c.justification;
        SetTextPosition(0, 0);
        PrintWrapped(c.text);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            int start = -1;
            EXPECT_EQ(Row(int(i) * 8, &start), c.lines[i].first) << c.text << " line " << i;
            EXPECT_EQ(start, c.lines[i].second) << c.text << " line " << i;
        }
        EXPECT_EQ(Row(int(c.lines.size()) * 8), "") << c.text;
    }
}

TEST_F(TextTest, AWordStartingLateOnItsLineMovesToTheNextLine) {
    SetViewportClip(&view_, 0, 0, 59, 199);
    SetTextPosition(40, 0);
    PrintWrapped("ABCDEF");
    EXPECT_EQ(Row(0), "AB"); // two fit behind the cursor before the word breaks
    EXPECT_EQ(Row(8), "CDEF");
    // With nothing fitting behind the cursor, the word starts on a fresh line.
    std::memset(Screen(), 0, FRAME_SIZE_BYTES);
    SetTextPosition(56, 0);
    PrintWrapped("XY");
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(Row(8), "XY");
}

TEST_F(TextTest, GlyphsStayInsideTheirViewport) {
    // An off-screen viewport of 20 x 10 and a long unwrapped line running off both edges.
    Viewport small{};
    SetViewportClip(&small, 0, 0, 19, 9);
    ASSERT_TRUE(alloc_viewport(&small, 0, 0));
    window_.viewport = &small;
    PrintText("%X%YABCDEFGH", -4, 5); // the sanitizer stops the test on any write outside
    EXPECT_EQ(small.pixels[0], 0);
    EXPECT_EQ(small.pixels[5 * 20 + 0], 'A');
    EXPECT_EQ(small.pixels[9 * 20 + 19], 'C');
    free_viewport(&small);
    // On the screen's bottom-right corner only the part inside is drawn.
    window_.viewport = &view_;
    PrintText("%X%YXYZ", 316, 196);
    EXPECT_EQ(At(319, 199), 'X');
    EXPECT_EQ(At(316, 196), 'X');
}

TEST_F(TextTest, GlyphKeysBecomeTheWindowsColours) {
    FontPicture font;
    font.height = 2;
    font.key_foreground = 1;
    font.key_background = 2;
    font.glyphs['K'] = FontGlyph{4, {1, 2, 255, 9, 9, 255, 2, 1}};
    CachedFont keyed(2, WriteFont(font));
    SetWindowFont(&window_, 2, 1, 2); // the keys themselves: copied unchanged but for 255
    std::memset(Screen(), 100, FRAME_SIZE_BYTES);
    PrintText("%X%YK", 10, 10);
    EXPECT_EQ(At(10, 10), 1);
    EXPECT_EQ(At(11, 10), 2);
    EXPECT_EQ(At(12, 10), 100);
    EXPECT_EQ(At(13, 10), 9);
    EXPECT_EQ(window_.x, 14);
    SetWindowFont(&window_, 2, 40, 255); // a background of 255 is not painted
    PrintText("%X%YK", 10, 20);
    EXPECT_EQ(At(10, 20), 40);
    EXPECT_EQ(At(11, 20), 100);
    EXPECT_EQ(At(13, 20), 9);
    EXPECT_EQ(At(12, 21), 100);
    EXPECT_EQ(At(13, 21), 40);
    SetWindowFont(&window_, 2, 40, 41);
    PrintText("%X%YK", 10, 30);
    EXPECT_EQ(At(11, 30), 41);
    EXPECT_EQ(acGlyphRemap[1], 1); // the map is put back after each glyph
    EXPECT_EQ(acGlyphRemap[2], 2);
}

TEST_F(TextTest, HostileFontsDrawNothingOutsideTheirBlock) {
    Bytes bytes = WriteFont(BlockFont());
    // Glyph 'A' points at the block's last bytes; 'B' is taller than the data; 'C' points
    // past the end.
    const size_t size = bytes.size();
    bytes[260 + 'A'] = uint8_t(size - 10);
    bytes[516 + 'A'] = uint8_t((size - 10) >> 8);
    bytes[4 + 'C'] = 200;
    bytes[260 + 'C'] = 0xFF;
    bytes[516 + 'C'] = 0xFF;
    CachedFont hostile(3, bytes);
    SetWindowFont(&window_, 3, 15, 255);
    PrintText("%X%YACB", 0, 0);
    EXPECT_EQ(CellAt(0, 0), 0); // 'A' would read past the end: not drawn
    EXPECT_EQ(CellAt(8, 0), 0); // 'C' too
    EXPECT_EQ(window_.x, 8 + 200 + 8);
    EXPECT_EQ(CellAt(208, 0), 'B');
    // A block too short for the header, or with a negative line height, is no font.
    EXPECT_NE(CheckFontData(bytes.data(), 771), nullptr);
    Bytes negative = WriteFont(BlockFont());
    negative[1] = 0x80;
    EXPECT_NE(CheckFontData(negative.data(), negative.size()), nullptr);
    EXPECT_EQ(CheckFontData(bytes.data(), bytes.size()), nullptr);
}

// The sample set's cockpit font draws lower case with its capitals' glyphs, its other fonts have
// lower case of their own; a glyph that differs from its capital in one pixel, or whose data
// leave the block, is its own.
TEST_F(TextTest, LowerCaseDrawnWithTheCapitalsGlyphIsThatCapital) {
    CachedFont cockpit(2, WriteFont(BuiltinFont(2)));
    CachedFont message(3, WriteFont(BuiltinFont(1)));
    Bytes odd_bytes = WriteFont(BuiltinFont(2));
    const size_t e_at = odd_bytes[260 + 'e'] | size_t(odd_bytes[516 + 'e']) << 8;
    odd_bytes[e_at] = odd_bytes[e_at] == 1 ? 2 : 1; // one pixel of 'e' flipped
    const size_t size = odd_bytes.size();
    odd_bytes[260 + 'z'] = uint8_t(size - 2); // 'z' reads past the end
    odd_bytes[516 + 'z'] = uint8_t((size - 2) >> 8);
    CachedFont odd(0, odd_bytes);
    struct Case {
        const uint8_t* font;
        int code, drawn_as;
    };
    const Case cases[] = {
        {cockpit.get(), 'a', 'A'}, {cockpit.get(), 'e', 'E'}, {cockpit.get(), 'z', 'Z'},
        {cockpit.get(), 'E', 'E'}, {cockpit.get(), '3', '3'}, {cockpit.get(), '{', '{'},
        {message.get(), 'e', 'e'}, {message.get(), 'W', 'W'}, {odd.get(), 'e', 'e'},
        {odd.get(), 'z', 'z'},     {odd.get(), 'a', 'A'},     {nullptr, 'e', 'e'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontGlyphCharacter(c.font, c.code), c.drawn_as)
            << char(c.code) << " in font " << (c.font == cockpit.get() ? "2" : "other");
    std::vector<uint8_t> loose(odd_bytes.begin(), odd_bytes.end()); // not in the game's memory
    EXPECT_EQ(FontGlyphCharacter(loose.data(), 'a'), 'a');
}

TEST_F(TextTest, MeasureClearAndReset) {
    EXPECT_EQ(MeasureTextWidth("ABC"), 24);
    EXPECT_EQ(MeasureTextWidth(std::string(40, 'A').c_str()), 320); // the last character
    EXPECT_EQ(MeasureTextWidth(std::string(45, 'A').c_str()), 312); // reaching 320 drops it
    EXPECT_EQ(GlyphWidth('A'), 8);
    EXPECT_EQ(GetFontHeight(window_.font), 8);

    FillScreenPattern();
    SetViewportClip(&view_, 10, 10, 19, 19);
    window_.background = 255;
    EXPECT_EQ(ClearTextWindow(&window_), 0);
    EXPECT_EQ(At(10, 10), 0);
    EXPECT_EQ(At(19, 19), 0);
    EXPECT_EQ(At(20, 19), (20 + 3 * 19) % 250);
    window_.background = 7;
    ClearTextWindow(&window_);
    EXPECT_EQ(At(15, 15), 7);

    PrintBuffered("XYZ");
    ResetWindowText(&window_);
    EXPECT_STREQ(buffer_, "");
    EXPECT_EQ(window_.write_position, buffer_);
}

TEST_F(TextTest, PrintWrappedAtKeepsTheWindowsJustification) {
    window_.justification = 0;
    SetViewportClip(&view_, 0, 0, 59, 199);
    PrintWrappedAt(&window_, 0, 16, "HI", TEXT_CENTRED);
    int start = -1;
    EXPECT_EQ(Row(16, &start), "HI");
    EXPECT_EQ(start, 22);
    EXPECT_EQ(window_.justification, 0);
    EXPECT_EQ(pCurrentTextWindow, &window_);
}

TEST_F(TextTest, BigTextIsCentredLineByLine) {
    // Frames 0..59 of 8 x 16 blocks, each of its own colour; the right edge at x = 0 is 7.
    std::vector<ShapePicture> frames;
    for (int f = 0; f < 60; ++f)
        frames.push_back(MakeShapePicture(8, 16, 0, 0, uint8_t(100 + f)));
    ShapeBlock font(frames);
    pBigFont = font;
    EXPECT_EQ(BigTextWidth("AB\nC"), 18);
    EXPECT_EQ(BigTextWidth("A B"), 24);
    DrawBigTextCentered(&dibViewport, "AB\nC");
    // "AB" is 18 wide: x from 151; "C" is 9 wide: x from 155.
    EXPECT_EQ(At(151, 48), 100);
    EXPECT_EQ(At(160, 48), 101);
    EXPECT_EQ(At(150, 48), 0);
    EXPECT_EQ(At(155, 64), 102);
    EXPECT_EQ(At(164, 64), 0);
    EXPECT_EQ(At(155, 80), 0);
    EXPECT_EQ(At(155, 79), 102);
    pBigFont = nullptr;
}

// Fonts load from data file 0 on first use and stay cached; font 1 is never released.
TEST_F(TextTest, FontsLoadOnceAndFontOneStays) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    PacketWriter packet;
    for (int n = 0; n < FONT_COUNT; ++n)
        packet_add_stored(packet, WriteFont(BuiltinFont(n)));
    Bytes container;
    ASSERT_TRUE(packet_build(packet, &container));
    ASSERT_TRUE(WriteBytesToFile(dir / "FONTS.FNT", container));
    ASSERT_TRUE(WriteBytesToFile(dir / disk_marker_name(1), disk_marker_bytes(1)));
    Bytes install;
    ASSERT_TRUE(install_dat_bytes({install_record_for_file(FONT_FILE, "FONTS.FNT")}, &install));
    FileTableEntry table[FILE_TABLE_RECORDS];
    pFileTable = BuildFileTable(install.data(), install.size(), table);
    const uint8_t* saved1 = apLoadedFont[1];
    apLoadedFont[1] = nullptr;

    EXPECT_EQ(SetWindowFont(&window_, 1, 15, 37), 0);
    const uint8_t* loaded = apLoadedFont[1];
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(window_.font, loaded);
    EXPECT_EQ(GetFontHeight(loaded), 8);
    EXPECT_EQ(FreeFont(1), 0);
    EXPECT_EQ(apLoadedFont[1], loaded);
    std::remove((dir / "FONTS.FNT").c_str()); // a second load would now fail
    EXPECT_EQ(SetWindowFont(&window_, 1, 15, 37), 0);
    EXPECT_EQ(window_.font, loaded);
    EXPECT_EQ(SetWindowFont(&window_, 4, 15, 37), -1);
    FreeMem(const_cast<uint8_t*>(loaded));
    apLoadedFont[1] = saved1;
    pFileTable = nullptr;
}

using TextDeathTest = GameStateTest;

TEST_F(TextDeathTest, FatalErrorEndsTheProgramAsAFailureWithItsText) {
    EXPECT_EXIT(FatalError("out of %s at %d", "fuel", 3),
                testing::ExitedWithCode(EXIT_STATUS_FATAL), "out of fuel at 3");
}

} // namespace
