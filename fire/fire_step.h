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
// heat rise through the fire depth, with the kernels of the path in use. Reads the two level arrays of frameData;
// writes only the seed row and the rows within the fire depth of the
// FireBuffer, in the state's layout. Each visible row also goes to the
// host's area (row r at hostRow(origin, pitch, r)) as soon as it is final, so
// the frame needs no separate copy-out.
void fireStep(FireState& state, const uint8_t* frameData, const ColourSettings& colours, uint32_t* origin,
              int32_t pitch);

// The seed row's ignition as the frames of a path make it, from the path's
// record in the kernel table (fire/kernel_table.h); nothing where this build
// lacks the path. All give the same cells and leave FireRandom in the same
// state.
void igniteSeedRowFor(PropagationPath path, FireState& state, int32_t bias, const ColourSettings& colours);

}  // namespace brandolis
