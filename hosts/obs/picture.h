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

// Copies count words 0x00RRGGBB from `from` to `to` as 0xAARRGGBB, in one
// pass: with transparent, alpha is the brightest of the three channels, so
// black is fully transparent and the colours stand as premultiplied by it;
// otherwise every pixel is opaque.
void copyWithAlpha(const uint32_t* from, uint32_t* to, int64_t count, bool transparent);

}  // namespace brandolis::obs
