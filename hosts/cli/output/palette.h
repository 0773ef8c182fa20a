// SPDX-License-Identifier: MIT
// Reduces one frame to at most 256 colours for a GIF, with a palette made from
// the colours that frame uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brandolis::host {

inline constexpr size_t kMaxPaletteSize = 256;

struct IndexedFrame {
    std::vector<uint32_t> palette;  // 0x00RRGGBB, at most kMaxPaletteSize entries
    std::vector<uint8_t> indices;   // width × height, row by row
};

// A frame of at most 256 colours keeps them exactly. Beyond that the colours
// are split by median cut along their widest channel, each box's weighted
// mean becomes an entry, and every colour then takes its nearest entry.
// Bits 24-31 of the pixels are ignored.
IndexedFrame quantiseFrame(const uint32_t* pixels, int32_t width, int32_t height, int32_t pitch);

}  // namespace brandolis::host
