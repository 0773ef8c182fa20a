// SPDX-License-Identifier: MIT
// The fire step: bias from the level data, ignition, propagation.
#include "fire/fire_step.h"

#include "fire/ignition.h"
#include "fire/propagation/propagation.h"

namespace brandolis {

void igniteSeedRowFor(PropagationPath path, FireState& state, int32_t bias, const ColourSettings& colours) {
    (void)path;  // in builds without vector paths
#if BRANDOLIS_AVX512_PATH
    if (path == PropagationPath::avx512) {
        igniteSeedRowAvx512(seedRow(state), state.cachedWidth, bias, colours);
        return;
    }
#endif
#if BRANDOLIS_AVX2_PATH
    if (path == PropagationPath::avx2) {
        igniteSeedRowAvx2(seedRow(state), state.cachedWidth, bias, colours);
        return;
    }
#endif
    igniteSeedRow(state, bias, colours);
}

void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours, uint32_t* origin,
              int32_t pitch) {
    const int32_t bias = ignitionBias(peakLevel(frameData));
    // Areas narrower than 5 have no ignition: no need to ask for the path.
    if (state.cachedWidth >= 5) igniteSeedRowFor(propagationPathInUse(), state, bias, colours);
    if (state.fireBuffer == nullptr) return;  // the empty area has no cells
    propagateFrame({&state, coolingRuleFor(colours), origin, pitch});
}

}  // namespace brandolis
