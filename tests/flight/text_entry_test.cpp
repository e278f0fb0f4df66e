#include "flight/text_entry.h"

#include "audio/audio_services.h"
#include "engine/text.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/sdl_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The keys the editor reads, one posted whenever the queue is empty at a pump.
std::vector<int> g_keys;
size_t g_next = 0;
// Runs before key n of the script is posted, while the editor waits for it.
std::function<void(size_t n)> g_before_key;

void FeedKey() {
    if (QueuedEventCount() != 0) return;
    if (g_before_key) g_before_key(g_next);
    // Past the script: Escape, so a wrong turn ends the edit.
    const int key = g_next < g_keys.size() ? g_keys[g_next] : 27;
    ++g_next;
    PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, key, 0, 0);
}

class TextEntry : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        font_ = std::make_unique<CachedFont>(1, WriteFont(BlockFont(10, 8, 128)));
        viewport_ = dibViewport;
        window_ = defaultTextWindow;
        window_.viewport = &viewport_;
        SetWindowBuffer(&window_, pending_, sizeof pending_);
        SetWindowFont(&window_, 1, 15, 37);
        window_.x = 20;
        window_.y = 50;
        bEventManagerRunning = 1;
        bEventManagerOn = 1;
        g_keys.clear();
        g_next = 0;
        g_before_key = nullptr;
        events_set_audio_hook(FeedKey);
    }
    void TearDown() override {
        g_before_key = nullptr;
        audio_register_hooks();
        SetTextWindow(nullptr);
        font_.reset();
        ScreenTest::TearDown();
    }
    // The characters on the edited line, from where editing began (a space is no glyph).
    std::string Line() {
        std::string s;
        for (int x = 20; x < 320; x += 10) {
            const int c = At(x, 50) - 128;
            s += c > 32 && c < 127 ? char(c) : ' ';
        }
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    std::unique_ptr<CachedFont> font_;
    Viewport viewport_{};
    TextWindow window_{};
    char pending_[64] = {};
};

struct Case {
    const char* what;
    int mode;
    int max_length;
    const char* start;
    std::vector<int> keys;
    int result;
    const char* text; // the buffer afterwards
};

TEST_F(TextEntry, KeysEditTheLineByMode) {
    const Case cases[] = {
        {"capitals in mode 1", 1, 16, "", {'a', 'B', '7', ' ', 'c', 13}, 1, "AB7 C"},
        {"digits only in mode 2", 2, 5, "", {'a', '1', 'Z', '2', ' ', '3', 13}, 1, "123"},
        {"small letters without Shift in mode 0", 0, 8, "", {'R', 'e', 13}, 1, "re"},
        {"no leading space", 1, 8, "", {' ', ' ', 'X', 13}, 1, "X"},
        {"the length is capped", 1, 3, "", {'A', 'B', 'C', 'D', 13}, 1, "ABC"},
        {"backspace takes the last one back", 1, 8, "OLD", {8, 8, 'K', 13}, 1, "OK"},
        {"the default is kept on Enter", 1, 8, "BLUE", {13}, 1, "BLUE"},
        {"Escape keeps the buffer", 1, 8, "BLUE", {'X', 27}, 0, "BLUE"},
        {"Enter on an empty line", 1, 8, "AB", {8, 8, 13}, 0, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_keys = c.keys;
        g_next = 0;
        SetTextWindow(&window_);
        window_.x = 20;
        char buffer[32] = {};
        std::strcpy(buffer, c.start);
        EXPECT_EQ(EditTextLine(buffer, c.max_length, c.mode), c.result);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(g_next, c.keys.size());
        EXPECT_EQ(window_.buffer_start, pending_); // the window has its own text back
        EXPECT_EQ(window_.viewport, &viewport_);
        if (c.result) {
            EXPECT_EQ(Line(), c.text);
            EXPECT_EQ(window_.x, 20 + 10 * int(std::strlen(c.text)));
        } else if (c.keys.back() == 27) {
            EXPECT_EQ(Line(), ""); // the line is wiped
            EXPECT_EQ(window_.x, 20);
        }
        FillViewport(&viewport_, 0);
    }
}

// Backspace erases the last character's cell and steps the cursor back over it; the rest of
// the line is left as drawn. A mark put far right on the line once it is drawn shows that the
// line is not redrawn, and the cells are read while the editor waits for its next key.
TEST_F(TextEntry, BackspaceErasesOnlyTheLastCellAndStepsTheCursorBack) {
    constexpr uint8_t MARK = 99, FG = 15, BG = 37;
    int cursor_x = -1;
    std::vector<std::vector<uint8_t>> rows; // x 20..60 and the mark's column, rows 50..57
    g_before_key = [&](size_t n) {
        if (n == 0) At(300, 50) = MARK;
        if (n != 1) return;
        cursor_x = window_.x;
        for (int y = 50; y < 58; ++y) {
            std::vector<uint8_t> row;
            for (int x = 20; x <= 60; ++x)
                row.push_back(At(x, y));
            row.push_back(At(300, y));
            rows.push_back(row);
        }
    };
    g_keys = {8, 13};
    SetTextWindow(&window_);
    char buffer[32] = "OLD";
    EXPECT_EQ(EditTextLine(buffer, 8, EDIT_TEXT_UPPER_CASE), 1);
    EXPECT_STREQ(buffer, "OL");
    EXPECT_EQ(cursor_x, 40);
    ASSERT_EQ(rows.size(), 8u);

    struct Span {
        int from, to;
        uint8_t colour;
    } const spans[] = {{20, 29, uint8_t('O' + 128)},
                       {30, 39, uint8_t('L' + 128)},
                       {40, 40, BG},  // the erased cell's first column
                       {41, 50, FG},  // the cursor, one pixel right of it
                       {51, 60, BG}}; // the old cursor's cell
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE("row " + std::to_string(50 + r));
        for (const Span& span : spans)
            for (int x = span.from; x <= span.to; ++x)
                EXPECT_EQ(rows[size_t(r)][size_t(x - 20)], span.colour) << "x " << x;
        EXPECT_EQ(rows[size_t(r)].back(), r == 0 ? MARK : BG);
    }
}

// The keyboard's own path: each letter pressed and released as SDL delivers it, through the
// pump's key handling and the queue's virtual-key mode. Every printable key reaches the line,
// also when keys come faster than the line redraws (several in one pump): a fast typist's "om"
// must not lose its M.
std::vector<std::pair<std::string, bool>> g_sdl_keys;
size_t g_sdl_next = 0;
size_t g_sdl_per_pump = 1;

void FeedSdlKeys() {
    if (QueuedEventCount() != 0) return;
    if (g_sdl_next >= g_sdl_keys.size()) {
        TestPushKey("Escape", true); // past the script: a wrong turn ends the edit
        TestPushKey("Escape", false);
        return;
    }
    for (size_t n = 0; n < g_sdl_per_pump && g_sdl_next < g_sdl_keys.size(); ++n) {
        const auto& [name, down] = g_sdl_keys[g_sdl_next++];
        TestPushKey(name.c_str(), down);
    }
}

TEST_F(TextEntry, EveryKeyTypedOnTheKeyboardReachesTheLine) {
    const std::string typed = "newcomer mjz 42";
    struct Pace {
        const char* what;
        size_t events_per_pump;
    } const paces[] = {{"one press or release a pump", 1},
                       {"two keys a pump", 4},
                       {"the whole name typed ahead in one pump", 1000}};
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.what);
        g_sdl_keys.clear();
        for (char c : typed) {
            const std::string name = c == ' '   ? "Space"
                                     : c >= 'a' ? std::string(1, char(c - 'a' + 'A'))
                                                : std::string(1, c);
            g_sdl_keys.push_back({name, true});
            g_sdl_keys.push_back({name, false});
        }
        g_sdl_keys.push_back({"Return", true});
        g_sdl_keys.push_back({"Return", false});
        g_sdl_next = 0;
        g_sdl_per_pump = pace.events_per_pump;
        events_set_audio_hook(FeedSdlKeys);
        SetTextWindow(&window_);
        window_.x = 20;
        char buffer[32] = {};
        EXPECT_EQ(EditTextLine(buffer, 16, EDIT_TEXT_UPPER_CASE), 1);
        EXPECT_STREQ(buffer, "NEWCOMER MJZ 42");
        EXPECT_EQ(Line(), "NEWCOMER MJZ 42");
        FlushEvents();
        FillViewport(&viewport_, 0);
    }
}

} // namespace
