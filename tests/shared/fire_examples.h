// SPDX-License-Identifier: MIT
// The fire's worked examples as data: whole frames whose every value is known.
#pragma once

#include <cstdint>
#include <vector>

namespace brandolis::testing {

// The first frame after a size change to 16 x 4 with FireRandom at 1, all level
// bytes 0 and no settings loaded: red per visible row (green and blue are 0).
// Only seed column 5 ignites.
inline const std::vector<std::vector<uint32_t>> firstFrame16x4Red = {
    {0, 0, 0, 1, 3, 11, 7, 8, 6, 4, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 5, 7, 14, 16, 16, 5, 4, 2, 0, 0, 0, 0, 0},
    {0, 0, 0, 5, 10, 51, 15, 15, 10, 5, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 36, 36, 36, 36, 36, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The same frame with settings 0, 0, 0 loaded (everything cools): the known
// cells as {row, column, red}.
struct KnownRed {
    int32_t row, column;
    uint32_t red;
};
inline const std::vector<KnownRed> firstFrame16x4CooledRed = {
    {3, 3, 32}, {3, 4, 32}, {3, 5, 32}, {3, 6, 32}, {3, 7, 32}, {2, 3, 3},
    {2, 4, 8},  {2, 5, 45}, {2, 6, 11}, {2, 7, 11}, {2, 8, 8},  {2, 9, 3},
};

// An 8 x 1 area, every level byte 255, settings 0, 0, 0 loaded, FireRandom at 1
// before frame 1, frames 20 ms apart: seed columns 2 to 5 after each frame.
constexpr uint32_t R = 0xff0000u, O = 0xff6000u;
inline const std::vector<std::vector<uint32_t>> seedRow8x1 = {
    {0, 0, 0, R}, {0, 0, 0, 0}, {0, 0, R, 0}, {0, R, R, 0}, {0, R, R, R}, {0, R, O, R}, {0, 0, R, R},
};
// The visible row after frame 6, as 0x00RRGGBB.
inline const std::vector<uint32_t> visibleRow8x1AfterFrame6 = {
    0x0D0000, 0x2A0000, 0x4B0B00, 0x710B00, 0x710B00, 0x710B00, 0x4B0B00, 0x250000,
};
// Cell (0, 0) after frame 2: its neighbours past the row's start burned in frame 1.
constexpr uint32_t cell00AfterFrame2 = 0x080000;

}  // namespace brandolis::testing
