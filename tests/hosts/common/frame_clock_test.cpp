// SPDX-License-Identifier: MIT
// The frame clock every host paces its frames by: exact moments and times for
// integer and fractional rates, frame counts, rate changes, and when a frame
// has enough audio to be drawn.
#include <gtest/gtest.h>

#include <cstdint>

#include "hosts/common/audio_analysis.h"
#include "hosts/common/frame_clock.h"

namespace brandolis::host {
namespace {

constexpr uint64_t kSecond = 1000000000;

TEST(FrameClock, FractionalRatesKeepExactTimes) {
    FrameClock clock;
    clock.sampleRate = 48000;
    clock.fpsNumerator = 30000;
    clock.fpsDenominator = 1001;
    clock.originTime = 5 * kSecond;
    EXPECT_EQ(clock.timeOf(0), 5 * kSecond);
    EXPECT_EQ(clock.timeOf(30000), 5 * kSecond + 1001 * kSecond);
    EXPECT_EQ(clock.timeOf(1), 5 * kSecond + 33366666);
    EXPECT_EQ(clock.centreOf(30000), 48000 * 1001);
    // Ten hours at 30000/1001 without overflow.
    EXPECT_EQ(clock.centreOf(1078920), int64_t{1078920} * 48000 * 1001 / 30000);
}

// A whole rate puts frame k at floor(k × rate / fps), the moment a clip's
// frames have always been analysed at.
TEST(FrameClock, WholeRatesCentreFramesAtKTimesRateOverFps) {
    struct Case {
        int32_t rate;
        int32_t fps;
    };
    for (const Case c : {Case{44100, 25}, Case{48000, 30}, Case{22050, 60}, Case{96000, 7}, Case{8000, 240}}) {
        const FrameClock clock{c.rate, c.fps, 1};
        for (int64_t k : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{999}, int64_t{24} * 3600 * c.fps})
            EXPECT_EQ(clock.centreOf(k), k * c.rate / c.fps) << c.rate << " Hz, " << c.fps << " fps, frame " << k;
    }
}

// framesBefore(end) counts exactly the frames whose centre lies before end,
// from any origin: the first frame left out is centred at or past end.
TEST(FrameClock, FramesBeforeCountsTheCentresBeforeTheEnd) {
    struct Case {
        int32_t rate;
        int32_t numerator;
        int32_t denominator;
        int64_t origin;
    };
    for (const Case c : {Case{44100, 25, 1, 0}, Case{48000, 30000, 1001, 0}, Case{44100, 24000, 1001, 777},
                         Case{22050, 60, 1, 5}, Case{8000, 1, 3, 0}}) {
        FrameClock clock{c.rate, c.numerator, c.denominator};
        clock.originAudio = c.origin;
        for (int64_t end = c.origin - 3; end < c.origin + 3 * c.rate; end += 97) {
            const int64_t frames = clock.framesBefore(end);
            if (frames > 0) {
                EXPECT_LT(clock.centreOf(frames - 1), end) << "end " << end;
            }
            EXPECT_GE(clock.centreOf(frames), end) << "end " << end;
        }
    }
    // Whole seconds of audio at a whole rate: fps frames a second.
    EXPECT_EQ((FrameClock{44100, 25, 1}.framesBefore(6 * 44100)), 150);
    EXPECT_EQ((FrameClock{44100, 25, 1}.framesBefore(6 * 44100 + 1)), 151);
    EXPECT_EQ((FrameClock{44100, 25, 1}.framesBefore(0)), 0);
}

TEST(FrameClock, ANewRateCountsOnFromTheNextFramesMoment) {
    FrameClock clock{48000, 25, 1};
    clock.originTime = 2 * kSecond;
    clock.next = 7;
    const int64_t centre = clock.centreOf(7);
    const uint64_t time = clock.timeOf(7);

    clock.changeFps(25, 1);  // the same rate: nothing moves
    EXPECT_EQ(clock.next, 7);

    clock.changeFps(30000, 1001);
    EXPECT_EQ(clock.next, 0);
    EXPECT_EQ(clock.centreOf(0), centre);
    EXPECT_EQ(clock.timeOf(0), time);
    EXPECT_EQ(clock.timeOf(1), time + 33366666);
}

// A frame waits for half a window of audio past its centre, unless the audio
// has ended, when every frame centred on received audio is drawn.
TEST(FrameClock, AFrameIsDueWithHalfAWindowPastItsCentre) {
    FrameClock clock{44100, 25, 1};
    clock.next = 3;
    const int64_t centre = clock.centreOf(3);
    EXPECT_FALSE(clock.nextIsDue(centre + kAnalysisWindow / 2 - 1, false));
    EXPECT_TRUE(clock.nextIsDue(centre + kAnalysisWindow / 2, false));
    EXPECT_FALSE(clock.nextIsDue(centre, true));
    EXPECT_TRUE(clock.nextIsDue(centre + 1, true));
}

// Going backwards from a time: the last frame before it is the one whose
// time lies before it while the next one's does not, from any origin and
// for fractional rates.
TEST(FrameClock, LastFrameBeforeATime) {
    struct Case {
        int32_t numerator;
        int32_t denominator;
        uint64_t origin;
    };
    for (const Case c :
         {Case{25, 1, 0}, Case{25, 1, 10 * kSecond}, Case{30000, 1001, 3 * kSecond}, Case{1, 3, 0}, Case{240, 1, 7}}) {
        FrameClock clock{44100, c.numerator, c.denominator};
        clock.restart(441, c.origin);
        EXPECT_EQ(clock.lastFrameBefore(c.origin), -1);
        EXPECT_EQ(clock.lastFrameBefore(c.origin + 1), 0);
        for (uint64_t time = c.origin + 1; time < c.origin + 20 * kSecond; time += 123456789) {
            const int64_t k = clock.lastFrameBefore(time);
            EXPECT_LT(clock.timeOf(k), time) << "time " << time;
            EXPECT_GE(clock.timeOf(k + 1), time) << "time " << time;
        }
    }
    // Ten seconds of 25 frames a second: frames 0 to 249, the last at 9.96 s.
    FrameClock clock{48000, 25, 1};
    clock.restart(0, 10 * kSecond);
    EXPECT_EQ(clock.lastFrameBefore(20 * kSecond), 249);
    EXPECT_EQ(clock.timeOf(249), 10 * kSecond + 9960000000);
    EXPECT_EQ(clock.centreOf(0), 0);
}

}  // namespace
}  // namespace brandolis::host
