// The staging buffer's copy arithmetic: rows at 256 bytes, placements at 512, all inside 8 MiB.
// It decides which pictures load and which sprites wait for a later frame.
#include "render/gpu_upload.h"

#include "tests/render/gpu_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks both roundings just below, at and just above a multiple, where an off-by-one would show.
TEST(GpuUpload, RowsAndPlacementsRoundUpToTheirAlignments) {
    struct Pitch {
        uint32_t width, bytes, pitch;
    };
    // A row is width times bytes, rounded up to 256: 65 pixels of 4 bytes are 260 and take 512,
    // while 64 are exactly 256 and stay. Width 0 gives 0, not a whole unit.
    const Pitch pitches[] = {{0, 4, 0},       {1, 4, 256},    {64, 4, 256},  {65, 4, 512},
                             {2047, 1, 2048}, {320, 4, 1280}, {321, 4, 1536}};
    for (const Pitch& p : pitches)
        EXPECT_EQ(gpu_row_pitch(p.width, p.bytes), p.pitch) << p.width << " x " << p.bytes;
    // Pairs of the bytes used and the next start: 512 is already a multiple and stays, 513 moves
    // on to 1024.
    const uint64_t placements[][2] = {{0, 0}, {1, 512}, {512, 512}, {513, 1024}, {1025, 1536}};
    for (const auto& p : placements)
        EXPECT_EQ(gpu_align_placement(p[0]), p[1]) << p[0];
}

// The start is the used count rounded up to 512, and the block must end within the buffer from
// there. A block that does not fit gets -1 and can be tried again once the buffer is free.
TEST(GpuUpload, ABlockPastEightMebibytesWaitsInsteadOfOverflowing) {
    struct Case {
        uint64_t used;
        uint32_t pitch, height;
        int64_t start; // -1: does not fit this time
    };
    // 256 x 32768 is exactly 8 MiB, so it fits only at 0. With 511 bytes left, the start rounds up
    // to the buffer's end and not even one row fits. In the last case a 32-bit product would wrap
    // to just 256 and seem to fit.
    const Case cases[] = {
        {0, 256, 32768, 0},      // exactly the whole buffer
        {1, 256, 32768, -1},     // moved to 512, one block too far
        {1024, 2048, 100, 1024}, // after the palette's 1024 bytes
        {1025, 256, 1, 1536},    // placed at the next multiple of 512
        {kGpuStagingBytes - 512, 256, 2, static_cast<int64_t>(kGpuStagingBytes - 512)},
        {kGpuStagingBytes - 511, 256, 1, -1},
        {0, 0xFFFFFF00u, 0xFFFFFFFFu, -1}, // no wrap-around of the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpu_staging_place(c.used, c.pitch, c.height), c.start)
            << c.used << " used, " << c.pitch << " x " << c.height;
}

// The footprints are worked out even for a chain too large for the buffer; comparing the total
// with the buffer's size is left to the caller.
TEST(GpuUpload, AMipChainFitsTheStagingBufferOnlyUpToItsSize) {
    struct Case {
        uint32_t width, height, levels;
        bool fits;
    };
    // 2048 x 512 at 4 bytes is 4 MiB, and the smaller levels add less than the other half. 2048 x
    // 1024 is already 8 MiB at level 0, so any further level goes past. Twelve levels take 2048
    // down to 1.
    const Case cases[] = {
        {2048, 512, 12, true},   // 4 MiB and its mips
        {2048, 1024, 12, false}, // level 0 alone fills the buffer
        {4096, 1024, 13, false},
        {1, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::vector<GpuFootprint> f(c.levels);
        uint64_t total = 0;
        ASSERT_TRUE(
            gpu_mip_footprints(GpuFormat::bgra8, c.width, c.height, c.levels, f.data(), &total));
        EXPECT_EQ(total <= kGpuStagingBytes, c.fits) << total;
        for (uint32_t i = 0; i < c.levels; ++i) {
            EXPECT_EQ(f[i].offset % kGpuPlacementAlignment, 0u);
            EXPECT_EQ(f[i].row_pitch % kGpuRowPitchAlignment, 0u);
            // Each level halves the width but stops at 1, so a narrow picture keeps valid levels
            // while its height still shrinks.
            EXPECT_EQ(f[i].width, std::max(1u, c.width >> i));
            if (i) {
                // A level may start only after the one before has ended, or the copies would
                // overwrite each other.
                EXPECT_GE(f[i].offset, f[i - 1].offset + gpu_footprint_bytes(f[i - 1]));
            }
        }
        // The total ends with the last level's real bytes, without padding up to the next
        // placement.
        EXPECT_EQ(total, f.back().offset + gpu_footprint_bytes(f.back()));
    }
    // An empty picture and a chain of no levels are refused, not answered with a total of 0.
    GpuFootprint f[1];
    uint64_t total = 0;
    EXPECT_FALSE(gpu_mip_footprints(GpuFormat::r8, 0, 4, 1, f, &total));
    EXPECT_FALSE(gpu_mip_footprints(GpuFormat::r8, 4, 4, 0, f, &total));
    // The last row is not padded: a 1x1 BGRA level spans 4 bytes.
    EXPECT_EQ(gpu_footprint_bytes({0, GpuFormat::bgra8, 1, 1, 256}), 4u);
    // One full pitch for the first row and 3 bytes for the last: 256 + 3 = 259.
    EXPECT_EQ(gpu_footprint_bytes({0, GpuFormat::r8, 3, 2, 256}), 259u);
}

using GpuStagingCopy = GpuSuite;

// Writes a sprite into the staging memory by hand and copies it into an atlas, then tries three
// copies that each break one rule: the buffer's end, the format and the texture's edge.
TEST_F(GpuStagingCopy, ACopyLandsAtItsFootprintAndAnOutOfBoundsOneFails) {
    GpuStaging* staging = nullptr;
    ASSERT_EQ(gpu_create_staging(kGpuStagingBytes, "staging", &staging), GpuStatus::ok);
    GpuTexture* atlas = test_texture(8, 4, GpuFormat::r8);
    uint8_t* memory = gpu_staging_memory(staging);
    // A 3 x 2 sprite at placement 512, rows 256 apart.
    const GpuFootprint f{512, GpuFormat::r8, 3, 2, 256};
    const uint8_t rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            memory[512 + y * 256 + x] = rows[y][x];
    // The target position is column 4, row 1, so sprite pixel x,y lands at atlas index (1 + y) * 8
    // + 4 + x.
    ASSERT_EQ(gpu_copy_to_texture(staging, f, atlas, 0, 4, 1), GpuStatus::ok) << gpu_error();
    const std::vector<uint8_t> px = read_bytes(atlas);
    EXPECT_EQ(px[1 * 8 + 4], 1);
    EXPECT_EQ(px[1 * 8 + 6], 3);
    EXPECT_EQ(px[2 * 8 + 5], 5);
    // The row above the sprite has to stay 0; a copy landing one row too high would show here.
    EXPECT_EQ(px[0 * 8 + 4], 0);

    // Three rows span 2 * 256 + 3 = 515 bytes, but only 512 are left from this start.
    const GpuFootprint past{kGpuStagingBytes - 512, GpuFormat::r8, 3, 3, 256}; // ends 3 bytes past
    EXPECT_EQ(gpu_copy_to_texture(staging, past, atlas, 0, 0, 0), GpuStatus::failed);
    EXPECT_NE(std::string(gpu_error()).find("gpu_copy_to_texture (staging)"), std::string::npos)
        << gpu_error();
    const GpuFootprint wrong_format{0, GpuFormat::bgra8, 1, 1, 256};
    EXPECT_EQ(gpu_copy_to_texture(staging, wrong_format, atlas, 0, 0, 0), GpuStatus::failed);
    // The footprint itself lies well inside the buffer; at column 6 its 3 pixels reach column 8,
    // one past the 8-wide atlas.
    const GpuFootprint outside{0, GpuFormat::r8, 3, 2, 256};
    EXPECT_EQ(gpu_copy_to_texture(staging, outside, atlas, 0, 6, 0), GpuStatus::failed);
    gpu_destroy_texture(atlas);
    gpu_destroy_staging(staging);
}

} // namespace
