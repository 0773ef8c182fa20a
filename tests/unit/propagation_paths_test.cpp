// The propagation paths: the arithmetic the vector kernels rely on, checked
// over its whole range; the choice of path; and the worked examples on every
// path this CPU can run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fire/propagation.h"
#include "fire/propagation_paths.h"
#include "fire/propagation_rows.h"
#include "fire_examples.h"
#include "module_fixture.h"

namespace brandolis::testing {
namespace {

TEST(PropagationArithmetic, MultiplyShiftMeanOfSevenIsExact) {
    for (uint32_t sum = 0; sum <= 7 * 255; ++sum)
        ASSERT_EQ((sum * meanOfSevenMultiplier) >> 16, meanOfSeven(sum)) << sum;
}

TEST(PropagationArithmetic, MultiplyShiftCoolingIsExact) {
    for (uint32_t m = 0; m <= 255; ++m) ASSERT_EQ((m * coolMultiplier) >> 16, cool(m)) << m;
}

// The split planes never carry between channels: seven cells of 255 fit a lane.
TEST(PropagationArithmetic, SplitSumsStayInTheirLanes) {
    const uint32_t full = 0xFFFFFFFFu;
    uint32_t rb = 0, g = 0;
    for (int i = 0; i < 7; ++i) {
        rb += full & rbSplitMask;
        g += (full >> 8) & 0xFFu;
    }
    EXPECT_EQ(rb >> 16, 7u * 255);
    EXPECT_EQ(rb & 0xFFFFu, 7u * 255);
    EXPECT_EQ(g, 7u * 255);
}

// The kernels test the dominant mean without taking it out of its lane: red
// against the threshold moved up 16 bits (blue below it cannot tip the
// balance), blue moved up itself so red falls off, green as it stands; all as
// signed 32-bit compares, for every threshold up to the clamp of 256.
TEST(PropagationArithmetic, InPlaceThresholdComparesAreExact) {
    for (int32_t t = 0; t <= 256; ++t) {
        for (uint32_t m = 0; m <= 255; ++m) {
            const bool cools = m < uint32_t(t);
            for (uint32_t other : {0u, 1u, 127u, 254u, 255u}) {
                const uint32_t redLane = other | (m << 16);
                const uint32_t blueLane = m | (other << 16);
                ASSERT_EQ(int32_t(t << 16) > int32_t(redLane), cools) << "red " << m << " t " << t;
                ASSERT_EQ(int32_t(t << 16) > int32_t(blueLane << 16), cools) << "blue " << m << " t " << t;
            }
            ASSERT_EQ(t > int32_t(m), cools) << "green " << m << " t " << t;
        }
    }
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

// Every path keeps its working space in the same amount after the FireBuffer,
// so forcing another path between frames needs no new block.
TEST(PropagationPaths, ScratchCoversThreeSplitRowsFromWidthFive) {
    for (int32_t width : {0, 1, 4}) EXPECT_EQ(propagationScratchCells(width), 0u) << width;
    for (int32_t width : {5, 16, 17, 320, 3840, INT32_MAX})
        EXPECT_GE(propagationScratchCells(width), 6 * uint64_t(width)) << width;
}

class EveryPath : public ModuleTest, public ::testing::WithParamInterface<PropagationPath> {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (!setPropagationPathForTesting(GetParam())) GTEST_SKIP() << "this CPU lacks " << propagationPathName(GetParam());
    }
    void TearDown() override {
        resetPropagationPathForTesting();
        ModuleTest::TearDown();
    }
};

std::string pathName(const ::testing::TestParamInfo<PropagationPath>& info) {
    return propagationPathName(info.param);
}

constexpr ColourSettings loadedZeros{0, 0, 0, 0, 0, 0, 255};

TEST_P(EveryPath, WorkedExampleFirstFrame16x4) {
    HostArea area(16, 4, 16);
    const auto data = frameDataWithLevels(0, 0);
    area.draw(data.data());
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(area.at(r, x), firstFrame16x4Red[r][x] << 16) << r << "," << x;
}

TEST_P(EveryPath, WorkedExampleFirstFrame16x4Cooled) {
    setColourSettingsForTesting(loadedZeros);
    HostArea area(16, 4, 16);
    const auto data = frameDataWithLevels(0, 0);
    area.draw(data.data());
    for (const auto& known : firstFrame16x4CooledRed)
        EXPECT_EQ((area.at(known.row, known.column) >> 16) & 0xFF, known.red) << known.row << "," << known.column;
}

TEST_P(EveryPath, WorkedExampleEightByOne) {
    setColourSettingsForTesting(loadedZeros);
    HostArea area(8, 1, 8);
    const auto data = frameDataWithLevels(255, 255);
    for (int frame = 1; frame <= 6; ++frame) {
        advanceClock(20);
        area.draw(data.data());
        if (frame == 2) {
            EXPECT_EQ(area.at(0, 0), cell00AfterFrame2);
        }
    }
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(area.at(0, x), visibleRow8x1AfterFrame6[size_t(x)]) << x;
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
