// SPDX-License-Identifier: MIT
// Reading the delay and the gain, and the delay as audio frames.
#include "hosts/common/level_tuning.h"

#include <charconv>
#include <cmath>
#include <string>

#include "hosts/common/host_error.h"

namespace brandolis::host {

namespace {

[[noreturn]] void reject(std::string_view option, std::string_view text, const std::string& expected) {
    throw UsageError(std::string(option) + " " + std::string(text) + ": " + expected);
}

}  // namespace

int32_t parseDelayMs(std::string_view option, std::string_view text) {
    const std::string expected =
        "expected whole milliseconds from -" + std::to_string(kMaxDelayMs) + " to " + std::to_string(kMaxDelayMs);
    // from_chars takes a minus sign but not a plus, so a leading plus is dropped first.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text, so "12ms" or "1.5" fails although its first digits
    // parse; a number too big for int32_t fails through error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < -kMaxDelayMs ||
        value > kMaxDelayMs)
        reject(option, text, expected);
    return value;
}

float parseGainDb(std::string_view option, std::string_view text) {
    const std::string expected = "expected decibels from -30 to +30, e.g. 12 or -6.5";
    std::string_view number = text.starts_with('+') ? text.substr(1) : text;
    double value = 0.0;
    // The fixed format stops at an exponent, so "1e1" leaves "e1" unread and is refused below.
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    // from_chars also reads "nan", which would pass the range comparison, hence the isfinite test.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) ||
        std::fabs(value) > kMaxGainDb)
        reject(option, text, expected);
    return static_cast<float>(value);
}

int64_t delayFrames(int32_t sampleRate, int32_t delayMs) {
    // Halves round away from zero: 15 ms at 44100 Hz is 661.5, giving 662, and -15 ms gives -662.
    return static_cast<int64_t>(std::llround(static_cast<double>(delayMs) * sampleRate / 1000.0));
}

int64_t delayedCentre(int64_t centre, int32_t sampleRate, int32_t delayMs) {
    // With 100 ms at 48000 Hz, centre 48000 becomes 43200; early frames can give a negative
    // result, which copyChannel reads as silence.
    return centre - delayFrames(sampleRate, delayMs);
}

}  // namespace brandolis::host
