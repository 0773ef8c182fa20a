// SPDX-License-Identifier: MIT
// The wall clock the frame driver reads, with a seam for tests.
#pragma once

#include <cstdint>

namespace brandolis {

// One reading of the system's wall clock: whole seconds of UTC since the Unix
// epoch, as a signed 32-bit count (it wraps in 2038, and the frame-gap
// arithmetic is modulo 2^32 anyway), and the milliseconds within that second.
struct ClockReading {
    int32_t seconds;
    uint16_t milliseconds;

    bool operator==(const ClockReading&) const = default;
};

// Reads the clock: the system's realtime clock (it follows every change of the
// system time), or the source set for tests.
ClockReading readClock();

// Replaces the clock source; nullptr restores the system clock. For tests only:
// the plugin never exports it.
using ClockSource = ClockReading (*)();
void setClockSourceForTesting(ClockSource source);

// Milliseconds from `earlier` to `later`, modulo 2^32: a clock set back gives a
// very large number.
uint32_t elapsedMilliseconds(ClockReading earlier, ClockReading later);

}  // namespace brandolis
