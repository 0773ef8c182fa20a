// SPDX-License-Identifier: MIT
// The module's area at a scale, and the alpha pass.
#include "hosts/obs/picture.h"

#include <algorithm>

namespace brandolis::obs {

Area moduleArea(Area picture, int32_t scale) {
    if (scale <= 0) scale = automaticScale(picture);
    return {std::max(1, picture.width / scale), std::max(1, picture.height / scale)};
}

int32_t automaticScale(Area picture) {
    int32_t scale = 1;
    while (scale < kMaxScale) {
        const Area area = moduleArea(picture, scale);
        if (int64_t{area.width} * area.height <= kFullDepthPixels) break;
        ++scale;
    }
    return scale;
}

void copyWithAlpha(const uint32_t* from, uint32_t* to, int64_t count, bool transparent) {
    if (!transparent) {
        for (int64_t n = 0; n < count; ++n) to[n] = from[n] | 0xFF000000u;
        return;
    }
    for (int64_t n = 0; n < count; ++n) {
        const uint32_t w = from[n];
        const uint32_t alpha = std::max({w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 0xFFu});
        to[n] = (w & 0x00FFFFFFu) | alpha << 24;
    }
}

}  // namespace brandolis::obs
