// The frame driver: the body of drawFrame.
#pragma once

#include <cstdint>

namespace brandolis {

// Runs one frame: keeps the FireBuffer sized to the area, reloads it from the
// host's pixels after a frame gap, advances the fire and copies the visible rows
// into the area. Returns 1 on every path.
int32_t drawFrame(uint32_t* origin, int32_t width, int32_t height, int32_t pitch,
                  const uint8_t* frameData);

// Pixel row r of a host area, in signed arithmetic that wraps at the width of
// an address (a negative pitch puts later rows before origin).
inline uint32_t* hostRow(uint32_t* origin, int32_t pitch, int32_t r) {
    const uintptr_t offset = uintptr_t(intptr_t(r)) * uintptr_t(intptr_t(pitch)) * sizeof(uint32_t);
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(origin) + offset);
}

// Copies FireBuffer rows firstRow to endRow - 1 (`width` cells each, rows with
// no gap between them) into the same rows of the host's area, in row order.
void copyRowsToHost(const uint32_t* cells, int32_t width, uint32_t* origin, int32_t pitch, int32_t firstRow,
                    int32_t endRow);

}  // namespace brandolis
