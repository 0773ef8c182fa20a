// The fire step: advances the fire in the FireBuffer by one frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/fire_state.h"
#include "settings/colour_settings.h"

namespace brandolis {

// Ignites the seed row from FireRandom and the frame's level data, then lets the
// heat rise through the fire depth. Reads the two level arrays of frameData;
// writes only the seed row and the rows within the fire depth of the
// FireBuffer, and the working space after it. Each visible row also goes to the
// host's area (row r at hostRow(origin, pitch, r)) as soon as it is final, so
// the frame needs no separate copy-out.
void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours, uint32_t* origin,
              int32_t pitch);

// Cells of working space the fire step needs after the FireBuffer, in the same
// block, for an area of this width. 64 bits wide: on a 32-bit system the sum
// with the FireBuffer's cells must not wrap.
uint64_t fireStepScratchCells(int32_t width);

}  // namespace brandolis
