// SPDX-License-Identifier: MIT
// The wall clock and the frame-gap arithmetic.
#include <gtest/gtest.h>

#include <chrono>

#include "fire/clock.h"

namespace brandolis {
namespace {

// Unix seconds of the system clock. Not std::time: glibc answers it from the
// coarse clock, which can still name the second before while the realtime
// clock has passed into the next.
int32_t systemSeconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return int32_t(uint32_t(uint64_t(std::chrono::duration_cast<std::chrono::seconds>(since).count())));
}

TEST(Clock, ReadsRealtimeUtcSeconds) {
    setClockSourceForTesting(nullptr);
    const int32_t before = systemSeconds();
    const ClockReading now = readClock();
    const int32_t after = systemSeconds();
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, after);
    EXPECT_LT(now.milliseconds, 1000);
}

struct ElapsedCase {
    ClockReading earlier;
    ClockReading later;
    uint32_t elapsed;
};

TEST(Clock, ElapsedIsModulo2To32) {
    const ElapsedCase cases[] = {
        {{10, 0}, {10, 100}, 100},
        {{10, 950}, {11, 51}, 101},
        {{10, 500}, {10, 499}, 0xFFFFFFFFu},  // set back by 1 ms
        {{1700000000, 0}, {1699999999, 0}, 0xFFFFFFFFu - 999},
        // seconds * 1000 overflows 32 bits; the difference still comes out right
        {{2147483647, 999}, {int32_t(0x80000000u), 0}, 1},
        {{-1, 999}, {0, 0}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elapsedMilliseconds(c.earlier, c.later), c.elapsed)
            << c.earlier.seconds << "." << c.earlier.milliseconds << " -> " << c.later.seconds << "."
            << c.later.milliseconds;
    }
}

}  // namespace
}  // namespace brandolis
