// SPDX-License-Identifier: MIT
// The picture the host benchmarks work on: a fire risen well up its area,
// the same at every call.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <brandolis/brandolis.h>

#include "fire/fire_random.h"
#include "fire/frame_driver.h"

namespace brandolis::bench {

// A frame of another size first makes the next one start afresh.
inline std::vector<uint32_t> risenFire(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    std::vector<uint8_t> frameData(BRANDOLIS_FRAME_DATA_MIN_SIZE, 0);
    uint32_t spare = 0;
    drawFrame(&spare, 1, 1, 1, frameData.data());
    fireRandomSeed(1);
    std::memset(frameData.data() + BRANDOLIS_FIRST_LEVELS_OFFSET, 200, BRANDOLIS_LEVEL_COUNT);
    std::memset(frameData.data() + BRANDOLIS_SECOND_LEVELS_OFFSET, 120, BRANDOLIS_LEVEL_COUNT);
    for (int frame = 0; frame < 150; ++frame) drawFrame(pixels.data(), width, height, width, frameData.data());
    return pixels;
}

}  // namespace brandolis::bench
