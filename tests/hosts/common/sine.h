// SPDX-License-Identifier: MIT
// Test tones for the host tests: a sine at a level and frequency.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brandolis::host::testing {

// A sine of the given level (dB below full scale) and frequency.
inline std::vector<float> sine(double decibels, double hertz, int32_t rate, int32_t frames, int32_t channels = 1) {
    std::vector<float> samples;
    const double amplitude = std::pow(10.0, decibels / 20.0);
    for (int32_t n = 0; n < frames; ++n)
        for (int32_t c = 0; c < channels; ++c)
            samples.push_back(static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hertz * n / rate)));
    return samples;
}

}  // namespace brandolis::host::testing
