// SPDX-License-Identifier: MIT
// The seed row's ignition as defined, one column at a time: the model the
// branch-free ignition is held to.
#include <cstddef>

#include "fire/fire_random.h"
#include "fire/ignition.h"

namespace brandolis {

void igniteSeedRowReference(FireState& state, int32_t bias, const ColourSettings& colours) {
    const int32_t width = state.cachedWidth;
    if (width < 5) return;
    uint32_t* seed = seedRow(state);
    for (int32_t x = 2; x <= width - 3; ++x) {
        const int32_t n = (seed[x - 1] != 0) + (seed[x] != 0) + (seed[x + 1] != 0);
        const int32_t d = int32_t(fireRandomDraw() % 100);
        if (d < ignitionLimit(n, bias)) {
            if (colours.customColour != 0)
                seed[x] = colours.seedColour;
            else
                seed[x] = n == 3 ? defaultRunColour : defaultIgnitionColour;
        } else {
            seed[x] = 0;
        }
    }
}

}  // namespace brandolis
