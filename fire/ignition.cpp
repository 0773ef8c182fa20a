// SPDX-License-Identifier: MIT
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

void igniteSeedRowPlain(uint32_t* seed, int32_t width, int32_t bias, const ColourSettings& colours) {
    if (width < 5) return;
    // What a cell becomes for each count n of burning cells among itself and
    // its neighbours, should its draw fall below the limit for n. Index 4 is
    // never a count; it keeps the lookups below in bounds.
    int32_t limit[5];
    uint32_t colour[5];
    for (int32_t n = 0; n < 5; ++n) {
        limit[n] = ignitionLimit(n, bias);
        colour[n] = colours.customColour != 0 ? colours.seedColour : n == 3 ? defaultRunColour : defaultIgnitionColour;
    }
    // Column x counts its left neighbour's new value and its own and its right
    // neighbour's old ones. Both outcomes for the left neighbour are worked out
    // before it is known, so that all that waits on it is one choice: a draw
    // falls below the limit about as often as not, and a branch on it would be
    // mispredicted at every other column.
    uint32_t random = fireRandomState();
    uint32_t leftBurns = seed[1] != 0;
    uint32_t ownBurns = seed[2] != 0;
    for (int32_t x = 2; x <= width - 3; ++x) {
        const uint32_t rightBurns = seed[x + 1] != 0;
        const uint32_t others = ownBurns + rightBurns;
        random = fireRandomNext(random);
        const int32_t draw = int32_t(fireRandomValue(random) % 100);
        // Masks rather than conditions, which a compiler may turn into branches.
        const uint32_t ifLeftOut = colour[others] & (0u - uint32_t(draw < limit[others]));
        const uint32_t ifLeftBurns = colour[others + 1] & (0u - uint32_t(draw < limit[others + 1]));
        const uint32_t value = ifLeftOut ^ ((ifLeftOut ^ ifLeftBurns) & (0u - leftBurns));
        seed[x] = value;
        leftBurns = value != 0;
        ownBurns = rightBurns;
    }
    fireRandomSeed(random);
}

}  // namespace brandolis
