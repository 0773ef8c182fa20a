// SPDX-License-Identifier: MIT
// The propagation pass as defined: the heat rises through the fire depth as
// seven-cell means, cooled where the dominant channel is below the threshold.
// Every path of propagation.h is held to it.
#pragma once

#include <cstdint>

#include "fire/propagation/propagation.h"

namespace brandolis {

// The seven-cell mean of one channel: floor(sum / 7) for a sum of at most 7 x 255.
inline uint32_t meanOfSeven(uint32_t sum) { return sum / 7; }

// Cooling by the factor 0.915, truncated: floor(m * 915 / 1000) for m in 0..255.
inline uint32_t cool(uint32_t m) { return m * 915 / 1000; }

// The definition of the pass. Column by column, and bottom to top within a
// column, for fireDepth steps: the cell above source cell f (flat index) becomes
// the mean of f + width, f - width, f, f - 1, f - 2, f + 1 and f + 2, each read
// at that moment, so rewritten cells give their new value and neighbours past a
// row's end come from the adjacent row. An index outside the buffer (width 1
// only) reads as 0. Bits 24-31 take no part and are written 0.
// `buffer` holds (height + 2) x width cells.
void propagateReference(uint32_t* buffer, int32_t width, int32_t height, int32_t fireDepth, CoolingRule rule);

}  // namespace brandolis
