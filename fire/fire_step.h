// SPDX-License-Identifier: MIT
// The fire step: advances the fire in the FireBuffer by one frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fire/fire_state.h"
#include "fire/propagation/propagation.h"
#include "settings/colour_settings.h"

namespace brandolis {

// Ignites the seed row from FireRandom and the frame's level data, then lets the
// heat rise through the fire depth. Reads the two level arrays of frameData;
// writes only the seed row and the rows within the fire depth of the
// FireBuffer, in the state's layout. Each visible row also goes to the
// host's area (row r at hostRow(origin, pitch, r)) as soon as it is final, so
// the frame needs no separate copy-out.
void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours, uint32_t* origin,
              int32_t pitch);

// The seed row's ignition as the frames of a path make it: AVX2's with the
// avx2 path, AVX-512's with the avx512 path, the portable one with every other. All give the same cells and
// leave FireRandom in the same state.
void igniteSeedRowFor(PropagationPath path, FireState& state, int32_t bias, const ColourSettings& colours);

}  // namespace brandolis
