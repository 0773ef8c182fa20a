// SPDX-License-Identifier: MIT
// The first two phases of the fire step: the frame's level data reduced to an
// ignition bias, and the ignition of the seed row.
#pragma once

#include <cstdint>

#include "fire/fire_state.h"
#include "settings/colour_settings.h"

namespace brandolis {

// The default ignition colours: red, and orange where a run of three burns.
constexpr uint32_t defaultIgnitionColour = 0xff0000u;
constexpr uint32_t defaultRunColour = 0xff6000u;

// The largest, over the 256 indices, of the mean (truncated) of the two level
// bytes at that index: 0 to 255.
uint32_t peakLevel(const uint8_t* frameData);

// The ignition bias for a peak level: -9 for near silence up to +2 when loud.
int32_t ignitionBias(uint32_t peak);

// The draw (0 to 99) below which a seed cell with n burning cells among itself
// and its two neighbours ignites.
inline int32_t ignitionLimit(int32_t n, int32_t bias) { return n * 80 / 3 + bias + 12; }

// Refills the seed row (`seed`, the FireBuffer's row cachedHeight, `width`
// cells): one FireRandom draw per column 2 to width - 3, in ascending order;
// columns 0, 1, width - 2 and width - 1 are never written. Areas narrower than
// 5 take no draw. Every ignition kernel has this type and gives the same cells
// and FireRandom state; fire/kernel_table.h pairs each with its propagation
// path.
using IgniteFn = void (*)(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours);

// Column by column without branches, in portable C++.
void igniteSeedRowPlain(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours);

// Eight columns at a time with AVX2, and sixteen with AVX-512 (F, BW and VL),
// in x86/; each built only where its path is.
void igniteSeedRowAvx2(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours);
void igniteSeedRowAvx512(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours);

// The same, one column at a time as defined; for tests.
void igniteSeedRowReference(FireState& state, int32_t bias, const ColourSettings& colours);

}  // namespace brandolis
