// SPDX-License-Identifier: MIT
// The module's area at a scale, and the automatic scale.
#include "hosts/common/area_scale.h"

#include <algorithm>

namespace brandolis::host {

AreaSize moduleArea(AreaSize size, int32_t scale) {
    return {std::max(1, size.width / scale), std::max(1, size.height / scale)};
}

int32_t automaticScale(AreaSize picture) {
    int32_t scale = 1;
    while (scale < kMaxScale) {
        const AreaSize area = moduleArea(picture, scale);
        if (int64_t{area.width} * area.height <= kFullDepthPixels) break;
        ++scale;
    }
    return scale;
}

}  // namespace brandolis::host
