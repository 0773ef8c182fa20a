// SPDX-License-Identifier: MIT
// The area the module draws for a picture at a scale, and the scale that keeps
// the fire its full depth whatever the picture's size.
#pragma once

#include <cstdint>

namespace brandolis::host {

struct AreaSize {
    int32_t width;
    int32_t height;
};

// How many times larger than the module's area a picture may be.
inline constexpr int32_t kMaxScale = 16;

// The module draws its fire the whole height of an area of up to this many
// pixels, and at most 100 rows of a larger one.
inline constexpr int64_t kFullDepthPixels = 76800;

// The area the module draws for a picture of size at scale (1 to kMaxScale):
// each side divided by scale and rounded down, at least 1.
AreaSize moduleArea(AreaSize size, int32_t scale);

// The smallest scale that brings the module's area to kFullDepthPixels or
// fewer (2 for 640x480, 6 for 1920x1080), so that the flames fill the picture
// whatever its size; kMaxScale where even that leaves more.
int32_t automaticScale(AreaSize picture);

}  // namespace brandolis::host
