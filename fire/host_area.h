// SPDX-License-Identifier: MIT
// The host's pixel area as the frame driver and the propagation pass reach it:
// rows by signed pitch, and FireBuffer rows copied in.
//
// Everything here has internal linkage: files built with wider instruction
// sets include it too, and an inline function with external linkage compiled
// there could be the one copy the linker keeps for every file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brandolis {

// Pixel row r of a host area, in signed arithmetic that wraps at the width of
// an address (a negative pitch puts later rows before origin).
[[maybe_unused]] static inline uint32_t* hostRow(uint32_t* origin, int32_t pitch, int32_t r) {
    const uintptr_t offset = uintptr_t(intptr_t(r)) * uintptr_t(intptr_t(pitch)) * sizeof(uint32_t);
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(origin) + offset);
}

// Copies FireBuffer rows firstRow to endRow - 1 (`width` cells each, rows with
// no gap between them) into the same rows of the host's area, in row order.
[[maybe_unused]] static inline void copyRowsToHost(const uint32_t* cells, int32_t width, uint32_t* origin,
                                                   int32_t pitch, int32_t firstRow, int32_t endRow) {
    if (width <= 0) return;
    const size_t w = size_t(width);
    for (int32_t r = firstRow; r < endRow; ++r) {
        std::memcpy(hostRow(origin, pitch, r), cells + size_t(r) * w, w * sizeof(uint32_t));
    }
}

}  // namespace brandolis
