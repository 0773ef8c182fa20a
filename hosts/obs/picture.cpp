// SPDX-License-Identifier: MIT
// The source's area at its scale setting, and the alpha pass.
#include "hosts/obs/picture.h"

#include <algorithm>

namespace brandolis::obs {

host::AreaSize sourceArea(host::AreaSize picture, int32_t scale) {
    return host::moduleArea(picture, scale > 0 ? scale : host::automaticScale(picture));
}

void copyWithAlpha(const uint32_t* from, uint32_t* to, int64_t count, Alpha alpha) {
    if (alpha == Alpha::Opaque) {
        for (int64_t n = 0; n < count; ++n) to[n] = from[n] | 0xFF000000u;
        return;
    }
    // Glow multiplies the brightness by 1, Solid by 256 / kSolidFrom and
    // stops at 255.
    const uint32_t gain = alpha == Alpha::Solid ? 256 / kSolidFrom : 1;
    for (int64_t n = 0; n < count; ++n) {
        const uint32_t w = from[n];
        const uint32_t bright = std::max({w & 0xFFu, (w >> 8) & 0xFFu, (w >> 16) & 0xFFu});
        to[n] = (w & 0x00FFFFFFu) | std::min(bright * gain, 255u) << 24;
    }
}

}  // namespace brandolis::obs
