// SPDX-License-Identifier: MIT
// Audio for the element's tests: a signal whose levels keep changing, the
// two channels different, written as any file libsndfile writes.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace brandolis::gst::testing {

using host::testing::ScratchDirectory;

// A tone whose loudness sweeps from -60 dB to full scale twenty times a
// second, so that every frame's peak level depends on the exact samples in
// its window: a window one sample off changes the fire. Its pitch steps
// every tenth of a second; the second channel runs a fifth higher and out of
// step, over a little noise.
inline std::vector<float> changingSignal(int32_t rate, int32_t channels, int64_t frames) {
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(frames * channels));
    uint32_t noise = 12345;
    for (int64_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const int64_t step = n * 10 / rate;
        for (int32_t c = 0; c < channels; ++c) {
            const double sweep = t * 20.0 + 0.3 * c;
            const double decibels = -60.0 + 60.0 * (sweep - std::floor(sweep));
            const double hertz = (220.0 + 110.0 * static_cast<double>(step % 7)) * (c == 0 ? 1.0 : 1.5);
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.002;
            samples.push_back(static_cast<float>(
                0.9 * std::pow(10.0, decibels / 20.0) * std::sin(2.0 * std::numbers::pi * hertz * t) + hiss));
        }
    }
    return samples;
}

// Writes the signal and returns its path.
inline std::string writeSignal(const ScratchDirectory& scratch, const std::string& name, int32_t rate, int32_t channels,
                               int64_t frames, int format) {
    const std::string path = scratch / name;
    host::testing::writeSound(path, changingSignal(rate, channels, frames), rate, channels, format);
    return path;
}

}  // namespace brandolis::gst::testing
