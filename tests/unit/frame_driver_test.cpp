// SPDX-License-Identifier: MIT
// The frame driver: buffer sizing, fire depth, frame gaps, reload and copy-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fire/cell_heap.h"
#include "fire/fire_step.h"
#include "fire/propagation/propagation.h"
#include "module_fixture.h"

namespace brandolis::testing {
namespace {

using DriverTest = ModuleTest;

// The depth is the full height up to 76,800 pixels and at most 100 rows beyond that, never more
// than the height itself.
TEST(FireDepth, FollowsAreaSize) {
    struct Case {
        int32_t width, height, depth;
    };
    // 320 x 240 is exactly 76,800 pixels and keeps all 240 rows; one more column makes 77,040 and
    // cuts the depth to 100. 76801 x 1 is over the limit too, but has only 1 row to give. 70000 x
    // 70000 is 4.9 billion pixels, more than 32 bits hold, and must still count as large.
    const Case cases[] = {
        {320, 240, 240}, {321, 240, 100}, {640, 480, 100}, {1000, 80, 80},
        {16, 4, 4},      {76800, 1, 1},   {76801, 1, 1},   {70000, 70000, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(fireDepthFor(c.width, c.height), c.depth) << c.width << "x" << c.height;
}

// Fills the visible part of an area with a picture the fire could take up.
void paint(HostArea& area, uint32_t seed) {
    // Seeds 1 and 2 give different low 24 bits at every pixel, so two pictures never agree by
    // chance. Bits 24-31 are set to 0xAB, which a drawn frame does not leave behind.
    for (int32_t r = 0; r < area.height; ++r)
        for (int32_t x = 0; x < area.width; ++x)
            area.at(r, x) = 0xAB000000u | ((seed * 2654435761u + uint32_t(r * 977 + x)) & 0x00FFFFFFu);
}

std::vector<uint32_t> visible(HostArea& area) {
    // Goes through at() row by row, so the padding between width and pitch stays out and areas of
    // different pitch can be compared.
    std::vector<uint32_t> out;
    for (int32_t r = 0; r < area.height; ++r)
        for (int32_t x = 0; x < area.width; ++x) out.push_back(area.at(r, x));
    return out;
}

// Two frames `pauseMs` apart, with the host's picture changed in between; tells
// whether the second frame's picture depends on what the host drew.
bool secondFrameReadsHost(int32_t width, int32_t height, int64_t pauseMs) {
    const auto data = frameDataWithLevels(0, 0);
    std::vector<uint32_t> pictures[2];
    for (uint32_t variant = 0; variant < 2; ++variant) {
        // Both variants start from the same empty state, random state and clock, so a difference
        // between the two pictures can only come from what paint() put into the area.
        resetFireStateForTesting();
        fireRandomSeed(1);
        // Starting at 500 ms leaves room to set the clock back without wrapping the unsigned
        // milliseconds: a pause of -1 gives 499.
        fakeNow() = {1700000000, 500};
        HostArea area(width, height, width);
        area.draw(data.data());
        paint(area, variant + 1);
        // advanceClock is handed an unsigned count, so a negative pause has to be written into the
        // clock directly.
        if (pauseMs >= 0)
            advanceClock(uint32_t(pauseMs));
        else
            fakeNow().milliseconds = uint16_t(fakeNow().milliseconds + pauseMs);  // clock set back
        area.draw(data.data());
        pictures[variant] = visible(area);
    }
    return pictures[0] != pictures[1];
}

TEST_F(DriverTest, FrameGapIsMoreThan100Milliseconds) {
    struct Case {
        int64_t pauseMs;
        bool reload;
    };
    // The boundary lies between 100 and 101 ms. A clock that went backwards, even by 1 ms, counts
    // as a gap as well. The 16 x 4 area is used because its depth equals its height, without which
    // no pause leads to a reload.
    const Case cases[] = {{0, false}, {20, false}, {100, false}, {101, true}, {60000, true}, {-1, true}};
    for (const auto& c : cases) EXPECT_EQ(secondFrameReadsHost(16, 4, c.pauseMs), c.reload) << c.pauseMs << " ms";
}

TEST_F(DriverTest, NoReloadWhenFireDepthIsBelowHeight) {
    // 77,040 pixels give depth 100 for a height of 240, so even 5 seconds bring no reload; 320 x
    // 240 has depth 240 and does reload.
    EXPECT_FALSE(secondFrameReadsHost(321, 240, 5000));
    EXPECT_TRUE(secondFrameReadsHost(320, 240, 5000));
    EXPECT_TRUE(secondFrameReadsHost(1000, 80, 5000));  // more than 76,800 pixels, but depth 80 = height
}

TEST_F(DriverTest, RowsAboveFireDepthStayBlack) {
    const auto data = frameDataWithLevels(255, 255);
    HostArea area(321, 240, 321);
    for (int frame = 0; frame < 4; ++frame) {
        // Non-zero pixels are put back before each frame, so the rows above the fire pass only if
        // every draw writes them black again.
        paint(area, uint32_t(frame));
        // Even frames come after 500 ms and odd ones after 20, which covers both sides of the 100
        // ms gap.
        advanceClock(frame % 2 ? 20 : 500);
        area.draw(data.data());
        // Height 240 less depth 100 leaves rows 0 to 139 above the fire.
        for (int32_t r = 0; r < 140; ++r)
            for (int32_t x = 0; x < 321; ++x) ASSERT_EQ(area.at(r, x), 0u) << r << "," << x;
    }
}

TEST_F(DriverTest, SizeChangeStartsFromAnEmptyFire) {
    const auto data = frameDataWithLevels(200, 200);
    HostArea small(16, 4, 16);
    small.draw(data.data());
    const auto firstFrame = visible(small);

    HostArea other(9, 7, 9);
    for (int i = 0; i < 3; ++i) other.draw(data.data());

    // Back to 16 x 4 after a long pause, with a picture in the area: no reload,
    // and the same frame as a fresh module gives from the same random state.
    paint(small, 7);
    advanceClock(10000);
    // The 9 x 7 frames drew from the generator, so it has to be set back before the pictures can
    // be compared.
    fireRandomSeed(1);
    small.draw(data.data());
    EXPECT_EQ(visible(small), firstFrame);
    // Four visible rows plus the seed row and the floor.
    EXPECT_EQ(fireState().rowCount, 6);
    EXPECT_EQ(fireState().fireDepth, 4);
}

TEST_F(DriverTest, WritesEveryPixelOfTheAreaAndNothingElse) {
    const auto data = frameDataWithLevels(255, 255);
    for (int32_t pitch : {16, 23, -16, -23}) {
        resetFireStateForTesting();
        // The fill has bits 24-31 set while drawn pixels have them clear, so a pixel the driver
        // missed shows up in the check below.
        HostArea area(16, 5, pitch, 0xFFFFFFFFu);
        const auto before = area.words;
        for (int frame = 0; frame < 3; ++frame) {
            advanceClock(frame == 2 ? 300 : 10);  // the last frame reloads host pixels with bits 24-31 set
            EXPECT_EQ(area.draw(data.data()), 1);
        }
        size_t written = 0;
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t x = 0; x < 16; ++x) {
                EXPECT_EQ(area.at(r, x) >> 24, 0u) << "pitch " << pitch;
                // Puts the fill value back into each pixel of the area; after that, any difference
                // from the earlier copy must lie in the padding.
                area.at(r, x) = 0xFFFFFFFFu;
                ++written;
            }
        EXPECT_EQ(area.words, before) << "pitch " << pitch << ": a word outside the area changed";
        EXPECT_EQ(written, 80u);
    }
}

TEST_F(DriverTest, NegativePitchGivesTheSamePictureRowForRow) {
    const auto data = frameDataWithLevels(255, 255);
    std::vector<uint32_t> pictures[2];
    int i = 0;
    for (int32_t pitch : {20, -20}) {
        resetFireStateForTesting();
        fireRandomSeed(1);
        HostArea area(20, 6, pitch);
        for (int frame = 0; frame < 5; ++frame) {
            // The 400 ms pause before frame 3 makes that frame read the painted picture, so the
            // pitch is tested for copying in as well as for copying out.
            advanceClock(frame == 3 ? 400 : 30);
            if (frame == 3) paint(area, 3);
            area.draw(data.data());
        }
        pictures[i++] = visible(area);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST_F(DriverTest, OriginAndPitchMayChangeBetweenFrames) {
    const auto data = frameDataWithLevels(255, 255);
    // Same size, different memory and row direction: the cached width and depth must come out as
    // for one area.
    HostArea a(12, 3, 12), b(12, 3, -30);
    a.draw(data.data());
    b.draw(data.data());
    EXPECT_EQ(fireState().cachedWidth, 12);
    EXPECT_EQ(fireState().fireDepth, 3);
}

TEST_F(DriverTest, NegativeSizeTouchesNothing) {
    const auto data = frameDataWithLevels(255, 255);
    HostArea area(16, 4, 16);
    area.draw(data.data());
    const FireState before = fireState();
    const auto cells = fireBufferCells();
    const auto host = area.words;
    // With the clock moved on, a driver that stored the time before rejecting the size would
    // change the state and fail the comparison. An empty area, by contrast, does store it.
    advanceClock(500);
    for (auto [w, h] : {std::pair{-1, 4}, {16, -1}, {-5, -5}, {INT32_MIN, INT32_MIN}}) {
        EXPECT_EQ(drawFrame(area.origin, w, h, 16, data.data()), 1);
    }
    EXPECT_TRUE(fireState() == before) << "a field of the FireState changed";
    EXPECT_EQ(fireBufferCells(), cells);
    EXPECT_EQ(area.words, host);
}

TEST_F(DriverTest, EmptyAreaBeforeAnyBufferOnlyReadsTheClock) {
    const auto data = frameDataWithLevels(0, 0);
    fakeNow() = {1234, 567};
    // A null origin is acceptable here because a 0 x 0 area has no pixel to read or write.
    EXPECT_EQ(drawFrame(nullptr, 0, 0, 0, data.data()), 1);
    EXPECT_EQ(fireState().fireBuffer, nullptr);
    EXPECT_EQ(fireState().frameStart.seconds, 1234);
    EXPECT_EQ(fireState().lastFrameEnd.milliseconds, 567);
}

TEST_F(DriverTest, ZeroWidthOrHeightWritesNothing) {
    const auto data = frameDataWithLevels(255, 255);
    // The width of 40 exceeds the pitch of 8, which does no harm without rows. Only the host words
    // are compared, since an area of height 0 can still ignite its seed row.
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {40, 0}}) {
        HostArea area(w, h, 8);
        const auto host = area.words;
        advanceClock(500);
        EXPECT_EQ(area.draw(data.data()), 1);
        EXPECT_EQ(area.words, host) << w << "x" << h;
    }
}

// Allocation failure and sizes beyond any address space.
struct Requests {
    // Static, so the list and the flag outlive a test; each test that installs the allocator
    // clears and sets them first.
    static inline std::vector<size_t> cells;
    static inline bool fail = true;
    static uint32_t* allocate(size_t n) {
        cells.push_back(n);
        // calloc hands the cells out zeroed.
        return fail ? nullptr : static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    }
};

TEST_F(DriverTest, FailedAllocationSkipsTheFrameAndRetries) {
    Requests::cells.clear();
    Requests::fail = true;
    setCellAllocatorForTesting(&Requests::allocate);
    const auto data = frameDataWithLevels(255, 255);
    HostArea area(16, 4, 16);
    const auto host = area.words;

    EXPECT_EQ(area.draw(data.data()), 1);
    EXPECT_EQ(area.draw(data.data()), 1);
    EXPECT_EQ(area.words, host);
    // The request is larger than the layout needs by the slack, which gives room to move the start
    // of the cells to a cache line.
    const size_t block = size_t(fireBlockCells(propagationLayoutInUse(16), 16, 4) + cellAlignmentSlack);
    EXPECT_EQ(Requests::cells, (std::vector<size_t>{block, block}));  // tried again
    EXPECT_EQ(fireState().fireBuffer, nullptr);
    EXPECT_EQ(fireState().cachedWidth, 0);

    // Once memory is there again the next frame is the first frame of the fire.
    Requests::fail = false;
    // Both pictures start from random state 1, so they match only if the failed frames left
    // nothing behind in the fire.
    fireRandomSeed(1);
    area.draw(data.data());
    const auto recovered = visible(area);
    resetFireStateForTesting();
    fireRandomSeed(1);
    HostArea fresh(16, 4, 16);
    fresh.draw(data.data());
    EXPECT_EQ(recovered, visible(fresh));
}

TEST_F(DriverTest, CellCountDoesNotWrap) {
    Requests::cells.clear();
    Requests::fail = true;
    setCellAllocatorForTesting(&Requests::allocate);
    const auto data = frameDataWithLevels(0, 0);
    HostArea area(4, 4, 4);
    // The area really holds 16 pixels, far fewer than the sizes passed below. The failing
    // allocator is what keeps the driver from writing past it.
    const auto host = area.words;
    EXPECT_EQ(drawFrame(area.origin, 70000, 70000, 4, data.data()), 1);
    // A height of INT32_MAX - 2 plus the seed row and the floor is exactly INT32_MAX, the largest
    // row count an int32_t holds.
    EXPECT_EQ(drawFrame(area.origin, INT32_MAX, INT32_MAX - 2, 4, data.data()), 1);
    EXPECT_EQ(area.words, host);
    // 70000 x 70002 is 4,900,140,000; cut to 32 bits it would be 605,172,704, a block far too
    // small for the fire.
    EXPECT_EQ(fireBlockCells(FireLayout::packed, 70000, 70000), uint64_t(70000) * 70002);
    // A 32-bit size_t cannot hold this count, so the request itself is checked only where size_t
    // has 64 bits.
    if constexpr (sizeof(size_t) == 8) {
        ASSERT_GE(Requests::cells.size(), 1u);
        EXPECT_EQ(Requests::cells[0], fireBlockCells(propagationLayoutInUse(70000), 70000, 70000) + cellAlignmentSlack);
    }
    EXPECT_EQ(fireState().fireBuffer, nullptr);
}

// Blocks start on a cache line, whatever the heap hands out, and hold their
// cells zeroed and writable to the end; many at once, so that the heap's own
// addresses vary.
TEST_F(DriverTest, CellBlocksStartOnACacheLine) {
    // 16 cells of 4 bytes fill one 64-byte line exactly; 15 stay just below it, and the last size
    // is 4 MiB.
    for (size_t cells : {size_t(1), size_t(15), size_t(16), size_t(1000), size_t(1) << 20}) {
        std::vector<uint32_t*> blocks;
        for (int n = 0; n < 8; ++n) {
            uint32_t* block = obtainCells(cells);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << cells << " cells";
            EXPECT_TRUE(std::all_of(block, block + cells, [](uint32_t c) { return c == 0; })) << cells;
            // Writing to the last cell also dirties the memory, so a later block that reuses it
            // must be zeroed anew to pass.
            std::fill(block, block + cells, 0xFFFFFFFFu);
            blocks.push_back(block);
        }
        for (uint32_t* block : blocks) releaseCells(block);
    }
    // Releasing null must be accepted.
    releaseCells(nullptr);
    HostArea area(321, 5, 321);
    area.draw(frameDataWithLevels(255, 255).data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fireState().fireBuffer) % 64, 0u);
}

TEST_F(DriverTest, FramesAllocateOnlyOnSizeChange) {
    Requests::cells.clear();
    Requests::fail = false;
    setCellAllocatorForTesting(&Requests::allocate);
    const auto data = frameDataWithLevels(255, 255);
    HostArea area(64, 30, 64);
    for (int frame = 0; frame < 20; ++frame) {
        // Frames 0, 5, 10 and 15 follow a pause of a second, so reloads too must work in the
        // existing block.
        advanceClock(frame % 5 ? 10 : 1000);
        area.draw(data.data());
    }
    EXPECT_EQ(Requests::cells.size(), 1u);
    // One column fewer would fit the old block, yet a new one is expected: any change of size
    // allocates.
    HostArea other(63, 30, 63);
    other.draw(data.data());
    EXPECT_EQ(Requests::cells.size(), 2u);
}

}  // namespace
}  // namespace brandolis::testing
