// SPDX-License-Identifier: MIT
// Two knobs over the levels, which the program offers (--delay, --gain) and any
// host may: a delay between the sound and the fire (for outputs that lag, such
// as Bluetooth) and a gain in decibels (for quiet recordings).
#pragma once

#include <cstdint>
#include <string_view>

namespace brandolis::host {

inline constexpr int32_t kMaxDelayMs = 5000;
inline constexpr float kMaxGainDb = 30.0f;

struct LevelTuning {
    int32_t delayMs = 0;  // > 0: the fire comes that much after the sound; < 0: before it
    float gainDb = 0.0f;  // added to every bin's decibels before they become levels
};

// "MS", a whole number of milliseconds from -kMaxDelayMs to kMaxDelayMs. A
// UsageError naming option otherwise.
int32_t parseDelayMs(std::string_view option, std::string_view text);

// "DB", decibels from -kMaxGainDb to kMaxGainDb, decimals allowed. A
// UsageError naming option otherwise.
float parseGainDb(std::string_view option, std::string_view text);

// The audio frame whose window a frame due at centre reads: delayMs earlier
// (or later, for a negative delay) at sampleRate, rounded to the nearest frame.
int64_t delayedCentre(int64_t centre, int32_t sampleRate, int32_t delayMs);

// The delay in audio frames at sampleRate, rounded to the nearest frame.
int64_t delayFrames(int32_t sampleRate, int32_t delayMs);

}  // namespace brandolis::host
