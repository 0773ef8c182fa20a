// The colour conversion of the y4m stream, against the studio-range values
// video tools expect for well-known colours.
#include <gtest/gtest.h>

#include "hosts/cli/output/yuv.h"

namespace brandolis::host::testing {
namespace {

struct YuvCase {
    uint32_t rgb;
    int y, u, v;
};

// Black and white at the range ends, the primaries at their textbook values,
// the fire's own orange, and bits 24-31 ignored.
const YuvCase kColours[] = {
    {0x000000, 16, 128, 128},  {0xffffff, 235, 128, 128}, {0xff000000, 16, 128, 128},
    {0xff0000, 82, 90, 240},   {0x00ff00, 144, 54, 34},   {0x0000ff, 41, 240, 110},
    {0x808080, 126, 128, 128}, {0xff6000, 130, 62, 204},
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

}  // namespace
}  // namespace brandolis::host::testing
