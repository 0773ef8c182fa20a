// SPDX-License-Identifier: MIT
// RGB to Y'CbCr as video tools assume it when a stream says nothing else:
// BT.601, studio range (Y 16-235, Cb and Cr 16-240).
#pragma once

#include <cstddef>
#include <cstdint>

namespace brandolis::host {

struct Yuv {
    uint8_t y;
    uint8_t u;
    uint8_t v;
};

// Of a 0x00RRGGBB pixel.
constexpr Yuv studioYuv(uint32_t rgb) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    return {static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
            static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
            static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// Bytes of one 4:2:0 picture: a full luma plane and two chroma planes of half
// the size, rounded up, so odd sizes keep their last row and column.
constexpr size_t yuv420Bytes(int32_t width, int32_t height) {
    const size_t luma = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
    return luma + 2 * chroma;
}

}  // namespace brandolis::host
