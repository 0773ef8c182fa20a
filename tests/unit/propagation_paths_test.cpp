// SPDX-License-Identifier: MIT
// The propagation paths: the arithmetic the vector kernels rely on, checked
// over its whole range; the choice of path; and what only the row-by-row paths
// arrange themselves (rows above the depth, overlapping host rows), on every
// path this CPU can run. The worked examples run on every path with the fire
// step's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colours_for.h"
#include "every_path_fixture.h"
#include "fire/fire_random.h"
#include "fire/fire_state.h"
#include "fire/propagation/propagation.h"
#include "fire/propagation/reference.h"
#include "fire/propagation/rows.h"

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
    EXPECT_EQ(names, (std::set<std::string>{"reference", "plain", "sse2", "avx2", "avx512"}));
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::reference));
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::plain));
#if defined(__x86_64__)
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::sse2)) << "every x86-64 CPU has SSE2";
#elif defined(__EMSCRIPTEN__)
    // No CPU to ask in wasm: the build with wasm SIMD has SSE2, and nothing has AVX2.
#if defined(__wasm_simd128__)
    EXPECT_TRUE(propagationPathAvailable(PropagationPath::sse2));
#else
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::sse2));
#endif
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::avx2));
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::avx512));
#elif !defined(__i386__)
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::sse2));
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::avx2));
    EXPECT_FALSE(propagationPathAvailable(PropagationPath::avx512));
#endif
    // Each vector path implies the narrower ones, and the CPU's choice is the
    // best it has.
    if (propagationPathAvailable(PropagationPath::avx512)) {
        EXPECT_TRUE(propagationPathAvailable(PropagationPath::avx2));
    }
    if (propagationPathAvailable(PropagationPath::avx2)) {
        EXPECT_TRUE(propagationPathAvailable(PropagationPath::sse2));
    }
    resetPropagationPathForTesting();
    const PropagationPath best = propagationPathAvailable(PropagationPath::avx512) ? PropagationPath::avx512
                                 : propagationPathAvailable(PropagationPath::avx2) ? PropagationPath::avx2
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

// The reference works on the packed FireBuffer, and so does every path for
// areas one cell wide; the others keep only the fire's rows, as planes, which
// for a large area is a small part of the packed FireBuffer.
TEST(PropagationPaths, LayoutsByPathAndWidth) {
    for (PropagationPath path : allPropagationPaths) {
        for (int32_t width : {0, 1, 2, 17, 3840}) {
            const bool planes = path != PropagationPath::reference && width >= 2;
            EXPECT_EQ(propagationLayout(path, width), planes ? FireLayout::planes : FireLayout::packed)
                << propagationPathName(path) << " at width " << width;
        }
    }
    EXPECT_EQ(fireBlockCells(FireLayout::packed, 3840, 2160), 3840u * 2162u);
    const uint64_t planeBytes = fireBlockCells(FireLayout::planes, 3840, 2160) * sizeof(uint32_t);
    EXPECT_GT(planeBytes, 3u * 102 * 3840 * sizeof(uint16_t)) << "three channels of the fire's 100 rows and two more";
    EXPECT_LT(planeBytes, 2600000u);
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
    const std::vector<uint32_t> cells = fireBufferCells();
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

// Channels that the rows below lack, turning up higher up: a band of the host's
// picture carries them, and a pause takes the picture into the fire. Kernels
// that leave absent channels alone must take them in from the band on, the
// row ends included, and draw what the reference draws.
struct Arrival {
    const char* name;
    int32_t width, height;
    int32_t fromRow, toRow;          // the band's rows, top and bottom, inclusive
    int32_t firstColumn, endColumn;  // its columns
    uint32_t bits;                   // what its pixels may hold
    ColourSettings colours;
};

std::vector<std::vector<uint32_t>> drawArrival(const Arrival& a, PropagationPath path) {
    resetFireStateForTesting();
    fireRandomSeed(1);
    EXPECT_TRUE(setPropagationPathForTesting(path));
    setColourSettingsForTesting(a.colours);
    const auto data = frameDataWithLevels(200, 255);
    HostArea area(a.width, a.height, a.width + 3);
    std::vector<std::vector<uint32_t>> frames;
    auto draw = [&](uint32_t pauseMs) {
        advanceClock(pauseMs);
        area.draw(data.data());
        frames.push_back(area.words);
        frames.push_back(fireBufferCells());
    };
    draw(20);
    draw(20);
    std::mt19937 noise(3);
    for (int32_t r = 0; r < a.height; ++r)
        for (int32_t x = 0; x < a.width; ++x) {
            const bool inBand = r >= a.fromRow && r <= a.toRow && x >= a.firstColumn && x < a.endColumn;
            area.at(r, x) = inBand ? (uint32_t(noise()) | 0x01010101u) & a.bits : 0;
        }
    draw(150);  // a pause: the picture is reloaded
    for (int frame = 0; frame < 3; ++frame) draw(20);
    return frames;
}

TEST_P(EveryPath, ChannelsTurningUpHigherUp) {
    const ColourSettings defaults = coloursFor(0, 0, 0);
    const ColourSettings greenOnly = coloursFor(0, 200, 0);
    const Arrival arrivals[] = {
        {"blue in the top row", 40, 30, 0, 0, 0, 40, 0x0000FF, defaults},
        {"blue and green in the upper half", 40, 30, 0, 14, 0, 40, 0x00FFFF, defaults},
        {"blue in one row's last two cells", 40, 30, 12, 12, 38, 40, 0x0000FF, defaults},
        {"blue in one row's first two cells", 40, 30, 12, 12, 0, 2, 0x0000FF, defaults},
        {"blue in the last two cells, tail overlapping", 17, 30, 20, 20, 15, 17, 0x0000FF, defaults},
        {"red and blue over a green fire", 64, 40, 3, 9, 0, 64, 0xFF00FF, greenOnly},
        {"the bottom row only", 48, 20, 19, 19, 0, 48, 0xFFFFFF, greenOnly},
        {"bits 24-31 only", 40, 30, 0, 29, 0, 40, 0xFF000000, defaults},
    };
    for (const Arrival& a : arrivals) {
        const auto want = drawArrival(a, PropagationPath::reference);
        const auto got = drawArrival(a, GetParam());
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(want[i].size(), got[i].size()) << a.name;
            const auto [w, g] = std::mismatch(want[i].begin(), want[i].end(), got[i].begin());
            ASSERT_TRUE(w == want[i].end())
                << a.name << ": " << (i % 2 ? "FireBuffer" : "host") << " after frame " << i / 2 + 1 << ", word "
                << (w - want[i].begin()) << ": reference " << std::hex << *w << ", path " << *g;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(allPropagationPaths), pathName);

}  // namespace
}  // namespace brandolis::testing
