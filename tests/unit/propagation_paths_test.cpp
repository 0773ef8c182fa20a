// The propagation paths: the arithmetic the vector kernels rely on, checked
// over its whole range; the choice of path; and what only the row-by-row paths
// arrange themselves (rows above the depth, overlapping host rows), on every
// path this CPU can run. The worked examples run on every path with the fire
// step's tests.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fire/propagation.h"
#include "fire/propagation_paths.h"
#include "fire/propagation_rows.h"
#include "every_path_fixture.h"

namespace brandolis::testing {
namespace {

TEST(PropagationArithmetic, MultiplyShiftMeanOfSevenIsExact) {
    for (uint32_t sum = 0; sum <= 7 * 255; ++sum)
        ASSERT_EQ((sum * meanOfSevenMultiplier) >> 16, meanOfSeven(sum)) << sum;
}

TEST(PropagationArithmetic, MultiplyShiftCoolingIsExact) {
    for (uint32_t m = 0; m <= 255; ++m) ASSERT_EQ((m * coolMultiplier) >> 16, cool(m)) << m;
}

// A 16-bit lane holds any sum of seven channel values with room to spare, so
// the kernels add without carries into the next lane.
TEST(PropagationArithmetic, SumsOfSevenFitSixteenBits) {
    EXPECT_LT(7u * 255, 1u << 16);
    EXPECT_LT(7u * 255 * meanOfSevenMultiplier, 1ull << 32) << "the scalar form multiplies in 32 bits";
}

// The kernels compare 16-bit means with the threshold as signed numbers; the
// threshold is clamped to 256, which cools exactly what any larger one cools.
TEST(PropagationArithmetic, SignedSixteenBitThresholdComparesAreExact) {
    for (uint32_t t = 0; t <= 256; ++t)
        for (uint32_t m = 0; m <= 255; ++m) ASSERT_EQ(int16_t(t) > int16_t(m), m < t) << m << " t " << t;
    for (uint32_t t : {257u, 300u, 65535u, 0x7FFFFFFFu})
        for (uint32_t m = 0; m <= 255; ++m) ASSERT_EQ(m < t, m < 256u) << m << " t " << t;
}

TEST(PropagationPaths, NamesAndAvailability) {
    std::set<std::string> names;
    for (PropagationPath path : allPropagationPaths) names.insert(propagationPathName(path));
    EXPECT_EQ(names, (std::set<std::string>{"reference", "plain", "sse2", "avx2"}));
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::reference));
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::plain));
#if defined(__x86_64__)
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::sse2)) << "every x86-64 CPU has SSE2";
#elif !defined(__i386__)
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::sse2));
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::avx2));
#endif
    // AVX2 implies SSE2, and the CPU's choice is the best it has.
    if (propagationPathAvailable(PropagationPath::avx2)) {
        EXPECT_TRUE(propagationPathAvailable(PropagationPath::sse2));
    }
    resetPropagationPathForTesting();
    const PropagationPath best = propagationPathAvailable(PropagationPath::avx2)   ? PropagationPath::avx2
                                 : propagationPathAvailable(PropagationPath::sse2) ? PropagationPath::sse2
                                                                                   : PropagationPath::plain;
    EXPECT_EQ(propagationPathInUse(), best);
}

TEST(PropagationPaths, ForcingAPath) {
    for (PropagationPath path : allPropagationPaths) {
        const PropagationPath before = propagationPathInUse();
        const bool available = propagationPathAvailable(path);
        EXPECT_EQ(setPropagationPathForTesting(path), available) << propagationPathName(path);
        EXPECT_EQ(propagationPathInUse(), available ? path : before) << propagationPathName(path);
    }
    resetPropagationPathForTesting();
}

// Every path keeps its working space in the same amount after the FireBuffer
// (four rows of three 16-bit planes),
// so forcing another path between frames needs no new block.
TEST(PropagationPaths, ScratchCoversFourSplitRowsFromWidthTwo) {
    for (int32_t width : {0, 1}) EXPECT_EQ(propagationScratchCells(width), 0u) << width;
    for (int32_t width : {2, 16, 17, 320, 3840, INT32_MAX})
        EXPECT_GE(propagationScratchCells(width), 12 * (uint64_t(width) + 4) / 2) << width;
}

// Rows above the fire depth are black on every path, and the rows of a host
// whose rows overlap end up as if written top row first.
TEST_P(EveryPath, RowsAboveTheDepthAndOverlappingRows) {
    const auto data = frameDataWithLevels(200, 255);
    HostArea tall(321, 240, 330);
    for (int frame = 0; frame < 3; ++frame) {
        advanceClock(20);
        tall.draw(data.data());
    }
    for (int32_t r = 0; r < 140; ++r)
        for (int32_t x = 0; x < 321; x += 40) ASSERT_EQ(tall.at(r, x), 0u) << r << "," << x;
    EXPECT_NE(tall.at(239, 160), 0u) << "the fire burns at the bottom";

    resetFireStateForTesting();
    HostArea overlapping(12, 6, 5);
    overlapping.draw(data.data());
    const uint32_t* cells = fireState().fireBuffer;
    for (int32_t r = 0; r < 6; ++r) {
        // Where row r + 1 starts inside row r, row r + 1 wins.
        for (int32_t x = 0; x < 12; ++x) {
            const bool overwritten = r < 5 && x >= 5;
            if (!overwritten) {
                EXPECT_EQ(overlapping.at(r, x), cells[r * 12 + x]) << r << "," << x;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(allPropagationPaths), pathName);

}  // namespace
}  // namespace brandolis::testing
