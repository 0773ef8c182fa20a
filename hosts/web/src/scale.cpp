// SPDX-License-Identifier: MIT
// The hosts' picture scale for the page: the automatic scale that keeps the
// flames their share of any picture, and the smooth upscale of the module's
// area into the picture.
#include <cstdint>

#include "hosts/common/area_scale.h"
#include "hosts/common/smooth_scale.h"

#define BRANDOLIS_PAGE_EXPORT extern "C" __attribute__((used, visibility("default")))

// The scale render and play pick for a picture of width x height.
BRANDOLIS_PAGE_EXPORT int32_t brandolisAutomaticScale(int32_t width, int32_t height) {
    return brandolis::host::automaticScale({width, height});
}

// The module's area for a picture at scale: its width and height into size[0..1].
BRANDOLIS_PAGE_EXPORT void brandolisModuleArea(int32_t width, int32_t height, int32_t scale, int32_t* size) {
    const brandolis::host::AreaSize area = brandolis::host::moduleArea({width, height}, scale);
    size[0] = area.width;
    size[1] = area.height;
}

// The whole of from (pitch = width) scaled smoothly into the whole of to.
BRANDOLIS_PAGE_EXPORT void brandolisScaleSmoothly(const uint32_t* from, int32_t fromWidth, int32_t fromHeight,
                                                  uint32_t* to, int32_t toWidth, int32_t toHeight) {
    brandolis::host::scaleSmoothly(from, fromWidth, fromHeight, fromWidth, to, toWidth, toHeight, toWidth);
}
