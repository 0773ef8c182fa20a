// SPDX-License-Identifier: MIT
// Resizes a picture by bilinear interpolation between pixel centres, so that a
// module's small area fills a larger picture without blocks.
#pragma once

#include <cstdint>

namespace brandolis::host {

// Writes the whole of to (toWidth × toHeight, pitch toPitch pixels) from the
// whole of from. Pixels are 0x00RRGGBB; bits 24-31 of the result are 0. Equal
// sizes copy exactly, and a picture of one colour stays that colour.
void scaleSmoothly(const uint32_t* from, int32_t fromWidth, int32_t fromHeight, int32_t fromPitch, uint32_t* to,
                   int32_t toWidth, int32_t toHeight, int32_t toPitch);

}  // namespace brandolis::host
