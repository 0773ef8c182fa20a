// Peak level, ignition bias and the seed row's ignition.
#include "fire/ignition.h"

#include <brandolis/brandolis.h>

#include <cstddef>

#include "fire/fire_random.h"

namespace brandolis {

uint32_t peakLevel(const uint8_t* frameData) {
    const uint8_t* first = frameData + BRANDOLIS_FIRST_LEVELS_OFFSET;
    const uint8_t* second = frameData + BRANDOLIS_SECOND_LEVELS_OFFSET;
    uint32_t peak = 0;
    for (int k = 0; k < BRANDOLIS_LEVEL_COUNT; ++k) {
        const uint32_t v = (uint32_t(first[k]) + uint32_t(second[k])) / 2;
        if (v > peak) peak = v;
    }
    return peak;
}

int32_t ignitionBias(uint32_t peak) {
    if (peak < 5) return -9;
    if (peak < 32) return -2;
    if (peak < 64) return -1;
    if (peak < 96) return 0;
    if (peak < 128) return 1;
    return 2;
}

void igniteSeedRow(FireState& state, int32_t bias, const ColourSettings& colours) {
    const int32_t width = state.cachedWidth;
    if (width < 5) return;
    uint32_t* seed = state.fireBuffer + size_t(state.cachedHeight) * size_t(width);
    for (int32_t x = 2; x <= width - 3; ++x) {
        // The left neighbour already holds this frame's value; x and x + 1 the last frame's.
        const int32_t n = (seed[x - 1] != 0) + (seed[x] != 0) + (seed[x + 1] != 0);
        const int32_t d = int32_t(fireRandomDraw() % 100);
        if (d < ignitionLimit(n, bias)) {
            if (colours.customColour != 0) seed[x] = colours.seedColour;
            else seed[x] = n == 3 ? defaultRunColour : defaultIgnitionColour;
        } else {
            seed[x] = 0;
        }
    }
}

}  // namespace brandolis
