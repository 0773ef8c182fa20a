// SPDX-License-Identifier: MIT
// The fire step: bias from the level data, ignition, propagation.
#include "fire/fire_step.h"

#include "fire/ignition.h"
#include "fire/kernel_table.h"

namespace brandolis {

void igniteSeedRowFor(PropagationPath path, FireState& state, int32_t bias, const ColourSettings& colours) {
    const FireKernels* kernels = fireKernelsFor(path);
    if (kernels != nullptr) kernels->ignite(seedRow(state), state.cachedWidth, bias, colours);
}

void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours, uint32_t* origin,
              int32_t pitch) {
    const FireKernels& kernels = fireKernels();
    const int32_t bias = ignitionBias(peakLevel(frameData));
    // Areas narrower than 5 have no ignition.
    if (state.cachedWidth >= 5) kernels.ignite(seedRow(state), state.cachedWidth, bias, colours);
    if (state.fireBuffer == nullptr) return;  // the empty area has no cells
    kernels.propagate({&state, coolingRuleFor(colours), origin, pitch});
}

}  // namespace brandolis
