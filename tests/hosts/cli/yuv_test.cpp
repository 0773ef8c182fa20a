// SPDX-License-Identifier: MIT
// The colour conversion of the y4m stream, against the studio-range values
// video tools expect for well-known colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "hosts/cli/output/yuv.h"
#include "hosts/cli/output/yuv420.h"
#include "tests/shared/xorshift32.h"

namespace brandolis::host::testing {
namespace {

struct YuvCase {
    uint32_t rgb;
    int y, u, v;
};

// Black and white at the range ends, the primaries at their textbook values,
// the fire's own orange, and bits 24-31 ignored.
const YuvCase kColours[] = {
    {0x000000, 16, 128, 128}, {0xffffff, 235, 128, 128}, {0xff000000, 16, 128, 128}, {0xff0000, 82, 90, 240},
    {0x00ff00, 144, 54, 34},  {0x0000ff, 41, 240, 110},  {0x808080, 126, 128, 128},  {0xff6000, 130, 62, 204},
};

TEST(Yuv, StudioRangeOfKnownColours) {
    for (const YuvCase& c : kColours) {
        const Yuv yuv = studioYuv(c.rgb);
        EXPECT_EQ(yuv.y, c.y) << std::hex << c.rgb;
        EXPECT_EQ(yuv.u, c.u) << std::hex << c.rgb;
        EXPECT_EQ(yuv.v, c.v) << std::hex << c.rgb;
    }
}

TEST(Yuv, PictureSizeRoundsChromaUp) {
    EXPECT_EQ(yuv420Bytes(320, 240), 320u * 240 * 3 / 2);
    EXPECT_EQ(yuv420Bytes(33, 17), 33u * 17 + 2u * 17 * 9);
    EXPECT_EQ(yuv420Bytes(1, 1), 3u);
}

// libswscale's 4:2:0 planes against the hand loop's, which define them: a
// step of rounding at most anywhere, at odd edges too.
struct PictureCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t pitch;
    uint32_t (*pixel)(int32_t x, int32_t y, uint32_t random);
};

const PictureCase kPictures[] = {
    {"flat_orange", 16, 8, 16, [](int32_t, int32_t, uint32_t) { return 0xff6000u; }},
    {"noise", 64, 48, 64, [](int32_t, int32_t, uint32_t r) { return r & 0xffffff; }},
    {"noise_odd_sizes", 33, 17, 40, [](int32_t, int32_t, uint32_t r) { return r & 0xffffff; }},
    {"hard_edges", 31, 9, 31, [](int32_t x, int32_t y, uint32_t) { return (x + y) % 3 == 0 ? 0xffffffu : 0u; }},
    {"high_bits_ignored", 8, 4, 8, [](int32_t, int32_t, uint32_t r) { return r | 0xff000000u; }},
    {"one_pixel", 1, 1, 1, [](int32_t, int32_t, uint32_t) { return 0x00ff00u; }},
};

TEST(Yuv, LibswscaleMatchesTheHandLoop) {
    for (const PictureCase& c : kPictures) {
        brandolis::testing::Xorshift32 noise{12345};
        std::vector<uint32_t> pixels(static_cast<size_t>(c.pitch) * c.height, 0xdeadbeef);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                pixels[static_cast<size_t>(y) * c.pitch + x] = c.pixel(x, y, noise.next());
        const FrameView view{pixels.data(), c.width, c.height, c.pitch};
        std::vector<uint8_t> hand(yuv420Bytes(c.width, c.height));
        std::vector<uint8_t> scaled(hand.size());
        yuv420ByHand(view, hand.data());
        Yuv420Scaler(c.width, c.height).convert(view, scaled.data());
        int worst = 0;
        for (size_t i = 0; i < hand.size(); ++i) worst = std::max(worst, std::abs(int(hand[i]) - int(scaled[i])));
        EXPECT_LE(worst, 1) << c.name;
    }
}

}  // namespace
}  // namespace brandolis::host::testing
