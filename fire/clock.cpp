// SPDX-License-Identifier: MIT
// The wall clock: the system's realtime clock, or a source set by a test.
#include "fire/clock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace brandolis {

namespace {

ClockReading systemClock() {
#if defined(_WIN32)
    // FILETIME counts 100 ns intervals since 1601-01-01 UTC.
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const uint64_t ticks = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const uint64_t unixMs = ticks / 10000u - 11644473600000ull;
    return {int32_t(uint32_t(unixMs / 1000u)), uint16_t(unixMs % 1000u)};
#else
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {int32_t(uint32_t(uint64_t(now.tv_sec))), uint16_t(now.tv_nsec / 1000000)};
#endif
}

ClockSource source = nullptr;

}  // namespace

ClockReading readClock() { return source ? source() : systemClock(); }

void setClockSourceForTesting(ClockSource newSource) { source = newSource; }

uint32_t elapsedMilliseconds(ClockReading earlier, ClockReading later) {
    const uint32_t a = uint32_t(later.seconds) * 1000u + later.milliseconds;
    const uint32_t b = uint32_t(earlier.seconds) * 1000u + earlier.milliseconds;
    return a - b;
}

}  // namespace brandolis
