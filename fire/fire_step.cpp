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
    const size_t cells = size_t(state.rowCount) * size_t(state.cachedWidth);
    propagateFrame({state.fireBuffer, state.fireBuffer + cells, state.cachedWidth, state.cachedHeight,
                    state.fireDepth, coolingRuleFor(colours), origin, pitch});
}

uint64_t fireStepScratchCells(int32_t width) { return propagationScratchCells(width); }

}  // namespace brandolis
