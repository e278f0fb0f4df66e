#include "engine/colors.h"
#include "engine/packet.h"
#include "engine/raster.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "platform/startup.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/install_writer.h"

#include <gtest/gtest.h>

namespace {

// A player who presses a key whenever the game waits for one, and inserts the disk (writes its
// marker) at the `insert_at`-th key. `check` looks at the screen during each wait.
struct Player {
    static inline int keys = 0;
    static inline int insert_at = 0;
    static inline std::string marker;
    static inline void (*check)() = nullptr;

    static void Idle() {
        if (IsEventQueued(GAME_EVENT_KEY_DOWN)) return;
        if (check) check();
        ++keys;
        if (keys == insert_at || keys > 50) WriteFile(marker, "DISK.002");
        PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 30, 0, 0);
    }
};

// A data folder holding file 6 on disk 2, whose marker is missing.
class DiskPrompt {
  public:
    DiskPrompt() : cd_(dir_.path()) {
        Bytes bytes;
        EXPECT_TRUE(install_dat_bytes({install_record_for_file(6, "SHIP.V06", 2)}, &bytes));
        pFileTable = BuildFileTable(bytes.data(), bytes.size(), table_);
        Player::keys = 0;
        Player::marker = dir_ / "DISK.002";
        saved_running_ = bEventManagerRunning;
        bEventManagerRunning = 1;
        pfnIdleCallback = Player::Idle;
    }
    ~DiskPrompt() {
        pfnIdleCallback = nullptr;
        Player::check = nullptr;
        bEventManagerRunning = saved_running_;
        pFileTable = nullptr;
    }

  private:
    TempDir dir_;
    ScopedChdir cd_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
    int16_t saved_running_;
};

using DiskPromptConsole = GameStateTest;

TEST_F(DiskPromptConsole, RepeatsAfterEveryKeyUntilTheMarkerOpens) {
    DiskPrompt prompt;
    Player::insert_at = 3;
    testing::internal::CaptureStdout();
    EnsureDiskPresent(6);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Player::keys, 3);
    const std::string line = "Please Insert Disk 2. Press any key to continue";
    EXPECT_EQ(out, line + line + line);
}

TEST(DiskPromptConsoleDeathTest, APromptNoKeyCanAnswerEndsTheRunNamingTheDisk) {
    DiskPrompt prompt;
    // Outside the event manager and before the program runs: the key wait answers at once.
    bEventManagerRunning = 0;
    ASSERT_EQ(nProgramRunning, 0);
    EXPECT_EXIT(EnsureDiskPresent(6), testing::ExitedWithCode(1),
                "Disk 2 \\(DISK.002\\) is missing for SHIP.V06, and no key can come");
}

class DiskPromptScreenTest : public ScreenTest {};

TEST_F(DiskPromptScreenTest, DrawsTheBoxAndPutsTheScreenBack) {
    CachedFont font(1, WriteFont(BlockFont(4, 6)));
    TextWindow* current = pCurrentTextWindow;
    SetupDiskPromptWindow();
    ASSERT_EQ(bDiskPromptReady, 1);
    EXPECT_EQ(pCurrentTextWindow, current);
    // As wide as "Press any key when ready" plus 10, three lines plus 3 high, centred.
    static const Viewport& box = diskPromptBox;
    EXPECT_EQ(box.right - box.left + 1, 24 * 4 + 10);
    EXPECT_EQ(box.bottom - box.top + 1, 3 * 6 + 3);
    EXPECT_EQ(box.left, (320 - 106) / 2);
    EXPECT_EQ(box.top, (200 - 21) / 2);

    auto check = [] {
        auto at = [](int x, int y) { return DIBgetBits()[y * FRAME_WIDTH + x]; };
        EXPECT_EQ(at(box.left, box.top), DISK_PROMPT_OUTLINE_COLOUR);
        EXPECT_EQ(at(box.right, box.bottom), DISK_PROMPT_OUTLINE_COLOUR);
        EXPECT_EQ(at(box.left + 1, box.bottom - 1), acColorIndex[0]);
    };

    // Once with frameViewport's pixels lent as the save area, once with a box of its own.
    for (bool borrow : {true, false}) {
        DiskPrompt prompt;
        Player::insert_at = 2;
        Player::check = check;
        if (borrow) {
            frameViewport = Viewport{};
            SetViewportClip(&frameViewport, 0, 0, 319, 199);
            ASSERT_EQ(alloc_viewport(&frameViewport, 5, 0), 1);
        }
        FillScreenPattern();
        std::vector<uint8_t> before = ScreenCopy();
        EnsureDiskPresent(6);
        EXPECT_EQ(Player::keys, 2) << borrow;
        EXPECT_EQ(ScreenCopy(), before) << borrow;
        EXPECT_EQ(pCurrentTextWindow, current);
        if (borrow) {
            // The lent buffer is refilled with the space view's colour.
            EXPECT_EQ(frameViewport.pixels[0], acColorIndex[COLOR_SPACE_CLEAR]);
            EXPECT_EQ(frameViewport.pixels[FRAME_SIZE_BYTES - 1], acColorIndex[COLOR_SPACE_CLEAR]);
            free_viewport(&frameViewport);
            frameViewport = Viewport{};
        }
    }
    bDiskPromptReady = 0;
}

} // namespace
