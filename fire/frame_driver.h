// SPDX-License-Identifier: MIT
// The frame driver: the body of drawFrame.
#pragma once

#include <cstdint>

namespace brandolis {

// Runs one frame: keeps the FireBuffer sized to the area, reloads it from the
// host's pixels after a frame gap, advances the fire and copies the visible rows
// into the area. Returns 1 on every path.
int32_t drawFrame(uint32_t* origin, int32_t width, int32_t height, int32_t pitch, const uint8_t* frameData);

}  // namespace brandolis
