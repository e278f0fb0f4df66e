// End to end: a script drives a small scene through the real pump, frame buffer and presenter,
// and the frame dumps show what the scene drew. The test program runs itself as the scene.
#include "platform/autoscript.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "platform/win32.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <cstring>
#include <string>

namespace {

constexpr int kKeyRow = 10;      // key blocks: 10 x 10, one after another along this row
constexpr uint8_t kClick = 200;  // a 5 x 5 mark around each click
constexpr uint8_t kMotion = 100; // one pixel where each motion ended
constexpr uint32_t kSceneLimitMs = 10000;
constexpr int kDumpMs = 100;

void Fill(uint8_t* frame, int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = std::max(y0, 0); y <= std::min(y1, FRAME_HEIGHT - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, FRAME_WIDTH - 1); ++x)
            frame[y * FRAME_WIDTH + x] = colour;
}

// The scene: each key-down adds a block of its scan code's colour, each click a mark, each
// motion a pixel. Escape ends it.
int RunScene() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_JOYSTICK |
                 SDL_INIT_GAMECONTROLLER) != 0)
        return 2;
    SDL_Window* window = SDL_CreateWindow("scene", 0, 0, 640, 400, 0);
    if (!window) return 3;
    pMainWindow = window;
    // The script starts once the presenter is up, so its first steps find the scene running.
    DIBinstall(window);
    autoscript_start(SDL_GetWindowID(window));
    nProgramRunning = 1;
    for (int n = 0; n < PALETTE_ENTRIES; ++n) {
        const int16_t grey[3] = {int16_t(n), int16_t(n), int16_t(n)};
        DIBsetPaletteEntry(n, grey);
    }
    uint8_t* frame = DIBgetBits();
    std::memset(frame, 0, FRAME_SIZE_BYTES);

    int blocks = 0, done = 0;
    uint32_t start = win32_get_tick_count();
    while (!done && win32_get_tick_count() - start < kSceneLimitMs) {
        PumpEvents();
        EventRecord record;
        for (int type = DequeueEvent(&record); type != 0; type = DequeueEvent(&record)) {
            if (type == GAME_EVENT_KEY_DOWN) {
                int x = 12 * blocks++;
                Fill(frame, x, kKeyRow, x + 9, kKeyRow + 9, uint8_t(record.data));
                if (record.data == 1) done = 1;
            } else if (type == GAME_EVENT_BUTTON_DOWN) {
                Fill(frame, record.x - 2, record.y - 2, record.x + 2, record.y + 2, kClick);
            } else if (type == GAME_EVENT_POINTER_MOTION) {
                frame[record.y * FRAME_WIDTH + record.x] = kMotion;
            }
        }
        DIBmarkDirty();
        DIBslamReal();
    }
    // Once more after a dump interval, so that the last picture is dumped.
    win32_sleep(kDumpMs + 5);
    DIBmarkDirty();
    DIBslamReal();
    autoscript_stop();
    DIBremove();
    pMainWindow = nullptr;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return done ? 0 : 4;
}

// Run only as the child of the test below.
TEST(E2eInputScene, DISABLED_Run) {
    EXPECT_EQ(RunScene(), 0);
}

TEST(E2eInput, ScriptedKeysAndClicksShowInTheFrameDumps) {
    TempDir dumps;
    ScriptedRun run;
    run.script = "100 key a;100 key b;100 click 40,50;100 move 200,150;100 key Up;"
                 "100 click 300,20;300 key Escape";
    run.dump_dir = dumps.path();
    run.dump_ms = kDumpMs;
    run.env = {"SR1_PRISM_TEST_CLOCK=1"};
    ProgramRun result = RunScripted({SelfProgram(), "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=E2eInputScene.DISABLED_Run"},
                                    dumps.path(), run);
    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_NE(result.errors.find("autoscript: 7 steps\n"), std::string::npos) << result.errors;

    std::vector<std::string> frames = ListFrameDumps(dumps.path());
    ASSERT_GE(frames.size(), 2u) << result.errors;
    BmpImage first, last;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(frames.front(), &first, &error)) << error;
    ASSERT_TRUE(ReadBmpFile(frames.back(), &last, &error)) << error;
    ASSERT_EQ(last.width, FRAME_WIDTH);
    ASSERT_EQ(last.height, FRAME_HEIGHT);

    // Nothing was drawn before the script's first step.
    EXPECT_EQ(first.index_at(5, kKeyRow + 5), 0);
    EXPECT_EQ(first.index_at(40, 50), 0);

    // The keys in order, as their scan codes: A, B, Up, Escape.
    const uint8_t keys[] = {30, 48, 72, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(last.index_at(12 * i + 5, kKeyRow + 5), keys[i]) << "block " << i;
    EXPECT_EQ(last.index_at(12 * 4 + 5, kKeyRow + 5), 0);

    // The clicks landed on the pixels the script named, through the letterbox of 640 x 400.
    for (auto [x, y] : {std::pair{40, 50}, std::pair{300, 20}}) {
        EXPECT_EQ(last.index_at(x, y), kClick) << x << "," << y;
        EXPECT_EQ(last.index_at(x - 2, y + 2), kClick) << x << "," << y;
        EXPECT_EQ(last.index_at(x + 3, y), 0) << x << "," << y;
    }
    EXPECT_EQ(last.index_at(200, 150), kMotion);
    EXPECT_EQ(last.palette[4 * kClick + 2], kClick); // grey: red = index
}

} // namespace
