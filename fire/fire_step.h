// The fire step: advances the fire in the FireBuffer by one frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/fire_state.h"
#include "settings/colour_settings.h"

namespace brandolis {

// Ignites the seed row from FireRandom and the frame's level data, then lets the
// heat rise through the fire depth. Reads the two level arrays of frameData;
// writes only the seed row and the rows within the fire depth.
void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours);

// Cells of working space the fire step needs after the FireBuffer, in the same
// block, for an area of this width.
size_t fireStepScratchCells(int32_t width);

}  // namespace brandolis
