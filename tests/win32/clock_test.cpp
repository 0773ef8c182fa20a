// SPDX-License-Identifier: MIT
// The module's wall clock on Windows: UTC seconds since the Unix epoch and the
// milliseconds within, whatever the time zone.
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>

#include "fire/clock.h"

namespace brandolis {
namespace {

// Milliseconds since the Unix epoch from the broken-down UTC time, by calendar
// arithmetic rather than through FILETIME.
int64_t unixMilliseconds(const SYSTEMTIME& t) {
    const int64_t y = int64_t(t.wYear) - (t.wMonth <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t month = t.wMonth > 2 ? t.wMonth - 3 : t.wMonth + 9;
    const int64_t dayOfYear = (153 * month + 2) / 5 + t.wDay - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + int64_t(t.wSecond) * 1000 + t.wMilliseconds;
}

int64_t readingMilliseconds(ClockReading r) { return int64_t(r.seconds) * 1000 + r.milliseconds; }

TEST(Win32Clock, ReadsUtcMillisecondsSinceTheUnixEpoch) {
    setClockSourceForTesting(nullptr);
    for (int i = 0; i < 20; ++i) {
        SYSTEMTIME before, after;
        GetSystemTime(&before);
        const ClockReading now = readClock();
        GetSystemTime(&after);
        EXPECT_LT(now.milliseconds, 1000);
        EXPECT_GE(readingMilliseconds(now), unixMilliseconds(before));
        EXPECT_LE(readingMilliseconds(now), unixMilliseconds(after));
        Sleep(3);
    }
}

TEST(Win32Clock, AgreesWithTheCRuntime) {
    setClockSourceForTesting(nullptr);
    const int64_t before = int64_t(std::time(nullptr));
    const ClockReading now = readClock();
    const int64_t after = int64_t(std::time(nullptr));
    EXPECT_GE(now.seconds, before);
    EXPECT_LE(now.seconds, after);
}

TEST(Win32Clock, CalendarArithmeticOfTheTest) {
    // The check above is only as good as this conversion.
    const SYSTEMTIME epoch{1970, 1, 4, 1, 0, 0, 0, 0};
    const SYSTEMTIME leapDay{2024, 2, 4, 29, 23, 59, 59, 999};
    const SYSTEMTIME after2038{2038, 1, 2, 19, 3, 14, 8, 0};
    EXPECT_EQ(unixMilliseconds(epoch), 0);
    EXPECT_EQ(unixMilliseconds(leapDay), 1709251199999);
    EXPECT_EQ(unixMilliseconds(after2038), 2147483648000);
}

}  // namespace
}  // namespace brandolis
