// SPDX-License-Identifier: MIT
// The fire step: bias from the level data, ignition, propagation.
#include "fire/fire_step.h"

#include "fire/ignition.h"
#include "fire/propagation/propagation.h"

namespace brandolis {

void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours, uint32_t* origin,
              int32_t pitch) {
    const int32_t bias = ignitionBias(peakLevel(frameData));
    igniteSeedRow(state, bias, colours);
    if (state.fireBuffer == nullptr) return;  // the empty area has no cells
    propagateFrame({&state, coolingRuleFor(colours), origin, pitch});
}

}  // namespace brandolis
