/*
 * Checks the guarded heap, the tagged blocks and push stack used with it, and the texts that
 * report damage. Allocation and release move shared counters, so most tests compare those counters
 * before and after each step. Tagged blocks also enter the push stack, and freeing one takes it
 * off again. Tests that end the program run their statement in a child process, which leaves the
 * parent's heap and counters as they were.
 */
#include "engine/memory.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The counters are process-wide: each test starts them at zero and puts them back.
class MemoryTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        saved_[0] = nGuardedCurrent;
        saved_[1] = nGuardedMax;
        saved_[2] = nGuardedTotal;
        nGuardedCurrent = nGuardedMax = nGuardedTotal = 0;
    }
    void TearDown() override {
        nGuardedCurrent = saved_[0];
        nGuardedMax = saved_[1];
        nGuardedTotal = saved_[2];
        GameStateTest::TearDown();
    }
    // Current, maximum and total, in that order; SetUp and TearDown have to agree on the indices.
    int32_t saved_[3];
};

using MemoryDeathTest = MemoryTest;

TEST_F(MemoryTest, BlocksAreZeroedAndCounted) {
    uint8_t* a = static_cast<uint8_t*>(AllocMem(100, 0));
    uint8_t* b = static_cast<uint8_t*>(AllocMem(200, 4 | 16 | 32)); // other bits change nothing
    ASSERT_TRUE(a && b);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(b[i], 0);
    EXPECT_EQ(IsPushed(b), 0);
    EXPECT_EQ(MemBytesAvailable(a), 100);
    // The count runs from the given pointer to the end of its block: 100 - 60 = 40. The end itself
    // still belongs to the block and gives 0, while a freed block gives -1.
    EXPECT_EQ(MemBytesAvailable(a + 60), 40);
    EXPECT_EQ(MemBytesAvailable(a + 100), 0);
    FreeMem(a);
    EXPECT_EQ(nGuardedCurrent, 200);
    // Freeing the first block lowers only the current count, from 300 to 200. The maximum and the
    // total stay at 300.
    EXPECT_EQ(nGuardedMax, 300);
    EXPECT_EQ(nGuardedTotal, 300);
    EXPECT_EQ(MemBytesAvailable(a), -1);
    FreeMem(b);
    EXPECT_EQ(nGuardedCurrent, 0);
}

TEST_F(MemoryTest, TaggedBlocksCarryTheShapeHeader) {
    uint8_t* block = static_cast<uint8_t*>(AllocMem(10, MEM_TAGGED));
    ASSERT_TRUE(block);
    EXPECT_EQ(nGuardedCurrent, 26); // the 16-byte header lives in the same block
    EXPECT_EQ(std::memcmp(block - 8, "vorn\0\0\0\0", 8), 0);
    EXPECT_EQ(GetMemTagSlot(block), nullptr);
    EXPECT_EQ(IsPushed(block), 1);
    EXPECT_EQ(HasMemTag(block), 1);
    // The header is not offered to the caller: of the 26 bytes counted, 10 are available.
    EXPECT_EQ(MemBytesAvailable(block), 10);

    // The slot's block (a shape's converted form) goes with the tagged block.
    void* converted = AllocMem(40, 0);
    SetMemTagSlot(block, converted);
    EXPECT_EQ(GetMemTagSlot(block), converted);

    uint8_t* plain = static_cast<uint8_t*>(AllocMem(64, 0));
    EXPECT_EQ(HasMemTag(plain), 0);
    EXPECT_EQ(HasMemTag(plain + 16), 0); // inside a plain block, no header
    EXPECT_EQ(IsPushed(plain), 0);
    int on_stack = 0;
    // An address outside the heap is a legal question and is answered with 0.
    EXPECT_EQ(HasMemTag(&on_stack), 0);

    int pushes = MemPushCount();
    FreeMem(block);
    EXPECT_EQ(MemPushCount(), pushes - 1);
    EXPECT_EQ(IsPushed(block), 0);
    EXPECT_EQ(HasMemTag(block), 0);
    EXPECT_EQ(MemBytesAvailable(converted), -1);
    FreeMem(plain);
    // No line here frees the 40-byte converted block, so zero is reached only if freeing its owner
    // released it too.
    EXPECT_EQ(nGuardedCurrent, 0);
}

TEST_F(MemoryTest, UnknownAndRepeatedFreesDoNothing) {
    void* block = AllocMem(32, 0);
    int local = 0;
    FreeMem(nullptr);
    FreeMem(&local);
    // A pointer inside a block does not identify it, so the 32 bytes stay counted.
    FreeMem(static_cast<uint8_t*>(block) + 1);
    EXPECT_EQ(nGuardedCurrent, 32);
    FreeMem(block);
    // The second free must not subtract again, or the count would fall to -32.
    FreeMem(block);
    EXPECT_EQ(nGuardedCurrent, 0);

    void* variable = nullptr;
    FreeAndClear(&variable);
    uint8_t* shape = static_cast<uint8_t*>(AllocMem(8, MEM_TAGGED));
    FreeAndClear(&shape);
    EXPECT_EQ(shape, nullptr);
    EXPECT_EQ(nGuardedCurrent, 0);
}

// The free hook hears of a block before it goes (the flight clears its ship-art cache there),
// while the block can still be read; a null pointer tells nobody.
std::vector<const void*> g_freed;
// The hook below captures nothing, so it hands its findings to the test through these globals.
std::vector<uint8_t> g_freed_first_byte;

TEST_F(MemoryTest, FreeingTellsTheFreeHookFirst) {
    g_freed.clear();
    g_freed_first_byte.clear();
    mem_set_free_hook([](const void* block) {
        g_freed.push_back(block);
        // This read is valid only because the hook runs before the block is released.
        g_freed_first_byte.push_back(*static_cast<const uint8_t*>(block));
    });
    uint8_t* art = static_cast<uint8_t*>(AllocMem(40, MEM_TAGGED));
    art[0] = 0x5a;
    FreeMem(art);
    FreeMem(nullptr);
    // The hook is global, so it has to be removed here or later frees would keep adding to the
    // lists.
    mem_set_free_hook(nullptr); // no flight in this program
    EXPECT_EQ(g_freed, std::vector<const void*>{art});
    EXPECT_EQ(g_freed_first_byte, std::vector<uint8_t>{0x5a});
}

TEST_F(MemoryTest, PushStackRecordsStepsAndPops) {
    alignas(16) uint8_t area[64];
    EXPECT_EQ(MemPush(area, 0), area);
    int before = MemPushCount();
    EXPECT_EQ(MemPush(area, 0), area);
    EXPECT_EQ(MemPushCount(), before);

    uint8_t* up = static_cast<uint8_t*>(MemPush(area, 8));
    EXPECT_EQ(up, area + 8);
    EXPECT_EQ(IsPushed(up), 0); // a positive step is not a tagged block
    // The sign chooses the kind of entry and the magnitude is the distance. From area + 8, a step
    // of -4 therefore leads forward to area + 12, not back to area + 4.
    uint8_t* again = static_cast<uint8_t*>(MemPush(up, -4));
    EXPECT_EQ(again, area + 12);
    EXPECT_EQ(IsPushed(again), 1);
    // One pop unwinds the whole chain, from area + 12 through area + 8 to area, and removes both
    // entries.
    EXPECT_EQ(MemPop(again), area);
    EXPECT_EQ(MemPushCount(), before);
    EXPECT_EQ(MemPop(area), area);
}

TEST_F(MemoryTest, HeapTraceOnlyWhenAsked) {
    // Cleared first, so a value inherited from the environment cannot make the quiet allocation
    // print.
    unsetenv("SR1_PRISM_HEAP_TRACE");
    testing::internal::CaptureStdout();
    void* quiet = AllocMem(4, MEM_TAGGED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    setenv("SR1_PRISM_HEAP_TRACE", "1", 1);
    testing::internal::CaptureStdout();
    void* traced = AllocMem(4, MEM_TAGGED);
    std::string line = testing::internal::GetCapturedStdout();
    unsetenv("SR1_PRISM_HEAP_TRACE");
    char expected[64];
    // The line names the start of the whole block, 16 bytes before the caller's pointer, and the
    // header size as a negative step.
    std::snprintf(expected, sizeof expected, "push %p by -16\n",
                  static_cast<void*>(static_cast<uint8_t*>(traced) - 16));
    EXPECT_EQ(line, expected);
    FreeMem(quiet);
    FreeMem(traced);
}

using MemoryGrades = GameStateTest;

TEST_F(MemoryGrades, ByDamagedWords) {
    // Each grade spans 64 of the 256 words, and the pairs are the first and last count of each.
    const std::pair<int, const char*> cases[] = {
        {1, "NAUGHTY"},  {64, "NAUGHTY"}, {65, "BAD"},      {128, "BAD"},
        {129, "SEVERE"}, {192, "SEVERE"}, {193, "EXTREME"}, {256, "EXTREME"},
    };
    for (const auto& [words, grade] : cases)
        EXPECT_STREQ(MemCorruptionGrade(words), grade) << words;
    char text[160];
    FormatMemoryCorruption(text, sizeof text, reinterpret_cast<void*>(0x1234), 65, "over");
    char expected[160];
    std::snprintf(expected, sizeof expected, "Memory at %p overwritten. Corruption : (65/256) BAD",
                  reinterpret_cast<void*>(0x1234));
    EXPECT_STREQ(text, expected);
}

// The guarded heap itself, in every build.
TEST_F(MemoryDeathTest, GuardBandsReportDamageWhenFreed) {
    // Byte 100 is the first one after the block. Damage is counted in words of four bytes, so a
    // single changed byte already counts as 1 of 256.
    EXPECT_EXIT(
        {
            uint8_t* block = static_cast<uint8_t*>(GuardedAlloc(100));
            block[100] = 0;
            GuardedFree(block);
        },
        testing::ExitedWithCode(1), "overwritten. Corruption : \\(1/256\\) NAUGHTY");
    EXPECT_EXIT(
        {
            uint8_t* block = static_cast<uint8_t*>(GuardedAlloc(100));
            std::memset(block - MEM_GUARD_BYTES, 0, MEM_GUARD_BYTES);
            block[100] = 0; // both sides damaged: the lower band is reported
            GuardedFree(block);
        },
        testing::ExitedWithCode(1), "underwritten. Corruption : \\(256/256\\) EXTREME");
    // The damage starts 128 words into the upper band and is 4 * 65 - 3 = 257 bytes long: 64 whole
    // words and one byte of the next, counted as 65.
    EXPECT_EXIT(
        {
            uint8_t* block = static_cast<uint8_t*>(GuardedAlloc(100));
            std::memset(block + 100 + 4 * 128, 0, 4 * 65 - 3); // 65 words, the last one partly
            GuardedFree(block);
        },
        testing::ExitedWithCode(1), "overwritten. Corruption : \\(65/256\\) BAD");
}

// The check at free compares the bands with the fill value, so it sees changed contents and not
// the write itself.
TEST_F(MemoryTest, GuardBytesWrittenUnchangedGoUnnoticed) {
    uint8_t* block = static_cast<uint8_t*>(GuardedAlloc(100));
    block[100] = MEM_GUARD_FILL;
    block[-1] = MEM_GUARD_FILL;
    GuardedFree(block);
    EXPECT_EQ(nGuardedCurrent, 0);
}

TEST_F(MemoryDeathTest, AllocMemBlocksAreCheckedAtFree) {
    // Builds with plain blocks have nothing to compare at free, so they leave before the guard
    // band checks.
    if (MEM_PLAIN_MALLOC) {
#if defined(__SANITIZE_ADDRESS__)
        // Plain blocks have no bands: the address sanitizer sees the overrun as it happens.
        EXPECT_DEATH(
            {
                uint8_t* block = static_cast<uint8_t*>(AllocMem(100, 0));
                block[100] = 1;
            },
            "heap-buffer-overflow");
#endif
        return;
    }
    EXPECT_EXIT(
        {
            uint8_t* block = static_cast<uint8_t*>(AllocMem(100, 0));
            block[100] = 7;
            FreeMem(block);
        },
        testing::ExitedWithCode(1), "overwritten. Corruption : \\(1/256\\) NAUGHTY");
    // The heap block is 16 + 10 = 26 bytes, so the caller's byte 10 is the first byte of the upper
    // band.
    EXPECT_EXIT(
        {
            uint8_t* block = static_cast<uint8_t*>(AllocMem(10, MEM_TAGGED));
            block[10] = 7; // past the caller's bytes, behind the header
            FreeMem(block);
        },
        testing::ExitedWithCode(1), "overwritten");
}

TEST_F(MemoryDeathTest, PushStackOverflowEndsTheProgram) {
    EXPECT_EXIT(
        {
            std::vector<void*> blocks;
            for (int i = MemPushCount(); i < MEM_PUSH_LIMIT; ++i)
                blocks.push_back(AllocMem(1, MEM_TAGGED));
            AllocMem(1, MEM_TAGGED);
        },
        testing::ExitedWithCode(1), "qq mem push overflow");
}

using MemoryRetired = GameStateTest;

TEST_F(MemoryRetired, FreeMemoryQueries) {
    // Both queries give one fixed figure, which no allocation changes.
    EXPECT_EQ(DosFreeMemory(0), 4096000);
    EXPECT_EQ(DosFreeMemoryOfType(3), 4096000);
}

} // namespace
