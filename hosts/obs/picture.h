// SPDX-License-Identifier: MIT
// The source's picture from the module's: the area it draws at a scale, and
// the alpha that lays the fire over what is below it.
#pragma once

#include <cstdint>

#include "hosts/common/area_scale.h"

namespace brandolis::obs {

// The module's area for the source's picture at its scale setting, where 0
// stands for the automatic scale (as `brandolis play` without --scale).
host::AreaSize sourceArea(host::AreaSize picture, int32_t scale);

// How the picture lies over what is below it.
enum class Alpha {
    Opaque,  // no background shows through
    // See-through glow: alpha is the brightest of the three channels, so
    // black is fully transparent and even the brightest flames let a little
    // of what is below through.
    Glow,
    // Solid flames: opaque wherever the fire is visibly lit (its brightest
    // channel kSolidFrom or more), fading with the brightness below that, at
    // the fire's edges; black is fully transparent.
    Solid,
};
inline constexpr uint32_t kSolidFrom = 64;

// Copies count words 0x00RRGGBB from `from` to `to` as 0xAARRGGBB, in one
// pass. The colours stay as the module drew them, premultiplied by the alpha
// (no channel above it), so over black every way shows the module's picture.
void copyWithAlpha(const uint32_t* from, uint32_t* to, int64_t count, Alpha alpha);

}  // namespace brandolis::obs
