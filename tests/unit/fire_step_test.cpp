// SPDX-License-Identifier: MIT
// The fire step: level data to bias, ignition, propagation and cooling, and the
// worked examples frame by frame.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colours_for.h"
#include "every_path_fixture.h"
#include "fire/fire_random.h"
#include "fire/fire_step.h"
#include "fire/ignition.h"
#include "fire/propagation/reference.h"
#include "fire_examples.h"

namespace brandolis::testing {
namespace {

const ColourSettings loadedZeros = coloursFor(0, 0, 0);

TEST(FireStepLevels, PairsGivePeakAndBias) {
    struct Case {
        uint8_t first, second;
        uint32_t peak;
        int32_t bias;
    };
    const Case cases[] = {
        {0, 0, 0, -9},   {9, 0, 4, -9},   {10, 0, 5, -2},  {0, 63, 31, -2},  {64, 0, 32, -1},  {127, 0, 63, -1},
        {0, 128, 64, 0}, {191, 0, 95, 0}, {192, 0, 96, 1}, {255, 0, 127, 1}, {255, 1, 128, 2}, {255, 255, 255, 2},
    };
    for (const auto& c : cases) {
        // The pair sits at one index among zeros: the peak is the largest mean of any index.
        for (int index : {0, 131, 255}) {
            std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
            data[BRANDOLIS_FIRST_LEVELS_OFFSET + index] = c.first;
            data[BRANDOLIS_SECOND_LEVELS_OFFSET + index] = c.second;
            EXPECT_EQ(peakLevel(data.data()), c.peak) << int(c.first) << "," << int(c.second) << " @" << index;
            EXPECT_EQ(ignitionBias(peakLevel(data.data())), c.bias) << int(c.first) << "," << int(c.second);
        }
    }
}

TEST(FireStepLevels, BiasBandEdges) {
    const std::pair<uint32_t, int32_t> edges[] = {{4, -9}, {5, -2}, {31, -2}, {32, -1}, {63, -1},
                                                  {64, 0}, {95, 0}, {96, 1},  {127, 1}, {128, 2}};
    for (auto [peak, bias] : edges) EXPECT_EQ(ignitionBias(peak), bias) << peak;
}

TEST(FireStepLevels, BytesOutsideTheLevelArraysAreIgnored) {
    std::vector<uint8_t> data(BRANDOLIS_FRAME_DATA_MIN_SIZE + 64, 0xFF);
    std::fill_n(data.begin() + BRANDOLIS_FIRST_LEVELS_OFFSET, 2 * BRANDOLIS_LEVEL_COUNT, 0);
    data[BRANDOLIS_FIRST_LEVELS_OFFSET + 7] = 20;
    EXPECT_EQ(peakLevel(data.data()), 10u);
}

TEST(FireStepIgnition, LimitTable) {
    const int32_t biases[] = {-9, -2, -1, 0, 1, 2};
    const int32_t limits[6][4] = {{3, 29, 56, 83},  {10, 36, 63, 90}, {11, 37, 64, 91},
                                  {12, 38, 65, 92}, {13, 39, 66, 93}, {14, 40, 67, 94}};
    for (int b = 0; b < 6; ++b)
        for (int n = 0; n < 4; ++n) EXPECT_EQ(ignitionLimit(n, biases[b]), limits[b][n]) << biases[b] << " n=" << n;
}

// A packed FireBuffer of height 0: `cells` is its seed row.
FireState seedRowOnly(int32_t width, uint32_t* cells) {
    FireState state{};
    state.cachedWidth = width;
    state.rowCount = 2;
    state.fireBuffer = cells;
    return state;
}

// Each path's ignition against the column-by-column definition: the same seed
// row and the same random state after every frame. The widths take the vector
// ignition through partial, whole and several blocks of columns. A custom
// colour of 0 ignites cells that stay 0, which count as out for their right
// neighbour.
TEST(FireStepIgnition, MatchesTheColumnByColumnDefinition) {
    const ColourSettings colourings[] = {loadedZeros, {0, 255, 0, 0x00FF00, 1, 1, 255}, {0, 0, 0, 0x000000, 1, 0, 255}};
    const int32_t widths[] = {5, 6, 7, 16, 19, 20, 21, 33, 36, 37, 38, 320, 1921};
    for (PropagationPath path : allPropagationPaths) {
        if (!propagationPathAvailable(path)) continue;
        std::mt19937 rng(5);
        for (const ColourSettings& colours : colourings) {
            for (int32_t width : widths) {
                for (int32_t bias : {-9, -2, -1, 0, 1, 2}) {
                    // One row, its ends included, full of leftovers from other colours.
                    std::vector<uint32_t> fast(static_cast<size_t>(width));
                    for (uint32_t& cell : fast) cell = rng() % 3 == 0 ? 0 : rng() & 0xFFFFFF;
                    std::vector<uint32_t> defined = fast;
                    FireState fastState = seedRowOnly(width, fast.data());
                    FireState definedState = seedRowOnly(width, defined.data());
                    const uint32_t start = rng();
                    uint32_t fastRandom = start, definedRandom = start;
                    for (int frame = 0; frame < 4; ++frame) {
                        fireRandomSeed(fastRandom);
                        igniteSeedRowFor(path, fastState, bias, colours);
                        fastRandom = fireRandomState();
                        fireRandomSeed(definedRandom);
                        igniteSeedRowReference(definedState, bias, colours);
                        definedRandom = fireRandomState();
                        ASSERT_EQ(fast, defined) << propagationPathName(path) << " width " << width << " bias " << bias
                                                 << " frame " << frame << " colour " << std::hex << colours.seedColour;
                        ASSERT_EQ(fastRandom, definedRandom) << propagationPathName(path) << " width " << width;
                    }
                }
            }
        }
    }
}

TEST(FireStepCooling, SingleMeans) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {11, 10}, {12, 10}, {200, 183}, {255, 233}};
    for (auto [m, cooled] : cases) EXPECT_EQ(cool(m), cooled) << m;
    for (uint32_t m = 0; m < 256; ++m) EXPECT_EQ(cool(m), uint32_t(double(m) * 0.915)) << m;
}

// One step of the pass on a 5 x 1 area whose seed row and visible row hold one
// colour: the destination at column 2 sees six cells of it and the floor's 0.
uint32_t oneStepAtColumn2(uint32_t colour, const ColourSettings& colours) {
    std::vector<uint32_t> buffer(5 * 3, 0);
    std::fill_n(buffer.begin(), 10, colour);
    propagateReference(buffer.data(), 5, 1, 1, coolingRuleFor(colours));
    return buffer[2];
}

TEST(FireStepCooling, DominantChannelDecidesForAllThree) {
    struct Case {
        uint32_t colour;
        uint32_t dominant;
        uint32_t peak;
        uint32_t out;
    };
    const Case cases[] = {
        {149u << 16, 0, 255, 127u << 16},                                  // mean 127 = threshold: kept
        {147u << 16, 0, 255, 115u << 16},                                  // mean 126: cooled
        {(117u << 16) | 234u, 0, 255, (91u << 16) | 183u},                 // red 100 decides, blue 200 cools too
        {(117u << 16) | 234u, 2, 255, (100u << 16) | 200u},                // blue dominant, 200 >= 127: kept
        {(117u << 16) | (234u << 8), 1, 201, (100u << 16) | (200u << 8)},  // green 200 >= 100
        {(1u << 16) | (1u << 8) | 1u, 0, 0, 0},                            // means 0, threshold 0: nothing cools
        {(3u << 16) | (3u << 8) | 3u, 0, 1, 0x020202u},                    // peak 1: threshold 0, kept
        {(3u << 16) | (3u << 8) | 3u, 0, 7, 0x010101u},                    // peak 7: threshold 3, 2 cools to 1
        {0xFF000000u | (149u << 16), 0, 255, 127u << 16},                  // bits 24-31 take no part
    };
    for (const auto& c : cases) {
        ColourSettings colours{};
        colours.dominantChannel = c.dominant;
        colours.channelPeak = c.peak;
        EXPECT_EQ(oneStepAtColumn2(c.colour, colours), c.out) << std::hex << c.colour;
    }
}

// Whole frames, on every propagation path.
class FireStepTest : public EveryPath {};

uint32_t redOf(uint32_t cell) { return (cell >> 16) & 0xFF; }

TEST_P(FireStepTest, FirstFrame16x4) {
    HostArea area(16, 4, 16);
    const auto data = frameDataWithLevels(0, 0);
    area.draw(data.data());
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(area.at(r, x), firstFrame16x4Red[r][x] << 16) << r << "," << x;
        }
    const std::vector<uint32_t> cells = fireBufferCells();
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(cells[size_t(r * 16 + x)], firstFrame16x4Red[r][x] << 16) << r << "," << x;
    const uint32_t* seed = cells.data() + 4 * 16;
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(seed[x], x == 5 ? 0xff0000u : 0u) << x;
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(cells[size_t(5 * 16 + x)], 0u) << "floor " << x;
}

TEST_P(FireStepTest, FirstFrame16x4Cooled) {
    setColourSettingsForTesting(loadedZeros);
    HostArea area(16, 4, 16);
    const auto data = frameDataWithLevels(0, 0);
    area.draw(data.data());
    for (const auto& known : firstFrame16x4CooledRed)
        EXPECT_EQ(redOf(area.at(known.row, known.column)), known.red) << known.row << "," << known.column;
}

TEST_P(FireStepTest, EightByOneSequence) {
    setColourSettingsForTesting(loadedZeros);
    HostArea area(8, 1, 8);
    const auto data = frameDataWithLevels(255, 255);
    for (size_t frame = 0; frame < seedRow8x1.size(); ++frame) {
        advanceClock(20);
        area.draw(data.data());
        const uint32_t* seed = seedRow(fireState());
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t expected = x >= 2 && x <= 5 ? seedRow8x1[frame][size_t(x - 2)] : 0u;
            EXPECT_EQ(seed[x], expected) << "frame " << frame + 1 << " column " << x;
        }
        if (frame + 1 == 2) {
            EXPECT_EQ(area.at(0, 0), cell00AfterFrame2);
        }
        if (frame + 1 == 6) {
            for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(area.at(0, x), visibleRow8x1AfterFrame6[size_t(x)]) << x;
        }
    }
}

TEST_P(FireStepTest, CustomColourTakesEveryIgnition) {
    ColourSettings colours = coloursFor(10, 20, 30);
    setColourSettingsForTesting(colours);
    HostArea area(40, 3, 40);
    const auto data = frameDataWithLevels(255, 255);
    for (int frame = 0; frame < 10; ++frame) {
        advanceClock(20);
        area.draw(data.data());
        const uint32_t* seed = seedRow(fireState());
        for (int32_t x = 0; x < 40; ++x) EXPECT_TRUE(seed[x] == 0 || seed[x] == 0x0A141Eu) << x;
    }
}

// Narrow areas: no ignition below width 5; at width 5 only column 2, one draw a
// frame, never orange.
TEST_P(FireStepTest, NarrowAreas) {
    const auto data = frameDataWithLevels(255, 255);
    for (int32_t width = 1; width <= 5; ++width) {
        resetFireStateForTesting();
        fireRandomSeed(1);
        HostArea area(width, 3, width);
        bool burned = false;
        for (int frame = 0; frame < 50; ++frame) {
            advanceClock(20);
            area.draw(data.data());
            const uint32_t* seed = seedRow(fireState());
            for (int32_t x = 0; x < width; ++x) {
                const bool visited = width == 5 && x == 2;
                EXPECT_TRUE(seed[x] == 0 || (visited && seed[x] == 0xff0000u)) << width << " col " << x;
                burned |= seed[x] != 0;
            }
        }
        uint32_t expectedState = 1;
        for (int draw = 0; draw < (width == 5 ? 50 : 0); ++draw) expectedState = expectedState * 214013u + 2531011u;
        EXPECT_EQ(fireRandomState(), expectedState) << "width " << width;
        EXPECT_EQ(burned, width == 5);
    }
}

TEST_P(FireStepTest, ZeroHeightStillIgnites) {
    const auto data = frameDataWithLevels(255, 255);
    HostArea area(9, 0, 9);
    const auto host = area.words;
    for (int frame = 0; frame < 3; ++frame) area.draw(data.data());
    uint32_t expectedState = 1;
    for (int draw = 0; draw < 3 * 5; ++draw) expectedState = expectedState * 214013u + 2531011u;
    EXPECT_EQ(fireRandomState(), expectedState);
    EXPECT_EQ(area.words, host);
}

// A reload takes host pixels in as they stand; their bits 24-31 change no mean,
// and nothing written carries them.
TEST_P(FireStepTest, HostHighBitsChangeNothing) {
    const auto data = frameDataWithLevels(200, 100);
    std::vector<uint32_t> pictures[2];
    for (int variant = 0; variant < 2; ++variant) {
        resetFireStateForTesting();
        fireRandomSeed(1);
        HostArea area(13, 6, 13);
        area.draw(data.data());
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t x = 0; x < 13; ++x)
                area.at(r, x) = (variant ? 0xFF000000u : 0u) | uint32_t(r * 40 + x * 7) << 8 | uint32_t(x * 19);
        advanceClock(500);
        area.draw(data.data());
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t x = 0; x < 13; ++x) {
                EXPECT_EQ(area.at(r, x) >> 24, 0u);
                pictures[variant].push_back(area.at(r, x));
            }
        const std::vector<uint32_t> cells = fireBufferCells();
        for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i] >> 24, 0u) << i;
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

INSTANTIATE_TEST_SUITE_P(Paths, FireStepTest, ::testing::ValuesIn(allPropagationPaths), pathName);

// At width 1 flat neighbours fall before and after the buffer; they read as 0.
TEST(FireStepPropagation, WidthOneReadsZeroOutsideTheBuffer) {
    std::vector<uint32_t> buffer = {0, 0, 0x070000, 0};  // height 2: rows 0, 1, seed, floor
    ColourSettings none{};
    propagateReference(buffer.data(), 1, 2, 2, coolingRuleFor(none));
    // Step 0, source the seed cell (index 2): floor, row 1, seed 7, rows 1 and 0, floor,
    // and index 4, past the end: 7 / 7 = 1.
    EXPECT_EQ(buffer[1], 0x010000u);
    // Step 1, source row 1 (index 1): seed 7, row 0, row 1 (now 1), row 0, index -1,
    // seed 7, floor: 15 / 7 = 2.
    EXPECT_EQ(buffer[0], 0x020000u);
}

}  // namespace
}  // namespace brandolis::testing
