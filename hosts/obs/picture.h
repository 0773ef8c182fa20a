// SPDX-License-Identifier: MIT
// The source's picture from the module's: the area it draws at a scale, and
// the alpha that lays the fire over what is below it.
#pragma once

#include <cstdint>

namespace brandolis::obs {

inline constexpr int32_t kMaxScale = 16;
// The automatic scale keeps the module's area at or under this many pixels,
// where the fire burns its full depth (as `brandolis play` does): 2 for
// 640x480, 6 for 1920x1080.
inline constexpr int64_t kFullDepthPixels = 76800;

struct Area {
    int32_t width;
    int32_t height;
};

// The module's area for a picture at scale (0: automatic): each side divided
// by the scale and rounded down, at least 1.
Area moduleArea(Area picture, int32_t scale);

// The scale 0 stands for at this picture size.
int32_t automaticScale(Area picture);

// Copies count words 0x00RRGGBB from `from` to `to` as 0xAARRGGBB, in one
// pass: with transparent, alpha is the brightest of the three channels, so
// black is fully transparent and the colours stand as premultiplied by it;
// otherwise every pixel is opaque.
void copyWithAlpha(const uint32_t* from, uint32_t* to, int64_t count, bool transparent);

}  // namespace brandolis::obs
