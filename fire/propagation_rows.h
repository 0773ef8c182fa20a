// The pass rearranged row by row, bottom to top: the working rows every
// row-by-row path shares, and the kernel each path brings for a row's interior.
//
// In the defining column-by-column order, destination cell (d, x) sees the new
// values of row d + 2 at x and of row d + 1 at x, x - 1 and x - 2, the previous
// values of row d + 1 at x + 1 and x + 2, and its own previous value; nothing
// else of row d. So row d can be computed all at once once rows d + 1 and d + 2
// are done, provided the previous values of row d + 1 were kept aside before it
// was overwritten. Only the two cells at each end of a row reach into the rows
// above or below by flat index; they are computed one by one.
//
// Vector files include this header for its types and constants only: an inline
// function compiled there with wider instructions could be the copy the linker
// keeps for every file.
#pragma once

#include <cstdint>

#include "fire/propagation_paths.h"

namespace brandolis {

// A row of cells split into two planes of 32-bit words, so that every channel
// has 16 bits of room for a sum of seven and needs no masking once split:
// rb[x] holds blue in bits 0-15 and red in bits 16-31, g[x] holds green in
// bits 0-15 and 0 above. Bits 24-31 of a cell are dropped by the split.
struct PlaneRow {
    uint32_t* rb;
    uint32_t* g;
};

constexpr uint32_t rbSplitMask = 0x00FF00FFu;

// Multiply-shift forms on 16-bit lanes, exact over the whole input range:
// floor(s * 9363 / 2^16) = floor(s / 7) for every sum s from 0 to 7 x 255, and
// floor(m * 59966 / 2^16) = floor(m * 915 / 1000) for every mean m from 0 to 255.
constexpr uint32_t meanOfSevenMultiplier = 9363;
constexpr uint32_t coolMultiplier = 59966;

// The dominant channel as the planes hold it.
enum class DominantLane { blue, green, red };

// One row's interior for a kernel: columns [begin, end) of destination row d,
// every one of whose seven cells lies in rows d, d + 1 and d + 2 at its own
// column or within two of it.
struct RowSpan {
    uint32_t* cells;     // row d of the FireBuffer: previous values in, new values out
    uint32_t* host;      // row d of the host's area: new values out
    PlaneRow source;     // new values of row d + 1, read at x, x - 1, x - 2
    PlaneRow below;      // new values of row d + 2, read at x; receives row d's new values at x
    PlaneRow previous;   // previous values of row d + 1, read at x + 1, x + 2; receives row d's at x
    int32_t begin;
    int32_t end;
    DominantLane dominant;
    uint32_t threshold;  // a dominant mean below this cools; at most 256
};

// A kernel must read every input of a column before anything it writes could
// be read as one: `previous` is rewritten at x after x + 1 and x + 2 are read.
using RowKernel = void (*)(const RowSpan& span);

// Writes zeros into `rows` host rows from row 0, `width` pixels each.
using ClearRowsFn = void (*)(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows);

// The narrowest area the row-by-row paths take; narrower ones go to the
// reference, where the row ends overlap.
constexpr int32_t narrowestRowWidth = 5;

// The whole pass, row by row, with `kernel` for each row's interior and
// `clearRows` for the visible rows above the fire depth.
void propagateByRows(const PropagationFrame& frame, RowKernel kernel, ClearRowsFn clearRows);

// The portable kernel: the reference for the vector ones, and what they hand
// spans too short for a vector to.
void rowKernelPlain(const RowSpan& span);

// Zero rows with plain memset.
void clearRowsPlain(uint32_t* origin, int32_t pitch, int32_t width, int32_t rows);

}  // namespace brandolis
