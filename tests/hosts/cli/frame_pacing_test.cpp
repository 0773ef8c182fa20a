// SPDX-License-Identifier: MIT
// The live loop's beat: frames on time at any rate, and no rush to catch up
// after a stall.
#include <gtest/gtest.h>

#include "hosts/cli/frame_pacing.h"

namespace brandolis::host::testing {
namespace {

constexpr uint64_t kMs = 1000000;

// A loop that draws the moment each frame falls due, however long drawing
// took, keeps the rate exactly over a second: drawing time is absorbed.
TEST(FramePacing, FramesFallAtTheRateWhateverTheDrawingTakes) {
    for (const int32_t fps : {1, 24, 30, 60, 144, 240}) {
        for (const uint64_t drawing : {uint64_t{0}, 1 * kMs, 1000 * kMs / fps / 2}) {
            const uint64_t start = 5000 * kMs;
            FramePacing pacing = FramePacing::startingAt(start, fps);
            uint64_t now = start;
            int frames = 0;
            while (true) {
                now += pacing.waitFrom(now);
                if (now >= start + 1000 * kMs) break;
                pacing.frameDrawn(now);
                ++frames;
                now += drawing;
            }
            EXPECT_EQ(frames, fps) << fps << " fps, drawing " << drawing / kMs << " ms";
        }
    }
}

TEST(FramePacing, WaitsOnlyUntilTheNextFrame) {
    FramePacing pacing = FramePacing::startingAt(0, 50);
    EXPECT_EQ(pacing.waitFrom(0), 0u) << "the first frame is due at once";
    pacing.frameDrawn(0);
    EXPECT_EQ(pacing.waitFrom(3 * kMs), 17 * kMs);
    EXPECT_EQ(pacing.waitFrom(25 * kMs), 0u) << "late by less than a frame: draw now";
    pacing.frameDrawn(25 * kMs);
    EXPECT_EQ(pacing.waitFrom(25 * kMs), 15 * kMs) << "and keep to the original beat";
}

TEST(FramePacing, AStallStartsTheBeatAgain) {
    FramePacing pacing = FramePacing::startingAt(0, 100);
    pacing.frameDrawn(0);
    // Half a second lost: the next frame is drawn now, then one every 10 ms.
    pacing.frameDrawn(500 * kMs);
    EXPECT_EQ(pacing.waitFrom(500 * kMs), 10 * kMs);
    EXPECT_EQ(pacing.waitFrom(502 * kMs), 8 * kMs);
}

TEST(FramePacing, RateFromTheUserTheDisplayOrSixty) {
    const struct {
        int32_t asked;
        int32_t refresh;
        int32_t paced;
    } cases[] = {{30, 60, 30}, {0, 144, 144}, {0, 60, 60}, {0, 0, 60}, {0, 1, 60}, {0, 1000, 60}, {240, 0, 240}};
    for (const auto& c : cases) EXPECT_EQ(pacedFps(c.asked, c.refresh), c.paced) << c.asked << "/" << c.refresh;
}

}  // namespace
}  // namespace brandolis::host::testing
