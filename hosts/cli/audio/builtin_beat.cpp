// SPDX-License-Identifier: MIT
// Synthesis of the built-in beat.
#include "hosts/cli/audio/builtin_beat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brandolis::host {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kPassage = kBuiltinBeatCycleSeconds / 4.0;
constexpr double kRamp = 0.2;

// 1 in the loud passages, 0 in the quiet ones, with short ramps between.
double loudness(double t) {
    const double inCycle = std::fmod(t, kBuiltinBeatCycleSeconds);
    const double inPassage = std::fmod(inCycle, kPassage);
    const bool loud = static_cast<int>(inCycle / kPassage) % 2 == 1;
    const double rise = std::clamp(inPassage / kRamp, 0.0, 1.0);
    const double fall = std::clamp((kPassage - inPassage) / kRamp, 0.0, 1.0);
    return loud ? std::min(rise, fall) : 0.0;
}

// A kick drum: a sine falling from 150 Hz to 45 Hz, dying away quickly.
double kick(double sinceHit) {
    const double phase = kTwoPi * (45.0 * sinceHit + (150.0 - 45.0) / 25.0 * (1.0 - std::exp(-25.0 * sinceHit)));
    return std::sin(phase) * std::exp(-14.0 * sinceHit);
}

}  // namespace

AudioClip makeBuiltinBeat(int32_t sampleRate) {
    AudioClip clip;
    clip.sampleRate = sampleRate;
    clip.channels = 1;
    clip.name = "built-in beat";
    clip.loops = true;
    const auto frames = static_cast<int64_t>(std::llround(kBuiltinBeatCycleSeconds * sampleRate));
    clip.samples.resize(static_cast<size_t>(frames));

    uint32_t noise = 1;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / (1u << 23) - 1.0;

        // Loud: kicks on every quarter beat at 120 beats a minute, a bass and a
        // chord that pulse with them, and a hi-hat between.
        const double sinceKick = std::fmod(t, 0.25);
        const double sinceHat = std::fmod(t + 0.125, 0.25);
        const double pulse = 0.6 + 0.4 * std::exp(-6.0 * sinceKick);
        const double loud = 0.55 * kick(sinceKick) +
                            pulse * (0.16 * std::sin(kTwoPi * 55.0 * t) + 0.07 * std::sin(kTwoPi * 220.0 * t) +
                                     0.06 * std::sin(kTwoPi * 277.2 * t) + 0.05 * std::sin(kTwoPi * 329.6 * t)) +
                            0.10 * white * std::exp(-60.0 * sinceHat);

        // Quiet: a faint kick on every beat, silence between.
        const double quiet = 0.004 * kick(std::fmod(t, 0.5));

        const double mix = loudness(t);
        clip.samples[static_cast<size_t>(i)] = static_cast<float>(std::tanh(mix * loud + (1.0 - mix) * quiet));
    }
    return clip;
}

}  // namespace brandolis::host
