// SPDX-License-Identifier: MIT
// The built-in signal used when no audio is given: a synthetic beat whose loud
// and quiet passages make the fire visibly swell and fall.
#pragma once

#include <cstdint>

#include "hosts/common/audio_clip.h"

namespace brandolis::host {

inline constexpr int32_t kBuiltinBeatRate = 44100;
// One cycle: 1.5 s quiet, 1.5 s loud, 1.5 s quiet, 1.5 s loud; then it repeats.
inline constexpr double kBuiltinBeatCycleSeconds = 6.0;

// One cycle of the beat, mono, looping. The same every time.
AudioClip makeBuiltinBeat(int32_t sampleRate = kBuiltinBeatRate);

}  // namespace brandolis::host
