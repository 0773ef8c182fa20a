// The fire step: bias from the level data, ignition, propagation.
#include "fire/fire_step.h"

#include "fire/ignition.h"
#include "fire/propagation.h"

namespace brandolis {

void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours) {
    const int32_t bias = ignitionBias(peakLevel(frameData));
    igniteSeedRow(state, bias, colours);
    propagateReference(state.fireBuffer, state.cachedWidth, state.cachedHeight, state.fireDepth,
                       coolingRuleFor(colours));
}

size_t fireStepScratchCells(int32_t /*width*/) { return 0; }

}  // namespace brandolis
