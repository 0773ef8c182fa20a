// SPDX-License-Identifier: MIT
// Resizing the module's area to the picture: exact at one size, flat colours
// kept, and a ramp stays a ramp without steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hosts/common/smooth_scale.h"

namespace brandolis::host::testing {
namespace {

std::vector<uint32_t> scaled(const std::vector<uint32_t>& from, int32_t width, int32_t height, int32_t toWidth,
                             int32_t toHeight) {
    std::vector<uint32_t> to(static_cast<size_t>(toWidth) * toHeight, 0xFFFFFFFF);
    scaleSmoothly(from.data(), width, height, width, to.data(), toWidth, toHeight, toWidth);
    return to;
}

TEST(SmoothScale, SameSizeCopiesExactly) {
    std::vector<uint32_t> picture(7 * 5);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    EXPECT_EQ(scaled(picture, 7, 5, 7, 5), picture);
}

TEST(SmoothScale, FlatColourStaysFlatAtAnySize) {
    const std::vector<uint32_t> flat(3 * 2, 0x12AB7F);
    for (const auto& [w, h] : {std::pair{3, 2}, {6, 4}, {17, 9}, {1, 1}, {2, 1}, {640, 3}})
        for (uint32_t pixel : scaled(flat, 3, 2, w, h)) ASSERT_EQ(pixel, 0x12ABu << 8 | 0x7F) << w << "x" << h;
}

TEST(SmoothScale, RampRisesInSmallStepsAndKeepsItsEnds) {
    // Red 0 and 255 side by side, one row, scaled up eightfold across.
    const std::vector<uint32_t> ramp{0x000000, 0xFF0000};
    const std::vector<uint32_t> wide = scaled(ramp, 2, 1, 16, 2);
    int previous = -1;
    for (int32_t x = 0; x < 16; ++x) {
        const int red = static_cast<int>(wide[static_cast<size_t>(x)] >> 16);
        EXPECT_GE(red, previous) << x;
        EXPECT_LE(red - std::max(previous, 0), 40) << "no big step at " << x;
        EXPECT_EQ(wide[static_cast<size_t>(x)], wide[static_cast<size_t>(16 + x)]) << "rows alike";
        previous = red;
    }
    EXPECT_EQ(wide.front(), 0u) << "the outer quarter pixels keep the end colours";
    EXPECT_EQ(wide[15], 0xFF0000u);
}

TEST(SmoothScale, PitchesOnBothSidesAreKept) {
    // A 2x2 source inside rows of 5 pixels, into rows of 9 with a guard after 4.
    const std::vector<uint32_t> from{0x101010, 0x202020, 0xDEAD, 0xDEAD, 0xDEAD,
                                     0x303030, 0x404040, 0xDEAD, 0xDEAD, 0xDEAD};
    std::vector<uint32_t> to(9 * 4, 0xABCDEF);
    scaleSmoothly(from.data(), 2, 2, 5, to.data(), 4, 4, 9);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 4; x < 9; ++x) EXPECT_EQ(to[static_cast<size_t>(y * 9 + x)], 0xABCDEFu);
    EXPECT_EQ(to[0], 0x101010u);
    EXPECT_EQ(to[3 * 9 + 3], 0x404040u);
}

}  // namespace
}  // namespace brandolis::host::testing
