// SPDX-License-Identifier: MIT
// The module's area at a scale, and the automatic scale that keeps the flames
// filling the picture.
#include "hosts/common/area_scale.h"

#include <gtest/gtest.h>

namespace brandolis::host {
namespace {

// Each side is divided on its own and truncated, and a side that would reach zero becomes 1: 5x40
// at 16 gives 5/16 = 0, raised to 1, and 40/16 = 2.
TEST(AreaScale, ModuleAreaRoundsDownToAtLeastOne) {
    const struct {
        AreaSize size;
        int32_t scale;
        AreaSize area;
    } cases[] = {{{640, 480}, 1, {640, 480}},   {{640, 480}, 2, {320, 240}},   {{641, 481}, 2, {320, 240}},
                 {{1920, 1080}, 6, {320, 180}}, {{200, 100}, 3, {66, 33}},     {{5, 40}, 16, {1, 2}},
                 {{5, 3}, 16, {1, 1}},          {{8192, 8192}, 16, {512, 512}}};
    for (const auto& c : cases) {
        const AreaSize area = moduleArea(c.size, c.scale);
        EXPECT_EQ(area.width, c.area.width) << c.size.width << "/" << c.scale;
        EXPECT_EQ(area.height, c.area.height) << c.size.height << "/" << c.scale;
    }
}

// One extra column is enough to raise the scale: 320x240 stays at 1, 321x240 needs 2.
TEST(AreaScale, AutomaticScaleFillsThePictureAtAnySize) {
    const struct {
        AreaSize picture;
        int32_t scale;
    } cases[] = {{{320, 240}, 1},   {{321, 240}, 2},    {{640, 480}, 2}, {{800, 600}, 3},
                 {{1920, 1080}, 6}, {{3840, 2160}, 11}, {{1, 1}, 1},     {{8192, 8192}, kMaxScale}};
    for (const auto& c : cases) {
        EXPECT_EQ(automaticScale(c.picture), c.scale) << c.picture.width << "x" << c.picture.height;
        // Built from the table's scale, not the returned one, so the bound below tests the
        // expected values themselves.
        const AreaSize area = moduleArea(c.picture, c.scale);
        // At kMaxScale the scale can grow no further, so a huge picture may keep more pixels than
        // the bound.
        if (c.scale < kMaxScale) {
            EXPECT_LE(int64_t{area.width} * area.height, kFullDepthPixels);
        }
    }
}

}  // namespace
}  // namespace brandolis::host
