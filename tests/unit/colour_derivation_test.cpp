// SPDX-License-Identifier: MIT
// deriveColourSettings on its own: what a load makes of three valid settings.
#include <gtest/gtest.h>

#include "colour_settings_print.h"
#include "settings/colour_settings.h"

namespace brandolis::testing {
namespace {

// Feeds three channel values and this earlier record to deriveColourSettings and compares the
// whole result, without any file. Apart from the seed, each field here differs from what the
// all-zero row expects, so a stale value carried over from the earlier record shows up there.
constexpr ColourSettings previous{
    .red = 9, .green = 9, .blue = 9, .seedColour = 0x123456, .customColour = 1, .dominantChannel = 2, .channelPeak = 9};

TEST(ColourDerivation, FollowsTheLargestSetting) {
    struct Case {
        uint32_t red, green, blue;
        ColourSettings want;
    };
    // The last row ties red with blue around a smaller green: 7, 3, 7 packs to 0x070307, the peak
    // is 7, and channel 0 wins over channel 2.
    const Case cases[] = {
        // All zero: the default fire, the earlier seed kept.
        {0,
         0,
         0,
         {.red = 0,
          .green = 0,
          .blue = 0,
          .seedColour = 0x123456,
          .customColour = 0,
          .dominantChannel = 0,
          .channelPeak = 255}},
        {255,
         96,
         0,
         {.red = 255,
          .green = 96,
          .blue = 0,
          .seedColour = 0xFF6000,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 255}},
        {0,
         200,
         0,
         {.red = 0,
          .green = 200,
          .blue = 0,
          .seedColour = 0x00C800,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 200}},
        {0,
         0,
         1,
         {.red = 0,
          .green = 0,
          .blue = 1,
          .seedColour = 0x000001,
          .customColour = 1,
          .dominantChannel = 2,
          .channelPeak = 1}},
        // Ties go to the earlier channel.
        {100,
         100,
         50,
         {.red = 100,
          .green = 100,
          .blue = 50,
          .seedColour = 0x646432,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 100}},
        {0,
         80,
         80,
         {.red = 0,
          .green = 80,
          .blue = 80,
          .seedColour = 0x005050,
          .customColour = 1,
          .dominantChannel = 1,
          .channelPeak = 80}},
        {7,
         3,
         7,
         {.red = 7,
          .green = 3,
          .blue = 7,
          .seedColour = 0x070307,
          .customColour = 1,
          .dominantChannel = 0,
          .channelPeak = 7}},
    };
    for (const Case& c : cases) {
        // Names the inputs of a failing row, and lasts for one turn of the loop. The leading
        // colons are needed: inside brandolis::testing, a bare testing would name this namespace
        // instead of GoogleTest's.
        SCOPED_TRACE(::testing::Message() << c.red << "," << c.green << "," << c.blue);
        // A failed comparison does not stop the loop, so one run reports every wrong row. Each row
        // starts from the same constant record, which keeps the rows independent of their order.
        EXPECT_EQ(deriveColourSettings(c.red, c.green, c.blue, previous), c.want);
    }
}

}  // namespace
}  // namespace brandolis::testing
